#pragma once
// The dialogs without widgets, for tests: a host that keeps the controls' state and plays the
// user, and a runner that plays each dialog from a script. Linked only into tests.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qarnedit/dialogs/DlgHost.h"
#include "qarnedit/dialogs/DlgKit.h"

namespace qarnedit::dlg {

// A control as a test names it: by its number or by its dialog's name for it, as the user
// reaches any control of the dialog on the screen.
struct AnyCtrl {
    AnyCtrl(int number) : id(number) {}  // NOLINT: tests name controls so
    template <ControlEnum E>
    AnyCtrl(E name) : id(name) {}       // NOLINT
    AnyCtrl(CtrlId ctrl) : id(ctrl) {}  // NOLINT
    CtrlId id;
};

inline std::ostream& operator<<(std::ostream& out, CtrlId id) { return out << id.number(); }

// In-memory host: the controls of a template with their state, for tests of dialog logic.
// The user actions set the state and then tell the controller, as the real widgets do.
class FakeDlgHost final : public DlgHost {
public:
    explicit FakeDlgHost(const DlgTemplate& t);

    // Runs the controller's onInit; later user actions go to it.
    void open(DlgController& controller);
    void type(AnyCtrl ctrl, const std::string& text);
    void click(AnyCtrl ctrl);  // check boxes toggle, radio buttons check and clear their siblings
    void choose(AnyCtrl ctrl, int pos);
    void doubleClick(AnyCtrl ctrl, int pos);
    bool ended() const { return ended_; }
    int result() const { return result_; }
    std::string caption() const { return caption_; }
    int textLimit(AnyCtrl ctrl) const;
    // What the controls show, as a test reads them.
    std::string text(AnyCtrl c) const { return text(c.id); }
    bool checked(AnyCtrl c) const { return checked(c.id); }
    bool visible(AnyCtrl c) const { return visible(c.id); }
    bool enabled(AnyCtrl c) const { return enabled(c.id); }
    int count(AnyCtrl c) const { return count(c.id); }
    std::string itemText(AnyCtrl c, int pos) const { return itemText(c.id, pos); }
    int64_t itemData(AnyCtrl c, int pos) const { return itemData(c.id, pos); }
    int currentIndex(AnyCtrl c) const { return currentIndex(c.id); }

    void setCaption(const std::string& text) override { caption_ = text; }
    void setText(CtrlId id, const std::string& text) override;
    std::string text(CtrlId id) const override;
    void setTextLimit(CtrlId id, int maxChars) override;
    void setChecked(CtrlId id, bool on) override;
    bool checked(CtrlId id) const override;
    void setVisible(CtrlId id, bool on) override;
    bool visible(CtrlId id) const override;
    void setEnabled(CtrlId id, bool on) override;
    bool enabled(CtrlId id) const override;
    void clearItems(CtrlId id) override;
    int addItem(CtrlId id, const std::string& text, int64_t data) override;
    int count(CtrlId id) const override;
    std::string itemText(CtrlId id, int pos) const override;
    int64_t itemData(CtrlId id, int pos) const override;
    int currentIndex(CtrlId id) const override;
    void setCurrentIndex(CtrlId id, int pos) override;
    void endDialog(int result) override;

private:
    struct Ctrl {
        DlgCtrl def;
        std::string text;
        int limit = -1;
        bool checked = false, visible = true, enabled = true;
        std::vector<std::string> items;
        std::vector<int64_t> data;
        int current = -1;
    };
    Ctrl& at(CtrlId id);
    const Ctrl& at(CtrlId id) const;
    void send(CtrlId id, DlgEvent event);

    std::map<CtrlId, Ctrl> ctrls_;
    std::string caption_;
    DlgController* controller_ = nullptr;
    bool ended_ = false;
    int result_ = -1;
};

// Test runner: each modal run takes the next script, which plays the user on a fake host. A
// dialog the script leaves open is cancelled (id 2). Every opening and closing is logged as
// "open NAME", "close NAME".
class FakeDlgRunner final : public DlgRunner {
public:
    using Script = std::function<void(FakeDlgHost&)>;
    int runModal(DlgController& controller) override;
    std::unique_ptr<DlgWindow> openModeless(DlgController& controller) override;

    std::deque<Script> scripts;
    std::vector<std::string> log;
    // The modeless windows now open, by template name.
    std::map<std::string, FakeDlgHost*> windows;
};

}  // namespace qarnedit::dlg
