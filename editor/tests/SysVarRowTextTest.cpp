// The fixed-width lines of the system-variable list: the worked example, every column at its
// edges (cutting, padding, unbounded sides, weights, measured constants) and the heading.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "editor/SysVar.h"
#include "editor/SysVarRowText.h"
#include "toolkit/testsupport/LocaleTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"

using testsupport::str;

namespace {

// The third constructor argument selects a measured constant: SF(1.5f, 0, 3) prints as [m3 1.5],
// while SF(0.25f) prints as a plain number.
typedef KhScaleDefData::ScaleFloat SF;
const float kMax = KhScaleDefData::kUnbounded;

// ID, " ", name, "  ", limits, "  ", guide, "  ", scaling.
std::string line(const std::string& id, const std::string& name, const std::string& limits,
                 const std::string& guide, const std::string& scaling) {
    // The columns are joined as given, with no padding or cutting, so each expected string must
    // bring its full width: 6 for the id, the description width plus 2 for the name, 13 for the
    // limits and 12 for the guide. The scaling column comes last and varies in length.
    return id + " " + name + "  " + limits + "  " + guide + "  " + scaling;
}

struct RowCase {
    const char* name;
    int id;
    const char* description;
    // Room for the description without its quotes; the column is two wider. Width 3 therefore
    // shows five characters of "abcdefgh", the opening quote and abcd, and the closing quote is
    // cut off.
    int width;
    bool dof;
    // Runs on a default SysVar after its id is set, so a case states just the fields it changes.
    std::function<void(SysVar&)> setUp;
    // When false, lower and upper have no effect, because the test passes a null override.
    bool hasOverride;
    SF lower, upper;
    std::string expected;
};

// Failures name the case, not its bytes.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class SysVarRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(SysVarRow, ColumnsAreCutAndPadded) {
    const RowCase& c = GetParam();
    SysVar v;
    v.id = c.id;
    c.setUp(v);
    KhScaleDefData::LimitOverride_t o;
    o.sysVarId = c.id;
    o.lower = c.lower;
    o.upper = c.upper;
    EXPECT_EQ(str(FormatSysVarRow(c.id, c.description, c.width, c.hasOverride ? &o : nullptr, v,
                                  c.dof)),
              c.expected);
}

void both(SysVar& v) {
    // The upper weight alone is given, so W follows 5.00 and a blank stands after -5.00.
    v.mode = 3;
    v.lower = -5;
    v.upper = 5;
    v.upperWeightGiven = true;
    v.guideWeight = 0.5f;
}

// Must be defined above rowCases, which copies it during start-up in order of definition.
const std::string blanks13(13, ' ');

// The id column starts with a two-character mark, X when the variable is not a degree of freedom,
// and the cut counts that mark: X 123456 becomes X 1234.
const RowCase rowCases[] = {
    {"WorkedExample", 3, "Pelvis tx", 10, true, both, false, SF(), SF(),
     line("  3   ", "\"Pelvis tx\" ", "-5.00   5.00W", "        0.50", "")},
    {"NotADegreeOfFreedomIsMarked", 12, "a", 1, false, [](SysVar&) {}, false, SF(), SF(),
     line("X 12  ", "\"a\"", blanks13, std::string(12, ' '), "")},
    {"LongIdIsCutToSix", 123456, "a", 1, false, [](SysVar&) {}, false, SF(), SF(),
     line("X 1234", "\"a\"", blanks13, std::string(12, ' '), "")},
    {"LongDescriptionIsCut", 1, "abcdefgh", 3, true, [](SysVar&) {}, false, SF(), SF(),
     line("  1   ", "\"abcd", blanks13, std::string(12, ' '), "")},
    {"UpperOnly", 2, "", 0, true, [](SysVar& v) { v.mode = 1; v.upper = 2; }, false, SF(), SF(),
     line("  2   ", "\"\"", "-inf    2.00 ", std::string(12, ' '), "")},
    {"LowerOnlyWithWeight", 2, "", 0, true,
     [](SysVar& v) { v.mode = 2; v.lower = -1; v.lowerWeightGiven = true; }, false, SF(), SF(),
     line("  2   ", "\"\"", "-1.00W +inf  ", std::string(12, ' '), "")},
    {"WeightedWideLimitsAreCutToThirteen", 2, "", 0, true,
     [](SysVar& v) {
         // In full this would be -100.00W 100.00W, 16 characters; the cut at 13 drops the final
         // 00W.
         v.mode = 3;
         v.lower = -100;
         v.upper = 100;
         v.lowerWeightGiven = v.upperWeightGiven = true;
     },
     false, SF(), SF(), line("  2   ", "\"\"", "-100.00W 100.", std::string(12, ' '), "")},
    {"HugeGuideWeightIsCutToTwelve", 2, "", 0, true, [](SysVar& v) { v.guideWeight = 1e9f; },
     false, SF(), SF(), line("  2   ", "\"\"", blanks13, "1000000000.0", "")},
    {"ScalingLimitsPlainAndMeasured", 2, "", 0, true, [](SysVar&) {}, true, SF(0.25f),
     SF(1.5f, 0, 3), line("  2   ", "\"\"", blanks13, std::string(12, ' '), " 0.25  [m3 1.5]")},
    {"UnboundedScalingSidesAreEmpty", 2, "", 0, true, [](SysVar&) {}, true, SF(-kMax), SF(kMax),
     line("  2   ", "\"\"", blanks13, std::string(12, ' '), std::string(13, ' '))},
};

INSTANTIATE_TEST_SUITE_P(Cases, SysVarRow, ::testing::ValuesIn(rowCases),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SysVarHeading, SharesTheRowLayout) {
    // Width 21 gives a name column of 23, hence Name and 19 blanks.
    EXPECT_EQ(str(FormatSysVarHeading(21)),
              line(" ID   ", "Name" + std::string(19, ' '), "Limits       ", "Guide Weight",
                   "Scaling Limits"));
    // Without descriptions the name column is two wide.
    EXPECT_EQ(str(FormatSysVarHeading(0)),
              line(" ID   ", "Na", "Limits       ", "Guide Weight", "Scaling Limits"));
    // Empty columns still take their full width, so with the separators the last column starts
    // after 6+1+2+2+13+2+12+2 = 40 characters.
    EXPECT_EQ(str(JoinSysVarColumns("", "", "", "", "tail", 0)),
              line("      ", "  ", blanks13, std::string(12, ' '), "tail"));
}

TEST(SysVarRowLocale, NumbersUseAPointUnderADecimalCommaLocale) {
    // Must stay in scope while the row is formatted. Without a usable comma locale the test is
    // skipped, since a pass would prove nothing.
    testsupport::DecimalCommaNumbers comma;
    if (!comma.active())
        GTEST_SKIP() << comma.why();
    // The id of v is left unset, so the 3 in the expected row comes from the argument.
    SysVar v;
    both(v);
    KhScaleDefData::LimitOverride_t o;
    o.lower = SF(0.25f);
    o.upper = SF(1.5f, 0, 3);
    EXPECT_EQ(str(FormatSysVarRow(3, "Pelvis tx", 10, &o, v, true)),
              line("  3   ", "\"Pelvis tx\" ", "-5.00   5.00W", "        0.50", " 0.25  [m3 1.5]"));
}

} // namespace
