#pragma once
// The Program Manager: the user's own programs of the Actions menu, edited as a working copy
// and written only by Save.

#include <QDialog>
#include <functional>

#include "questral/core/Launch.h"
#include "questral/style/ModStyle.h"

class QGroupBox;
class QListWidget;
class QPushButton;

namespace questral {

class FrmAddProgram : public QDialog {
    Q_OBJECT
public:
    // `saved` runs after a successful Save, so the menu is rebuilt at once.
    FrmAddProgram(Services& services, std::function<void()> saved, QWidget* parent = nullptr);

    // Where the style engine dresses the window.
    void ApplyStyle() { style::ApplyStyle(s_.style, this); }

    QGroupBox* Frame1;
    QListWidget* Lstprograms;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command5;
    QPushButton* Command3;
    QPushButton* Command4;

private:
    void fill();
    Services& s_;
    ProgramManager manager_;
    std::function<void()> saved_;
};

}  // namespace questral
