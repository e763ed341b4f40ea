/*
 * Converts between date serials and a QDate plus seconds of day, shows serials as text and reads
 * text back into serials, all in the script's locale. A serial counts days from kEpoch, with the
 * time of day as the fraction. For negative serials that fraction is still a forward time,
 * subtracted from the whole part, so SplitDate and DateSerialOf undo each other. The locale is a
 * per-thread pointer set by SetScriptLocale and read through ScriptLocale by FormatDate and
 * ParseDate. One fixed table links locale numbers to names, in both directions.
 */
#include "questral/script/VbsDate.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace questral::script::vbs {

namespace {

// Day zero of every serial: 0.5 is noon on this day.
const QDate kEpoch(1899, 12, 30);

QString shortDateFormat(const QLocale& locale) {
    // The C locale gets month/day/year with a four-digit year instead of its own short form.
    if (locale.language() == QLocale::C) return QStringLiteral("M/d/yyyy");
    QString f = locale.dateFormat(QLocale::ShortFormat);
    // The desktop shows four-digit years; CLDR's short forms often have two.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    f.replace(twoDigitYear, QStringLiteral("yyyy"));
    return f;
}

QString longTimeFormat(const QLocale& locale) {
    QString f = locale.timeFormat(QLocale::LongFormat);
    // Drops each run of t letters together with the blanks before it, so "h:mm:ss t" becomes
    // "h:mm:ss". Trimming then removes any blanks left at the ends.
    f.remove(QRegularExpression(QStringLiteral("\\s*t+")));  // no time zone
    return f.trimmed();
}

// The order of day, month and year in the locale's short date: "MDY", "DMY" or "YMD".
QString fieldOrder(const QLocale& locale) {
    const QString f = shortDateFormat(locale);
    QString order;
    // Keeps d, M and y at their first appearance only: "dd.MM.yyyy" gives "DMY" and "yyyy-MM-dd"
    // gives "YMD".
    for (QChar c : f) {
        const QChar u = c == QLatin1Char('d')   ? QLatin1Char('D')
                        : c == QLatin1Char('M') ? QLatin1Char('M')
                        : c == QLatin1Char('y') ? QLatin1Char('Y')
                                                : QChar();
        if (!u.isNull() && !order.contains(u)) order += u;
    }
    // A format that lacks one of the three fields falls back to month/day/year.
    return order.size() == 3 ? order : QStringLiteral("MDY");
}

int monthFromName(const QString& word, const QLocale& locale) {
    for (int m = 1; m <= 12; ++m) {
        // Each month is tried in the script locale and then in C, so English month names are read
        // in any locale. Dots are stripped from short names because ParseDate splits on dots, so a
        // word never carries one.
        for (const QLocale& l : {locale, QLocale::c()}) {
            if (word.compare(l.monthName(m, QLocale::LongFormat), Qt::CaseInsensitive) == 0 ||
                word.compare(l.monthName(m, QLocale::ShortFormat).remove(QLatin1Char('.')),
                             Qt::CaseInsensitive) == 0)
                return m;
        }
    }
    return 0;
}

// Two-digit years pivot at 30: 29 gives 2029 and 30 gives 1930. Three or more digits keep the
// value as written, so "0029" stays 29.
int fullYear(int y, int digits) {
    if (digits > 2) return y;
    return y < 30 ? 2000 + y : 1900 + y;
}

}  // namespace

namespace {
// Not owned: it points at a locale held by the caller. Each thread has its own pointer, and null
// means the desktop's locale.
thread_local const QLocale* scriptLocale = nullptr;

// The locales of the desktops styles were written on, by their Windows numbers.
const std::pair<int32_t, const char*> kLocales[] = {
    {1033, "en_US"}, {2057, "en_GB"}, {3081, "en_AU"}, {4105, "en_CA"}, {1031, "de_DE"},
    {3079, "de_AT"}, {2055, "de_CH"}, {1036, "fr_FR"}, {3084, "fr_CA"}, {2060, "fr_BE"},
    {1040, "it_IT"}, {3082, "es_ES"}, {1034, "es_ES"}, {2058, "es_MX"}, {1043, "nl_NL"},
    {2067, "nl_BE"}, {1046, "pt_BR"}, {2070, "pt_PT"}, {1045, "pl_PL"}, {1049, "ru_RU"},
    {1053, "sv_SE"}, {1044, "nb_NO"}, {1030, "da_DK"}, {1035, "fi_FI"}, {1029, "cs_CZ"},
    {1038, "hu_HU"}, {1055, "tr_TR"}, {1032, "el_GR"}, {1041, "ja_JP"}, {1042, "ko_KR"},
    {2052, "zh_CN"}, {1028, "zh_TW"},
};
}  // namespace

QLocale ScriptLocale() { return scriptLocale ? *scriptLocale : QLocale(); }
void SetScriptLocale(const QLocale* locale) { scriptLocale = locale; }

int32_t LocaleNumber(const QLocale& locale) {
    const QString name = locale.name();
    // The first entry whose name matches wins, so a name listed under two numbers maps back to the
    // earlier one. Unknown names give 0.
    for (const auto& [number, n] : kLocales) {
        if (name == QLatin1String(n)) return number;
    }
    return 0;
}

bool LocaleFromNumber(int32_t number, QLocale& out) {
    for (const auto& [n, name] : kLocales) {
        if (n == number) {
            out = QLocale(QLatin1String(name));
            return true;
        }
    }
    return false;
}

bool LocaleFromName(const QString& name, QLocale& out) {
    // Accepts "de-de" as well as "de_DE": hyphens become underscores and the comparison ignores
    // case.
    const QString wanted = QString(name).replace(QLatin1Char('-'), QLatin1Char('_'));
    for (const auto& [n, known] : kLocales) {
        if (wanted.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) {
            out = QLocale(QLatin1String(known));
            return true;
        }
    }
    return false;
}

void SplitDate(double serial, QDate& day, int& seconds) {
    // The fraction is taken as a forward time even for negative serials. For example, -1.25 gives
    // whole -1 and fraction 0.25, which is 29 December 1899 06:00.
    double whole = std::trunc(serial);
    double fraction = std::fabs(serial - whole);
    long long s = std::llround(fraction * 86400.0);
    // Rounding can reach a full day: 0.999999 rounds to 86400 seconds, which rolls away from zero
    // to midnight on the next day.
    if (s >= 86400) {
        s -= 86400;
        whole += serial < 0 ? -1 : 1;
    }
    day = kEpoch.addDays(static_cast<qint64>(whole));
    seconds = static_cast<int>(s);
}

double DateSerialOf(const QDate& day, int seconds) {
    const double whole = static_cast<double>(kEpoch.daysTo(day));
    const double fraction = seconds / 86400.0;
    // Mirrors SplitDate: before the epoch the time is subtracted, so day -1 at 21600 seconds gives
    // -1 - 0.25 = -1.25.
    return whole < 0 ? whole - fraction : whole + fraction;
}

QString FormatDate(double serial, int format) {
    const QLocale locale = ScriptLocale();
    QDate day;
    int seconds = 0;
    SplitDate(serial, day, seconds);
    const QTime time = QTime(0, 0).addSecs(seconds);
    switch (format) {
        case 1:
            return locale.toString(day, QLocale::LongFormat);
        case 2:
            return locale.toString(day, shortDateFormat(locale));
        case 3:
            return locale.toString(time, longTimeFormat(locale));
        case 4:
            // The short time is 24-hour whatever the locale.
            return time.toString(QStringLiteral("HH:mm"));
        default:
            break;
    }
    // The general format drops the date on day zero and drops the time at midnight. So 0.5 shows
    // only a time, a whole serial such as 45000 shows only a date, and 0 shows as midnight's time.
    const bool hasDay = day != kEpoch;
    if (hasDay && seconds == 0) return locale.toString(day, shortDateFormat(locale));
    if (!hasDay) return locale.toString(time, longTimeFormat(locale));
    return locale.toString(day, shortDateFormat(locale)) + QLatin1Char(' ') +
           locale.toString(time, longTimeFormat(locale));
}

bool ParseDate(const QString& input, bool literal, double& serial) {
    const QLocale locale = ScriptLocale();
    QString text = input.trimmed();
    // Text longer than 64 characters is refused before any regular expression runs.
    if (text.isEmpty() || text.size() > 64) return false;
    // The time: h:mm[:ss] with an optional AM or PM.
    int seconds = 0;
    bool hasTime = false;
    // Either h:mm, with optional seconds and an A, P, AM or PM suffix, or a bare hour with AM or
    // PM such as "3 PM". The first form needs a colon, so plain date numbers are not taken as
    // hours. The match is the first one found anywhere in the text.
    static const QRegularExpression timeRe(
        QStringLiteral("(\\d{1,2})(?::(\\d{1,2}))(?::(\\d{1,2}))?\\s*([AaPp][Mm]?)?|"
                       "(\\d{1,2})\\s*([AaPp][Mm])"));
    const QRegularExpressionMatch tm = timeRe.match(text);
    if (tm.hasMatch()) {
        const bool shortForm = !tm.captured(5).isEmpty();
        int h = (shortForm ? tm.captured(5) : tm.captured(1)).toInt();
        const int m = shortForm ? 0 : tm.captured(2).toInt();
        const int s = shortForm ? 0 : tm.captured(3).toInt();
        const QString ampm = (shortForm ? tm.captured(6) : tm.captured(4)).toLower();
        // With a suffix the hour must be 1 to 12. Then 12 AM becomes hour 0 and 1 to 11 PM gain
        // 12, so "12:30 AM" is 1800 seconds and "3 PM" is 54000.
        if (!ampm.isEmpty()) {
            if (h < 1 || h > 12) return false;
            if (ampm.startsWith(QLatin1Char('p')) && h < 12) h += 12;
            if (ampm.startsWith(QLatin1Char('a')) && h == 12) h = 0;
        }
        if (h > 23 || m > 59 || s > 59) return false;
        seconds = h * 3600 + m * 60 + s;
        hasTime = true;
        // The time is cut out, so only the date words remain to be split.
        text.remove(tm.capturedStart(), tm.capturedLength());
        text = text.trimmed();
    }
    if (text.isEmpty()) {
        if (!hasTime) return false;
        // A time alone is a serial below 1 on day zero: "6:00" gives 0.25.
        serial = seconds / 86400.0;
        return true;
    }
    // The date: numbers and at most one month name, separated by / - . , or blanks.
    const QStringList parts =
        text.split(QRegularExpression(QStringLiteral("[\\s/\\-.,]+")), Qt::SkipEmptyParts);
    // Only two or three parts can be a date.
    if (parts.size() < 2 || parts.size() > 3) return false;
    std::vector<int> numbers, digits;
    int named = 0;
    for (int k = 0; k < parts.size(); ++k) {
        bool ok = false;
        const int n = parts[k].toInt(&ok);
        if (ok) {
            numbers.push_back(n);
            digits.push_back(static_cast<int>(parts[k].size()));
            continue;
        }
        // A second word is refused, as is a word that names no month.
        if (named) return false;
        named = monthFromName(parts[k], locale);
        if (!named) return false;
    }
    int y = 0, m = 0, d = 0;
    const int currentYear = QDate::currentDate().year();
    if (named) {
        m = named;
        if (numbers.size() == 1) {
            d = numbers[0];
            y = currentYear;
        } else if (digits[0] > 2 || numbers[0] > 31) {
            y = fullYear(numbers[0], digits[0]);  // 2024 January 15
            d = numbers[1];
        } else {
            d = numbers[0];  // January 15, 2024 / 15 January 2024
            y = fullYear(numbers[1], digits[1]);
        }
    } else if (numbers.size() == 2) {
        // Two numbers are month and day in the current year. Literals always read month first;
        // other text follows the locale. So "3/4" is 3 April in a day-first locale and 4 March
        // otherwise.
        const bool dayFirst = !literal && fieldOrder(locale).startsWith(QLatin1Char('D'));
        m = numbers[dayFirst ? 1 : 0];
        d = numbers[dayFirst ? 0 : 1];
        y = currentYear;
    } else {
        QString order = literal ? QStringLiteral("MDY") : fieldOrder(locale);
        if (digits[0] > 2) order = QStringLiteral("YMD");  // 2024-01-15 in any locale
        int yi = static_cast<int>(order.indexOf(QLatin1Char('Y')));
        y = fullYear(numbers[static_cast<size_t>(yi)], digits[static_cast<size_t>(yi)]);
        m = numbers[static_cast<size_t>(order.indexOf(QLatin1Char('M')))];
        d = numbers[static_cast<size_t>(order.indexOf(QLatin1Char('D')))];
        // A month past 12 that could be the day: the two were written the other way round.
        if (m > 12 && d <= 12) std::swap(m, d);
    }
    const QDate day(y, m, d);
    // QDate refuses impossible days such as 31 April. Years outside 100 to 9999 are refused,
    // keeping results within kMinDate and kMaxDate.
    if (!day.isValid() || y < 100 || y > 9999) return false;
    serial = DateSerialOf(day, seconds);
    return true;
}

}  // namespace questral::script::vbs
