/*
 * Wraps the launcher's widgets, timers and actions as objects that style scripts can use.
 * ScriptFacades keeps at most one live facade per target and gives widgets integer handles.
 * ControlFacade maps properties in twips and OLE colours onto Qt geometry and palettes, with
 * guards that keep windows on screen, shown and enabled and keep menu bars in place. FormFacade
 * adds lookup of a window's controls by name or index through FormControls, which walks the object
 * tree. The Screen, App and Clipboard facades read the desktop and application, and PffFacade
 * gives read-only archive access whose failures become script errors.
 */
#include "questral/style/Facades.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>

#include "questral/archives/ClsPFF.h"
#include "questral/script/ScriptHost.h"
#include "questral/ui/OleColor.h"
#include "questral/ui/Region.h"

namespace questral::style {

using script::DispatchError;

namespace {

// Script-visible failures here raise DispatchError with the number's standard text, so callers
// need no return after it.
[[noreturn]] void fail(int32_t number) { throw DispatchError(number, script::ErrorText(number)); }

// Rounds to the nearest pixel, with halves going away from zero as std::lround does.
int px(int twips) {
    return static_cast<int>(std::lround(twips / static_cast<double>(kTwipsPerPixel)));
}
int pxSize(int twips) {
    // Negative sizes are refused, and large ones are capped at kMaxPixels.
    if (twips < 0) fail(script::kErrInvalidCall);
    return std::min(px(twips), kMaxPixels);
}

// A window a script moves or sizes stays no larger than the screen and at least half on it: its
// whole height with the top edge, and at least half its width. The user can still see it, reach
// its title bar and move it back.
constexpr int kMinWindow = 48;

QRect screenArea(QWidget* w) {
    // A widget with no screen yet falls back to the primary screen. With no screen at all, the
    // empty area turns the rule off.
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableVirtualGeometry() : QRect();
}

// `r` is the window's frame rectangle (what the user sees).
QRect keptOnScreen(QWidget* w, QRect r) {
    const QRect area = screenArea(w);
    if (!w->isWindow() || area.isEmpty()) return r;
    // The size is first grown to at least 48×48, then bounded to the area.
    r.setSize(r.size().expandedTo(QSize(kMinWindow, kMinWindow)).boundedTo(area.size()));
    // Example: on an area at (0,0) sized 1920×1080, a 400×300 frame asked at (-500, 900) gets minX
    // -200, maxX 1720 and maxY 780. It ends at (-200, 780), with half its width and its whole
    // height on screen.
    const int minX = area.left() - r.width() / 2;
    const int maxX = area.left() + area.width() - (r.width() + 1) / 2;
    const int maxY = area.top() + area.height() - r.height();
    r.moveTo(std::clamp(r.x(), minX, maxX), std::clamp(r.y(), area.top(), maxY));
    return r;
}

// What the window manager adds around a window.
QMargins frameOf(QWidget* w) {
    const QRect g = w->geometry(), f = w->frameGeometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// Moves and sizes a widget as the script asks: `position` as move() takes it (a window's frame),
// `size` as resize() does (inside the frame); a window within the rule above.
// A window's menu bar stays where the window put it, shown and enabled: the user reaches the
// options through it to turn a style off.
void keepMenuBar(const QWidget* w) {
    // Callers run this before changes that could move, hide, disable or bury a menu bar; a menu
    // bar raises the permission error.
    if (qobject_cast<const QMenuBar*>(w)) fail(script::kErrPermissionDenied);
}

void place(QWidget* w, QPoint position, QSize size) {
    keepMenuBar(w);
    if (w->isWindow()) {
        // For a window the rule applies to its frame: the client size is grown by the frame
        // margins, kept on screen, then shrunk back for resize().
        const QMargins m = frameOf(w);
        const QRect frame = keptOnScreen(w, QRect(position, size.grownBy(m)));
        position = frame.topLeft();
        size = frame.size().shrunkBy(m);
    }
    w->resize(size);
    w->move(position);
}

const QString& text(const QString& v, int max = kMaxText) {
    // Refuses over-long strings with an invalid-call error and otherwise hands back the same
    // string.
    if (v.size() > max) fail(script::kErrInvalidCall);
    return v;
}

QColor qcolor(int ole) {
    // OLE values that resolveColor cannot map become white.
    const auto plain = ui::resolveColor(static_cast<ui::OleColor>(ole));
    return QColor::fromRgb(ui::toArgb(plain ? *plain : 0xFFFFFF));
}
int oleOf(const QColor& c) { return static_cast<int>(ui::rgbColor(c.red(), c.green(), c.blue())); }

bool visibleControl(QObject* o) {
    const QString name = o->objectName();
    // Unnamed objects and Qt's own "qt_" children are never controls. Widgets count only when they
    // are not windows of their own, and among other objects only timers and actions count.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return false;
    if (auto* w = qobject_cast<QWidget*>(o)) return !w->isWindow();
    return qobject_cast<QTimer*>(o) || qobject_cast<QAction*>(o);
}

void collect(QObject* parent, std::vector<QObject*>& out) {
    for (QObject* child : parent->children()) {
        // Nested windows and script objects parented to a control, facades among them, are skipped
        // with everything beneath them. Every other child is searched even when it is not a
        // control itself, so named controls inside unnamed containers are found. A control
        // precedes its children in the list.
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow()) continue;
        if (qobject_cast<ScriptObject*>(child)) continue;
        if (visibleControl(child)) out.push_back(child);
        collect(child, out);
    }
}

// The text and base colours are those of text boxes and lists. A check or option button draws
// its box in the base colour and its mark in the text colour, and a window or frame hands its
// colours down to the text boxes it holds: they keep the desktop's, as the old runtime kept a
// white box with a black mark whatever colours a script gave the caption.
bool keepsTextColours(const QWidget* w) {
    return w->isWindow() || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w) || qobject_cast<const QGroupBox*>(w);
}

}  // namespace

ScriptFacades::~ScriptFacades() {
    // A window that outlives the session keeps no facade of it.
    for (const QPointer<ControlFacade>& f : std::as_const(made_)) delete f.data();
}

int ScriptFacades::handleOf(QWidget* widget) {
    // Handles are 1-based and never reused. A widget keeps its first handle, and a deleted one
    // leaves a slot that reads null. The search is linear in the number of handles given out.
    for (size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i] == widget) return static_cast<int>(i) + 1;
    }
    handles_.emplace_back(widget);
    return static_cast<int>(handles_.size());
}

QWidget* ScriptFacades::widgetOfHandle(int handle) const {
    // A drawing handle is the window's handle plus kDcFlag, and both forms map to the same widget.
    // Zero, negatives and handles never given out give null.
    const int h = handle >= kDcFlag ? handle - kDcFlag : handle;
    if (h < 1 || h > static_cast<int>(handles_.size())) return nullptr;
    return handles_[static_cast<size_t>(h) - 1].data();
}

std::vector<QObject*> FormControls(QWidget* form) {
    std::vector<QObject*> out;
    if (form) collect(form, out);
    return out;
}

QString ControlKind(const QObject* o) {
    // Checks run from the most specific class down: QCheckBox and QRadioButton come before their
    // base QAbstractButton. The three named classes are matched by class name whatever their base.
    // A window reports its object name, anything unmatched is a PictureBox, and null gives
    // Nothing.
    if (!o) return QStringLiteral("Nothing");
    if (qobject_cast<const QTimer*>(o)) return QStringLiteral("Timer");
    if (qobject_cast<const QAction*>(o) || qobject_cast<const QMenu*>(o))
        return QStringLiteral("Menu");
    if (qobject_cast<const QCheckBox*>(o)) return QStringLiteral("CheckBox");
    if (qobject_cast<const QRadioButton*>(o)) return QStringLiteral("OptionButton");
    if (qobject_cast<const QAbstractButton*>(o)) return QStringLiteral("CommandButton");
    if (qobject_cast<const QLabel*>(o)) return QStringLiteral("Label");
    if (qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o) ||
        qobject_cast<const QPlainTextEdit*>(o))
        return QStringLiteral("TextBox");
    if (qobject_cast<const QGroupBox*>(o)) return QStringLiteral("Frame");
    if (qobject_cast<const QComboBox*>(o)) return QStringLiteral("ComboBox");
    if (qobject_cast<const QTreeWidget*>(o)) return QStringLiteral("TreeView");
    if (qobject_cast<const QListWidget*>(o)) return QStringLiteral("ListBox");
    if (auto* s = qobject_cast<const QScrollBar*>(o))
        return s->orientation() == Qt::Horizontal ? QStringLiteral("HScrollBar")
                                                  : QStringLiteral("VScrollBar");
    if (qobject_cast<const QStatusBar*>(o)) return QStringLiteral("StatusBar");
    if (qobject_cast<const QMenuBar*>(o)) return QStringLiteral("MenuBar");
    const QString cls =
        QString::fromLatin1(o->metaObject()->className()).section(QLatin1String("::"), -1);
    if (cls == QLatin1String("McListBox") || cls == QLatin1String("McImageList") ||
        cls == QLatin1String("ProgressBar"))
        return cls;
    if (qobject_cast<const QProgressBar*>(o)) return QStringLiteral("ProgressBar");
    if (auto* w = qobject_cast<const QWidget*>(o); w && w->isWindow()) return o->objectName();
    return QStringLiteral("PictureBox");
}

ControlFacade* ScriptFacades::facadeFor(QObject* target) {
    if (!target) return nullptr;
    // A cached facade is reused only while it is alive and still points at this target, so a new
    // object at a freed address gets a fresh facade.
    auto it = made_.find(target);
    if (it != made_.end() && *it && (*it)->target() == target) return *it;
    auto* w = qobject_cast<QWidget*>(target);
    // Windows get a FormFacade with control lookup. The facade is parented to its target and goes
    // when the target is deleted.
    ControlFacade* f =
        w && w->isWindow() ? new FormFacade(w, *this) : new ControlFacade(target, *this);
    made_.insert(target, f);
    return f;
}

// ---- Font

QString FontFacade::Name() const { return widget_ ? widget_->font().family() : QString(); }
// Without a widget, every font property reads empty, zero or false.
double FontFacade::Size() const { return widget_ ? widget_->font().pointSizeF() : 0; }
bool FontFacade::Bold() const { return widget_ && widget_->font().bold(); }
bool FontFacade::Italic() const { return widget_ && widget_->font().italic(); }
bool FontFacade::Underline() const { return widget_ && widget_->font().underline(); }
bool FontFacade::Strikethrough() const { return widget_ && widget_->font().strikeOut(); }

template <typename F>
void FontFacade::change(F f) {
    if (!widget_) return;
    QFont font = widget_->font();
    f(font);
    widget_->setFont(font);
}
void FontFacade::setName(const QString& v) {
    change([&](QFont& f) { f.setFamily(text(v, kMaxFontName)); });
}
void FontFacade::setSize(double v) {
    // Sizes must lie in (0, 2048] points.
    if (v <= 0 || v > 2048) fail(script::kErrInvalidCall);
    change([&](QFont& f) { f.setPointSizeF(v); });
}
void FontFacade::setBold(bool v) {
    change([&](QFont& f) { f.setBold(v); });
}
void FontFacade::setItalic(bool v) {
    change([&](QFont& f) { f.setItalic(v); });
}
void FontFacade::setUnderline(bool v) {
    change([&](QFont& f) { f.setUnderline(v); });
}
void FontFacade::setStrikethrough(bool v) {
    change([&](QFont& f) { f.setStrikeOut(v); });
}

// ---- Control

ControlFacade::ControlFacade(QObject* target, ScriptFacades& facades)
    : ScriptObject(target), facades_(facades), target_(target) {}

QString ControlFacade::defaultMember() const {
    // The member used when a script reads or assigns the object itself: Text for text and combo
    // boxes, Enabled for timers, and Caption for all else.
    const QString kind = ControlKind(target_);
    if (kind == QLatin1String("TextBox") || kind == QLatin1String("ComboBox"))
        return QStringLiteral("Text");
    if (kind == QLatin1String("Timer")) return QStringLiteral("Enabled");
    return QStringLiteral("Caption");
}

QWidget* ControlFacade::requireWidget() const {
    QWidget* w = widget();
    // Timers, actions and deleted widgets have no geometry or colours, so these members raise "no
    // member" on them.
    if (!w) fail(script::kErrNoMember);
    return w;
}

// Positions and sizes are reported in twips, which are pixels times kTwipsPerPixel, and converted
// back through px() when set.
int ControlFacade::Left() const { return requireWidget()->x() * kTwipsPerPixel; }
int ControlFacade::Top() const { return requireWidget()->y() * kTwipsPerPixel; }
int ControlFacade::Width() const { return requireWidget()->width() * kTwipsPerPixel; }
int ControlFacade::Height() const { return requireWidget()->height() * kTwipsPerPixel; }
void ControlFacade::setLeft(int v) {
    QWidget* w = requireWidget();
    // The setters go through place(), so a window keeps to the on-screen rule and a menu bar
    // refuses.
    place(w, QPoint(px(v), w->y()), w->size());
}
void ControlFacade::setTop(int v) {
    QWidget* w = requireWidget();
    place(w, QPoint(w->x(), px(v)), w->size());
}
void ControlFacade::setWidth(int v) {
    QWidget* w = requireWidget();
    place(w, w->pos(), QSize(pxSize(v), w->height()));
}
void ControlFacade::setHeight(int v) {
    QWidget* w = requireWidget();
    place(w, w->pos(), QSize(w->width(), pxSize(v)));
}

int ControlFacade::BackColor() const {
    QWidget* w = requireWidget();
    // The colour is read from the role the widget paints its background with.
    return oleOf(w->palette().color(w->backgroundRole()));
}
void ControlFacade::setBackColor(int v) {
    QWidget* w = requireWidget();
    QPalette p = w->palette();
    const QColor c = qcolor(v);
    // Window and Button cover plain widgets and buttons, and the autoFillBackground below makes a
    // plain widget paint the colour.
    for (auto role : {QPalette::Window, QPalette::Button}) p.setColor(role, c);
    if (!keepsTextColours(w)) p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
int ControlFacade::ForeColor() const {
    QWidget* w = requireWidget();
    return oleOf(w->palette().color(w->foregroundRole()));
}
void ControlFacade::setForeColor(int v) {
    QWidget* w = requireWidget();
    QPalette p = w->palette();
    const QColor c = qcolor(v);
    // WindowText and ButtonText cover labels and buttons; Text, used by text boxes and lists,
    // follows the keepsTextColours rule.
    for (auto role : {QPalette::WindowText, QPalette::ButtonText}) p.setColor(role, c);
    if (!keepsTextColours(w)) p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

QString ControlFacade::Caption() const {
    QObject* o = target_;
    // Windows give their title, and buttons, labels and actions their text. Frames give their
    // title and single-line text boxes their text; any other target raises "no member".
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) return w->windowTitle();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    if (auto* a = qobject_cast<QAction*>(o)) return a->text();
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->text();
    fail(script::kErrNoMember);
}
// The length check comes first, so an over-long caption fails even on a target that has no
// caption.
void ControlFacade::setCaption(const QString& value) {
    const QString& v = text(value);
    QObject* o = target_;
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) return w->setWindowTitle(v);
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->setText(v);
    if (auto* l = qobject_cast<QLabel*>(o)) return l->setText(v);
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->setTitle(v);
    if (auto* a = qobject_cast<QAction*>(o)) return a->setText(v);
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->setText(v);
    fail(script::kErrNoMember);
}
QString ControlFacade::Text() const {
    QObject* o = target_;
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->text();
    if (auto* t = qobject_cast<QTextEdit*>(o)) return t->toPlainText();
    if (auto* t = qobject_cast<QPlainTextEdit*>(o)) return t->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(o)) return c->currentText();
    // Other targets fall back to Caption and so fail the same way.
    return Caption();
}
void ControlFacade::setText(const QString& value) {
    const QString& v = text(value);
    QObject* o = target_;
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->setText(v);
    if (auto* t = qobject_cast<QTextEdit*>(o)) return t->setPlainText(v);
    if (auto* t = qobject_cast<QPlainTextEdit*>(o)) return t->setPlainText(v);
    if (auto* c = qobject_cast<QComboBox*>(o)) return c->setEditText(v);
    setCaption(v);
}

bool ControlFacade::Visible() const {
    if (auto* a = qobject_cast<QAction*>(target_.data())) return a->isVisible();
    // isHidden reports the widget's own hidden flag, not whether its window is shown. Targets
    // without a widget read as visible.
    if (QWidget* w = widget()) return !w->isHidden();
    return true;
}
void ControlFacade::setVisible(bool v) {
    if (auto* a = qobject_cast<QAction*>(target_.data())) return a->setVisible(v);
    QWidget* w = requireWidget();
    // A style that hid one of the launcher's windows would leave the user with none at all.
    if (!v && w->isWindow()) fail(script::kErrPermissionDenied);
    // Hiding a menu bar is refused too, while showing is always allowed.
    if (!v) keepMenuBar(w);
    w->setVisible(v);
}
bool ControlFacade::Enabled() const {
    // A timer's Enabled is whether it is running.
    if (auto* t = qobject_cast<QTimer*>(target_.data())) return t->isActive();
    if (auto* a = qobject_cast<QAction*>(target_.data())) return a->isEnabled();
    return requireWidget()->isEnabled();
}
void ControlFacade::setEnabled(bool v) {
    // A script may stop a window's timer but not start one: timers run the window's own code.
    if (auto* t = qobject_cast<QTimer*>(target_.data())) {
        if (!v) t->stop();
        return;
    }
    if (auto* a = qobject_cast<QAction*>(target_.data())) return a->setEnabled(v);
    QWidget* w = requireWidget();
    // A disabled window takes no input at all, its menus included.
    if (!v && w->isWindow()) fail(script::kErrPermissionDenied);
    // Disabling a menu bar is refused, while enabling is always allowed.
    if (!v) keepMenuBar(w);
    w->setEnabled(v);
}

QObject* ControlFacade::Font() {
    QWidget* w = requireWidget();
    // Each control gets one font facade, made on first use and parented to this facade.
    if (!font_) font_ = new FontFacade(w, this);
    return font_;
}

void ControlFacade::setPicture(QObject* picture) {
    auto* pic = qobject_cast<PictureFacade*>(picture);
    // Nothing clears the picture, and any object other than a picture raises a type mismatch.
    if (picture && !pic) fail(script::kErrTypeMismatch);
    QWidget* w = requireWidget();
    // The picture is kept so that TransControl can later redraw it without its key colour.
    picture_ = pic;
    showPicture(w, pic ? QPixmap::fromImage(pic->image) : QPixmap());
}

void ControlFacade::hidePictureColour(long long transColor) {
    QWidget* w = widget();
    // Does nothing unless a picture was set through setPicture.
    if (!w || !picture_) return;
    showPicture(w, QPixmap::fromImage(ui::WithoutColour(picture_->image, transColor)));
}

void ControlFacade::showPicture(QWidget* w, const QPixmap& pixmap) {
    const bool pic = !pixmap.isNull();
    // Labels show the pixmap, and buttons take it as an icon at its own size. Other widgets get it
    // as a tiled background brush. A null pixmap clears the label or icon and restores a flat
    // window colour.
    if (auto* l = qobject_cast<QLabel*>(w)) return l->setPixmap(pixmap);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setIcon(QIcon(pixmap));
        b->setIconSize(pixmap.size());
        return;
    }
    QPalette p = w->palette();
    p.setBrush(QPalette::Window,
               pic ? QBrush(pixmap) : QBrush(w->palette().color(QPalette::Window)));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QVariant ControlFacade::Index() const {
    // Controls that carry an Index property report it as an int; others read as an empty variant.
    const QVariant v = target_ ? target_->property("Index") : QVariant();
    return v.isValid() ? QVariant(v.toInt()) : QVariant();
}
// The widget gets a handle on first use, which CreateTransFormA and DrawGradientBackground map
// back to it.
int ControlFacade::hWnd() const { return facades_.handleOf(requireWidget()); }
int ControlFacade::ScaleWidth() const {
    // contentsRect leaves out the widget's margins, so the scale size is the inner area.
    return requireWidget()->contentsRect().width() * kTwipsPerPixel;
}
int ControlFacade::ScaleHeight() const {
    return requireWidget()->contentsRect().height() * kTwipsPerPixel;
}
QString ControlFacade::Tag() const {
    return target_ ? target_->property("Tag").toString() : QString();
}
void ControlFacade::setTag(const QString& v) {
    // Stored as a dynamic property named Tag, which reads empty until set.
    if (target_) target_->setProperty("Tag", text(v));
}
QString ControlFacade::ToolTipText() const {
    if (auto* a = qobject_cast<QAction*>(target_.data())) return a->toolTip();
    return requireWidget()->toolTip();
}
void ControlFacade::setToolTipText(const QString& value) {
    const QString& v = text(value);
    if (auto* a = qobject_cast<QAction*>(target_.data())) return a->setToolTip(v);
    requireWidget()->setToolTip(v);
}
int ControlFacade::Interval() const {
    auto* t = qobject_cast<QTimer*>(target_.data());
    if (!t) fail(script::kErrNoMember);
    return t->interval();
}
void ControlFacade::setInterval(int v) {
    auto* t = qobject_cast<QTimer*>(target_.data());
    if (!t) fail(script::kErrNoMember);
    // Zero is accepted; negatives are refused.
    if (v < 0) fail(script::kErrInvalidCall);
    t->setInterval(v);
}

void ControlFacade::Move(int left, int top, int width, int height) {
    QWidget* w = requireWidget();
    QSize size = w->size();
    // When width or height is INT_MIN the current size is kept, and likewise the current y for
    // top; left is always applied. Sizes are clamped to 0..kMaxPixels here, rather than refused as
    // the Width and Height setters refuse negatives.
    if (width != INT_MIN) size.setWidth(std::clamp(px(width), 0, kMaxPixels));
    if (height != INT_MIN) size.setHeight(std::clamp(px(height), 0, kMaxPixels));
    place(w, QPoint(px(left), top != INT_MIN ? px(top) : w->y()), size);
}
void ControlFacade::Refresh() { requireWidget()->update(); }
void ControlFacade::ZOrder(int position) {
    QWidget* w = requireWidget();
    // Position 0 raises, and any other value lowers. Raising is allowed for any widget; only
    // sending a menu bar back is refused.
    if (position != 0) keepMenuBar(w);
    if (position == 0)
        w->raise();
    else
        w->lower();
}
void ControlFacade::SetFocus() { requireWidget()->setFocus(); }

// ---- Controls and forms

int ControlsFacade::Count() const { return static_cast<int>(FormControls(form_).size()); }

QObject* ControlsFacade::Item(const QVariant& key) const {
    // The list is rebuilt on every call, so it follows controls added or removed in the meantime.
    const auto list = FormControls(form_);
    // A string key matches the first control whose name equals it, ignoring case. Any other key is
    // read as a 0-based position in FormControls order, and both forms fail with a subscript
    // error.
    if (key.metaType().id() == QMetaType::QString) {
        for (QObject* o : list) {
            if (o->objectName().compare(key.toString(), Qt::CaseInsensitive) == 0)
                return facades_.facadeFor(o);
        }
        fail(script::kErrSubscript);
    }
    bool ok = false;
    // Keys that do not read as numbers fail toInt's check.
    const int i = key.toInt(&ok);
    if (!ok || i < 0 || i >= static_cast<int>(list.size())) fail(script::kErrSubscript);
    return facades_.facadeFor(list[static_cast<size_t>(i)]);
}

bool ControlsFacade::items(QVariantList& out) const {
    // Fills the list for enumeration in FormControls order and always succeeds.
    for (QObject* o : FormControls(form_))
        out.push_back(QVariant::fromValue<QObject*>(facades_.facadeFor(o)));
    return true;
}

FormFacade::FormFacade(QWidget* form, ScriptFacades& facades)
    : ControlFacade(form, facades), controls_(new ControlsFacade(form, facades, this)) {}

bool FormFacade::getDynamic(const QString& name, QVariant& out) const {
    // A member name is matched against control names, ignoring case and taking the first match;
    // with no such control it returns false.
    for (QObject* o : FormControls(widget())) {
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            out = QVariant::fromValue<QObject*>(facades_.facadeFor(o));
            return true;
        }
    }
    return false;
}
QStringList FormFacade::dynamicNames() const {
    QStringList out;
    for (QObject* o : FormControls(widget())) out.push_back(o->objectName());
    return out;
}
void FormFacade::Show() { requireWidget()->show(); }
// Hide goes through setVisible's rule, so hiding a window raises the permission error.
void FormFacade::Hide() { setVisible(false); }

// ---- Screen, App, Clipboard

int ScreenFacade::Width() const {
    // Measures the primary screen's full geometry in twips, taskbars included; with no screen,
    // both width and height read 0.
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() * kTwipsPerPixel : 0;
}
int ScreenFacade::Height() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() * kTwipsPerPixel : 0;
}

QString AppFacade::Path() const { return QCoreApplication::applicationDirPath(); }
QString AppFacade::EXEName() const {
    // completeBaseName drops only the last suffix, so "app.exe" gives "app".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
namespace {
int versionPart(int i) {
    // Example: version "2.5" gives Major 2, Minor 5 and Revision 0; a missing or non-numeric part
    // reads 0.
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    return i < parts.size() ? parts[i].toInt() : 0;
}
}  // namespace
int AppFacade::Major() const { return versionPart(0); }
int AppFacade::Minor() const { return versionPart(1); }
int AppFacade::Revision() const { return versionPart(2); }

QString ClipboardFacade::GetText() const { return QGuiApplication::clipboard()->text(); }
// Over-long text is refused before the clipboard is touched.
void ClipboardFacade::SetText(const QString& v) { QGuiApplication::clipboard()->setText(text(v)); }
void ClipboardFacade::Clear() { QGuiApplication::clipboard()->clear(); }

// ---- PFF, read-only

namespace {
archives::PffIndex pffIndex(const QVariant& v) {
    // A string names an entry; anything else is read as an index, which is 0 when it is not
    // numeric.
    if (v.metaType().id() == QMetaType::QString)
        return archives::PffIndex(v.toString().toStdString());
    return archives::PffIndex(v.toInt());
}
// What a script sees of a failed call: the archive's PFFError first (for the class's own
// errors), then a run-time error with the number and text.
template <typename T>
T scriptValue(const archives::ClsPFF& pff, platform::Result<T> result) {
    if (!result) {
        pff.ReportError(result.error());
        throw DispatchError(result.error().code, result.error().text);
    }
    return std::move(*result);
}
}  // namespace

int PffFacade::PFFTotalFiles() const { return pff_.PFFTotalFiles(); }
QString PffFacade::OpenFileName() const {
    return QString::fromStdString(std::filesystem::path(pff_.OpenFileName()).filename().string());
}
QString PffFacade::FileName(const QVariant& index) const {
    return QString::fromStdString(scriptValue(pff_, pff_.FileName(pffIndex(index))));
}
int PffFacade::FileLength(const QVariant& index) const {
    return scriptValue(pff_, pff_.FileLength(pffIndex(index)));
}
bool PffFacade::FileDeleted(const QVariant& index) const {
    return scriptValue(pff_, pff_.FileDeleted(pffIndex(index)));
}
bool PffFacade::PFFFileExists(const QString& name) const {
    // The index found is discarded, so scripts learn only whether the entry exists.
    int32_t index = -1;
    return pff_.PFFFileExists(name.toStdString(), index);
}
QString PffFacade::GetFileExt(const QString& name) const {
    // GetFileExt is static and does not use the archive.
    return QString::fromStdString(archives::ClsPFF::GetFileExt(name.toStdString()));
}

}  // namespace questral::style
