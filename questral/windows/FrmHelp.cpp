/*
 * Builds the about dialog from labels at fixed positions, with a notice giving the requirements
 * and the running version, and shows style credits only while a style is in use. Labels have no
 * click signal, so an event filter turns a mouse release on three of them into click handlers for
 * the home page, the designer's details and the style's site. The style is applied first, and the
 * credit line and home page are set after it, so they always carry the launcher's text, visible
 * and raised.
 */
#include "FrmHelp.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "questral/core/FileNames.h"
#include "questral/core/Programs.h"
#include "questral/windows/PutInDialogs.h"

namespace questral {
namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect at) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(at);
    l->setWordWrap(true);
    return l;
}

// "5.0.12" with each number in plain decimal, whatever leading zeros the text had.
std::string plainVersion(const std::string& version) {
    std::string out, part;
    // Strips the leading zeros of the part gathered so far but always keeps its last character, so
    // "012" becomes "12" and "00" stays "0"; traced whole, "05.00.012" gives "5.0.12", and an
    // empty part stays empty.
    auto flush = [&] {
        size_t i = 0;
        while (i + 1 < part.size() && part[i] == '0') ++i;
        out += part.substr(i);
        part.clear();
    };
    for (char c : version) {
        if (c == '.') {
            flush();
            out += '.';
        } else {
            part += c;
        }
    }
    flush();
    return out;
}

}  // namespace

std::string AboutNotice(const std::string& version) {
    return "Minimum system requirements:\r\nWindows  98 / XP\r\nPentium 200 Mhz or better\r\nYour "
           "version is: " +
           plainVersion(version);
}

FrmHelp::FrmHelp(Services& services, const std::string& version, StyleCredits style,
                 QWidget* parent)
    : QDialog(parent), s_(services), style_(std::move(style)) {
    setObjectName("frmhelp");
    setWindowTitle("About Kolvane");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(400, 300);
    Image1 = label(this, "Image1", {}, QRect(12, 12, 64, 64));
    // The map icon is forced to 64 by 64 whatever its own proportions.
    Image1->setPixmap(QPixmap::fromImage(MapIconImage()).scaled(64, 64));
    Label4 =
        label(this, "Label4", QString::fromStdString(AboutNotice(version)), QRect(90, 12, 298, 90));
    Label2 = label(this, "Label2", {}, QRect(90, 110, 298, 36));
    Label3 = label(this, "Label3", {}, QRect(90, 150, 298, 20));
    Label3->setCursor(Qt::PointingHandCursor);
    Label7 = label(this, "Label7", "Kolvane skin information:", QRect(12, 182, 376, 20));
    Label5 = label(this, "Label5", "Style file designer info", QRect(24, 204, 200, 20));
    Label6 = label(this, "Label6", "Style file designer site", QRect(24, 226, 200, 20));
    // These labels get mouse events through eventFilter below, which turns a release into a click.
    for (QLabel* l : {Label3, Label5, Label6}) l->installEventFilter(this);
    Command1 = new QPushButton("OK", this);
    Command1->setObjectName("Command1");
    Command1->setGeometry(300, 262, 88, 28);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);

    for (QLabel* l : {Label7, Label5, Label6}) l->setVisible(style_.inUse);
    if (style_.inUse) ApplyStyle();
    // Whatever the style did, the credit line and the site stay readable and on top.
    Label2->setText("Kolvane, the QARN launcher, rebuilt for Linux by its players.");
    Label3->setText(QString::fromStdString(s_.settings.getHomePage()));
    for (QLabel* l : {Label2, Label3}) {
        l->setVisible(true);
        l->raise();
    }
}

void FrmHelp::Label3_Click() {
    // A failure to open the page comes back as an error result and is shown through the prompts,
    // not thrown.
    if (const auto opened = OpenWebPage(s_, s_.settings.getHomePage()); !opened)
        platform::show(s_.prompts, opened.error());
}

void FrmHelp::Label5_Click() {
    // Designer, site and version come straight from the style's credits and may be empty; the
    // box's title is a single space.
    s_.prompts.message("Style file made by:     " + style_.designer + "\r\n\r\nWebsite: " +
                           style_.siteLink + "\r\nMade for Kolvane versions: " + style_.version,
                       platform::Buttons::Ok, platform::Icon::Information, " ");
}

void FrmHelp::Label6_Click() {
    // The link comes from a style file: only a web page is opened, never a program.
    if (!IsWebAddress(style_.siteLink)) return;
    if (const auto opened = OpenWebPage(s_, style_.siteLink); !opened)
        platform::show(s_.prompts, opened.error());
}

// A release of any mouse button on a watched label counts as a click; the event still goes on to
// the base filter, so it is not swallowed.
bool FrmHelp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Label3) Label3_Click();
        if (watched == Label5) Label5_Click();
        if (watched == Label6) Label6_Click();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace questral
