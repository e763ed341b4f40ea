/*
 * Implements the scripts' System object over the launcher's widgets and the style's archive:
 * window opacity with a floor, gradient fills kept as a widget's background, colour-keyed shapes,
 * and pictures and sounds read through the PffFacade given by SetPff. Widgets are found by the
 * integer handles the shared ScriptFacades gave out. Boxes go through box(), which gives the
 * user's reading time back to the call's TimeBudget. Sounds and pauses are cut to what is left of
 * that budget and exhaust it when they would run longer. Bad handles or sizes raise script
 * DispatchErrors, while missing files show a box instead.
 */
#include "questral/style/ClsSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QThread>

#include "platform/Prompts.h"
#include "questral/archives/ClsPFF.h"
#include "questral/core/Failures.h"
#include "questral/script/ScriptHost.h"
#include "questral/style/Shapes.h"
#include "questral/style/Wave.h"
#include "questral/ui/AnimatedGIF.h"
#include "questral/ui/Region.h"

namespace questral::style {

namespace {
// Clamps a duration to int for Qt's millisecond calls; a count above INT_MAX becomes INT_MAX.
int ms(std::chrono::milliseconds d) {
    return static_cast<int>(std::min<int64_t>(d.count(), std::numeric_limits<int>::max()));
}
}  // namespace

ClsSystem::ClsSystem(platform::Prompts& prompts, script::TimeBudget& budget,
                     const ScriptFacades& facades, QObject* parent)
    : ScriptObject(parent), prompts_(prompts), budget_(budget), facades_(facades) {
    // The default player plays only what ParseWave accepts and ignores other bytes.
    player = [](const QByteArray& wav, int limitMs) {
        if (auto sound = ParseWave(wav)) PlayWave(*sound, limitMs);
    };
}

template <typename Show>
void ClsSystem::box(Show show) {
    QElapsedTimer t;
    t.start();
    show();
    // The box's elapsed time is added to the budget after it closes.
    budget_.extend(std::chrono::milliseconds(t.elapsed()));
}

bool ClsSystem::CreateTransFormA(int hwnd, int Alpha) {
    QWidget* w = facades_.widgetOfHandle(hwnd);
    // widgetOfHandle strips kDcFlag, so drawing handles at or above it are rejected here
    // explicitly. The failure shows a box and returns false rather than raising an error.
    if (!w || hwnd >= kDcFlag) {
        box([&] {
            prompts_.message("Special function Error: 'CreateTransFormA' " +
                             std::to_string(script::kErrInvalidCall) + " " +
                             script::ErrorText(script::kErrInvalidCall));
        });
        return false;
    }
    // A window nearly see-through is lost to the user: the launcher keeps a floor.
    w->window()->setWindowOpacity(std::max(Alpha & 0xFF, kMinAlpha) / 255.0);
    return true;
}

void ClsSystem::DrawGradientBackground(int hdc, int Width, int Height, int Colour1, int Colour2) {
    // Both window and drawing handles are accepted here, since widgetOfHandle strips the flag.
    QWidget* w = facades_.widgetOfHandle(hdc);
    if (!w)
        throw script::DispatchError(script::kErrInvalidCall,
                                    script::ErrorText(script::kErrInvalidCall));
    // Device units are pixels; the fill is kept as the widget's background so it survives repaints.
    const int width = std::clamp(Width, 0, kMaxPixels), height = std::clamp(Height, 0, kMaxPixels);
    // The canvas is at least as large as both the widget and the gradient, so neither is cut off.
    const QSize size(std::clamp(std::max(w->width(), width), 1, kMaxPixels),
                     std::clamp(std::max(w->height(), height), 1, kMaxPixels));
    // The canvas stays with the widget: it counts against the style's memory.
    const size_t bytes =
        (size_t(size.width()) * size_t(size.height()) + size_t(width) * size_t(height)) * 4;
    if (auto* memory = script::MemoryBudget::current(); memory && !memory->allows(bytes))
        throw script::DispatchError(script::kErrOutOfMemory,
                                    script::ErrorText(script::kErrOutOfMemory));
    QImage canvas(size, QImage::Format_RGB32);
    const QImage gradient = GradientImage(width, height, Colour1, Colour2);
    // A gradient with zero width or height is a null image but not an error; the widget then gets
    // a plain fill.
    if (canvas.isNull() || (gradient.isNull() && width > 0 && height > 0))
        throw script::DispatchError(script::kErrOutOfMemory,
                                    script::ErrorText(script::kErrOutOfMemory));
    canvas.fill(w->palette().color(QPalette::Window));
    // The gradient rows go into the canvas's top-left corner, and the rest keeps the window
    // colour.
    for (int y = 0; y < height; ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(gradient.constScanLine(y)), width,
                    reinterpret_cast<QRgb*>(canvas.scanLine(y)));
    QPalette p = w->palette();
    p.setBrush(QPalette::Window, QBrush(canvas));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->update();
}

void ClsSystem::SetPff(QObject* Class) {
    // QPointer makes pff_ read null once the facade is deleted, which entryBytes treats as having
    // no archive.
    if (auto* pff = qobject_cast<PffFacade*>(Class)) pff_ = pff;
}

platform::Result<bool> ClsSystem::entryBytes(const QString& name, QByteArray& out) const {
    // Without an archive every name reads as not found.
    if (!pff_) return false;
    auto& pff = const_cast<archives::ClsPFF&>(pff_->archive());
    int32_t index = -1;
    if (!pff.PFFFileExists(name.toStdString(), index) || index < 0) return false;
    // Archive errors come back as the Result's error, and a deleted entry counts the same as a
    // missing one.
    const auto deleted = pff.FileDeleted(index);
    if (!deleted) return deleted.error();
    if (*deleted) return false;
    archives::PffBytes bytes;
    if (const auto extracted = pff.ExtractFile(index, bytes); !extracted) return extracted.error();
    out = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<qsizetype>(bytes.size()));
    return true;
}

QObject* ClsSystem::LoadPFFPicture(const QString& FileName) {
    // The cache key ignores case and surrounding blanks, so "Logo.bmp " and "logo.bmp" share one
    // picture. A cached facade that was deleted reads null, and the picture is loaded again.
    const QString key = FileName.trimmed().toLower();
    if (auto cached = pictures_.value(key)) return cached;
    QByteArray bytes;
    const std::string what = "Load picture " + script::BoxText(FileName);
    try {
        const auto found = entryBytes(FileName, bytes);
        if (!found) {
            box([&] { ShowError(prompts_, what, found.error().code, found.error().text); });
            return nullptr;
        }
        if (!*found) {
            box([&] {
                prompts_.message("Style Error: picture '" + script::BoxText(FileName) +
                                 "' not found in style file.");
            });
            return nullptr;
        }
        const QImage image = ui::PictureFromBits(bytes);
        if (image.isNull()) {
            box([&] { ShowError(prompts_, what, script::kErrInvalidCall, "Invalid picture"); });
            return nullptr;
        }
        // The picture facade is a child of the System object, so it is deleted with it.
        auto* picture = new PictureFacade(image, this);
        pictures_.insert(key, picture);
        return picture;
    } catch (const std::exception& e) {
        box([&] { ShowError(prompts_, what, e); });
        return nullptr;
    }
}

void ClsSystem::TransControl(QObject* Control, int Color) {
    auto* facade = qobject_cast<ControlFacade*>(Control);
    QWidget* w = facade ? facade->widget() : nullptr;
    // Objects that are not control facades, or whose widget is gone, are ignored.
    if (!w) return;
    // A menu bar stays whole, and a window cut to its shape keeps its own: the window's title
    // bar is the desktop's, and the user reaches the options through the menu bar.
    if (qobject_cast<QMenuBar*>(w))
        throw script::DispatchError(script::kErrPermissionDenied,
                                    script::ErrorText(script::kErrPermissionDenied));
    ui::ShapeControlByColor(w, Color);
    // Direct-child menu bars are added back into a window's cut mask, so a colour key cannot cut
    // them away.
    if (w->isWindow() && !w->mask().isEmpty()) {
        QRegion kept = w->mask();
        for (QMenuBar* bar : w->findChildren<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
            kept += bar->geometry();
        w->setMask(kept);
    }
    // A picture that does not fill its control (a button's picture beside the caption) would
    // still show its see-through colour inside the cut: the key leaves the picture too, taken
    // from the picture's own corner when the script asks for the corner's colour.
    facade->hidePictureColour(Color);
}

void ClsSystem::PlaySoundFile(const QString& FileName) {
    QByteArray bytes;
    const std::string what = "Playing sound file " + script::BoxText(FileName);
    try {
        const auto found = entryBytes(FileName, bytes);
        if (!found) {
            box([&] { ShowError(prompts_, what, found.error().code, found.error().text); });
            return;
        }
        if (!*found) {
            box([&] {
                prompts_.message("Sound file " + script::BoxText(FileName) + " not found!");
            });
            return;
        }
        // Bytes that are not a PCM wave end in the catch below and a box.
        const auto sound = ParseWave(bytes);
        if (!sound) throw std::runtime_error("Not a PCM wave sound");
        // The sound plays within the call's budget; one longer than what is left stops the script.
        const int left = ms(budget_.remaining());
        // Example: a 3000 ms sound with 1200 ms left plays for 1200 ms and exhausts the budget.
        // With 5000 ms left it plays whole, and exhaust is not called.
        player(bytes, std::min(sound->durationMs(), left));
        if (sound->durationMs() > left) budget_.exhaust();
    } catch (const std::exception& e) {
        box([&] { ShowError(prompts_, what, e); });
    }
}

// Pending paints and other events run mid-script, but user input stays queued, so clicks cannot
// reach the windows while a routine runs.
void ClsSystem::DrawIt() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void ClsSystem::Pause(const QVariant& n) {
    bool numeric = false;
    // A Boolean argument counts as 0 and never pauses. Strings that do not read as numbers, and
    // values up to 0, return at once.
    const double wanted = n.metaType().id() == QMetaType::Bool ? 0 : n.toDouble(&numeric);
    if (!numeric || wanted <= 0) return;
    const int left = ms(budget_.remaining());
    // The wait is in milliseconds: Pause 500 with 200 ms left sleeps 200 ms and then exhausts the
    // budget.
    QThread::msleep(static_cast<unsigned long>(std::min<double>(wanted, left)));
    if (wanted > left) budget_.exhaust();
}

}  // namespace questral::style
