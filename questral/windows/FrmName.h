#pragma once
// The player name editor "frmname": the five player names of the game's save file, each with
// the names used before in that slot (names.index). Saving patches only the names, atomically,
// and keeps the window open when it fails.

#include <QWidget>
#include <array>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;

namespace questral {

struct Services;

class FrmName : public QWidget {
    Q_OBJECT
public:
    explicit FrmName(Services& services, QWidget* parent = nullptr);

    Q_INVOKABLE void LoadMenuIcons();
    // True when the names reached the save file.
    Q_INVOKABLE bool SaveNames();
    void LoadNames();
    void Command2_Click();  // "..."
    void cmdSave_Click();

    const std::string& folder() const { return NameEditorFolder; }

    QMenuBar* menuBar;
    QLabel* Label5;
    QLineEdit* Text1;
    QPushButton* Command2;
    QGroupBox* Frame1;
    std::array<QLabel*, 5> lblPlayer;
    std::array<QComboBox*, 5> CmbName;
    std::array<QLineEdit*, 5> txtPlayer;
    QPushButton *cmdSave, *Command1, *cmdCharMap;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void limitName(int slot);

    Services& s_;
    std::string NameEditorFolder;
};

}  // namespace questral
