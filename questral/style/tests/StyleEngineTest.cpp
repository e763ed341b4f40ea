// The style engine end to end: styles written by our PFF writer, loaded, applied to small
// windows, with every box answered by scripted prompts.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/script/ScriptHost.h"
#include "questral/style/ClsStyle.h"
#include "questral/style/ModStyle.h"
#include "questral/style/tests/StyleFixture.h"

namespace questral::style {
namespace {

using testing::WriteStyle;

const char* kRecorder =
    "Dim Log\r\n"
    "Sub Form_Load(Form)\r\n  Log = \"F:\" & Form.Name\r\nEnd Sub\r\n"
    "Sub Control_Load(Control, Form)\r\n"
    "  Log = Log & \"|\" & TypeName(Control) & \":\" & Control.Name\r\n"
    "  Form.Caption = Log\r\nEnd Sub\r\n";

// A small window with a control inside a container, a timer and a menu item.
struct SmallWindow {
    SmallWindow() {
        w.setObjectName("frmtest");
        w.resize(200, 120);
        (new QPushButton("Go", &w))->setObjectName("Command1");
        auto* frame = new QGroupBox("Frame", &w);
        frame->setObjectName("Frame1");
        frame->setGeometry(10, 40, 120, 60);
        (new QLabel("Text", frame))->setObjectName("Label1");
        (new QTimer(&w))->setObjectName("Timer1");
        (new QAction("File", &w))->setObjectName("mnu_file");
    }
    QWidget w;
};

// Marks the running call's time budget used up when the script sets the window's Tag: the budget
// runs out inside that call to the launcher however long the script took to get there, as it
// would on a machine slow enough.
class BudgetEndsAtTag final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "Tag")
            if (questral::script::TimeBudget* budget = questral::script::TimeBudget::current())
                budget->exhaust();
        return false;
    }
};

class StyleEngine : public ::testing::Test {
protected:
    std::string style(const std::string& file,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
        return WriteStyle(dir, file, entries);
    }
    std::string lastBox() const {
        return prompts.asked().empty() ? std::string() : prompts.asked().back().text;
    }

    QTemporaryDir dir;
    platform::FakePrompts prompts;
    StyleSession session{prompts};
};

TEST_F(StyleEngine, FormLoadRunsForTheWindowThenEachControlInOrder) {
    session.LoadStyleFile(
        style("rec.stl", {{"assembly.txt", "include rec.vbs\r\n"}, {"rec.vbs", kRecorder}}));
    ASSERT_TRUE(session.UseStyle);
    SmallWindow win;
    session.ApplyStyle(&win.w);
    EXPECT_EQ(
        win.w.windowTitle().toStdString(),
        "F:frmtest|CommandButton:Command1|Frame:Frame1|Label:Label1|Timer:Timer1|Menu:mnu_file");
    EXPECT_TRUE(prompts.asked().empty()) << lastBox();
}

TEST_F(StyleEngine, ManifestTextsAndLanguageReachTheStyle) {
    session.LoadStyleFile(
        style("m.stl", {{"assembly.txt",
                         "Designer Ann SMITH\nsitelink http://a.invalid\nversion 3\n"
                         "language jscript\ninclude m.js"},
                        {"m.js", "function Form_Load(f) { f.Caption = 'js ' + f.Name; }"}}));
    ASSERT_TRUE(session.UseStyle);
    EXPECT_EQ(session.CurrentStyle->StyleDesigner, "ann smith");
    EXPECT_EQ(session.CurrentStyle->StyleSiteLink, "http://a.invalid");
    EXPECT_EQ(session.CurrentStyle->StyleVersion, "3");
    SmallWindow win;
    session.ApplyStyle(&win.w);
    EXPECT_EQ(win.w.windowTitle(), "js frmtest");
}

TEST_F(StyleEngine, BadStylesAreRefusedAndTheWorkingStyleStays) {
    session.LoadStyleFile(
        style("good.stl", {{"assembly.txt", "include rec.vbs"}, {"rec.vbs", kRecorder}}));
    ClsStyle* good = session.CurrentStyle.get();
    ASSERT_TRUE(session.UseStyle);

    const std::string notArchive = dir.filePath("text.stl").toStdString();
    {
        QFile f(QString::fromStdString(notArchive));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no archive at all");
    }
    session.LoadStyleFile(notArchive);
    EXPECT_EQ(lastBox(), "Unable to open " + notArchive);
    session.LoadStyleFile(dir.filePath("missing.stl").toStdString());
    EXPECT_EQ(lastBox(), "unable to load " + dir.filePath("missing.stl").toStdString());
    session.LoadStyleFile(style("empty.stl", {{"assembly.txt", std::string(1, '\0')}}));
    EXPECT_EQ(session.CurrentStyle.get(), good);
    EXPECT_TRUE(session.UseStyle);

    // A manifest-less archive loads, with a warning, and styles nothing.
    session.LoadStyleFile(style("bare.stl", {{"other.txt", "x"}}));
    EXPECT_EQ(lastBox(), "Warning assembly.txt file not found");
    EXPECT_NE(session.CurrentStyle.get(), good);
    EXPECT_TRUE(session.UseStyle);
}

TEST_F(StyleEngine, ScriptErrorsShowOneBoxNamingFileLineAndColumn) {
    struct Case {
        const char* name;
        std::string module;
        std::vector<std::string> expected;  // lines the box must hold
        const char* file = "main.vbs";
        bool endsAtTag = false;  // the budget runs out in the script's first setting of Tag
    } cases[] = {
        {"syntax",
         "Sub Form_Load(Form)\r\n  x = (1 +\r\nEnd Sub",
         {"File Name: main.vbs", "Line: 2", "Error Number: 1023", "Code: x = (1 +"}},
        {"runtime",
         "Sub Form_Load(Form)\r\n  x = 1\r\n  y = x / 0\r\nEnd Sub",
         {"File Name: main.vbs", "Line: 3", "Colum: 2", "Error Number: 11",
          "Description: Division by zero"}},
        {"runtime in a second module",
         "Sub Form_Load(Form)\r\n  Helper\r\nEnd Sub",
         {"File Name: helper.vbs", "Line: 2", "Code: Err.Raise 5"}},
        {"JScript runtime",
         "function Form_Load(f) {\r\n  var x = null;\r\n  x.y = 1;\r\n}",
         {"File Name: main.js", "Line: 3", "Code: x.y = 1;"},
         "main.js"},
        // A time-out tells the place the script was at when it last reached the launcher, or
        // else the routine that ran.
        {"JScript time-out",
         "function Form_Load(f) {\r\n  var n = 0;\r\n  for (;;) f.Tag = n++;\r\n}",
         {"File Name: main.js", "Line: 3", "Error Number: -2147467260",
          "Code: for (;;) f.Tag = n++;"},
         "main.js",
         true},
        {"JScript time-out without the launcher",
         "function Form_Load(f) {\r\n  for (;;) {}\r\n}",
         {"File Name: main.js", "Line: 1", "Code: function Form_Load(f) {"},
         "main.js"},
        {"file",
         "Sub Form_Load(Form)\r\n  Set fs = CreateObject(\"Scripting.FileSystemObject\")\r\nEnd "
         "Sub",
         {"Line: 2", "Error Number: 429"}},
        {"window",
         "Sub Form_Load(Form)\r\n  Form.Parent.Caption = \"x\"\r\nEnd Sub",
         {"Line: 2", "Error Number: 438"}},
        {"endless",
         "Sub Form_Load(Form)\r\n  Do\r\n  Loop\r\nEnd Sub",
         {"Line: 2", "Error Number: -2147467260"}},
    };
    for (const Case& c : cases) {
        prompts.push(platform::Answer::Ok);
        prompts.push(platform::Answer::Ok);
        const bool js = std::string(c.file) == "main.js";
        session.LoadStyleFile(
            style(std::string(c.name) + ".stl",
                  {{"assembly.txt", js ? "language jscript\r\ninclude main.js"
                                       : "include main.vbs\r\ninclude helper.vbs"},
                   {c.file, c.module},
                   {"helper.vbs", "Sub Helper()\r\n  Err.Raise 5\r\nEnd Sub"}}));
        ASSERT_TRUE(session.UseStyle) << c.name;
        // A limit of 200 ms could end that script before it reached the launcher at all.
        session.CurrentStyle->Script.setTimeout(c.endsAtTag ? std::chrono::minutes(1)
                                                            : std::chrono::milliseconds(200));
        SmallWindow win;
        BudgetEndsAtTag endsAtTag;
        if (c.endsAtTag) win.w.installEventFilter(&endsAtTag);
        session.ApplyStyle(&win.w);
        ASSERT_FALSE(prompts.asked().empty()) << c.name;
        const std::string box = lastBox();
        EXPECT_EQ(box.rfind("Style Script Error:\r\n", 0), 0u) << c.name << box;
        for (const std::string& line : c.expected)
            EXPECT_NE(box.find(line + "\r\n"), std::string::npos) << c.name << ": " << line << "\n"
                                                                  << box;
        EXPECT_EQ(prompts.asked().back().buttons, platform::Buttons::OkCancel);
        EXPECT_TRUE(session.UseStyle) << c.name;  // OK goes on with the style
    }
}

TEST_F(StyleEngine, CancelTurnsStylesOff) {
    prompts.push(platform::Answer::Cancel);
    session.LoadStyleFile(style(
        "missing-module.stl",
        {{"assembly.txt", "include nothere.vbs\r\ninclude rec.vbs"}, {"rec.vbs", kRecorder}}));
    EXPECT_NE(lastBox().find("Description: Including the file nothere.vbs failed!\r\n"),
              std::string::npos);
    EXPECT_FALSE(session.UseStyle);
    ASSERT_EQ(prompts.asked().size(), 1u);  // the load ended at the Cancel

    session.LoadStyleFile(
        style("rt.stl", {{"assembly.txt", "include rt.vbs"},
                         {"rt.vbs", "Sub Control_Load(C, F)\r\n x = 1 / 0\r\nEnd Sub"}}));
    ASSERT_TRUE(session.UseStyle);
    prompts.push(platform::Answer::Cancel);
    SmallWindow win;
    session.ApplyStyle(&win.w);
    EXPECT_FALSE(session.UseStyle);
    SmallWindow later;
    const size_t boxes = prompts.asked().size();
    session.ApplyStyle(&later.w);  // not styled any more
    EXPECT_EQ(prompts.asked().size(), boxes);
}

TEST_F(StyleEngine, TheEngineReadsItsOwnCopyOfTheStyle) {
    const std::string path =
        style("copy.stl", {{"assembly.txt", "include rec.vbs"}, {"rec.vbs", kRecorder}});
    session.LoadStyleFile(path);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    SmallWindow win;
    session.ApplyStyle(&win.w);
    EXPECT_TRUE(win.w.windowTitle().startsWith("F:frmtest"));
    EXPECT_TRUE(session.CurrentStyle->sSystem->LoadPFFPicture("nothing.bmp") == nullptr);
    EXPECT_EQ(lastBox(), "Style Error: picture 'nothing.bmp' not found in style file.");
}

TEST_F(StyleEngine, DelayedStylingWaitsForTheTimer) {
    session.LoadStyleFile(
        style("rec.stl", {{"assembly.txt", "include rec.vbs"}, {"rec.vbs", kRecorder}}));
    SmallWindow win;
    session.ApplyStyle(&win.w, 30);
    EXPECT_TRUE(win.w.windowTitle().isEmpty());
    for (int i = 0; i < 100 && win.w.windowTitle().isEmpty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_TRUE(win.w.windowTitle().startsWith("F:frmtest"));
}

// A downloaded style may use the whole language on the real window objects: a Class with a
// default member, dates, Currency and the Format functions, and code it builds at run time.
TEST_F(StyleEngine, StylesUseClassesDatesAndFormatsOnRealWindows) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const char* code =
        "Class Painter\r\n  Public Prefix\r\n"
        "  Public Default Function Paint(c)\r\n    Paint = Prefix & c.Name\r\n  End Function\r\n"
        "End Class\r\n"
        "Dim P\r\n"
        "Sub Form_Load(Form)\r\n"
        "  Set P = New Painter\r\n"
        "  P.Prefix = FormatCurrency(CCur(1234.5), 1) & \" \"\r\n"
        "  Execute \"Form.Caption = P(Form) & \"\" \"\" & DateAdd(\"\"m\"\", 1, #1/31/2024#)\"\r\n"
        "End Sub\r\n"
        "Sub Control_Load(Control, Form)\r\n"
        "  If TypeName(Control) = \"CommandButton\" Then Control.Caption = P(Control)\r\n"
        "  Set Form.Tag = P\r\n"
        "End Sub\r\n";
    session.LoadStyleFile(
        style("full.stl", {{"assembly.txt", "include full.vbs\r\n"}, {"full.vbs", code}}));
    ASSERT_TRUE(session.UseStyle);
    SmallWindow win;
    session.ApplyStyle(&win.w);
    QLocale::setDefault(before);
    EXPECT_EQ(win.w.windowTitle().toStdString(), "$1,234.5 frmtest 2/29/2024");
    EXPECT_EQ(win.w.findChild<QPushButton*>("Command1")->text().toStdString(), "$1,234.5 Command1");
    // A Class instance never reaches a launcher object: the assignment is a script error.
    ASSERT_FALSE(prompts.asked().empty());
    EXPECT_NE(lastBox().find("Type mismatch"), std::string::npos) << lastBox();
}

// Each run of the launcher, and each test, has a session of its own: what one loads, answers or
// turns off is not seen by another in the same process.
TEST_F(StyleEngine, TwoSessionsDoNotSeeEachOther) {
    platform::FakePrompts otherPrompts;
    StyleSession other{otherPrompts};
    session.LoadStyleFile(
        style("rec.stl", {{"assembly.txt", "include rec.vbs"}, {"rec.vbs", kRecorder}}));
    ASSERT_TRUE(session.UseStyle);
    EXPECT_FALSE(other.UseStyle);
    EXPECT_EQ(other.CurrentStyle, nullptr);
    SmallWindow plain;
    other.ApplyStyle(&plain.w);
    EXPECT_TRUE(plain.w.windowTitle().isEmpty());

    // The other session's boxes go to its own prompts.
    other.LoadStyleFile(dir.filePath("missing.stl").toStdString());
    ASSERT_EQ(otherPrompts.asked().size(), 1u);
    EXPECT_TRUE(prompts.asked().empty()) << lastBox();

    // A Cancel in the other session's style turns off only that session's styling.
    other.LoadStyleFile(
        style("rt.stl", {{"assembly.txt", "include rt.vbs"},
                         {"rt.vbs", "Sub Control_Load(C, F)\r\n x = 1 / 0\r\nEnd Sub"}}));
    ASSERT_TRUE(other.UseStyle);
    otherPrompts.push(platform::Answer::Cancel);
    SmallWindow cancelled;
    other.ApplyStyle(&cancelled.w);
    EXPECT_FALSE(other.UseStyle);
    EXPECT_TRUE(session.UseStyle);
    SmallWindow styled;
    session.ApplyStyle(&styled.w);
    EXPECT_TRUE(styled.w.windowTitle().startsWith("F:frmtest"));
    EXPECT_TRUE(prompts.asked().empty()) << lastBox();
}

// A window whose styling waits for a timer may outlive the session that was to style it.
TEST_F(StyleEngine, ADelayedStylingOutlivedByItsSessionDoesNothing) {
    SmallWindow win;
    {
        platform::FakePrompts gonePrompts;
        StyleSession gone{gonePrompts};
        gone.LoadStyleFile(
            style("rec.stl", {{"assembly.txt", "include rec.vbs"}, {"rec.vbs", kRecorder}}));
        ASSERT_TRUE(gone.UseStyle);
        gone.ApplyStyle(&win.w, 1);
    }
    // Runs the timer's tick once it is due; it must find the session gone.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    EXPECT_TRUE(win.w.windowTitle().isEmpty());
}

// A script's failed call on the style archive: the class's own error is raised as its PFFError
// event, then reaches Err with its number and text; the runtime's errors skip the event.
TEST_F(StyleEngine, ArchiveErrorsReachTheScriptAndTheEvent) {
    session.LoadStyleFile(style(
        "err.stl",
        {{"assembly.txt", "include err.vbs"},
         {"err.vbs",
          "Sub Form_Load(Form)\r\n  On Error Resume Next\r\n  n = PFF.FileLength(\"nothing\")\r\n"
          "  a = Err.Number & \":\" & Err.Description\r\n  Err.Clear\r\n"
          "  n = PFF.FileName(99)\r\n  a = a & \"|\" & Err.Number & \":\" & Err.Description\r\n"
          "  Err.Clear\r\n  Form.Caption = a & \"|\" & PFF.FileLength(\"ERR.VBS\") & Err.Number\r\n"
          "End Sub\r\n"}}));
    ASSERT_TRUE(session.CurrentStyle);
    std::vector<std::pair<std::string, int32_t>> events;
    session.CurrentStyle->PFF.PFFError = [&](const std::string& text, int32_t number) {
        events.emplace_back(text, number);
    };
    SmallWindow win;
    session.ApplyStyle(&win.w);
    EXPECT_EQ(win.w.windowTitle().toStdString(),
              "1033:File not found.|9:Subscript out of range|" +
                  std::to_string(session.CurrentStyle->PFF.FileLength("err.vbs").value()) + "0");
    EXPECT_EQ(events, (std::vector<std::pair<std::string, int32_t>>{{"File not found.", 1033}}));
}

}  // namespace
}  // namespace questral::style
