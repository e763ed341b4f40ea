#include "questral/script/ScriptHost.h"

#include <QHash>

namespace questral::script {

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

std::string BoxText(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    size_t cut = limit;
    // Never end inside a character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "...";
}

std::string BoxText(const QString& text) {
    // Cut before converting: the text may be tens of megabytes.
    return BoxText(text.left(static_cast<qsizetype>(kMaxBoxText)).toStdString());
}

void TimeBudget::start(std::chrono::milliseconds limit) {
    deadline_ = Clock::now() + limit;
    expired_ = false;
    givenBack_ = 0;
}

std::chrono::milliseconds TimeBudget::remaining() const {
    if (expired_) return std::chrono::milliseconds(0);
    if (deadline_ == Clock::time_point::max()) return std::chrono::milliseconds::max();
    const auto left = deadline_ - Clock::now();
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(left));
}

void TimeBudget::enter(std::chrono::milliseconds limit) {
    if (depth_++ == 0) start(limit);
}

void TimeBudget::leave() {
    if (--depth_ == 0) {
        deadline_ = Clock::time_point::max();
        expired_ = false;
    }
}

ScriptHost::ScriptHost() = default;
ScriptHost::~ScriptHost() = default;

namespace {
std::string canonicalLanguage(const std::string& name) {
    const QString l = QString::fromStdString(name).trimmed().toLower();
    if (l == QLatin1String("jscript") || l == QLatin1String("javascript") ||
        l == QLatin1String("js") || l == QLatin1String("ecmascript"))
        return "jscript";
    return "vbscript";
}

struct BudgetScope {
    TimeBudget& b;
    BudgetScope(TimeBudget& budget, std::chrono::milliseconds limit) : b(budget) { b.enter(limit); }
    ~BudgetScope() { b.leave(); }
};
}  // namespace

void ScriptHost::setLanguage(const std::string& language) {
    language_ = canonicalLanguage(language);
}

ScriptEngine& ScriptHost::current() {
    if (engines_.empty() || engines_.back().first != language_) {
        auto it = std::find_if(engines_.begin(), engines_.end(),
                               [&](const auto& e) { return e.first == language_; });
        if (it == engines_.end()) {
            auto engine =
                language_ == "jscript" ? MakeJsEngine(budget_) : MakeVbsEngine(budget_, ui_);
            for (const auto& [name, object] : objects_) engine->addObject(name, object);
            engines_.emplace_back(language_, std::move(engine));
            return *engines_.back().second;
        }
        return *it->second;
    }
    return *engines_.back().second;
}

void ScriptHost::addObject(const std::string& name, QObject* object) {
    objects_.emplace_back(name, object);
    for (auto& [language, engine] : engines_) engine->addObject(name, object);
}

bool ScriptHost::addCode(const std::string& code) {
    ScriptEngine& engine = current();
    BudgetScope scope(budget_, timeout_);
    engine.clearError();
    if (engine.addCode(code)) return true;
    error_ = engine.error();
    return false;
}

bool ScriptHost::run(const std::string& routine, const QVariantList& args) {
    BudgetScope scope(budget_, timeout_);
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
    BudgetScope scope(budget_, timeout_);
    engine.clearError();
    QVariant v = engine.eval(expression);
    if (engine.error().number) error_ = engine.error();
    return v;
}

}  // namespace questral::script
