// Stands in for a Windows program (the game, pack.exe) when Questral starts one through its
// runner: appends how it was started, its working folder and its arguments, as one line to the
// file named by $QARN_STANDIN_LOG (default: standin.log in the working folder), then stays
// $QARN_STANDIN_SECONDS seconds so that it can be seen running.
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
    if (const char* s = std::getenv("QARN_STANDIN_SECONDS"))
        ::sleep(static_cast<unsigned>(std::atoi(s)));
    return 0;
}
