/*
 * Resolves the names a VBScript module calls or reads as built-in functions and constants, through
 * one lower-case hash table that FindBuiltin builds on its first call and never changes after.
 * Each function reads its arguments through Args (raw, plain, str, lng, num, given) and reports a
 * runtime error by throwing DispatchError with the runtime's number and text. Constants are
 * entries with no function and a ready value. Functions that can build large strings or arrays
 * test CheckStringLength and charge MemoryGuard before or after building. Message and input boxes
 * run through untimed, which hands the user's reading time back to the call's TimeBudget.
 */
#include "questral/script/VbsBuiltins.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Cp1252.h"
#include "platform/Prompts.h"
#include "questral/script/Dispatch.h"
#include "questral/script/VbsDate.h"

namespace questral::script::vbs {

namespace {

// Being [[noreturn]] lets callers use it in a branch or after a check without a return statement,
// as refused and noFiles do.
[[noreturn]] void fail(int32_t number) { throw DispatchError(number, ErrorText(number)); }

Value string(QString s) { return Value::str(std::move(s)); }
// Indexes past the arguments passed are ignored, so an optional argument left out never counts as
// Null.
bool anyNull(const Args& a, std::initializer_list<size_t> which) {
    for (size_t i : which) {
        if (i < a.size() && a.raw(i).isNull()) return true;
    }
    return false;
}
// Only a compare argument that is given and equals 1 (vbTextCompare) makes the comparison
// case-blind; any other number, or none, compares binary.
Qt::CaseSensitivity compareMode(const Args& a, size_t i) {
    return a.given(i) && a.lng(i) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
}
// A negative length raises Invalid procedure call, so Left("abc", -1) is an error rather than a
// string.
int32_t count(const Args& a, size_t i) {
    const int32_t n = a.lng(i);
    if (n < 0) fail(kErrInvalidCall);
    return n;
}

// One dimension, lower bound 0: an empty vector gives upper bound -1, which UBound then reports.
Value makeArray(std::vector<Value> items) {
    auto arr = std::make_shared<Array>();
    arr->upper = {static_cast<int32_t>(items.size()) - 1};
    arr->items = std::move(items);
    return Value::array(std::move(arr));
}

// Anything but an array, Empty included, raises Type mismatch; the reference points into the
// argument's own array.
const Array& arrayArg(const Args& a, size_t i) {
    const Value& v = a.raw(i);
    if (!v.isArray()) fail(kErrTypeMismatch);
    return *v.rawArray();
}

// The code is taken as one Windows-1252 byte and converted through UTF-8; outside 0..255 it
// raises.
QString ansiChar(int32_t code) {
    if (code < 0 || code > 255) fail(kErrInvalidCall);
    const char byte = static_cast<char>(code);
    return QString::fromStdString(platform::cp1252ToUtf8(std::string_view(&byte, 1)));
}

// The first character is encoded back to Windows-1252; a character that has no byte there gives
// '?' (63).
int32_t ansiCode(const QString& s) {
    if (s.isEmpty()) fail(kErrInvalidCall);
    const auto bytes = platform::utf8ToCp1252(QString(s[0]).toStdString());
    return bytes && !bytes->empty() ? static_cast<uint8_t>((*bytes)[0]) : '?';
}

// Runs a box without charging the user's reading time to the script.
template <typename F>
auto untimed(Args& a, F box) {
    const ScriptUi& ui = a.rt.ui();
    if (!ui.allowUi || !ui.prompts) fail(kErrPermissionDenied);
    QElapsedTimer t;
    t.start();
    auto result = box(*ui.prompts);
    a.rt.budget().extend(std::chrono::milliseconds(t.elapsed()));
    return result;
}

Value msgBox(Args& a) {
    const int32_t style = a.given(1) ? a.lng(1) : 0;
    const QString text = a.str(0);
    const QString title = a.given(2) ? a.str(2) : QString();
    // The low three bits pick the buttons, with 6 and 7 clamped to 5; bits 0x70 pick the icon.
    // Default-button bits (256, 512) are not passed on.
    const auto buttons = static_cast<platform::Buttons>(std::clamp(style & 7, 0, 5));
    const auto icon = static_cast<platform::Icon>(style & 0x70);
    const platform::Answer answer = untimed(a, [&](platform::Prompts& p) {
        return p.message(BoxText(text), buttons, icon, BoxText(title));
    });
    return Value::integer(static_cast<int32_t>(answer));
}

Value inputBox(Args& a) {
    const QString prompt = a.str(0);
    const QString title = a.given(1) ? a.str(1) : QString();
    const QString initial = a.given(2) ? a.str(2) : QString();
    const auto answer = untimed(a, [&](platform::Prompts& p) {
        return p.input(BoxText(prompt), BoxText(title), BoxText(initial));
    });
    // A cancelled box (no answer) gives the empty string.
    return string(answer ? QString::fromStdString(*answer) : QString());
}

// A Null argument raises Invalid use of Null before the converter sees it.
Value conversion(Args& a, Value (*to)(const Value&)) {
    const Value v = a.plain(0);
    if (v.isNull()) fail(kErrInvalidNull);
    return to(v);
}

// Null passes through. A negative 16-bit value is masked to 16 bits: Hex(CInt(-1)) takes
// 0xFFFFFFFF & 0xFFFF and gives "FFFF", while Hex(CLng(-1)) gives "FFFFFFFF".
Value hexOrOct(Args& a, int base) {
    const Value v = a.plain(0);
    if (v.isNull()) return v;
    const int32_t n = v.toLong();
    uint32_t bits = static_cast<uint32_t>(n);
    if (n < 0 && n >= -32768 && (v.type() == Type::Integer || v.type() == Type::Byte))
        bits &= 0xFFFF;
    return string(QString::number(bits, base).toUpper());
}

// Empty text gives an empty array before the delimiter is looked at, and an empty delimiter gives
// the whole text as one item. The delimiter is a space when left out or Empty.
Value split(Args& a) {
    if (a.raw(0).isNull()) fail(kErrInvalidNull);
    const QString text = a.str(0);
    const QString delim = a.size() > 1 && !a.raw(1).isEmpty() ? a.str(1) : QStringLiteral(" ");
    const int32_t limit = a.given(2) ? a.lng(2) : -1;
    std::vector<Value> items;
    if (text.isEmpty()) return makeArray({});
    if (delim.isEmpty()) return makeArray({string(text)});
    qsizetype from = 0;
    const Qt::CaseSensitivity cs = compareMode(a, 3);
    // The loop stops at limit - 1 items so that the last item holds the rest: Split("a,b,c", ",",
    // 2) pushes "a", stops, then pushes "b,c". A limit of 0 or 1 runs no pass and gives the whole
    // text as one item.
    while (limit < 0 || static_cast<int32_t>(items.size()) < limit - 1) {
        const qsizetype at = text.indexOf(delim, from, cs);
        if (at < 0) break;
        if (items.size() >= kMaxArrayItems) fail(kErrOutOfMemory);
        // Memory is charged in steps of 65536 items, just before the 65536th, 131072nd and so on
        // is pushed.
        if ((items.size() & 0xFFFF) == 0xFFFF) MemoryGuard::charge(0x10000 * sizeof(Value));
        items.push_back(string(text.mid(from, at - from)));
        from = at + delim.size();
    }
    items.push_back(string(text.mid(from)));
    return makeArray(std::move(items));
}

// The delimiter is a space only when no second argument is passed at all.
Value join(Args& a) {
    const Array& arr = arrayArg(a, 0);
    const QString delim = a.size() > 1 ? a.str(1) : QStringLiteral(" ");
    QString out;
    for (size_t i = 0; i < arr.items.size(); ++i) {
        const QString item = a.rt.plain(arr.items[i]).toString();
        // The length is tested before each append, so the result never grows past the string
        // limit; memory is charged once at the end, two bytes per UTF-16 unit.
        CheckStringLength(out.size() + (i ? delim.size() : 0) + item.size());
        if (i) out += delim;
        out += item;
    }
    MemoryGuard::charge(static_cast<size_t>(out.size()) * 2);
    return string(out);
}

// Dimensions count from 1 and default to 1; LBound is always 0 because arrays keep only their
// upper bounds.
Value bound(Args& a, bool upper) {
    const Array& arr = arrayArg(a, 0);
    const int32_t dim = a.given(1) ? a.lng(1) : 1;
    if (dim < 1 || static_cast<size_t>(dim) > arr.upper.size()) fail(kErrSubscript);
    return Value::lng(upper ? arr.upper[static_cast<size_t>(dim) - 1] : 0);
}

// With three or more arguments the first is the 1-based start and the strings shift one place
// right, compare mode after them.
Value inStr(Args& a) {
    size_t k = 0;
    int32_t start = 1;
    if (a.size() >= 3) {
        start = a.lng(0);
        k = 1;
        if (start < 1) fail(kErrInvalidCall);
    }
    if (anyNull(a, {k, k + 1})) return Value::null();
    const QString s = a.str(k), find = a.str(k + 1);
    // A start past the end gives 0, even for an empty search string; otherwise an empty search
    // gives the start. indexOf's -1 for no match becomes 0.
    if (start > s.size()) return Value::lng(0);
    if (find.isEmpty()) return Value::lng(start);
    return Value::lng(static_cast<int32_t>(s.indexOf(find, start - 1, compareMode(a, k + 2)) + 1));
}

// A start of -1 (or none) means the end of the string; 0 and anything below -1 raise.
Value inStrRev(Args& a) {
    if (anyNull(a, {0, 1})) return Value::null();
    const QString s = a.str(0), find = a.str(1);
    int32_t start = a.given(2) ? a.lng(2) : -1;
    if (start == 0 || start < -1) fail(kErrInvalidCall);
    if (start == -1) start = static_cast<int32_t>(s.size());
    if (find.isEmpty()) return Value::lng(start);
    if (start > s.size()) return Value::lng(0);
    // A match must end at or before the start, so from is the last index one may begin at:
    // "abcabc", "bc", start 6 gives from 4, a match at 4, result 5.
    const qsizetype from = start - find.size();
    if (from < 0) return Value::lng(0);
    return Value::lng(static_cast<int32_t>(s.lastIndexOf(find, from, compareMode(a, 3)) + 1));
}

// The text before start is dropped from the result: Replace("abcabc", "a", "x", 3) works on "cabc"
// and gives "cxbc". A count of -1 replaces every match.
Value replace(Args& a) {
    if (anyNull(a, {0, 1, 2})) return Value::null();
    const QString s = a.str(0), find = a.str(1), with = a.str(2);
    const int32_t start = a.given(3) ? a.lng(3) : 1;
    int32_t left = a.given(4) ? a.lng(4) : -1;
    if (start < 1 || left < -1) fail(kErrInvalidCall);
    // The result starts at `start`, as the old runtime's did.
    QString text = s.mid(start - 1);
    if (find.isEmpty() || left == 0) return string(text);
    const Qt::CaseSensitivity cs = compareMode(a, 5);
    QString out;
    qsizetype from = 0;
    while (left != 0) {
        const qsizetype at = text.indexOf(find, from, cs);
        if (at < 0) break;
        // Each step tests the length the result will reach before appending, so a replacement
        // longer than its match cannot grow past the string limit.
        CheckStringLength(out.size() + (at - from) + with.size());
        out += QStringView(text).mid(from, at - from);
        out += with;
        from = at + find.size();
        if (left > 0) --left;
    }
    CheckStringLength(out.size() + text.size() - from);
    out += QStringView(text).mid(from);
    MemoryGuard::charge(static_cast<size_t>(out.size()) * 2);
    return string(out);
}

// Null passes through; negative places raise.
Value round(Args& a) {
    const Value v = a.plain(0);
    if (v.isNull()) return v;
    const int32_t places = a.given(1) ? a.lng(1) : 0;
    if (places < 0) fail(kErrInvalidCall);
    // Past what a double holds the value is already rounded; scaling would give inf / inf.
    if (places > 22) return v.isIntegral() ? v : Value::dbl(v.toDouble());
    const double scale = std::pow(10.0, places);
    // nearbyint rounds in the current rounding mode, which by default sends halves to the even
    // neighbour: Round(2.5) gives 2.
    const double r = std::nearbyint(v.toDouble() * scale) / scale;
    // Integral types come back unchanged; Currency stays Currency, anything else becomes Double.
    if (v.isIntegral()) return v;
    if (v.type() == Type::Currency) return Value::currencyOf(r);
    return Value::dbl(r);
}

Value isNumeric(Args& a) {
    const Value v = a.plain(0);
    if (v.isNumeric() || v.isEmpty()) return Value::boolean(true);
    double d = 0;
    return Value::boolean(v.isString() && Value::parseNumber(v.rawString(), d));
}

// Int floors and Fix truncates: Int(-1.5) is -2, Fix(-1.5) is -1. Null and integral types pass
// through; Currency and Single keep their types, the rest become Double.
Value intOrFix(Args& a, bool floorIt) {
    const Value v = a.plain(0);
    if (v.isNull() || v.isIntegral()) return v;
    const double d = v.toDouble();
    const double r = floorIt ? std::floor(d) : std::trunc(d);
    if (v.type() == Type::Currency) return Value::currencyOf(r);
    return v.type() == Type::Single ? Value::single(r) : Value::dbl(r);
}

// ---- FormatNumber, FormatPercent and FormatCurrency

// |v| with `places` decimals, as whole and fraction digits. Halves round away from zero, on the
// value's 15 significant digits, so 1.005 shows as 1.01 as it was written.
std::pair<QString, QString> FixedDigits(double v, int places) {
    // Prints |v| with 15 significant digits in scientific form: 1.005 gives mantissa digits
    // "100500000000000" and exponent 0.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string digits(1, buf[0]);
    digits.append(buf + 2, 14);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // The number of digits kept is the whole digits (exponent + 1) plus places: 1.005 with 2
    // places keeps 3, "100", and the next digit '5' carries it to "101". Zero keeps none.
    const int keep = v == 0 ? 0 : exponent + 1 + places;
    std::string kept;
    // At 15 or more every significant digit is shown and zeros pad the rest.
    if (keep >= 15) {
        kept = digits + std::string(static_cast<size_t>(keep - 15), '0');
    } else if (keep >= 0 && v != 0) {
        kept = digits.substr(0, static_cast<size_t>(keep));
        if (digits[static_cast<size_t>(keep)] >= '5') {
            // A carry turns trailing nines into zeros and, past the first digit, prepends a 1:
            // "999" becomes "1000".
            size_t k = kept.size();
            while (k > 0 && kept[k - 1] == '9') kept[--k] = '0';
            if (k == 0)
                kept.insert(kept.begin(), '1');
            else
                ++kept[k - 1];
        }
    }
    while (kept.size() < static_cast<size_t>(places) + 1) kept.insert(kept.begin(), '0');
    // Leading zeros are stripped from the whole part, but at least one digit stays.
    const size_t whole = kept.size() - static_cast<size_t>(places);
    size_t first = 0;
    while (first + 1 < whole && kept[first] == '0') ++first;
    return {QString::fromLatin1(kept.substr(first, whole - first)),
            QString::fromLatin1(kept.substr(whole))};
}

enum class Shape { Number, Percent, Currency };

// A tristate argument: -1 True, 0 False, -2 (or left out) the locale's choice.
bool tristate(Args& a, size_t i, bool byDefault) {
    if (!a.given(i)) return byDefault;
    const int32_t v = a.lng(i);
    return v == -2 ? byDefault : v != 0;
}

// Strings must parse as numbers and Empty counts as 0; other values raise Type mismatch. Percent
// scales by 100 before the digits are made.
Value formatShaped(Args& a, Shape shape) {
    const Value v = a.plain(0);
    double d = 0;
    if (v.isString()) {
        if (!Value::parseNumber(v.rawString(), d)) fail(kErrTypeMismatch);
    } else if (v.isNumeric() || v.isEmpty()) {
        d = v.toDouble();
    } else {
        fail(kErrTypeMismatch);
    }
    if (shape == Shape::Percent) d *= 100;
    // Places of -1 or none mean 2; the range is -1 to 255. Leading digit and grouping default on,
    // parentheses only for currency.
    const int32_t asked = a.given(1) ? a.lng(1) : -1;
    if (asked < -1 || asked > 255) fail(kErrInvalidCall);
    const int places = asked == -1 ? 2 : asked;
    const bool leading = tristate(a, 2, true);
    const bool parens = tristate(a, 3, shape == Shape::Currency);
    const bool group = tristate(a, 4, true);
    const QLocale locale = ScriptLocale();
    auto [whole, fraction] = FixedDigits(d, places);
    if (group) {
        const QString separator = locale.groupSeparator();
        // Separators go in every three digits from the right: "1234567" becomes "1234,567", then
        // "1,234,567".
        for (qsizetype k = whole.size() - 3; k > 0; k -= 3) whole.insert(k, separator);
    }
    // Without a leading digit 0.5 shows as ".50".
    if (!leading && whole == QLatin1String("0") && places > 0) whole.clear();
    QString text = whole;
    if (places > 0) text += locale.decimalPoint() + fraction;
    if (shape == Shape::Percent) text += QLatin1Char('%');
    if (shape == Shape::Currency) {
        // The symbol goes where the locale puts it: around the digits of a sample amount.
        const QString sample = locale.toCurrencyString(qlonglong(7));
        const qsizetype at = sample.indexOf(QLatin1Char('7'));
        if (at >= 0) text = sample.left(at) + text + sample.mid(at + 1);
    }
    // The sign shows only when a nonzero digit is shown, so -0.001 with 2 places gives "0.00", not
    // "-0.00". Percent's '%' lands inside the parentheses.
    const bool negative =
        d < 0 && (whole + fraction).contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (negative)
        text = parens ? QLatin1Char('(') + text + QLatin1Char(')') : QLatin1Char('-') + text;
    return string(text);
}

// Only one-dimensional arrays are accepted; a Null search string or a Null item raises. Results
// are the matching items as strings.
Value filter(Args& a) {
    const Value& list = a.raw(0);
    if (!list.isArray() || list.rawArray()->upper.size() != 1) fail(kErrTypeMismatch);
    if (a.raw(1).isNull()) fail(kErrInvalidNull);
    const QString find = a.str(1);
    const bool include = a.given(2) ? a.plain(2).toBool() : true;
    const Qt::CaseSensitivity cs = compareMode(a, 3);
    std::vector<Value> out;
    for (const Value& item : list.rawArray()->items) {
        const Value v = a.rt.plain(item);
        if (v.isNull()) fail(kErrTypeMismatch);
        const QString text = v.toString();
        if (text.contains(find, cs) == include) out.push_back(string(text));
    }
    return makeArray(std::move(out));
}

// ---- Escape and Unescape: the %XX and %uXXXX forms.
Value escape(Args& a) {
    if (a.raw(0).isNull()) return Value::null();
    const QString s = a.str(0);
    // Six units per character is the longest an escape can take, %uXXXX, so the test bounds the
    // whole result.
    CheckStringLength(s.size() * 6);
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 128 && std::isalnum(u)) || QStringView(u"@*_+-./").contains(c))
            out += c;
        else if (u < 256)
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QStringLiteral("%u%1")
                       .arg(u, 4, 16, QLatin1Char('0'))
                       .toUpper()
                       .replace(QLatin1String("%U"), QLatin1String("%u"));
    }
    return string(out);
}

Value unescape(Args& a) {
    if (a.raw(0).isNull()) return Value::null();
    const QString s = a.str(0);
    QString out;
    for (qsizetype k = 0; k < s.size(); ++k) {
        if (s[k] == QLatin1Char('%')) {
            bool ok = false;
            // %uXXXX needs all four hex digits within the string; failing that, the %XX form is
            // tried.
            if (k + 5 < s.size() + 0 && s[k + 1] == QLatin1Char('u')) {
                const uint code = s.mid(k + 2, 4).toUInt(&ok, 16);
                if (ok && s.mid(k + 2, 4).size() == 4) {
                    out += QChar(static_cast<char16_t>(code));
                    k += 5;
                    continue;
                }
            }
            const QString hex = s.mid(k + 1, 2);
            const uint code = hex.toUInt(&ok, 16);
            // The sign tests keep forms such as "%+1" from being read as a number. A '%' with no
            // valid digits after it is kept as it stands.
            if (ok && hex.size() == 2 && hex[0] != QLatin1Char('+') && hex[0] != QLatin1Char('-')) {
                out += QChar(static_cast<char16_t>(code));
                k += 2;
                continue;
            }
        }
        out += s[k];
    }
    return string(out);
}

double maths(Args& a, double (*f)(double)) { return f(a.num(0)); }

// CreateObject and GetObject always raise Cannot create object; LoadPicture always raises
// Permission denied.
Value refused(Args&) { fail(kErrCannotCreate); }
Value noFiles(Args&) { fail(kErrPermissionDenied); }

// Values that fit 16 bits become Integer and the rest Long: vbRed is an Integer, vbBlue a Long.
Value constant(int32_t v) { return v >= -32768 && v <= 32767 ? Value::integer(v) : Value::lng(v); }

using Table = QHash<QString, Builtin>;

// Variadic so that commas in the body do not split the macro's arguments; the result is a lambda
// that captures nothing and takes the call's Args.
#define FN(...) [](Args& a) -> Value { __VA_ARGS__ }

// Keys are lower case, as every key of the table is, so lookups must pass the name lower-cased.
// vbObjectError's bit pattern is cast to a negative Long.
void addConstants(Table& t) {
    static const std::pair<const char*, int32_t> numbers[] = {
        {"vbokonly", 0},
        {"vbokcancel", 1},
        {"vbabortretryignore", 2},
        {"vbyesnocancel", 3},
        {"vbyesno", 4},
        {"vbretrycancel", 5},
        {"vbcritical", 16},
        {"vbquestion", 32},
        {"vbexclamation", 48},
        {"vbinformation", 64},
        {"vbdefaultbutton1", 0},
        {"vbdefaultbutton2", 256},
        {"vbdefaultbutton3", 512},
        {"vbok", 1},
        {"vbcancel", 2},
        {"vbabort", 3},
        {"vbretry", 4},
        {"vbignore", 5},
        {"vbyes", 6},
        {"vbno", 7},
        {"vbtrue", -1},
        {"vbfalse", 0},
        {"vbusedefault", -2},
        {"vbbinarycompare", 0},
        {"vbtextcompare", 1},
        {"vbblack", 0},
        {"vbred", 0xFF},
        {"vbgreen", 0xFF00},
        {"vbyellow", 0xFFFF},
        {"vbblue", 0xFF0000},
        {"vbmagenta", 0xFF00FF},
        {"vbcyan", 0xFFFF00},
        {"vbwhite", 0xFFFFFF},
        {"vbempty", 0},
        {"vbnull", 1},
        {"vbinteger", 2},
        {"vblong", 3},
        {"vbsingle", 4},
        {"vbdouble", 5},
        {"vbstring", 8},
        {"vbobject", 9},
        {"vberror", 10},
        {"vbboolean", 11},
        {"vbvariant", 12},
        {"vbbyte", 17},
        {"vbarray", 8192},
        {"vbobjecterror", static_cast<int32_t>(0x80040000u)},
    };
    static const std::pair<const char*, const char*> texts[] = {
        {"vbcrlf", "\r\n"}, {"vbnewline", "\r\n"}, {"vbcr", "\r"},       {"vblf", "\n"},
        {"vbtab", "\t"},    {"vbnullstring", ""},  {"vbformfeed", "\f"}, {"vbverticaltab", "\v"},
    };
    for (const auto& [name, value] : numbers)
        t.insert(QLatin1String(name), {0, 0, nullptr, constant(value)});
    for (const auto& [name, value] : texts)
        t.insert(QLatin1String(name), {0, 0, nullptr, string(QLatin1String(value))});
}

}  // namespace

// The static table is built once, on the first lookup; pointers into it stay valid since nothing
// changes it later. Unknown names give null. Date builtins go in last, and an insert with a key
// already present replaces the earlier entry.
const Builtin* FindBuiltin(const QString& name) {
    static const Table table = [] {
        Table t;
        t.insert(QStringLiteral("msgbox"), {1, 5, msgBox});
        t.insert(QStringLiteral("inputbox"), {1, 7, inputBox});
        // Each part is clamped to 0..255, red in the low byte: RGB(255, 0, 0) is 255, vbRed.
        t.insert(QStringLiteral("rgb"), {3, 3, FN({
                                             auto c = [&](size_t i) {
                                                 return std::clamp(a.lng(i), 0, 255);
                                             };
                                             return Value::lng(c(0) | (c(1) << 8) | (c(2) << 16));
                                         })});
        t.insert(QStringLiteral("cstr"), {
            1, 1, FN(return conversion(a, [](const Value& v) { return string(v.toString()); });)
        });
        t.insert(QStringLiteral("clng"), {
            1, 1, FN(return conversion(a, [](const Value& v) { return Value::lng(v.toLong()); });)
        });
        t.insert(QStringLiteral("cint"), {
            1, 1, FN(return conversion(a, [](const Value& v) {
                                return Value::integer(v.toInteger());
                            });)
        });
        t.insert(QStringLiteral("cbyte"), {
            1, 1, FN(return conversion(a, [](const Value& v) {
                                const int32_t n = v.toLong();
                                // Values outside 0..255 raise Overflow instead of wrapping.
                                if (n < 0 || n > 255) fail(kErrOverflow);
                                return Value::byte(n);
                            });)
        });
        t.insert(QStringLiteral("cdbl"), {
            1, 1, FN(return conversion(a, [](const Value& v) { return Value::dbl(v.toDouble()); });)
        });
        t.insert(QStringLiteral("ccur"), {
            1, 1, FN(return conversion(a, [](const Value& v) {
                                return Value::currencyOf(v.toDouble());
                            });)
        });
        t.insert(QStringLiteral("formatnumber"),
                 { 1, 5, FN(return formatShaped(a, Shape::Number);) });
        t.insert(QStringLiteral("formatpercent"),
                 { 1, 5, FN(return formatShaped(a, Shape::Percent);) });
        t.insert(QStringLiteral("formatcurrency"),
                 { 1, 5, FN(return formatShaped(a, Shape::Currency);) });
        t.insert(QStringLiteral("filter"), {2, 4, filter});
        t.insert(QStringLiteral("escape"), {1, 1, escape});
        t.insert(QStringLiteral("unescape"), {1, 1, unescape});
        t.insert(QStringLiteral("csng"), {
            1, 1, FN(return conversion(a, [](const Value& v) {
                                const double d = v.toDouble();
                                // Magnitudes past what a float holds raise Overflow.
                                if (std::fabs(d) > std::numeric_limits<float>::max())
                                    fail(kErrOverflow);
                                return Value::single(d);
                            });)
        });
        t.insert(QStringLiteral("cbool"), {
            1, 1,
                FN(return conversion(a, [](const Value& v) { return Value::boolean(v.toBool()); });)
        });
        t.insert(QStringLiteral("len"), {
            1, 1,
                FN(if (a.raw(0).isNull()) return Value::null();
                   return Value::lng(static_cast<int32_t>(a.str(0).size()));)
        });
        t.insert(QStringLiteral("left"), {
            2, 2,
                FN(if (anyNull(a, {0})) return Value::null();
                   return string(a.str(0).left(count(a, 1)));)
        });
        t.insert(QStringLiteral("right"), {
            2, 2,
                FN(if (anyNull(a, {0})) return Value::null();
                   return string(a.str(0).right(count(a, 1)));)
        });
        t.insert(QStringLiteral("mid"), {
            2, 3,
                FN(if (anyNull(a, {0})) return Value::null(); const int32_t start = a.lng(1);
                   if (start < 1) fail(kErrInvalidCall);
                   return string(a.str(0).mid(start - 1, a.given(2) ? count(a, 2) : -1));)
        });
        t.insert(QStringLiteral("instr"), {2, 4, inStr});
        t.insert(QStringLiteral("instrrev"), {2, 4, inStrRev});
        t.insert(QStringLiteral("replace"), {3, 6, replace});
        t.insert(QStringLiteral("ucase"), {
            1, 1, FN(if (anyNull(a, {0})) return Value::null(); return string(a.str(0).toUpper());)
        });
        t.insert(QStringLiteral("lcase"), {
            1, 1, FN(if (anyNull(a, {0})) return Value::null(); return string(a.str(0).toLower());)
        });
        // Only spaces are trimmed; tabs and line breaks stay.
        t.insert(QStringLiteral("trim"), {
            1, 1,
                FN(if (anyNull(a, {0})) return Value::null(); QString s = a.str(0);
                   qsizetype b = 0, e = s.size(); while (b < e && s[b] == QLatin1Char(' '))++ b;
                   while (e > b && s[e - 1] == QLatin1Char(' '))-- e;
                   return string(s.mid(b, e - b));)
        });
        t.insert(QStringLiteral("ltrim"), {
            1, 1,
                FN(if (anyNull(a, {0})) return Value::null(); QString s = a.str(0); qsizetype b = 0;
                   while (b < s.size() && s[b] == QLatin1Char(' '))++ b; return string(s.mid(b));)
        });
        t.insert(QStringLiteral("rtrim"), {
            1, 1,
                FN(if (anyNull(a, {0})) return Value::null(); QString s = a.str(0);
                   qsizetype e = s.size(); while (e > 0 && s[e - 1] == QLatin1Char(' '))-- e;
                   return string(s.left(e));)
        });
        t.insert(QStringLiteral("space"), {
            1, 1,
                FN(const int32_t n = count(a, 0); CheckStringLength(n);
                   MemoryGuard::charge(static_cast<size_t>(n) * 2);
                   return string(QString(n, QLatin1Char(' ')));)
        });
        t.insert(QStringLiteral("string"), {
            2, 2,
                FN(const int32_t n = count(a, 0); CheckStringLength(n);
                   MemoryGuard::charge(static_cast<size_t>(n) * 2); const Value c = a.plain(1);
                   const QString ch =
                       c.isString() ? c.rawString().left(1) : ansiChar(c.toLong() & 0xFF);
                   if (ch.isEmpty()) fail(kErrInvalidCall); return string(ch.repeated(n));)
        });
        // Reverses UTF-16 units.
        t.insert(QStringLiteral("strreverse"), {
            1, 1, FN(QString s = a.str(0); std::reverse(s.begin(), s.end()); return string(s);)
        });
        t.insert(QStringLiteral("strcomp"), {
            2, 3,
                FN(if (anyNull(a, {0, 1})) return Value::null();
                   const int c = a.str(0).compare(a.str(1), compareMode(a, 2));
                   return Value::integer(c < 0 ? -1 : (c > 0 ? 1 : 0));)
        });
        t.insert(QStringLiteral("split"), {1, 4, split});
        t.insert(QStringLiteral("join"), {1, 2, join});
        t.insert(QStringLiteral("ubound"), { 1, 2, FN(return bound(a, true);) });
        t.insert(QStringLiteral("lbound"), { 1, 2, FN(return bound(a, false);) });
        // Takes up to 65536 values as a zero-based array.
        t.insert(QStringLiteral("array"), { 0, 1 << 16, FN(return makeArray(a.values);) });
        t.insert(QStringLiteral("isnumeric"), {1, 1, isNumeric});
        t.insert(QStringLiteral("isobject"),
                 { 1, 1, FN(return Value::boolean(a.raw(0).isObject());) });
        t.insert(QStringLiteral("isarray"),
                 { 1, 1, FN(return Value::boolean(a.raw(0).isArray());) });
        t.insert(QStringLiteral("isempty"),
                 { 1, 1, FN(return Value::boolean(a.raw(0).isEmpty());) });
        t.insert(QStringLiteral("isnull"), { 1, 1, FN(return Value::boolean(a.raw(0).isNull());) });
        t.insert(QStringLiteral("typename"), { 1, 1, FN(return string(TypeName(a.raw(0)));) });
        t.insert(QStringLiteral("vartype"),
                 { 1, 1, FN(return Value::integer(VarType(a.raw(0)));) });
        t.insert(QStringLiteral("int"), { 1, 1, FN(return intOrFix(a, true);) });
        t.insert(QStringLiteral("fix"), { 1, 1, FN(return intOrFix(a, false);) });
        // Empty gives Integer 0; negatives go through Negate so their type is kept.
        t.insert(QStringLiteral("abs"), {
            1, 1,
                FN(const Value v = a.plain(0); if (v.isNull()) return v;
                   return v.toDouble() < 0 ? Negate(v) : (v.isEmpty() ? Value::integer(0) : v);)
        });
        t.insert(QStringLiteral("sgn"), {
            1, 1,
                FN(const double d = a.num(0); return Value::integer(d < 0 ? -1 : (d > 0 ? 1 : 0));)
        });
        t.insert(QStringLiteral("sqr"), {
            1, 1,
                FN(const double d = a.num(0); if (d < 0) fail(kErrInvalidCall);
                   return Value::dbl(std::sqrt(d));)
        });
        t.insert(QStringLiteral("sin"), { 1, 1, FN(return Value::dbl(maths(a, std::sin));) });
        t.insert(QStringLiteral("cos"), { 1, 1, FN(return Value::dbl(maths(a, std::cos));) });
        t.insert(QStringLiteral("tan"), { 1, 1, FN(return Value::dbl(maths(a, std::tan));) });
        t.insert(QStringLiteral("atn"), { 1, 1, FN(return Value::dbl(maths(a, std::atan));) });
        // An infinite result raises Overflow.
        t.insert(QStringLiteral("exp"), {
            1, 1,
                FN(const double d = maths(a, std::exp); if (!std::isfinite(d)) fail(kErrOverflow);
                   return Value::dbl(d);)
        });
        // Zero and negatives raise Invalid procedure call.
        t.insert(QStringLiteral("log"), {
            1, 1,
                FN(const double d = a.num(0); if (d <= 0) fail(kErrInvalidCall);
                   return Value::dbl(std::log(d));)
        });
        t.insert(QStringLiteral("round"), {1, 2, round});
        // Without an argument 1 goes to nextRandom; the result is a Single.
        t.insert(QStringLiteral("rnd"),
                 { 0, 1, FN(return Value::single(a.rt.nextRandom(a.given(0) ? a.num(0) : 1));) });
        t.insert(QStringLiteral("hex"), { 1, 1, FN(return hexOrOct(a, 16);) });
        t.insert(QStringLiteral("oct"), { 1, 1, FN(return hexOrOct(a, 8);) });
        t.insert(QStringLiteral("chr"), { 1, 1, FN(return string(ansiChar(a.lng(0)));) });
        // -32768..65535 is accepted and negatives wrap to 16 bits: ChrW(-1) gives U+FFFF.
        t.insert(QStringLiteral("chrw"), {
            1, 1,
                FN(const int32_t c = a.lng(0); if (c < -32768 || c > 65535) fail(kErrInvalidCall);
                   return string(QString(QChar(static_cast<char16_t>(c & 0xFFFF))));)
        });
        t.insert(QStringLiteral("asc"), { 1, 1, FN(return Value::integer(ansiCode(a.str(0)));) });
        t.insert(QStringLiteral("ascw"), {
            1, 1,
                FN(const QString s = a.str(0); if (s.isEmpty()) fail(kErrInvalidCall);
                   return Value::lng(s[0].unicode());)
        });
        // Seconds since local midnight, with milliseconds as the fraction, as a Single.
        t.insert(QStringLiteral("timer"), {
            0, 0,
                FN((void)a;
                   return Value::single(QTime::currentTime().msecsSinceStartOfDay() / 1000.0);)
        });
        t.insert(QStringLiteral("scriptengine"),
                 { 0, 0, FN((void)a; return string(QStringLiteral("VBScript"));) });
        t.insert(QStringLiteral("scriptenginemajorversion"),
                 { 0, 0, FN((void)a; return Value::integer(5);) });
        t.insert(QStringLiteral("scriptenginebuildversion"),
                 { 0, 0, FN((void)a; return Value::lng(18702);) });
        t.insert(QStringLiteral("scriptengineminorversion"),
                 { 0, 0, FN((void)a; return Value::integer(8);) });
        // A style may not create objects or read files: these exist only to refuse plainly.
        t.insert(QStringLiteral("createobject"), {1, 2, refused});
        t.insert(QStringLiteral("getobject"), {0, 2, refused});
        t.insert(QStringLiteral("loadpicture"), {0, 1, noFiles});
        addConstants(t);
        AddDateBuiltins(t);
        return t;
    }();
    auto it = table.constFind(name);
    return it == table.constEnd() ? nullptr : &*it;
}

}  // namespace questral::script::vbs
