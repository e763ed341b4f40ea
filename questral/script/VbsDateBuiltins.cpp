// Now, Date, Time and the functions that read, build, shift, compare and show dates.

#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "questral/script/VbsBuiltins.h"
#include "questral/script/VbsDate.h"

namespace questral::script::vbs {

namespace {

// Raises the script error of that number with its standard text. The checks below leave through
// here.
[[noreturn]] void fail(int32_t number) { throw DispatchError(number, ErrorText(number)); }

// A value as a date serial: a Date, a number, or text that reads as a date.
double serialOf(const Value& v) {
    // Text is tried as a date in the locale's order first, then as a number. Null is an error
    // here, so callers that pass Null through test for it before calling.
    if (v.isDate()) return v.rawDouble();
    if (v.isNull()) fail(kErrInvalidNull);
    if (v.isString()) {
        double serial = 0;
        if (ParseDate(v.rawString(), false, serial)) return serial;
        double number = 0;
        if (!Value::parseNumber(v.rawString(), number)) fail(kErrTypeMismatch);
        return Value::dateOf(number).rawDouble();
    }
    return Value::dateOf(v.toDouble()).rawDouble();
}

// A serial split into its day and its second of the day, the form the field functions work on.
struct Parts {
    QDate day;
    int seconds = 0;
};
Parts partsOf(double serial) {
    Parts p;
    SplitDate(serial, p.day, p.seconds);
    return p;
}

// Seconds since the start of 30 December 1899, for differences in hours, minutes and seconds.
int64_t secondsOf(const Parts& p) { return QDate(1899, 12, 30).daysTo(p.day) * 86400 + p.seconds; }

// 1 to 7 from `first` (1 Sunday ... 7 Saturday; 0 the locale's first day).
int firstDay(Args& a, size_t i) {
    // An omitted first day means Sunday. 0 takes the locale's first day, turning Qt's Monday 1 to
    // Sunday 7 into Sunday 1 to Saturday 7: Monday gives 1 % 7 + 1 = 2 and Sunday gives 7 % 7 + 1
    // = 1.
    int first = a.given(i) ? a.lng(i) : 1;
    if (first < 0 || first > 7) fail(kErrInvalidCall);
    if (first == 0) first = static_cast<int>(ScriptLocale().firstDayOfWeek()) % 7 + 1;
    return first;
}
int weekdayOf(const QDate& day, int first) {
    const int sundayBased = day.dayOfWeek() % 7 + 1;  // Sunday 1 ... Saturday 7
    // Counts from `first`. With first 2 (Monday), a Monday gives (2 - 2 + 7) % 7 + 1 = 1 and a
    // Sunday gives (1 - 2 + 7) % 7 + 1 = 7.
    return (sundayBased - first + 7) % 7 + 1;
}

// The first day of week 1 of `year`, by the rule of vbFirstJan1, vbFirstFourDays or
// vbFirstFullWeek.
QDate firstWeekStart(int year, int first, int rule) {
    const QDate jan1(year, 1, 1);
    const int wd = weekdayOf(jan1, first);
    // Rule 2 (four days): if 1 January is on weekday 1 to 4, its own week is week 1, starting up
    // to three days back in December. Otherwise week 1 starts the following week.
    if (rule == 2) return wd <= 4 ? jan1.addDays(1 - wd) : jan1.addDays(8 - wd);
    // Rule 3 (full week): week 1 is the first whole week, which starts on 1 January only if that
    // is the week's first day.
    if (rule == 3) return wd == 1 ? jan1 : jan1.addDays(8 - wd);
    // Any other rule makes the week that holds 1 January week 1.
    return jan1.addDays(1 - wd);
}
int weekOfYear(const QDate& day, int first, int rule) {
    QDate start = firstWeekStart(day.year(), first, rule);
    // Days before week 1 of their year count in the year before. Under rule 3, a midweek 1 January
    // therefore gives week 52 or 53.
    if (day < start) start = firstWeekStart(day.year() - 1, first, rule);
    return static_cast<int>(start.daysTo(day) / 7) + 1;
}

Value dateFrom(const QDate& day, int seconds) {
    // Invalid days and years outside 100 to 9999 become an invalid-call error rather than a serial
    // beyond kMinDate and kMaxDate.
    if (!day.isValid() || day.year() < 100 || day.year() > 9999) fail(kErrInvalidCall);
    return Value::dateOf(DateSerialOf(day, seconds));
}

QString interval(Args& a) {
    // Interval names are matched without regard to case, and an unknown name is an invalid-call
    // error.
    const QString i = a.str(0).toLower();
    static const QStringList known = {
        QStringLiteral("yyyy"), QStringLiteral("q"), QStringLiteral("m"),  QStringLiteral("y"),
        QStringLiteral("d"),    QStringLiteral("w"), QStringLiteral("ww"), QStringLiteral("h"),
        QStringLiteral("n"),    QStringLiteral("s")};
    if (!known.contains(i)) fail(kErrInvalidCall);
    return i;
}

// A field of a date: Year, Month, ... (Null gives Null).
template <typename F>
Value field(Args& a, F get) {
    const Value v = a.plain(0);
    // Null passes through unchanged instead of raising an error.
    if (v.isNull()) return v;
    return Value::integer(get(partsOf(serialOf(v))));
}

// Rounds toward minus infinity: floorDiv(-1, 86400) is -1 where plain division gives 0, so times
// before the epoch land on the right day.
int64_t floorDiv(int64_t x, int64_t y) { return x / y - ((x % y != 0) && ((x < 0) != (y < 0))); }

Value dateAdd(Args& a) {
    const QString i = interval(a);
    const Value when = a.plain(2);
    if (when.isNull()) return when;
    const double count = a.num(1);
    // Counts that are not finite or exceed 1e8 are refused before the conversion to int. Fractions
    // are truncated toward zero, so 1.9 adds 1 and -1.9 subtracts 1.
    if (!std::isfinite(count) || std::fabs(count) > 1e8) fail(kErrInvalidCall);
    const int n = static_cast<int>(std::trunc(count));
    const Parts p = partsOf(serialOf(when));
    // addYears and addMonths clamp to the month's last day, so one month after 31 January is the
    // last day of February.
    if (i == QLatin1String("yyyy")) return dateFrom(p.day.addYears(n), p.seconds);
    if (i == QLatin1String("q")) return dateFrom(p.day.addMonths(3 * n), p.seconds);
    if (i == QLatin1String("m")) return dateFrom(p.day.addMonths(n), p.seconds);
    if (i == QLatin1String("ww")) return dateFrom(p.day.addDays(7 * int64_t{n}), p.seconds);
    // Day of year, day and weekday all step by whole days.
    if (i == QLatin1String("y") || i == QLatin1String("d") || i == QLatin1String("w"))
        return dateFrom(p.day.addDays(n), p.seconds);
    // Hours, minutes and seconds are added to a total second count and split back with floorDiv.
    // Subtracting one second from midnight of day zero therefore gives 29 December 1899 23:59:59.
    const int64_t unit = i == QLatin1String("h") ? 3600 : (i == QLatin1String("n") ? 60 : 1);
    const int64_t total = secondsOf(p) + unit * n;
    const int64_t days = floorDiv(total, 86400);
    return dateFrom(QDate(1899, 12, 30).addDays(days), static_cast<int>(total - days * 86400));
}

Value dateDiff(Args& a) {
    const QString i = interval(a);
    const Value v1 = a.plain(1), v2 = a.plain(2);
    if (v1.isNull() || v2.isNull()) return Value::null();
    const Parts p = partsOf(serialOf(v1)), q = partsOf(serialOf(v2));
    const int first = firstDay(a, 3);
    int64_t r = 0;
    const int64_t days = p.day.daysTo(q.day);
    if (i == QLatin1String("yyyy")) {
        // Year, quarter and month differences count the boundaries crossed, not the time elapsed:
        // 31 December to 1 January is 1 year.
        r = q.day.year() - p.day.year();
    } else if (i == QLatin1String("q")) {
        r = (q.day.year() * 4 + (q.day.month() - 1) / 3) -
            (p.day.year() * 4 + (p.day.month() - 1) / 3);
    } else if (i == QLatin1String("m")) {
        r = (q.day.year() * 12 + q.day.month()) - (p.day.year() * 12 + p.day.month());
    } else if (i == QLatin1String("y") || i == QLatin1String("d")) {
        r = days;
    } else if (i == QLatin1String("w")) {
        // Counts whole seven-day spans, truncating toward zero: 13 days gives 1 and -13 gives -1.
        r = days / 7;
    } else if (i == QLatin1String("ww")) {
        // Moves each date back to the start of its week by `first`, then counts the weeks between
        // those starts.
        const QDate s1 = p.day.addDays(1 - weekdayOf(p.day, first));
        const QDate s2 = q.day.addDays(1 - weekdayOf(q.day, first));
        r = s1.daysTo(s2) / 7;
    } else {
        const int64_t unit = i == QLatin1String("h") ? 3600 : (i == QLatin1String("n") ? 60 : 1);
        // Each time is floored to the unit before subtracting, so 10:59 to 11:00 is 1 hour.
        r = floorDiv(secondsOf(q), unit) - floorDiv(secondsOf(p), unit);
    }
    // Results that do not fit a Long are an overflow error.
    if (r < INT32_MIN || r > INT32_MAX) fail(kErrOverflow);
    return Value::lng(static_cast<int32_t>(r));
}

Value datePart(Args& a) {
    const QString i = interval(a);
    const Value v = a.plain(1);
    if (v.isNull()) return v;
    const Parts p = partsOf(serialOf(v));
    const int first = firstDay(a, 2);
    // The week rule defaults to 1. A rule of 0 is also read as 1 when computing ww.
    const int rule = a.given(3) ? a.lng(3) : 1;
    if (rule < 0 || rule > 3) fail(kErrInvalidCall);
    int r = 0;
    if (i == QLatin1String("yyyy"))
        r = p.day.year();
    else if (i == QLatin1String("q"))
        r = (p.day.month() - 1) / 3 + 1;
    else if (i == QLatin1String("m"))
        r = p.day.month();
    else if (i == QLatin1String("y"))
        r = p.day.dayOfYear();
    else if (i == QLatin1String("d"))
        r = p.day.day();
    else if (i == QLatin1String("w"))
        r = weekdayOf(p.day, first);
    else if (i == QLatin1String("ww"))
        r = weekOfYear(p.day, first, rule == 0 ? 1 : rule);
    else if (i == QLatin1String("h"))
        r = p.seconds / 3600;
    else if (i == QLatin1String("n"))
        r = p.seconds / 60 % 60;
    else
        r = p.seconds % 60;
    return Value::integer(r);
}

// Years 0-29 are 2000-2029 and 30-99 are 1930-1999, as the runtime reads two-digit years.
int32_t fullYear(int32_t y) {
    if (y >= 0 && y < 30) return 2000 + y;
    if (y >= 30 && y < 100) return 1900 + y;
    return y;
}

Value dateSerial(Args& a) {
    // Works on the value, not on how it was written, so 99 gives 1999 and 100 stays 100.
    const int64_t y = fullYear(a.lng(0));
    const int64_t m = a.lng(1), d = a.lng(2);
    // Months and days past their range roll into the next (or back into the last) year.
    const int64_t months = y * 12 + (m - 1);
    const int64_t year = floorDiv(months, 12);
    const int month = static_cast<int>(months - year * 12) + 1;
    if (year < 100 || year > 9999) fail(kErrInvalidCall);
    const QDate start(static_cast<int>(year), month, 1);
    // The day offset is capped before adding. Day 0 is the day before the 1st, so DateSerial(2024,
    // 3, 0) is 29 February 2024.
    if (std::llabs(d) > 4000000) fail(kErrInvalidCall);
    return dateFrom(start.addDays(d - 1), 0);
}

Value timeSerial(Args& a) {
    const double total = a.num(0) * 3600.0 + a.num(1) * 60.0 + a.num(2);
    // The negated test also refuses NaN.
    if (!(std::fabs(total) < 1e12)) fail(kErrInvalidCall);
    // Fractions of a second are dropped. A total from 0 to 86399 seconds stays a pure time on day
    // zero; TimeSerial(25, 0, 0) rolls into 31 December 1899 01:00, and TimeSerial(-1, 0, 0) gives
    // 29 December 23:00.
    const int64_t seconds = std::llround(std::trunc(total));
    const int64_t days = floorDiv(seconds, 86400);
    const int rest = static_cast<int>(seconds - days * 86400);
    if (days == 0) return Value::dateOf(rest / 86400.0);
    return dateFrom(QDate(1899, 12, 30).addDays(days), rest);
}

Value nowValue(int part) {
    const QDateTime now = QDateTime::currentDateTime();
    // Milliseconds are dropped by integer division.
    const int seconds = now.time().msecsSinceStartOfDay() / 1000;
    if (part == 1) return Value::dateOf(DateSerialOf(now.date(), 0));
    if (part == 2) return Value::dateOf(seconds / 86400.0);
    return Value::dateOf(DateSerialOf(now.date(), seconds));
}

Value textDate(Args& a, bool timePart) {
    const Value v = a.plain(0);
    if (v.isNull()) return v;
    const Parts p = partsOf(serialOf(v));
    // TimeValue keeps only the second of the day, and DateValue keeps only the day.
    if (timePart) return Value::dateOf(p.seconds / 86400.0);
    return dateFrom(p.day, 0);
}

}  // namespace

// Wraps a body in a lambda that captures nothing, so it converts to Builtin's function pointer.
#define FN(...) [](Args& a) -> Value { __VA_ARGS__ }

void AddDateBuiltins(BuiltinTable& t) {
    t.insert(QStringLiteral("now"), { 0, 0, FN((void)a; return nowValue(0);) });
    t.insert(QStringLiteral("date"), { 0, 0, FN((void)a; return nowValue(1);) });
    t.insert(QStringLiteral("time"), { 0, 0, FN((void)a; return nowValue(2);) });
    // CDate refuses Null, where Year and the other field functions pass it through.
    t.insert(QStringLiteral("cdate"), {
        1, 1,
            FN(const Value v = a.plain(0); if (v.isNull()) fail(kErrInvalidNull);
               return Value::dateOf(serialOf(v));)
    });
    // True only for a Date or for text that ParseDate accepts; a number is not a date here.
    t.insert(QStringLiteral("isdate"), {
        1, 1,
            FN(const Value v = a.plain(0); double s = 0; return Value::boolean(
                   v.isDate() || (v.isString() && ParseDate(v.rawString(), false, s)));)
    });
    t.insert(QStringLiteral("year"),
             { 1, 1, FN(return field(a, [](const Parts& p) { return p.day.year(); });) });
    t.insert(QStringLiteral("month"),
             { 1, 1, FN(return field(a, [](const Parts& p) { return p.day.month(); });) });
    t.insert(QStringLiteral("day"),
             { 1, 1, FN(return field(a, [](const Parts& p) { return p.day.day(); });) });
    t.insert(QStringLiteral("hour"),
             { 1, 1, FN(return field(a, [](const Parts& p) { return p.seconds / 3600; });) });
    t.insert(QStringLiteral("minute"),
             { 1, 1, FN(return field(a, [](const Parts& p) { return p.seconds / 60 % 60; });) });
    t.insert(QStringLiteral("second"),
             { 1, 1, FN(return field(a, [](const Parts& p) { return p.seconds % 60; });) });
    t.insert(QStringLiteral("weekday"), {
        1, 2,
            FN(const Value v = a.plain(0); if (v.isNull()) return v;
               return Value::integer(weekdayOf(partsOf(serialOf(v)).day, firstDay(a, 1)));)
    });
    t.insert(QStringLiteral("dateserial"), {3, 3, dateSerial});
    t.insert(QStringLiteral("timeserial"), {3, 3, timeSerial});
    t.insert(QStringLiteral("dateadd"), {3, 3, dateAdd});
    t.insert(QStringLiteral("datediff"), {3, 5, dateDiff});
    t.insert(QStringLiteral("datepart"), {2, 4, datePart});
    t.insert(QStringLiteral("datevalue"), { 1, 1, FN(return textDate(a, false);) });
    t.insert(QStringLiteral("timevalue"), { 1, 1, FN(return textDate(a, true);) });
    t.insert(QStringLiteral("monthname"), {
        1, 2,
            FN(const int32_t m = a.lng(0); if (m < 1 || m > 12) fail(kErrInvalidCall);
               const bool abbreviate = a.given(1) && a.plain(1).toBool();
               return Value::str(ScriptLocale().monthName(
                   m, abbreviate ? QLocale::ShortFormat : QLocale::LongFormat));)
    });
    // Turns d, counted from `first`, into Sunday 1 to Saturday 7, then into Qt's Monday 1 to
    // Sunday 7 for dayName. With first 2, d 1 gives (0 + 1) % 7 + 1 = 2, which becomes Qt's 1,
    // Monday.
    t.insert(QStringLiteral("weekdayname"), {
        1, 3,
            FN(const int32_t d = a.lng(0); if (d < 1 || d > 7) fail(kErrInvalidCall);
               const bool abbreviate = a.given(1) && a.plain(1).toBool();
               const int sundayBased = (d - 1 + firstDay(a, 2) - 1) % 7 + 1;
               const int qtDay = sundayBased == 1 ? 7 : sundayBased - 1;
               return Value::str(ScriptLocale().dayName(
                   qtDay, abbreviate ? QLocale::ShortFormat : QLocale::LongFormat));)
    });
    t.insert(QStringLiteral("formatdatetime"), {
        1, 2,
            FN(const Value v = a.plain(0); if (v.isNull()) return v;
               const int32_t f = a.given(1) ? a.lng(1) : 0;
               if (f < 0 || f > 4) fail(kErrInvalidCall);
               return Value::str(FormatDate(serialOf(v), f));)
    });
    // A locale missing from the table reports 1024.
    t.insert(QStringLiteral("getlocale"), {
        0, 0,
            FN((void)a; const int32_t n = LocaleNumber(ScriptLocale());
               return Value::lng(n ? n : 1024);)
    });
    // Text picks a locale by name and a number picks it by number. 0, or no argument, returns to
    // the desktop's locale. An unknown name or number is an invalid-call error. The number of the
    // locale in use before the call is returned.
    t.insert(QStringLiteral("setlocale"), {
        0, 1,
            FN(const int32_t before = LocaleNumber(ScriptLocale());
               const Value v = a.given(0) ? a.plain(0) : Value::integer(0); QLocale chosen;
               if (v.isString() ? !LocaleFromName(v.rawString(), chosen)
                                : (v.toLong() != 0 && !LocaleFromNumber(v.toLong(), chosen)))
                   fail(kErrInvalidCall);
               a.rt.setLocale(!v.isString() && v.toLong() == 0 ? nullptr : &chosen);
               return Value::lng(before ? before : 1024);)
    });
    // Names are lower-case like every other key. Each constant is entered with a null fn and no
    // arguments, and its value sits in `constant`.
    static const std::pair<const char*, int32_t> constants[] = {
        {"vbusesystemdayofweek", 0},
        {"vbsunday", 1},
        {"vbmonday", 2},
        {"vbtuesday", 3},
        {"vbwednesday", 4},
        {"vbthursday", 5},
        {"vbfriday", 6},
        {"vbsaturday", 7},
        {"vbusesystem", 0},
        {"vbfirstjan1", 1},
        {"vbfirstfourdays", 2},
        {"vbfirstfullweek", 3},
        {"vbgeneraldate", 0},
        {"vblongdate", 1},
        {"vbshortdate", 2},
        {"vblongtime", 3},
        {"vbshorttime", 4},
        {"vbdate", 7},
        {"vbcurrency", 6},
    };
    for (const auto& [name, value] : constants)
        t.insert(QLatin1String(name), {0, 0, nullptr, Value::integer(value)});
}

}  // namespace questral::script::vbs
