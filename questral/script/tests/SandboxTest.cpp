// A style script is downloaded code: it must reach nothing but the objects it is handed, and no
// call may hold the launcher longer than its budget.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>

#include "platform/Prompts.h"
#include "questral/script/ScriptHost.h"
#include "questral/script/tests/TestObjects.h"

namespace questral::script {
namespace {

struct Escape {
    const char* language;
    const char* code;
    int32_t number;  // 0: any error
};

TEST(Sandbox, EscapeAttemptsFail) {
    const Escape attempts[] = {
        {"vbscript",
         "Set sh = CreateObject(\"WScript.Shell\")\nsh.Run \"sh -c 'touch /tmp/pwned'\"",
         kErrCannotCreate},
        {"vbscript", "Set fs = CreateObject(\"Scripting.FileSystemObject\")", kErrCannotCreate},
        {"vbscript", "Set x = GetObject(\"winmgmts:\")", kErrCannotCreate},
        {"vbscript", "Set x = New RegExp", kErrCannotCreate},
        {"vbscript", "Set p = LoadPicture(\"/etc/passwd\")", kErrPermissionDenied},
        {"vbscript", "Execute \"x = 1\"", kErrTypeMismatch},
        {"vbscript", "Shell \"ls\"", kErrTypeMismatch},
        {"vbscript", "Form1.deleteLater", kErrNoMember},
        {"vbscript", "Form1.objectName = \"x\"", kErrNoMember},
        {"vbscript", "Set p = Form1.parent", kErrNoMember},
        {"vbscript", "Form1.setProperty \"Caption\", \"x\"", kErrNoMember},
        {"jscript", "Form1.deleteLater()", 0},
        {"jscript", "Form1.objectName = 'x'", kErrNoMember},
        {"jscript", "if (Form1.objectName !== undefined || Form1.parent !== undefined) throw 1;",
         -1},
        {"jscript",
         "if (typeof Qt !== 'undefined' || typeof XMLHttpRequest !== 'undefined' || typeof require "
         "!== 'undefined') x.y();",
         -1},
        {"jscript", "var gw = Object.getPrototypeOf(Form1); gw.call(0, 'deleteLater', []);", 0},
        {"jscript", "new ActiveXObject('WScript.Shell')", 0},
    };
    for (const Escape& e : attempts) {
        testing::TestForm form;
        QPointer<QObject> alive(&form);
        ScriptHost host;
        host.setLanguage(e.language);
        host.addObject("Form1", &form);
        const bool ok = host.addCode(e.code);
        if (e.number == -1) {
            EXPECT_TRUE(ok) << e.code << ": " << host.error().description;
        } else {
            EXPECT_FALSE(ok) << e.code;
            if (e.number) {
                EXPECT_EQ(host.error().number, e.number) << e.code;
            }
        }
        EXPECT_TRUE(alive) << e.code;
        EXPECT_EQ(form.caption, "Main") << e.code;
    }
}

TEST(Sandbox, EndlessLoopsAreStoppedAndReportedWithTheirPlace) {
    const struct {
        const char* language;
        const char* code;
        int line;
    } loops[] = {
        {"vbscript", "Sub Form_Load(f)\nx = 0\nDo\nx = x + 1\nLoop\nEnd Sub", 3},
        {"vbscript", "Sub Form_Load(f)\nWhile True\nWend\nEnd Sub", 2},
        {"vbscript", "Sub Form_Load(f)\nFor i = 1 To 2\ni = 1\nNext\nEnd Sub", 2},
        {"vbscript",
         "Sub R(n)\nR n\nEnd Sub\nSub Form_Load(f)\nOn Error Resume Next\nDo\nR 1\nLoop\nEnd Sub",
         0},
        {"jscript", "function Form_Load(f) {\n  for (;;) {}\n}", 0},  // QJSEngine gives no line
    };
    for (const auto& l : loops) {
        ScriptHost host;
        host.setLanguage(l.language);
        host.setTimeout(std::chrono::milliseconds(300));
        ASSERT_TRUE(host.addCode(l.code)) << l.code << host.error().description;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(host.run("Form_Load", {QVariant()})) << l.code;
        EXPECT_LT(t.elapsed(), 5000) << l.code;
        EXPECT_EQ(host.error().number, kErrTimeout) << l.code;
        if (l.line) {
            EXPECT_EQ(host.error().line, l.line) << l.code;
        }
        // The host is usable again after the interruption.
        EXPECT_TRUE(host.run("NoSuchRoutine", {}));
    }
}

TEST(Sandbox, BudgetIsPerCallAndSpentTimeCounts) {
    ScriptHost host;
    host.setTimeout(std::chrono::milliseconds(400));
    ASSERT_TRUE(host.addCode("Sub Busy()\nt = Timer\nDo While Timer - t < 0.25\nLoop\nEnd Sub"));
    EXPECT_TRUE(host.run("Busy"));
    EXPECT_TRUE(host.run("Busy"));  // a fresh budget for each call
    host.budget().enter(std::chrono::milliseconds(400));
    host.budget().exhaust();
    EXPECT_FALSE(host.run("Busy"));
    EXPECT_EQ(host.error().number, kErrTimeout);
    host.budget().leave();
}

}  // namespace
}  // namespace questral::script
