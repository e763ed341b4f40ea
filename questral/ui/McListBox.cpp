/*
 * Implements the owner-drawn list widget and its hover tip. Each Qt mouse, key, wheel, resize and
 * focus event becomes a McListModel call. When the model changes, the usual order is syncScrollBar
 * to copy the model's scroll state onto the Qt bar, then PaintList to redraw the whole back
 * buffer, then the host signals. paintEvent only copies that buffer to the viewport. The syncing_
 * flag is shared by the scroll bar handler, syncScrollBar and resizeEvent. It stops the bar's own
 * valueChanged and resize notifications from feeding back into the model while the bar is being
 * set.
 */
#include "questral/ui/McListBox.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <cmath>

namespace questral::ui {

// The floating box that shows the whole text of a row cut off at the right edge.
class TipBox : public QWidget {
public:
    // The tip opens under the pointer: it takes no mouse input, so the list keeps the pointer
    // and does not see it leave (which would hide the tip again at once).
    explicit TipBox(QWidget* owner)
        : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput) {
        setObjectName(QStringLiteral("PicComplete"));
        // Showing without activation leaves keyboard focus on the list, so hasFocus_ and the
        // focus-dependent selection colours stay as they were.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    // Stores font, text and offset before the geometry change and show, so the paint that follows
    // draws the new row. raise puts the tip above other windows stacked with it.
    void show(const QRect& box, const QFont& font, const QString& text, int textTop) {
        font_ = font;
        text_ = text;
        textTop_ = textTop;
        setGeometry(box);
        raise();
        QWidget::show();
        update();
    }
    const QString& text() const { return text_; }

protected:
    // Fills with the button-face colour and draws the text 5 pixels from the left and textTop_
    // from the top. The text is clipped one pixel short of the right and bottom edges.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(argbOf(systemColor(kColorBtnFace))));
        p.setFont(font_);
        p.setPen(QColor::fromRgb(argbOf(systemColor(kColorBtnText))));
        p.drawText(QRect(QPoint(5, textTop_), QPoint(width() - 1, height() - 1)),
                   Qt::AlignLeft | Qt::AlignTop, text_);
    }

private:
    QFont font_;
    QString text_;
    // Vertical offset of the text inside the box, chosen by ShowCompleteText so a single line sits
    // centred on the row.
    int textTop_ = 0;
};

namespace {

constexpr int kDragInterval = 50;  // ms between scroll steps while dragging outside
// Qt reports wheel turns in angleDelta units of 120 per notch. Smaller deltas from fine-grained
// wheels are carried over in wheelRest_.
constexpr int kWheelStep = 120;    // one wheel notch

// Packs the buttons into bits 1 (left), 2 (right) and 4 (middle). For example, left and right held
// together give 3.
int buttonOf(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) |
           (b & Qt::MiddleButton ? 4 : 0);
}
// Packs Shift, Ctrl and Alt into bits 1, 2 and 4. For example, Ctrl+Alt gives 6.
int shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

// Return and keypad Enter both map to Enter. Every other key is Other, and the model then reads
// any typed character passed alongside it.
ListKey listKeyOf(int key) {
    switch (key) {
        case Qt::Key_Up:
            return ListKey::Up;
        case Qt::Key_Down:
            return ListKey::Down;
        case Qt::Key_Home:
            return ListKey::Home;
        case Qt::Key_End:
            return ListKey::End;
        case Qt::Key_PageUp:
            return ListKey::PageUp;
        case Qt::Key_PageDown:
            return ListKey::PageDown;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return ListKey::Enter;
        default:
            return ListKey::Other;
    }
}

// The character a key press typed, 0 when it typed none (function keys, arrows).
char32_t typedChar(const QKeyEvent* e) {
    // Only the first code point counts. Control characters below 0x20 and DEL count as no
    // character.
    const QList<uint> cps = e->text().toUcs4();
    if (cps.isEmpty() || cps.front() < 0x20 || cps.front() == 0x7F) return 0;
    return cps.front();
}

}  // namespace

// tip_ gets this widget as its Qt parent, so it is destroyed with the list and needs no delete.
McListBox::McListBox(QWidget* parent) : QAbstractScrollArea(parent), tip_(new TipBox(this)) {
    setObjectName(QStringLiteral("McListBox"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tracking delivers moves with no button held, which the hover tip and MouseEnter depend on.
    viewport()->setMouseTracking(true);
    // paintEvent always covers the viewport with the full buffer, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    look_.Font = font();
    // Re-applies the current row height with the font's text height as the least height the model
    // may use.
    model_.setRowHeight(model_.RowHeight(), textHeight(look_.Font));
    applyFrame();
    dragTimer_.setInterval(kDragInterval);
    connect(&dragTimer_, &QTimer::timeout, this, &McListBox::dragTick);
    // Ignores values the widget sets itself in syncScrollBar. Otherwise only the user's scrolling
    // moves the model's top row, and it repaints only when setTop reports a change.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (syncing_) return;
        if (model_.setTop(v)) PaintList();
    });
    // Fits the model to the viewport, sets up the bar and paints once, so the surface exists
    // before the first paintEvent.
    Refresh();
}

McListBox::~McListBox() = default;

QWidget* McListBox::tipBox() const { return tip_; }

// ---- rows ----

void McListBox::AddItem(const QString& vText, int vIndex, int vIcon, bool vBold,
                        const QVariant& ItemData) {
    // The QVariant is kept inside a std::any. The list is neither refreshed nor repainted here;
    // hosts call Refresh once after a batch.
    model_.AddItem(vText.toStdString(), vIndex, vIcon, vBold, std::any(ItemData));
}

void McListBox::Remove(int vIndex) {
    model_.Remove(vIndex);
    Refresh();
}

void McListBox::Clear() {
    model_.Clear();
    Refresh();
}

void McListBox::Refresh() {
    model_.Refresh(viewport()->height());
    syncScrollBar();
    PaintList();
}

QVariant McListBox::ItemData(int vIndex) const {
    // any_cast on a pointer yields null when the stored value is not a QVariant, which is returned
    // as an empty QVariant.
    const auto* v = std::any_cast<QVariant>(&model_.row(vIndex).data);
    return v ? *v : QVariant();
}

void McListBox::setListIcon(int vIndex, int icon) {
    model_.setListIcon(vIndex, icon);
    changed("ListIcon");
}

void McListBox::setListBold(int vIndex, bool bold) {
    model_.setListBold(vIndex, bold);
    changed("ListBold");
}

QString McListBox::List(int vIndex) const { return QString::fromStdString(model_.List(vIndex)); }

void McListBox::setList(int vIndex, const QString& text) {
    model_.setList(vIndex, text.toStdString());
}

// ---- selection ----

void McListBox::setListIndex(int row) {
    // The bar is synced before changed repaints, so a new current row the model scrolled into view
    // is painted at its new position.
    model_.setListIndex(row);
    syncScrollBar();
    changed("ListIndex");
    emit SelChange();
}

void McListBox::ClearSelection() {
    model_.ClearSelection();
    PaintList();
}

void McListBox::SelectAll() {
    model_.SelectAll();
    PaintList();
}

void McListBox::setMultiSelect(bool on) {
    model_.setMultiSelect(on);
    changed("MultiSelect");
}

void McListBox::setSortOrder(int order) {
    model_.setSortOrder(order);
    changed("SortOrder");
}

// ---- look ----

void McListBox::changed(const char* name) {
    // Emits the setting's name first and then repaints, so a listener reading the surface on the
    // signal still sees the old image.
    emit PropertyChanged(QString::fromLatin1(name));
    PaintList();
}

void McListBox::setPicture(const QImage& p) {
    look_.Picture = p;
    changed("Picture");
}

void McListBox::setListFont(const QFont& f) {
    look_.Font = f;
    viewport()->setFont(f);
    // A new font changes the least row height. Refresh then recomputes how many rows fit and the
    // scroll range.
    model_.setRowHeight(model_.RowHeight(), textHeight(f));
    emit PropertyChanged(QStringLiteral("Font"));
    Refresh();
}

void McListBox::setRowHeight(int h) {
    model_.setRowHeight(h, textHeight(look_.Font));
    emit PropertyChanged(QStringLiteral("RowHeight"));
    Refresh();
}

void McListBox::setBackColor(OleColor c) {
    look_.BackColor = c;
    QPalette pal = viewport()->palette();
    // Keeps the viewport palette's window colour in step with the painted background colour.
    pal.setColor(QPalette::Window, QColor::fromRgb(argbOf(c)));
    viewport()->setPalette(pal);
    changed("BackColor");
}

void McListBox::applyFrame() {
    // BorderStyle 0 means no frame regardless of Appearance. Otherwise Appearance 0 gives a flat
    // one-pixel box, and any other value a sunken styled panel.
    if (borderStyle_ == 0)
        setFrameStyle(QFrame::NoFrame);
    else if (appearance_ == 0)
        setFrameStyle(QFrame::Box | QFrame::Plain);
    else
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void McListBox::setAppearance(int a) {
    // The value is narrowed to 16 bits before it is stored. For example, 65537 is kept as 1.
    appearance_ = static_cast<std::int16_t>(a);
    applyFrame();
    changed("Appearance");
}

void McListBox::setBorderStyle(int s) {
    borderStyle_ = static_cast<std::int16_t>(s);
    applyFrame();
    changed("BorderStyle");
}

void McListBox::setFlatScrollBar(bool on) {
    // Only stored and reported here; the scroll bar itself is rebuilt by Refresh.
    flatScrollBar_ = on;
    emit PropertyChanged(QStringLiteral("FlatScrollBar"));
    Refresh();
}

void McListBox::setAutoHideScrollBars(bool on) {
    model_.setAutoHideScrollBars(on);
    emit PropertyChanged(QStringLiteral("AutoHideScrollBars"));
    Refresh();
}

QStringList McListBox::SplitToLines(const QString& sText, int lLength, bool bFilterLines) const {
    return ui::SplitToLines(sText, lLength, look_.Font, bFilterLines);
}

// ---- painting and scrolling ----

void McListBox::PaintList() {
    // Clamps the current row first so the painter never reads a row index past the end, for
    // example after Remove or Clear.
    model_.ClampListIndex();
    // A zero-sized viewport still gets a 1x1 surface, so buffer_ is never null when paintEvent
    // draws it.
    fitSurface(buffer_, viewport()->size().expandedTo(QSize(1, 1)),
               viewport()->devicePixelRatioF());
    // The icon column width is kept for ShowCompleteText, which places the tip just right of it. A
    // destroyed image list reads as null through QPointer, and rows are then painted without
    // icons.
    iconColumn_ = ui::PaintList(buffer_, model_, look_,
                                imageList_ ? &imageList_->pictures() : nullptr, hasFocus_);
    viewport()->update();
}

void McListBox::paintEvent(QPaintEvent*) {
    // Moved to a screen of another scale: the surface is drawn anew for its pixels.
    if (!surfaceFits(buffer_, viewport()->size().expandedTo(QSize(1, 1)),
                     viewport()->devicePixelRatioF()))
        PaintList();
    // The buffer is built at the screen's pixel ratio, so it is drawn at origin without scaling.
    QPainter p(viewport());
    p.drawImage(0, 0, buffer_);
}

void McListBox::syncScrollBar() {
    // The guard stops the calls below from re-entering. setValue fires valueChanged, and switching
    // the bar policy can resize the viewport, which would call resizeEvent and Refresh again.
    if (syncing_) return;
    syncing_ = true;
    const ListScrollBar& b = model_.scrollBar();
    QScrollBar* sb = verticalScrollBar();
    sb->setRange(0, b.maxValue());
    sb->setPageStep(b.page);
    sb->setSingleStep(b.lineStep);
    sb->setValue(b.value);
    sb->setEnabled(b.enabled);
    // The model decides visibility. The policy is switched between always-on and always-off
    // instead of using Qt's automatic mode.
    setVerticalScrollBarPolicy(b.shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    syncing_ = false;
}

void McListBox::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // A resize caused by syncScrollBar showing or hiding the bar is skipped here, because Refresh
    // is already running.
    if (!syncing_) Refresh();
}

void McListBox::wheelEvent(QWheelEvent* e) {
    hideTip();
    e->accept();
    // Shift turns the wheel onto the horizontal bar, which the list never shows.
    if (e->modifiers() & Qt::ShiftModifier) return;
    // Accumulates partial deltas. For example, two deltas of 60 make one notch with rest 0, and a
    // delta of -250 gives -2 notches with rest -10, since integer division truncates toward zero.
    wheelRest_ += e->angleDelta().y();
    const int notches = wheelRest_ / kWheelStep;
    wheelRest_ -= notches * kWheelStep;
    // A positive delta (wheel turned away) scrolls toward the top, hence -notches. The bar and
    // surface are updated only if the model's top actually moved.
    if (notches != 0 && model_.scrollLines(-notches)) {
        syncScrollBar();
        PaintList();
    }
}

// ---- mouse and keyboard ----

void McListBox::mousePressEvent(QMouseEvent* e) {
    // Any new press ends the suppression left by a double click, so this click's release may raise
    // MouseClick again.
    afterDoubleClick_ = false;
    const int button = buttonOf(e->button());
    const Qt::KeyboardModifiers mods = e->modifiers();
    // The model picks the row under y and applies Ctrl and Shift selection rules. It reports false
    // for a press it ignores, such as one below the last row.
    pressAccepted_ = model_.pressAt(e->position().y(), button, mods & Qt::ControlModifier,
                                    mods & Qt::ShiftModifier);
    // A rejected press paints nothing and emits nothing, and pressAccepted_ also silences the
    // matching release.
    if (!pressAccepted_) return;
    PaintList();
    emit SelChange();
    emit MouseDown(button, shiftOf(mods), static_cast<float>(e->position().x()),
                   static_cast<float>(e->position().y()));
}

void McListBox::mouseReleaseEvent(QMouseEvent* e) {
    // Any release ends auto-scrolling, even one outside the rows.
    dragTimer_.stop();
    // Release events are raised only for an accepted press, and only while a valid current row
    // exists.
    if (!pressAccepted_ || !model_.isRow(model_.ListIndex())) return;
    // With multiple selection SelChange is raised once here. With single selection it is raised on
    // each move that changes the row.
    if (model_.MultiSelect()) emit SelChange();
    emit MouseUp(buttonOf(e->button()), shiftOf(e->modifiers()),
                 static_cast<float>(e->position().x()), static_cast<float>(e->position().y()));
    // After a double click Qt still delivers a second release. afterDoubleClick_ stops that
    // release from also raising MouseClick.
    if (e->button() == Qt::LeftButton && !afterDoubleClick_) emit MouseClick();
    afterDoubleClick_ = false;
}

void McListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // Marks the pair so the release that follows raises no MouseClick.
    afterDoubleClick_ = true;
    // The second press has already run; like a click, a double click below the rows is nothing.
    if (e->button() == Qt::LeftButton && model_.rowAt(e->position().y())) emit DbClick();
}

void McListBox::mouseMoveEvent(QMouseEvent* e) {
    if (!mouseInside_) {
        mouseInside_ = true;
        emit MouseEnter();
    }
    const double y = e->position().y();
    if (model_.RowPitch() > 0)
        ShowCompleteText(static_cast<int>(std::floor(y / model_.RowPitch())) + 1);
    const bool leftDown = e->buttons() & Qt::LeftButton;
    // Position and modifiers are kept so dragTick can replay this move while the pointer stands
    // still outside the rows.
    dragY_ = y;
    dragModifiers_ = e->modifiers();
    const MoveOutcome out = model_.mouseMove(y, leftDown, dragModifiers_ & Qt::ControlModifier,
                                             dragModifiers_ & Qt::ShiftModifier);
    if (out.selectionChanged) {
        syncScrollBar();
        PaintList();
        if (!model_.MultiSelect()) emit SelChange();
    }
    // Held outside the rows, the list keeps scrolling on its own until the pointer returns.
    if (leftDown && out.raiseMouseMove && !model_.inBand())
        dragTimer_.start();
    else
        dragTimer_.stop();
    // MouseMove reaches the host only when the model reports it. Selection and timer updates above
    // still happen otherwise.
    if (!out.raiseMouseMove) return;
    emit MouseMove(buttonOf(e->buttons()), shiftOf(e->modifiers()),
                   static_cast<float>(e->position().x()), static_cast<float>(y));
}

// Called every kDragInterval ms while dragging outside the rows. It repeats the last move with the
// left button held, so the model keeps scrolling and extending the selection.
void McListBox::dragTick() {
    const MoveOutcome out = model_.mouseMove(dragY_, true, dragModifiers_ & Qt::ControlModifier,
                                             dragModifiers_ & Qt::ShiftModifier);
    if (out.selectionChanged) {
        syncScrollBar();
        PaintList();
        if (!model_.MultiSelect()) emit SelChange();
    }
    // Stops once the model no longer raises moves or the last pointer position is back inside the
    // row band.
    if (!out.raiseMouseMove || model_.inBand()) dragTimer_.stop();
}

void McListBox::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    // The model applies navigation, selection and type-to-find, and returns one of three outcomes.
    const KeyOutcome out = model_.keyDown(listKeyOf(e->key()), typedChar(e),
                                          mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    switch (out) {
        case KeyOutcome::DoubleClick:
            emit DbClick();
            return;
        case KeyOutcome::Moved:
            syncScrollBar();
            PaintList();
            emit SelChange();
            // A keyboard move raises MouseDown with the model's keyboard button number and the new
            // current row as X, followed by MouseClick.
            emit MouseDown(McListModel::kKeyboardButton, 0, static_cast<float>(ListIndex()), 0);
            emit MouseClick();
            return;
        case KeyOutcome::None:
            // An unused key is ignored, so Qt passes it on to the parent widget.
            e->ignore();
            return;
    }
}

void McListBox::leaveEvent(QEvent* e) {
    QAbstractScrollArea::leaveEvent(e);
    // Clearing the flag lets the next move raise MouseEnter again.
    mouseInside_ = false;
    hideTip();
    emit MouseLeave();
}

void McListBox::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // Repainted on focus in and out because the selection colours depend on hasFocus.
    hasFocus_ = true;
    PaintList();
}

void McListBox::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    hasFocus_ = false;
    PaintList();
}

// ---- hover tip ----

void McListBox::hideTip() {
    tip_->hide();
    // -100 matches no visible row, so the next ShowCompleteText for any row shows the tip afresh.
    tipRow_ = -100;
}

void McListBox::ShowCompleteText(int visibleRow) {
    // visibleRow is 1-based from the top of the view. For example, with top 10 and visibleRow 3
    // the row index is 12.
    const int r = model_.top() + visibleRow - 1;
    if (visibleRow < 1 || !model_.isRow(r)) return hideTip();
    const ListRow& row = model_.row(r);
    QFont font = look_.Font;
    font.setBold(row.bold);
    const QFontMetrics fm(font);
    QString text = QString::fromStdString(row.text);
    const int w = fm.horizontalAdvance(text);
    // The width is measured with the row's own bold setting. A text that fits beside the icon
    // column needs no tip.
    if (viewport()->width() - iconColumn_ > w) return hideTip();
    // The same row already shows its tip, so geometry and text are not rebuilt on every move
    // within it.
    if (tipRow_ == visibleRow) return;
    const double pitch = model_.RowPitch();
    const QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
    const int screenWidth = screen() ? screen()->geometry().right() + 1 : 0;
    const int left = origin.x() + iconColumn_ + 2;
    // The box starts 3 pixels below the row's top edge in global coordinates. The row offset is
    // rounded from the fractional pitch.
    const int top = origin.y() + 3 + static_cast<int>(std::lrint((visibleRow - 1) * pitch));
    // room is the space from the start of the icon column to the screen's right edge, which limits
    // how wide the tip may grow.
    const int room = screenWidth - (iconColumn_ + origin.x());
    QRect box;
    int textTop = 0;
    // A text wider than the room is wrapped to 15 pixels less than the room and measured as a
    // block. The box is the room minus 10 wide and the text height plus 10 tall. The block is
    // centred on the row when shorter than the pitch and placed 5 pixels down otherwise.
    if (room < w) {
        text = ui::SplitToLines(text, room - 15, font, true).join(QLatin1Char('\n'));
        const int h = fm.boundingRect(QRect(0, 0, room, 100000), Qt::AlignLeft, text).height();
        box = QRect(left, top, room - 10, h + 10);
        textTop = h < pitch ? static_cast<int>(std::lrint((pitch - h) / 2 - 2)) : 5;
    } else {
        // One line fills a box 12 pixels wider than the text and one pixel shorter than the pitch.
        // For example, with pitch 21 and text height 13 the text starts at (21-13)/2-2 = 2.
        box = QRect(left, top, w + 12, static_cast<int>(std::lrint(pitch - 1)));
        textTop = static_cast<int>(std::lrint((pitch - textHeight(font)) / 2 - 2));
    }
    tip_->show(box, font, text, textTop);
    tipRow_ = visibleRow;
}

}  // namespace questral::ui
