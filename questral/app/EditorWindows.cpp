#include <QApplication>

#include "questral/app/WindowGroups.h"
#include "questral/windows/AutoHostDialogs.h"
#include "questral/windows/FrmPicture.h"

namespace questral::app {

EditorWindows::EditorWindows(Launcher& l) {
    Run& run = l.run;
    // Dialogs other windows open for a choice, opened by name only to look at them (the style
    // editor's debug panel); an answer given there changes nothing.
    run.registry.add("frmkvversion", [&l](const std::string&) {
        ChooseVersionModal(0, &l.style, QApplication::activeWindow());
    });
    run.registry.add("frmgametype", [&l](const std::string&) {
        ShowGameTypesModal({}, l.prompts, &l.style, QApplication::activeWindow());
    });
    run.registry.add("frmpictureselect", [&l](const std::string&) {
        FrmPictureSelect select(l.run.services, QApplication::activeWindow());
        select.exec();
    });

    // "-edit" hands the editor a style file.
    run.registry.add("frmedit", [this, &l](const std::string& file) {
        if (!editor_) {
            editor_ = new FrmEdit(l.run.services, l.run.registry);
            editor_->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (!file.empty()) editor_->LoadStyle(file);
        editor_->show();
        editor_->raise();
        editor_->activateWindow();
    });
}

}  // namespace questral::app
