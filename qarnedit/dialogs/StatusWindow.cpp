/*
 * Builds the status window: StatusDialog holds the template with one label and, on init, sets the
 * caption from the text table and empties the label. StatusWindow::open reads the template name
 * from the text table, asks the registry for a controller and has the runner open it modeless. The
 * window owns that controller, and setLabel writes through the open window's host.
 */
#include "qarnedit/dialogs/StatusWindow.h"

namespace qarnedit::dlg {

const DlgTemplate& StatusDialog::dlgTemplate() const {
    static const DlgTemplate t{
        "STATUSDIALOG", "Status", {{StatusCtrl::Label, CtrlKind::Label, ""}}};
    return t;
}

void StatusDialog::onInit(DlgHost& raw) {
    const DlgView<StatusCtrl> host(raw);
    host.setCaption(dlg_Text(engine_, "Dialog Message", "STATUS"));
    host.setText(StatusCtrl::Label, "");
}

std::unique_ptr<StatusWindow> StatusWindow::open(const DlgEnv& env) {
    const std::string name = dlg_Text(env.engine(), "Dialog Message", "STATUSDIALOG");
    auto controller = env.registry.create(name);
    if (controller == nullptr) return nullptr;
    std::unique_ptr<StatusWindow> w(new StatusWindow);
    w->controller_ = std::move(controller);
    // The runner gets the controller by reference, so controller_ must outlive window_.
    w->window_ = env.runner.openModeless(*w->controller_);
    return w;
}

// Closes the window before the controller it was opened on is destroyed.
StatusWindow::~StatusWindow() { window_.reset(); }

void StatusWindow::setLabel(const std::string& text) {
    const DlgView<StatusCtrl> host(window_->host());
    host.setText(StatusCtrl::Label, text);
    host.repaintNow();
}

void dlg_RegisterStandard(DlgRegistry& registry, EngineContext& engine) {
    registry.add("STATUSDIALOG", [&engine] { return std::make_unique<StatusDialog>(engine); });
}

}  // namespace qarnedit::dlg
