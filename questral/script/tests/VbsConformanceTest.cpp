// Conformance of the VBScript interpreter: each table row is a VBScript expression or snippet and
// what the old runtime gives for it (TypeName and CStr of the value, or the error number).

#include <gtest/gtest.h>

#include <QLocale>

#include "platform/Prompts.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/script/ScriptHost.h"
#include "questral/script/VbsAst.h"
#include "questral/script/tests/TestObjects.h"

namespace questral::script {
namespace {

// One table entry: a VBScript expression or snippet and the text the helper must produce for it.
struct Row {
    const char* expr;
    const char* expected;  // "TypeName:CStr", or "#<error number>"
};

// Each test gets a new host whose prompts come from the fake. addCode compiles a module and runs
// its top-level statements. What the module defines stays in the host for a later eval, which show
// and run depend on.
class Vbs : public ::testing::Test {
protected:
    // The second field turns the UI on, so MsgBox and InputBox take queued answers from the fake.
    // The prompt test later passes false to see the call fail.
    Vbs() { host.setUi({&prompts, true}); }

    // What the row's expression gives, in the row's notation.
    std::string show(const std::string& expr) {
        // Clears the previous row's error, so a number read below belongs to this expression
        // alone.
        host.clearError();
        // The expression runs inside a Sub body, so it is parsed as an expression in a procedure.
        // r__ is reset by both a plain assignment and Set, which clears it whether an earlier row
        // left a value or an object. Null is tested before CStr is applied, because converting
        // Null raises an error (see CLng(Null) in the table), so Null shows as "Null:".
        const bool ok = host.addCode(
            "Dim r__\nr__ = Empty\nSet r__ = Nothing\nr__ = Empty\n"
            "Sub Probe__()\n r__ = " +
            expr +
            "\nEnd Sub\nProbe__\n"
            "If IsNull(r__) Then\n s__ = \"Null:\"\nElse\n s__ = TypeName(r__) & \":\" & "
            "CStr(r__)\nEnd If\n");
        // Any compile or run error in the module, including one raised by the expression, becomes
        // "#" plus its number; "1 / 0" gives "#11".
        if (!ok) return "#" + std::to_string(host.error().number);
        // s__ is assigned at module level, so eval can read it back after the module has run.
        return host.eval("s__").toString().toStdString();
    }
    // Unlike show, the code is not wrapped in a Sub. A snippet can therefore declare its own
    // procedures, classes and Option Explicit, and its result is whatever it leaves in out.
    std::string run(const std::string& code) {
        host.clearError();
        if (!host.addCode(code)) return "#" + std::to_string(host.error().number);
        return host.eval("out").toString().toStdString();
    }
    void check(std::initializer_list<Row> rows) {
        // The expression is streamed into the failure message, so a mismatch names its row.
        for (const Row& row : rows) EXPECT_EQ(show(row.expr), row.expected) << row.expr;
    }
    // The same for snippets of statements: each row's code and what it leaves in `out`, or
    // "#<error number>".
    void checkOut(std::initializer_list<Row> rows) {
        for (const Row& row : rows) EXPECT_EQ(run(row.expr), row.expected) << row.expr;
    }

    // Declared before host, so the fake is built before the host and destroyed after it; the host
    // holds a pointer to it from setUi.
    platform::FakePrompts prompts;
    ScriptHost host;
};

TEST_F(Vbs, ArithmeticFollowsTheVariantTypeRules) {
    check({
        {"1 + 2", "Integer:3"},
        {"32767 + 1", "Long:32768"},
        {"2147483647 + 1", "Double:2147483648"},
        {"7 / 2", "Double:3.5"},
        {"7 \\ 2", "Integer:3"},
        {"-7 \\ 2", "Integer:-3"},
        {"7 Mod 3", "Integer:1"},
        {"-7 Mod 3", "Integer:-1"},
        {"7.5 Mod 2", "Long:0"},
        {"2 ^ 10", "Double:1024"},
        {"-2 ^ 2", "Double:-4"},
        {"2 ^ -1", "Double:0.5"},
        {"1 + 2 * 3 - 4 / 2", "Double:5"},
        {"(1 + 2) * 3", "Integer:9"},
        {"10 - 2 - 3", "Integer:5"},
        {"\"3\" + 4", "Double:7"},
        {"\"3\" + \"4\"", "String:34"},
        {"\"3\" & 4", "String:34"},
        {"1 & 2.5", "String:12.5"},
        {"True + True", "Integer:-2"},
        {"Empty + 1", "Integer:1"},
        {"Empty & \"x\"", "String:x"},
        {"Null + 1", "Null:"},
        {"Null & \"x\"", "String:x"},
        {"1 / 0", "#11"},
        {"1 \\ 0", "#11"},
        {"\"abc\" + 1", "#13"},
        {"0.1 + 0.2", "Double:0.3"},
        {"1 / 3", "Double:0.333333333333333"},
        {"1E+20 * 1", "Double:1E+20"},
        {"&HFF", "Integer:255"},
        {"&HFFFF", "Integer:-1"},
        {"&H10000", "Long:65536"},
        {"&O17", "Integer:15"},
        {"Not 0", "Integer:-1"},
        {"Not True", "Boolean:False"},
        {"5 And 3", "Integer:1"},
        {"5 Or 3", "Integer:7"},
        {"5 Xor 3", "Integer:6"},
        {"True And False", "Boolean:False"},
        {"True Or Null", "Boolean:True"},
        {"False And Null", "Boolean:False"},
        {"-(5)", "Integer:-5"},
    });
}

TEST_F(Vbs, ConversionsRoundAndRangeCheckAsTheRuntimeDoes) {
    // CLng rounds halves to even, so 2.5 gives 2 and 3.5 gives 4. Int rounds down and Fix rounds
    // toward zero, so -2.5 gives -3 and -2. Hex shows a negative Integer as 16 bits and a Long as
    // 32 bits. RGB clamps each part to 0..255 and puts red in the low byte: 255 + 0*256 +
    // 128*65536 = 8388863, and RGB(300, -1, 0) clamps to 255 + 0 + 0.
    check({
        {"CLng(2.5)", "Long:2"},
        {"CLng(3.5)", "Long:4"},
        {"CLng(-2.5)", "Long:-2"},
        {"CInt(\"  12 \")", "Integer:12"},
        {"CInt(32768)", "#6"},
        {"CLng(\"abc\")", "#13"},
        {"CLng(Null)", "#94"},
        {"CDbl(\"1.5e3\")", "Double:1500"},
        {"CStr(True)", "String:True"},
        {"CStr(1.0)", "String:1"},
        {"CStr(0.00001)", "String:1E-05"},
        {"CStr(123456789012345)", "String:123456789012345"},
        {"CBool(\"true\")", "Boolean:True"},
        {"CBool(0)", "Boolean:False"},
        {"CBool(\"x\")", "#13"},
        {"CByte(256)", "#6"},
        {"CLng(\"&H10\")", "Long:16"},
        {"Int(-2.5)", "Double:-3"},
        {"Fix(-2.5)", "Double:-2"},
        {"Int(7)", "Integer:7"},
        {"Abs(-3)", "Integer:3"},
        {"Round(2.5)", "Double:2"},
        {"Round(3.14159, 2)", "Double:3.14"},
        {"Round(1.5, 2147483647)", "Double:1.5"},
        {"Hex(255)", "String:FF"},
        {"Hex(-1)", "String:FFFF"},
        {"Hex(-65536)", "String:FFFF0000"},
        {"Oct(8)", "String:10"},
        {"RGB(255, 0, 128)", "Long:8388863"},
        {"RGB(300, -1, 0)", "Long:255"},
        {"IsNumeric(\"1.5\")", "Boolean:True"},
        {"IsNumeric(\"1.5x\")", "Boolean:False"},
        {"IsNumeric(Empty)", "Boolean:True"},
        {"IsNumeric(Null)", "Boolean:False"},
        {"TypeName(Nothing)", "String:Nothing"},
        {"TypeName(Array(1))", "String:Variant()"},
        {"VarType(\"x\")", "Integer:8"},
        {"VarType(Array())", "Integer:8204"},
        {"Chr(65) & Chr(128)", "String:A\xE2\x82\xAC"},
        {"Asc(\"A\")", "Integer:65"},
        {"Asc(\"\")", "#5"},
        {"AscW(ChrW(8364))", "Long:8364"},
    });
}

TEST_F(Vbs, ComparisonsFollowTheVariantOrder) {
    // A number compared with a string literal compares as a number, so 10 = "10" is True. String
    // comparison is binary, so "a" differs from "A" and "10" sorts before "9". Null compared with
    // anything gives Null.
    check({
        {"1 < 2", "Boolean:True"},
        {"\"a\" < \"b\"", "Boolean:True"},
        {"\"a\" = \"A\"", "Boolean:False"},
        {"\"10\" < \"9\"", "Boolean:True"},
        {"10 = \"10\"", "Boolean:True"},
        {"Empty = 0", "Boolean:True"},
        {"Empty = \"\"", "Boolean:True"},
        {"Null = Null", "Null:"},
        {"1 <> 1", "Boolean:False"},
        {"2 >= 2", "Boolean:True"},
        {"True = -1", "Boolean:True"},
        {"1 = 1.0", "Boolean:True"},
        {"Nothing Is Nothing", "Boolean:True"},
        {"1 Is Nothing", "#424"},
    });
    // The second snippet compares two variables holding 10 and "10": the number orders first,
    // unlike the literal case above. Select Case tries comma lists, To ranges and Is comparisons
    // in order. With no match and no Case Else, out keeps its earlier value.
    checkOut({
        {"x = 10\nIf x = \"10\" Then out = \"eq\" Else out = \"ne\"", "eq"},
        {"x = 10 : y = \"10\"\nIf x < y Then out = \"number first\"", "number first"},
        {"Select Case 5\nCase 1, 2\nout = \"a\"\nCase 3 To 6\nout = \"b\"\nCase Else\nout "
         "= \"c\"\nEnd Select",
         "b"},
        {"Select Case \"x\"\nCase Is > \"w\"\nout = \"after w\"\nEnd Select", "after w"},
        {"out = \"none\"\nSelect Case 9\nCase 1\nout = \"a\"\nEnd Select", "none"},
    });
}

TEST_F(Vbs, StringFunctions) {
    // Positions count from 1. Left past the end returns the whole string, while a negative length
    // or a Mid start of 0 gives #5. A final argument of 1 makes InStr, Replace and StrComp ignore
    // case, so StrComp("a", "B") is 1 in binary order but -1 as text. Split of "" has UBound -1,
    // and a count of 2 leaves the rest of the string unsplit.
    check({
        {"Len(\"hello\")", "Long:5"},
        {"Len(Null)", "Null:"},
        {"Left(\"hello\", 2)", "String:he"},
        {"Left(\"hello\", 9)", "String:hello"},
        {"Left(\"hello\", -1)", "#5"},
        {"Right(\"hello\", 3)", "String:llo"},
        {"Mid(\"hello\", 2, 3)", "String:ell"},
        {"Mid(\"hello\", 4)", "String:lo"},
        {"Mid(\"hello\", 9)", "String:"},
        {"Mid(\"hello\", 0)", "#5"},
        {"InStr(\"hello\", \"l\")", "Long:3"},
        {"InStr(4, \"hello\", \"l\")", "Long:4"},
        {"InStr(\"hello\", \"L\")", "Long:0"},
        {"InStr(1, \"hello\", \"L\", 1)", "Long:3"},
        {"InStr(\"hello\", \"\")", "Long:1"},
        {"InStrRev(\"hello\", \"l\")", "Long:4"},
        {"Replace(\"a-b-c\", \"-\", \"+\")", "String:a+b+c"},
        {"Replace(\"a-b-c\", \"-\", \"\", 1, 1)", "String:ab-c"},
        {"Replace(\"aXbxc\", \"x\", \"_\", 1, -1, 1)", "String:a_b_c"},
        {"UCase(\"abc\") & LCase(\"DEF\")", "String:ABCdef"},
        {"\"[\" & Trim(\"  a b  \") & \"]\"", "String:[a b]"},
        {"\"[\" & LTrim(\"  a \") & \"|\" & RTrim(\" a  \") & \"]\"", "String:[a | a]"},
        {"Space(3) & \"|\"", "String:   |"},
        {"String(3, \"ab\")", "String:aaa"},
        {"StrReverse(\"abc\")", "String:cba"},
        {"StrComp(\"a\", \"B\")", "Integer:1"},
        {"StrComp(\"a\", \"B\", 1)", "Integer:-1"},
        {"Join(Split(\"a,b,,c\", \",\"), \"|\")", "String:a|b||c"},
        {"UBound(Split(\"a b c\"))", "Long:2"},
        {"UBound(Split(\"\"))", "Long:-1"},
        {"Join(Split(\"a,b,c\", \",\", 2), \"|\")", "String:a|b,c"},
        {"\"a\" & vbCrLf & \"b\"", "String:a\r\nb"},
    });
}

TEST_F(Vbs, ArraysAreZeroBasedValuesThatReDimAndCopy) {
    // Dim a(2) holds three elements, 0 to 2. ReDim Preserve keeps values, while a plain ReDim
    // empties them. Assigning an array copies it, so changing b(0) leaves a(0) at 1. An index past
    // UBound gives #9, and ReDim of an array declared with a fixed size gives #10.
    checkOut({
        {"Dim a(2)\na(0) = 1 : a(2) = 3\nout = UBound(a) & \":\" & a(0) & a(1) & a(2)", "2:13"},
        {"Dim a()\nReDim a(1)\na(1) = \"x\"\nReDim Preserve a(3)\nout = UBound(a) & a(1)", "3x"},
        {"ReDim b(1)\nb(0) = 5\nReDim b(2)\nout = \"[\" & b(0) & \"]\"", "[]"},
        {"Dim m(1, 2)\nm(1, 2) = 7\nout = m(1, 2) & UBound(m, 2)", "72"},
        {"a = Array(1, 2)\nb = a\nb(0) = 9\nout = a(0) & b(0)", "19"},
        {"Dim a(2)\nout = a(3)", "#9"},
        {"Dim a(2)\nReDim a(4)", "#10"},
        {"x = 5\nout = x(0)", "#13"},
        {"out = \"\"\nFor Each v In Array(\"a\", \"b\")\nout = out & v\nNext", "ab"},
        {"Dim a(1)\na(0) = 1\nErase a\nout = \"[\" & a(0) & \"]\"", "[]"},
        {"Dim a(2)\nout = LBound(a) & IsArray(a) & IsArray(1)", "0TrueFalse"},
    });
}

TEST_F(Vbs, ProceduresLoopsAndExits) {
    // Arguments are ByRef by default. Bump n and Call Bump(n) each add 1, while Keep (ByVal) and
    // Bump (n), whose parentheses pass a copy, leave n alone: 1 + 2 = 3. The Step -3 loop adds 10,
    // 7, 4 and 1 for 22 and leaves i one step past the end, at -2. A single-line If's Else takes
    // every colon-joined statement after it, and names ignore case.
    checkOut({
        {"Function Fact(n)\nIf n <= 1 Then\nFact = 1\nElse\nFact = n * Fact(n - 1)\nEnd "
         "If\nEnd Function\n"
         "out = Fact(10)",
         "3628800"},
        {"Sub Bump(x)\nx = x + 1\nEnd Sub\nSub Keep(ByVal x)\nx = x + 1\nEnd Sub\n"
         "n = 1\nBump n\nKeep n\nBump (n)\nCall Bump(n)\nout = n",
         "3"},
        {"s = 0\nFor i = 10 To 1 Step -3\ns = s + i\nNext\nout = s & \":\" & i", "22:-2"},
        {"For i = 1 To 10\nIf i = 4 Then Exit For\nNext\nout = i", "4"},
        {"i = 0\nDo While i < 5\ni = i + 1\nLoop\nout = i", "5"},
        {"i = 0\nDo\ni = i + 2\nLoop Until i >= 7\nout = i", "8"},
        {"i = 0\nDo\ni = i + 1\nIf i = 3 Then Exit Do\nLoop\nout = i", "3"},
        {"i = 0\nWhile i < 3\ni = i + 1\nWend\nout = i", "3"},
        {"Function F()\nF = 1\nExit Function\nF = 2\nEnd Function\nout = F()", "1"},
        {"If 1 > 2 Then\nout = \"a\"\nElseIf 2 > 1 Then\nout = \"b\"\nElse\nout = "
         "\"c\"\nEnd If",
         "b"},
        {"If False Then out = 1 Else out = 2 : out = out + 1", "3"},
        {"x = 1 + _\n  2\nout = x ' comment\nRem another comment", "3"},
        {"DIM Mixed\nmixed = 4\nOUT = MIXED", "4"},
        {"Const K = 3, L = \"z\"\nout = K & L", "3z"},
        {"Sub Two(a, b)\nEnd Sub\nTwo 1", "#450"},
        {"NoSuchSub 1", "#13"},
        {"Option Explicit\nDim known\nknown = 1\nunknown = 2", "#500"},
    });
}

TEST_F(Vbs, OnErrorResumeNextRecordsErrAndGoesOn) {
    // Under On Error Resume Next an error sets Err and execution continues. Inner has no handler
    // of its own, so the error ends Inner at once: marker stays empty and the caller goes on with
    // Err at 11. On Error GoTo 0 resets Err.Number to 0, and Err compared with 11 acts as its
    // Number.
    checkOut({
        {"On Error Resume Next\nx = 1 / 0\nout = Err.Number & \":\" & Err.Description & "
         "\":\" & (Err = 11)",
         "11:Division by zero:True"},
        {"On Error Resume Next\nx = 1 / 0\nErr.Clear\nout = Err.Number", "0"},
        {"On Error Resume Next\nErr.Raise 1234, \"me\", \"custom\"\nout = Err.Number & "
         "Err.Description",
         "1234custom"},
        {"On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nout = Err.Number", "0"},
        {"Sub Inner()\nx = 1 / 0\nmarker = \"not reached\"\nEnd Sub\n"
         "On Error Resume Next\nmarker = \"\"\nInner\nout = Err.Number & marker",
         "11"},
        {"Err.Raise 5", "#5"},
    });
    // The error stops the module and is reported with its place.
    EXPECT_EQ(run("a = 1\nb = 2\nc = a / 0"), "#11");
    // With no handler the error stops the module. line counts from 1, and text is the whole source
    // line of the failing statement.
    EXPECT_EQ(host.error().line, 3);
    EXPECT_EQ(host.error().text, "c = a / 0");
    EXPECT_EQ(host.error().description, "Division by zero");
}

TEST_F(Vbs, SyntaxErrorsNameNumberLineAndColumn) {
    struct Case {
        const char* code;
        int32_t number;
        int line, column;
    } cases[] = {
        {"x = (1 + 2", kErrExpectedRParen, 1, 10},
        {"If x Then\ny = 1\n", kErrExpectedEnd, 3, 0},
        {"x = \"open", kErrUnterminatedString, 1, 4},
        {"Sub A()\nx = 1\nEnd Function", kErrExpectedSub, 3, 4},
        {"For i = 1 2\nNext", kErrExpectedTo, 1, 10},
        {"x = 1 $ 2", kErrInvalidCharacter, 1, 6},
        {"Dim 5", kErrExpectedIdentifier, 1, 4},
        {"x = 1 2", kErrExpectedEndOfStatement, 1, 6},
        {"Exit Sub", kErrInvalidExit, 1, 0},
    };
    for (const Case& c : cases) {
        // A new host for each case, so no case's definitions or error carry into the next.
        ScriptHost h;
        EXPECT_FALSE(h.addCode(c.code)) << c.code;
        EXPECT_EQ(h.error().number, c.number) << c.code;
        EXPECT_EQ(h.error().line, c.line) << c.code;
        EXPECT_EQ(h.error().column, c.column) << c.code;
        EXPECT_EQ(h.error().source, "Microsoft VBScript compilation error") << c.code;
        EXPECT_FALSE(h.error().description.empty()) << c.code;
    }
}

// Adds the test form to the host as the global Form1. The base's host and the member form are both
// built before this constructor body runs, so addObject receives a pointer to a complete form.
class VbsObjects : public Vbs {
protected:
    VbsObjects() { host.addObject("Form1", &form); }
    testing::TestForm form;
};

TEST_F(VbsObjects, LateBoundMembersAndDefaultProperties) {
    // Controls(1) reaches Item through the collection's default member, and a string key matches
    // without case. Form1.Command1 resolves through getDynamic. Reading or assigning a control
    // with no member uses its Caption: Controls(0) shows Command1, and assigning Form1.Command1 or
    // a variable Set to Label1 changes the caption.
    checkOut({
        {"out = Form1.Caption & Form1.width", "Main4800"},
        {"Form1.Caption = \"New\"\nout = Form1.Caption", "New"},
        {"out = Form1.Controls.Count & Form1.Controls(1).Caption & "
         "Form1.Controls(\"timer1\").Name",
         "3Label1Timer1"},
        {"out = Form1.Controls(0)", "Command1"},  // the control's default member
        {"Form1.Command1 = \"Go\"\nout = Form1.Command1.Caption", "Go"},
        {"Set c = Form1.Label1\nc = \"via default\"\nout = Form1.Label1.Caption", "via default"},
        {"out = Form1.Command1.Twice(21)", "42"},
        {"Form1.Move 10, 20\nout = \"\"", ""},
        {"out = TypeName(Form1) & \"/\" & TypeName(Form1.Command1) & \"/\" & IsObject(Form1)",
         "Form/CommandButton/True"},
        {"out = Form1.NoSuchMember", "#438"},
        {"out = Form1.Command1.Twice(\"x\")", "#13"},
        {"out = Form1.Command1.Twice(1, 2)", "#450"},
        {"out = Form1.Controls(7).Caption", "#9"},
        {"Set x = Nothing\nout = x.Caption", "#424"},
        {"Set x = 5", "#424"},
        {"Set p = Form1.Label1\nSet Form1.Picture = p\nout = CStr(Form1.Picture Is p)", "True"},
    });
    // What the scripts did lands on the C++ object itself: the caption set in the second row and
    // the Move call.
    EXPECT_EQ(form.caption, "New");
    EXPECT_EQ(form.moved, "10,20");
}

TEST_F(VbsObjects, WithAndForEachOverControls) {
    // With makes a leading "." refer to its object. For Each walks the controls through items in
    // list order. The third row adds 15 to each control's Left, which starts at 0.
    checkOut({
        {"With Form1\n.Caption = \"W\"\nout = .Caption & .Controls.Count\nEnd With", "W3"},
        {"out = \"\"\nFor Each c In Form1.Controls\nout = out & TypeName(c) & \":\" & "
         "c.Name & \" \"\nNext",
         "CommandButton:Command1 CommandButton:Label1 CommandButton:Timer1 "},
        {"For Each c In Form1.Controls\nWith c\n.Left = .Left + 15\nEnd With\nNext\nout = "
         "Form1.Label1.Left",
         "15"},
        {"For Each c In 5\nNext", "#451"},
    });
}

TEST_F(VbsObjects, RoutinesRunByNameWithObjectArguments) {
    // host.run calls a routine by name without regard to case, so control_load finds Control_Load;
    // QObject pointers arrive in the script as objects. Record builds the log in call order.
    ASSERT_TRUE(
        host.addCode("Sub Form_Load(Form)\nForm.Record \"form \" & Form.Caption\nEnd Sub\n"
                     "Sub Control_Load(Control, Form)\nForm.Record Control.Name\nEnd Sub\n"));
    EXPECT_TRUE(host.run("Form_Load", {QVariant::fromValue<QObject*>(&form)}));
    for (auto* c : form.controls->list)
        EXPECT_TRUE(host.run("control_load", {QVariant::fromValue<QObject*>(c),
                                              QVariant::fromValue<QObject*>(&form)}));
    EXPECT_EQ(form.log, "form Main;Command1;Label1;Timer1;");
    EXPECT_TRUE(host.run("NotDefinedAnywhere", {}));  // a missing routine is silent
    EXPECT_EQ(host.error().number, 0);
}

// A seed of any size (a downloaded style chooses it) counts by the low 24 bits of its whole part,
// as a seed in range does; a double of 2^77 or more is a multiple of 2^24, so it counts as 0.
TEST_F(Vbs, RandomSeedsOfAnySizeAreReducedFirst) {
    // Each pair must produce the same two Rnd values. 16777221 is 2^24 + 5, so its low 24 bits are
    // 5.
    const std::pair<const char*, const char*> same[] = {
        {"Randomize 16777221", "Randomize 5"},
        {"Randomize 2 ^ 70", "Randomize 0"},
        {"Randomize -(2 ^ 70)", "Randomize 0"},
        {"Randomize 1E+300", "Randomize 0"},
    };
    const std::string draws = "\nout = CStr(Rnd) & \" \" & CStr(Rnd)";
    for (const auto& [seeded, reference] : same) {
        const std::string got = run(std::string(seeded) + draws);
        EXPECT_EQ(got, run(std::string(reference) + draws)) << seeded;
        // A "#" in the output would mean an error replaced the drawn numbers.
        EXPECT_EQ(got.find('#'), std::string::npos) << seeded << ": " << got;
    }
}

TEST_F(Vbs, MessageAndInputBoxesGoThroughThePrompts) {
    // The fake answers in queue order: MsgBox takes the queued No and returns 7, and InputBox
    // takes "typed".
    prompts.push(platform::Answer::No);
    prompts.pushText("typed");
    EXPECT_EQ(run("r = MsgBox(\"Sure?\", vbYesNo + vbQuestion, \"Title\")\nout = r & "
                  "InputBox(\"Name?\")"),
              "7typed");
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.asked()[0].text, "Sure?");
    EXPECT_EQ(prompts.asked()[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(prompts.asked()[0].icon, platform::Icon::Question);
    // With the UI flag off, the same kind of call gives #70 instead of prompting.
    host.setUi({&prompts, false});
    EXPECT_EQ(run("MsgBox \"no ui\""), "#70");
}

// Class instances are owned by the script's values alone: however a downloaded style lets them
// go, nothing is freed while in use, and no pointer to one reaches the launcher's objects.
TEST_F(VbsObjects, ClassInstancesEndSafely) {
    // What is proved is the freeing, not the time limit: no limit a busy machine could reach.
    host.setTimeout(std::chrono::hours(1));
    // A class whose one public field can hold another instance, used to build chains.
    const char* kNode = "Class N\nPublic Nx\nEnd Class\n";
    // A chain of instances, each holding the next, is let go without nesting a frame per link.
    EXPECT_EQ(
        run(std::string(kNode) +
            "Set h = Nothing\nFor i = 1 To 50000\nSet n = New N\nSet n.Nx = h\nSet h = n\nNext\n"
            "Set n = Nothing\nSet h = Nothing\nout = \"freed\""),
        "freed");
    // A method that drops the last outside reference to its own instance goes on safely.
    checkOut({
        {"Class K\nPublic X\nSub Kill\nSet g = Nothing\nX = 5\nout = X & TypeName(Me)\n"
         "End Sub\nEnd Class\nSet g = New K\ng.Kill",
         "5K"},
        {"Class R\nSub Class_Initialize\nSet x = New R\nEnd Sub\nEnd Class\nSet r = New R", "#28"},
    });
    // A script class instance cannot be handed to a host object: assigning it to Picture and
    // passing it to Record both give #13, and picture stays null.
    EXPECT_EQ(run(std::string(kNode) + "Set Form1.Picture = New N"), "#13");
    EXPECT_EQ(run(std::string(kNode) + "Form1.Record New N"), "#13");
    EXPECT_EQ(form.picture, nullptr);
    // Nor does the host's own evaluation get one, even inside an array.
    ASSERT_TRUE(host.addCode(kNode));
    // eval gives an invalid QVariant instead of the instance, whether alone or as an array
    // element.
    EXPECT_FALSE(host.eval("New N").isValid());
    EXPECT_FALSE(host.eval("Array(New N)").isValid());
    // Inside a Class, a name of one of its procedures is no variable to assign.
    EXPECT_EQ(run("Class C\nPublic Property Get V\nV = 1\nEnd Property\nPublic Sub Setup\nV = 2\n"
                  "End Sub\nEnd Class\nSet c = New C\nc.Setup"),
              "#501");
    // Class_Terminate that never ends is stopped by the call's own time limit.
    host.setTimeout(std::chrono::milliseconds(300));
    // The limit covers each call, so the endless loop in Class_Terminate, run when t is released,
    // ends in kErrTimeout.
    EXPECT_EQ(run("Class T\nSub Class_Terminate\nDo\nLoop\nEnd Sub\nEnd Class\n"
                  "Set t = New T\nSet t = Nothing\nDo\nLoop"),
              "#" + std::to_string(kErrTimeout));
}

// Dates are shown and read in the desktop's locale; a date literal is month/day/year in any.
TEST_F(Vbs, DatesFollowTheDesktopsLocale) {
    // The default locale is saved and restored at the end, because QLocale::setDefault affects the
    // whole process and every later test.
    const QLocale before;
    const struct {
        QLocale locale;
        const char* text;   // CStr of 15 January 2024 13:45
        const char* typed;  // the same day as a user of that locale types it
        const char* longDate;
    } cases[] = {
        {QLocale::c(), "1/15/2024 13:45:00", "1/15/2024", "Monday, 15 January 2024"},
        {QLocale(QLocale::German, QLocale::Germany), "15.01.2024 13:45:00", "15.01.2024",
         "Montag, 15. Januar 2024"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "15/01/2024 13:45:00", "15/01/2024",
         "Monday, 15 January 2024"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        const std::string name = c.locale.name().toStdString();
        // CStr follows the locale's short date with a 24-hour time, while a # # literal is always
        // read as month/day/year.
        EXPECT_EQ(show("CStr(#1/15/2024 13:45#)"), std::string("String:") + c.text) << name;
        EXPECT_EQ(show(std::string("CDate(\"") + c.typed + "\") = #1/15/2024#"), "Boolean:True")
            << name;
        EXPECT_EQ(show("FormatDateTime(#1/15/2024#, vbLongDate)"),
                  std::string("String:") + c.longDate)
            << name;
        // Text made by CStr reads back through CDate as the same moment in each locale.
        EXPECT_EQ(show("CDate(CStr(#1/15/2024 13:45#)) = #1/15/2024 13:45#"), "Boolean:True")
            << name;
    }
    QLocale::setDefault(before);
}

// Code a style builds at run time gets no more than the rest of the style: the same time limit
// and depth, and a size the parser handles at once.
TEST_F(Vbs, BuiltCodeRunsInsideTheScriptsLimits) {
    // A string that runs Execute on itself recurses until #28, and so does an Eval nested 300
    // parentheses deep. Two million spaces exceed the size limit and give #7.
    checkOut({
        {"s = \"Execute s\"\nExecute s", "#28"},
        {"Execute String(2000000, \" \")", "#7"},
        {"x = Eval(String(300, \"(\") & \"1\" & String(300, \")\"))", "#28"},
    });
    // Each snippet below loops forever, so each must end with kErrTimeout under this short limit.
    host.setTimeout(std::chrono::milliseconds(200));
    EXPECT_EQ(run("Execute \"Do : Loop\""), "#" + std::to_string(kErrTimeout));
    EXPECT_EQ(run("ExecuteGlobal \"Sub Spin : Do : Loop : End Sub\"\nSpin"),
              "#" + std::to_string(kErrTimeout));
    // A megabyte of code is read under the time limit: the parse stops when the time is up,
    // not only after it.
    EXPECT_EQ(run("s = Replace(Space(100000), \" \", \"x = x + 1\" & vbLf)\nDo\nExecute s\nLoop"),
              "#" + std::to_string(kErrTimeout));
    // Each is asked about 70 times while its tokens are read and as often while they are
    // parsed: stopping at the 3rd and the 100th stops both halves.
    const QString statements = QString("x = x + 1\n").repeated(50000);
    const QString expression = "Array(1" + QString(", 1").repeated(150000) + ")";
    for (const int at : {3, 100}) {
        for (const bool isExpression : {false, true}) {
            int asked = 0;
            // The callback returns true only on call number at. asked must equal at afterwards, so
            // a parser that kept asking after being told to stop would push it higher.
            const auto stop = [&] { return ++asked == at; };
            try {
                if (isExpression)
                    vbs::ParseExpression(expression, stop);
                else
                    vbs::Parse(statements, stop);
                ADD_FAILURE() << "the parse went on when asked to stop";
            } catch (const vbs::ParseError& e) {
                EXPECT_EQ(e.number, kErrTimeout);
            }
            EXPECT_EQ(asked, at);
        }
    }
}

// The Format functions take separators and the currency symbol from the desktop's locale.
TEST_F(Vbs, NumbersAreFormattedInTheDesktopsLocale) {
    const QLocale before;
    const struct {
        QLocale locale;
        const char* number;
        const char* currency;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "String:-1.234,50",
         "String:-1.234,50\u00a0\u20ac"},
        {QLocale::c(), "String:-1,234.50", ""},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(show("FormatNumber(-1234.5)"), c.number) << c.locale.name().toStdString();
        // find returns 7 only when "50" comes right after the 7-character "String:" prefix, so the
        // value must open the text whatever the locale puts after it.
        EXPECT_EQ(show("FormatPercent(0.5, 1)").find("50"), 7u) << c.locale.name().toStdString();
        // The C locale row has an empty currency string, so FormatCurrency is checked only for
        // German.
        if (*c.currency) {
            EXPECT_EQ(show("FormatCurrency(-1234.5, 2, -1, 0)"), c.currency);
        }
    }
    // Restores the saved default locale so later tests see the locale they started with.
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace questral::script
