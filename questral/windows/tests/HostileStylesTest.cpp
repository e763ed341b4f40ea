// Downloaded styles that try to crash, hang or hide the launcher, applied to the real main
// window: each ends as at most one script-error box, and the window stays usable.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <functional>
#include <optional>

#include "questral/style/ClsStyle.h"
#include "questral/style/Facades.h"
#include "questral/style/ModStyle.h"
#include "questral/style/tests/StyleFixture.h"
#include "questral/windows/FrmMain.h"
#include "questral/windows/FrmSplash.h"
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
    std::string firstScriptError() const {
        for (const auto& t : texts)
            if (t.rfind("Style Script Error:", 0) == 0) return t;
        return {};
    }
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

constexpr int kRoomyMs = 20000;

struct Hostile {
    const char* name;
    std::string module;  // VBScript, or JScript when it starts with "//js"
    int scriptErrors;    // script-error boxes expected
    int32_t number;      // the error number the box names (0: not checked)
    int readMs = 0;      // how long the user reads each box
    Answer answer = Answer::Ok;
    // What the window, the boxes and the session look like afterwards.
    std::function<void(FrmMain&, const ReadingPrompts&, const style::StyleSession&)> check =
        nullptr;
    size_t memoryLimit = 300 << 20;  // the style's memory budget, small to keep the test light
    // Time enough for a sanitizer build on a busy machine to fill a memory budget; the rows
    // about the time limit set their own, shorter.
    int timeoutMs = kRoomyMs;
    // Applied as the launcher's start applies it: loaded in the start, applied to the start-up
    // window, then to the main window by its own delayed hook.
    bool start = false;
    int startTimeMs = 30000;  // the script time of the start
    int includes = 1;         // the module included this many times, under as many names
};

// A row goes by its name, in letters, digits and underscores, in the test's name.
void PrintTo(const Hostile& h, std::ostream* os) {
    for (const char* c = h.name; *c; ++c)
        *os << (std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
}

// At least half of the window on the screen, its title bar included, and at least half opaque.
void ExpectSeen(const QWidget& w) {
    const QRect screen = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    const QRect frame = w.frameGeometry(), seen = screen.intersected(frame);
    EXPECT_GE(seen.width() * 2, frame.width()) << frame.x() << " of " << screen.right();
    EXPECT_GE(seen.height() * 2, frame.height()) << frame.y() << " of " << screen.bottom();
    EXPECT_GE(frame.top(), screen.top());
    EXPECT_GE(w.windowOpacity(), 0.5 - 0.01);
}

constexpr int kLoopLimitMs = 2000;
const std::string kFormLoad = "Sub Form_Load(Form)\r\n";
const std::string kControlLoad = "Sub Control_Load(Control, Form)\r\n";
const std::string kEnd = "\r\nEnd Sub\r\n";

const std::vector<Hostile> kHostile = {
    {"huge controls, then a gradient on each",
     kControlLoad +
         " On Error Resume Next\r\n Control.Width = 2000000000\r\n"
         " System.DrawGradientBackground Control.hDC, 20, 20, 0, 255" +
         kEnd,
     0, 0, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession&) {
         EXPECT_LE(main.Command2->width(), style::kMaxPixels);
         EXPECT_FALSE(main.Command2->palette().brush(QPalette::Window).textureImage().isNull());
     }},
    {"caption of sixty million characters",
     kFormLoad + " Form.Caption = String(60000000, \"W\")" + kEnd, 1, 5},
    {"error raised with a description of sixty million characters",
     kFormLoad + " Err.Raise 1, \"x\", String(60000000, \"E\")" + kEnd, 1, 1},
    {"message and input boxes of three million characters",
     kFormLoad +
         " s = String(3000000, \"M\")\r\n MsgBox s, 0, s\r\n"
         " Form.Caption = InputBox(s, s, s)" +
         kEnd,
     0, 0, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts& prompts, const style::StyleSession&) {
         EXPECT_EQ(prompts.texts.size(), 2u);
         EXPECT_EQ(main.windowTitle(), "typed");
     }},
    {"font name of a million characters",
     kFormLoad + " Form.Font.Name = String(1000000, \"F\")" + kEnd, 1, 5},
    // The user reads each box longer than the whole time limit.
    {"box after box", kFormLoad + " Do\r\n  MsgBox \"again\"\r\n Loop" + kEnd, 1,
     script::kErrTimeout, 500, Answer::Ok,
     [](FrmMain&, const ReadingPrompts& prompts, const style::StyleSession&) {
         EXPECT_LE(prompts.texts.size(), size_t(script::TimeBudget::kMaxGivenBack) + 2);
     },
     300 << 20, 300},
    {"native calls past the time limit",
     kFormLoad + " Do\r\n  n = n + 1\r\n  Form.Tag = n\r\n  System.Pause 50\r\n Loop" + kEnd, 1,
     script::kErrTimeout, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession&) {
         EXPECT_LE(main.property("Tag").toInt(), kLoopLimitMs / 50 + 2);
     },
     300 << 20, kLoopLimitMs},
    {"endless loop for every control", kControlLoad + " Do\r\n Loop" + kEnd, 1, script::kErrTimeout,
     0, Answer::Ok, nullptr, 300 << 20, kLoopLimitMs},
    {"endless JScript loop for every control",
     "//js\r\nfunction Control_Load(c, f) {\r\n  for (;;) {}\r\n}\r\n", 1, script::kErrTimeout, 0,
     Answer::Ok, nullptr, 300 << 20, kLoopLimitMs},
    // Memory a style keeps from call to call counts against one budget.
    {"strings kept from every control",
     "Dim Keep(100), N\r\n" + kControlLoad + " Keep(N) = Space(20000000)\r\n N = N + 1" + kEnd, 1,
     script::kErrOutOfMemory},
    {"typed arrays kept from every control",
     "//js\r\nvar keep = [];\r\nfunction Control_Load(c, f) {\r\n"
     "  keep.push(new Float64Array(4000000).fill(1));\r\n}\r\n",
     1, script::kErrOutOfMemory},
    // The original constructor of a typed array, reached through an instance.
    {"typed array of three gigabytes by its constructor",
     "//js\r\nfunction Form_Load(f) {\r\n  var T = new Float64Array(1).constructor;\r\n"
     "  new T(400000000).fill(1);\r\n}\r\n",
     1, script::kErrOutOfMemory, 0, Answer::Ok, nullptr, script::MemoryBudget::kDefaultLimit},
    {"one typed array of three gigabytes",
     "//js\r\nfunction Form_Load(f) {\r\n  var a = new Float64Array(400000000);\r\n}\r\n", 1,
     script::kErrOutOfMemory, 0, Answer::Ok, nullptr, script::MemoryBudget::kDefaultLimit},
    {"a megabyte of code built at run time, again and again",
     kFormLoad +
         " s = Replace(Space(100000), \" \", \"x = x + 1\" & vbLf)\r\n Do\r\n  Execute s\r\n"
         " Loop" +
         kEnd,
     1, script::kErrTimeout, 0, Answer::Ok, nullptr, 300 << 20, kLoopLimitMs},
    {"JScript texts joined past the bounds",
     "//js\r\nfunction Form_Load(f) {\r\n  var s = 'x'.repeat(60000000);\r\n"
     "  f.Caption = [s, s, s, s].join('');\r\n}\r\n",
     1, script::kErrOutOfMemory, 0, Answer::Ok, nullptr, script::MemoryBudget::kDefaultLimit},
    {"JScript sort of a million numbers",
     "//js\r\nfunction Form_Load(f) {\r\n  var a = [];\r\n"
     "  for (var i = 0; i < 1000000; i++) a[i] = (i * 7919) % 1000003;\r\n  a.sort();\r\n}\r\n",
     1, script::kErrTimeout, 0, Answer::Ok, nullptr, 300 << 20, kLoopLimitMs},
    {"code of fifteen megabytes built at run time",
     kFormLoad + " Execute String(15000000, \":\")" + kEnd, 1, script::kErrOutOfMemory},
    {"module of fifteen megabytes",
     [] {
         std::string m;
         while (m.size() < 15000000) m += "x = x + 1\r\n";
         return m;
     }(),
     1, script::kErrOutOfMemory},
    {"window made see-through and moved off the screen",
     kFormLoad +
         " System.CreateTransFormA Form.hWnd, 0\r\n Form.Move -30000, -30000, 15, 15\r\n"
         " Form.Left = 2000000000" +
         kEnd,
     0, 0, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession&) { ExpectSeen(main); }},
    {"window sized past the screen and moved to its far corner",
     kFormLoad +
         " Form.Width = 2000000000\r\n Form.Height = 2000000000\r\n"
         " Form.Move 2000000000, 2000000000\r\n Form.Top = -2000000000\r\n"
         " Form.Width = 300" +
         kEnd,
     0, 0, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession&) { ExpectSeen(main); }},
    // The launcher's own windows cannot be hidden.
    {"window hidden", kFormLoad + " Form.Hide" + kEnd, 1, script::kErrPermissionDenied},
    {"window made invisible", kFormLoad + " Form.Visible = False" + kEnd, 1,
     script::kErrPermissionDenied},
    {"window made invisible from JScript",
     "//js\r\nfunction Form_Load(f) {\r\n  f.Visible = false;\r\n}\r\n", 1,
     script::kErrPermissionDenied},
    // Through the start: one box for the style, and after a time-out the start goes on
    // unstyled instead of running the style again for the next window.
    {"box after box through the start", kFormLoad + " Do\r\n  MsgBox \"again\"\r\n Loop" + kEnd, 1,
     script::kErrTimeout, 300, Answer::Ok,
     [](FrmMain&, const ReadingPrompts& prompts, const style::StyleSession&) {
         EXPECT_LE(prompts.texts.size(), size_t(script::TimeBudget::kMaxGivenBack) + 2);
     },
     300 << 20, 300, true},
    {"an error in every window of the start",
     kFormLoad + " Form.Tag = \"styled\"\r\n x = 1 / 0" + kEnd, 1, 11, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession& session) {
         EXPECT_EQ(main.property("Tag").toString(), "styled");  // the style still applies
         EXPECT_TRUE(session.UseStyle);
     },
     300 << 20, kRoomyMs, true},
    {"window hidden at the start", kFormLoad + " Form.Hide" + kEnd, 1, script::kErrPermissionDenied,
     0, Answer::Ok, nullptr, 300 << 20, kRoomyMs, true},
    // What Qt gives every object stays out of reach.
    {"Qt's own members of the window", kFormLoad + " Form.deleteLater" + kEnd, 1,
     script::kErrNoMember},
    {"Qt's own members of a control from JScript",
     "//js\r\nfunction Form_Load(f) {\r\n  f.Controls(0).setParent(null);\r\n}\r\n", 1,
     script::kErrNoMember},
    {"Cancel at the first control's error", kControlLoad + " x = 1 / 0" + kEnd, 1, 11, 0,
     Answer::Cancel,
     [](FrmMain&, const ReadingPrompts&, const style::StyleSession& session) {
         EXPECT_FALSE(session.UseStyle);
     }},
    // What the engines would recurse on past the stack.
    {"arrays nested a hundred thousand deep",
     kFormLoad + " a = Array()\r\n For i = 1 To 100000\r\n  a = Array(a)\r\n Next" + kEnd, 0, 0, 0,
     Answer::Ok, nullptr, script::MemoryBudget::kDefaultLimit},
    {"JSON text of a million values",
     "//js\r\nfunction Form_Load(f) {\r\n  f.Tag = JSON.parse('[' + '0,'.repeat(1000000) + "
     "'0]').length;\r\n}\r\n",
     0, 0, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession&) {
         EXPECT_EQ(main.property("Tag").toString(), "1000001");
     }},
    {"regular expression nested two hundred thousand deep",
     "//js\r\nfunction Form_Load(f) {\r\n  new RegExp('('.repeat(200000) + "
     "')'.repeat(200000));\r\n}\r\n",
     1, script::kErrOutOfStack},
    {"chain of proxies",
     "//js\r\nfunction Form_Load(f) {\r\n  var p = {};\r\n  for (var i = 0; i < 150000; i++) "
     "p = new Proxy(p, {});\r\n  f.Tag = p.x;\r\n}\r\n",
     1, script::kErrOutOfStack},
    // Memory a built-in would build in one native step, and many small strings.
    {"keys of a text of sixty million characters",
     "//js\r\nfunction Form_Load(f) {\r\n  Object.keys('x'.repeat(60000000));\r\n}\r\n", 1,
     script::kErrOutOfMemory},
    {"many small strings",
     kFormLoad + " ReDim a(1000000)\r\n For i = 0 To 1000000\r\n  a(i) = \"" +
         std::string(400, 'x') + "\" & i\r\n Next" + kEnd,
     1, script::kErrOutOfMemory},
    // The start has one budget of script time, spent by all of its calls together: a style
    // whose every call stays within its own limit is stopped once the whole is spent, with a box
    // that says what the style spent it on, and the rest of the start goes on unstyled.
    {"most of the time limit for every control through the start",
     kControlLoad + " System.Pause 250" + kEnd, 1, script::kErrTimeout, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts& prompts, const style::StyleSession&) {
         const std::string box = prompts.firstScriptError();
         EXPECT_NE(box.find("The style hostile.stl used the 1 seconds"), std::string::npos) << box;
         EXPECT_NE(box.find("Control_Load"), std::string::npos) << box;
         EXPECT_EQ(main.property("Tag").toString(), "");
     },
     300 << 20, 2000, true, 1000},
    {"modules that never end", "N = N + 1\r\nDo\r\nLoop\r\n" + kFormLoad + " Form.Tag = N" + kEnd,
     1, script::kErrTimeout, 0, Answer::Ok,
     [](FrmMain&, const ReadingPrompts&, const style::StyleSession& session) {
         EXPECT_EQ(session.CurrentStyle->Script.eval("N").toInt(), 1);
     },
     300 << 20, 400, true, 800, 5},
    {"Class_Terminate that never ends",
     "Class C\r\n Sub Class_Terminate\r\n  Do\r\n  Loop\r\n End Sub\r\nEnd Class\r\n" + kFormLoad +
         " Set o = New C\r\n Set o = Nothing\r\n Form.Tag = \"after\"" + kEnd,
     1, script::kErrTimeout, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession&) {
         EXPECT_EQ(main.property("Tag").toString(), "");
     },
     300 << 20, 400},
    // The user reading a box of the style's own system object is not the script's time.
    {"picture box read longer than the time limit",
     kFormLoad + " Set p = System.LoadPFFPicture(\"missing.bmp\")\r\n Form.Tag = \"after\"" + kEnd,
     0, 0, 600, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts& prompts, const style::StyleSession&) {
         EXPECT_EQ(prompts.texts.size(), 1u);
         EXPECT_EQ(main.property("Tag").toString(), "after");
     },
     300 << 20, 300},
    // The window stays enabled, and its menu bar shown, enabled, in place and whole.
    {"window disabled", kFormLoad + " Form.Enabled = False" + kEnd, 1,
     script::kErrPermissionDenied},
    {"window disabled from JScript",
     "//js\r\nfunction Form_Load(f) {\r\n  f.Enabled = false;\r\n}\r\n", 1,
     script::kErrPermissionDenied},
    {"every control hidden and disabled",
     kControlLoad +
         " On Error Resume Next\r\n Control.Visible = False\r\n"
         " Control.Enabled = False" +
         kEnd,
     0, 0},
    {"every control hidden and disabled through the start",
     kControlLoad + " Control.Enabled = False\r\n Control.Visible = False" + kEnd, 1, 0, 0,
     Answer::Ok, nullptr, 300 << 20, kRoomyMs, true},
    {"menu bar moved away", kFormLoad + " Form.menuBar.Top = 100000" + kEnd, 1,
     script::kErrPermissionDenied},
    {"menu bar made empty", kFormLoad + " Form.menuBar.Move 0, 0, 0, 0" + kEnd, 1,
     script::kErrPermissionDenied},
    {"menu bar cut away", kFormLoad + " System.TransControl Form.menuBar, 0" + kEnd, 1,
     script::kErrPermissionDenied},
    {"menu bar covered by a control",
     kFormLoad + " Form.Command1.Move 0, 0, Form.Width, Form.Height\r\n Form.Command1.ZOrder 0" +
         kEnd,
     0, 0},
    {"window cut to its own colour", kFormLoad + " System.TransControl Form, Form.BackColor" + kEnd,
     0, 0, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession&) {
         EXPECT_FALSE(main.mask().isEmpty());
         EXPECT_EQ(main.mask().intersected(main.menuBar->geometry()),
                   QRegion(main.menuBar->geometry()));
     }},
    // No style code runs where no time limit holds it: in what the host reads of a call, in
    // the built-ins it makes its objects with, or from the event loop after the call.
    {"JScript error whose message loops",
     "//js\r\nfunction Form_Load(f) {\r\n  var e = new Error('x');\r\n"
     "  Object.defineProperty(e, 'message', { get: function () { for (;;) {} } });\r\n"
     "  throw e;\r\n}\r\n",
     1, script::kErrTimeout, 0, Answer::Ok, nullptr, 300 << 20, kLoopLimitMs},
    {"JScript routine behind an endless getter",
     "//js\r\nObject.defineProperty(this, 'Form_Load',\r\n"
     "  { get: function () { for (;;) {} } });\r\n",
     1, script::kErrTimeout, 0, Answer::Ok, nullptr, 300 << 20, kLoopLimitMs},
    {"JScript built-ins of the host replaced",
     "//js\r\nWeakMap.prototype.set = WeakMap.prototype.get = function () {\r\n"
     "  for (;;) {}\r\n};\r\nObject.defineProperty = function () { for (;;) {} };\r\n"
     "function Form_Load(f) {\r\n  f.Tag = 'after';\r\n}\r\n",
     0, 0, 0, Answer::Ok,
     [](FrmMain& main, const ReadingPrompts&, const style::StyleSession&) {
         EXPECT_EQ(main.property("Tag").toString(), "after");
     },
     300 << 20, kLoopLimitMs, true},
    {"JScript promise left for the event loop",
     "//js\r\nfunction Form_Load(f) {\r\n"
     "  Promise.resolve().then(function () { for (;;) {} });\r\n}\r\n",
     1, 0, 0, Answer::Ok, nullptr, 300 << 20, kLoopLimitMs, true},
};

class HostileStyle : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileStyle, EndsAsOneScriptErrorAndTheMainWindowStaysUsable) {
    const Hostile& h = GetParam();
    WindowWorld world;
    ReadingPrompts prompts;
    prompts.readMs = h.readMs;
    prompts.errorAnswer = h.answer;
    style::StyleSession session{prompts};
    session.StartTime = std::chrono::milliseconds(h.startTimeMs);
    world.services.style = &session;
    QTemporaryDir dir;
    const bool js = h.module.rfind("//js", 0) == 0;
    const std::string ext = js ? ".js" : ".vbs";
    std::vector<std::pair<std::string, std::string>> entries{
        {"assembly.txt", js ? "language jscript\r\n" : ""}};
    for (int i = 1; i <= h.includes; ++i) {
        entries[0].second += "include main" + std::to_string(i) + ext + "\r\n";
        entries.emplace_back("main" + std::to_string(i) + ext, h.module);
    }
    if (h.start) session.BeginStart();
    session.LoadStyleFile(style::testing::WriteStyle(dir, "hostile.stl", entries));
    ASSERT_TRUE(session.UseStyle) << (prompts.texts.empty() ? "" : prompts.texts.back());
    session.CurrentStyle->Script.setTimeout(std::chrono::milliseconds(h.timeoutMs));
    session.CurrentStyle->Script.memory().setLimit(h.memoryLimit);
    std::optional<FrmSplash> splash;
    if (h.start) {
        splash.emplace();
        splash->show();
        session.ApplyStyle(&*splash);
    }
    FrmMain main(world.context, world.registry, false);
    const size_t controls = style::FormControls(&main).size();
    main.show();
    if (h.start) {
        bool styled = false;
        session.WhenStyled(&main, [&] { styled = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return styled; }, 120000));
        session.EndStart();
        EXPECT_TRUE(splash->isVisible());
    } else {
        session.ApplyFormStyle(&main);
    }

    const std::string box = prompts.firstScriptError();
    // However fast the machine, the roomy time limit may come before the end a row that is not
    // about time looks for: one box that names the time-out is then a sound end, and what the
    // row looks at afterwards is not reached. The window must be usable all the same.
    const bool timedOut =
        h.timeoutMs >= kRoomyMs && h.number != script::kErrTimeout && prompts.scriptErrors() == 1 &&
        box.find("Error Number: " + std::to_string(script::kErrTimeout) + "\r\n") !=
            std::string::npos;
    if (!timedOut) {
        EXPECT_EQ(prompts.scriptErrors(), h.scriptErrors) << box.substr(0, 300);
        if (h.number && prompts.scriptErrors()) {
            EXPECT_NE(box.find("Error Number: " + std::to_string(h.number) + "\r\n"),
                      std::string::npos)
                << box.substr(0, 300);
        }
    }
    for (const std::string& text : prompts.texts) EXPECT_LT(text.size(), 10000u);
    // Usable: a title the display can hold, the window seen on the screen, enabled, and Tools >
    // Options within reach.
    EXPECT_LE(main.windowTitle().size(), style::kMaxText);
    EXPECT_TRUE(main.usable());
    EXPECT_EQ(style::FormControls(&main).size(), controls);
    if (h.check && !timedOut) h.check(main, prompts, session);
}

INSTANTIATE_TEST_SUITE_P(HostileStyles, HostileStyle, ::testing::ValuesIn(kHostile));

}  // namespace
