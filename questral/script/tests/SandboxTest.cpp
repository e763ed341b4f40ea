// A style script is downloaded code: it must reach nothing but the objects it is handed, and no
// call may hold the launcher longer than its budget.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include "platform/Prompts.h"
#include "questral/script/ScriptHost.h"
#include "questral/script/tests/Limits.h"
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
        // What the host reads of a call is read within its time limit: the error it raised, and
        // the routine itself.
        {"jscript",
         "function Form_Load(f) {\n  var e = new Error('x');\n"
         "  Object.defineProperty(e, 'message', { get: function () { for (;;) {} } });\n"
         "  throw e;\n}",
         0},
        {"jscript",
         "function Form_Load(f) {\n  var e = new Error('x');\n"
         "  e.message = { toString: function () { for (;;) {} } };\n  throw e;\n}",
         0},
        {"jscript",
         "Object.defineProperty(this, 'Form_Load', { get: function () { for (;;) {} } });", 0},
        // A Class_Terminate the engine runs of itself stops the whole call, whether the value
        // goes in a statement or as the call ends.
        {"vbscript",
         "Class C\nSub Class_Terminate\nDo\nLoop\nEnd Sub\nEnd Class\nSub Form_Load(f)\n"
         "Set o = New C\nSet o = Nothing\nDo\nLoop\nEnd Sub",
         3},
        {"vbscript",
         "Class C\nSub Class_Terminate\nDo\nLoop\nEnd Sub\nEnd Class\nSub Form_Load(f)\n"
         "Set o = New C\nEnd Sub",
         3},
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

// The host makes its objects with built-ins of the engine's own, which the style cannot replace
// (before or after the objects are added), and no script runs after its call returns: a
// promise's reactions would run later from the event loop, outside any time limit, so JScript's
// lack of Promise stands.
TEST(Sandbox, NoStyleCodeRunsOutsideItsCalls) {
    const std::string loop = "function () { for (;;) {} }";
    const std::string replaced[] = {
        "WeakMap.prototype.set = WeakMap.prototype.get = WeakMap.prototype.has = " + loop + ";",
        "Object.defineProperty = Object.create = Object.freeze = Object.keys = "
        "Object.setPrototypeOf = Object.preventExtensions = " +
            loop + ";",
        "Function.prototype.call = Function.prototype.apply = Array.prototype.push = "
        "Array.prototype.pop = " +
            loop + "; String = TypeError = RangeError = " + loop + ";",
        "['value', 'writable', 'get', 'set', 'enumerable', 'configurable', '0', '1', '2', '3']"
        ".forEach(function (n) {\n"
        "  Object.defineProperty(Object.prototype, n,\n"
        "    Object.setPrototypeOf({ get: " +
            loop + ", configurable: true }, null));\n});",
    };
    for (const std::string& code : replaced) {
        testing::TestForm form, later;
        form.caption = "a";
        later.caption = "b";
        ScriptHost host;
        host.setLanguage("jscript");
        // Roomy: nothing here should loop, and a busy machine must not stop the rest.
        host.setTimeout(std::chrono::milliseconds(20000));
        ASSERT_TRUE(
            host.addCode(code + "\nfunction Form_Load(f) {\n  f.Caption += Later.Caption;\n}"))
            << code << host.error().description;
        host.addObject("Later", &later);  // made outside any call
        EXPECT_TRUE(host.run("Form_Load", {QVariant::fromValue<QObject*>(&form)}))
            << code << "\n"
            << host.error().description;
        EXPECT_EQ(form.caption, "ab") << code;
    }

    const char* later[] = {
        "Promise.resolve().then(function () { late = 1; });",
        "new Promise(function (ok) { ok(); }).then(function () { late = 1; });",
        "async function f() {\n  await 0;\n  late = 1;\n}\nf();",
    };
    for (const char* code : later) {
        ScriptHost host;
        host.setLanguage("jscript");
        host.setTimeout(std::chrono::milliseconds(20000));
        EXPECT_FALSE(host.addCode(code)) << code;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(host.eval("typeof late").toString(), "undefined") << code;
    }
    ScriptHost host;
    host.setLanguage("jscript");
    EXPECT_TRUE(host.addCode(
        "try { Promise.resolve(); throw 1; } catch (e) { if ((e.number & 0xFFFF) !== 5009) throw "
        "e; }"))
        << host.error().description;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One road to a limit: the script and how its call ends.
struct Road {
    const char* name;
    const char* language;
    std::string code;
    int32_t number;  // the error the call ends with; 0: it runs
    int line = 0;    // 0: not checked
    // The style's memory budget: small, so that a road that builds past it shows at once; the
    // whole budget where the road is to run, or to reach a bound well inside it.
    size_t budget = size_t(128) << 20;
};

// A road goes by its name in the test's name.
void PrintTo(const Road& r, std::ostream* os) { *os << r.name; }

// Memory a road may take beyond the style's budget: the engine's own start, the sanitizer's
// quarantine of freed blocks, and what the budget's poll lets through before it looks again.
constexpr size_t kRoadSlack = size_t(320) << 20;
constexpr size_t kWhole = MemoryBudget::kDefaultLimit;
// Room for a text of sixty million characters and little more.
constexpr size_t kText = size_t(256) << 20;

// Runs a road's module and its Form_Load with a small memory budget: the call ends as the road
// says, the process never took much more memory than the budget, and the host works afterwards.
void RunRoad(const Road& r) {
    testing::TestForm form;
    ScriptHost host;
    host.setLanguage(r.language);
    // Time enough for a sanitizer build on a busy machine to reach the bounds.
    host.setTimeout(std::chrono::milliseconds(60000));
    host.memory().setLimit(r.budget);
    host.addObject("Form1", &form);
    testing::ResetPeakResident();
    const size_t before = testing::PeakResident();
    const bool ok =
        host.addCode(r.code) && host.run("Form_Load", {QVariant::fromValue<QObject*>(&form)});
    const size_t peak = testing::PeakResident();
    // However fast the machine, the time limit may come first: a time-out that says so is a
    // sound end of any road, which is otherwise held to its own end.
    if (ok || !testing::TimedOut(host.error())) {
        if (r.number == 0) {
            EXPECT_TRUE(ok) << host.error().number << " " << host.error().description << " line "
                            << host.error().line;
        } else {
            EXPECT_FALSE(ok);
            if (r.number == kErrOutOfMemory || r.number == kErrOutOfStringSpace) {
                EXPECT_TRUE(testing::StoppedByALimit(host.error()));
            } else {
                EXPECT_EQ(host.error().number, r.number) << host.error().description;
            }
            if (r.line) {
                EXPECT_EQ(host.error().line, r.line);
            }
        }
    }
    EXPECT_LT(peak, before + r.budget + kRoadSlack) << (peak >> 20) << " MB at the peak";
    host.clearError();
    // The sanitizer keeps freed blocks resident for a while, and the style's budget counts what
    // stays resident: the host is checked for working, not for the room the road left.
    host.memory().setLimit(kWhole);
    EXPECT_TRUE(host.addCode(std::string(r.language) == "jscript"
                                 ? "var ok = [3, 1, 2].sort().join('-') + 'x'.repeat(2);"
                                 : "ok = Join(Array(1, 2), \"-\") & Space(2)"))
        << host.error().description;
}

// Downloaded code that tries to exhaust the stack, memory or the integer range ends as one
// script error with the runtime's number and its place, and the host keeps working.
class ResourceBomb : public ::testing::TestWithParam<Road> {};
TEST_P(ResourceBomb, EndsAsAScriptError) { RunRoad(GetParam()); }

const Road kBombs[] = {
    {"recursion", "vbscript", "Sub A\nA\nEnd Sub\nSub Form_Load(f)\nA\nEnd Sub", kErrOutOfStack, 2},
    {"mutual_recursion", "vbscript",
     "Function A(n)\nA = B(n + 1)\nEnd Function\nFunction B(n)\nB = A(n + 1)\nEnd Function\n"
     "Sub Form_Load(f)\nx = A(1)\nEnd Sub",
     kErrOutOfStack},
    // Nesting in the source itself is refused by the parser before it runs.
    {"parentheses", "vbscript", "x = " + Repeat("(", 5000) + "1" + Repeat(")", 5000),
     kErrOutOfStack, 1},
    {"negations", "vbscript", "x = " + Repeat("-", 5000) + "1", kErrOutOfStack, 1},
    {"nots", "vbscript", "x = " + Repeat("Not ", 5000) + "1", kErrOutOfStack, 1},
    {"sums", "vbscript", "x = 1" + Repeat(" + 1", 5000), kErrOutOfStack, 1},
    {"powers", "vbscript", "x = 2" + Repeat(" ^ 2", 5000), kErrOutOfStack, 1},
    {"members", "vbscript", "x = a" + Repeat(".b", 5000), kErrOutOfStack, 1},
    {"calls", "vbscript", "x = " + Repeat("f(", 3000) + "1" + Repeat(")", 3000), kErrOutOfStack, 1},
    {"ifs", "vbscript", Repeat("If True Then\n", 3000) + Repeat("End If\n", 3000), kErrOutOfStack},
    {"withs", "vbscript",
     "Sub Form_Load(f)\n" + Repeat("With f\n", 3000) + Repeat("End With\n", 3000) + "End Sub",
     kErrOutOfStack},
    // Arrays nested in arrays are let go one after another, and native code is handed none
    // deeper than it can take (a hundred thousand levels are past the stack of a sanitizer
    // build; three hundred thousand past that of an optimised one).
    {"nested_arrays", "vbscript",
     "Sub Form_Load(f)\na = Array()\nFor i = 1 To 100000\na = Array(a)\nNext\nEnd Sub", 0, 0,
     kWhole},
    {"nested_arrays_beside_values", "vbscript",
     "Dim Keep\nSub Form_Load(f)\na = Array()\nFor i = 1 To 100000\na = Array(1, a, \"x\")\n"
     "Next\nKeep = a\na = Empty\nErase Keep\nEnd Sub",
     0, 0, kWhole},
    {"nested_arrays_twice", "vbscript",
     "Sub Form_Load(f)\na = Array()\nFor i = 1 To 100000\na = Array(a, a)\nNext\nEnd Sub", 0, 0,
     kWhole},
    {"nested_arrays_in_elements", "vbscript",
     "Sub Form_Load(f)\nReDim a(0)\nFor i = 1 To 100000\na(0) = a\nNext\nEnd Sub", 0, 0, kWhole},
    {"nested_arrays_kept_by_the_module", "vbscript",
     "a = Array()\nFor i = 1 To 100000\na = Array(a)\nNext", 0, 0, kWhole},
    {"nested_arrays_to_native_code", "vbscript",
     "Sub Form_Load(f)\na = Array()\nFor i = 1 To 100000\na = Array(a)\nNext\nf.Record a\n"
     "End Sub",
     kErrOutOfStack, 6, kWhole},
    // A procedure that code built at run time defines keeps its lines when that code fails.
    {"procedure_of_failed_code", "vbscript",
     "Sub Form_Load(f)\nOn Error Resume Next\n"
     "ExecuteGlobal \"Sub P\" & vbLf & \"x = 1 / 0\" & vbLf & \"End Sub\" & vbLf & \"y = 1 / 0\"\n"
     "On Error GoTo 0\nP\nEnd Sub",
     kErrDivisionByZero, 2},
    // Memory: strings and arrays past a sane size.
    {"doubled_string", "vbscript",
     "Sub Form_Load(f)\ns = \"x\"\nFor i = 1 To 40\ns = s & s\nNext\nEnd Sub", kErrOutOfStringSpace,
     4},
    {"doubled_copy", "vbscript",
     "Sub Form_Load(f)\ns = \"x\"\nFor i = 1 To 40\nt = s & s\ns = t\nNext\nEnd Sub",
     kErrOutOfStringSpace, 4},
    {"string_function", "vbscript", "Sub Form_Load(f)\ns = String(2000000000, \"x\")\nEnd Sub",
     kErrOutOfStringSpace, 2},
    {"space_function", "vbscript", "Sub Form_Load(f)\ns = Space(2000000000)\nEnd Sub",
     kErrOutOfStringSpace, 2},
    {"replace", "vbscript",
     "Sub Form_Load(f)\ns = Replace(Space(1000000), \" \", String(100, \"y\"))\nEnd Sub",
     kErrOutOfStringSpace, 2},
    {"redim_huge", "vbscript", "Sub Form_Load(f)\nReDim a(2147483647)\nEnd Sub", kErrOutOfMemory,
     2},
    {"redim_square", "vbscript", "Sub Form_Load(f)\nReDim a(100000, 100000)\nEnd Sub",
     kErrOutOfMemory, 2},
    {"redim_nine_million", "vbscript", "Sub Form_Load(f)\nReDim a(9000000)\nEnd Sub",
     kErrOutOfMemory, 2},
    {"join", "vbscript",
     "Sub Form_Load(f)\nReDim a(1000)\ns = Space(100000)\nFor i = 0 To 1000\na(i) = s\nNext\n"
     "t = Join(a, \"\")\nEnd Sub",
     kErrOutOfStringSpace, 7},
    // Many small strings count as the few large ones do, and no error handler goes on past the
    // budget.
    {"many_small_strings", "vbscript",
     "Sub Form_Load(f)\nReDim a(500000)\nFor i = 0 To 500000\na(i) = \"" + Repeat("x", 400) +
         "\" & i\n"
         "Next\nEnd Sub",
     kErrOutOfMemory},
    {"many_small_strings_past_errors", "vbscript",
     "Sub Form_Load(f)\nOn Error Resume Next\nReDim a(500000)\nFor i = 0 To 500000\n"
     "a(i) = \"" +
         Repeat("x", 400) + "\" & i\nNext\nEnd Sub",
     kErrOutOfMemory},
    // Numbers at the edges of their range.
    {"clng", "vbscript", "Sub Form_Load(f)\nx = CLng(3e10)\nEnd Sub", kErrOverflow, 2},
    {"integer_division", "vbscript", "Sub Form_Load(f)\nx = 1 \\ 0\nEnd Sub", kErrDivisionByZero,
     2},
    {"mod", "vbscript", "Sub Form_Load(f)\nx = 1 Mod 0\nEnd Sub", kErrDivisionByZero, 2},
    {"mid", "vbscript", "Sub Form_Load(f)\nx = Mid(\"abc\", -1)\nEnd Sub", kErrInvalidCall, 2},
    {"chr", "vbscript", "Sub Form_Load(f)\nx = Chr(-1)\nEnd Sub", kErrInvalidCall, 2},
    {"hex", "vbscript", "Sub Form_Load(f)\nx = Hex(1e300)\nEnd Sub", kErrOverflow, 2},
    // JScript built-ins whose own loops would not stop for the time limit.
    {"js_fill", "jscript", "function Form_Load(f) {\n  var a = new Array(2147483647).fill(1);\n}",
     kErrOutOfMemory, 2},
    {"js_repeat", "jscript", "function Form_Load(f) {\n  var s = 'x'.repeat(2000000000);\n}",
     kErrOutOfMemory, 2},
    {"js_join", "jscript", "function Form_Load(f) {\n  var s = new Array(1000000000).join('x');\n}",
     kErrOutOfMemory, 2},
    {"js_index_of", "jscript",
     "function Form_Load(f) {\n  var a = [];\n  a.length = 2e9;\n  a.indexOf(5);\n}",
     kErrOutOfMemory, 4},
};
INSTANTIATE_TEST_SUITE_P(Sandbox, ResourceBomb, ::testing::ValuesIn(kBombs));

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
    // The script itself reads back what entered; it must get to the end, so the time limit is
    // one no busy machine reaches while the huge texts are built.
    ScriptHost host;
    host.setTimeout(std::chrono::minutes(30));
    ASSERT_TRUE(host.addCode("On Error Resume Next\nErr.Raise 5, String(" + huge +
                             ", \"S\"), String(" + huge +
                             ", \"E\")\nd = Len(Err.Description)\n"
                             "s = Len(Err.Source)"));
    EXPECT_LE(host.eval("d").toInt(), int(kMaxBoxText) + 3);
    EXPECT_LE(host.eval("s").toInt(), int(kMaxBoxText) + 3);
    EXPECT_EQ(host.eval("Left(Err.Description, 3)").toString(), "EEE");
}

// Every way to a built-in that allocates, recurses or works long in native code leads to a bounded
// one: what would take more than the budget is refused before it is built, what would recurse
// past the stack is refused with an error the script can catch, and what the engine can do in
// its own stacks runs.
class JScriptRoad : public ::testing::TestWithParam<Road> {};
TEST_P(JScriptRoad, IsBounded) { RunRoad(GetParam()); }

// `refused(n, f)`: f raises the runtime error n, and the script catches it.
const std::string kRefused =
    "function refused(n, f) {\n"
    "  try { f(); } catch (e) { if ((e.number & 0xFFFF) === n) return; throw e; }\n"
    "  throw new Error('not refused');\n"
    "}\n";

const Road kJScriptRoads[] = {
    // The constructors of binary data, by every name they can be reached under.
    {"typed_by_instance", "jscript", "var T = new Float64Array(1).constructor; new T(40000000);",
     kErrOutOfMemory},
    {"typed_by_prototype", "jscript",
     "var T = Object.getPrototypeOf(new Int32Array(1)).constructor; new T(40000000);",
     kErrOutOfMemory},
    {"buffer_by_view", "jscript", "var B = new Uint8Array(1).buffer.constructor; new B(300000000);",
     kErrOutOfMemory},
    {"buffer_by_data_view", "jscript",
     "var B = new DataView(new ArrayBuffer(8)).buffer.constructor; new B(300000000);",
     kErrOutOfMemory},
    {"typed_by_reflect", "jscript", "Reflect.construct(Float64Array, [40000000]);",
     kErrOutOfMemory},
    {"typed_by_reflect_prototype", "jscript",
     "Reflect.construct(Object.getPrototypeOf(new Float32Array(1)).constructor, [40000000]);",
     kErrOutOfMemory},
    {"typed_subclass", "jscript", "class X extends Float32Array {}; new X(40000000);",
     kErrOutOfMemory},
    {"typed_species", "jscript", "new (new Float64Array(2).subarray(0).constructor)(40000000);",
     kErrOutOfMemory},
    {"typed_from", "jscript", "Float64Array.from({length: 40000000});", kErrOutOfMemory},
    {"typed_from_text", "jscript", "new Float64Array('40000000');", kErrOutOfMemory},
    {"typed_from_array_like", "jscript", "new Float64Array({length: 40000000});", kErrOutOfMemory},
    // Arrays and strings made by one built-in.
    {"fill", "jscript", "Array(40000000).fill(0);", kErrOutOfMemory},
    {"fill_array_like", "jscript", "Array.prototype.fill.call({length: 40000000}, 0);",
     kErrOutOfMemory},
    {"from_array_like", "jscript", "Array.from({length: 40000000});", kErrOutOfMemory},
    {"concat", "jscript", "[].concat(new Array(3000000), new Array(3000000));", kErrOutOfMemory},
    {"stringify", "jscript", "JSON.stringify(new Array(5000000));", kErrOutOfMemory},
    {"repeat", "jscript", "'x'.repeat(70000000);", kErrOutOfMemory},
    {"pad", "jscript", "String.prototype.padStart.call('x', 70000000);", kErrOutOfMemory},
    {"join_texts", "jscript", "var s = 'x'.repeat(60000000); [s, s, s, s].join('');",
     kErrOutOfMemory},
    {"concat_texts", "jscript", "var s = 'x'.repeat(60000000); s.concat(s);", kErrOutOfMemory},
    {"split", "jscript", "'ab'.repeat(3000000).split('');", kErrOutOfMemory},
    {"split_with_room", "jscript", "'ab'.repeat(3000000).split('');", kErrOutOfMemory, 0, kWhole},
    {"match", "jscript", "'ab'.repeat(3000000).match(/./g);", kErrOutOfMemory},
    {"replace_text", "jscript", "'x'.repeat(100000).replace(/x/g, 'y'.repeat(1000));",
     kErrOutOfMemory, 0, kWhole},
    {"replace_function", "jscript",
     "'x'.repeat(100000).replace(/x/g, function () { return 'y'.repeat(1000); });", kErrOutOfMemory,
     0, kWhole},
    {"escape", "jscript", "escape('x'.repeat(8000000));", kErrOutOfMemory},
    // What the built-ins that list an object's members build is counted before they build it.
    {"keys_of_text", "jscript", "Object.keys('x'.repeat(60000000));", kErrOutOfMemory},
    {"names_of_text", "jscript", "Object.getOwnPropertyNames('x'.repeat(60000000));",
     kErrOutOfMemory},
    {"entries_of_text", "jscript", "Object.entries('x'.repeat(4000000));", kErrOutOfMemory},
    {"entries_of_array", "jscript", "Object.entries(new Array(4000000).fill(0));", kErrOutOfMemory},
    {"keys_again_and_again", "jscript",
     "var a = new Array(4000000).fill(0);\nfor (var i = 0; i < 20; i++) Object.keys(a);",
     kErrOutOfMemory},
    {"own_keys_of_typed", "jscript", "Reflect.ownKeys(new Uint8Array(4000000));", kErrOutOfMemory},
    // The text fits the budget; what the engine would make of its characters does not.
    {"from_text", "jscript", "Array.from('x'.repeat(60000000));", kErrOutOfMemory, 0, kText},
    {"spread_text", "jscript", "var a = [...'x'.repeat(60000000)];", kErrOutOfMemory, 0, kText},
    {"text_grown_step_by_step", "jscript", "var s = '';\nfor (;;) s += '" + Repeat("x", 100) + "';",
     kErrOutOfMemory},
    {"parsed_members", "jscript",
     "var t = [];\nfor (var i = 0; i < 250000; i++) t[i] = '\"a' + i + '\":0';\n"
     "JSON.parse('{' + t.join(',') + '}');",
     kErrOutOfMemory, 0, kWhole},
    // What the engine would recurse on past the stack is refused, and the script can catch it.
    {"regexp_groups", "jscript",
     kRefused +
         "refused(28, function () {\n  new RegExp('('.repeat(200000) + ')'.repeat(200000));\n"
         "});",
     0},
    {"regexp_quantified_groups", "jscript",
     kRefused + "refused(28, function () {\n"
                "  new RegExp('('.repeat(500) + 'a' + ')*'.repeat(500)).exec('aaaa');\n});",
     0},
    {"regexp_on_a_long_text", "jscript",
     kRefused +
         "var r = new RegExp('('.repeat(10) + 'a' + ')*'.repeat(10)), s = 'a'.repeat(1000000);\n"
         "refused(28, function () { r.exec(s); });\n"
         "refused(28, function () { r.test(s); });\n"
         "refused(28, function () { s.match(r); });\n"
         "refused(28, function () { s.replace(r, ''); });\n"
         "refused(28, function () { s.split(r); });\n"
         "refused(28, function () { s.search(r); });\n"
         "if (!r.test('a'.repeat(10000))) throw 1;",
     0},
    {"regexp_by_text_pattern", "jscript",
     kRefused + "var p = '('.repeat(200000) + ')'.repeat(200000);\n"
                "refused(28, function () { 'x'.match(p); });\n"
                "refused(28, function () { 'x'.search(p); });",
     0},
    {"regexp_in_eval", "jscript",
     kRefused + "refused(28, function () {\n"
                "  eval('x = /' + '('.repeat(200000) + ')'.repeat(200000) + '/');\n});",
     0},
    {"regexp_in_function", "jscript",
     kRefused + "refused(28, function () {\n"
                "  Function('return /' + '('.repeat(200000) + ')'.repeat(200000) + '/');\n});",
     0},
    {"regexp_in_module", "jscript",
     "var ok = 1;\nfunction never() { return /" + Repeat("(", 200000) + Repeat(")", 200000) +
         "/; }",
     kErrOutOfStack, 2},
    {"proxy_chain", "jscript",
     kRefused + "var p = {};\nfor (var i = 0; i < 150000; i++) p = new Proxy(p, {});\n"
                "refused(28, function () { return p.x; });\n"
                "refused(28, function () { return 'x' in p; });\n"
                "refused(28, function () { return Object.keys(p); });",
     0, 0, kWhole},
    {"proxy_handler_chain", "jscript",
     kRefused + "var p = {};\nfor (var i = 0; i < 150000; i++) p = new Proxy({}, p);\n"
                "refused(28, function () { return p.x; });",
     0, 0, kWhole},
    {"proxy_in_its_own_prototype", "jscript",
     kRefused + "var o = {}, p = new Proxy(o, {});\nObject.setPrototypeOf(o, p);\n"
                "refused(28, function () { return o.x; });",
     0, 0, kWhole},
    {"deep_object_to_the_host", "jscript",
     kRefused + "var a = {};\nfor (var i = 0; i < 300000; i++) a = {a: a};\n"
                "refused(28, function () { Form1.Record(a); });\n"
                "refused(28, function () { Form1.Caption = a; });",
     0},
    // What the engine keeps on its own stacks fits them.
    {"parsed_values", "jscript", "JSON.parse('[' + '0,'.repeat(1000000) + '0]');", 0, 0, kWhole},
    {"spread_arguments", "jscript", "Math.max(...new Array(1000000).fill(0));", 0, 0, kWhole},
    {"assigned_members", "jscript",
     "var q = {};\nfor (var i = 0; i < 300000; i++) q['a' + i] = 0;\nObject.assign({}, q);", 0, 0,
     kWhole},
    {"literal_in_eval", "jscript", "eval('[' + ','.repeat(900000) + ']');", 0, 0, kWhole},
    {"linked_objects", "jscript",
     "var e = {};\nfor (var i = 0; i < 1000000; i++) e = {b: {}, c: {}, a: e};", 0, 0, kWhole},
    // What the engine's compiler takes in time that grows with the square of their items.
    {"object_literal_in_module", "jscript",
     "var ok = 1;\nvar o = {" +
         [] {
             std::string items;
             for (int i = 0; i < 50000; ++i) items += "a" + std::to_string(i) + ": 0, ";
             return items;
         }() +
         "};",
     kErrOutOfMemory, 2},
    {"template_in_eval", "jscript",
     kRefused + "refused(7, function () { eval('`' + '${0}'.repeat(100000) + '`'); });", 0},
    {"parameters_in_function", "jscript",
     kRefused + "var p = [];\nfor (var i = 0; i < 100000; i++) p[i] = 'p' + i;\n"
                "refused(7, function () { Function(p.join(','), 'return 1'); });",
     0},
    // What a style may well hold passes the looking.
    {"ordinary_code", "jscript",
     "var o = {" +
         [] {
             std::string items;
             for (int i = 0; i < 2000; ++i)
                 items += "a" + std::to_string(i) + ": " + std::to_string(i) + " / 2, ";
             return items;
         }() +
         "};\n"
         "var r = /[/(]\"'`(a|(b))/g, q = '/((', d = o.a10 / 2 / 1, t = `${d}${`${q}`}`;\n"
         "// a comment with / and (( and a quote '\n"
         "if (d) /x(y)/.test('x'); /* ((( */\n"
         "var f = eval('(' + JSON.stringify(o) + ')'), g = Function('a', 'b', 'return a / b');\n"
         "var h = new RegExp('(a)(b)'.repeat(50)), k = 'ab'.match('(a)(b)');\n"
         "if (f.a1999 !== 999.5 || g(6, 3) !== 2 || !h.test('ab'.repeat(50)) || !k) throw 1;",
     0},
    // Code made at run time is held to the size of a module.
    {"eval_past_a_module", "jscript",
     kRefused + "refused(7, function () { eval('[' + '0,'.repeat(1000000) + '0]'); });", 0},
};
INSTANTIATE_TEST_SUITE_P(Sandbox, JScriptRoad, ::testing::ValuesIn(kJScriptRoads));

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

    // While a shared budget is active each call runs within what is left of it and spends what
    // it used; once it is spent, calls stop at once. Afterwards each call has its own again.
    ASSERT_TRUE(host.addCode("Sub Endless()\nDo\nLoop\nEnd Sub\nSub Quick()\nx = 1\nEnd Sub"));
    SharedTime shared;
    shared.begin(std::chrono::milliseconds(500));
    host.shareTime(&shared);
    host.setTimeout(std::chrono::milliseconds(300));
    EXPECT_FALSE(host.run("Endless"));
    EXPECT_EQ(shared.left(), std::chrono::milliseconds(200));
    EXPECT_EQ(host.lastUsed(), std::chrono::milliseconds(300));
    EXPECT_FALSE(host.run("Endless"));
    EXPECT_TRUE(shared.spent());
    EXPECT_FALSE(host.run("Quick"));
    EXPECT_EQ(host.error().number, kErrTimeout);
    shared.end();
    EXPECT_TRUE(host.run("Quick"));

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
