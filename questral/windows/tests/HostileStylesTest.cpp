// Downloaded styles that try to crash, hang or hide the launcher, applied to the real main
// window: each ends as at most one script-error box, and the window stays usable.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <functional>

#include "questral/style/ClsStyle.h"
#include "questral/style/Facades.h"
#include "questral/style/ModStyle.h"
#include "questral/style/tests/StyleFixture.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/tests/WindowWorld.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

// Boxes answered as a user would: each one read for a while, then OK (or Cancel for the
// script-error box when asked to).
class ReadingPrompts final : public platform::Prompts {
public:
    int readMs = 0;
    Answer errorAnswer = Answer::Ok;
    std::vector<std::string> texts;
    int scriptErrors() const {
        int n = 0;
        for (const auto& t : texts) n += t.rfind("Style Script Error:", 0) == 0;
        return n;
    }

protected:
    Answer doMessage(const std::string& text, platform::Buttons, platform::Icon,
                     const std::string& title) override {
        texts.push_back(text);
        texts.back() += title;
        if (readMs) QThread::msleep(static_cast<unsigned long>(readMs));
        return text.rfind("Style Script Error:", 0) == 0 ? errorAnswer : Answer::Ok;
    }
    std::optional<std::string> doInput(const std::string& prompt, const std::string& title,
                                       const std::string& initial) override {
        texts.push_back(prompt + title + initial);
        return std::string("typed");
    }
    std::optional<std::string> doPassword(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> doOpenFile(const std::string&, const std::string&,
                                          const std::vector<platform::FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::string> doSaveFile(const std::string&, const std::string&,
                                          const std::vector<platform::FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::string> doChooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

struct Hostile {
    const char* name;
    std::string module;   // VBScript, or JScript when it starts with "//js"
    int scriptErrors;     // script-error boxes expected
    int32_t number;       // the error number the box names (0: not checked)
    int readMs = 0;       // how long the user reads each box
    Answer answer = Answer::Ok;
    std::function<void(FrmMain&, const ReadingPrompts&)> check = nullptr;
};

const std::string kFormLoad = "Sub Form_Load(Form)\r\n";
const std::string kControlLoad = "Sub Control_Load(Control, Form)\r\n";
const std::string kEnd = "\r\nEnd Sub\r\n";

TEST(HostileStyles, EachEndsAsOneScriptErrorAndTheMainWindowStaysUsable) {
    const Hostile styles[] = {
        {"huge controls, then a gradient on each",
         kControlLoad + " On Error Resume Next\r\n Control.Width = 2000000000\r\n"
                        " System.DrawGradientBackground Control.hDC, 20, 20, 0, 255" + kEnd,
         0, 0, 0, Answer::Ok,
         [](FrmMain& main, const ReadingPrompts&) {
             EXPECT_LE(main.Command2->width(), style::kMaxPixels);
             EXPECT_FALSE(
                 main.Command2->palette().brush(QPalette::Window).textureImage().isNull());
         }},
        {"caption of sixty million characters",
         kFormLoad + " Form.Caption = String(60000000, \"W\")" + kEnd, 1, 5},
        {"error raised with a description of sixty million characters",
         kFormLoad + " Err.Raise 1, \"x\", String(60000000, \"E\")" + kEnd, 1, 1},
        {"message and input boxes of sixty million characters",
         kFormLoad + " s = String(60000000, \"M\")\r\n MsgBox s, 0, s\r\n"
                     " Form.Caption = InputBox(s, s, s)" + kEnd,
         0, 0, 0, Answer::Ok,
         [](FrmMain& main, const ReadingPrompts& prompts) {
             EXPECT_EQ(prompts.texts.size(), 2u);
             EXPECT_EQ(main.windowTitle(), "typed");
         }},
        {"font name of a million characters",
         kFormLoad + " Form.Font.Name = String(1000000, \"F\")" + kEnd, 1, 5},
    };
    for (const Hostile& h : styles) {
        SCOPED_TRACE(h.name);
        WindowWorld world;
        ReadingPrompts prompts;
        prompts.readMs = h.readMs;
        prompts.errorAnswer = h.answer;
        style::SetStylePrompts(&prompts);
        QTemporaryDir dir;
        const bool js = h.module.rfind("//js", 0) == 0;
        style::LoadStyleFile(style::testing::WriteStyle(
            dir, "hostile.stl",
            {{"assembly.txt", js ? "language jscript\r\ninclude main.js" : "include main.vbs"},
             {js ? "main.js" : "main.vbs", h.module}}));
        ASSERT_TRUE(style::UseStyle);
        style::CurrentStyle->Script.setTimeout(std::chrono::milliseconds(300));
        FrmMain main(world.context, world.registry, false);
        const QString title = main.windowTitle();
        main.show();
        style::ApplyFormStyle(&main);

        EXPECT_EQ(prompts.scriptErrors(), h.scriptErrors);
        if (h.number && prompts.scriptErrors()) {
            EXPECT_NE(prompts.texts.back().find("Error Number: " + std::to_string(h.number) +
                                                "\r\n"),
                      std::string::npos)
                << prompts.texts.back().substr(0, 300);
        }
        for (const std::string& text : prompts.texts) EXPECT_LT(text.size(), 10000u);
        // Usable: a title the display can hold, and the window seen on the screen.
        EXPECT_LE(main.windowTitle().size(), style::kMaxText);
        EXPECT_TRUE(main.isVisible());
        if (h.check) h.check(main, prompts);
        style::UnloadStyle();
        style::SetStylePrompts(nullptr);
    }
}

}  // namespace
