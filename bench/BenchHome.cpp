// Every benchmark runs with a home of its own: the windows and programs it drives read and write
// settings, logs and the desktop's handlers through HOME, the XDG folders (the runtime folder
// too), TMPDIR and WINEPREFIX, and a benchmark must leave the user's files and installed game
// alone. Set up before main() so that nothing reads the user's folders first; removed when the
// benchmark ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct BenchHome {
    std::filesystem::path root;
    pid_t owner = getpid();

    BenchHome() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qarn-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("benchmark: cannot make a home of its own");
            std::exit(1);
        }
        root = pattern;
        const std::filesystem::path home = root / "home";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(root / "tmp");
        // Qt wants a private runtime folder; without one it warns and makes one itself.
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        const std::pair<const char*, std::filesystem::path> vars[] = {
            {"HOME", home},
            {"XDG_CONFIG_HOME", home / ".config"},
            {"XDG_DATA_HOME", home / ".local/share"},
            {"XDG_STATE_HOME", home / ".local/state"},
            {"XDG_CACHE_HOME", home / ".cache"},
            {"WINEPREFIX", home / ".wine"},
            {"XDG_RUNTIME_DIR", root / "run"},
            {"TMPDIR", root / "tmp"}};
        for (const auto& [name, value] : vars) setenv(name, value.c_str(), 1);
    }
    ~BenchHome() {
        if (getpid() != owner) return;  // a forked child leaves the folder to its parent
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

const BenchHome benchHome;

}  // namespace
