// Tests of the pattern matcher: glob conversion, anchoring, case and pattern replacement.
#include "toolkit/KtStrMatcher.h"

#include <gtest/gtest.h>

namespace {

// Table rows and a few longer tests drive KtStrMatcher through setPattern, whose result tells
// whether the pattern was accepted, and then matches. A matcher keeps its pattern between calls,
// so the table makes a new one for each row, while the later tests reuse one to see what a second
// or a rejected pattern leaves behind.
struct MatchCase {
    const char* pattern;
    bool isGlob;
    bool ignoreCase;
    const char* text;
    bool expected;
};

TEST(KtStrMatcher, MatchesTable) {
    const MatchCase cases[] = {
        {"*.psp", true, false, "x.psp", true},
        {"*.psp", true, false, "x.pspx", false},
        {"*.psp", true, false, "xpsp", false},
        {"*.psp", true, false, ".psp", true},
        {"a|b", true, false, "a", true},
        {"a|b", true, false, "b", true},
        {"a|b", true, false, "ab", false},
        {"a*.txt|b?", true, false, "abc.txt", true},
        {"a*.txt|b?", true, false, "bx", true},
        {"a*.txt|b?", true, false, "bxy", false},
        {"ABC", true, true, "abc", true},
        {"ABC", true, false, "abc", false},
        // Regular-expression characters of a glob are matched literally.
        {"a+b", true, false, "a+b", true},
        {"a+b", true, false, "aab", false},
        {"f(1)$^", true, false, "f(1)$^", true},
        {"?", true, false, "", false},
        // Brackets keep their meaning in a glob.
        {"[ab]*", true, false, "bz", true},
        {"[ab]*", true, false, "cz", false},
        // A regular expression is not anchored.
        {"ab+", false, false, "xabbby", true},
        {"ab+", false, false, "xay", false},
        {"^ab$", false, true, "AB", true},
    };
    for (const MatchCase& k : cases) {
        SCOPED_TRACE(std::string(k.pattern) + " on " + k.text);
        KtStrMatcher matcher;
        ASSERT_TRUE(matcher.setPattern(k.pattern, k.isGlob, k.ignoreCase));
        EXPECT_EQ(matcher.matches(k.text), k.expected);
    }
}

TEST(KtStrMatcher, GlobBecomesAnchoredAlternatives) {
    KtStrMatcher matcher;
    matcher.setPattern("a*.txt|b?", true, false);
    // The bar splits the glob, and each part gets its own ^ and $. With one pair around the whole,
    // "^a|b$" would find a match in "ab", which the table rules out. Within a part, * becomes .*,
    // ? becomes . and a dot is escaped.
    EXPECT_EQ(matcher.pattern(), "^a.*\\.txt$|^b.$");
}

TEST(KtStrMatcher, NewPatternReplacesOldOne) {
    KtStrMatcher matcher;
    // Before the first setPattern a matcher matches nothing.
    EXPECT_FALSE(matcher.matches("anything"));
    matcher.setPattern("*.a", true, false);
    EXPECT_TRUE(matcher.matches("x.a"));
    matcher.setPattern("*.b", true, false);
    EXPECT_FALSE(matcher.matches("x.a"));
    EXPECT_TRUE(matcher.matches("x.b"));
}

TEST(KtStrMatcher, PatternThatDoesNotCompileMatchesNothing) {
    KtStrMatcher matcher;
    matcher.setPattern("x", false, false);
    // The bracket is never closed, so compiling fails. The "x" check below shows that the earlier
    // pattern is dropped too and does not stay in force.
    EXPECT_FALSE(matcher.setPattern("a[", false, false));
    EXPECT_FALSE(matcher.matches("a["));
    EXPECT_FALSE(matcher.matches("x"));
    EXPECT_FALSE(matcher.setPattern(nullptr, true, false));
    EXPECT_FALSE(matcher.matches(""));
    matcher.setPattern("x", false, false);
    // The pattern is valid here, so the null text alone makes this false.
    EXPECT_FALSE(matcher.matches(nullptr));
}

} // namespace
