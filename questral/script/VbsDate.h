#pragma once
// The Date subtype: a day count from 30 December 1899 with the time of day as its fraction,
// shown and read in the desktop's locale (date literals always read month/day/year).

#include <QDate>
#include <QLocale>
#include <QString>

namespace questral::script::vbs {

// The locale the running script shows and reads numbers and dates in: the desktop's, unless the
// script chose another with SetLocale.
QLocale ScriptLocale();
// Makes `locale` the running script's on this thread (null: the desktop's again).
void SetScriptLocale(const QLocale* locale);
// The Windows locale number of a locale, and the locale of a number or a name ("de-de");
// 0 when it is not known.
int32_t LocaleNumber(const QLocale& locale);
bool LocaleFromNumber(int32_t number, QLocale& out);
bool LocaleFromName(const QString& name, QLocale& out);

constexpr double kMinDate = -657434.0;          // 1 January 100
constexpr double kMaxDate = 2958465.999988426;  // 31 December 9999 23:59:59

// The day and the second of the day a serial stands for, the time rounded to the second.
void SplitDate(double serial, QDate& day, int& seconds);
double DateSerialOf(const QDate& day, int seconds);
// 0 general, 1 long date, 2 short date, 3 long time, 4 short time (24-hour hh:mm).
QString FormatDate(double serial, int format = 0);
// A date and/or time in text. `literal`: the month/day/year order of a #...# literal, otherwise
// the order of the locale's short date.
bool ParseDate(const QString& text, bool literal, double& serial);

}  // namespace questral::script::vbs
