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
        {"vbscript", "Execute \"Set o = CreateObject(\"\"WScript.Shell\"\")\"", kErrCannotCreate},
        {"vbscript", "ExecuteGlobal \"Form1.deleteLater\"", kErrNoMember},
        {"vbscript", "x = Eval(\"GetObject(\"\"winmgmts:\"\")\")", kErrCannotCreate},
        {"vbscript", "Shell \"ls\"", kErrTypeMismatch},
        {"vbscript", "Form1.deleteLater", kErrNoMember},
        {"vbscript", "Form1.objectName = \"x\"", kErrNoMember},
        {"vbscript", "Set p = Form1.parent", kErrNoMember},
        {"vbscript", "Form1.setProperty \"Caption\", \"x\"", kErrNoMember},
        {"jscript", "Form1.deleteLater()", 0},
        {"jscript", "Form1.objectName = 'x'", kErrNoMember},
        {"jscript", "var p = Form1.parent;", kErrNoMember},
        {"jscript", "if ('objectName' in Form1 || 'parent' in Form1) throw 1;", -1},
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

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Downloaded code that tries to exhaust the stack, memory or the integer range ends as one
// script error with the runtime's number and its place, and the host keeps working.
TEST(Sandbox, ResourceBombsEndAsScriptErrors) {
    const struct {
        const char* language;
        std::string code;
        int32_t number;
        int line;  // 0: not checked
    } bombs[] = {
        {"vbscript", "Sub A\nA\nEnd Sub\nSub Form_Load(f)\nA\nEnd Sub", kErrOutOfStack, 2},
        {"vbscript",
         "Function A(n)\nA = B(n + 1)\nEnd Function\nFunction B(n)\nB = A(n + 1)\nEnd Function\n"
         "Sub Form_Load(f)\nx = A(1)\nEnd Sub",
         kErrOutOfStack, 0},
        // Nesting in the source itself is refused by the parser before it runs.
        {"vbscript", "x = " + Repeat("(", 5000) + "1" + Repeat(")", 5000), kErrOutOfStack, 1},
        {"vbscript", "x = " + Repeat("-", 5000) + "1", kErrOutOfStack, 1},
        {"vbscript", "x = " + Repeat("Not ", 5000) + "1", kErrOutOfStack, 1},
        {"vbscript", "x = 1" + Repeat(" + 1", 5000), kErrOutOfStack, 1},
        {"vbscript", "x = 2" + Repeat(" ^ 2", 5000), kErrOutOfStack, 1},
        {"vbscript", "x = a" + Repeat(".b", 5000), kErrOutOfStack, 1},
        {"vbscript", "x = " + Repeat("f(", 3000) + "1" + Repeat(")", 3000), kErrOutOfStack, 1},
        {"vbscript", Repeat("If True Then\n", 3000) + Repeat("End If\n", 3000), kErrOutOfStack, 0},
        {"vbscript",
         "Sub Form_Load(f)\n" + Repeat("With f\n", 3000) + Repeat("End With\n", 3000) + "End Sub",
         kErrOutOfStack, 0},
        // Memory: strings and arrays past a sane size.
        {"vbscript", "Sub Form_Load(f)\ns = \"x\"\nFor i = 1 To 40\ns = s & s\nNext\nEnd Sub",
         kErrOutOfStringSpace, 4},
        {"vbscript",
         "Sub Form_Load(f)\ns = \"x\"\nFor i = 1 To 40\nt = s & s\ns = t\nNext\nEnd Sub",
         kErrOutOfStringSpace, 4},
        {"vbscript", "Sub Form_Load(f)\ns = String(2000000000, \"x\")\nEnd Sub",
         kErrOutOfStringSpace, 2},
        {"vbscript", "Sub Form_Load(f)\ns = Space(2000000000)\nEnd Sub", kErrOutOfStringSpace, 2},
        {"vbscript",
         "Sub Form_Load(f)\ns = Replace(Space(1000000), \" \", String(100, \"y\"))\nEnd Sub",
         kErrOutOfStringSpace, 2},
        {"vbscript", "Sub Form_Load(f)\nReDim a(2147483647)\nEnd Sub", kErrOutOfMemory, 2},
        {"vbscript", "Sub Form_Load(f)\nReDim a(100000, 100000)\nEnd Sub", kErrOutOfMemory, 2},
        {"vbscript", "Sub Form_Load(f)\nReDim a(9000000)\nEnd Sub", kErrOutOfMemory, 2},
        {"vbscript",
         "Sub Form_Load(f)\nReDim a(1000)\ns = Space(100000)\nFor i = 0 To 1000\na(i) = s\nNext\n"
         "t = Join(a, \"\")\nEnd Sub",
         kErrOutOfStringSpace, 7},
        // Numbers at the edges of their range.
        {"vbscript", "Sub Form_Load(f)\nx = CLng(3e10)\nEnd Sub", kErrOverflow, 2},
        {"vbscript", "Sub Form_Load(f)\nx = 1 \\ 0\nEnd Sub", kErrDivisionByZero, 2},
        {"vbscript", "Sub Form_Load(f)\nx = 1 Mod 0\nEnd Sub", kErrDivisionByZero, 2},
        {"vbscript", "Sub Form_Load(f)\nx = Mid(\"abc\", -1)\nEnd Sub", kErrInvalidCall, 2},
        {"vbscript", "Sub Form_Load(f)\nx = Chr(-1)\nEnd Sub", kErrInvalidCall, 2},
        {"vbscript", "Sub Form_Load(f)\nx = Hex(1e300)\nEnd Sub", kErrOverflow, 2},
        // JScript built-ins whose own loops would not stop for the time limit.
        {"jscript", "function Form_Load(f) {\n  var a = new Array(2147483647).fill(1);\n}",
         kErrOutOfMemory, 2},
        {"jscript", "function Form_Load(f) {\n  var s = 'x'.repeat(2000000000);\n}",
         kErrOutOfMemory, 2},
        {"jscript", "function Form_Load(f) {\n  var s = new Array(1000000000).join('x');\n}",
         kErrOutOfMemory, 2},
        {"jscript", "function Form_Load(f) {\n  var a = [];\n  a.length = 2e9;\n  a.indexOf(5);\n}",
         kErrOutOfMemory, 4},
    };
    for (const auto& b : bombs) {
        testing::TestForm form;
        ScriptHost host;
        host.setLanguage(b.language);
        // Time enough for a sanitizer build to reach the bounds: the error must be theirs.
        host.setTimeout(std::chrono::milliseconds(60000));
        host.addObject("Form1", &form);
        const bool ok =
            host.addCode(b.code) && host.run("Form_Load", {QVariant::fromValue<QObject*>(&form)});
        const std::string shown = b.code.substr(0, 60);
        EXPECT_FALSE(ok) << shown;
        EXPECT_EQ(host.error().number, b.number) << shown << ": " << host.error().description;
        if (b.line) {
            EXPECT_EQ(host.error().line, b.line) << shown;
        }
        host.clearError();
        EXPECT_TRUE(host.addCode(std::string(b.language) == "jscript"
                                     ? "var ok = [3, 1, 2].sort().join('-') + 'x'.repeat(2);"
                                     : "ok = Join(Array(1, 2), \"-\") & Space(2)"))
            << shown;
    }
}

// Texts a script hands the host with an error are cut where they enter: copied whole from frame
// to frame, sixty megabytes held the launcher past the time limit.
TEST(Sandbox, ErrorTextsAreCutWhereTheyEnter) {
    const std::string huge = "60000000";
    const struct {
        const char* language;
        std::string code;
    } cases[] = {
        {"vbscript", "Err.Raise 1, String(" + huge + ", \"S\"), String(" + huge + ", \"E\")"},
        {"vbscript", "Set o = Form1\nExecute \"o.\" & String(900000, \"m\")"},
        {"vbscript", "x = 1 / 0 ' " + std::string(900000, 'c')},
        {"jscript", "throw new Error('E'.repeat(" + huge + "));"},
        {"jscript", "Form1.Caption = 'x'.repeat(100); null.x; // " + std::string(900000, 'c')},
    };
    for (const auto& c : cases) {
        const std::string shown = c.code.substr(0, 60);
        testing::TestForm form;
        ScriptHost host;
        host.setLanguage(c.language);
        host.addObject("Form1", &form);
        EXPECT_FALSE(host.addCode(c.code)) << shown;
        EXPECT_NE(host.error().number, 0) << shown;
        EXPECT_LE(host.error().description.size(), kMaxBoxText + 100) << shown;
        EXPECT_LE(host.error().text.size(), kMaxBoxText + 100) << shown;
        EXPECT_LE(host.error().source.size(), kMaxBoxText + 100) << shown;
    }
    // The script itself reads back what entered.
    ScriptHost host;
    ASSERT_TRUE(host.addCode("On Error Resume Next\nErr.Raise 5, String(" + huge +
                             ", \"S\"), String(" + huge +
                             ", \"E\")\nd = Len(Err.Description)\n"
                             "s = Len(Err.Source)"));
    EXPECT_LE(host.eval("d").toInt(), int(kMaxBoxText) + 3);
    EXPECT_LE(host.eval("s").toInt(), int(kMaxBoxText) + 3);
    EXPECT_EQ(host.eval("Left(Err.Description, 3)").toString(), "EEE");
}

// Every way to a built-in that allocates or works in native code leads to the bounded one: each
// of these fits the memory budget but not the bounds, and ends as "Out of memory" at once.
TEST(Sandbox, EveryRoadToJScriptBuiltInsIsBounded) {
    const char* roads[] = {
        // The constructors of binary data, by every name they can be reached under.
        "var T = new Float64Array(1).constructor; new T(40000000);",
        "var T = Object.getPrototypeOf(new Int32Array(1)).constructor; new T(40000000);",
        "var B = new Uint8Array(1).buffer.constructor; new B(300000000);",
        "var B = new DataView(new ArrayBuffer(8)).buffer.constructor; new B(300000000);",
        "Reflect.construct(Float64Array, [40000000]);",
        "Reflect.construct(Object.getPrototypeOf(new Float32Array(1)).constructor, [40000000]);",
        "class X extends Float32Array {}; new X(40000000);",
        "new (new Float64Array(2).subarray(0).constructor)(40000000);",
        "Float64Array.from({length: 40000000});",
        "new Float64Array('40000000');",
        "new Float64Array({length: 40000000});",
        // Arrays and strings made by one built-in.
        "Array(40000000).fill(0);",
        "Array.prototype.fill.call({length: 40000000}, 0);",
        "Array.from({length: 40000000});",
        "[].concat(new Array(3000000), new Array(3000000));",
        "JSON.stringify(new Array(5000000));",
        "'x'.repeat(70000000);",
        "String.prototype.padStart.call('x', 70000000);",
        "var s = 'x'.repeat(60000000); [s, s, s, s].join('');",
        "var s = 'x'.repeat(60000000); s.concat(s);",
        "'ab'.repeat(3000000).split('');",
        "'ab'.repeat(3000000).match(/./g);",
        "'x'.repeat(100000).replace(/x/g, 'y'.repeat(1000));",
        "'x'.repeat(100000).replace(/x/g, function () { return 'y'.repeat(1000); });",
        "escape('x'.repeat(8000000));",
    };
    for (const char* road : roads) {
        ScriptHost host;
        host.setLanguage("jscript");
        host.setTimeout(std::chrono::milliseconds(60000));
        EXPECT_FALSE(host.addCode(road)) << road;
        EXPECT_EQ(host.error().number, kErrOutOfMemory) << road << ": " << host.error().description;
    }
}

// The engine's own sort does not stop for the time limit (a minute and a half for four million
// numbers): it runs in script steps.
TEST(Sandbox, SortingStopsAtTheTimeLimit) {
    ScriptHost host;
    host.setLanguage("jscript");
    host.setTimeout(std::chrono::milliseconds(300));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(host.addCode(
        "var a = []; for (var i = 0; i < 1000000; i++) a[i] = (i * 7919) % 1000003; a.sort();"));
    EXPECT_EQ(host.error().number, kErrTimeout);
    EXPECT_LT(t.elapsed(), 5000);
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

    // The user's reading time is given back for a few boxes only, so a script that shows box
    // after box cannot hold the launcher for good.
    TimeBudget budget;
    budget.enter(std::chrono::milliseconds(100));
    for (int i = 0; i < 50; ++i) budget.extend(std::chrono::hours(1));
    EXPECT_LE(budget.remaining(),
              std::chrono::hours(TimeBudget::kMaxGivenBack) + std::chrono::milliseconds(100));
    EXPECT_GT(budget.remaining(), std::chrono::hours(TimeBudget::kMaxGivenBack - 1));
    budget.leave();
}

}  // namespace
}  // namespace questral::script
