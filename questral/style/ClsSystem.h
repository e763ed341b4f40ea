#pragma once
// The "System" object of style scripts: see-through windows, gradient backgrounds, shaped
// controls, and pictures and sounds from the style's own archive.

#include <QHash>
#include <QPointer>
#include <cstdint>

#include "platform/Result.h"
#include "questral/script/Dispatch.h"
#include "questral/style/Facades.h"

namespace platform {
class Prompts;
}
namespace questral::script {
class TimeBudget;
}

namespace questral::style {

// The least opacity CreateTransFormA gives a window (of 255): half, so that a style cannot make
// one practically invisible.
constexpr int kMinAlpha = 128;

class ClsSystem : public script::ScriptObject {
    Q_OBJECT
public:
    // Window handles are those `facades` gave out.
    ClsSystem(platform::Prompts& prompts, script::TimeBudget& budget, const ScriptFacades& facades,
              QObject* parent = nullptr);
    QString scriptTypeName() const override { return QStringLiteral("ClsSystem"); }

    Q_INVOKABLE bool CreateTransFormA(int hwnd, int Alpha);
    Q_INVOKABLE void DrawGradientBackground(int hdc, int Width, int Height, int Colour1,
                                            int Colour2);
    // Only the style's own archive object is accepted.
    Q_INVOKABLE void SetPff(QObject* Class);
    Q_INVOKABLE QObject* LoadPFFPicture(const QString& FileName);
    Q_INVOKABLE void TransControl(QObject* Control, int Color);
    Q_INVOKABLE void PlaySoundFile(const QString& FileName);
    Q_INVOKABLE void DrawIt();
    Q_INVOKABLE void Pause(const QVariant& n);

    // How sounds are played; tests and machines without audio replace it. The default plays
    // through the default audio output and returns when the sound ends or `limitMs` is up.
    std::function<void(const QByteArray& wav, int limitMs)> player;

private:
    // Shows a box: the user's reading time is given back to the call, as for MsgBox.
    template <typename Show>
    void box(Show show);
    // True with the entry's bytes, false when the style has no such entry (or it is deleted).
    platform::Result<bool> entryBytes(const QString& name, QByteArray& out) const;

    platform::Prompts& prompts_;
    script::TimeBudget& budget_;
    const ScriptFacades& facades_;
    QPointer<PffFacade> pff_;
    QHash<QString, QPointer<PictureFacade>> pictures_;
};

}  // namespace questral::style
