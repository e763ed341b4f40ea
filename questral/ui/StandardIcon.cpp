#include "StandardIcon.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

namespace questral::ui {
namespace {

int gLookups = 0;

// The application style's picture, looked up the first time any icon asks for it.
QIcon resolve(QStyle::StandardPixmap which) {
    // Kept until the process ends, past the application object the pictures came from.
    static auto* known = new QHash<int, QIcon>;
    const auto at = known->constFind(which);
    if (at != known->constEnd()) return *at;
    ++gLookups;
    return (*known)[which] = QApplication::style()->standardIcon(which);
}

class DeferredIcon final : public QIconEngine {
public:
    explicit DeferredIcon(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        resolve(which_).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return resolve(which_).pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return resolve(which_).pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return resolve(which_).actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return resolve(which_).availableSizes(mode, state);
    }
    // Every standard picture exists (the style draws its own where the theme has none), so
    // asking whether there is one needs no lookup.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("questral-standard"); }
    QIconEngine* clone() const override { return new DeferredIcon(which_); }

private:
    QStyle::StandardPixmap which_;
};

}  // namespace

QIcon StandardIcon(QStyle::StandardPixmap which) { return QIcon(new DeferredIcon(which)); }

int StandardIconLookups() { return gLookups; }

void SetMenuPictures(const QObject& window, std::span<const MenuPicture> pictures) {
    for (const MenuPicture& p : pictures)
        if (auto* a = window.findChild<QAction*>(QLatin1String(p.item)))
            a->setIcon(StandardIcon(p.picture));
}

}  // namespace questral::ui
