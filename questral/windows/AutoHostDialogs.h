#pragma once
// The auto host's two small dialogs: the game-version chooser and the game-type setter.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace platform {
class Prompts;
}

namespace questral {
namespace style {
class StyleSession;
}
namespace ui {
class ProgressBar;
}

// "Kolvane - Choose Version": one option per build of the game.
class Frmkvversion : public QDialog {
    Q_OBJECT
public:
    Frmkvversion(long long current, style::StyleSession* style, QWidget* parent = nullptr);
    // The chosen build once OK was pressed; the starting value otherwise.
    long long KvVersion() const { return version_; }

    QRadioButton* optkvversion[3];
    QLabel* lbltext;
    QPushButton* Command1;

private:
    long long version_;
};

// Adds the ticked game types to every map of the play list.
class FrmGameType : public QDialog {
    Q_OBJECT
public:
    FrmGameType(std::function<std::vector<std::string>()> playList, platform::Prompts& prompts,
                style::StyleSession* style, QWidget* parent = nullptr);
    void Command1_Click();

    QLabel* Label1;
    QCheckBox* ChGameType[9];
    ui::ProgressBar* ProgressBar;
    QPushButton* Command1;
    QPushButton* Command2;

private:
    std::function<std::vector<std::string>()> playList_;
    platform::Prompts& prompts_;
};

// The two dialogs shown modally, as the auto-host window's context wants them.
std::optional<long long> ChooseVersionModal(long long current, style::StyleSession* style,
                                            QWidget* owner);
void ShowGameTypesModal(std::vector<std::string> playList, platform::Prompts& prompts,
                        style::StyleSession* style, QWidget* owner);

}  // namespace questral
