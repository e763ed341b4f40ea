#pragma once
// The built-in functions and constants of the VBScript subset. Nothing here reaches a file, a
// process, the network or a new object: CreateObject, GetObject and LoadPicture are refused.

#include <QHash>
#include <QLocale>
#include <QString>
#include <vector>

#include "questral/script/ScriptHost.h"
#include "questral/script/VbsValue.h"

namespace questral::script::vbs {

// What a built-in needs of the interpreter.
class Runtime {
public:
    virtual ~Runtime() = default;
    // The value itself, or an object's default member.
    virtual Value plain(const Value& v) const = 0;
    virtual const ScriptUi& ui() const = 0;
    virtual TimeBudget& budget() = 0;
    virtual double nextRandom(double arg) = 0;
    virtual void randomize(double seed) = 0;
    // SetLocale: the locale the script shows and reads numbers and dates in (null: the
    // desktop's).
    virtual void setLocale(const QLocale* locale) = 0;
};

struct Args {
    Runtime& rt;
    std::vector<Value> values;

    size_t size() const { return values.size(); }
    // An argument that was given and not left out.
    bool given(size_t i) const { return i < values.size() && !values[i].isEmpty(); }
    const Value& raw(size_t i) const { return values[i]; }
    Value plain(size_t i) const { return rt.plain(values[i]); }
    QString str(size_t i) const { return plain(i).toString(); }
    double num(size_t i) const { return plain(i).toDouble(); }
    int32_t lng(size_t i) const { return plain(i).toLong(); }
};

struct Builtin {
    Builtin() = default;
    Builtin(int min, int max, Value (*f)(Args&), Value c = {})
        : minArgs(min), maxArgs(max), fn(f), constant(std::move(c)) {}
    int minArgs = 0;
    int maxArgs = 0;
    Value (*fn)(Args&) = nullptr;  // null for a constant
    Value constant;
};

using BuiltinTable = QHash<QString, Builtin>;
// The date and time functions and constants.
void AddDateBuiltins(BuiltinTable& table);

// The built-in of that lower-case name, or null.
const Builtin* FindBuiltin(const QString& lowerName);

}  // namespace questral::script::vbs
