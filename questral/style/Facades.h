#pragma once
// The script object model: what a style script sees of the launcher's windows, under the old
// forms runtime's member names (positions in twips, colours as 0x00BBGGRR). Each facade wraps
// one of our own widgets; handles (hWnd, hDC) name only windows that were handed to a script.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <climits>
#include <string>
#include <vector>

#include "questral/script/Dispatch.h"

namespace questral::archives {
class ClsPFF;
}

namespace questral::style {

using script::ScriptObject;

constexpr int kTwipsPerPixel = 15;

// What a script may do to a window: not hide one of the launcher's own (Hide and Visible = False
// raise "Permission denied"), nor move one more than half off the screen. What it may put into a
// window: A caption or text longer than kMaxText characters raises
// "Invalid procedure call or argument" (a window title of megabytes breaks the connection to the
// display); a font name is held to kMaxFontName. Sizes are cut to kMaxPixels, past any screen.
constexpr int kMaxText = 65535;
constexpr int kMaxFontName = 255;
constexpr int kMaxPixels = 8192;

constexpr int kDcFlag = 0x4000000;  // hDC = hWnd + this

class ControlFacade;

// What one style session hands its scripts: each window or control has one facade in it, made on
// first use, and a window handle is a small number that names a window only in the session that
// gave it out, for a widget a script was handed there. Another session (another test, another
// run in the same process) has tables of its own. The facades go with the table, or before it
// with their control.
class ScriptFacades {
public:
    ScriptFacades() = default;
    ~ScriptFacades();
    ScriptFacades(const ScriptFacades&) = delete;
    ScriptFacades& operator=(const ScriptFacades&) = delete;

    ControlFacade* facadeFor(QObject* target);
    int handleOf(QWidget* widget);
    QWidget* widgetOfHandle(int handle) const;  // null for a handle this table never gave out

private:
    QHash<QObject*, QPointer<ControlFacade>> made_;
    std::vector<QPointer<QWidget>> handles_;
};

// The controls of a window in the order the style engine visits them: depth first, named
// widgets, timers and menu items, containers' children included, other windows left out.
std::vector<QObject*> FormControls(QWidget* form);
// The old runtime's control kind of an object ("CommandButton", "Label", "Timer", "Menu", ...).
QString ControlKind(const QObject* object);

class PictureFacade : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(int Height READ Height)
    Q_PROPERTY(int Type READ Type)
public:
    explicit PictureFacade(QImage image, QObject* parent = nullptr)
        : ScriptObject(parent), image(std::move(image)) {}
    QString scriptTypeName() const override { return QStringLiteral("Picture"); }
    // In HIMETRIC, as the old picture objects gave them.
    int Width() const { return image.width() * 2540 / 96; }
    int Height() const { return image.height() * 2540 / 96; }
    int Type() const { return 1; }
    QImage image;
};

class FontFacade : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE setName)
    Q_PROPERTY(double Size READ Size WRITE setSize)
    Q_PROPERTY(bool Bold READ Bold WRITE setBold)
    Q_PROPERTY(bool Italic READ Italic WRITE setItalic)
    Q_PROPERTY(bool Underline READ Underline WRITE setUnderline)
    Q_PROPERTY(bool Strikethrough READ Strikethrough WRITE setStrikethrough)
public:
    FontFacade(QWidget* widget, QObject* parent) : ScriptObject(parent), widget_(widget) {}
    QString scriptTypeName() const override { return QStringLiteral("Font"); }
    QString defaultMember() const override { return QStringLiteral("Name"); }
    QString Name() const;
    void setName(const QString& v);
    double Size() const;
    void setSize(double v);
    bool Bold() const;
    void setBold(bool v);
    bool Italic() const;
    void setItalic(bool v);
    bool Underline() const;
    void setUnderline(bool v);
    bool Strikethrough() const;
    void setStrikethrough(bool v);

private:
    template <typename F>
    void change(F f);
    QPointer<QWidget> widget_;
};

// A control of a window: a widget, a timer or a menu item.
class ControlFacade : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(int Height READ Height WRITE setHeight)
    Q_PROPERTY(int BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(QObject* Font READ Font)
    Q_PROPERTY(QObject* Picture READ Picture WRITE setPicture)
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QVariant Index READ Index)
    Q_PROPERTY(int hWnd READ hWnd)
    Q_PROPERTY(int hDC READ hDC)
    Q_PROPERTY(int ScaleWidth READ ScaleWidth)
    Q_PROPERTY(int ScaleHeight READ ScaleHeight)
    Q_PROPERTY(QString Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)
public:
    ControlFacade(QObject* target, ScriptFacades& facades);
    QString scriptTypeName() const override { return ControlKind(target_); }
    QString defaultMember() const override;

    QObject* target() const { return target_; }
    QWidget* widget() const { return qobject_cast<QWidget*>(target_.data()); }

    int Left() const;
    void setLeft(int v);
    int Top() const;
    void setTop(int v);
    int Width() const;
    void setWidth(int v);
    int Height() const;
    void setHeight(int v);
    int BackColor() const;
    void setBackColor(int v);
    int ForeColor() const;
    void setForeColor(int v);
    QString Caption() const;
    void setCaption(const QString& v);
    QString Text() const;
    void setText(const QString& v);
    bool Visible() const;
    void setVisible(bool v);
    bool Enabled() const;
    void setEnabled(bool v);
    QObject* Font();
    QObject* Picture() const { return picture_; }
    void setPicture(QObject* picture);
    // Shows the control's picture again with the pixels of the key colour see-through.
    void hidePictureColour(long long transColor);
    QString Name() const { return target_ ? target_->objectName() : QString(); }
    QVariant Index() const;
    int hWnd() const;
    int hDC() const { return hWnd() + kDcFlag; }
    int ScaleWidth() const;
    int ScaleHeight() const;
    QString Tag() const;
    void setTag(const QString& v);
    QString ToolTipText() const;
    void setToolTipText(const QString& v);
    int Interval() const;
    void setInterval(int v);

    Q_INVOKABLE void Move(int left, int top = INT_MIN, int width = INT_MIN, int height = INT_MIN);
    Q_INVOKABLE void Refresh();
    Q_INVOKABLE void ZOrder(int position = 0);
    Q_INVOKABLE void SetFocus();

protected:
    QWidget* requireWidget() const;  // throws Object doesn't support this property or method
    static void showPicture(QWidget* w, const QPixmap& pixmap);

    ScriptFacades& facades_;
    QPointer<QObject> target_;
    QPointer<PictureFacade> picture_;
    FontFacade* font_ = nullptr;
};

class ControlsFacade : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    ControlsFacade(QWidget* form, ScriptFacades& facades, QObject* parent)
        : ScriptObject(parent), facades_(facades), form_(form) {}
    QString scriptTypeName() const override { return QStringLiteral("Object"); }
    QString defaultMember() const override { return QStringLiteral("Item"); }
    int Count() const;
    // By position (from 0) or by name.
    Q_INVOKABLE QObject* Item(const QVariant& key) const;
    bool items(QVariantList& out) const override;

private:
    ScriptFacades& facades_;
    QPointer<QWidget> form_;
};

// A window: its controls by name and in the Controls collection.
class FormFacade : public ControlFacade {
    Q_OBJECT
    Q_PROPERTY(QObject* Controls READ Controls)
public:
    FormFacade(QWidget* form, ScriptFacades& facades);
    QString scriptTypeName() const override { return Name(); }
    QString defaultMember() const override { return {}; }
    QObject* Controls() const { return controls_; }
    bool getDynamic(const QString& name, QVariant& out) const override;
    QStringList dynamicNames() const override;
    Q_INVOKABLE void Show();
    Q_INVOKABLE void Hide();

private:
    ControlsFacade* controls_;
};

class ScreenFacade : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(int Height READ Height)
    Q_PROPERTY(int TwipsPerPixelX READ TwipsPerPixel)
    Q_PROPERTY(int TwipsPerPixelY READ TwipsPerPixel)
    Q_PROPERTY(int MousePointer MEMBER mousePointer)
public:
    using ScriptObject::ScriptObject;
    QString scriptTypeName() const override { return QStringLiteral("Screen"); }
    int Width() const;
    int Height() const;
    int TwipsPerPixel() const { return kTwipsPerPixel; }
    int mousePointer = 0;
};

class AppFacade : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(QString Path READ Path)
    Q_PROPERTY(QString EXEName READ EXEName)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(int Major READ Major)
    Q_PROPERTY(int Minor READ Minor)
    Q_PROPERTY(int Revision READ Revision)
public:
    using ScriptObject::ScriptObject;
    QString scriptTypeName() const override { return QStringLiteral("App"); }
    QString Path() const;
    QString EXEName() const;
    QString Title() const { return QStringLiteral("Kolvane"); }
    int Major() const;
    int Minor() const;
    int Revision() const;
};

class ClipboardFacade : public ScriptObject {
    Q_OBJECT
public:
    using ScriptObject::ScriptObject;
    QString scriptTypeName() const override { return QStringLiteral("Clipboard"); }
    Q_INVOKABLE QString GetText() const;
    Q_INVOKABLE void SetText(const QString& text);
    Q_INVOKABLE void Clear();
};

// The style's own archive, read-only: nothing here opens, writes or extracts to another file.
class PffFacade : public ScriptObject {
    Q_OBJECT
    Q_PROPERTY(int PFFTotalFiles READ PFFTotalFiles)
    Q_PROPERTY(QString OpenFileName READ OpenFileName)
public:
    PffFacade(const archives::ClsPFF& pff, QObject* parent = nullptr)
        : ScriptObject(parent), pff_(pff) {}
    QString scriptTypeName() const override { return QStringLiteral("ClsPFF"); }
    const archives::ClsPFF& archive() const { return pff_; }
    int PFFTotalFiles() const;
    QString OpenFileName() const;  // the file's name, not where it lies
    Q_INVOKABLE QString FileName(const QVariant& index) const;
    Q_INVOKABLE int FileLength(const QVariant& index) const;
    Q_INVOKABLE bool FileDeleted(const QVariant& index) const;
    Q_INVOKABLE bool PFFFileExists(const QString& name) const;
    Q_INVOKABLE QString GetFileExt(const QString& name) const;

private:
    const archives::ClsPFF& pff_;
};

}  // namespace questral::style
