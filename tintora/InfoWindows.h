#pragma once
// The Help and About windows: shown without blocking the main window, on top of everything,
// and hidden again by "&Close".

#include <QDialog>

class QLabel;
class QPushButton;

namespace tintora {

class Help : public QDialog {
public:
    explicit Help(QWidget* owner);
    QLabel* upperText;
    QLabel* lowerText;
    QPushButton* Command1;
};

class About : public QDialog {
public:
    explicit About(QWidget* owner);
    QPushButton* Command1;
};

// Tintora's picture: a swatch of fog colours, also the windows' icon.
QImage TintoraPicture(int size);

}  // namespace tintora
