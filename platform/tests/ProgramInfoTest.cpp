#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/ProgramInfo.h"

namespace {

std::string target(int fd) {
    char buffer[PATH_MAX] = {};
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// A program started with standard streams closed ("qarnedit 2>&-") has /dev/null on them once it
// starts, so the next file it opens takes another number and nothing said on standard error goes
// into it.
TEST(ProgramInfoTest, ClosedStandardStreamsAreOpenedOntoDevNull) {
    for (const bool withInput : {false, true}) {
        SCOPED_TRACE(withInput ? "standard error closed" : "standard input and error closed");
        const pid_t child = ::fork();
        if (child == 0) {
            if (!withInput) ::close(0);
            ::close(2);
            char name[] = "program";
            char* argv[] = {name, nullptr};
            const bool answered =
                platform::answerInfoOption(1, argv, {"program", "Program", "1", ""}).has_value();
            const int next = ::open("/proc/self/stat", O_RDONLY);
            ::_exit(!answered && (withInput || target(0) == "/dev/null") &&
                            target(2) == "/dev/null" && next > 2
                        ? 0
                        : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
