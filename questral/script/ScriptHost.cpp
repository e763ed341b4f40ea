/*
 * Supports the script host: JScript-style error texts, cutting long text for message boxes, and
 * time and memory budgets for calls into script engines. Each budget counts nested enter and leave
 * calls; only the outermost pair sets the limit or baseline and makes the budget current on its
 * thread, and the previous one is restored when it ends. ScriptHost keeps one engine per language,
 * made only when first needed, and hands it every object added so far. Each call into the engines
 * runs inside a BudgetScope, which also charges the time used to an optional shared budget.
 */
#include "questral/script/ScriptHost.h"

#include <unistd.h>

#include <QHash>
#include <cstdio>

#include "questral/script/Dispatch.h"

namespace questral::script {

// Returns an empty string for any number not listed, including zero.
std::string ErrorText(int32_t number) {
    static const QHash<int32_t, const char*> texts = {
        {kErrInvalidCall, "Invalid procedure call or argument"},
        {kErrOverflow, "Overflow"},
        {kErrOutOfMemory, "Out of memory"},
        {kErrSubscript, "Subscript out of range"},
        {kErrArrayFixed, "This array is fixed or temporarily locked"},
        {kErrDivisionByZero, "Division by zero"},
        {kErrTypeMismatch, "Type mismatch"},
        {kErrOutOfStringSpace, "Out of string space"},
        {kErrOutOfStack, "Out of stack space"},
        {kErrPermissionDenied, "Permission denied"},
        {kErrObjectNotSet, "Object variable not set"},
        {kErrInvalidNull, "Invalid use of Null"},
        {kErrObjectRequired, "Object required"},
        {kErrCannotCreate, "ActiveX component can't create object"},
        {kErrNoMember, "Object doesn't support this property or method"},
        {kErrWrongArgs, "Wrong number of arguments or invalid property assignment"},
        {kErrNotCollection, "Object not a collection"},
        {kErrUndefinedVariable, "Variable is undefined"},
        {kErrIllegalAssignment, "Illegal assignment"},
        {kErrSyntax, "Syntax error"},
        {kErrExpectedColon, "Expected ':'"},
        {kErrExpectedLParen, "Expected '('"},
        {kErrExpectedRParen, "Expected ')'"},
        {kErrExpectedIdentifier, "Expected identifier"},
        {kErrExpectedEquals, "Expected '='"},
        {kErrExpectedIf, "Expected 'If'"},
        {kErrExpectedTo, "Expected 'To'"},
        {kErrExpectedEnd, "Expected 'End'"},
        {kErrExpectedFunction, "Expected 'Function'"},
        {kErrExpectedSub, "Expected 'Sub'"},
        {kErrExpectedThen, "Expected 'Then'"},
        {kErrExpectedWend, "Expected 'Wend'"},
        {kErrExpectedLoop, "Expected 'Loop'"},
        {kErrExpectedNext, "Expected 'Next'"},
        {kErrExpectedCase, "Expected 'Case'"},
        {kErrExpectedSelect, "Expected 'Select'"},
        {kErrExpectedExpression, "Expected expression"},
        {kErrExpectedStatement, "Expected statement"},
        {kErrExpectedEndOfStatement, "Expected end of statement"},
        {kErrInvalidCharacter, "Invalid character"},
        {kErrUnterminatedString, "Unterminated string constant"},
        {kErrInvalidExit, "Invalid 'exit' statement"},
        {kErrNameRedefined, "Name redefined"},
        {kErrParensOnSubCall, "Cannot use parentheses when calling a Sub"},
        {kErrExpectedClass, "Expected 'Class'"},
        {kErrExpectedProperty, "Expected 'Property'"},
        {kErrMultipleDefault, "Cannot have multiple default property/method in a Class"},
        {kErrInitializeArguments, "Class initialize or terminate do not have arguments"},
        {kErrLetSetArguments, "Property set or let must have at least one argument"},
        {kErrClassNotDefined, "Class not defined"},
        {kErrExpectedWith, "Expected 'With'"},
        {kErrTimeout, "The script ran longer than its time limit and was stopped"},
    };
    const char* text = texts.value(number, nullptr);
    return text ? text : std::string();
}

// Cuts by bytes and steps back over UTF-8 continuation bytes, whose top two bits are 10. With
// limit 5 and the bytes a b c d 0xC3 0xA9, byte 5 is a continuation byte, so the cut moves to 4
// and the result is "abcd...". The result may run three bytes past the limit.
std::string BoxText(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t cut = limit;
    // Never end inside a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

// The UTF-8 made from N UTF-16 units can be longer than N bytes, so the byte-level overload still
// cuts the converted text.
std::string BoxText(const QString& text) {
    // Cut before converting: the text may be tens of megabytes.
    return BoxText(text.left(static_cast<qsizetype>(kMaxBoxText)).toStdString());
}

// The limit counts UTF-16 units. With limit 3 and the units a, b, high surrogate, low surrogate,
// unit 2 is high, so the cut moves to 2 and the result is "ab...".
QString CutText(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    qsizetype cut = limit;
    // Never between the halves of a character.
    if (cut > 0 && text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut) + QStringLiteral("...");
}

void TimeBudget::start(std::chrono::milliseconds limit) {
    deadline_ = Clock::now() + limit;
    expired_ = false;
    givenBack_ = 0;
}

// A deadline at the clock's maximum means no budget is running, so the remaining time is
// unbounded.
std::chrono::milliseconds TimeBudget::remaining() const {
    if (expired_) return std::chrono::milliseconds(0);
    if (deadline_ == Clock::time_point::max()) return std::chrono::milliseconds::max();
    const auto left = deadline_ - Clock::now();
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(left));
}

namespace {
// Each thread has its own current budget, so a budget only affects calls made on the thread that
// entered it.
thread_local TimeBudget* currentBudget = nullptr;
}

TimeBudget* TimeBudget::current() { return currentBudget; }

// Only the outermost enter sets the deadline, so after enter(5000) a nested enter(100) does not
// shorten it.
void TimeBudget::enter(std::chrono::milliseconds limit) {
    if (depth_++ == 0) {
        start(limit);
        outer_ = std::exchange(currentBudget, this);
    }
}

// Every enter must be paired with a leave, or the budget stays current and its deadline stays set.
void TimeBudget::leave() {
    if (--depth_ == 0) {
        deadline_ = Clock::time_point::max();
        expired_ = false;
        currentBudget = std::exchange(outer_, nullptr);
    }
}

// The second field of statm counts resident pages: 2500 pages of 4096 bytes gives 10240000. It
// gives 0 off Linux or on a failed read, which makes grown() 0 and leaves only held_ counted.
size_t ResidentBytes() {
#ifdef __linux__
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const int got = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (got != 2) return 0;
    static const long page = sysconf(_SC_PAGESIZE);
    return static_cast<size_t>(resident) * static_cast<size_t>(page);
#else
    return 0;
#endif
}

namespace {
thread_local MemoryBudget* currentMemory = nullptr;
}

MemoryBudget* MemoryBudget::current() { return currentMemory; }

// The resident size at the outermost enter is the baseline that growth is measured against.
void MemoryBudget::enter() {
    if (depth_++ > 0) return;
    baseline_ = ResidentBytes();
    pending_ = 0;
    outer_ = std::exchange(currentMemory, this);
}

// With held_ at 10 MB, a baseline of 50 MB and 47 MB resident now, held_ becomes 7 MB. A drop
// larger than held_ stops at zero.
void MemoryBudget::leave() {
    if (--depth_ > 0) return;
    const size_t now = ResidentBytes();
    // Memory the call gave back is taken off what the style holds.
    held_ = now >= baseline_ ? held_ + (now - baseline_) : held_ - std::min(held_, baseline_ - now);
    currentMemory = std::exchange(outer_, nullptr);
}

size_t MemoryBudget::grown() const {
    if (depth_ == 0) return 0;
    const size_t now = ResidentBytes();
    return now > baseline_ ? now - baseline_ : 0;
}

// Checking used <= limit_ first keeps limit_ - used from wrapping. With limit 100, used 90 and a
// request of 20, the call is refused.
bool MemoryBudget::allows(size_t bytes) const {
    const size_t used = held_ + grown();
    return used <= limit_ && bytes <= limit_ - used;
}

size_t MemoryBudget::spare() const {
    const size_t used = held_ + grown();
    return used < limit_ ? limit_ - used : 0;
}

// Outside any budget scope this does nothing. Within one, /proc is read only each time the charged
// bytes reach kCheckEvery, and only then can the call throw.
void MemoryBudget::charge(size_t bytes) {
    MemoryBudget* m = currentMemory;
    if (!m) return;
    m->pending_ += bytes;
    if (m->pending_ < kCheckEvery) return;
    m->pending_ = 0;
    // Room for this piece too: one string or array may be most of the budget.
    if (!m->allows(bytes)) throw DispatchError(kErrOutOfMemory, ErrorText(kErrOutOfMemory));
}

ScriptHost::ScriptHost() = default;
ScriptHost::~ScriptHost() = default;

namespace {
// Any other name, including an empty one, is treated as VBScript.
std::string canonicalLanguage(const std::string& name) {
    const QString l = QString::fromStdString(name).trimmed().toLower();
    if (l == QLatin1String("jscript") || l == QLatin1String("javascript") ||
        l == QLatin1String("js") || l == QLatin1String("ecmascript"))
        return "jscript";
    return "vbscript";
}

}  // namespace

// The time and memory of one call into the engines. Nested calls run within the outermost one's.
struct ScriptHost::BudgetScope {
    ScriptHost& h;
    const bool outermost;
    // Whether this scope is outermost must be read before budget_.enter marks the budget running.
    // With a timeout of 5000 ms and 1200 ms left in an active shared budget, the limit is 1200 ms.
    explicit BudgetScope(ScriptHost& host) : h(host), outermost(!host.budget_.running()) {
        if (outermost) {
            h.limit_ = h.timeout_;
            if (h.shared_ && h.shared_->active()) h.limit_ = std::min(h.limit_, h.shared_->left());
        }
        h.budget_.enter(h.limit_);
        // Nothing left: the call stops at its first step.
        if (outermost && h.limit_.count() <= 0) h.budget_.exhaust();
        // Memory is entered after time and left before it, so the two scopes nest in reverse
        // order.
        h.memory_.enter();
    }
    // The garbage check runs before budget_.leave, while the budget still counts as running.
    ~BudgetScope() {
        // Garbage the engines have not collected yet is not held by the style.
        if (h.memory_.grown() > MemoryBudget::kCheckEvery && h.budget_.running())
            for (auto& [language, engine] : h.engines_) engine->collectGarbage();
        // With a limit of 1200 ms and 200 ms remaining, 1000 ms is recorded and spent from the
        // shared budget. If returned time leaves more than the limit, the minimum makes the use
        // zero.
        if (outermost) {
            // The time given back for boxes moved the deadline: what the script used is what it
            // had less what is left.
            h.lastUsed_ = h.limit_ - std::min(h.limit_, h.budget_.remaining());
            if (h.shared_ && h.shared_->active()) h.shared_->spend(h.lastUsed_);
        }
        h.memory_.leave();
        h.budget_.leave();
    }
};

// Only chooses the engine the next call will use; no engine is made here.
void ScriptHost::setLanguage(const std::string& language) {
    language_ = canonicalLanguage(language);
}

// The engine made last is checked first; any other is searched for by language. A new engine
// receives every object added so far, in the order they were added.
ScriptEngine& ScriptHost::current() {
    if (engines_.empty() || engines_.back().first != language_) {
        auto it = std::find_if(engines_.begin(), engines_.end(),
                               [&](const auto& e) { return e.first == language_; });
        if (it == engines_.end()) {
            // The JScript engine gets the memory budget, the VBScript engine the ui_ member.
            auto engine = language_ == "jscript" ? MakeJsEngine(budget_, memory_)
                                                 : MakeVbsEngine(budget_, ui_);
            for (const auto& [name, object] : objects_) engine->addObject(name, object);
            engines_.emplace_back(language_, std::move(engine));
            return *engines_.back().second;
        }
        return *it->second;
    }
    return *engines_.back().second;
}

// Objects are kept so that an engine made later still gets them.
void ScriptHost::addObject(const std::string& name, QObject* object) {
    objects_.emplace_back(name, object);
    for (auto& [language, engine] : engines_) engine->addObject(name, object);
}

// The engine is chosen, and made if needed, even when the module is refused for its size. The size
// check runs before any budget starts.
bool ScriptHost::addCode(const std::string& code, const std::string& name) {
    ScriptEngine& engine = current();
    if (code.size() > kMaxModuleSize) {
        error_ = {kErrOutOfMemory,
                  ErrorText(kErrOutOfMemory) + ": a module may hold at most 1 MB",
                  "Script host",
                  {},
                  name,
                  0,
                  0};
        return false;
    }
    BudgetScope scope(*this);
    // The error is cleared first so that an earlier failure is not reported for this module.
    engine.clearError();
    if (engine.addCode(code, name)) return true;
    error_ = engine.error();
    return false;
}

// Runs the routine in every engine that has it, in the order the engines were made, all within one
// budget. It stops at the first failure and returns true when no engine has the routine.
bool ScriptHost::run(const std::string& routine, const QVariantList& args) {
    BudgetScope scope(*this);
    for (auto& [language, engine] : engines_) {
        if (!engine->hasRoutine(routine)) continue;
        engine->clearError();
        if (!engine->run(routine, args)) {
            error_ = engine->error();
            return false;
        }
    }
    return true;
}

QVariant ScriptHost::eval(const std::string& expression) {
    ScriptEngine& engine = current();
    BudgetScope scope(*this);
    engine.clearError();
    QVariant v = engine.eval(expression);
    // error_ changes only when the engine reports a nonzero number, so a successful eval leaves
    // the previous error in place.
    if (engine.error().number) error_ = engine.error();
    return v;
}

}  // namespace questral::script
