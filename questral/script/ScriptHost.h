#pragma once
// The style script host: one small interface over two engines, our own VBScript interpreter and
// QJSEngine for JScript. Style files are downloaded code, so the host gives a script nothing but
// the objects it is handed by name, and every call runs against a time budget.

#include <QObject>
#include <QVariant>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RuntimeError.h"

namespace platform {
class Prompts;
}

namespace questral::script {

struct ScriptError {
    int32_t number = 0;
    std::string description;
    std::string source;  // "Microsoft VBScript runtime error", "JScript compilation error", ...
    std::string text;    // the source line the error is on
    std::string file;    // the module it is in, by the name the module was added under
    int line = 0;        // 1-based; 0 when unknown
    int column = 0;      // 0-based
};

// Error numbers of the runtime that scripts compare Err.Number against.
using enum platform::RuntimeError;

// The runtime's text for one of its error numbers ("" for numbers it does not own).
std::string ErrorText(int32_t number);

// What a script puts into a box (an error's description, a MsgBox or InputBox text, a file name
// in a message) is cut to a few KB: laying out megabytes of text holds the launcher for minutes.
constexpr size_t kMaxBoxText = 2048;  // bytes of UTF-8
std::string BoxText(std::string_view text, size_t limit = kMaxBoxText);
std::string BoxText(const QString& text);
// What a script hands the host as an error or a name (Err.Raise's description and source, a
// thrown error's message, a member's name, the source line an error is on) is cut as it enters:
// copied from frame to frame, tens of megabytes of it held the launcher past the time limit.
QString CutText(const QString& text, qsizetype limit = static_cast<qsizetype>(kMaxBoxText));

// The time a call may use. `Pause` and sounds spend it too, so a script cannot stall the
// launcher by sleeping instead of looping.
class TimeBudget {
public:
    using Clock = std::chrono::steady_clock;

    void start(std::chrono::milliseconds limit);
    std::chrono::milliseconds remaining() const;
    bool expired() const { return expired_ || Clock::now() >= deadline_; }
    // Gives back time the script did not use itself (the user reading a message box). Only for
    // the first few boxes of a call: a script that shows box after box in a loop would
    // otherwise hold the launcher for as long as the user keeps answering.
    // The clock is read after the box: a box past the time limit stops the script.
    void extend(std::chrono::milliseconds ms) {
        if (deadline_ != Clock::time_point::max() && ++givenBack_ <= kMaxGivenBack) deadline_ += ms;
        checkpoint();
    }
    static constexpr int kMaxGivenBack = 5;
    // Marks the budget used up: the engine stops the script at its next step.
    void exhaust() { expired_ = true; }
    // Reads the clock: past the deadline, the budget is used up.
    void checkpoint() {
        if (!expired_ && Clock::now() >= deadline_) expired_ = true;
    }
    Clock::time_point deadline() const { return deadline_; }
    // The budget of the call running on this thread (null outside calls): native members read
    // the clock through it.
    static TimeBudget* current();
    bool running() const { return depth_ > 0; }
    // Marked used up by exhaust() or checkpoint(): a cheap test without reading the clock.
    bool exhausted() const { return expired_; }

    // Nested calls (a script that yields to a timer that styles another window) share the outer
    // deadline.
    void enter(std::chrono::milliseconds limit);
    void leave();

private:
    Clock::time_point deadline_ = Clock::time_point::max();
    bool expired_ = false;
    int depth_ = 0;
    int givenBack_ = 0;
    TimeBudget* outer_ = nullptr;  // the budget current before this one was entered
};

// The memory one style may hold, for all its calls and both languages together: what its calls
// have left behind plus what the running call has built so far, measured as the growth of the
// process's resident size while its calls run.
class MemoryBudget {
public:
    static constexpr size_t kDefaultLimit = size_t(1) << 30;
    // How often `charge` compares with the limit: every this many bytes built.
    static constexpr size_t kCheckEvery = size_t(32) << 20;

    void setLimit(size_t bytes) { limit_ = bytes; }
    size_t limit() const { return limit_; }
    // What the style's finished calls hold.
    size_t held() const { return held_; }
    // Room for `bytes` more within the limit.
    bool allows(size_t bytes) const;
    // The room left within the limit.
    size_t spare() const;
    // Counts bytes a script is about to build on this thread; now and then compares the whole
    // with the limit and raises "Out of memory" past it.
    static void charge(size_t bytes);
    // The budget of the call running on this thread (null outside calls).
    static MemoryBudget* current();

    // Nested calls share the outermost call's measure.
    void enter();
    void leave();
    // The growth of the running call so far.
    size_t grown() const;

private:
    size_t limit_ = kDefaultLimit;
    size_t held_ = 0;
    size_t baseline_ = 0;
    size_t pending_ = 0;
    int depth_ = 0;
    MemoryBudget* outer_ = nullptr;
};

// Script time several calls share while it is active: the launcher's start gives all of a style's
// calls, its modules' code and what the engines run of themselves one budget together.
class SharedTime {
public:
    void begin(std::chrono::milliseconds total) {
        active_ = true;
        left_ = total;
    }
    void end() { active_ = false; }
    bool active() const { return active_; }
    std::chrono::milliseconds left() const { return left_; }
    bool spent() const { return active_ && left_.count() <= 0; }
    void spend(std::chrono::milliseconds used) {
        left_ = std::max(left_ - used, std::chrono::milliseconds(0));
    }

private:
    bool active_ = false;
    std::chrono::milliseconds left_{0};
};

// The process's resident size in bytes (0 where it cannot be read).
size_t ResidentBytes();

// What the scripts may show: message and input boxes, when the host allows a user interface.
struct ScriptUi {
    platform::Prompts* prompts = nullptr;
    bool allowUi = true;
};

class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    // Makes the object reachable under `name`; its members are reached through the name only.
    virtual void addObject(const std::string& name, QObject* object) = 0;
    // Compiles and runs a module's top-level code; false with `error()` set on a syntax or
    // runtime error. Errors in the module name it by `name`.
    virtual bool addCode(const std::string& code, const std::string& name) = 0;
    // Calls a routine by name. A routine the modules do not define is silently skipped (true).
    virtual bool run(const std::string& routine, const QVariantList& args) = 0;
    virtual bool hasRoutine(const std::string& routine) const = 0;
    // Evaluates one expression (tests, the style editor's debugging); Empty on error.
    virtual QVariant eval(const std::string& expression) = 0;
    // Frees what the engine's scripts no longer reach, before the style's memory is measured.
    virtual void collectGarbage() {}
    const ScriptError& error() const { return error_; }
    void clearError() { error_ = {}; }

protected:
    ScriptError error_;
};

// The host the style engine owns: picks the engine by language name, adds objects and code,
// runs routines, and keeps the per-call time-out.
class ScriptHost {
public:
    ScriptHost();
    ~ScriptHost();

    // "vbscript" (the default) or "jscript"/"javascript"; case-blind. Changing the language
    // starts a new engine with the objects added so far; code added before stays with the old
    // engine, whose routines are still called.
    void setLanguage(const std::string& language);
    std::string language() const { return language_; }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    // While `shared` is active each call runs within what is left of it too, and spends it.
    void shareTime(SharedTime* shared) { shared_ = shared; }
    // The script time the last call used, boxes the user read left out.
    std::chrono::milliseconds lastUsed() const { return lastUsed_; }
    void setUi(ScriptUi ui) { ui_ = ui; }
    const ScriptUi& ui() const { return ui_; }
    TimeBudget& budget() { return budget_; }
    MemoryBudget& memory() { return memory_; }
    // A module larger than this is refused before it is parsed: parsing works outside the
    // script's own steps, so its size bounds the time and memory it takes.
    static constexpr size_t kMaxModuleSize = size_t(1) << 20;  // bytes

    void addObject(const std::string& name, QObject* object);
    // Errors in the module name it by `name` (ScriptError::file).
    bool addCode(const std::string& code, const std::string& name = {});
    // Runs the routine in every engine that defines it (VBScript modules first).
    bool run(const std::string& routine, const QVariantList& args = {});
    QVariant eval(const std::string& expression);
    const ScriptError& error() const { return error_; }
    void clearError() { error_ = {}; }

private:
    struct BudgetScope;
    ScriptEngine& current();

    std::string language_ = "vbscript";
    std::chrono::milliseconds timeout_{10000};
    SharedTime* shared_ = nullptr;
    std::chrono::milliseconds limit_{0};  // of the call that runs
    std::chrono::milliseconds lastUsed_{0};
    ScriptUi ui_;
    TimeBudget budget_;
    MemoryBudget memory_;
    std::vector<std::pair<std::string, QObject*>> objects_;
    std::vector<std::pair<std::string, std::unique_ptr<ScriptEngine>>> engines_;
    ScriptError error_;
};

std::unique_ptr<ScriptEngine> MakeVbsEngine(TimeBudget& budget, const ScriptUi& ui);
std::unique_ptr<ScriptEngine> MakeJsEngine(TimeBudget& budget, MemoryBudget& memory);

}  // namespace questral::script
