// Tests of $NAME expansion and abbreviation in paths and of the locale order of strings.
#include "toolkit/KtEnvPath.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/testsupport/ProcessTestSupport.h"

namespace {

using testsupport::EnvGuard;
using testsupport::MapEnv;
using testsupport::str;

// HOME and SLASHES end in slashes to show the trimming, NEST needs a second round, SELF refers to
// itself, and A and B refer to each other. UNSET is left out on purpose. "$A" becomes "$B/a", then
// "$A/b/a", where the repeated A is left as text.
MapEnv expansionEnv() {
    return MapEnv{{"HOME", "/h/"}, {"D", "/d"},         {"SELF", "$SELF/x"}, {"A", "$B/a"},
                  {"B", "$A/b"},   {"NEST", "$HOME/n"}, {"E", ""},           {"SLASHES", "/s//"}};
}

TEST(KtEnvPath, ExpandsReferences) {
    const struct {
        const char* text;
        // Only the end of a value is trimmed. In "x/$NEST/y" the slash before the reference stays,
        // giving "x//h/n/y".
        const char* path;  // expandEnvPath: trailing '/' of values removed
        const char* plain; // expandEnv: values as they are
    } cases[] = {
        {"$HOME/x", "/h/x", "/h//x"},
        {"$UNSET/x", "$UNSET/x", "$UNSET/x"},
        {"a$", "a$", "a$"},
        {"", "", ""},
        {"no references", "no references", "no references"},
        {"$HOME $D\t$UNSET", "/h /d\t$UNSET", "/h/ /d\t$UNSET"},
        {"$D\n$D\f$D", "/d\n/d\f/d", "/d\n/d\f/d"},
        {"$$HOME", "$/h", "$/h/"},
        {"$UNSET$D", "$UNSET/d", "$UNSET/d"}, // a later "$" starts a reference of its own
        {"x/$NEST/y", "x//h/n/y", "x//h//n/y"},
        {"$SLASHES/f", "/s/f", "/s///f"},
        {"$E/x", "/x", "/x"},
        {"\x7f$UNSET\x7f", "\x7f$UNSET\x7f", "\x7f$UNSET\x7f"},
        // Values that refer to themselves, directly or through others, stop expanding.
        {"$SELF/y", "$SELF/x/y", "$SELF/x/y"},
        {"$A", "$A/b/a", "$A/b/a"},
        {"$SELF $SELF", "$SELF/x $SELF/x", "$SELF/x $SELF/x"},
    };
    for (const auto& c : cases) {
        MapEnv env = expansionEnv();
        KtStr path(c.text);
        path.expandEnvPath(env);
        EXPECT_EQ(str(path), c.path) << c.text;
        KtStr plain(c.text);
        plain.expandEnv(env);
        EXPECT_EQ(str(plain), c.plain) << c.text;

        // The forms named "expanded" return the result and must leave the string they are called
        // on unchanged.
        KtStr original(c.text);
        EXPECT_EQ(str(original.expandedEnvPath(env)), c.path);
        EXPECT_EQ(str(original.expandedEnv(env)), c.plain);
        EXPECT_EQ(str(original), c.text);
    }
}

TEST(KtEnvPath, ExpansionOfEverGrowingValuesIsBounded) {
    // Each level doubles the references of the one below: 2^20 references in all.
    MapEnv env{{"L0", "ab"}};
    // L1 is "$L0/$L0", L2 is "$L1/$L1" and so on. No value refers to itself, so stopping at cycles
    // is not enough: full expansion of L20 would take 3 * 2^20 - 1 characters, over three million.
    for (int i = 1; i <= 20; ++i)
        env.vars["L" + std::to_string(i)] =
            "$L" + std::to_string(i - 1) + "/$L" + std::to_string(i - 1);
    KtStr text("$L20");
    text.expandEnvPath(env);
    EXPECT_LT(env.lookups, 5000);
    EXPECT_LT(text.length(), 100000);
    EXPECT_TRUE(text.find("$L")); // what was not expanded stays as written
}

TEST(KtEnvPath, ProcessEnvironmentForms) {
    EnvGuard dir("KTENVPATH_TEST_DIR", "/p/");
    KtStr path("$KTENVPATH_TEST_DIR/f");
    EXPECT_EQ(str(path.expandedEnvPath()), "/p/f");
    // The value keeps its own slash here, and the one from the text follows it.
    EXPECT_EQ(str(path.expandedEnv()), "/p//f");
    path.expandEnvPath();
    EXPECT_EQ(str(path), "/p/f");
    KtStr plain("$KTENVPATH_TEST_DIR");
    EXPECT_EQ(str(plain.expandEnv()), "/p/");

    KtStr file("/p/sub/f");
    bool done = false;
    EXPECT_EQ(str(file.abbreviatedEnvPath(KtStr("KTENVPATH_TEST_DIR"), &done)),
              "$KTENVPATH_TEST_DIR/sub/f");
    EXPECT_TRUE(done);
    // Succeeds only because the call above returned a new string and left file as it was.
    EXPECT_TRUE(file.abbreviateEnvPath(KtStr("KTENVPATH_TEST_DIR")));
    EXPECT_EQ(str(file), "$KTENVPATH_TEST_DIR/sub/f");
}

// A value matches when the text ends right after it or goes on with a slash, its own trailing
// slash not counting. So "/d/data" matches but "/d/data2" does not. ROOT and EMPTY both reduce to
// nothing and match any text that starts with a slash, which is why "rel/x" is refused.
TEST(KtEnvPath, AbbreviatesOnlyAtComponentBoundaries) {
    const struct {
        const char* name;
        const char* text;
        bool done;
        const char* result;
    } cases[] = {
        {"DATA", "/d/data/sub/f", true, "$DATA/sub/f"},
        {"DATA", "/d/data", true, "$DATA"},
        {"DATA", "/d/data/", true, "$DATA"},
        {"DATA", "/d/data//x", true, "$DATA/x"},
        {"DATA", "/d/database/x", false, "/d/database/x"},
        {"DATA", "/d/data2", false, "/d/data2"},
        {"DATA", "/d/dat", false, "/d/dat"},
        {"DATA", "/other", false, "/other"},
        {"DATA", "", false, ""},
        {"UNSET", "/d/data/x", false, "/d/data/x"},
        {"ROOT", "/x/y", true, "$ROOT/x/y"},
        {"EMPTY", "/x", true, "$EMPTY/x"},
        {"EMPTY", "rel/x", false, "rel/x"},
    };
    for (const auto& c : cases) {
        MapEnv env{{"DATA", "/d/data/"}, {"ROOT", "/"}, {"EMPTY", ""}};
        KtStr text(c.text);
        EXPECT_EQ(text.abbreviateEnvPath(KtStr(c.name), env), c.done) << c.name << " " << c.text;
        EXPECT_EQ(str(text), c.result) << c.name << " " << c.text;

        KtStr original(c.text);
        // Starts as the opposite of the expected value, so the check fails if the call never
        // writes it.
        bool done = !c.done;
        EXPECT_EQ(str(original.abbreviatedEnvPath(KtStr(c.name), &done, env)), c.result);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(str(original), c.text);
        // The flag is optional; a null pointer must be accepted.
        original.abbreviatedEnvPath(KtStr(c.name), nullptr, env);

        // An abbreviated path expands back to the same place.
        if (c.done) {
            std::string back = str(text.expandedEnvPath(env));
            std::string want = c.text;
            // Expansion cannot bring back slashes that the abbreviation dropped, so the expected
            // text is reduced the same way: "/d/data//x" becomes "/d/data/x". A lone "/" is kept.
            while (want.size() > 1 && want.back() == '/')
                want.pop_back();
            size_t doubled;
            while ((doubled = want.find("//")) != std::string::npos)
                want.erase(doubled, 1);
            EXPECT_EQ(back, want) << c.text;
        }
    }
}

TEST(KtEnvPathDeathTest, LocaleComparisonFollowsByteOrder) {
    // Runs in a child process, so the changed LANG and locale do not reach other tests. Byte order
    // puts "B" (66) before "a" (97), where a dictionary order would not. LANG and the collation
    // locale must also name the same locale after the comparisons.
    EXPECT_EXIT(
        {
            setenv("LANG", "en_US.UTF-8", 1);
            bool ok = KtStr("B").compareLocale("a") < 0 && KtStr("a").compareLocale("b") < 0 &&
                      KtStr("same").compareLocale("same") == 0 && KtStr("b").compareLocale("B") > 0;
            const char* lang = getenv("LANG");
            const char* locale = setlocale(LC_COLLATE, nullptr);
            ok = ok && lang && locale && strcmp(lang, locale) == 0;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
