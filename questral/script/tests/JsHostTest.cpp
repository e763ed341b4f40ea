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
        // A number that is none does not fit a whole-number property.
        {"(function () { try { Form1.Width = 0 / 0; } catch (e) { return e.number; } })()",
         "-2146828282"},
        // Members by any case, methods read off the object, "with" and "in" over members and
        // controls, and what the class does not let a script write.
        {"Form1.caption + Form1.WIDTH + Form1.command1.NAME", "Main4800Command1"},
        {"(function () { var r = []; with (Form1) { Move(1, 2); r.push(Caption, Command1.Name); } "
         "var twice = Form1.Command1.Twice; return r.join(',') + ':' + twice(4) + ':' + "
         "('Move' in Form1) + ('Command1' in Form1) + ('parent' in Form1); })()",
         "Main,Command1:8:truetruefalse"},
        {"(function () { try { Form1.Controls = 1; } catch (e) { return e.number; } })()",
         "-2146827787"},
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

// The built-ins the host bounds keep their meaning within the bounds.
TEST(JScriptHost, BoundedBuiltInsKeepTheirMeaning) {
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        // Sorting: stable, by text without a comparison, undefined and holes last.
        {"[10, 9, 1, undefined, , 'b', 'a'].sort().join('|')", "1|10|9|a|b||"},
        {"(function () { var a = [3, 1, 2]; a.length = 5; a.sort(); return a.length + ':' + "
         "(3 in a) + ':' + (4 in a); })()",
         "5:false:false"},
        {"[{k: 1, n: 'a'}, {k: 0, n: 'b'}, {k: 1, n: 'c'}, {k: 0, n: 'd'}].sort(function (x, y) "
         "{ return x.k - y.k; }).map(function (e) { return e.n; }).join('')",
         "bdac"},
        {"Array.prototype.sort.call({0: 'b', 1: 'a', length: 2})[0]", "a"},
        // Joining, any array-like, typed arrays too.
        {"[1, null, undefined, [2, 3]].join() + '|' + [1, 2].toString() + '|' + String([])",
         "1,,,2,3|1,2|"},
        {"Array.prototype.join.call('abc', '-') + '|' + new Int8Array([1, -2]).join(';')",
         "a-b-c|1;-2"},
        {"String(new Uint8Array([5, 6])) + '|' + [1, 'x'].toLocaleString()", "5,6|1,x"},
        // Replacing, with every kind of substitution and with a function.
        {"'abc'.replace('b', '[$&$`$\\'$$]')", "a[bac$]c"},
        {"'abc'.replace('b', function (m) { return m + m; }) + 'x'.repeat(999).replace(/x/g, "
         "'[$&$`]').length",
         "abbc501498"},
        // Long enough that the substitution runs in script.
        {"('x'.repeat(9000) + 'ab').replace(/a(b)/g, '<$1$&$\\'$$$2$01>').slice(-11)",
         "xx<bab$$2b>"},
        {"'John Smith'.replace(/(\\w+)\\s(\\w+)/, '$2, $1') + '|' + 'a1b2'.replace(/\\d/g, "
         "function (d, at) { return '<' + d * 2 + at + '>'; })",
         "Smith, John|a<21>b<43>"},
        {"'aaa'.replace(/a/g, '$0$1') + '|' + 'x'.replace('x', '$')", "$0$1$0$1$0$1|$"},
        // Splitting, matching, joining texts.
        {"'a,b,,c'.split(',').length + ':' + 'a,b,c'.split(',', 2).join('') + ':' + "
         "'abc'.split('').length",
         "4:ab:3"},
        {"'a1b22'.match(/\\d+/g).join('|') + ':' + 'abc'.match(/z/g)", "1|22:null"},
        {"'ab'.concat(1, null, [2, 3]) + '|' + 'x'.repeat(3) + 'x'.padStart(3, '-')",
         "ab1null2,3|xxx--x"},
        {"[1].concat([2, 3], 4, [[5]]).length", "5"},
        // JSON with a function, a list of names (in the list's order) and an indent.
        {"JSON.stringify({b: 1, a: [1, {c: 2, a: 3, d: 4}]}, ['a', 'c'])",
         "{\"a\":[1,{\"a\":3,\"c\":2}]}"},
        {"JSON.stringify(new Array(2)) + JSON.stringify([[1, , 2]])", "[null,null][[1,null,2]]"},
        {"JSON.stringify({a: 1, b: 'x'}, function (k, v) { return k === 'b' ? undefined : v; })",
         "{\"a\":1}"},
        {"JSON.stringify([new Number(3), 'q'], null, 1)", "[\n 3,\n \"q\"\n]"},
        // Binary data from lengths, lists, iterables, buffers and views.
        {"new Float64Array(3).length + ':' + new Uint8Array([1, 2, 3])[2] + ':' + "
         "new Int16Array(new Set([4, 5]))[1] + ':' + Uint8Array.from([1, 2], function (x) "
         "{ return x * 10; })[1]",
         "3:3:5:20"},
        {"(function () { var b = new ArrayBuffer(8); var v = new Uint16Array(b, 2, 2); v[0] = 257; "
         "return new Uint8Array(b)[2] + ':' + new Uint8Array(b, 4).length + ':' + "
         "b.slice(2).byteLength + ':' + new DataView(b).getUint8(3); })()",
         "1:4:6:1"},
        {"(function () { var a = new Float32Array(2); return (a instanceof Float32Array) + ':' + "
         "(a.constructor === Float32Array) + ':' + (a.slice() instanceof Float32Array) + ':' + "
         "(Object.getPrototypeOf(a) === Float32Array.prototype); })()",
         "true:true:true:true"},
        {"(function () { class P extends Uint8Array { sum() { return this[0] + this[1]; } } "
         "return new P([2, 3]).sum(); })()",
         "5"},
    };
    for (const auto& c : cases) {
        ScriptHost host;
        host.setLanguage("jscript");
        const QVariant v = host.eval(c.expression);
        EXPECT_EQ(v.toString().toStdString(), c.value) << c.expression << "\n"
                                                       << host.error().description;
    }
}

}  // namespace
}  // namespace questral::script
