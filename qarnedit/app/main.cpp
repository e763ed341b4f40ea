// QARNEDIT, the mission editor. Started by the launcher in the game folder, or by hand:
//   qarnedit [game folder] [/SHOWALL] [/16]
#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/qt/QtPrompts.h"
#include "qarnedit/ui/EditorApp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("qarnedit");
    platform::QtPrompts prompts("QARNEDIT");
    platform::SeededRandom random;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    qarnedit::EditorApp editor(prompts, random, arguments, std::filesystem::current_path());
    editor.windowCreated = [&prompts](QWidget* window) { prompts.setParent(window); };
    if (int status = editor.start()) return status;
    return QApplication::exec();
}
