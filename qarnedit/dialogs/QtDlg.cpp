/*
 * Builds a Qt dialog from a DlgTemplate and connects it to a DlgController. QtDlgDialog lays the
 * template's controls out in grids inside a vertically scrolling area and keeps an id-to-widget
 * map. It forwards user signals through send to the controller's onCommand. QtDlgHost is the
 * controller's view of that map, and its setters block signals so the controller's own changes are
 * not reported back to it. The constructor runs build, then onInit, and only then lets events
 * through. QtDlgRunner runs a dialog modally on the stack or wraps a heap one in a modeless
 * QtWindow.
 */
#include "qarnedit/dialogs/QtDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>

namespace qarnedit::dlg {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Item texts in order, the input dlg_SortedPosition needs to place a new entry among them.
std::vector<std::string> comboTexts(const QComboBox* c) {
    std::vector<std::string> texts;
    for (int i = 0; i < c->count(); ++i) texts.push_back(c->itemText(i).toStdString());
    return texts;
}

std::vector<std::string> listTexts(const QListWidget* l) {
    std::vector<std::string> texts;
    for (int i = 0; i < l->count(); ++i) texts.push_back(l->item(i)->text().toStdString());
    return texts;
}

// A scroll area that asks for its whole content: the dialog is as large as its controls need
// unless the screen is smaller.
// It scrolls up and down only: its width follows what its controls need, also when a list
// filled later widens a combo.
class ContentScrollArea final : public QScrollArea {
public:
    // With the horizontal bar off, the width has to grow instead, which minimumSizeHint below
    // provides.
    ContentScrollArea() { setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); }
    // Asks for the body's full preferred size plus the frame on both sides, so the dialog opens
    // without scrolling whenever the screen allows.
    QSize sizeHint() const override {
        const QSize content = widget() != nullptr ? widget()->sizeHint() : QSize();
        const int frame = 2 * frameWidth();
        return content + QSize(frame, frame);
    }
    // The width never goes below the body's minimum plus the vertical bar while it shows, so
    // nothing is cut sideways; the height comes from QScrollArea, which lets the area shrink and
    // scroll.
    QSize minimumSizeHint() const override {
        const int content = widget() != nullptr ? widget()->minimumSizeHint().width() : 0;
        const int bar =
            verticalScrollBar()->isVisible() ? verticalScrollBar()->sizeHint().width() : 0;
        return {content + bar + 2 * frameWidth(), QScrollArea::minimumSizeHint().height()};
    }

protected:
    // QScrollArea already filters its widget's events; a LayoutRequest from the body, as when a
    // combo widens after its list is filled, makes updateGeometry pass the new hints up to the
    // dialog's layout.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

// What a title bar and the window's borders take beyond the dialog itself, in device-independent
// pixels.
constexpr int kFrameWidth = 16, kFrameHeight = 48;

}  // namespace

// Every setter blocks the widget's signals, so only what the user does reaches the controller.
class QtDlgHost final : public DlgHost {
public:
    explicit QtDlgHost(QtDlgDialog& dialog) : dialog_(dialog) {}

    void setCaption(const std::string& text) override { dialog_.setWindowTitle(qs(text)); }

    // Unknown ids are ignored. A non-editable combo keeps its text, which only a chosen item sets,
    // and a list widget takes no text here.
    void setText(CtrlId id, const std::string& text) override {
        QWidget* w = dialog_.control(id);
        if (w == nullptr) return;
        QSignalBlocker block(w);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(qs(text));
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            p->setPlainText(qs(text));
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (c->isEditable()) c->setEditText(qs(text));
        } else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(qs(text));
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(qs(text));
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(qs(text));
    }

    // A null or unhandled widget gives an empty string. A list gives its current item's text, and
    // any combo gives its shown text, whether typed or chosen.
    std::string text(CtrlId id) const override {
        QWidget* w = dialog_.control(id);
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
        if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText().toStdString();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
        if (auto* l = qobject_cast<QListWidget*>(w))
            return l->currentItem() != nullptr ? l->currentItem()->text().toStdString() : "";
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
        return {};
    }

    // Only line edits and editable combos take a limit; every other kind ignores it.
    void setTextLimit(CtrlId id, int maxChars) override {
        QWidget* w = dialog_.control(id);
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMaxLength(maxChars);
        if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr && c->lineEdit() != nullptr)
            c->lineEdit()->setMaxLength(maxChars);
    }

    void setChecked(CtrlId id, bool on) override {
        if (auto* b = qobject_cast<QAbstractButton*>(dialog_.control(id))) {
            QSignalBlocker block(b);
            // An exclusive radio button cannot be cleared by itself.
            const bool exclusive = b->autoExclusive();
            // Exclusivity is switched off just for the clear and restored afterwards, so
            // unchecking a radio can leave its group with none checked, while checking still
            // unchecks its siblings.
            if (!on) b->setAutoExclusive(false);
            b->setChecked(on);
            b->setAutoExclusive(exclusive);
        }
    }
    bool checked(CtrlId id) const override {
        auto* b = qobject_cast<QAbstractButton*>(dialog_.control(id));
        return b != nullptr && b->isChecked();
    }
    void setVisible(CtrlId id, bool on) override {
        if (QWidget* w = dialog_.control(id)) w->setVisible(on);
    }
    bool visible(CtrlId id) const override {
        QWidget* w = dialog_.control(id);
        // isHidden reports what was set, even before the dialog is shown, whereas isVisible would
        // be false for every control until then.
        return w != nullptr && !w->isHidden();
    }
    void setEnabled(CtrlId id, bool on) override {
        if (QWidget* w = dialog_.control(id)) w->setEnabled(on);
    }
    bool enabled(CtrlId id) const override {
        QWidget* w = dialog_.control(id);
        // isEnabled also turns false when a parent group or panel is disabled.
        return w != nullptr && w->isEnabled();
    }

    void clearItems(CtrlId id) override {
        QWidget* w = dialog_.control(id);
        // Blocked so that clearing a list does not report a selection change to the controller.
        QSignalBlocker block(w);
        if (auto* c = qobject_cast<QComboBox*>(w)) c->clear();
        if (auto* l = qobject_cast<QListWidget*>(w)) l->clear();
    }

    // The position follows the template's kSorted flag: a sorted control gets dlg_SortedPosition
    // over its current texts, and any other appends, so with 3 items pos is 3. The 64-bit data is
    // stored in the item as qlonglong. The result is -1 for a widget that holds no items.
    int addItem(CtrlId id, const std::string& text, int64_t data) override {
        QWidget* w = dialog_.control(id);
        const DlgCtrl* def = dialog_.controller_.dlgTemplate().find(id);
        const bool sorted = def != nullptr && (def->flags & kSorted);
        QSignalBlocker block(w);
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            const int pos = sorted ? dlg_SortedPosition(comboTexts(c), text) : c->count();
            // Saved and put back because inserting into an editable combo can change its shown
            // text, for example when the first item becomes current.
            const QString edit = c->isEditable() ? c->currentText() : QString();
            c->insertItem(pos, qs(text), QVariant::fromValue<qlonglong>(data));
            if (c->isEditable()) c->setEditText(edit);
            return pos;
        }
        if (auto* l = qobject_cast<QListWidget*>(w)) {
            const int pos = sorted ? dlg_SortedPosition(listTexts(l), text) : l->count();
            auto* item = new QListWidgetItem(qs(text));
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
            l->insertItem(pos, item);
            return pos;
        }
        return -1;
    }

    int count(CtrlId id) const override {
        QWidget* w = dialog_.control(id);
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
        if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
        return 0;
    }
    std::string itemText(CtrlId id, int pos) const override {
        QWidget* w = dialog_.control(id);
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->itemText(pos).toStdString();
        if (auto* l = qobject_cast<QListWidget*>(w); l != nullptr && l->item(pos) != nullptr)
            return l->item(pos)->text().toStdString();
        return {};
    }
    int64_t itemData(CtrlId id, int pos) const override {
        QWidget* w = dialog_.control(id);
        if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr && pos >= 0 && pos < c->count())
            return c->itemData(pos).toLongLong();
        if (auto* l = qobject_cast<QListWidget*>(w); l != nullptr && l->item(pos) != nullptr)
            return l->item(pos)->data(Qt::UserRole).toLongLong();
        // Out-of-range positions and widgets without items give -1, the same value a stored -1
        // would give.
        return -1;
    }
    int currentIndex(CtrlId id) const override {
        QWidget* w = dialog_.control(id);
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            const int pos = c->currentIndex();
            // An editable combo whose typed text no longer matches the current item counts as
            // having no choice.
            if (c->isEditable() && pos >= 0 && c->currentText() != c->itemText(pos)) return -1;
            return pos;
        }
        if (auto* l = qobject_cast<QListWidget*>(w))
            return l->currentItem() != nullptr && l->currentItem()->isSelected() ? l->currentRow()
                                                                                 : -1;
        return -1;
    }
    void setCurrentIndex(CtrlId id, int pos) override {
        QWidget* w = dialog_.control(id);
        QSignalBlocker block(w);
        // Positions past the end clear the combo's choice; a negative pos is passed through, and
        // -1 clears it as well.
        if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(pos < c->count() ? pos : -1);
        if (auto* l = qobject_cast<QListWidget*>(w)) {
            l->setCurrentRow(pos >= 0 && pos < l->count() ? pos : -1);
            // Without a current row, the old selection is cleared too, so currentIndex then
            // reports -1.
            if (l->currentItem() == nullptr) l->clearSelection();
        }
    }

    // QDialog::done makes exec return this result, or hides a modeless dialog.
    void endDialog(int result) override { dialog_.done(result); }
    // A window just shown is drawn only once the window system has mapped it, which takes a
    // turn of the event loop; the user's input waits until the work is done.
    void repaintNow() override {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        dialog_.repaint();
    }

private:
    QtDlgDialog& dialog_;
};

QtDlgDialog::QtDlgDialog(DlgController& controller, QWidget* owner)
    : QDialog(owner), controller_(controller), host_(std::make_unique<QtDlgHost>(*this)) {
    // Order matters here. build creates the widgets the host reaches. onInit fills them while
    // initialised_ is still false, so send drops any signal that escapes the blockers.
    // keepCombosWhole runs last, so the minimum widths count the lists that onInit filled.
    build(controller.dlgTemplate());
    controller_.onInit(*host_);
    initialised_ = true;
    keepCombosWhole();
}

// A combo may not be squeezed below its longest entry: its lists change with the user's choices
// (a trigger type fills the condition list), and the dialog then widens rather than cut them.
void QtDlgDialog::keepCombosWhole() {
    // Set anew after every command, so each combo's floor follows its current longest entry, both
    // up and down.
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->setMinimumWidth(combo->sizeHint().width());
}

QtDlgDialog::~QtDlgDialog() = default;

DlgHost& QtDlgDialog::host() { return *host_; }

QWidget* QtDlgDialog::control(CtrlId id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Escape and the close box do not close the dialog by themselves: they reach the controller as a
// click on id 2, and the dialog ends only if the controller calls endDialog.
void QtDlgDialog::reject() { send(CtrlId(EndCtrl::Cancel), DlgEvent::Clicked); }

// Enter on a line of a list that opens its lines does what a double click does ("<< New
// Trigger >>" adds a trigger), rather than pressing OK and closing the dialog under the user.
bool QtDlgDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only lists whose template carries kEnterOpens install this filter.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* list = qobject_cast<QListWidget*>(watched);
        if (list != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // The line with the focus is the one meant, selected or not.
            if (QListWidgetItem* item = list->currentItem()) {
                if (!item->isSelected()) item->setSelected(true);
                send(CtrlId(list->property("ctrlId").toInt()), DlgEvent::DoubleClicked);
            }
            // Enter is consumed even when no line is current, so it never reaches the default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void QtDlgDialog::send(CtrlId id, DlgEvent event) {
    // Drops signals raised while build and onInit run.
    if (!initialised_) return;
    // The controller may end the dialog and its owner may delete it during onCommand; the QPointer
    // then goes null and the combo pass is skipped.
    QPointer<QtDlgDialog> alive(this);
    controller_.onCommand(*host_, id.number(), event);
    if (alive) keepCombosWhole();
}

void QtDlgDialog::fitInto(const QRect& available) {
    // For example, a 1920x1080 free area leaves room for 1904x1032. A body wanting 600x1200 is too
    // tall, so the width grows by the scroll bar extent (with 16, to 616), and the result is
    // 616x1032.
    const QSize room = available.size() - QSize(kFrameWidth, kFrameHeight);
    QSize want = sizeHint();
    if (want.height() > room.height())  // the controls scroll: room for the scroll bar
        want.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The minimum hint is also capped to the room, so a large minimum cannot push the dialog past
    // the screen.
    resize(want.boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
}

void QtDlgDialog::setVisible(bool visible) {
    // Sized, then centred on its owner, on that screen.
    if (visible && !fitted_) {
        // Only the first show sizes and places the dialog; later shows keep whatever the user made
        // of it.
        fitted_ = true;
        // The owner's top-level window is used, so a dialog owned by a child widget centres on the
        // whole window.
        const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        // Without an owner, the dialog's own screen is used; if no screen is found, the dialog is
        // shown unsized and unplaced.
        if (QScreen* s = owner != nullptr ? owner->screen() : screen()) {
            const QRect room = s->availableGeometry();
            fitInto(room);
            // A place Qt only suggests, a window manager may replace by its own (openbox puts
            // a small window over a maximised one into the screen's corner, on the menu bar);
            // one the program sets, it keeps.
            if (owner != nullptr) {
                // The rectangle includes the frame estimate, so the clamp keeps the whole framed
                // window inside the free area. std::max keeps the upper bound at or above the
                // lower one when the window is larger than the room, and the window then aligns to
                // the room's left or top edge.
                QRect place(QPoint(), size() + QSize(kFrameWidth, kFrameHeight));
                place.moveCenter(owner->frameGeometry().center());
                place.moveLeft(std::clamp(place.left(), room.left(),
                                          std::max(room.left(), room.right() - place.width())));
                place.moveTop(std::clamp(place.top(), room.top(),
                                         std::max(room.top(), room.bottom() - place.height())));
                move(place.topLeft());
            }
        }
    }
    QDialog::setVisible(visible);
}

void QtDlgDialog::build(const DlgTemplate& t) {
    setObjectName(qs(t.name));
    setWindowTitle(qs(t.caption));
    // The controls stand in a scroll area, so a dialog taller than a small screen still shows
    // its OK and Cancel, which stand in a row of their own below it.
    auto* outer = new QVBoxLayout(this);
    // The dialog stacks the scroll area, with stretch 1 so it takes any extra height, above the
    // button row.
    auto* scroll = new ContentScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* buttonRow = new QHBoxLayout;
    // With this leading stretch, OK and Cancel, added later in template order, sit at the right.
    buttonRow->addStretch(1);
    outer->addLayout(buttonRow);
    // There is one grid per container, keyed by its id. The default CtrlId is the body's grid,
    // which also takes controls whose parent is not a known group or panel.
    std::map<CtrlId, QGridLayout*> layouts;
    layouts[CtrlId()] = new QGridLayout(body);
    layouts[CtrlId()]->setContentsMargins(0, 0, 0, 0);
    // Groups first, so their controls find them whatever the template's order.
    for (const DlgCtrl& c : t.controls) {
        if (c.kind != CtrlKind::Group && c.kind != CtrlKind::Panel) continue;
        QWidget* box = c.kind == CtrlKind::Group ? new QGroupBox(qs(c.text)) : new QWidget;
        layouts[c.id] = new QGridLayout(box);
        if (c.kind == CtrlKind::Panel) layouts[c.id]->setContentsMargins(0, 0, 0, 0);
        // The widget is made and recorded here; the second pass only places it and connects it.
        controls_[c.id] = box;
    }
    // The second pass makes every other widget in template order, and that order also decides the
    // button row's order.
    for (const DlgCtrl& c : t.controls) {
        QWidget* w = nullptr;
        switch (c.kind) {
            case CtrlKind::Group:
            case CtrlKind::Panel:
                w = controls_[c.id];
                break;
            case CtrlKind::Label:
                w = new QLabel(qs(c.text));
                break;
            case CtrlKind::Edit: {
                auto* e = new QLineEdit(qs(c.text));
                // A read-only edit can still be selected and read back through text.
                e->setReadOnly(c.flags & kReadOnly);
                w = e;
                break;
            }
            case CtrlKind::MultiEdit:
                w = new QPlainTextEdit(qs(c.text));
                break;
            case CtrlKind::Check:
                w = new QCheckBox(qs(c.text));
                break;
            case CtrlKind::Radio:
                w = new QRadioButton(qs(c.text));
                break;
            case CtrlKind::Button:
            case CtrlKind::DefButton: {
                auto* b = new QPushButton(qs(c.text));
                // No button becomes the default by taking the focus; only the DefButton one
                // answers Enter.
                b->setAutoDefault(false);
                b->setDefault(c.kind == CtrlKind::DefButton);
                w = b;
                break;
            }
            case CtrlKind::Combo:
            case CtrlKind::EditCombo: {
                auto* combo = new QComboBox;
                // As wide as its longest entry, also of a list filled after the dialog opened.
                combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
                combo->setEditable(c.kind == CtrlKind::EditCombo);
                // NoInsert keeps typed text out of the item list, so the list stays exactly what
                // the controller filled in.
                if (combo->isEditable()) combo->setInsertPolicy(QComboBox::NoInsert);
                combo->setMaxVisibleItems(20);
                w = combo;
                break;
            }
            case CtrlKind::List:
                w = new QListWidget;
                break;
        }
        // The objectName and the "ctrlId" property both hold the number; the Enter filter reads
        // the property back.
        w->setObjectName(QString::number(c.id.number()));
        w->setProperty("ctrlId", c.id.number());
        controls_[c.id] = w;
        auto parent = layouts.find(c.parent);
        QGridLayout* layout = parent != layouts.end() ? parent->second : layouts[CtrlId()];
        // Only OK and Cancel buttons placed directly in the body move to the bottom row; the same
        // ids inside a group or panel stay in its grid.
        const bool okOrCancel = (c.id == CtrlId(EndCtrl::Ok) || c.id == CtrlId(EndCtrl::Cancel)) &&
                                layout == layouts[CtrlId()] &&
                                (c.kind == CtrlKind::Button || c.kind == CtrlKind::DefButton);
        // Group boxes keep their own height, so a tall neighbour column leaves no empty frame.
        if (okOrCancel)
            buttonRow->addWidget(w);
        else if (c.kind == CtrlKind::Group || c.kind == CtrlKind::Panel)
            layout->addWidget(w, c.row, c.col, 1, c.colSpan, Qt::AlignTop);
        else
            layout->addWidget(w, c.row, c.col, 1, c.colSpan);
        connectControl(c.id, w, c.kind);
    }
    // Run after every widget exists, since a label's buddy comes later in the template than the
    // label.
    giveLabelsTheirControls(t);
}

// A label's "&" marks its key, as on Windows, where Alt and that key move to the control that
// follows the label; Qt shows the "&" itself unless the label is given that control.
void QtDlgDialog::giveLabelsTheirControls(const DlgTemplate& t) {
    for (auto label = t.controls.begin(); label != t.controls.end(); ++label) {
        if (label->kind != CtrlKind::Label) continue;
        const size_t amp = label->text.find('&');
        // Only the first '&' is looked at. A "&&" there is a literal ampersand, and a final '&'
        // marks nothing, so neither case gets a buddy.
        if (amp == std::string::npos || amp + 1 >= label->text.size() ||
            label->text[amp + 1] == '&')
            continue;
        // The buddy is the next control in template order that is not a label, group or panel; if
        // there is none, no buddy is set.
        const auto next = std::find_if(label + 1, t.controls.end(), [](const DlgCtrl& c) {
            return c.kind != CtrlKind::Label && c.kind != CtrlKind::Group &&
                   c.kind != CtrlKind::Panel;
        });
        if (next != t.controls.end())
            static_cast<QLabel*>(controls_[label->id])->setBuddy(controls_[next->id]);
    }
}

// Each signal chosen either fires only on user action (clicked, textEdited, activated) or is muted
// by the host's blockers when set from code (textChanged, itemSelectionChanged).
void QtDlgDialog::connectControl(CtrlId id, QWidget* w, CtrlKind kind) {
    switch (kind) {
        case CtrlKind::Check:
        case CtrlKind::Radio:
        case CtrlKind::Button:
        case CtrlKind::DefButton:
            connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, this,
                    [this, id] { send(id, DlgEvent::Clicked); });
            break;
        case CtrlKind::Edit:
            connect(static_cast<QLineEdit*>(w), &QLineEdit::textEdited, this,
                    [this, id] { send(id, DlgEvent::Edited); });
            break;
        case CtrlKind::MultiEdit:
            connect(static_cast<QPlainTextEdit*>(w), &QPlainTextEdit::textChanged, this,
                    [this, id] { send(id, DlgEvent::Edited); });
            break;
        case CtrlKind::EditCombo:
            // An editable combo reports typing as Edited, then falls through so that choosing an
            // item is also reported as SelChanged.
            connect(static_cast<QComboBox*>(w)->lineEdit(), &QLineEdit::textEdited, this,
                    [this, id] { send(id, DlgEvent::Edited); });
            [[fallthrough]];
        case CtrlKind::Combo:
            connect(static_cast<QComboBox*>(w), &QComboBox::activated, this,
                    [this, id] { send(id, DlgEvent::SelChanged); });
            break;
        case CtrlKind::List: {
            auto* l = static_cast<QListWidget*>(w);
            const DlgCtrl* def = controller_.dlgTemplate().find(id);
            // Enter on a line acts as a double click only for lists flagged kEnterOpens.
            if (def != nullptr && (def->flags & kEnterOpens)) l->installEventFilter(this);
            connect(l, &QListWidget::itemSelectionChanged, this,
                    [this, id] { send(id, DlgEvent::SelChanged); });
            connect(l, &QListWidget::itemDoubleClicked, this,
                    [this, id] { send(id, DlgEvent::DoubleClicked); });
            break;
        }
        case CtrlKind::Label:
        case CtrlKind::Panel:
        case CtrlKind::Group:
            break;
    }
}

int QtDlgRunner::runModal(DlgController& controller) {
    // Lives on the stack: exec returns the value given to done, and the dialog is destroyed when
    // runModal returns.
    QtDlgDialog dialog(controller, owner_);
    return dialog.exec();
}

namespace {

class QtWindow final : public DlgWindow {
public:
    QtWindow(DlgController& controller, QWidget* owner)
        : dialog_(new QtDlgDialog(controller, owner)) {
        // Shown and painted at once, so the window appears before the caller's next work.
        dialog_->setModal(false);
        dialog_->show();
        dialog_->repaint();
    }
    // Deleting through the QPointer: if the owner has already destroyed the dialog, data() is null
    // and the delete does nothing.
    ~QtWindow() override { delete dialog_.data(); }
    DlgHost& host() override { return dialog_->host(); }

private:
    QPointer<QtDlgDialog> dialog_;  // its owner may have deleted it already
};

}  // namespace

std::unique_ptr<DlgWindow> QtDlgRunner::openModeless(DlgController& controller) {
    // The dialog holds the controller by reference, so the controller has to outlive the returned
    // window.
    return std::make_unique<QtWindow>(controller, owner_);
}

}  // namespace qarnedit::dlg
