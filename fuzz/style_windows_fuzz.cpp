// Any style script, loaded from a style file and applied by the style engine to the launcher's
// real main window and its controls. Whatever the script does, the launcher must stay usable:
// the window and its controls alive, a title the display can hold, the window seen on the screen.
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "questral/style/ClsStyle.h"
#include "questral/style/Facades.h"
#include "questral/style/ModStyle.h"
#include "questral/style/tests/StyleFixture.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/tests/WindowWorld.h"

using namespace questral;

namespace {

struct Launcher {
    Launcher() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        world = std::make_unique<testworld::WindowWorld>();
        main = std::make_unique<FrmMain>(world->context, world->registry, false);
        main->show();
        controls = style::FormControls(main.get()).size();
    }
    std::unique_ptr<testworld::WindowWorld> world;
    std::unique_ptr<FrmMain> main;
    size_t controls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: Qt's own statics that the inputs bring to life are torn down at exit
    // before a static of ours would be, and the application object's clean-up then reads them.
    static Launcher& launcher = *new Launcher;
    // A first line "'js" runs the rest as JScript, as in the script host's own corpus.
    std::string source(reinterpret_cast<const char*>(data), size);
    const bool js = source.rfind("'js\n", 0) == 0;
    if (js) source.erase(0, 4);

    style::StyleSession& styles = launcher.world->styleSession;
    QTemporaryDir dir;
    styles.LoadStyleFile(style::testing::WriteStyle(
        dir, "fuzz.stl",
        {{"assembly.txt", js ? "language jscript\r\ninclude main.js" : "include main.vbs"},
         {js ? "main.js" : "main.vbs", source}}));
    if (styles.UseStyle && styles.CurrentStyle) {
        styles.CurrentStyle->Script.setTimeout(std::chrono::milliseconds(200));
        styles.CurrentStyle->Script.memory().setLimit(size_t(256) << 20);
        styles.CurrentStyle->sSystem->player = [](const QByteArray&, int) {};
        QPointer<QWidget> alive(launcher.main.get());
        styles.ApplyFormStyle(launcher.main.get());
        FrmMain& main = *launcher.main;
        const QRect screen = QGuiApplication::primaryScreen()->availableVirtualGeometry();
        if (!alive || style::FormControls(&main).size() != launcher.controls ||
            main.windowTitle().size() > style::kMaxText ||
            main.windowOpacity() < style::kMinAlpha / 255.0 - 0.01 ||
            !screen.intersects(main.geometry()))
            __builtin_trap();
    }
    styles.UnloadStyle();
    return 0;
}
