// Loads an archive from untrusted bytes, extracts every entry, then packs and saves into it:
// whatever loads must extract within the file, whatever saves must load again, and a save
// leaves every entry it did not pack byte for byte as it was.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "questral/archives/ClsPFF.h"

using questral::archives::ClsPFF;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::RunTempFolder folder("qarn-fuzz-pff");
    const std::string path = (folder.path() / "input.pff").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    ClsPFF pff;
    if (!pff.LoadPff(path)) return 0;
    const int32_t count = pff.PFFTotalFiles();
    std::vector<std::vector<uint8_t>> before;
    for (int32_t i = 0; i < count && i < 64; ++i) {
        std::vector<uint8_t> bytes;
        // A loaded archive's entries all lie within the file, and every record answers.
        const auto length = pff.FileLength(i);
        if (!pff.ExtractFile(i, bytes) || !length || bytes.size() != static_cast<size_t>(*length) ||
            !pff.FileName(i) || !pff.FileDeleted(i))
            std::abort();
        before.push_back(bytes);
    }
    std::set<std::string> packed;  // lower-cased ZTrim names given new data
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s;
    };
    const std::vector<uint8_t> small{1, 2, 3};
    const std::vector<uint8_t> large(300, 7);
    std::vector<std::string> names;
    if (count > 0) names.push_back(pff.FileName(0)->substr(0, 16));
    if (count > 1) names.push_back(pff.FileName(count - 1)->substr(0, 16));
    for (size_t i = 0; i < names.size(); ++i) {
        packed.insert(lower(ClsPFF::ZTrim(names[i])));
        if (!pff.PackFile(i == 0 ? small : large, names[i])) return 0;  // a refused name
    }
    packed.insert("fuzz.new");
    // Refused names, record sizes and layouts end the run here.
    if (!pff.PackFile(small, "FUZZ.NEW") || !pff.SavePffFile()) return 0;
    ClsPFF again;
    if (!again.LoadPff(path)) std::abort();
    for (size_t i = 0; i < before.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        const auto name = again.FileName(index);
        if (!name) std::abort();
        if (packed.count(lower(*name))) continue;
        std::vector<uint8_t> bytes;
        if (!again.ExtractFile(index, bytes) || bytes != before[i]) std::abort();
    }
    std::vector<uint8_t> bytes;
    int32_t index = -1;
    if (!again.PFFFileExists("FUZZ.NEW", index) || !again.ExtractFile(index, bytes) ||
        bytes != std::vector<uint8_t>{1, 2, 3})
        std::abort();
    return 0;
}
