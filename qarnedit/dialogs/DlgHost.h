#pragma once
// The editor's dialog kit, part 1: dialogs described as templates of numbered controls, and the
// id-addressed control interface their logic talks to.
//
// How to write a dialog with the kit:
//   1. Name its controls in an enum class whose values are the game's control ids, and describe
//      them in a `DlgTemplate` (name, caption, one `DlgCtrl` per control with its id, kind,
//      template text and grid place inside its group).
//   2. Write a `DlgController`: `onInit` fills the controls from a copy of the page data,
//      `onCommand` reacts to user actions (id 1 OK, id 2 Cancel, also Escape and the close box)
//      and ends the dialog with `host.endDialog(result)`. Write the page on OK only. Both view
//      their host as `DlgView<TheirCtrl>` and reach the controls only through it.
//   3. Run it with a `DlgRunner` (DlgKit.h): `QtDlgRunner` shows real widgets; in logic tests a
//      `FakeDlgHost` plays the user: `open(ctrl)`, `type`, `choose`, `click`, then `result()`.
// Texts crossing this interface are UTF-8; page fields are Windows-1252 (see DlgKit.h).
// Events reach the controller for user actions only, never for values set from code.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace qarnedit::dlg {

// A control's id: the number the original resource script gave it, by which the dialog's layout
// and the tests address it. It is made only on purpose, `CtrlId(GeneralInfoCtrl::Name)` or
// `CtrlId(1189)`: a dialog's own code names its controls through its `DlgView`, which takes
// that dialog's enum and no other.
class CtrlId {
public:
    constexpr CtrlId() = default;
    explicit constexpr CtrlId(int id) : id_(id) {}
    template <class E>
    requires std::is_enum_v<E>
    explicit constexpr CtrlId(E id) : id_(static_cast<int>(id)) {}
    constexpr int number() const { return id_; }
    friend constexpr auto operator<=>(CtrlId, CtrlId) = default;

private:
    int id_ = 0;
};

// Each dialog names its controls in an enum class of its own whose values are their numbers.
template <class E>
concept ControlEnum = std::is_enum_v<E>;

// The control `n` places after `first` in a run of numbered controls.
template <ControlEnum E>
constexpr E dlg_Nth(E first, int n) {
    return static_cast<E>(static_cast<int>(first) + n);
}

// The two ids every dialog has, whether or not it shows buttons for them: OK (also Enter) and
// Cancel (also Escape and the close box). Each dialog's own enum repeats them by these numbers.
enum class EndCtrl { Ok = 1, Cancel = 2 };

enum class CtrlKind {
    Label,
    Edit,       // one line
    MultiEdit,  // several lines
    Check,
    Radio,  // radio buttons with the same parent group are exclusive
    Button,
    DefButton,  // the button Enter presses
    Combo,      // drop-down list
    EditCombo,  // drop-down with an edit part
    List,
    Group,
    Panel,  // an unframed container, to stack groups in a column of their own
};

enum CtrlFlag : unsigned {
    kSorted = 1,  // combos and lists keep their entries in case-blind order
    kReadOnly = 2,
    kEnterOpens = 4,  // lists: Enter on a line does what a double click does, not the OK button
};

// One control of a template. Its id and the group it sits in are of one dialog's enum (or both
// plain ids); the group `{}` is the dialog itself.
struct DlgCtrl {
    template <ControlEnum E>
    DlgCtrl(E id, CtrlKind kind, std::string text, int row = 0, int col = 0, E parent = {},
            int colSpan = 1, unsigned flags = 0)
        : DlgCtrl(CtrlId(id), kind, std::move(text), row, col, CtrlId(parent), colSpan, flags) {}
    DlgCtrl(CtrlId id, CtrlKind kind, std::string text, int row = 0, int col = 0,
            CtrlId parent = {}, int colSpan = 1, unsigned flags = 0)
        : id(id),
          kind(kind),
          text(std::move(text)),
          row(row),
          col(col),
          parent(parent),
          colSpan(colSpan),
          flags(flags) {}

    CtrlId id;  // unnumbered labels and groups use distinct negative ids
    CtrlKind kind;
    std::string text;
    int row = 0, col = 0;
    CtrlId parent;  // the group box it sits in; 0 for the dialog itself
    int colSpan = 1;
    unsigned flags = 0;
};

struct DlgTemplate {
    std::string name;  // upper-case template name, also the dialog's objectName
    std::string caption;
    std::vector<DlgCtrl> controls;
    const DlgCtrl* find(CtrlId id) const;
};

enum class DlgEvent {
    Clicked,        // buttons, check boxes, radio buttons
    Edited,         // the user changed an edit's text
    SelChanged,     // the user chose a combo or list entry
    DoubleClicked,  // list entry
};

class DlgHost {
public:
    virtual ~DlgHost() = default;

    virtual void setCaption(const std::string& text) = 0;
    virtual void setText(CtrlId id, const std::string& text) = 0;
    virtual std::string text(CtrlId id) const = 0;
    // Edits take at most this many characters.
    virtual void setTextLimit(CtrlId id, int maxChars) = 0;
    virtual void setChecked(CtrlId id, bool on) = 0;
    virtual bool checked(CtrlId id) const = 0;
    virtual void setVisible(CtrlId id, bool on) = 0;
    virtual bool visible(CtrlId id) const = 0;
    virtual void setEnabled(CtrlId id, bool on) = 0;
    virtual bool enabled(CtrlId id) const = 0;

    // Combos and lists. addItem returns the entry's position (sorted controls insert in order).
    virtual void clearItems(CtrlId id) = 0;
    virtual int addItem(CtrlId id, const std::string& text, int64_t data) = 0;
    virtual int count(CtrlId id) const = 0;
    virtual std::string itemText(CtrlId id, int pos) const = 0;
    virtual int64_t itemData(CtrlId id, int pos) const = 0;
    // -1 for none; an edit combo whose typed text is not its entry's text gives -1 too.
    virtual int currentIndex(CtrlId id) const = 0;
    virtual void setCurrentIndex(CtrlId id, int pos) = 0;

    // Ends a modal dialog with this result (1 OK, 0 Cancel); closes a modeless one.
    virtual void endDialog(int result) = 0;
    // Repaints now, for windows shown while the program works (the status window).
    virtual void repaintNow() {}
};

// One dialog's host as that dialog's own code sees it: its controls by the names of its enum,
// so another dialog's ids do not compile there. A view is a reference: copy it freely.
template <ControlEnum E>
class DlgView {
public:
    DlgView(DlgHost& host) : host_(host) {}  // NOLINT: a dialog's entry points view their host

    DlgHost& host() const { return host_; }
    void setCaption(const std::string& text) const { host_.setCaption(text); }
    void setText(E id, const std::string& text) const { host_.setText(CtrlId(id), text); }
    std::string text(E id) const { return host_.text(CtrlId(id)); }
    void setTextLimit(E id, int maxChars) const { host_.setTextLimit(CtrlId(id), maxChars); }
    void setChecked(E id, bool on) const { host_.setChecked(CtrlId(id), on); }
    bool checked(E id) const { return host_.checked(CtrlId(id)); }
    void setVisible(E id, bool on) const { host_.setVisible(CtrlId(id), on); }
    bool visible(E id) const { return host_.visible(CtrlId(id)); }
    void setEnabled(E id, bool on) const { host_.setEnabled(CtrlId(id), on); }
    bool enabled(E id) const { return host_.enabled(CtrlId(id)); }
    void clearItems(E id) const { host_.clearItems(CtrlId(id)); }
    int addItem(E id, const std::string& text, int64_t data) const {
        return host_.addItem(CtrlId(id), text, data);
    }
    int count(E id) const { return host_.count(CtrlId(id)); }
    std::string itemText(E id, int pos) const { return host_.itemText(CtrlId(id), pos); }
    int64_t itemData(E id, int pos) const { return host_.itemData(CtrlId(id), pos); }
    int currentIndex(E id) const { return host_.currentIndex(CtrlId(id)); }
    void setCurrentIndex(E id, int pos) const { host_.setCurrentIndex(CtrlId(id), pos); }
    void endDialog(int result) const { host_.endDialog(result); }
    void repaintNow() const { host_.repaintNow(); }

private:
    DlgHost& host_;
};

class DlgController {
public:
    virtual ~DlgController() = default;
    virtual const DlgTemplate& dlgTemplate() const = 0;
    virtual void onInit(DlgHost& host) = 0;
    virtual void onCommand(DlgHost& host, int id, DlgEvent event) = 0;
};

// Position at which a sorted control inserts `text` among `texts` (case-blind, after equals).
int dlg_SortedPosition(const std::vector<std::string>& texts, const std::string& text);

}  // namespace qarnedit::dlg
