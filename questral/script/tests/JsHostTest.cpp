// JScript as style authors wrote it for the old script control: what their scripts rely on
// beyond the standard language, and how host objects look from the script.

#include <gtest/gtest.h>

#include "questral/script/ScriptHost.h"
#include "questral/script/tests/TestObjects.h"

namespace questral::script {
namespace {

TEST(JScriptHost, WhatStyleAuthorsRelyOn) {
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        // A caught error has the runtime's number and description.
        {"(function () { try { noSuchName; } catch (e) { return e.number + ' ' + "
         "(e.description === e.message); } })()",
         "-2146823279 true"},
        {"(function () { try { Form1.NoSuchMember; } catch (e) { return e.number + ' ' + "
         "e.description; } })()",
         "-2146827850 Object doesn't support this property or method: 'NoSuchMember'"},
        // QJSEngine wraps an error raised while it looks up a method into its own message.
        {"(function () { try { Form1.Command1.setParent(null); } catch (e) { return e.number + "
         "' ' + (e.description.indexOf(\"Object doesn't support this property or method: "
         "'setParent'\") >= 0); } })()",
         "-2146827850 true"},
        {"(function () { try { Form1.Controls.Item(7); } catch (e) { return e.number; } })()",
         "-2146828279"},
        {"(function () { try { throw new Error('mine'); } catch (e) { return e.number + "
         "e.description; } })()",
         "0mine"},
        {"(function () { var e = new RangeError('x'); e.number = 42; return e.number; })()", "42"},
        // The engine's name and version.
        {"ScriptEngine() + ' ' + ScriptEngineMajorVersion() + '.' + ScriptEngineMinorVersion() + "
         "'.' + ScriptEngineBuildVersion()",
         "JScript 5.8.16384"},
        // Enumerator over a host collection and over an array.
        {"(function () { var s = ''; for (var e = new Enumerator(Form1.Controls); !e.atEnd(); "
         "e.moveNext()) s += e.item().Name + ','; return s; })()",
         "Command1,Label1,Timer1,"},
        {"(function () { var e = new Enumerator([1, 2]); e.moveNext(); var a = e.item(); "
         "e.moveNext(); var end = e.atEnd(); e.moveFirst(); return a + ' ' + end + ' ' + "
         "e.item(); })()",
         "2 true 1"},
        {"(function () { try { new Enumerator(Form1.Command1); } catch (e) { return e.number; } "
         "})()",
         "-2146827837"},
        // Host objects are objects; where a value is needed they give their default member.
        {"typeof Form1 + ' ' + typeof Form1.Command1 + ' ' + typeof Form1.Controls.Count",
         "object object number"},
        {"(function () { Form1.Command1.Caption = 'OK'; return String(Form1.Command1) + ' ' + "
         "(Form1.Command1 == 'OK') + ' ' + Form1.Command1; })()",
         "OK true OK"},
        {"String(Form1)", "[object]"},
        // A collection is still called for its default member.
        {"Form1.Controls(1).Name + Form1.Controls('timer1').Name", "Label1Timer1"},
    };
    for (const auto& c : cases) {
        testing::TestForm form;
        ScriptHost host;
        host.setLanguage("jscript");
        host.addObject("Form1", &form);
        const QVariant v = host.eval(c.expression);
        EXPECT_EQ(v.toString().toStdString(), c.value) << c.expression << "\n"
                                                       << host.error().description;
    }
}

}  // namespace
}  // namespace questral::script
