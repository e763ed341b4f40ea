// JScript from its own library, loaded as the launcher loads it: every symbol resolved at once,
// the host's members taken from this program, and the time budget this program's.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "questral/script/JsLibrary.h"
#include "questral/script/tests/TestObjects.h"

namespace questral::script {
namespace {

TEST(JScriptLibrary, RunsScriptsOnHostObjectsWithinTheBudget) {
    // RTLD_NOW resolves every symbol when the library loads, so a host symbol it cannot find fails
    // here rather than mid-script; RTLD_LOCAL keeps its symbols out of later lookups.
    void* library = ::dlopen(QARN_JSCRIPT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    // The factory is found by the exported name kMakeJsEngine; a null result means the symbol is
    // missing.
    const auto make = reinterpret_cast<MakeJsLibraryEngine>(::dlsym(library, kMakeJsEngine));
    ASSERT_NE(make, nullptr) << "the entry point is not exported";
    TimeBudget budget;
    MemoryBudget memory;
    testing::TestForm form;
    // The engine is given this test's time and memory budgets, which it then uses during eval.
    std::unique_ptr<ScriptEngine> engine(make(budget, memory));
    ASSERT_NE(engine, nullptr);
    engine->addObject("Form1", &form);
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"(function () { Form1.Command1.Caption = 'OK'; return String(Form1.Command1) + ' ' + "
         "typeof Form1.Controls.Count; })()",
         "OK number"},
        {"Form1.Controls(1).Name + Form1.Controls('timer1').Name", "Label1Timer1"},
        {"(function () { try { Form1.NoSuchMember; } catch (e) { return e.number + ' ' + "
         "e.description; } })()",
         "-2146827850 Object doesn't support this property or method: 'NoSuchMember'"},
    };
    for (const auto& c : cases) {
        // Each case runs inside an entered budget, generous at 20 seconds, and leaves it straight
        // after so the next case starts fresh.
        budget.enter(std::chrono::seconds(20));
        const QVariant v = engine->eval(c.expression);
        budget.leave();
        EXPECT_EQ(v.toString().toStdString(), c.value) << c.expression << "\n"
                                                       << engine->error().description;
    }
    // A 200 ms budget around an endless loop: eval must return with kErrTimeout instead of
    // hanging.
    budget.enter(std::chrono::milliseconds(200));
    engine->eval("for (;;) {}");
    budget.leave();
    EXPECT_EQ(engine->error().number, kErrTimeout) << engine->error().description;
    engine.reset();
}

}  // namespace
}  // namespace questral::script
