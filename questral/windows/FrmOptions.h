#pragma once
// The options window: the launcher's paths and program names, the two run-after options and
// the desktop integrations. Save carries out the plan worked out from what was loaded and what
// is shown; Cancel writes nothing.

#include <QDialog>
#include <map>

#include "questral/core/OptionsPlan.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace questral {

struct Services;

class FrmOptions : public QDialog {
    Q_OBJECT
public:
    FrmOptions(Services& services, platform::SystemIntegration& sys, std::string programFolder,
               std::string programName, QWidget* parent = nullptr);

    void ApplyStyle();
    void Command1_Click();  // Save

    OptionsState shown() const;

    QLineEdit *TxtGameFolder, *TxtGame, *TxtWindowsRunner, *TxtEditor, *TxtQARNParameters,
        *TxtMapFolder, *txtPack, *TxtPlaying, *txtcolor, *txtbms, *txtStyleFile;
    QCheckBox *ChPack, *ChPlaying, *Check1, *Check2, *Check3, *ChProtocol, *ChDefault, *chshortcut;
    QPushButton *Command1, *Command2;

private:
    void browseFile(QLineEdit* box, const char* title, const std::string& filter);
    void browseGame();
    void browseEditor();
    // The editor check of Save: a warning when the editor cannot be found, and the offer to copy
    // a Windows editor into the game folder. Failures join `failures`.
    void checkEditor(OptionsPlan& plan, std::vector<std::string>& failures);
    Services& s_;
    platform::SystemIntegration& sys_;
    std::string programFolder_, programName_;
    OptionsState stored_;
};

}  // namespace questral
