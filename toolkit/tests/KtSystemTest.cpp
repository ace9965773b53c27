// Tests of the system helpers, the locale switch and the event hooks.
#include "toolkit/KtSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testsupport::EnvGuard;

TEST(KtCollapseRanges, SplitsIntoConsecutiveRuns) {
    typedef std::vector<std::pair<int, int>> Runs;
    // A run grows only while the next number is exactly one higher. A repeated number therefore
    // starts a new run, as in 4, 4, 5, and descending numbers stay single. The last row puts the
    // largest int before the smallest, which must not be joined although adding one to the largest
    // could wrap around. The smallest is written as a subtraction because 2147483648 does not fit
    // an int.
    const struct {
        std::vector<int> input;
        Runs runs;
    } cases[] = {
        {{1, 2, 3, 7, 8, 10}, {{1, 3}, {7, 8}, {10, 10}}},
        {{4, 4, 5}, {{4, 4}, {4, 5}}},
        {{5, 4, 3}, {{5, 5}, {4, 4}, {3, 3}}},
        {{}, {}},
        {{-2, -1, 0, 1}, {{-2, 1}}},
        {{2147483647, -2147483647 - 1},
         {{2147483647, 2147483647}, {-2147483647 - 1, -2147483647 - 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KtCollapseRanges(c.input), c.runs);
}

TEST(KtSystem, EnvironmentHelpers) {
    EnvGuard set("KTSYSTEM_TEST_VAR", "value");
    EnvGuard empty("KTSYSTEM_TEST_EMPTY", "");
    EnvGuard unset("KTSYSTEM_TEST_UNSET", nullptr);

    // The caller owns the returned text and releases it with free().
    char* copy = KtGetEnvCopy("KTSYSTEM_TEST_VAR");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "value");
    EXPECT_NE(copy, getenv("KTSYSTEM_TEST_VAR")); // a copy, not the environment's own text
    free(copy);

    // A variable set to nothing is different from one that is not set: it yields an empty text
    // here and counts as set below, while the unset one yields null.
    char* emptyCopy = KtGetEnvValue("KTSYSTEM_TEST_EMPTY");
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_STREQ(emptyCopy, "");
    free(emptyCopy);

    EXPECT_EQ(KtGetEnvCopy("KTSYSTEM_TEST_UNSET"), nullptr);
    EXPECT_TRUE(KtEnvIsSet("KTSYSTEM_TEST_EMPTY"));
    EXPECT_FALSE(KtEnvIsSet("KTSYSTEM_TEST_UNSET"));

    // The second call shows that an existing value is replaced.
    KtSetEnv("KTSYSTEM_TEST_UNSET", "a");
    KtSetEnv("KTSYSTEM_TEST_UNSET", "b");
    EXPECT_STREQ(getenv("KTSYSTEM_TEST_UNSET"), "b");
    KtUnsetEnv("KTSYSTEM_TEST_UNSET");
    EXPECT_FALSE(KtEnvIsSet("KTSYSTEM_TEST_UNSET"));

    char* required = KtGetEnvRequired("KTSYSTEM_TEST_VAR");
    EXPECT_STREQ(required, "value");
    free(required);
}

TEST(KtSystemDeathTest, RequiredVariableThatIsNotSetEndsTheProcess) {
    EnvGuard unset("KTSYSTEM_TEST_MISSING", nullptr);
    // The process must end with status 1 and name the variable on standard error.
    EXPECT_EXIT(KtGetEnvRequired("KTSYSTEM_TEST_MISSING"), testing::ExitedWithCode(1),
                "KTSYSTEM_TEST_MISSING");
}

TEST(KtSystem, FixedValuesAndErrorTexts) {
    EXPECT_STREQ(KtTempDir().chars(), "/var/tmp");
    EXPECT_GE(KtCpuCount(), 1);
    EXPECT_GT(KtClockTicksPerSecond(), 0);
    // The text belongs to the caller, unlike the result of strerror(), and has to be freed.
    char* text = KtErrorText(ENOENT);
    EXPECT_STREQ(text, strerror(ENOENT));
    free(text);
}

TEST(KtSystem, SleepTicksSleepsTheGivenTime) {
    long rate = KtClockTicksPerSecond();
    auto start = std::chrono::steady_clock::now();
    long startTicks = KtElapsedTicks();
    KtSleepTicks(static_cast<int>(rate + rate / 2)); // one and a half seconds
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 1.45);
    // Far above the sleep, so that a loaded machine's late wake-up passes; a sleep counted in
    // the wrong unit (a tenth, ten times) still fails one of the two bounds.
    EXPECT_LT(seconds, 10.0);
    // At least one second's worth of ticks must have passed, which ties the tick counter to the
    // same unit as the sleep.
    EXPECT_GE(KtElapsedTicks() - startTicks, rate);
}

// The locale switch runs once per process, so each case runs in a child process.
TEST(KtSystemDeathTest, LocaleFromLangSwitchesToPosixOnce) {
    // After the call LANG and the collation locale must carry the same name, and no longer the one
    // set here. strcoll then has to order by character code, where B (66) comes before a (97); an
    // English locale would put a first. The child reports a failed condition with status 2.
    EXPECT_EXIT(
        {
            setenv("LANG", "en_US.UTF-8", 1);
            KtSetLocaleFromLang();
            const char* lang = getenv("LANG");
            const char* name = setlocale(LC_COLLATE, nullptr);
            bool ok = lang && name && strcmp(lang, name) == 0 && strcmp(lang, "en_US.UTF-8") != 0 &&
                      strcoll("B", "a") < 0;
            // A second call does nothing, even with another LANG.
            setenv("LANG", "de_DE", 1);
            KtSetLocaleFromLang();
            ok = ok && strcmp(getenv("LANG"), "de_DE") == 0;
            exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KtSystemDeathTest, LocaleFromLangWithoutLangWarns) {
    // A missing LANG produces the warning but does not end the process, and the variable is not
    // created.
    EXPECT_EXIT(
        {
            unsetenv("LANG");
            KtSetLocaleFromLang();
            exit(getenv("LANG") == nullptr ? 0 : 2);
        },
        testing::ExitedWithCode(0), "LANG environment variable is not defined!");
}

TEST(KtSystemDeathTest, LocaleFromLangWithoutLanguageKeepsLocale) {
    // Nothing stands before the dot, so there is no language to work with and LANG must keep its
    // value.
    EXPECT_EXIT(
        {
            setenv("LANG", ".UTF-8", 1);
            KtSetLocaleFromLang();
            exit(strcmp(getenv("LANG"), ".UTF-8") == 0 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

// An allocator that records what it was asked and fires on demand.
class RecordingAllocator : public KtTimedEventAllocator {
public:
    // Remembers only the event scheduled last, so a test has to fire or cancel one event before it
    // schedules the next.
    KtTimedEvent* pending = nullptr;
    int cancelled = 0;

    KtTimedEvent* schedule(unsigned long ms, KtTimedEventCallback callback,
                           void* userData) override {
        pending = new KtTimedEvent(ms, callback, userData);
        return pending;
    }
    void cancel(KtTimedEvent* event) override {
        ++cancelled;
        delete event;
        if (event == pending)
            pending = nullptr;
    }
    // Needs a pending event. The pointer is cleared before the callback runs, so an event that the
    // callback schedules would not be wiped out afterwards, and the event itself is deleted only
    // once the callback has returned.
    void fireNow() {
        KtTimedEvent* event = pending;
        pending = nullptr;
        event->fire();
        delete event;
    }
};

long gHookArgumentSum = 0;
// Returning ten times the argument shows that the result comes back from the hook, while the sum
// shows what reached it.
long recordingHook(unsigned long argument) {
    gHookArgumentSum += static_cast<long>(argument);
    return static_cast<long>(argument) * 10;
}

TEST(KtSystem, TimedEventsAndEventHookGoThroughTheInstalledHooks) {
    RecordingAllocator allocator;
    KtSetTimedEventAllocator(&allocator);
    EXPECT_TRUE(KtHasTimedEventAllocator());

    // These are static because the callbacks are lambdas without captures, which can reach static
    // variables but not ordinary locals.
    static int fired = 0;
    static KtTimedEvent* firedEvent = nullptr;
    int data = 42;
    KtTimedEvent* event = KtScheduleTimedEvent(
        250,
        [](KtTimedEvent* e, void* user) {
            fired += *static_cast<int*>(user);
            firedEvent = e;
        },
        &data);
    ASSERT_EQ(event, allocator.pending);
    EXPECT_EQ(event->mark(), 0x98ab76cdu);
    EXPECT_EQ(event->interval(), 250u);
    allocator.fireNow();
    EXPECT_EQ(fired, 42);
    EXPECT_EQ(firedEvent, event);

    // This callback would set fired to -1, so the 42 below proves that a cancelled event did not
    // run.
    KtTimedEvent* other = KtScheduleTimedEvent(
        10, [](KtTimedEvent*, void*) { fired = -1; }, nullptr);
    KtCancelTimedEvent(other);
    EXPECT_EQ(allocator.cancelled, 1);
    EXPECT_EQ(fired, 42);
    // The allocator is a local object and must be uninstalled before the test returns.
    KtSetTimedEventAllocator(nullptr);
    EXPECT_FALSE(KtHasTimedEventAllocator());

    EXPECT_FALSE(KtEventHookIsSet());
    KtSetEventHook(recordingHook);
    EXPECT_TRUE(KtEventHookIsSet());
    EXPECT_EQ(KtCallEventHook(1), 10);
    EXPECT_EQ(KtCallEventHook(0), 0);
    EXPECT_EQ(gHookArgumentSum, 1);
    // The hook is global, so it is taken out again for the tests that follow.
    KtSetEventHook(nullptr);
}

} // namespace
