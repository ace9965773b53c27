/*
 * Pins down how a variable mapping compares, copies, lists its variables, drops terms, is written
 * as text and is read back. The code of a mapping steers everything: a positive code is one system
 * variable, 0 is none, and a negative code is -1 minus the number of terms, so -1 is a bare
 * constant and -3 a constant with two terms. The write tests feed their text to the reader, and
 * the last test ties the value check to what such a round trip really returns. Read tests share
 * the global message list, so they empty it before they read.
 */
#include "probdata/KhBasicVarMapping.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

#include "KhPDDTestUtil.h"
#include "probdata/KhLineBuffer.h"
#include "toolkit/KtStringStream.h"

namespace {

// Flattens the term list into (sysVar, factor) pairs in list order, so that whole combinations
// compare with one vector equality. The list hands out untyped data, hence the cast.
std::vector<std::pair<int, float>> termsOf(const KhBasicVarMapping<float>& m) {
    std::vector<std::pair<int, float>> v;
    for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next()) {
        auto* t = static_cast<const KhVarMappingTerm*>(c.data());
        v.push_back({t->sysVar, t->factor});
    }
    return v;
}

TEST(KhBasicVarMapping, EqualityComparesConstantsOnlyForNegativeCodes) {
    KhBasicVarMapping<float> a = singleMapping(0), b = singleMapping(0);
    a.constant = 1;
    b.constant = 2;
    EXPECT_TRUE(a == b) << "code 0 ignores the constant";
    a.code = b.code = -1;
    EXPECT_FALSE(a == b) << "a constant mapping compares its constant";
    EXPECT_TRUE(combination(1, {{2, 0.5f}}) == combination(1, {{2, 0.5f}}));
    EXPECT_FALSE(combination(1, {{2, 0.5f}}) == combination(1, {{3, 0.5f}}));
    EXPECT_FALSE(combination(1, {{2, 0.5f}}) == combination(1, {{2, 0.25f}}));
    // Comparing the object with itself also shows that equality takes no shortcut on identical
    // addresses: the factors are compared, and NaN differs from itself.
    KhBasicVarMapping<float> n = combination(1, {{2, NAN}});
    EXPECT_FALSE(n == n) << "a NaN factor is never equal";
}

TEST(KhBasicVarMapping, CopiesOwnTheirTerms) {
    KhBasicVarMapping<float> a = combination(1, {{2, 0.5f}});
    KhBasicVarMapping<float> b(a);
    // Writes through the copy's own list. If the copy shared its nodes with a, the 9 would show up
    // in a as well.
    static_cast<KhVarMappingTerm*>(KtDLListCursor(b.terms).data())->sysVar = 9;
    EXPECT_EQ(termsOf(a)[0].first, 2);
    a = b;
    EXPECT_EQ(termsOf(a)[0].first, 9);
    auto& same = a;
    // Self-assignment must not drop the terms before they are copied; the one term has to survive.
    a = same;
    EXPECT_EQ(termsOf(a).size(), 1u);
}

// A combination lists the variable of each term in order and keeps duplicates, so terms on 3, 2, 3
// give 3, 2, 3. Codes 0 and -1 give an empty list.
TEST(KhBasicVarMapping, SysVarsByCode) {
    EXPECT_EQ(toVector(singleMapping(5).sysVars()), std::vector<int>{5});
    EXPECT_TRUE(toVector(singleMapping(0).sysVars()).empty());
    KhBasicVarMapping<float> constant = singleMapping(-1);
    EXPECT_TRUE(toVector(constant.sysVars()).empty());
    EXPECT_EQ(toVector(combination(0, {{3, 1}, {2, 1}, {3, 2}}).sysVars()),
              (std::vector<int>{3, 2, 3}));
}

// The result counts the terms removed: {4, 7} gives 1 because 7 is not in the mapping. The code
// moves from -3 to -2 to -1 while the constant stays. A single-variable mapping has no terms, so
// nothing is removed even when its variable is named.
TEST(KhBasicVarMapping, RemoveTermsKeepsCodeInStep) {
    KhBasicVarMapping<float> m = combination(1.5f, {{2, 1}, {4, 2}});
    EXPECT_EQ(m.removeTerms({2}), 1);
    EXPECT_EQ(m.code, -2);
    EXPECT_EQ(termsOf(m), (std::vector<std::pair<int, float>>{{4, 2}}));
    EXPECT_EQ(m.removeTerms({4, 7}), 1);
    EXPECT_EQ(m.code, -1) << "a combination that loses every term becomes a constant";
    EXPECT_EQ(m.constant, 1.5f);
    KhBasicVarMapping<float> single = singleMapping(4);
    EXPECT_EQ(single.removeTerms({4}), 0);
    EXPECT_EQ(single.code, 4);
}

// The expected texts end without a line feed, so a caller that needs a complete line adds it. The
// code is right-aligned to four characters, and a constant follows only for negative codes.
TEST(KhWriteVarMapping, Layout) {
    struct Case {
        KhBasicVarMapping<float> mapping;
        const char* text;
    } cases[] = {
        {singleMapping(5), "   5"},
        {singleMapping(0), "   0"},
        {singleMapping(-1), "  -1\n 0.000000"},
        {combination(1.5f, {{4, 0.5f}, {7, -1}}),
         "  -3\n 1.500000\n    4   0.500000\n    7   -1.000000"},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.precision(6);
        KhWriteVarMapping(c.mapping, os);
        EXPECT_EQ(os.str(), c.text);
    }
}

// The fields from code onwards are compared only when errors is empty, so failing cases leave them
// at their defaults.
struct ReadCase {
    const char* input;
    int sysVarCount;
    std::vector<std::string> errors; // newest first; empty for success
    int code = 0;
    float constant = 0;
    std::vector<std::pair<int, float>> terms = {};
    const char* rest = ""; // what the stream holds afterwards
};

// A case prints as its input with line breaks shown as "\n", so that the test names stay the
// same from build to build.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << '"';
    for (const char* p = c.input; *p; ++p)
        *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
    *os << '"';
}

class KhReadVarMappingTable : public testing::TestWithParam<ReadCase> {};

TEST_P(KhReadVarMappingTable, Reads) {
    const ReadCase& c = GetParam();
    KtDefaultMessageList.clear();
    std::istringstream is(c.input);
    KhBasicVarMapping<float> m;
    KhReadVarMapping(m, is, c.sysVarCount);
    EXPECT_EQ(takeMessages(), c.errors);
    // After a failed read nothing is checked about the mapping's content.
    if (!c.errors.empty())
        return;
    EXPECT_EQ(m.code, c.code);
    EXPECT_EQ(m.constant, c.constant);
    EXPECT_EQ(termsOf(m), c.terms);
    std::string rest;
    // A read that reached the end of the input may have left state flags set, and getline would
    // then extract nothing and hide leftovers. The zero delimiter makes it take all remaining
    // text, line feeds included.
    is.clear();
    std::getline(is, rest, '\0');
    EXPECT_EQ(rest, c.rest);
}

// Errors run from the outermost message to the innermost. A successful read skips the rest of its
// last line, so "ignored text" vanishes and "next" stays, and line breaks between terms may be
// blanks. The code -2147483648 announces -1 - code = 2147483647 terms, while its plain negation
// would not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, KhReadVarMappingTable,
    testing::Values(
        ReadCase{"   5 ignored text\nnext", 5, {}, 5, 0, {}, "next"},
        ReadCase{"   0\n", 0, {}, 0, 0, {}, ""},
        ReadCase{"  -1\n 2.5\nnext", 3, {}, -1, 2.5f, {}, "next"},
        ReadCase{"  -3\n 1.5\n    4   0.5\n    2   -1\nnext",
                 4,
                 {},
                 -3,
                 1.5f,
                 {{4, 0.5f}, {2, -1}},
                 "next"},
        ReadCase{"  -3 1.5 4 0.5 2 -1\nnext", 4, {}, -3, 1.5f, {{4, 0.5f}, {2, -1}}, "next"},
        ReadCase{"x", 3, {"Unable to read system variable id for mapping."}},
        ReadCase{"   6",
                 5,
                 {"Invalid system variable (6) specified for transformation.  The highest "
                  "system variable is 5."}},
        ReadCase{"  -1\n x", 3, {"Unable to constant for mapping."}},
        ReadCase{"  -2\n 0.5\n    0   1.0\n",
                 4,
                 {"Unable to read linear combination term 1.",
                  "Invalid system variable (0) in linear combination term."}},
        ReadCase{"  -2\n 0.5\n    9   1.0\n",
                 4,
                 {"Unable to read linear combination term 1.",
                  "Invalid system variable (9) in linear combination term.  The highest "
                  "variable is 4."}},
        ReadCase{"  -3\n 0.5\n    1   1.0\n    x",
                 4,
                 {"Unable to read linear combination term 2.",
                  "Unable to read system variable id for coefficient."}},
        ReadCase{"  -2\n 0.5\n    1   nan\n",
                 4,
                 {"Unable to read linear combination term 1.", "Unable to read coefficient."}},
        // A code announcing a huge number of terms stops at the end of the input.
        ReadCase{"-2147483648 0 1 1",
                 4,
                 {"Unable to read linear combination term 2.",
                  "Unable to read system variable id for coefficient."}}));

TEST(KhReadVarMapping, WrittenMappingsReadBackEqual) {
    std::vector<KhBasicVarMapping<float>> mappings = {
        singleMapping(3), singleMapping(0), singleMapping(-1),
        combination(-0.25f, {{1, 2}, {3, -0.125f}, {1, 1}})};
    // A constant other than 0 makes its loss visible. The values here are exact in six decimals,
    // so strict equality can hold after the round trip.
    mappings[2].constant = 7.5f;
    for (const auto& m : mappings) {
        std::ostringstream os;
        os.setf(std::ios::fixed, std::ios::floatfield);
        os.precision(6);
        KhWriteVarMapping(m, os);
        os << "\n";
        std::istringstream is(os.str());
        KhBasicVarMapping<float> back;
        KtDefaultMessageList.clear();
        KhReadVarMapping(back, is, 3);
        EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << os.str();
        EXPECT_TRUE(back == m) << os.str();
    }
}

// The line-buffer writer's text of m, read back by the reader over 3 variables.
KhBasicVarMapping<float> writtenAndRead(const KhBasicVarMapping<float>& m) {
    std::ostringstream os;
    {
        // The inner block ends the buffer's life before the text is taken from os.
        KhLineBuffer out(os);
        KhWriteVarMapping(m, out);
        out.endLine();
    }
    std::istringstream is(os.str());
    KhBasicVarMapping<float> back;
    KtDefaultMessageList.clear();
    KhReadVarMapping(back, is, 3);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << os.str();
    return back;
}

// The rule refuses exactly the constants and factors the file does not give back as other than
// 0 when they were: every value it takes comes back as 0 only when it was 0, every finite one it
// refuses comes back as 0. Values near half the last decimal are there on both sides.
TEST(KhVarMappingValueProblem, RefusesWhatTheFileWouldGiveBackAsZero) {
    // Six decimals turn 5.1e-7 into 0.000001 and 4.9e-7 into 0.000000, so the boundary lies
    // between these two values.
    const char* const nearZero =
        "is nearer to 0 than the 6 decimals the file keeps, which would write it as 0";
    struct Case {
        float value;
        const char* problem;
    } cases[] = {
        {0.0f, nullptr},          {-0.0f, nullptr},          {1e-6f, nullptr},
        {-1e-6f, nullptr},        {5.1e-7f, nullptr},        {4.9e-7f, nearZero},
        {-4.9e-7f, nearZero},     {1e-7f, nearZero},         {1e-45f, nearZero},
        {0.25f, nullptr},         {3.4e38f, nullptr},        {-3.4e38f, nullptr},
        {INFINITY, "is not a finite number"}, {-INFINITY, "is not a finite number"},
        {NAN, "is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const char* problem = KhVarMappingValueProblem(c.value);
        EXPECT_STREQ(problem, c.problem);
        // Infinities and NaN have no round trip to compare, so only the message is checked for
        // them.
        if (!std::isfinite(c.value))
            continue;
        const KhBasicVarMapping<float> back = writtenAndRead(combination(c.value, {{2, c.value}}));
        const std::vector<std::pair<int, float>> terms = termsOf(back);
        ASSERT_EQ(terms.size(), 1u);
        // Both sides are true for 4.9e-7, which is refused and comes back as 0, and both are false
        // for 5.1e-7. The same value serves as constant and factor, so both fields are held to the
        // rule.
        EXPECT_EQ(back.constant == 0, c.value == 0 || problem != nullptr);
        EXPECT_EQ(terms[0].second == 0, c.value == 0 || problem != nullptr);
    }
}

} // namespace
