/*
 * Plays dialogs in memory for tests. FakeDlgHost keeps each template control's text, limit, check,
 * visibility, enabled state, entries and current entry. Its user actions change that state first
 * and then send the event to the controller that open attached. FakeDlgRunner builds a host per
 * modal run, feeds it the next queued script and cancels what the script leaves open. FakeWindow
 * ties a host to the runner's windows map for as long as the window lives.
 */
#include "qarnedit/dialogs/fakes/FakeDlgHost.h"

#include <stdexcept>

namespace qarnedit::dlg {

FakeDlgHost::FakeDlgHost(const DlgTemplate& t) {
    caption_ = t.caption;
    for (const DlgCtrl& c : t.controls) {
        // A duplicate control id in the template keeps its last definition.
        ctrls_.insert_or_assign(c.id, Ctrl{.def = c, .text = c.text, .items = {}, .data = {}});
    }
}

FakeDlgHost::Ctrl& FakeDlgHost::at(CtrlId id) {
    auto it = ctrls_.find(id);
    if (it == ctrls_.end()) throw std::out_of_range("no control " + std::to_string(id.number()));
    return it->second;
}

const FakeDlgHost::Ctrl& FakeDlgHost::at(CtrlId id) const {
    // Shares the lookup, so an unknown id throws here too and the test fails at once.
    return const_cast<FakeDlgHost*>(this)->at(id);
}

void FakeDlgHost::open(DlgController& controller) {
    controller_ = &controller;
    controller.onInit(*this);
}

void FakeDlgHost::send(CtrlId id, DlgEvent event) {
    // Events before open or after endDialog are dropped, as a closed dialog gets none.
    if (controller_ != nullptr && !ended_) controller_->onCommand(*this, id.number(), event);
}

void FakeDlgHost::type(AnyCtrl ctrl, const std::string& text) {
    const CtrlId id = ctrl.id;
    Ctrl& c = at(id);
    // A limit of -1 means none; with limit 5, typing "abcdefg" stores "abcde".
    c.text = c.limit >= 0 && int(text.size()) > c.limit ? text.substr(0, size_t(c.limit)) : text;
    // An edit combo keeps its current entry only while the typed text still equals it.
    if (c.def.kind == CtrlKind::EditCombo &&
        (c.current < 0 || c.items[size_t(c.current)] != c.text))
        c.current = -1;
    send(id, DlgEvent::Edited);
}

void FakeDlgHost::click(AnyCtrl ctrl) {
    const CtrlId id = ctrl.id;
    Ctrl& c = at(id);
    // A disabled control takes no click and sends no event.
    if (!c.enabled) return;
    if (c.def.kind == CtrlKind::Check) {
        c.checked = !c.checked;
    } else if (c.def.kind == CtrlKind::Radio) {
        // Radio buttons with the same parent form one group: only the clicked one stays checked.
        for (auto& [otherId, other] : ctrls_)
            if (other.def.kind == CtrlKind::Radio && other.def.parent == c.def.parent)
                other.checked = otherId == id;
    }
    send(id, DlgEvent::Clicked);
}

void FakeDlgHost::choose(AnyCtrl ctrl, int pos) {
    const CtrlId id = ctrl.id;
    Ctrl& c = at(id);
    // Position -1 clears the choice; any other position outside the entries throws.
    if (pos < -1 || pos >= int(c.items.size())) throw std::out_of_range("no such entry");
    c.current = pos;
    if (c.def.kind == CtrlKind::EditCombo) c.text = pos >= 0 ? c.items[size_t(pos)] : "";
    send(id, DlgEvent::SelChanged);
}

void FakeDlgHost::doubleClick(AnyCtrl ctrl, int pos) {
    // The controller sees SelChanged first, then DoubleClicked.
    choose(ctrl, pos);
    send(ctrl.id, DlgEvent::DoubleClicked);
}

int FakeDlgHost::textLimit(AnyCtrl ctrl) const { return at(ctrl.id).limit; }

void FakeDlgHost::setText(CtrlId id, const std::string& text) {
    Ctrl& c = at(id);
    c.text = c.limit >= 0 && int(text.size()) > c.limit ? text.substr(0, size_t(c.limit)) : text;
}

std::string FakeDlgHost::text(CtrlId id) const {
    const Ctrl& c = at(id);
    // Combos and lists read as their current entry's text, empty when none is current.
    if (c.def.kind == CtrlKind::Combo || c.def.kind == CtrlKind::List)
        return c.current >= 0 ? c.items[size_t(c.current)] : std::string();
    return c.text;
}

void FakeDlgHost::setTextLimit(CtrlId id, int maxChars) { at(id).limit = maxChars; }
void FakeDlgHost::setChecked(CtrlId id, bool on) { at(id).checked = on; }
bool FakeDlgHost::checked(CtrlId id) const { return at(id).checked; }
void FakeDlgHost::setVisible(CtrlId id, bool on) { at(id).visible = on; }
bool FakeDlgHost::visible(CtrlId id) const { return at(id).visible; }
void FakeDlgHost::setEnabled(CtrlId id, bool on) { at(id).enabled = on; }
bool FakeDlgHost::enabled(CtrlId id) const { return at(id).enabled; }

void FakeDlgHost::clearItems(CtrlId id) {
    Ctrl& c = at(id);
    c.items.clear();
    c.data.clear();
    c.current = -1;
}

int FakeDlgHost::addItem(CtrlId id, const std::string& text, int64_t data) {
    Ctrl& c = at(id);
    const int pos =
        (c.def.flags & kSorted) ? dlg_SortedPosition(c.items, text) : int(c.items.size());
    c.items.insert(c.items.begin() + pos, text);
    c.data.insert(c.data.begin() + pos, data);
    // Keeps current on the same entry: current 2 and an insert at 1 give current 3.
    if (c.current >= pos) ++c.current;
    return pos;
}

int FakeDlgHost::count(CtrlId id) const { return int(at(id).items.size()); }

std::string FakeDlgHost::itemText(CtrlId id, int pos) const {
    const Ctrl& c = at(id);
    return pos >= 0 && pos < int(c.items.size()) ? c.items[size_t(pos)] : std::string();
}

int64_t FakeDlgHost::itemData(CtrlId id, int pos) const {
    const Ctrl& c = at(id);
    return pos >= 0 && pos < int(c.data.size()) ? c.data[size_t(pos)] : -1;
}

int FakeDlgHost::currentIndex(CtrlId id) const { return at(id).current; }

void FakeDlgHost::setCurrentIndex(CtrlId id, int pos) {
    Ctrl& c = at(id);
    // A position outside the entries clears the current entry instead of throwing.
    c.current = pos >= 0 && pos < int(c.items.size()) ? pos : -1;
    if (c.def.kind == CtrlKind::EditCombo) c.text = c.current >= 0 ? c.items[size_t(pos)] : "";
}

void FakeDlgHost::endDialog(int result) {
    // Sends nothing; it only stops later events and records the result.
    ended_ = true;
    result_ = result;
}

int FakeDlgRunner::runModal(DlgController& controller) {
    const DlgTemplate& t = controller.dlgTemplate();
    FakeDlgHost host(t);
    log.push_back("open " + t.name);
    host.open(controller);
    // Scripts are used in queue order; with none left the dialog only runs onInit.
    if (!scripts.empty()) {
        Script script = std::move(scripts.front());
        scripts.pop_front();
        script(host);
    }
    // Clicking Cancel runs the controller's own cancel path; if that does not end the dialog, or
    // there is no Cancel, the run returns 0.
    if (!host.ended() && t.find(CtrlId(EndCtrl::Cancel)) != nullptr) host.click(EndCtrl::Cancel);
    log.push_back("close " + t.name);
    return host.ended() ? host.result() : 0;
}

namespace {

class FakeWindow final : public DlgWindow {
public:
    FakeWindow(FakeDlgRunner& runner, DlgController& controller)
        : runner_(runner), name_(controller.dlgTemplate().name), host_(controller.dlgTemplate()) {
        runner_.log.push_back("open " + name_);
        // A second window of the same name replaces the entry, and closing either erases it.
        runner_.windows[name_] = &host_;
        host_.open(controller);
    }
    ~FakeWindow() override {
        runner_.windows.erase(name_);
        runner_.log.push_back("close " + name_);
    }
    DlgHost& host() override { return host_; }

private:
    FakeDlgRunner& runner_;
    std::string name_;
    // The host lives inside the window, so the pointer in windows stays valid until the destructor
    // erases it.
    FakeDlgHost host_;
};

}  // namespace

std::unique_ptr<DlgWindow> FakeDlgRunner::openModeless(DlgController& controller) {
    return std::make_unique<FakeWindow>(*this, controller);
}

}  // namespace qarnedit::dlg
