/*
 * Builds the quick-links panel from labels and a check box placed in twips, and reports clicks as
 * signals. AddLink either fills the first link label or copies it one row lower, then moves the
 * check box below the last link; checkTop_ keeps that place for MaxHeight. The panel filters the
 * link, close and icon labels' events. Hovering a link highlights it, and a release emits
 * LinkClick or LblCloseClick or calls the help opener.
 */
#include "QuickLink.h"

#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "questral/ui/StandardIcon.h"

namespace questral::ui {
namespace {

// The panel is laid out in twips at a fixed 15 to a pixel, as designed.
int px(int twips) { return twips / 15; }

QLabel* child(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

}  // namespace

QuickLink::QuickLink(QWidget* parent) : QWidget(parent) {
    setObjectName("QuickLinks");
    setAutoFillBackground(true);
    setMouseTracking(true);
    Image1 = child(this, "Image1", {});
    Image1->setGeometry(0, 0, px(240), px(240));
    // The picture comes from the icon theme, which takes a while: it is put in once the window
    // is up, unless a style has put its own there by then.
    QTimer::singleShot(0, Image1, [image = Image1] {
        if (image->pixmap().isNull())
            image->setPixmap(StandardIcon(QStyle::SP_DialogHelpButton).pixmap(16, 16));
    });
    Image1->setCursor(Qt::PointingHandCursor);
    Label1 = child(this, "Label1", "What do you want to do?");
    Label1->move(px(240), 0);
    Label1->adjustSize();
    LblClose = child(this, "LblClose", "X");
    LblClose->setToolTip("Close");
    QFont bold = LblClose->font();
    bold.setBold(true);
    LblClose->setFont(bold);
    LblClose->resize(px(135), px(240));
    LblClose->setCursor(Qt::PointingHandCursor);
    LblLink.push_back(child(this, "LblLink", "Link 1"));
    LblLink[0]->setProperty("Index", 0);
    // At 15 twips a pixel these are 24, 24, 133 and 17 pixels, with the division dropping
    // remainders.
    LblLink[0]->setGeometry(px(kLinkLeft), px(kFirstLinkTop), px(2000), px(kLinkHeight));
    ChShow = new QCheckBox("Show at startup", this);
    ChShow->setObjectName("ChShow");
    placeCheckBox();
    for (QWidget* w : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(LblClose),
                       static_cast<QWidget*>(LblLink[0])})
        w->installEventFilter(this);
    LblLink[0]->setMouseTracking(true);
    LblLink[0]->setCursor(Qt::PointingHandCursor);
    connect(ChShow, &QCheckBox::clicked, this, &QuickLink::ChStartupClick);
}

void QuickLink::AddLink(const QString& LinkName, const QString& LinkText) {
    const int n = LinkCount();
    links_.push_back(LinkName);
    // The first link reuses the label that exists from the start; later links get new labels.
    if (n == 0) {
        LblLink[0]->setText(LinkText);
    } else {
        // A copy of the first link, below the one before.
        QLabel* first = LblLink[0];
        auto* l = child(this, "LblLink", LinkText);
        l->setProperty("Index", n);
        l->setFont(LblLink[static_cast<size_t>(n - 1)]->font());
        l->setPalette(first->palette());
        l->setCursor(first->cursor());
        l->setMouseTracking(true);
        // Link n sits n rows of 265 twips below the first: link 1 is at 625 twips, or 41 pixels.
        l->setGeometry(first->x(), px(kFirstLinkTop + n * (kLinkHeight + kLinkGap)), first->width(),
                       first->height());
        l->installEventFilter(this);
        l->show();
        LblLink.push_back(l);
    }
    // Below the last link: 625 twips after one link, 890 after two.
    checkTop_ = kFirstLinkTop + (n + 1) * (kLinkHeight + kLinkGap);
    placeCheckBox();
    // Called directly to give the new label its width.
    resizeEvent(nullptr);
}

void QuickLink::placeCheckBox() {
    ChShow->setGeometry(px(kCheckLeft), px(checkTop_), std::max(0, width() - px(kCheckLeft)),
                        px(kCheckHeight));
}

void QuickLink::resizeEvent(QResizeEvent*) {
    // Links and the close mark stop 13 pixels (200 twips) short of the right edge.
    const int inner = width();
    for (QLabel* l : LblLink)  // a panel narrower than a link leaves it no width, never less
        l->resize(std::max(0, inner - l->x() - px(200)), l->height());
    LblClose->move(std::max(0, inner - px(200)), 0);
    ChShow->resize(std::max(0, inner - px(kCheckLeft)), ChShow->height());
}

void QuickLink::markLink(int index) {
    for (size_t i = 0; i < LblLink.size(); ++i) {
        QFont f = LblLink[i]->font();
        f.setBold(static_cast<int>(i) == index);
        f.setUnderline(static_cast<int>(i) == index);
        LblLink[i]->setFont(f);
    }
}

void QuickLink::mouseMoveEvent(QMouseEvent*) {
    emit MouseMove();
    // Mouse tracking makes this fire without a button held. Moves over a link label are consumed
    // by the filter, so only the bare panel clears the highlight.
    markLink(-1);
}

void QuickLink::mouseReleaseEvent(QMouseEvent*) { emit Click(); }

bool QuickLink::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    for (size_t i = 0; i < LblLink.size(); ++i) {
        if (watched != LblLink[i]) continue;
        // Handled here, so the bare panel below does not take the move as its own.
        if (type == QEvent::MouseMove || type == QEvent::Enter) {
            markLink(static_cast<int>(i));
            // A move is consumed; Enter is passed on so the label still gets it.
            return type == QEvent::MouseMove;
        }
        if (type == QEvent::MouseButtonRelease) {
            // LblLink[0] exists before any AddLink, so a click on it with no name stored emits
            // nothing.
            if (i < links_.size()) emit LinkClick(links_[i], static_cast<int>(i));
            return true;
        }
        return false;
    }
    // Close and icon releases are reported but not consumed.
    if (type == QEvent::MouseButtonRelease) {
        if (watched == LblClose) emit LblCloseClick();
        if (watched == Image1 && openHelp_) openHelp_();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace questral::ui
