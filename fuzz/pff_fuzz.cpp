// Loads an archive from untrusted bytes, extracts every entry, then packs and saves into it:
// whatever loads must extract within the file, and whatever saves must load again.
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "platform/Paths.h"
#include "questral/archives/ClsPFF.h"

using questral::archives::ClsPFF;
using questral::archives::PffError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::RunTempFolder folder("qarn-fuzz-pff");
    const std::string path = (folder.path() / "input.pff").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    ClsPFF pff;
    if (!pff.LoadPff(path)) return 0;
    const int32_t count = pff.PFFTotalFiles();
    for (int32_t i = 0; i < count && i < 64; ++i) {
        std::vector<uint8_t> bytes;
        pff.ExtractFile(i, bytes);  // a loaded archive's entries all lie within the file
        if (bytes.size() != static_cast<size_t>(pff.FileLength(i))) std::abort();
        (void)pff.FileName(i);
        (void)pff.FileDeleted(i);
    }
    try {
        const std::vector<uint8_t> small{1, 2, 3};
        const std::vector<uint8_t> large(300, 7);
        if (count > 0) pff.PackFile(small, pff.FileName(0).substr(0, 16));
        if (count > 1) pff.PackFile(large, pff.FileName(count - 1).substr(0, 16));
        pff.PackFile(small, "FUZZ.NEW");
        pff.SavePffFile();
    } catch (const PffError&) {
        return 0;  // refused names and record sizes
    }
    ClsPFF again;
    if (!again.LoadPff(path)) std::abort();
    std::vector<uint8_t> bytes;
    int32_t index = -1;
    if (!again.PFFFileExists("FUZZ.NEW", index) || !again.ExtractFile(index, bytes) ||
        bytes != std::vector<uint8_t>{1, 2, 3})
        std::abort();
    return 0;
}
