// The System object's pixels, shapes, pictures, sounds and waits.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <QtEndian>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/ModStyle.h"
#include "questral/style/Shapes.h"
#include "questral/style/Wave.h"
#include "questral/style/tests/StyleFixture.h"

namespace questral::style {
namespace {

QRgb rgbOf(int r, int g, int b) { return qRgb(r, g, b); }

TEST(Shapes, GradientRowsRunFromTopColourToBottomColour) {
    const QImage g =
        GradientImage(3, 5, 0x000000 | 200, 0x00FF0000 | 0x0000A0 * 0);  // red 200 -> blue 255
    ASSERT_EQ(g.size(), QSize(3, 5));
    EXPECT_EQ(g.pixel(0, 0), rgbOf(200, 0, 0));
    EXPECT_EQ(g.pixel(2, 4), rgbOf(0, 0, 255));
    EXPECT_EQ(g.pixel(1, 2), rgbOf(100, 0, 127));
    for (int y = 1; y < 5; ++y) {
        EXPECT_LE(qRed(g.pixel(0, y)), qRed(g.pixel(0, y - 1)));
        EXPECT_GE(qBlue(g.pixel(0, y)), qBlue(g.pixel(0, y - 1)));
        EXPECT_EQ(g.pixel(0, y), g.pixel(2, y));
    }
    EXPECT_TRUE(GradientImage(0, 0, 0, 0).isNull());
}

QByteArray wave(int channels, int rate, int bits, int dataBytes, int format = 1) {
    QByteArray b("RIFF\0\0\0\0WAVEfmt ", 16);
    auto u32 = [&](uint32_t v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    auto u16 = [&](uint16_t v) {
        char c[2];
        qToLittleEndian(v, c);
        b.append(c, 2);
    };
    u32(16);
    u16(static_cast<uint16_t>(format));
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * bits / 8));
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(static_cast<uint16_t>(bits));
    b.append("data");
    u32(static_cast<uint32_t>(dataBytes));
    b.append(QByteArray(std::max(0, dataBytes), '\0'));
    return b;
}

TEST(Wave, PlainPcmIsReadAndEverythingElseRefused) {
    const auto ok = ParseWave(wave(1, 22050, 16, 4410));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->durationMs(), 100);
    EXPECT_FALSE(ParseWave(wave(1, 22050, 16, 4410, 3)));  // float samples
    EXPECT_FALSE(ParseWave(wave(6, 22050, 16, 10)));
    EXPECT_FALSE(ParseWave(wave(1, 22050, 12, 10)));
    QByteArray truncated = wave(1, 22050, 16, 4410);
    truncated.chop(100);
    EXPECT_FALSE(ParseWave(truncated));
    EXPECT_FALSE(ParseWave("RIFF"));
    EXPECT_FALSE(ParseWave(QByteArray(64, 'x')));
}

class System : public ::testing::Test {
protected:
    void load(const std::string& module,
              std::vector<std::pair<std::string, std::string>> more = {}) {
        more.push_back({"assembly.txt", "include main.vbs"});
        more.push_back({"main.vbs", module});
        session.LoadStyleFile(testing::WriteStyle(dir, "s.stl", more));
        ASSERT_TRUE(session.UseStyle)
            << (prompts.asked().empty() ? "" : prompts.asked().back().text);
    }
    QTemporaryDir dir;
    platform::FakePrompts prompts;
    StyleSession session{prompts};
};

TEST_F(System, GradientBackgroundPaintsTheWindow) {
    load(
        "Sub Form_Load(Form)\r\n System.DrawGradientBackground Form.hDC, 40, 30, RGB(255, 0, 0), "
        "RGB(0, 0, 255)\r\nEnd Sub");
    QWidget w;
    w.setObjectName("frmgrad");
    w.resize(40, 30);
    session.ApplyFormStyle(&w);
    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(5, 29) & 0xFFFFFF, 0x0000FFu);
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(System, HandlesNameOnlyOurOwnWindows) {
    load(
        "Sub Form_Load(Form)\r\n Form.Caption = CStr(System.CreateTransFormA(Form.hWnd, 128)) & "
        "CStr(System.CreateTransFormA(Form.hWnd + 7777, 10))\r\nEnd Sub\r\n"
        "Sub Control_Load(C, F)\r\n System.DrawGradientBackground 123456, 10, 10, 0, 0\r\nEnd Sub");
    QWidget w;
    w.setObjectName("frmtrans");
    (new QLabel("x", &w))->setObjectName("Label1");
    prompts.push(platform::Answer::Ok);
    prompts.push(platform::Answer::Ok);
    session.ApplyFormStyle(&w);
    EXPECT_EQ(w.windowTitle(), "TrueFalse");
    EXPECT_NEAR(w.windowOpacity(), 128 / 255.0, 0.01);
    ASSERT_GE(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.asked()[0].text,
              "Special function Error: 'CreateTransFormA' 5 Invalid procedure call or argument");
    EXPECT_NE(prompts.asked()[1].text.find("Error Number: 5\r\n"), std::string::npos);
}

// A handle names a window only in the session that gave it out: another session's style (another
// run or test in the same process) cannot reach the first one's windows by their numbers.
TEST_F(System, HandlesAndFacadesBelongToTheirSession) {
    load("Sub Form_Load(Form)\r\n Form.Caption = CStr(Form.hWnd)\r\nEnd Sub");
    QWidget mine;
    mine.setObjectName("frmmine");
    session.ApplyFormStyle(&mine);
    const std::string handle = mine.windowTitle().toStdString();
    ASSERT_FALSE(handle.empty());
    QWidget theirs;
    theirs.setObjectName("frmtheirs");
    {
        platform::FakePrompts otherPrompts;
        StyleSession other{otherPrompts};
        other.LoadStyleFile(testing::WriteStyle(
            dir, "other.stl",
            {{"assembly.txt", "include o.vbs"},
             {"o.vbs", "Sub Form_Load(Form)\r\n Form.Caption = CStr(System.CreateTransFormA(" +
                           handle + ", 10))\r\nEnd Sub"}}));
        ASSERT_TRUE(other.UseStyle);
        otherPrompts.push(platform::Answer::Ok);
        other.ApplyFormStyle(&theirs);
        EXPECT_EQ(theirs.windowTitle(), "False");
        EXPECT_EQ(theirs.findChildren<ControlFacade*>().size(), 1);
    }
    EXPECT_EQ(mine.windowOpacity(), 1.0);
    // The window that outlived the other session keeps nothing of it.
    EXPECT_TRUE(theirs.findChildren<ControlFacade*>().isEmpty());
    EXPECT_EQ(mine.findChildren<ControlFacade*>().size(), 1);
}

TEST_F(System, PicturesComeFromTheArchiveOnceAndShapeTheirControl) {
    // A 20x20 BMP: a filled circle on magenta.
    QImage pic(20, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            pic.setPixel(x, y,
                         (x - 10) * (x - 10) + (y - 10) * (y - 10) < 64 ? qRgb(0, 90, 200)
                                                                        : qRgb(255, 0, 255));
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    pic.save(&buf, "BMP");
    load(
        "Sub Control_Load(C, F)\r\n Set P = System.LoadPFFPicture(\"round.bmp\")\r\n Set C.Picture "
        "= P\r\n"
        " C.Tag = CStr(P Is System.LoadPFFPicture(\"ROUND.BMP\"))\r\n System.TransControl C, "
        "-1\r\nEnd Sub",
        {{"round.bmp", bmp.toStdString()}});
    QWidget w;
    w.setObjectName("frmpic");
    auto* label = new QLabel(&w);
    label->setObjectName("Image1");
    label->setGeometry(0, 0, 20, 20);
    label->setContentsMargins(0, 0, 0, 0);
    session.ApplyFormStyle(&w);
    EXPECT_TRUE(prompts.asked().empty()) << prompts.asked().front().text;
    EXPECT_EQ(label->property("Tag").toString(), "True");  // cached per style
    EXPECT_FALSE(label->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(label->mask().contains(QPoint(10, 10)));
}

TEST_F(System, PauseAndSoundsSpendTheCallsBudget) {
    load(
        "Sub Form_Load(F)\r\n System.Pause \"soon\"\r\n System.Pause 20\r\n System.PlaySoundFile "
        "\"beep.wav\"\r\n"
        " System.PlaySoundFile \"none.wav\"\r\nEnd Sub\r\n"
        "Sub Control_Load(C, F)\r\n System.Pause 100000\r\nEnd Sub",
        {{"beep.wav", wave(1, 8000, 8, 800).toStdString()}});
    std::vector<int> played;
    session.CurrentStyle->sSystem->player = [&](const QByteArray&, int limit) {
        played.push_back(limit);
    };
    session.CurrentStyle->Script.setTimeout(std::chrono::milliseconds(300));
    QWidget w;
    w.setObjectName("frmwait");
    (new QLabel(&w))->setObjectName("Label1");
    prompts.push(platform::Answer::Ok);
    prompts.push(platform::Answer::Ok);
    QElapsedTimer t;
    t.start();
    session.ApplyFormStyle(&w);
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(played, std::vector<int>{100});
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.asked()[0].text, "Sound file none.wav not found!");
    EXPECT_NE(prompts.asked()[1].text.find("Error Number: -2147467260\r\n"), std::string::npos)
        << prompts.asked()[1].text;
}

}  // namespace
}  // namespace questral::style
