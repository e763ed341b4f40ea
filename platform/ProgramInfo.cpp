#include "ProgramInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

namespace {

void openClosedStandardStreams() {
    // open() takes the lowest free number, which is `fd` once the ones below it are open.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            (void)::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

}  // namespace

std::optional<int> answerInfoOption(int argc, char** argv, const ProgramInfo& info) {
    openClosedStandardStreams();
    if (argc < 2) return std::nullopt;
    const std::string_view option = argv[1];
    std::string text;
    if (option == "--version") {
        text = std::string(info.name) + " " + std::string(info.version) + "\n";
    } else if (option == "--help") {
        text = std::string(info.title) + ", version " + std::string(info.version) + ".\n\n" +
               std::string(info.usage) +
               "\n  --help     show this help and exit\n"
               "  --version  show the version and exit\n";
    } else {
        return std::nullopt;
    }
    // A closed or full stdout ("questral --help > /dev/full") is an error, not a silent success.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n",
                     static_cast<int>(info.name.size()), info.name.data(), std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace platform
