// Tintora's window driven headless through its real controls, with the colour dialog answered
// by a script.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <deque>

#include "tintora/Frmmain.h"
#include "tintora/InfoWindows.h"
#include "tools/Appearance.h"

using namespace tintora;

namespace {

// Replaces the colour dialog: each choose call records the start colour it was given and returns
// the next queued answer, where nullopt acts as a cancel.
class ScriptedDialog final : public ColourDialog {
public:
    std::optional<Colour> choose(Colour start, QWidget*) override {
        starts.push_back(start);
        // Each call uses up one answer, so every click on the Color button needs exactly one
        // answer queued before it.
        const std::optional<Colour> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<Colour>> answers;
    std::vector<Colour> starts;
};

class FrmmainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Seeds the clipboard, so a test can tell whether the window ever wrote to it.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Queues the answer, then clicks the real Color button, so the whole path runs from the dialog
    // to the boxes, the swatch and the clipboard.
    void choose(std::optional<Colour> answer) {
        dialog.answers.push_back(answer);
        QTest::mouseClick(window.Command_tintora, Qt::LeftButton);
    }
    // Clears the box, then types one character at a time, so whatever checks the text as it
    // changes sees every key.
    void type(const QString& text) {
        window.Text_hexcode->clear();
        QTest::keyClicks(window.Text_hexcode, text);
    }
    QString numbers() const {
        return window.Label1->text() + ' ' + window.Label2->text() + ' ' + window.Label3->text();
    }
    // Reads the centre pixel of the painted swatch, well inside its border.
    QColor swatch() const {
        const QImage img = window.Shape_color->grab().toImage();
        return img.pixelColor(img.width() / 2, img.height() / 2);
    }
    QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    // Declared before window, which keeps a reference to it, so the dialog is built first and
    // destroyed last.
    ScriptedDialog dialog;
    Frmmain window{dialog};
};

}  // namespace

TEST_F(FrmmainTest, StartsWhiteOnTopWithEveryControlInView) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tintora"));
    EXPECT_EQ(window.Text_hexcode->text(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(numbers(), QStringLiteral("255 255 255"));
    EXPECT_EQ(swatch(), QColor(Qt::white));
    EXPECT_EQ(clipboard(), QStringLiteral("untouched"));

    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Only the window-type bits are compared, so the stay-on-top and button hints don't disturb
    // the check.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool) << "no task-bar button";
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.Check1->isChecked());
    for (QCheckBox* box :
         {window.Check_Hex_To_Clipboard, window.Check_websafecolors, window.Check1}) {
        EXPECT_TRUE(window.rect().contains(box->geometry())) << box->objectName().toStdString();
        EXPECT_TRUE(box->isVisible());
        // Of the three boxes, only Check1, the stay-on-top box, starts ticked.
        EXPECT_FALSE(box->isChecked() && box != window.Check1);
    }
}

TEST_F(FrmmainTest, AChosenColourSetsTheHexTheNumbersAndTheSwatch) {
    struct Case {
        bool webColours;
        Colour chosen;
        const char* hex;
        const char* numbers;
        QColor shown;
    };
    // With web-safe colours on, 200, 30, 130 becomes 204, 51, 153; with them off, it is kept as
    // chosen.
    const Case cases[] = {
        {false, rgbColour(15, 0, 255), "#0F00FF", "15 0 255", QColor(15, 0, 255)},
        {true, rgbColour(200, 30, 130), "#CC3399", "204 51 153", QColor(204, 51, 153)},
        {false, rgbColour(200, 30, 130), "#C81E82", "200 30 130", QColor(200, 30, 130)},
        {true, rgbColour(255, 255, 255), "#FFFFFF", "255 255 255", QColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        window.Check_websafecolors->setChecked(c.webColours);
        choose(c.chosen);
        EXPECT_EQ(window.Text_hexcode->text(), QString::fromLatin1(c.hex));
        EXPECT_EQ(numbers(), QString::fromLatin1(c.numbers)) << c.hex;
        EXPECT_EQ(swatch(), c.shown) << c.hex;
    }
    // The first dialog opens at 0, since nothing has been chosen yet.
    EXPECT_EQ(dialog.starts.front(), 0u);
    // The fourth call opens at the third case's choice, 200, 30, 130.
    EXPECT_EQ(dialog.starts.back(), rgbColour(200, 30, 130)) << "starts from the last choice";
    EXPECT_EQ(clipboard(), QStringLiteral("untouched")) << "copying is off";
}

TEST_F(FrmmainTest, CopyHexToMemoryPutsTheHexTextOnTheClipboard) {
    // A real click, so the box's click handler runs and copies the current #FFFFFF at once.
    QTest::mouseClick(window.Check_Hex_To_Clipboard, Qt::LeftButton);
    EXPECT_EQ(clipboard(), QStringLiteral("#FFFFFF")) << "ticking it copies at once";
    choose(rgbColour(15, 0, 255));
    EXPECT_EQ(clipboard(), QStringLiteral("#0F00FF"));
    // The second click unticks the box, so the later choice must leave the clipboard as it was.
    QTest::mouseClick(window.Check_Hex_To_Clipboard, Qt::LeftButton);
    choose(rgbColour(1, 2, 3));
    EXPECT_EQ(clipboard(), QStringLiteral("#0F00FF")) << "untick: no more copies";
}

TEST_F(FrmmainTest, CancelKeepsTheColour) {
    QTest::mouseClick(window.Check_Hex_To_Clipboard, Qt::LeftButton);
    choose(rgbColour(15, 0, 255));
    // A cancelled dialog changes neither the boxes, the swatch nor the clipboard.
    choose(std::nullopt);
    EXPECT_EQ(window.Text_hexcode->text(), QStringLiteral("#0F00FF"));
    EXPECT_EQ(numbers(), QStringLiteral("15 0 255"));
    EXPECT_EQ(swatch(), QColor(15, 0, 255));
    EXPECT_EQ(clipboard(), QStringLiteral("#0F00FF"));
    // The cancel does not move the start point: the next dialog opens at the last colour actually
    // chosen.
    choose(rgbColour(1, 2, 3));
    EXPECT_EQ(dialog.starts.back(), rgbColour(15, 0, 255)) << "from the last colour chosen";
}

TEST_F(FrmmainTest, TypedHexTexts) {
    type(QStringLiteral("0f00ff"));
    EXPECT_EQ(window.Text_hexcode->text(), QStringLiteral("#0F00FF")) << "upper case, with #";
    EXPECT_EQ(numbers(), QStringLiteral("15 0 255"));
    EXPECT_EQ(swatch(), QColor(15, 0, 255));
    // What is no colour code is refused as typed; a code left unfinished gives way, when the
    // box is left, to the colour the swatch still shows.
    const struct {
        const char* typed;
        const char* shown;
    } rows[] = {{"12345g", "#12345"}, {"12", "#12"}, {"#GG0000", "#0000"}, {"#3A7BD5x", "#3A7BD5"}};
    // Rows whose shown text is a full seven-character code are complete colours, so the checks on
    // unfinished codes skip them; the last row is checked after the loop instead.
    for (const auto& row : rows) {
        type(QString::fromLatin1(row.typed));
        if (QString::fromLatin1(row.shown).size() == 7) continue;
        EXPECT_EQ(window.Text_hexcode->text(), QString::fromLatin1(row.shown)) << row.typed;
        // An unfinished code leaves the numbers and the swatch at the last complete colour, 15, 0,
        // 255.
        EXPECT_EQ(numbers(), QStringLiteral("15 0 255")) << row.typed;
        EXPECT_EQ(swatch(), QColor(15, 0, 255)) << row.typed;
        // Emitting editingFinished acts as leaving the box, which replaces the unfinished text
        // with #0F00FF.
        emit window.Text_hexcode->editingFinished();
        EXPECT_EQ(window.Text_hexcode->text(), QStringLiteral("#0F00FF")) << row.typed;
    }
    EXPECT_EQ(window.Text_hexcode->text(), QStringLiteral("#3A7BD5"));
    // #3A7BD5 is 0x3A, 0x7B, 0xD5, which is 58, 123, 213.
    EXPECT_EQ(numbers(), QStringLiteral("58 123 213"));

    // Wide codes show whole, and the box stays clear of the swatch.
    for (const char* code : {"#3A7BD5", "#CC3399", "#DDDDDD", "#000000"}) {
        type(QString::fromLatin1(code));
        // With the cursor at the start, the position at the box's right edge is 7 only if all
        // seven characters fit without scrolling.
        window.Text_hexcode->setCursorPosition(0);
        QLineEdit& box = *window.Text_hexcode;
        EXPECT_EQ(box.cursorPositionAt(QPoint(box.width() - 1, box.height() / 2)), 7) << code;
        EXPECT_FALSE(box.geometry().intersects(window.Shape_color->geometry())) << code;
    }
}

TEST_F(FrmmainTest, StayOnTopAndTheHelpAndAboutWindows) {
    // Unticking Check1 drops the stay-on-top flag, and the window must still be shown, since
    // changing a Qt widget's window flags hides it.
    QTest::mouseClick(window.Check1, Qt::LeftButton);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(window.Check1, Qt::LeftButton);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());

    QTest::mouseClick(window.Command1, Qt::LeftButton);
    // ASSERT stops the test before a null Help window could be used.
    ASSERT_NE(window.helpWindow(), nullptr);
    EXPECT_TRUE(window.helpWindow()->isVisible());
    EXPECT_EQ(window.helpWindow()->windowTitle(), QStringLiteral("Help"));
    EXPECT_TRUE(window.helpWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.helpWindow()->upperText->text().startsWith(
        QStringLiteral("Well its simple, really...")));
    QTest::mouseClick(window.helpWindow()->Command1, Qt::LeftButton);
    EXPECT_FALSE(window.helpWindow()->isVisible());

    QTest::mouseClick(window.Command2, Qt::LeftButton);
    ASSERT_NE(window.aboutWindow(), nullptr);
    EXPECT_TRUE(window.aboutWindow()->isVisible());
    EXPECT_EQ(window.aboutWindow()->windowTitle(), QStringLiteral("About"));
    // The version may be on any label, so every QLabel child of About is searched.
    bool versionShown = false;
    for (const QLabel* label : window.aboutWindow()->findChildren<QLabel*>())
        versionShown =
            versionShown || label->text().contains(QStringLiteral("Version " QARN_VERSION));
    EXPECT_TRUE(versionShown);
    QTest::mouseClick(window.aboutWindow()->Command1, Qt::LeftButton);
    EXPECT_FALSE(window.aboutWindow()->isVisible());
    EXPECT_TRUE(window.isVisible());
}

// Under a dark desktop scheme the window takes the scheme's colours and every text stays readable,
// the white number boxes keeping their black digits; under the light scheme it looks as before.
TEST(FrmmainLooks, TextReadableUnderDarkAndLightSchemes) {
    // Saved because UseFixedLook replaces the application palette; it is restored at the end.
    const QPalette before = QApplication::palette();
    const QPalette dark = tools::DarkPalette();
    for (const bool isDark : {true, false}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        tools::UseFixedLook(isDark ? &dark : nullptr);
        ScriptedDialog dialog;
        Frmmain window{dialog};
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A pixel one in from the bottom-left corner must be the palette's window colour, showing
        // that the window takes the scheme's colours rather than fixed ones.
        EXPECT_EQ(tools::Picture(window).pixelColor(1, window.height() - 2),
                  QApplication::palette().color(QPalette::Window));
        // Each of these labels and the Help button must reach a contrast of at least 4.5 between
        // text and background.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 window.Label5, window.Label1, window.Label4, window.Label6, window.Command1})
            EXPECT_GE(tools::TextContrast(tools::Picture(*w)), 4.5)
                << w->objectName().toStdString();
        // The number box keeps its white background under both schemes.
        EXPECT_EQ(tools::Picture(*window.Label1).pixelColor(2, 2), QColor(Qt::white));
        for (QCheckBox* box :
             {window.Check_Hex_To_Clipboard, window.Check_websafecolors, window.Check1}) {
            // Only the caption area is measured, so the box's own frame doesn't count as text.
            EXPECT_GE(tools::TextContrast(tools::Picture(*box), tools::CaptionArea(box)), 4.5)
                << box->objectName().toStdString();
        }
    }
    QApplication::setPalette(before);
}
