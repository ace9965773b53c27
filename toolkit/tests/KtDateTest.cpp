/*
 * Checks dates against tables of known values and, for the conversions, by walking the day numbers
 * from 1 up to the end of the year 2200. The expected values describe one unbroken count in which
 * day 1 is 1 January of year 1, with the Julian leap rule before the reform of 1582 and the
 * Gregorian one after it. October 1582 has 21 days, numbered 1 to 21 without a jump, so ten days
 * are missing from that month and year. A separate Gregorian formula confirms the numbers from
 * 1583 on.
 */
#include "toolkit/KtDate.h"

#include <gtest/gtest.h>

namespace {

struct Ymd {
    int month, day, year;
};

// Days from 1 January 1970 in the proleptic Gregorian calendar (Howard Hinnant's algorithm),
// an independent reference for dates after the reform.
int64_t daysFromCivil(int y, int m, int d) {
    // The year is taken to start in March, so January and February belong to the year before and a
    // leap day comes last.
    y -= m <= 2;
    // Division cuts toward zero, so 399 is taken off a negative year to round down: year -1 lands
    // in era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March, from month lengths that repeat in groups of five with 153 days. For 1
    // May the month index is 2, and (153 * 2 + 2) / 5 is 61, the 31 days of March and 30 of April.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. 1 January 1970 gives era 4, yoe 369 and doy 306, so doe
    // is 135080, and 4 * 146097 + 135080 is 719468, which the last term brings to 0.
    return era * 146097 + doe - 719468;
}

TEST(KtDateTest, DayNumbersOfKnownDates) {
    struct Case {
        Ymd date;
        int64_t dayNumber;
        int weekday;
    } cases[] = {
        {{1, 1, 1}, 1, 6},         {{10, 4, 1582}, 577737, 4}, // the last Julian day, a Thursday
        {{1, 1, 1583}, 577816, 6}, {{1, 1, 1970}, 719165, 4},
        {{1, 1, 2000}, 730122, 6}, {{2, 29, 2000}, 730181, 2},
    };
    for (const Case& c : cases) {
        KtDate d(c.date.month, c.date.day, c.date.year);
        EXPECT_EQ(d.dayNumber(), c.dayNumber) << c.date.year << "-" << c.date.month;
        EXPECT_EQ(d.dayOfWeek(), c.weekday) << c.date.year << "-" << c.date.month;
        KtDate back;
        back.setDayNumber(c.dayNumber);
        EXPECT_EQ(back.month(), c.date.month);
        EXPECT_EQ(back.day(), c.date.day);
        EXPECT_EQ(back.year(), c.date.year);
    }
}

// Walks every day number from year 1 to beyond 2200: each converts to a valid date that
// converts back to the same number, and consecutive numbers are consecutive calendar days.
TEST(KtDateTest, ConversionsAreInverseAndConsecutive) {
    KtDate prev;
    prev.setDayNumber(1);
    const int64_t last = KtDate(12, 31, 2200).dayNumber();
    const int64_t epoch = KtDate(1, 1, 1970).dayNumber();
    for (int64_t n = 2; n <= last; ++n) {
        KtDate d;
        d.setDayNumber(n);
        ASSERT_TRUE(d.isValid()) << n;
        ASSERT_EQ(KtDayNumber(d), n) << d.year() << "-" << d.month() << "-" << d.day();
        // The reform length is needed here, or the walk would expect 22 October after 21 October
        // 1582.
        if (prev.day() < KtDaysInMonthReform(prev.month(), prev.year())) {
            ASSERT_EQ(d.day(), prev.day() + 1) << n;
            ASSERT_EQ(d.month(), prev.month()) << n;
        } else {
            ASSERT_EQ(d.day(), 1) << n;
            ASSERT_EQ(d.month(), prev.month() % 12 + 1) << n;
            ASSERT_EQ(d.year(), prev.year() + (prev.month() == 12 ? 1 : 0)) << n;
        }
        // daysFromCivil knows no reform. In 1582 the two calendars name days differently, 5
        // October here being its 15 October, so the comparison starts with 1583.
        if (d.year() > 1582) {
            ASSERT_EQ(n - epoch, daysFromCivil(d.year(), d.month(), d.day())) << n;
        }
        prev = d;
    }
}

TEST(KtDateTest, YearAndMonthLengths) {
    struct Case {
        int year;
        int days;
        bool leap;
    } years[] = {{1500, 366, true},  {1582, 355, false}, {1600, 366, true},  {1700, 365, false},
                 {1900, 365, false}, {2000, 366, true},  {2001, 365, false}, {4, 366, true}};
    // 1500 is a leap year under the Julian rule, 1700 and 1900 are not under the Gregorian one,
    // and 1582 has 365 - 10 = 355 days. The month lengths and the distance between two New Year's
    // days must lead to the same total.
    for (const Case& c : years) {
        EXPECT_EQ(KtDaysInYear(c.year), c.days) << c.year;
        EXPECT_EQ(KtIsLeapYear(c.year), c.leap) << c.year;
        int sum = 0;
        for (int m = 1; m <= 12; ++m)
            sum += KtDaysInMonthReform(m, c.year);
        EXPECT_EQ(sum, c.days) << c.year;
        EXPECT_EQ(KtDate(1, 1, c.year + 1) - KtDate(1, 1, c.year), c.days) << c.year;
    }
    EXPECT_EQ(KtDaysInMonth(10, 1582), 31);
    EXPECT_EQ(KtDaysInMonthReform(10, 1582), 21);
}

TEST(KtDateTest, Validity) {
    struct Case {
        Ymd date;
        bool valid;
    } cases[] = {
        {{2, 29, 1900}, false}, {{2, 29, 1500}, true},   {{2, 29, 2000}, true},
        {{10, 21, 1582}, true}, {{10, 22, 1582}, false}, {{0, 1, 2000}, false},
        {{13, 1, 2000}, false}, {{1, 0, 2000}, false},   {{1, 1, 0}, false},
        {{12, 31, 2000}, true}, {{4, 31, 2000}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KtIsValidDate(c.date.month, c.date.day, c.date.year), c.valid)
            << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(KtDateTest, Easter) {
    struct Case {
        int year;
        int month, day;
    } cases[] = {{2000, 4, 23}, {2008, 3, 23}, {2011, 4, 24}, {2019, 4, 21},
                 {2024, 3, 31}, {1818, 3, 22}, {2038, 4, 25}};
    // The table includes 22 March and 25 April, the earliest and latest dates on which Easter can
    // fall.
    for (const Case& c : cases) {
        KtDate d;
        d.setToEaster(c.year);
        EXPECT_EQ(d.month(), c.month) << c.year;
        EXPECT_EQ(d.day(), c.day) << c.year;
        EXPECT_EQ(d.dayOfWeek(), KtDate::Sunday) << c.year;
        EXPECT_EQ(KtEaster(KtDate(1, 1, c.year)), d);
    }
}

TEST(KtDateTest, DaylightSavingPeriod) {
    // The period runs from the first Sunday in April to the last Sunday in October, and the end
    // day still counts.
    EXPECT_EQ(KtDstStart(KtDate(6, 1, 2006)), KtDate(4, 2, 2006));
    EXPECT_EQ(KtDstEnd(KtDate(6, 1, 2006)), KtDate(10, 29, 2006));
    struct Case {
        Ymd date;
        bool dst;
    } cases[] = {{{4, 1, 2006}, false},  {{4, 2, 2006}, true},    {{7, 4, 2006}, true},
                 {{10, 29, 2006}, true}, {{10, 30, 2006}, false}, {{1, 1, 2006}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(KtDate(c.date.month, c.date.day, c.date.year).isDst(), c.dst)
            << c.date.month << "/" << c.date.day;
    // A year whose 1 April is a Sunday starts on that day.
    EXPECT_EQ(KtDstStart(KtDate(1, 1, 2007)), KtDate(4, 1, 2007));
}

TEST(KtDateTest, Weeks) {
    // The values fit day of the year / 7 + 1 in whole numbers, whatever the weekday: 6 gives 1, 7
    // gives 2, and a 365-day year ends in week 53.
    EXPECT_EQ(KtDate(1, 6, 2000).weekOfYear(), 1);
    EXPECT_EQ(KtDate(1, 7, 2000).weekOfYear(), 2);
    EXPECT_EQ(KtWeeksInYear(2001), 53);
    EXPECT_EQ(KtDate(5, 5, 2004).weeksInYear(), 53);
    // March 2000 began on a Wednesday: 1 to 5 March are week 1, Monday 6 March starts week 2.
    struct Case {
        int day, week;
    } cases[] = {{1, 1}, {5, 1}, {6, 2}, {12, 2}, {13, 3}, {31, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(KtDate(3, c.day, 2000).weekOfMonth(), c.week) << c.day;
    EXPECT_EQ(KtDate(5, 1, 2000).weekOfMonth(), 1); // a Monday
    EXPECT_EQ(KtDate(5, 8, 2000).weekOfMonth(), 2);
}

TEST(KtDateTest, DayOfYearAndParts) {
    EXPECT_EQ(KtDate(1, 1, 2000).dayOfYear(), 1);
    EXPECT_EQ(KtDate(12, 31, 2000).dayOfYear(), 366);
    EXPECT_EQ(KtDate(12, 31, 1582).dayOfYear(), 355);
    KtDate d;
    d.setDayOfYear(60, 2000);
    EXPECT_EQ(d, KtDate(2, 29, 2000));
    d.setDayOfYear(60, 2001);
    EXPECT_EQ(d, KtDate(3, 1, 2001));

    KtDate p(7, 14, 2010);
    EXPECT_EQ(p.part(0), 14);
    EXPECT_EQ(p.part(1), 7);
    EXPECT_EQ(p.part(2), 2010 - 108);
    EXPECT_EQ(p.part(3), -1);

    struct tm t = {};
    // tm_mon counts from 0 and tm_year from 1900, so 6 and 110 mean July 2010.
    t.tm_mon = 6;
    t.tm_mday = 14;
    t.tm_year = 110;
    EXPECT_EQ(KtDate(t), p);
}

TEST(KtDateTest, YearsSince) {
    const KtDate birth(6, 15, 1980);
    EXPECT_EQ(KtDate(6, 14, 2000).yearsSince(birth), 19);
    EXPECT_EQ(KtDate(6, 15, 2000).yearsSince(birth), 20);
    EXPECT_EQ(KtDate(12, 1, 2000).yearsSince(birth), 20);
}

TEST(KtDateTest, AddMonths) {
    struct Case {
        Ymd from;
        int months;
        Ymd to;
    } cases[] = {
        {{1, 31, 2001}, 1, {3, 3, 2001}},   // 3 days past the end of February roll over
        {{3, 31, 2001}, -1, {2, 25, 2001}}, // moving back, the excess is counted back
        {{1, 31, 2000}, 1, {3, 2, 2000}},
        {{12, 31, 2000}, 2, {3, 3, 2001}},
        {{11, 30, 2000}, 3, {3, 2, 2001}},
        {{12, 15, 2000}, 1, {1, 15, 2001}}, // December rolls into the next year
        {{1, 15, 2000}, -1, {12, 15, 1999}},
        {{3, 15, 2000}, -27, {12, 15, 1997}},
        {{5, 10, 2000}, 0, {5, 10, 2000}},
        {{12, 31, 2000}, -10, {2, 27, 2000}},
    };
    // The day is kept while the month moves, then the days beyond the new month's length are
    // applied in the direction of the move. 31 December 2000 less 10 months reaches February with
    // 29 days, 2 too few, so the result is 29 - 2 = 27.
    for (const Case& c : cases) {
        KtDate d(c.from.month, c.from.day, c.from.year);
        d.addMonths(c.months);
        EXPECT_EQ(d.month(), c.to.month) << c.from.month << "/" << c.from.day << " " << c.months;
        EXPECT_EQ(d.day(), c.to.day) << c.from.month << "/" << c.from.day << " " << c.months;
        EXPECT_EQ(d.year(), c.to.year) << c.from.month << "/" << c.from.day << " " << c.months;
        EXPECT_EQ(d.dayNumber(), KtDayNumber(d));
    }
}

// Adding years keeps the month and day; 29 February falls back to the 28th.
TEST(KtDateTest, AddYearsKeepsTheCalendarDay) {
    struct Case {
        Ymd from;
        int years;
        Ymd to;
    } cases[] = {
        {{1, 1, 2000}, 1, {1, 1, 2001}},   {{1, 1, 2001}, -1, {1, 1, 2000}},
        {{3, 1, 2000}, 1, {3, 1, 2001}},   {{2, 29, 2000}, 1, {2, 28, 2001}},
        {{2, 29, 2000}, 4, {2, 29, 2004}}, {{2, 29, 2000}, -100, {2, 28, 1900}},
        {{7, 4, 1776}, 250, {7, 4, 2026}}, {{6, 1, 2000}, 0, {6, 1, 2000}},
    };
    for (const Case& c : cases) {
        KtDate d(c.from.month, c.from.day, c.from.year);
        d.addYears(c.years);
        EXPECT_EQ(d, KtDate(c.to.month, c.to.day, c.to.year))
            << c.from.year << "-" << c.from.month << "-" << c.from.day << " + " << c.years;
        EXPECT_EQ(d.month(), c.to.month);
        EXPECT_EQ(d.day(), c.to.day);
    }
}

TEST(KtDateTest, DayArithmeticAndOperators) {
    KtDate d(12, 31, 1999);
    KtDate before = d++;
    EXPECT_EQ(before, KtDate(12, 31, 1999));
    EXPECT_EQ(d, KtDate(1, 1, 2000));
    EXPECT_EQ(--d, KtDate(12, 31, 1999));
    EXPECT_EQ(d + 1, KtDate(1, 1, 2000));
    EXPECT_EQ(d - int64_t(365), KtDate(12, 31, 1998));
    d += 60;
    EXPECT_EQ(d, KtDate(2, 29, 2000));
    d -= int64_t(59);
    EXPECT_EQ(d, KtDate(1, 1, 2000));
    d.addWeeks(-1);
    EXPECT_EQ(d, KtDate(12, 25, 1999));
    EXPECT_EQ(KtDate(1, 1, 2000) - KtDate(12, 25, 1999), 7);
    EXPECT_LT(KtDate(12, 25, 1999), KtDate(1, 1, 2000));
    // Stepping over the reform gap.
    EXPECT_EQ(KtDate(10, 4, 1582) + 1, KtDate(10, 5, 1582));
    EXPECT_EQ(KtDate(10, 21, 1582) + 1, KtDate(11, 1, 1582));
}

TEST(KtDateTest, MoonPhaseStaysInRange) {
    // Small numbers are the hard case: for 1 the formula below gives 0 - 4, and % keeps the minus
    // sign in C++.
    for (int64_t n = 1; n < 100; ++n) {
        const int phase = KtDate::moonPhase(n);
        EXPECT_GE(phase, 0) << n;
        EXPECT_LE(phase, 7) << n;
    }
    KtDate d(1, 1, 2000);
    // The product, 7077072546, does not fit in 32 bits, hence the LL. Divided it gives 197794, and
    // 197790 % 8 is 6.
    EXPECT_EQ(d.moonPhase(), (730122LL * 9693 / 35780 - 4) % 8);
}

} // namespace
