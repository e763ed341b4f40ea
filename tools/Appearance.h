#pragma once
// Windows as users see them, for pixel tests: one fixed look (Fusion, a font from
// fonts-dejavu-core, 96 dpi, scale 1), a dark desktop scheme, text contrast as the WCAG measures
// it, and golden images under tests/data with a way to write them afresh
// (QARN_UPDATE_GOLDEN=1).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tools {

// Before the QApplication exists: every screen at 96 dpi and scale 1, whatever the caller's
// desktop says.
inline void FixScreenForPixels() {
    for (const char* v : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                          "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI", "QT_QPA_PLATFORMTHEME"})
        qunsetenv(v);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
}

// The look every pixel test draws with. `palette` null: the style's own light palette.
inline void UseFixedLook(const QPalette* palette = nullptr) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette ? *palette : QApplication::style()->standardPalette());
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(f);
}

// Fusion with the dark scheme desktops commonly give it.
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), grey(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(90, 160, 240));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    return p;
}

inline double RelativeLuminance(QColor c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double ContrastRatio(QColor a, QColor b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of text drawn on a plain background, read from the pixels of `area` (the whole
// picture when empty): the background is the commonest colour, the text the pixel that stands
// out from it most (edges of letters are blends of the two).
inline double TextContrast(const QImage& picture, QRect area = {}) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (area.isEmpty()) area = image.rect();
    area &= image.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, ContrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

// Where a check box draws its caption, without the box.
inline QRect CaptionArea(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
}

inline QImage Picture(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compares a picture with the golden image `name` in `folder`. A pixel differs when one of its
// channels is more than `tolerance` away; a few such pixels (anti-aliased edges drawn by another
// build of the font renderer) are allowed. With QARN_UPDATE_GOLDEN=1 the golden image is written
// instead, and the test says so.
inline void ExpectLooksLikeGolden(const QImage& actual, const QString& folder, const QString& name,
                                  int tolerance = 24, double allowedShare = 0.002) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const QImage shown = actual.convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariableIntValue("QARN_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(folder);
        ASSERT_TRUE(shown.convertToFormat(QImage::Format_RGB888).save(path, "PNG", 9))
            << path.toStdString();
        ADD_FAILURE() << "wrote " << path.toStdString() << "; run again without QARN_UPDATE_GOLDEN";
        return;
    }
    const QImage golden = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(golden.isNull()) << "no golden image " << path.toStdString()
                                  << " (QARN_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(golden.size(), shown.size()) << path.toStdString();
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = golden.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance ||
                std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > tolerance)
                ++differing;
        }
    const int allowed = static_cast<int>(allowedShare * shown.width() * shown.height());
    if (differing > allowed) {
        const QString build = qEnvironmentVariable("QARN_BINARY_DIR");
        const QString folderSeen = QDir(build.isEmpty() ? QDir::tempPath() : build)
                                       .filePath(QStringLiteral("golden-seen"));
        QDir().mkpath(folderSeen);
        const QString seen = QDir(folderSeen).filePath(name + QStringLiteral(".png"));
        shown.save(seen);
        ADD_FAILURE() << name.toStdString() << ": " << differing << " pixels differ from "
                      << path.toStdString() << " (" << allowed << " allowed); the picture seen is "
                      << seen.toStdString();
    }
}

}  // namespace tools
