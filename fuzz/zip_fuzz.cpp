// ZIP archives from outside: read the directory, ask every entry's details, extract all of it
// into a scratch folder, and check nothing lands outside that folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "questral/archives/ClsZip.h"

namespace {

struct Scratch {
    Scratch() {
        char tmpl[] = "/tmp/zip-fuzz-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) __builtin_trap();
        root = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    const auto archive = scratch.root / "in.zip";
    const auto target = scratch.root / "out";
    if (std::FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    namespace ar = questral::archives;
    ar::Cls_Zip zip([] { return std::optional<std::string>("secret"); });
    const int16_t contents = zip.Get_Contents(archive);
    // "Unknown header" once for a damaged or unsupported directory, nothing otherwise.
    const bool unknownHeader =
        contents == ar::kContentsDamaged || contents == ar::kContentsUnsupported;
    if (zip.reports().take().size() != (unknownHeader ? 1u : 0u)) __builtin_trap();
    if (contents == ar::kContentsOk) {
        for (int32_t i = 0; i <= zip.FileCount() + 1; ++i) {
            (void)zip.FileName(i);
            (void)zip.Method(i);
            (void)zip.FileDateTime(i);
            (void)zip.SystemMadeBy(i);
            (void)zip.VersionNeeded(i);
            (void)zip.IsDir(i);
        }
        const int16_t unpacked =
            zip.UnPack(std::vector<bool>(static_cast<size_t>(zip.FileCount()), true), target);
        // A call that succeeded met nothing to report, and what a failure met is coded with a
        // status of the reader or the folder error of the disk writes.
        if (unpacked == ar::kUnpackOk && !zip.reports().empty()) __builtin_trap();
        for (const platform::Error& e : zip.reports().list()) {
            if (e.text.empty()) __builtin_trap();
            if (e.code != ar::kUnpackBadPassword && e.code != ar::kUnpackDamaged &&
                e.code != ar::kUnpackWriteFailed && e.code != ar::kFoldersNotMade)
                __builtin_trap();
        }
    }
    // Only the archive and the target folder may exist in the scratch folder.
    for (const auto& e : std::filesystem::directory_iterator(scratch.root)) {
        if (e.path() != archive && e.path() != target) __builtin_trap();
    }
    std::error_code ec;
    std::filesystem::remove_all(target, ec);
    return 0;
}
