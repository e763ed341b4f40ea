// ZIP archives from outside: read the directory, ask every entry's details, extract all of it
// into a scratch folder, and check nothing lands outside that folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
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
    platform::FakePrompts prompts;
    prompts.pushText("secret");
    questral::archives::Cls_Zip zip(prompts);
    if (zip.Get_Contents(archive) == questral::archives::kContentsOk) {
        for (int32_t i = 0; i <= zip.FileCount() + 1; ++i) {
            (void)zip.FileName(i);
            (void)zip.Method(i);
            (void)zip.FileDateTime(i);
            (void)zip.SystemMadeBy(i);
            (void)zip.VersionNeeded(i);
            (void)zip.IsDir(i);
        }
        zip.UnPack(std::vector<bool>(static_cast<size_t>(zip.FileCount()), true), target);
    }
    // Only the archive and the target folder may exist in the scratch folder.
    for (const auto& e : std::filesystem::directory_iterator(scratch.root)) {
        if (e.path() != archive && e.path() != target) __builtin_trap();
    }
    std::error_code ec;
    std::filesystem::remove_all(target, ec);
    return 0;
}
