#pragma once
// The VBScript Variant: Empty, Null, the number types, strings, Booleans, objects and arrays,
// with the runtime's conversion and comparison rules.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "questral/script/Dispatch.h"

namespace questral::script {
class TimeBudget;
}

namespace questral::script::vbs {

// VarType numbers.
enum class Type : uint8_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Boolean = 11,
    Byte = 17,
    Array = 0x20,  // VarType gives 8204 (array of Variant)
};

struct Array;

class Value {
public:
    Value() = default;
    static Value null() {
        Value v;
        v.type_ = Type::Null;
        return v;
    }
    static Value boolean(bool b) {
        Value v;
        v.type_ = Type::Boolean;
        v.i_ = b ? -1 : 0;
        return v;
    }
    static Value integer(int32_t i) {
        Value v;
        v.type_ = Type::Integer;
        v.i_ = i;
        return v;
    }
    static Value byte(int32_t i) {
        Value v;
        v.type_ = Type::Byte;
        v.i_ = i;
        return v;
    }
    static Value lng(int32_t i) {
        Value v;
        v.type_ = Type::Long;
        v.i_ = i;
        return v;
    }
    static Value dbl(double d) {
        Value v;
        v.type_ = Type::Double;
        v.d_ = d;
        return v;
    }
    static Value single(double d) {
        Value v;
        v.type_ = Type::Single;
        v.d_ = static_cast<float>(d);
        return v;
    }
    static Value str(QString s) {
        Value v;
        v.type_ = Type::String;
        v.s_ = std::move(s);
        return v;
    }
    static Value object(QObject* o) {
        Value v;
        v.type_ = Type::Object;
        v.o_ = o;
        return v;
    }
    // An instance of a script's Class: the value shares its ownership.
    static Value instance(std::shared_ptr<QObject> o) {
        Value v;
        v.type_ = Type::Object;
        v.o_ = o.get();
        v.keep_ = std::move(o);
        return v;
    }
    static Value array(std::shared_ptr<Array> a) {
        Value v;
        v.type_ = Type::Array;
        v.a_ = std::move(a);
        return v;
    }
    // Currency holds ten-thousandths in 64 bits: the value times 10,000.
    static Value currency(int64_t scaled) {
        Value v;
        v.type_ = Type::Currency;
        v.c_ = scaled;
        return v;
    }
    // The value rounded to four places (halves to even); Overflow outside Currency's range.
    static Value currencyOf(double d);
    // A Date from its serial: days since 30 December 1899, the time as the fraction. Overflow
    // outside the years 100 to 9999.
    static Value dateOf(double serial);
    // A whole number in the narrowest of Integer, Long and Double that holds it.
    static Value number(double d);

    // Overwrites a number with another in place, without building a new value; false when
    // this value is not a plain number (it may hold text, an object or an array).
    bool setNumber(Type t, int32_t i, double d) {
        if (type_ != Type::Integer && type_ != Type::Long && type_ != Type::Double) return false;
        type_ = t;
        i_ = i;
        d_ = d;
        return true;
    }

    bool setNumber(const Value& v) {
        if (v.type_ != Type::Integer && v.type_ != Type::Long && v.type_ != Type::Double)
            return false;
        return setNumber(v.type_, v.i_, v.d_);
    }

    bool isPlainNumber() const {
        return type_ == Type::Integer || type_ == Type::Long || type_ == Type::Double;
    }

    Type type() const { return type_; }
    bool isEmpty() const { return type_ == Type::Empty; }
    bool isNull() const { return type_ == Type::Null; }
    bool isString() const { return type_ == Type::String; }
    bool isObject() const { return type_ == Type::Object; }
    bool isArray() const { return type_ == Type::Array; }
    bool isDate() const { return type_ == Type::Date; }
    bool isNumeric() const;  // a number type or Boolean
    bool isIntegral() const {
        return type_ == Type::Integer || type_ == Type::Long || type_ == Type::Byte ||
               type_ == Type::Boolean;
    }

    int32_t rawInt() const { return i_; }
    double rawDouble() const { return d_; }
    int64_t rawCurrency() const { return c_; }
    const QString& rawString() const { return s_; }
    QString& rawString() { return s_; }
    QObject* rawObject() const { return o_.data(); }
    bool objectWasSet() const { return type_ == Type::Object && !o_.isNull(); }
    const std::shared_ptr<Array>& rawArray() const { return a_; }
    // The array, made private to this value first (arrays are copied on assignment).
    Array& mutableArray();

    // Conversions; each throws the runtime's error on a value it cannot convert.
    double toDouble() const {
        if (type_ == Type::Integer || type_ == Type::Long) return i_;
        if (type_ == Type::Double) return d_;
        return toDoubleSlow();
    }
    int32_t toLong() const;     // banker's rounding, Overflow outside 32 bits
    int32_t toInteger() const;  // Overflow outside 16 bits
    bool toBool() const;
    QString toString() const;  // CStr
    // Numbers read from a string ("12", " 3.5 ", "&HFF", "1e3"); false when it is not one.
    static bool parseNumber(const QString& text, double& out);

    // Native code is handed arrays nested kMaxNativeNesting deep at most ("Out of stack space"):
    // the conversion and the native lists it makes recurse once per level.
    QVariant toVariant() const { return toVariant(0); }
    static Value fromVariant(const QVariant& v);

private:
    friend struct Array;
    double toDoubleSlow() const;
    QVariant toVariant(int depth) const;

    Type type_ = Type::Empty;
    int32_t i_ = 0;
    union {
        double d_ = 0;
        int64_t c_;
    };
    QString s_;
    QPointer<QObject> o_;
    std::shared_ptr<Array> a_;
    std::shared_ptr<QObject> keep_;
};

constexpr int kMaxNativeNesting = 64;

struct Array {
    std::vector<int32_t> upper;  // upper bound of each dimension; every lower bound is 0
    std::vector<Value> items;
    bool fixed = false;  // declared with bounds (Dim a(3)): ReDim refuses it

    Array() = default;
    Array(const Array&) = default;
    Array& operator=(const Array&) = default;
    // Lets go of the arrays it alone holds one after another, not inside each other.
    ~Array();

    size_t offset(const std::vector<int32_t>& index) const;  // throws Subscript out of range
};

// What one script may build. Style scripts are downloaded code: a string or array past these
// sizes raises the runtime's "Out of string space" / "Out of memory" instead of letting the
// launcher grow until the system kills it.
constexpr qsizetype kMaxStringLength = qsizetype(1) << 26;  // characters (128 MB)
constexpr size_t kMaxArrayItems = size_t(1) << 22;          // elements (about 300 MB)
// Raises "Out of string space" for a string that would be longer than the bound.
void CheckStringLength(qsizetype length);
// Counts memory a script builds against the style's memory budget (MemoryBudget), and looks at
// the clock after each large piece of work. Cheap enough for every large string or array.
class MemoryGuard {
public:
    // Makes `guard` the one charged on this thread, until disarmed (nullptr).
    static void arm(MemoryGuard* guard);
    static void charge(size_t bytes);
    // `budget` is also looked at after each large piece of work, so that a few slow statements
    // on huge strings cannot run far past the time limit between the loop's own checks.
    void setBaseline(TimeBudget* budget);

private:
    TimeBudget* budget_ = nullptr;
};

QString TypeName(const Value& v);
int32_t VarType(const Value& v);

// Operators. `literalA`/`literalB` mark constants of the source: a string and a number compare
// as numbers when either of them is written in the source, as the classic runtime compares them.
Value Add(const Value& a, const Value& b);
Value Sub(const Value& a, const Value& b);
Value Mul(const Value& a, const Value& b);
Value Div(const Value& a, const Value& b);
Value IntDiv(const Value& a, const Value& b);
Value Mod(const Value& a, const Value& b);
Value Pow(const Value& a, const Value& b);
Value Concat(const Value& a, const Value& b);
Value Negate(const Value& a);
Value Not(const Value& a);
enum class Logic { And, Or, Xor, Eqv, Imp };
Value LogicOp(Logic op, const Value& a, const Value& b);
// -1, 0, 1; Null when either side is Null (the caller then yields Null).
enum class CompareResult { Less, Equal, Greater, Null };
CompareResult Compare(const Value& a, const Value& b, bool literalA = false, bool literalB = false,
                      bool textCompare = false);
QString FormatDouble(double d);
int32_t BankersRound(double d);

}  // namespace questral::script::vbs
