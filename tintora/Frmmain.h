#pragma once
// Tintora's main window: the "Color" button opens the colour dialog, the swatch shows the chosen
// colour, the hex box its "#RRGGBB" text and three boxes its red, green and blue for the mission
// editor's fog colour. It keeps nothing; the only output besides the screen is the clipboard.

#include <QWidget>
#include <optional>

#include "tintora/Colour.h"
#include "tintora/ColourDialog.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tintora {

class Help;
class About;

// The swatch: a rounded rectangle of the current colour inside a thin border.
class Swatch : public QWidget {
public:
    explicit Swatch(QWidget* parent) : QWidget(parent) {}
    Colour colour() const { return colour_; }
    void setColour(Colour c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Colour colour_ = 0xFFFFFF;
};

class Frmmain : public QWidget {
    Q_OBJECT
public:
    explicit Frmmain(ColourDialog& dialog, QWidget* parent = nullptr);
    ~Frmmain() override;

    // The start state: "#FFFFFF", a white swatch and 255, 255, 255.
    void Set_GeneralUI();

    // The handlers, by the names of their controls.
    void Command_tintora_Click();
    void Command1_Click();  // Help
    void Command2_Click();  // About
    void Command3_Click();  // Exit
    void Check1_Click();
    void Check_Hex_To_Clipboard_Click();

    Help* helpWindow() const { return help_; }
    About* aboutWindow() const { return about_; }

    QLabel* Label5;
    QPushButton* Command_tintora;
    Swatch* Shape_color;
    QLineEdit* Text_hexcode;
    QFrame* Line1;
    QFrame* Line2;
    QLabel* Label6;
    QLabel* Label4;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QCheckBox* Check_Hex_To_Clipboard;
    QCheckBox* Check_websafecolors;
    QCheckBox* Check1;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    std::optional<Colour> AskColor();
    void Text_hexcode_Change();
    void NormaliseHexText();
    void fitHexBox();
    void ClipboardStep();

    ColourDialog& dialog_;
    Colour lastChosen_ = 0;  // where the dialog starts: the last colour chosen in this run
    Help* help_ = nullptr;
    About* about_ = nullptr;
};

// Places a top-level window above all others, or back among them, keeping it where it is.
void SetTopMost(QWidget* window);
void SetNotTopMost(QWidget* window);

}  // namespace tintora
