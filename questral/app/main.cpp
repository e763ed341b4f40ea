// Questral, the launcher. "-pack" runs without any display; everything else starts the windows.
#include <QCoreApplication>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ProgramInfo.h"
#include "platform/Prompts.h"
#include "questral/app/Launcher.h"
#include "questral/app/Run.h"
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

// A file manager may hand a map over as a file: address; the launcher works on paths.
std::string localFileArgument(const std::string& arg) {
    if (arg.rfind("file://", 0) != 0) return arg;
    const QUrl url(QString::fromStdString(arg));
    return url.isLocalFile() ? url.toLocalFile().toStdString() : arg;
}

int runPack(int argc, char** argv, const CommandLine& line) {
    QCoreApplication app(argc, argv);  // downloads need an event loop, not a display
    platform::TerminalPrompts prompts;
    NoWindows windows;
    questral::app::Run run(prompts, windows);
    // The run's error line says what went wrong with a zip: its reader only asks for a password.
    run.putIn.newZip = [&prompts] { return NewZipArchive(prompts, false); };
    return static_cast<int>(RunPackCommand(run.command, line));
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
    std::vector<std::string> args(argv + 1, argv + argc);
    for (auto& a : args) a = localFileArgument(a);
    const CommandLine line = ParseArguments(args);
    if (IsPackCommand(line)) return runPack(argc, argv, line);
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "Questral needs a display for its windows; only -pack runs without one.\n");
        return 1;
    }
    return app::RunWindows(argc, argv, line);
}
