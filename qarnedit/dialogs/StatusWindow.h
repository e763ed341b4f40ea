#pragma once
// The status window: a small modeless window with one centred label, shown while the editor
// loads a terrain or models. It comes from the template named by the text "STATUSDIALOG" of
// the text table; an unknown name gives no window, and callers carry on without one.

#include <memory>
#include <string>

#include "qarnedit/dialogs/DlgKit.h"

namespace qarnedit::dlg {

// Its one control, the label.
enum class StatusCtrl { Label = 3700 };

class StatusDialog final : public DlgController {
public:
    explicit StatusDialog(EngineContext& engine) : engine_(engine) {}
    const DlgTemplate& dlgTemplate() const override;
    void onInit(DlgHost& host) override;
    void onCommand(DlgHost&, int, DlgEvent) override {}

private:
    EngineContext& engine_;
};

class StatusWindow {
public:
    // Null when the registry has no template of that name.
    static std::unique_ptr<StatusWindow> open(const DlgEnv& env);
    ~StatusWindow();
    // Sets the label and paints it at once, since the caller keeps the program busy.
    void setLabel(const std::string& text);

private:
    StatusWindow() = default;
    std::unique_ptr<DlgController> controller_;
    std::unique_ptr<DlgWindow> window_;
};

// Adds the kit's own templates (the status window) to a registry.
void dlg_RegisterStandard(DlgRegistry& registry, EngineContext& engine);

}  // namespace qarnedit::dlg
