// QARNEDIT, the mission editor. Started by the launcher in the game folder, or by hand:
//   qarnedit [game folder] [/SHOWALL] [/16]
#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ProgramInfo.h"
#include "platform/qt/QtPrompts.h"
#include "qarnedit/ui/EditorApp.h"

// The prompts are declared before the editor, so they are destroyed after it, and the reference
// captured below stays valid for the editor's whole life.
int main(int argc, char** argv) {
    const platform::ProgramInfo info{
        "qarnedit", "QARNEDIT, the QARN mission editor", QARN_VERSION,
        "Usage: qarnedit [game folder] [/SHOWALL] [/16]\n\n"
        "The game folder is the first argument that names a folder, else the working folder\n"
        "when it holds the game; started elsewhere, the editor takes the one Questral is set\n"
        "to, else the game installed under Wine, else asks for it and remembers it.\n"
        "  /SHOWALL   offer the hidden item definitions too\n"
        "  /16        draw R16 heights as a false-colour ramp\n"};
    // When this returns a status, the program ends with it before any QApplication or window is
    // made.
    if (auto status = platform::answerInfoOption(argc, argv, info)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName("qarnedit");
    platform::QtPrompts prompts("QARNEDIT");
    platform::SeededRandom random;
    // Everything after the program name, in order; the editor finds the game folder and the
    // /SHOWALL and /16 switches among these.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    qarnedit::EditorApp editor(prompts, random, arguments, std::filesystem::current_path());
    // Each window the editor makes becomes the parent of the prompts, so message boxes belong to
    // it.
    editor.windowCreated = [&prompts](QWidget* window) { prompts.setParent(window); };
    // A nonzero status from start ends the program without entering the event loop.
    if (int status = editor.start()) return status;
    return QApplication::exec();
}
