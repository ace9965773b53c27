// Calendar dates: the value type KtDate with its running day number, date arithmetic,
// weekdays and weeks, daylight-saving period, Easter and moon phase, plus month and year lengths.
#ifndef TOOLKIT_KTDATE_H
#define TOOLKIT_KTDATE_H

#include <cstdint>
#include <ctime>

// The calendar is Julian up to 1581 and Gregorian from 1582. The ten days of the 1582 reform are
// taken out of October 1582, which is counted as days 1 to 21 of that month; 4 October 1582 is day
// 577737 and 1 January 1583 is day 577816.

// True unless the year is divisible by 100 and not by 400.
bool KtIsGregorianLeapCentury(int year);
// Leap years: divisible by 4; before 1582 always, from 1582 by the Gregorian century rule.
bool KtIsLeapYear(int year);
// Length of a month (1 to 12) in the given year.
int KtDaysInMonth(int month, int year);
// As KtDaysInMonth, but October 1582 has 21 days.
int KtDaysInMonthReform(int month, int year);
// 365 or 366; 1582 has 355.
int KtDaysInYear(int year);
bool KtIsValidDate(int month, int day, int year);
// Fills tmOut with the current local time.
void KtLocalTimeNow(struct tm& tmOut);

class KtDate {
public:
    // Weekdays are numbered 1 (Monday) to 7 (Sunday).
    enum { Monday = 1, Sunday = 7 };

    // 1 January of year 1, day number 1.
    KtDate();
    // The given date; it is not validated.
    KtDate(int month, int day, int year);
    explicit KtDate(const struct tm& t);

    int month() const { return _month; }
    int day() const { return _day; }
    int year() const { return _year; }
    int64_t dayNumber() const { return _dayNumber; }

    // Sets month, day and year and derives the day number.
    void setDate(int month, int day, int year);
    void setToday();
    // Sets the day number and derives month, day and year.
    void setDayNumber(int64_t n);
    void setDayOfYear(int dayOfYear, int year);

    // Kind 0: the day; 1: the month; 2: the year minus 108; otherwise -1.
    int part(int kind) const;
    // Whole years elapsed from other to this date.
    int yearsSince(const KtDate& other) const;
    int dayOfYear() const;
    int dayOfWeek() const;
    // dayOfYear / 7 + 1: days 1 to 6 are week 1, days 7 to 13 week 2, and so on.
    int weekOfYear() const;
    // Weeks run Monday to Sunday; week 1 holds the 1st of the month.
    int weekOfMonth() const;
    int weeksInYear() const;
    int daysInMonth() const;
    int daysInYear() const;
    bool isLeapYear() const;
    bool isValid() const;
    // Phase of the moon, 0 to 7 in eighths of a synodic month.
    int moonPhase() const;
    static int moonPhase(int64_t dayNumber);

    // Daylight saving runs from the first Sunday on or after 1 April to the last Sunday on or
    // before 31 October, both days included.
    void setToDstStart(int year);
    void setToDstEnd(int year);
    bool isDst() const;
    // Easter Sunday by the Gregorian computus.
    void setToEaster(int year);

    void addDays(int64_t n);
    void addWeeks(int64_t n);
    // The same month and day n years later (or earlier); 29 February becomes 28 February when
    // the target year has no leap day.
    void addYears(int n);
    // Moves by n months; a day past the end of the target month overflows (see KtDate.cpp).
    void addMonths(int n);

    int64_t operator-(const KtDate& other) const { return _dayNumber - other._dayNumber; }
    KtDate operator+(int n) const { return plus(n); }
    KtDate operator+(int64_t n) const { return plus(n); }
    KtDate operator-(int n) const { return plus(-static_cast<int64_t>(n)); }
    KtDate operator-(int64_t n) const { return plus(-n); }
    KtDate& operator+=(int n) {
        addDays(n);
        return *this;
    }
    KtDate& operator+=(int64_t n) {
        addDays(n);
        return *this;
    }
    KtDate& operator-=(int n) {
        addDays(-static_cast<int64_t>(n));
        return *this;
    }
    KtDate& operator-=(int64_t n) {
        addDays(-n);
        return *this;
    }
    KtDate& operator++() {
        addDays(1);
        return *this;
    }
    KtDate& operator--() {
        addDays(-1);
        return *this;
    }
    KtDate operator++(int) {
        KtDate before = *this;
        addDays(1);
        return before;
    }
    KtDate operator--(int) {
        KtDate before = *this;
        addDays(-1);
        return before;
    }

    bool operator==(const KtDate& o) const { return _dayNumber == o._dayNumber; }
    bool operator!=(const KtDate& o) const { return _dayNumber != o._dayNumber; }
    bool operator<(const KtDate& o) const { return _dayNumber < o._dayNumber; }
    bool operator<=(const KtDate& o) const { return _dayNumber <= o._dayNumber; }
    bool operator>(const KtDate& o) const { return _dayNumber > o._dayNumber; }
    bool operator>=(const KtDate& o) const { return _dayNumber >= o._dayNumber; }

private:
    KtDate plus(int64_t n) const {
        KtDate d = *this;
        d.addDays(n);
        return d;
    }

    int _month;
    int _day;
    int _year;
    int64_t _dayNumber;
};

// Running day number of the date's month, day and year.
int64_t KtDayNumber(const KtDate& date);
int KtWeeksInYear(int year);
KtDate KtDstStart(const KtDate& date);
KtDate KtDstEnd(const KtDate& date);
KtDate KtEaster(const KtDate& date);

#endif
