// Style scripts are downloaded code: any source is parsed and run against a window and its
// controls, with a short time limit, as the style engine runs it. Whatever the source does, it
// must end as a script error, never a crash, a hang or unbounded memory.
#include <QCoreApplication>
#include <QPointer>
#include <cstddef>
#include <cstdint>
#include <string>

#include "questral/script/ScriptHost.h"
#include "questral/script/tests/TestObjects.h"

using namespace questral::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_vbs";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // A first line "'js" runs the rest as JScript, so the corpus can hold both languages.
    std::string source(reinterpret_cast<const char*>(data), size);
    const bool js = source.rfind("'js\n", 0) == 0;
    if (js) source.erase(0, 4);

    testing::TestForm form;
    QPointer<QObject> alive(&form);
    ScriptHost host;
    host.setLanguage(js ? "jscript" : "vbscript");
    host.setTimeout(std::chrono::milliseconds(200));
    host.addObject("Form1", &form);
    if (host.addCode(source)) {
        const QVariant window = QVariant::fromValue<QObject*>(&form);
        host.run("Form_Load", {window});
        for (testing::TestControl* c : form.controls->list)
            host.run("Control_Load", {QVariant::fromValue<QObject*>(c), window});
    }
    // A script may change what the objects show, never the objects themselves.
    if (!alive || form.controls->list.size() != 3) __builtin_trap();
    if (host.error().number && host.error().description.empty()) __builtin_trap();
    return 0;
}
