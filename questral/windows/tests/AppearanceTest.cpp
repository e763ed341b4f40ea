// The launcher's main window as users see it: under each shipped style against a golden image,
// with the faults a style once showed checked on their own, and under a dark desktop scheme.
// Golden images live in tests/data; QARN_UPDATE_GOLDEN=1 writes them afresh (CONTRIBUTING.md).

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

#include "questral/style/ClsStyle.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/McListBox.h"
#include "questral/ui/OleColor.h"
#include "questral/ui/SystemColors.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/tests/WindowWorld.h"
#include "tools/Appearance.h"

using namespace questral;

namespace {

struct PixelScreen {
    PixelScreen() { tools::FixScreenForPixels(); }
};

// One launcher world drawn in the fixed look; `palette` null is the light one.
struct LookWorld : PixelScreen, testworld::WindowWorld {
    explicit LookWorld(const QPalette* palette = nullptr) {
        settings.setHideQuickLinks(1);  // the panel unrolls over the map list
        tools::UseFixedLook(palette);
        ui::FollowPalette(QApplication::palette());
    }
    ~LookWorld() {
        styleSession.UnloadStyle();
        ui::resetSystemColors();
    }
};

QString goldenFolder() {
    return QString::fromLocal8Bit(qgetenv("QARN_SOURCE_DIR")) +
           QStringLiteral("/questral/windows/tests/data");
}

std::string shippedStyle(const char* name) {
    return std::string(std::getenv("QARN_BINARY_DIR")) + "/styles/" + name + ".stl";
}

// The main window shown as the launcher shows it, styled by its own delayed hook.
std::unique_ptr<FrmMain> shownMain(LookWorld& world) {
    auto main = std::make_unique<FrmMain>(world.context, world.registry, false);
    main->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    if (world.styleSession.UseStyle) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !main->palette().brush(QPalette::Window).textureImage().isNull(); }));
    }
    QApplication::processEvents();
    return main;
}

// The window's picture with the boxes that show this machine's folders blanked.
QImage comparable(FrmMain& main) {
    QImage image = tools::Picture(main);
    QPainter p(&image);
    for (QWidget* w : std::initializer_list<QWidget*>{main.Text1, main.txtstatusbar})
        if (w->isVisible()) p.fillRect(QRect(w->mapTo(&main, QPoint(0, 0)), w->size()), Qt::black);
    return image;
}

int magentaPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 80) ++n;
        }
    return n;
}

// The round box of an option button, where the style draws it.
QImage radioBox(QRadioButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect box =
        button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    return tools::Picture(*button).copy(box);
}

// How far the most changed pixel of two pictures of one size stands out (WCAG contrast).
double mostContrast(const QImage& a, const QImage& b) {
    double most = 1;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            most =
                std::max(most, tools::ContrastRatio(QColor(a.pixel(x, y)), QColor(b.pixel(x, y))));
    return most;
}

TEST(MainWindowLooks, UnderEachShippedStyleAsItsGoldenImage) {
    for (const char* name : {"plain", "demo", "jsdemo"}) {
        SCOPED_TRACE(name);
        LookWorld world;
        if (std::string(name) != "plain") {
            world.styleSession.LoadStyleFile(shippedStyle(name));
            ASSERT_TRUE(world.styleSession.UseStyle);
            world.styleSession.CurrentStyle->sSystem->player = [](const QByteArray&, int) {};
        }
        auto main = shownMain(world);
        const QImage shown = comparable(*main);
        tools::ExpectLooksLikeGolden(shown, goldenFolder(), QStringLiteral("main-") + name);

        // A picture's see-through colour never shows, on the button or anywhere else.
        EXPECT_EQ(magentaPixels(shown), 0);
        // The chosen option stands out from the others as clearly as a border must.
        ASSERT_TRUE(main->opcapflag->isChecked());
        EXPECT_GE(mostContrast(radioBox(main->opcapflag), radioBox(main->opdeath)), 3.0);
        EXPECT_TRUE(world.prompts.asked().empty());
    }
}

// The map list's rows, right of the icons, as drawn.
QImage listText(FrmMain& main) {
    QWidget* rows = main.ListBox->viewport();
    const QImage image = tools::Picture(*rows);
    return image.copy(QRect(rows->width() / 4, 0, rows->width() * 3 / 4, rows->height()));
}

QColor commonest(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    return QColor(std::max_element(counts.cbegin(), counts.cend()).key());
}

TEST(MainWindowLooks, DarkSchemeGivesADarkMapListAndReadableText) {
    const QPalette dark = tools::DarkPalette();
    for (const bool isDark : {true, false}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        LookWorld world(isDark ? &dark : nullptr);
        auto main = shownMain(world);
        ASSERT_GT(main->ListBox->ListCount(), 0);
        const QImage rows = listText(*main);
        // The list is the scheme's own text box: dark under the dark scheme, white as before
        // under the light one.
        EXPECT_EQ(commonest(rows), isDark ? dark.color(QPalette::Base) : QColor(Qt::white));
        EXPECT_GE(tools::TextContrast(rows), 4.5);
        for (QWidget* w : std::initializer_list<QWidget*>{main->Label1, main->opcapflag,
                                                          main->opdeath, main->Command2})
            EXPECT_GE(tools::TextContrast(tools::Picture(*w)), 4.5)
                << w->objectName().toStdString();
    }
}

}  // namespace
