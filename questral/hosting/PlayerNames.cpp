#include "PlayerNames.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "questral/core/Failures.h"
#include "questral/core/Ini.h"

namespace questral::hosting {

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileBytes = kPlayerSlots * kPlayerRecordSize;
constexpr size_t kRememberedPerSlot = 21;

std::string sizeError(size_t size) {
    return "This is not a player save file: it holds " + std::to_string(size) +
           " bytes, and the five players need " + std::to_string(kFileBytes) + ".";
}

std::string sectionOf(size_t slot) { return "NAME" + std::to_string(slot); }

}  // namespace

std::string firstChars(const std::string& text, size_t max) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A byte that does not continue a sequence starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == max)
            return text.substr(0, i);
    }
    return text;
}

fs::path playerSaveFile(const fs::path& gameFolder) {
    if (gameFolder.empty()) return {};
    auto found = platform::resolveCaseBlind(gameFolder, kPlayerSaveName);
    return found ? *found : fs::path();
}

platform::Result<PlayerNames> decodePlayerNames(const std::string& bytes) {
    if (bytes.size() < kFileBytes) return Fail(platform::kErrFileAccess, sizeError(bytes.size()));
    PlayerNames names;
    for (size_t s = 0; s < kPlayerSlots; ++s) {
        // The name ends at its zero byte, and never runs into the next record.
        const char* first = bytes.data() + s * kPlayerRecordSize + kPlayerNameOffset;
        const size_t room = kPlayerRecordSize - kPlayerNameOffset;
        const size_t n = strnlen(first, room);
        names[s] = firstChars(platform::cp1252ToUtf8(std::string_view(first, n)), kPlayerNameMax);
    }
    return names;
}

platform::Result<PlayerNames> readPlayerNames(const fs::path& file) {
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec))
        return Fail(kPlayerSaveMissing, "Couldn't find the qarnplyr.sav file!");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open())
        return Fail(platform::kErrFileAccess, "Cannot read " + file.string() + ".");
    return decodePlayerNames(bytes);
}

platform::Result<std::string> encodePlayerName(const std::string& name) {
    auto bytes = platform::utf8ToCp1252(name);
    if (!bytes)
        return platform::writeFailure("The name \"" + name +
                                      "\" holds a character the game cannot show; please use "
                                      "another one.");
    if (bytes->size() > kPlayerNameMax)
        return platform::writeFailure("The name \"" + name + "\" is longer than " +
                                      std::to_string(kPlayerNameMax) + " characters.");
    return std::move(*bytes);
}

platform::Result<void> patchPlayerNames(std::string& bytes, const PlayerNames& names) {
    if (bytes.size() < kFileBytes) return platform::writeFailure(sizeError(bytes.size()));
    std::array<std::string, kPlayerSlots> encoded;
    for (size_t s = 0; s < kPlayerSlots; ++s) {
        auto e = encodePlayerName(names[s]);
        if (!e)
            return platform::writeFailure("Player " + std::to_string(s + 1) + ": " +
                                          e.error().text);
        encoded[s] = std::move(*e);
    }
    for (size_t s = 0; s < kPlayerSlots; ++s) {
        const size_t at = s * kPlayerRecordSize + kPlayerNameOffset;
        bytes.replace(at, encoded[s].size(), encoded[s]);
        bytes[at + encoded[s].size()] = 0;
        bytes[at + encoded[s].size() + 1] = 0;
    }
    return {};
}

platform::Result<void> writePlayerNames(const fs::path& file, const PlayerNames& names) {
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec))
        return platform::writeFailure("Couldn't find the qarnplyr.sav file!");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad())
        return platform::writeFailure("Cannot read " + file.string() + ".");
    if (auto r = patchPlayerNames(bytes, names); !r) return r;
    return platform::writeFileAtomic(file, std::string_view(bytes));
}

std::array<std::vector<std::string>, kPlayerSlots> readRememberedNames(const fs::path& indexFile) {
    std::array<std::vector<std::string>, kPlayerSlots> lists;
    IniStore store;  // reads the file once for every name
    for (size_t k = 0; k < kRememberedPerSlot; ++k)
        for (size_t s = 0; s < kPlayerSlots; ++s) {
            auto v = store.find(indexFile, sectionOf(s), std::to_string(k));
            if (v && !v->empty()) lists[s].push_back(*v);
        }
    return lists;
}

platform::Result<void> writeRememberedNames(
    const fs::path& indexFile, const std::array<std::vector<std::string>, kPlayerSlots>& lists) {
    IniStore store;
    return store.edit(indexFile, [&](IniDocument& doc) {
        for (size_t s = 0; s < kPlayerSlots; ++s)
            for (size_t k = 0; k < lists[s].size(); ++k)
                if (!doc.set(sectionOf(s), std::to_string(k), lists[s][k])) return false;
        return true;
    });
}

}  // namespace questral::hosting
