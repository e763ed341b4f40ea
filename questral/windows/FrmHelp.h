#pragma once
// The about window: requirements and the running version, the credit line, the site's address
// as a link, and, while a style is in use, that style's credits.

#include <QDialog>

#include "questral/core/Services.h"
#include "questral/style/ModStyle.h"

class QLabel;
class QPushButton;

namespace questral {

// The style credits the about window shows; empty while no style is in use.
struct StyleCredits {
    bool inUse = false;
    std::string designer, siteLink, version;
};

class FrmHelp : public QDialog {
    Q_OBJECT
public:
    FrmHelp(Services& services, const std::string& version, StyleCredits style = {},
            QWidget* parent = nullptr);

    // Where the style engine dresses the window; the credit line and the site link are put back
    // on top afterwards whatever the style did.
    void ApplyStyle() { style::ApplyStyle(s_.style, this); }

    void Label3_Click();
    void Label5_Click();
    void Label6_Click();

    QLabel* Image1;
    QLabel* Label4;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label7;
    QLabel* Label5;
    QLabel* Label6;
    QPushButton* Command1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Services& s_;
    StyleCredits style_;
};

// The notice: requirements and "Your version is: M.m.r" in plain decimal.
std::string AboutNotice(const std::string& version);

}  // namespace questral
