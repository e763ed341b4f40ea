#pragma once
// The open-map window: one map given by a path or a web address (a double-clicked file, a
// kolvane:// link, a typed address), its preview, the mission slot, the put-in buttons, the game
// launch and the task list. Thin over OpenMapLogic.

#include <QWidget>
#include <functional>

#include "questral/core/OpenMap.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace questral {

class GameStartView;

class FrmOpenMap : public QWidget {
    Q_OBJECT
public:
    FrmOpenMap(PutInContext& context, WindowRegistry& windows, QWidget* parent = nullptr);

    OpenMapLogic& logic() { return logic_; }

    // The handlers, by the names callers and tests use.
    void cmdputin_Click();
    void cmdplaying_Click();
    void Command1_Click();
    void CmdBrowse_Click();
    void ImgPreview_Click();
    void LblTask_Click(int index);
    void LblTask_MouseDown(int index);
    void PctTasks_MouseDown();
    // Shows the preview of the path box's map now (typing waits for a pause first).
    void TxtFile_Change();
    // The picture file the preview shows, "" for none.
    const std::string& previewFile() const { return previewFile_; }

    QLabel* Label1;
    QLineEdit* TxtFile;
    QPushButton* CmdBrowse;
    QGroupBox* Frame2;
    QGroupBox* Frame1;
    QRadioButton* Options[4] = {};  // 0, 1 and 3; there is no button 2
    QLineEdit* txtrename;
    QPushButton* cmdputin;
    QPushButton* cmdplaying;
    QPushButton* Command1;
    QLabel* Label2;
    QLabel* ImgPreview;
    QLabel* Lbltaks;
    QWidget* PctTasks;
    QLabel* LblTask[6] = {};
    QTimer* Timer1;  // the preview waits for typing to pause

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void Form_Load();
    OpenMapSlot slotChoice() const;
    std::string path() const;
    // Runs a put-in with the slot text, which it may change.
    void withSlot(const std::function<void(std::string& txtrename)>& action);
    void focusPath(TaskEnd end);

    PutInContext& context_;
    OpenMapLogic logic_;
    std::string previewFile_;
    GameStartView* gameStart_ = nullptr;  // follows a start of the game
};

}  // namespace questral
