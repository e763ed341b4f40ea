/*
 * Builds the Help and About dialogs and draws Tintora's picture. Both dialog constructors call
 * setUpInfoWindow first, which fixes the size, so the child geometry they then compute from
 * width() and height() sees the final size. Each dialog gets a close button from closeButton,
 * whose click only hides the dialog, so the same dialog can be shown again. TintoraPicture paints
 * four horizontal colour bands inside a rounded border, and Help shows it as its picture.
 */
#include "tintora/InfoWindows.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "tintora/Frmmain.h"

namespace tintora {

namespace {

// A fixed dialog of its own, without a task-bar button, on top of everything from the start.
void setUpInfoWindow(QDialog* window, const char* name, const QString& caption, QSize size) {
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(caption);
    // Only a title and a close button: with CustomizeWindowHint, no minimise or maximise button is
    // added.
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    // Not modal, so the main window stays usable while Help or About is open.
    window->setModal(false);
    // This must come before any child geometry, which the constructors compute from width() and
    // height().
    window->setFixedSize(size);
    SetTopMost(window);
}

QPushButton* closeButton(QDialog* window, QRect place) {
    auto* button = new QPushButton(QStringLiteral("&Close"), window);
    button->setObjectName(QStringLiteral("Command1"));
    button->setGeometry(place);
    // Hides rather than closes, so the dialog keeps its state and its owner can show it again.
    QObject::connect(button, &QPushButton::clicked, window, &QDialog::hide);
    return button;
}

QLabel* textLabel(QDialog* window, const QString& text, QRect place) {
    auto* label = new QLabel(window);
    // Plain text, so the help text is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(text);
    label->setGeometry(place);
    return label;
}

}  // namespace

QImage TintoraPicture(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Fog over a horizon: bands from pale grey-blue to the ground's brown.
    const QColor bands[] = {{214, 222, 232}, {176, 190, 206}, {139, 155, 170}, {120, 104, 80}};
    const qreal band = size / 4.0;
    // Each band is drawn one pixel taller than its share, so no gap shows where a fractional band
    // height is rounded; for size 64 each band is exactly 16.
    for (int i = 0; i < 4; ++i) p.fillRect(QRectF(0, i * band, size, band + 1), bands[i]);
    // Pen width is a sixteenth of the size but at least 1: 64 gives 4, and 8 gives 0, which
    // becomes 1.
    p.setPen(QPen(QColor(40, 40, 40), std::max(1, size / 16)));
    p.setBrush(Qt::NoBrush);
    // Corner radius is a sixth of the size, about 10.7 for the 64-pixel picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
    return img;
}

Help::Help(QWidget* owner) : QDialog(owner) {
    // Integer division gives a fixed 403 by 378 pixels.
    setUpInfoWindow(this, "Help", QStringLiteral("Help"), QSize(6045 / 15, 5670 / 15));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(QPixmap::fromImage(TintoraPicture(64)));
    picture->setGeometry(8, 8, 64, 64);
    // width() is already 403 here, so the text column runs from x 80 to 395, clear of the 64-pixel
    // picture.
    upperText = textLabel(
        this,
        QStringLiteral(
            "Well its simple, really...  Just click on the Colors Button and choose the fog c"
            "olor you wish to add to your map. Then your three (3) numbers will be seperated "
            "in boxes titled   Fog Color:  , just like your mission editor.  This is your fog"
            " color.  Copy those numbers in order into your mission editor exactly how it sho"
            "ws on the color your generating in the boxes."),
        QRect(80, 8, width() - 88, 150));
    upperText->setObjectName(QStringLiteral("Label1"));
    // The lower text spans the width and ends 40 pixels above the bottom, leaving the strip where
    // the close button sits.
    lowerText = textLabel(
        this,
        QStringLiteral(
            "The Fog Color boxes above should show almost exactly how shown on the Tintora. D"
            "ont mix the numbers up in the boxes, because this will generate another color wh"
            "ich is different than the one you wanted.  Make sure to click Fog Level and Fog "
            "Color to use the Fog.  On Fog Level, the levels are seperated as:               "
            "   5 - 1 = thickest                                                             "
            "                                        6-10 = thinest                          "
            "                                                                     Goodluck, I"
            " hope you understand.  Its very easy once you play around with it. "),
        QRect(8, 166, width() - 16, height() - 166 - 40));
    lowerText->setObjectName(QStringLiteral("Label2"));
    // An 80 by 26 button whose right and bottom edges lie 8 pixels inside the window: width − 88 +
    // 80 = width − 8.
    Command1 = closeButton(this, QRect(width() - 88, height() - 34, 80, 26));
}

About::About(QWidget* owner) : QDialog(owner) {
    // Integer division gives 355 by 131 pixels.
    setUpInfoWindow(this, "about", QStringLiteral("About"), QSize(5325 / 15, 1965 / 15));
    const char* lines[] = {
        "Tintora, the fog colour picker",
        "Version " QARN_VERSION ", part of the Questral suite",
        "E-mail: not published",
        "Web: see the README of the Questral suite",
    };
    // Each line gets an 18-pixel label, stepped 20 pixels down, so the tops are at 8, 28, 48 and
    // 68.
    int top = 8;
    for (const char* text : lines) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setGeometry(8, top, width() - 16, 18);
        top += 20;
    }
    Command1 = closeButton(this, QRect(width() - 88, height() - 34, 80, 26));
}

}  // namespace tintora
