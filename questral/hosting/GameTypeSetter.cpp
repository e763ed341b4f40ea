#include "GameTypeSetter.h"

#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "questral/archives/BmsHeader.h"

namespace questral::hosting {

using Kind = GameTypeOutcome::Kind;

size_t GameTypeReport::count(Kind k) const {
    size_t n = 0;
    for (const auto& f : files) n += f.kind == k;
    return n;
}

std::string GameTypeReport::problems() const {
    std::string out;
    for (const auto& f : files)
        if (f.kind == Kind::Skipped || f.kind == Kind::Failed)
            out += f.file + ": " + f.reason + "\n";
    return out;
}

namespace {

GameTypeOutcome addToFile(const std::string& file, uint16_t mask) {
    GameTypeOutcome o{file, Kind::Unchanged, {}};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        o.kind = Kind::Skipped;
        o.reason = "not a file on this computer";
        return o;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (!in && !in.eof()) {
        o.kind = Kind::Failed;
        o.reason = "cannot be read";
        return o;
    }
    std::string text = ss.str();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    auto header = archives::BmsHeader::read(bytes);
    if (!header) {
        o.kind = Kind::Skipped;
        o.reason = "not a map (it must start with \"BMS\" and hold at least 126 bytes)";
        return o;
    }
    const uint32_t word = header->gameTypeWord();
    if ((word | mask) == word) return o;
    header->setGameTypeWord(word | mask);
    header->writeTo(bytes);
    auto written = platform::writeFileAtomic(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) {
        o.kind = Kind::Failed;
        o.reason = written.error().text;
        return o;
    }
    o.kind = Kind::Changed;
    return o;
}

}  // namespace

GameTypeReport addGameTypes(const std::vector<std::string>& files, uint16_t mask,
                            const std::function<void(size_t, size_t)>& progress) {
    GameTypeReport report;
    for (size_t i = 0; i < files.size(); ++i) {
        report.files.push_back(addToFile(files[i], mask));
        if (progress) progress(i + 1, files.size());
    }
    return report;
}

}  // namespace questral::hosting
