// Questral, the launcher. "-pack" runs without any display, on no more than it needs; everything
// else loads the windows' library and starts the windows.
#include <dlfcn.h>

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/HelperLibrary.h"
#include "platform/ProgramInfo.h"
#include "platform/Prompts.h"
#include "questral/app/Run.h"
#include "questral/app/WindowsLibrary.h"
#include "questral/core/ArchiveAdapters.h"
#include "questral/core/CommandLine.h"

namespace {

using namespace questral;

// The pack command never shows a window, so it answers the windows' questions with "no".
class NoWindows final : public PutInWindows {
public:
    OverwriteAnswer askOverwrite(const std::string&, const std::string&, const std::string&,
                                 bool) override {
        return {};
    }
    int32_t chooseZipEntry(const std::vector<ZipRow>&) override { return -1; }
};

int runPack(int argc, char** argv, const CommandLine& line) {
    QCoreApplication app(argc, argv);  // downloads need an event loop, not a display
    platform::TerminalPrompts prompts;
    NoWindows windows;
    questral::app::Run run(prompts, windows);
    // The run's error line says what went wrong with a zip: its reader only asks for a password.
    run.putIn.newZip = [&run] { return NewZipArchive(run.services.passwords, nullptr); };
    const auto packed = RunPackCommand(run.command, line);
    if (!packed) platform::show(prompts, packed.error());
    return static_cast<int>(OutcomeOf(packed));
}

// The windows' library where the program's helpers lie.
questral::app::WindowsMain windowsMain() {
    return reinterpret_cast<questral::app::WindowsMain>(platform::HelperLibraryEntry(
        questral::app::kWindowsLibrary, questral::app::kWindowsMain, true));
}

bool haveDisplay() {
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* s = std::getenv(v);
        if (s && *s) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A file size limit (ulimit -f) then fails the write that passes it, which says so, instead
    // of killing the program in the middle of a save without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const platform::ProgramInfo info{
        "questral", "Questral (Kolvane), the QARN launcher", QUESTRAL_VERSION,
        "Usage: questral [map.bms | maps.zip | list.lst | style.stl | web address]\n"
        "       questral kolvane://<map, list, style or web address>\n"
        "       questral -<switch>          for instance -open, -autohost, -options\n"
        "       questral -pack \"archive\" \"entry name\" \"file or web address\" [/z]\n\n"
        "-pack needs no display: it packs into the archive, logs the run in kolvane.log and\n"
        "exits 0 when saved, 1 when it failed and 2 when the command cannot run as typed.\n"
        "\"questral /?\" shows every switch in a window.\n"};
    if (auto status = platform::answerInfoOption(argc, argv, info)) return *status;
    const CommandLine line = app::ProgramArguments(argc, argv);
    if (IsPackCommand(line)) return runPack(argc, argv, line);
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "Questral needs a display for its windows; only -pack runs without one.\n");
        return 1;
    }
    const app::WindowsMain windows = windowsMain();
    if (!windows) {
        const char* why = ::dlerror();
        std::fprintf(stderr,
                     "Questral cannot load its windows, %s, from beside the program or the "
                     "helpers' folder of its installation (<prefix>/libexec/questral); only -pack "
                     "runs without it.%s%s\n",
                     app::kWindowsLibrary, why ? "\n" : "", why ? why : "");
        return 1;
    }
    return windows(argc, argv);
}
