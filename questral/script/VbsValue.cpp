/*
 * Implements the script engine's variant value: conversions between its types and to and from Qt
 * variants, array storage, and the arithmetic, logic, concatenation and comparison operators.
 * Arithmetic reduces each operand through operand() to a rank and a double, computes in double,
 * and stores the result with fit() in the narrowest type at or above the chosen rank. Errors leave
 * as DispatchError through fail(). Arrays are shared between values and copied on write in
 * mutableArray. Large allocations are charged to the MemoryGuard armed on the current thread.
 */
#include "questral/script/VbsValue.h"

#include <cmath>
#include <cstdio>
#include <limits>
#ifdef __linux__
#include <unistd.h>
#endif

#include "questral/script/ScriptHost.h"
#include "questral/script/VbsDate.h"

namespace questral::script::vbs {

namespace {

// Every error path throws a DispatchError carrying the number and its text; being noreturn lets
// switch cases end here without a return.
[[noreturn]] void fail(int32_t number) { throw DispatchError(number, ErrorText(number)); }

// Ranks of the arithmetic result types, narrowest first.
enum Rank { RByte, RInteger, RLong, RCurrency, RSingle, RDouble };

// An operand reduced for arithmetic: its result rank and its value as a double, with Currency
// already scaled to its decimal value.
struct Operand {
    Rank rank;
    double d;
};

// Empty counts as Integer 0, Boolean as an Integer of its raw value, and a numeric string as a
// Double (so "12" + 1 gives Double 13); Null, Object and Array reach the default case and fail
// with a type mismatch.
Operand operand(const Value& v) {
    switch (v.type()) {
        case Type::Empty:
            return {RInteger, 0};
        case Type::Boolean:
            return {RInteger, static_cast<double>(v.rawInt())};
        case Type::Byte:
            return {RByte, static_cast<double>(v.rawInt())};
        case Type::Integer:
            return {RInteger, static_cast<double>(v.rawInt())};
        case Type::Long:
            return {RLong, static_cast<double>(v.rawInt())};
        case Type::Single:
            return {RSingle, v.rawDouble()};
        case Type::Double:
        case Type::Date:
            return {RDouble, v.rawDouble()};
        case Type::Currency:
            // Currency is stored scaled by 10000, so raw 25000 becomes 2.5.
            return {RCurrency, static_cast<double>(v.rawCurrency()) / 10000.0};
        case Type::String: {
            double d = 0;
            if (!Value::parseNumber(v.rawString(), d)) fail(kErrTypeMismatch);
            return {RDouble, d};
        }
        default:
            fail(kErrTypeMismatch);
    }
}

// The value in the narrowest type at or above `rank` that holds it.
Value fit(double d, Rank rank) {
    // NaN and infinities, from an overflowing double operation for example, fail before any type
    // is chosen.
    if (!std::isfinite(d)) fail(kErrOverflow);
    if (rank == RDouble) return Value::dbl(d);
    if (rank == RCurrency) return Value::currencyOf(d);
    if (rank == RSingle) {
        // A Single result beyond float range widens to Double instead of overflowing.
        if (std::fabs(d) > std::numeric_limits<float>::max()) return Value::dbl(d);
        return Value::single(d);
    }
    // The integral ranks fall through to wider ones. At RByte, 300 skips Byte and becomes Integer.
    // At RInteger, 40000 becomes Long, and 3e9 becomes Double.
    if (rank == RByte && d >= 0 && d <= 255) return Value::byte(static_cast<int32_t>(d));
    if (rank <= RInteger && d >= -32768 && d <= 32767)
        return Value::integer(static_cast<int32_t>(d));
    if (d >= -2147483648.0 && d <= 2147483647.0) return Value::lng(static_cast<int32_t>(d));
    return Value::dbl(d);
}

// Empty and Date count as numbers here so that Compare orders them by value.
bool isNumberish(const Value& v) { return v.isNumeric() || v.isEmpty() || v.isDate(); }

// Each thread has its own armed guard; until arm is called on a thread, charge does nothing there.
thread_local MemoryGuard* armedGuard = nullptr;

}  // namespace

void CheckStringLength(qsizetype length) {
    // Negative lengths fail as well as lengths over the limit.
    if (length > kMaxStringLength || length < 0) fail(kErrOutOfStringSpace);
}

void MemoryGuard::arm(MemoryGuard* guard) { armedGuard = guard; }

void MemoryGuard::setBaseline(TimeBudget* budget) { budget_ = budget; }

void MemoryGuard::charge(size_t bytes) {
    MemoryGuard* g = armedGuard;
    if (!g) return;
    // Only charges of 1 MiB or more consult the time budget; if it has expired the budget is
    // exhausted, so large allocations also stop a script whose time is up.
    if (bytes >= (size_t(1) << 20) && g->budget_ && g->budget_->expired()) g->budget_->exhaust();
    MemoryBudget::charge(bytes);
}

// Scales by 10000 and rounds with the current rounding mode, so 2.5 becomes raw 25000.
Value Value::currencyOf(double d) {
    // In long double the scaled value is exact up to Currency's limits.
    const long double scaled = std::nearbyintl(static_cast<long double>(d) * 10000.0L);
    // The negated range test also rejects NaN; the upper bound is exclusive because 2^63 does not
    // fit in int64_t.
    if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L)) fail(kErrOverflow);
    return currency(static_cast<int64_t>(scaled));
}

Value Value::dateOf(double serial) {
    // Serials run from kMinDate to just under one second (1/86400 of a day) past kMaxDate; NaN
    // fails through the negated test.
    if (!(serial >= kMinDate && serial < kMaxDate + 1.0 / 86400)) fail(kErrOverflow);
    Value v;
    v.type_ = Type::Date;
    v.d_ = serial;
    return v;
}

// Whole values in 16-bit range become Integer. Other whole values go through fit (70000 becomes
// Long, 3e9 Double), and fractions stay Double.
Value Value::number(double d) {
    if (d >= -32768.0 && d <= 32767.0) {
        const auto i = static_cast<int32_t>(d);
        // Comparing back to d keeps fractions out: 2.5 truncates to 2, which differs.
        if (i == d) return integer(i);
    }
    if (d == std::floor(d)) return fit(d, RInteger);
    return dbl(d);
}

// Boolean and Byte count as numeric; Empty, Date, String, Null, Object and Array do not.
bool Value::isNumeric() const {
    switch (type_) {
        case Type::Integer:
        case Type::Long:
        case Type::Single:
        case Type::Double:
        case Type::Currency:
        case Type::Boolean:
        case Type::Byte:
            return true;
        default:
            return false;
    }
}

// Copy on write: while other values share the array it is copied first, and its item storage is
// charged before the copy is made.
Array& Value::mutableArray() {
    if (!a_) fail(kErrTypeMismatch);
    if (a_.use_count() > 1) {
        MemoryGuard::charge(a_->items.size() * sizeof(Value));
        a_ = std::make_shared<Array>(*a_);
    }
    return *a_;
}

int32_t BankersRound(double d) {
    // Ties round to even, so 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(d);  // the default rounding mode rounds halves to even
    // Results outside 32-bit range, and NaN, fail with Overflow.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) fail(kErrOverflow);
    return static_cast<int32_t>(r);
}

// Null fails as an invalid use of Null; everything else goes through operand, so strings are
// parsed and Currency is scaled.
double Value::toDoubleSlow() const {
    switch (type_) {
        case Type::Null:
            fail(kErrInvalidNull);
        case Type::Object:
        case Type::Array:
            fail(kErrTypeMismatch);
        default:
            return operand(*this).d;
    }
}

// Integral types return their raw value; others round half to even, so Currency 2.5 gives 2 and
// the string "3.5" gives 4.
int32_t Value::toLong() const {
    if (type_ == Type::Long || type_ == Type::Integer || type_ == Type::Boolean ||
        type_ == Type::Byte)
        return i_;
    return BankersRound(toDouble());
}

int32_t Value::toInteger() const {
    const int32_t v = toLong();
    // The 16-bit check comes after rounding: 32767.6 rounds to 32768 and fails.
    if (v < -32768 || v > 32767) fail(kErrOverflow);
    return v;
}

bool Value::toBool() const {
    switch (type_) {
        case Type::Empty:
            return false;
        case Type::Null:
            fail(kErrInvalidNull);
        case Type::String: {
            // Text answers to "true" or "false" in any case with surrounding blanks, and otherwise
            // to a nonzero number: "0" is False, and "abc" is a type mismatch.
            const QString t = s_.trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
            double d = 0;
            if (!parseNumber(t, d)) fail(kErrTypeMismatch);
            return d != 0;
        }
        case Type::Object:
        case Type::Array:
            fail(kErrTypeMismatch);
        default:
            return toDouble() != 0;
    }
}

QString FormatDouble(double d) {
    // Zero is handled apart so that negative zero prints as "0".
    if (d == 0) return QStringLiteral("0");
    char buf[64];
    // Fifteen significant digits, with %G switching to an uppercase exponent for very large or
    // small values: 1e20 prints as "1E+20".
    std::snprintf(buf, sizeof buf, "%.15G", d);
    return QString::fromLatin1(buf);
}

QString Value::toString() const {
    switch (type_) {
        case Type::Empty:
            return {};
        case Type::Null:
            fail(kErrInvalidNull);
        case Type::Boolean:
            return i_ ? QStringLiteral("True") : QStringLiteral("False");
        case Type::Integer:
        case Type::Long:
        case Type::Byte:
            return QString::number(i_);
        case Type::Single: {
            char buf[32];
            // A Single shows seven significant digits.
            std::snprintf(buf, sizeof buf, "%.7G", d_);
            return QString::fromLatin1(buf);
        }
        case Type::Double:
            return FormatDouble(d_);
        case Type::Date:
            return FormatDate(d_);
        case Type::Currency: {
            // Up to four places, never an exponent.
            const uint64_t m = c_ < 0 ? 0 - static_cast<uint64_t>(c_) : static_cast<uint64_t>(c_);
            // The whole part is followed by a four-digit fraction with its trailing zeros cut: raw
            // -12500 gives "1" and "2500", which becomes "-1.25", and raw 30000 gives "3".
            QString text = QString::number(m / 10000);
            QString places = QStringLiteral("%1").arg(m % 10000, 4, 10, QLatin1Char('0'));
            while (places.endsWith(QLatin1Char('0'))) places.chop(1);
            if (!places.isEmpty()) text += QLatin1Char('.') + places;
            return c_ < 0 ? QLatin1Char('-') + text : text;
        }
        case Type::String:
            return s_;
        default:
            fail(kErrTypeMismatch);
    }
}

bool Value::parseNumber(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // Accepts &H or &O prefixed constants, or decimal text with a sign, an exponent and commas in
    // the whole part.
    if (t.startsWith(QLatin1String("&h"), Qt::CaseInsensitive) ||
        t.startsWith(QLatin1String("&o"), Qt::CaseInsensitive)) {
        bool ok = false;
        const qlonglong v = t.mid(2).toLongLong(&ok, t[1].toLower() == QLatin1Char('h') ? 16 : 8);
        // Values wider than 32 bits are rejected.
        if (!ok || v > 0xFFFFFFFFLL) return false;
        // Hex constants up to 16 bits are Integers and up to 32 bits Longs, both signed.
        out = v <= 0xFFFF && t.size() <= 6 ? static_cast<int16_t>(v)
                                           : static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    // Thousands separators may stand between the digits of the whole part ("1,000").
    QString plain;
    plain.reserve(t.size());
    bool inWhole = true;
    for (qsizetype k = 0; k < t.size(); ++k) {
        const QChar c = t[k];
        if (c == QLatin1Char(',')) {
            // A comma must follow a digit and come before any '.' or exponent: "1,000.5" passes,
            // while "1.000,5" and ",5" fail.
            if (!inWhole || k == 0 || !t[k - 1].isDigit()) return false;
            continue;
        }
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E')))
            return false;
        if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('+')) inWhole = false;
        plain += c;
    }
    bool ok = false;
    out = plain.toDouble(&ok);
    return ok && std::isfinite(out);
}

// Currency becomes a double and Date its formatted text; depth bounds the recursion through nested
// arrays.
QVariant Value::toVariant(int depth) const {
    switch (type_) {
        case Type::Empty:
            return {};
        case Type::Null:
            return QVariant::fromValue(nullptr);
        case Type::Boolean:
            return QVariant(i_ != 0);
        case Type::Integer:
        case Type::Long:
        case Type::Byte:
            return QVariant(i_);
        case Type::Single:
        case Type::Double:
            return QVariant(d_);
        case Type::Currency:
            return QVariant(static_cast<double>(c_) / 10000.0);
        case Type::Date:
            return QVariant(FormatDate(d_));  // as the launcher's texts show it
        case Type::String:
            return QVariant(s_);
        case Type::Object:
            // A Class instance lives only as long as the script holds it: native code, which
            // could keep the pointer, never gets it.
            if (keep_) fail(kErrTypeMismatch);
            // Objects owned by the script are refused for the same reason as held Class instances.
            if (auto* so = qobject_cast<ScriptObject*>(o_.data()); so && so->scriptOwned())
                fail(kErrTypeMismatch);
            return QVariant::fromValue(o_.data());
        case Type::Array: {
            // Array nesting beyond kMaxNativeNesting fails as out of stack space. A
            // multi-dimensional array comes out as one flat list in storage order.
            if (depth >= kMaxNativeNesting) fail(kErrOutOfStack);
            QVariantList list;
            for (const Value& v : a_->items) list.push_back(v.toVariant(depth + 1));
            return list;
        }
    }
    return {};
}

Value Value::fromVariant(const QVariant& v) {
    if (!v.isValid()) return {};
    const QMetaType t = v.metaType();
    // QObject pointers are tested before the switch because each pointer type has its own metatype
    // id.
    if (t.flags() & QMetaType::PointerToQObject)
        return object(*static_cast<QObject* const*>(v.constData()));
    switch (t.id()) {
        case QMetaType::Nullptr:
            return null();
        case QMetaType::Bool:
            return boolean(v.toBool());
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
            return integer(v.toInt());
        case QMetaType::UChar:
            return byte(v.toInt());
        case QMetaType::Int:
            return lng(v.toInt());
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong: {
            const double d = v.toDouble();
            // Unsigned and 64-bit integers become Long when in range and Double otherwise, so
            // 3000000000u becomes Double.
            return d >= -2147483648.0 && d <= 2147483647.0 ? lng(static_cast<int32_t>(d)) : dbl(d);
        }
        case QMetaType::Float:
            return single(v.toDouble());
        case QMetaType::Double:
            return dbl(v.toDouble());
        case QMetaType::QString:
            return str(v.toString());
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const QVariantList list = v.toList();
            auto a = std::make_shared<Array>();
            // The result has one dimension with an inclusive upper bound of size - 1, so an empty
            // list gets an upper bound of -1.
            a->upper = {static_cast<int32_t>(list.size()) - 1};
            for (const QVariant& e : list) a->items.push_back(fromVariant(e));
            return array(std::move(a));
        }
        default:
            // Any other type falls back to its text.
            return str(v.toString());
    }
}

Array::~Array() {
    // Each array a script nests in another (a = Array(a), three hundred thousand times) would
    // otherwise end inside the one that held it, a frame per level, past the stack. Every array
    // the items hold is taken out, and the last holder of one lets go of its items in turn.
    std::vector<std::shared_ptr<Array>> held;
    auto takeFrom = [&held](std::vector<Value>& values) {
        for (Value& v : values)
            if (v.a_) held.push_back(std::move(v.a_));
    };
    takeFrom(items);
    while (!held.empty()) {
        const std::shared_ptr<Array> next = std::move(held.back());
        held.pop_back();
        // Only the last holder drains an array's items. Otherwise another holder keeps it alive,
        // and `next` at the end of the iteration merely drops a reference. When the last holder
        // does let go, the array's own destructor finds no nested arrays left to recurse into.
        if (next.use_count() == 1) takeFrom(next->items);
    }
}

// Storage is row-major with the last index fastest, lower bounds 0 and upper bounds inclusive:
// with upper {2,3}, index {1,2} gives 1*4+2 = 6. A wrong index count or an out-of-range index is a
// subscript error.
size_t Array::offset(const std::vector<int32_t>& index) const {
    if (index.size() != upper.size()) fail(kErrSubscript);
    size_t off = 0;
    for (size_t k = 0; k < index.size(); ++k) {
        if (index[k] < 0 || index[k] > upper[k]) fail(kErrSubscript);
        off = off * (static_cast<size_t>(upper[k]) + 1) + static_cast<size_t>(index[k]);
    }
    return off;
}

QString TypeName(const Value& v) {
    switch (v.type()) {
        case Type::Empty:
            return QStringLiteral("Empty");
        case Type::Null:
            return QStringLiteral("Null");
        case Type::Integer:
            return QStringLiteral("Integer");
        case Type::Long:
            return QStringLiteral("Long");
        case Type::Single:
            return QStringLiteral("Single");
        case Type::Double:
            return QStringLiteral("Double");
        case Type::Currency:
            return QStringLiteral("Currency");
        case Type::Date:
            return QStringLiteral("Date");
        case Type::String:
            return QStringLiteral("String");
        case Type::Boolean:
            return QStringLiteral("Boolean");
        case Type::Byte:
            return QStringLiteral("Byte");
        case Type::Array:
            return QStringLiteral("Variant()");
        case Type::Object:
            // An object value with no object is named "Nothing".
            return v.rawObject() ? typeNameOf(v.rawObject()) : QStringLiteral("Nothing");
    }
    return {};
}

// Arrays report 8204 whatever their items; every other value reports its Type enumerator.
int32_t VarType(const Value& v) { return v.isArray() ? 8204 : static_cast<int32_t>(v.type()); }

namespace {

// Shared by Add, Sub and Mul; f works in double for every path.
template <typename F>
Value arith(const Value& a, const Value& b, F f) {
    // Integer, Long and Double need none of the conversions below.
    const Type ta = a.type(), tb = b.type();
    auto whole = [](Type t) { return t == Type::Integer || t == Type::Long; };
    // Two whole operands give Long if either is Long, else Integer widened by fit as needed:
    // Integer 30000 + 30000 gives Long 60000.
    if (whole(ta) && whole(tb))
        return fit(f(a.rawInt(), b.rawInt()),
                   ta == Type::Long || tb == Type::Long ? RLong : RInteger);
    // Double mixed with Double or a whole type gives Double, with non-finite results failing as
    // Overflow.
    if ((ta == Type::Double || whole(ta)) && (tb == Type::Double || whole(tb))) {
        const double r = f(ta == Type::Double ? a.rawDouble() : a.rawInt(),
                           tb == Type::Double ? b.rawDouble() : b.rawInt());
        if (!std::isfinite(r)) fail(kErrOverflow);
        return Value::dbl(r);
    }
    // Null is checked only after the fast paths, which never see it; any other Null operand yields
    // Null.
    if (a.isNull() || b.isNull()) return Value::null();
    const Operand x = operand(a), y = operand(b);
    // The wider rank wins: Byte 200 + Byte 100 gives 300 at RByte, which fit stores as Integer.
    Rank rank = std::max(x.rank, y.rank);
    // Currency with a floating type gives a Double.
    if ((x.rank == RCurrency || y.rank == RCurrency) && rank > RCurrency) rank = RDouble;
    return fit(f(x.d, y.d), rank);
}

// Integer when both operands rank at most Integer (Byte, Boolean and Empty included), otherwise
// Long, even for Double, Currency or string operands.
Rank integralRank(const Value& a, const Value& b) {
    const Rank r = std::max(operand(a).rank, operand(b).rank);
    return r <= RInteger ? RInteger : RLong;
}

}  // namespace

// Two strings join, and a string with Empty gives the string. A Date operand makes a date from the
// summed serials, while the rest goes to arith, so "1" + 2 gives Double 3.
Value Add(const Value& a, const Value& b) {
    if (a.isString() && b.isString()) return Value::str(a.rawString() + b.rawString());
    if ((a.isString() && b.isEmpty()) || (a.isEmpty() && b.isString()))
        return Value::str(a.isString() ? a.rawString() : b.rawString());
    if ((a.isDate() || b.isDate()) && !a.isNull() && !b.isNull())
        return Value::dateOf(operand(a).d + operand(b).d);
    return arith(a, b, [](double x, double y) { return x + y; });
}
Value Sub(const Value& a, const Value& b) {
    // A date less a number is a date; the difference of two dates is a number of days.
    if (a.isDate() && !b.isNull() && !b.isDate())
        return Value::dateOf(a.rawDouble() - operand(b).d);
    // Date less Null is neither case and goes to arith, which gives Null.
    if (a.isDate() && b.isDate()) return Value::dbl(a.rawDouble() - b.rawDouble());
    return arith(a, b, [](double x, double y) { return x - y; });
}
Value Mul(const Value& a, const Value& b) {
    return arith(a, b, [](double x, double y) { return x * y; });
}

// The result is always at Double rank. 0/0 fails as Overflow, while any other value over zero
// fails as division by zero.
Value Div(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return Value::null();
    const double y = operand(b).d;
    if (y == 0) fail(operand(a).d == 0 ? kErrOverflow : kErrDivisionByZero);
    return fit(operand(a).d / y, RDouble);
}

Value IntDiv(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return Value::null();
    const int32_t x = a.toLong(), y = b.toLong();
    if (y == 0) fail(kErrDivisionByZero);
    return fit(static_cast<double>(static_cast<int64_t>(x) / y), integralRank(a, b));
}

Value Mod(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return Value::null();
    const int32_t x = a.toLong(), y = b.toLong();
    if (y == 0) fail(kErrDivisionByZero);
    // The remainder takes the dividend's sign: -7 Mod 2 gives -1.
    return fit(static_cast<double>(static_cast<int64_t>(x) % y), integralRank(a, b));
}

Value Pow(const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return Value::null();
    const double x = operand(a).d, y = operand(b).d;
    // A negative base with a fractional exponent is an invalid call; other results are Double, and
    // an infinite power fails as Overflow in fit.
    if (x < 0 && y != std::floor(y)) fail(kErrInvalidCall);
    return fit(std::pow(x, y), RDouble);
}

Value Concat(const Value& a, const Value& b) {
    // Null only when both sides are Null; a single Null side counts as empty text.
    if (a.isNull() && b.isNull()) return Value::null();
    QString s = a.isNull() ? QString() : a.toString();
    if (!b.isNull()) {
        const QString tail = b.toString();
        // The combined length is checked before appending.
        CheckStringLength(s.size() + tail.size());
        s += tail;
    }
    // Only results over 4096 characters are charged, at two bytes per character.
    if (s.size() > 4096) MemoryGuard::charge(static_cast<size_t>(s.size()) * 2);
    return Value::str(std::move(s));
}

Value Negate(const Value& a) {
    if (a.isNull()) return a;
    // operand runs before the Empty test so that invalid types still fail.
    const Operand x = operand(a);
    if (a.isEmpty()) return Value::integer(0);
    // Byte widens to Integer since negatives do not fit it; negating Integer -32768 gives 32768,
    // which fit stores as Long.
    return fit(-x.d, x.rank == RByte ? RInteger : x.rank);
}

Value Not(const Value& a) {
    if (a.isNull()) return a;
    if (a.type() == Type::Boolean) return Value::boolean(a.rawInt() == 0);
    const Rank r = operand(a).rank;
    // A non-Boolean is rounded to Long and complemented; narrow types stay Integer, so Not 0 gives
    // Integer -1.
    const int32_t v = ~a.toLong();
    return fit(v, r <= RInteger ? RInteger : RLong);
}

Value LogicOp(Logic op, const Value& a, const Value& b) {
    // A Null operand yields Null, except that False And Null is False and True Or Null is True.
    if (a.isNull() || b.isNull()) {
        const Value& other = a.isNull() ? b : a;
        if (!other.isNull()) {
            if (op == Logic::And && !other.toBool()) return Value::boolean(false);
            if (op == Logic::Or && other.toBool()) return Value::boolean(true);
        }
        return Value::null();
    }
    // Both sides are rounded to 32-bit values and combined bit by bit; only two Boolean operands
    // give a Boolean result.
    const int32_t x = a.toLong(), y = b.toLong();
    int32_t r = 0;
    switch (op) {
        case Logic::And:
            r = x & y;
            break;
        case Logic::Or:
            r = x | y;
            break;
        case Logic::Xor:
            r = x ^ y;
            break;
        case Logic::Eqv:
            r = ~(x ^ y);
            break;
        case Logic::Imp:
            r = ~x | y;
            break;
    }
    if (a.type() == Type::Boolean && b.type() == Type::Boolean) return Value::boolean(r != 0);
    return fit(r, integralRank(a, b));
}

CompareResult Compare(const Value& a, const Value& b, bool literalA, bool literalB,
                      bool textCompare) {
    // Null with anything compares as Null, before the object and array checks.
    if (a.isNull() || b.isNull()) return CompareResult::Null;
    if (a.isObject() || b.isObject() || a.isArray() || b.isArray()) fail(kErrTypeMismatch);
    auto order = [](auto x, auto y) {
        return x < y ? CompareResult::Less
                     : (y < x ? CompareResult::Greater : CompareResult::Equal);
    };
    auto strings = [&](const QString& x, const QString& y) {
        // With textCompare, strings compare without regard to case.
        const int c = x.compare(y, textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? CompareResult::Less
                     : (c > 0 ? CompareResult::Greater : CompareResult::Equal);
    };
    if (a.isString() && b.isString()) return strings(a.rawString(), b.rawString());
    if (isNumberish(a) && isNumberish(b)) return order(operand(a).d, operand(b).d);
    // One side is a string, the other Empty or a number.
    const Value& s = a.isString() ? a : b;
    const Value& n = a.isString() ? b : a;
    const bool stringIsA = a.isString();
    // Empty against a string compares as the empty string.
    if (n.isEmpty()) return stringIsA ? strings(s.rawString(), {}) : strings({}, s.rawString());
    const bool stringLiteral = stringIsA ? literalA : literalB;
    const bool numberLiteral = stringIsA ? literalB : literalA;
    // When either side is a constant, the string is read as a number, and text that does not parse
    // is a type mismatch.
    if (stringLiteral || numberLiteral) {
        double d = 0;
        // Against a date a text constant is read as a date ("1/15/2024").
        if (!(stringLiteral && n.isDate() && ParseDate(s.rawString(), false, d)) &&
            !Value::parseNumber(s.rawString(), d))
            fail(kErrTypeMismatch);
        return stringIsA ? order(d, operand(n).d) : order(operand(n).d, d);
    }
    // Two variables: a number is less than any string.
    return stringIsA ? CompareResult::Greater : CompareResult::Less;
}

}  // namespace questral::script::vbs
