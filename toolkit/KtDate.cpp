// Calendar dates: conversions between dates and day numbers, and date arithmetic.
#include "toolkit/KtDate.h"

namespace {

// Converts between month, day, year and a running day number in which 1 January of year 1 is day
// 1, with Julian leap years before the 1582 reform and Gregorian ones after it. A KtDate holds
// both forms: setDate derives the number through KtDayNumber and setDayNumber derives the fields,
// so for valid dates the two must stay exact inverses. Day arithmetic goes through the number,
// month and year arithmetic through the fields. The ten days dropped by the reform get no numbers,
// and October 1582 counts its days from 1 to 21 without a gap.
const int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 4 October 1582, the last day before the reform gap.
const int64_t kLastJulianDay = 577737;
const int kReformYear = 1582;
const int kReformMonth = 10;
// Day number of 0 October 1582: October 1582 day k is day kOctober1582Base + k.
const int64_t kOctober1582Base = kLastJulianDay - 4;
const int kReformOctoberDays = 21;

// Daylight-saving period: from the first Sunday of April to the last Sunday of October.
const int kDstStartMonth = 4;
const int kDstEndMonth = 10;
const int kDstWeekday = KtDate::Sunday;

int64_t floorMod(int64_t a, int64_t b) {
    int64_t r = a % b;
    return r < 0 ? r + b : r;
}

} // namespace

// Applies the century rule alone: 1900 gives false and 2000 true, but 2023 gives true as well, so
// callers test year % 4 themselves.
bool KtIsGregorianLeapCentury(int year) {
    return !(year % 100 == 0 && year % 400 != 0);
}

bool KtIsLeapYear(int year) {
    if (year % 4 != 0)
        return false;
    if (year < kReformYear)
        return true;
    return KtIsGregorianLeapCentury(year);
}

int KtDaysInMonth(int month, int year) {
    if (month < 1 || month > 12)
        return 0;
    int days = kMonthLengths[month - 1];
    if (month == 2 && year % 4 == 0 && (year <= kReformYear - 1 || KtIsGregorianLeapCentury(year)))
        ++days;
    return days;
}

// KtDayNumber and setDayNumber use KtDaysInMonth instead, because they correct for the ten dropped
// days themselves.
int KtDaysInMonthReform(int month, int year) {
    if (month == kReformMonth && year == kReformYear)
        return kReformOctoberDays;
    return KtDaysInMonth(month, year);
}

int KtDaysInYear(int year) {
    if (year == kReformYear)
        return 355;
    return KtIsLeapYear(year) ? 366 : 365;
}

bool KtIsValidDate(int month, int day, int year) {
    if (month < 1 || month > 12 || day < 1 || year < 1)
        return false;
    return day <= KtDaysInMonthReform(month, year);
}

void KtLocalTimeNow(struct tm& tmOut) {
    time_t now = time(nullptr);
    localtime_r(&now, &tmOut);
}

int64_t KtDayNumber(const KtDate& date) {
    const int year = date.year();
    if (year == kReformYear && date.month() == kReformMonth && date.day() > 4)
        return kOctober1582Base + date.day();
    const int64_t y = static_cast<int64_t>(year) - 1;
    int64_t d = 365 * y + y / 4;
    // The 12 cancels the century days from before the reform (15 - 3 for y = 1583), so the
    // correction starts at 0 and first shows for y = 1700, where 17 - 4 - 12 takes off one day.
    if (year >= 1584)
        d = d - y / 100 + y / 400 + 12;
    for (int m = 1; m < date.month() && m <= 12; ++m)
        d += KtDaysInMonth(m, year);
    d += date.day();
    if (d > kLastJulianDay)
        d -= 10;
    return d;
}

int KtWeeksInYear(int year) {
    return KtDate(12, 31, year).weekOfYear();
}

KtDate KtDstStart(const KtDate& date) {
    KtDate d;
    d.setToDstStart(date.year());
    return d;
}

KtDate KtDstEnd(const KtDate& date) {
    KtDate d;
    d.setToDstEnd(date.year());
    return d;
}

KtDate KtEaster(const KtDate& date) {
    KtDate d;
    d.setToEaster(date.year());
    return d;
}

KtDate::KtDate() : _month(1), _day(1), _year(1), _dayNumber(1) {}

KtDate::KtDate(int month, int day, int year) {
    setDate(month, day, year);
}

KtDate::KtDate(const struct tm& t) {
    setDate(t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
}

// Stores the fields unchecked; isValid tells whether they form a date. The fields must be set
// first, since KtDayNumber reads them. 30 February 2023 stays as given but gets the number of 2
// March.
void KtDate::setDate(int month, int day, int year) {
    _month = month;
    _day = day;
    _year = year;
    _dayNumber = KtDayNumber(*this);
}

void KtDate::setToday() {
    struct tm now;
    KtLocalTimeNow(now);
    setDate(now.tm_mon + 1, now.tm_mday, now.tm_year + 1900);
}

void KtDate::setDayNumber(int64_t n) {
    _dayNumber = n;
    if (n > kLastJulianDay && n <= kOctober1582Base + kReformOctoberDays) {
        _year = kReformYear;
        _month = kReformMonth;
        _day = static_cast<int>(n - kOctober1582Base);
        return;
    }
    // Puts back the ten days that KtDayNumber took off, so that the rest can count in full years.
    const int64_t a = n > kLastJulianDay ? n + 10 : n;
    int64_t y = a / 365;
    int64_t r = a % 365 - y / 4;
    if (y >= 1700)
        r = r + y / 100 - y / 400 - 12;
    // The division by 365 may overshoot, which leaves r at or below zero; each turn goes back one
    // year and adds its length. For 1 March 2023, a = 738592 gives y = 2023 and r = -305; adding
    // 365 makes r = 60 in 2023, which the month loop reduces to day 1 of month 3.
    while (r <= 0) {
        int64_t length = 365;
        if (y % 4 == 0 && (y < kReformYear || KtIsGregorianLeapCentury(static_cast<int>(y))))
            length = 366;
        r += length;
        --y;
    }
    _year = static_cast<int>(y + 1);
    int month = 1;
    while (month < 12 && KtDaysInMonth(month, _year) < r) {
        r -= KtDaysInMonth(month, _year);
        ++month;
    }
    _month = month;
    _day = static_cast<int>(r);
}

void KtDate::setDayOfYear(int dayOfYear, int year) {
    setDayNumber(KtDayNumber(KtDate(12, 31, year - 1)) + dayOfYear);
}

int KtDate::part(int kind) const {
    switch (kind) {
    case 0:
        return _day;
    case 1:
        return _month;
    case 2:
        return _year - 108;
    default:
        return -1;
    }
}

// Counts whole years, rounding down: from 15 June 2000 to 14 June 2020 is 19, and from 1 June 2000
// back to 1 January 2000 is -1.
int KtDate::yearsSince(const KtDate& other) const {
    int years = _year - other._year;
    if (_month < other._month || (_month == other._month && _day < other._day))
        --years;
    return years;
}

int KtDate::dayOfYear() const {
    return static_cast<int>(_dayNumber - KtDayNumber(KtDate(1, 1, _year)) + 1);
}

// Monday gives 1 and Sunday 7; day number 1 gives 6, a Saturday.
int KtDate::dayOfWeek() const {
    return static_cast<int>(floorMod(_dayNumber + 4, 7)) + 1;
}

int KtDate::weekOfYear() const {
    return dayOfYear() / 7 + 1;
}

// Weeks begin on Monday and the first may be short. March 2023 starts on a Wednesday (3), so
// Sunday the 5th is in week 1 and Monday the 6th gives (6 + 3 - 1 - 1) / 7 + 1 = 2.
int KtDate::weekOfMonth() const {
    const int firstWeekday = KtDate(_month, 1, _year).dayOfWeek();
    return (_day + firstWeekday - dayOfWeek() - 1) / 7 + 1;
}

int KtDate::weeksInYear() const {
    return KtWeeksInYear(_year);
}
int KtDate::daysInMonth() const {
    return KtDaysInMonth(_month, _year);
}
int KtDate::daysInYear() const {
    return KtDaysInYear(_year);
}
bool KtDate::isLeapYear() const {
    return KtIsLeapYear(_year);
}
bool KtDate::isValid() const {
    return KtIsValidDate(_month, _day, _year);
}

int KtDate::moonPhase() const {
    return moonPhase(_dayNumber);
}

int KtDate::moonPhase(int64_t dayNumber) {
    // The fraction advances one phase in about 3.69 days, so the eight phases, 0 to 7, take about
    // 29.53 days. Multiplying before dividing keeps the precision in whole numbers.
    return static_cast<int>(floorMod(dayNumber * 9693 / 35780 - 4, 8));
}

void KtDate::setToDstStart(int year) {
    setDate(kDstStartMonth, 1, year);
    while (dayOfWeek() != kDstWeekday)
        addDays(1);
}

void KtDate::setToDstEnd(int year) {
    setDate(kDstEndMonth, KtDaysInMonthReform(kDstEndMonth, year), year);
    while (dayOfWeek() != kDstWeekday)
        addDays(-1);
}

// Both the first and the last day count as daylight-saving time, and the same rule is applied to
// whatever year the date has.
bool KtDate::isDst() const {
    KtDate start;
    KtDate end;
    start.setToDstStart(_year);
    end.setToDstEnd(_year);
    return start <= *this && *this <= end;
}

void KtDate::setToEaster(int year) {
    const int n = year % 19;
    const int c = year / 100;
    // The steps rely on truncating integer division, so terms must not be merged or reordered. For
    // 2024, n = 10, c = 20, i = 4 and j = 1, which gives month 3 and day 31.
    int i = (c - year / 400 - (c - (c - 17) / 25) / 3 + 19 * n + 15) % 30;
    i = i - (i / 28) * (1 - (29 / (i + 1)) * (i / 28) * ((21 - n) / 11));
    const int j = (year + year / 4 + i + 2 - c + year / 400) % 7;
    const int month = 3 + (i - j + 40) / 44;
    const int day = i - j + 28 - 31 * (month / 4);
    setDate(month, day, year);
}

void KtDate::addDays(int64_t n) {
    setDayNumber(_dayNumber + n);
}

void KtDate::addWeeks(int64_t n) {
    addDays(7 * n);
}

void KtDate::addYears(int n) {
    if (n == 0)
        return;
    const int year = _year + n;
    int day = _day;
    // 29 February 2024 plus one year becomes 28 February 2025.
    const int length = KtDaysInMonthReform(_month, year);
    if (day > length)
        day = length;
    setDate(_month, day, year);
}

// A day beyond the end of the target month by k days becomes day k of the month after it when
// moving forward, and day (length - k) of the target month when moving backward.
void KtDate::addMonths(int n) {
    int m = _month + n;
    int year = _year;
    while (m > 12) {
        m -= 12;
        ++year;
    }
    while (m < 1) {
        m += 12;
        --year;
    }
    int day = _day;
    const int length = KtDaysInMonthReform(m, year);
    if (day > length) {
        // In 2023, 31 January plus one month has an excess of 3 and gives 3 March; 31 March minus
        // one month gives 28 - 3, so 25 February.
        const int excess = day - length;
        if (n >= 0) {
            day = excess;
            if (++m > 12) {
                m = 1;
                ++year;
            }
        } else {
            day = length - excess;
        }
    }
    setDate(m, day, year);
}
