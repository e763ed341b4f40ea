#pragma once
// The launcher as built, copied where a test runs it, with the libraries it loads when first
// needed: a program finds them only beside itself or in its installation's helpers' folder.

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace testworld {

// Copies the built launcher to `program` and links its helper libraries, all but those in
// `missing`, into `helpers` (the program's own folder, or <prefix>/libexec/questral for an
// installed layout).
inline void copyBuiltLauncher(const std::filesystem::path& program,
                              const std::filesystem::path& helpers,
                              const std::set<std::string>& missing = {}) {
    namespace fs = std::filesystem;
    const char* bin = std::getenv("QARN_BINARY_DIR");
    const fs::path built = fs::path(bin ? bin : ".") / "questral/app";
    fs::create_directories(program.parent_path());
    fs::create_directories(helpers);
    fs::copy_file(built / "questral", program);
    for (const auto& f : fs::directory_iterator(built)) {
        const std::string name = f.path().filename().string();
        if (name.starts_with("libquestral-") && name.ends_with(".so") && !missing.contains(name))
            fs::create_symlink(f.path(), helpers / name);
    }
}

}  // namespace testworld
