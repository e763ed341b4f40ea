// Stands in for a Windows program (the game, pack.exe) when Questral starts one through its
// runner: appends how it was started, its working folder and its arguments, as one line to the
// file named by $QARN_STANDIN_LOG (default: standin.log in the working folder), then, when
// $QARN_STANDIN_UNTIL names a file, stays until that file is there (ten minutes at most), so that
// it can be seen running for as long as a test needs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    const char* env = std::getenv("QARN_STANDIN_LOG");
    const std::string log = env && *env ? env : cwd + "/standin.log";
    std::string line = "cwd=" + cwd;
    for (int i = 1; i < argc; ++i) line += std::string("\targ=") + argv[i];
    if (std::FILE* f = std::fopen(log.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
    if (const char* until = std::getenv("QARN_STANDIN_UNTIL"))
        for (int i = 0; i < 60000 && !std::filesystem::exists(until, ec); ++i) ::usleep(10000);
    return 0;
}
