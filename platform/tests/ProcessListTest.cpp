#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "platform/ProcessList.h"

using namespace platform;
namespace fs = std::filesystem;

TEST(ProcessList, FindsTheGameByAnyNameItGoesByWithoutRegardToCase) {
    RunTempFolder root("qarn-test");
    auto proc = [&](const std::string& pid, const std::string& comm, const std::string& cmdline) {
        fs::create_directories(root.path() / pid);
        std::ofstream(root.path() / pid / "comm") << comm << "\n";
        std::ofstream(root.path() / pid / "cmdline", std::ios::binary) << cmdline;
    };
    proc("12", "bash", std::string("/bin/bash\0-l\0", 13));
    // Wine: the process name is cut to 15 characters, the command line holds the Windows path.
    proc("345", "wine-preloader", std::string("C:\\Games\\QARN\\qarndem.exe\0-x\0", 28));
    proc("self", "QARNDEM.EXE", "");              // not a process folder
    fs::create_directories(root.path() / "999");  // a process that ended while we looked

    ProcProcessList list(root.path());
    EXPECT_TRUE(isProgramRunning(list, "QARNDEM.EXE"));
    EXPECT_TRUE(isProgramRunning(list, "BASH"));
    EXPECT_FALSE(isProgramRunning(list, "pack.exe"));
}

TEST(ProcessList, SeesItselfInTheRealProc) {
    ProcProcessList list;
    EXPECT_TRUE(isProgramRunning(list, "platform_tests"));
}
