// JScript from the engine the program carries, else from its own library (JsLibrary.h), loaded
// when a style first runs JScript: the host itself never links Qt Qml.
#include "questral/script/JsLibrary.h"

#include <memory>

#include "platform/HelperLibrary.h"

// The engine's maker where the program carries the engine; weak, so that the launcher's windows,
// which do not, link without it and find it null.
extern "C" questral::script::ScriptEngine* qarn_make_js_engine(questral::script::TimeBudget&,
                                                               questral::script::MemoryBudget&)
    __attribute__((weak));

namespace questral::script {
namespace {

// Without the library a JScript style gets the error of a script engine that cannot be made.
class MissingJsEngine final : public ScriptEngine {
public:
    MissingJsEngine() { fail(); }
    void addObject(const std::string&, QObject*) override {}
    bool addCode(const std::string&, const std::string&) override { return fail(); }
    bool run(const std::string&, const QVariantList&) override { return true; }
    bool hasRoutine(const std::string&) const override { return false; }
    QVariant eval(const std::string&) override {
        fail();
        return {};
    }

private:
    bool fail() {
        error_ = {};
        error_.number = kErrCannotCreate;
        error_.description = ErrorText(kErrCannotCreate);
        error_.source = "Microsoft JScript runtime error";
        return false;
    }
};

}  // namespace

std::unique_ptr<ScriptEngine> MakeJsEngine(TimeBudget& budget, MemoryBudget& memory) {
    static const MakeJsLibraryEngine make =
        qarn_make_js_engine != nullptr
            ? qarn_make_js_engine
            : reinterpret_cast<MakeJsLibraryEngine>(
                  platform::HelperLibraryEntry(kJsLibrary, kMakeJsEngine));
    if (make)
        if (ScriptEngine* engine = make(budget, memory))
            return std::unique_ptr<ScriptEngine>(engine);
    return std::make_unique<MissingJsEngine>();
}

}  // namespace questral::script
