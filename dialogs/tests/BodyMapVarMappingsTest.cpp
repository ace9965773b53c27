// A body map to and from a position constraint's transform order and six mappings, by table,
// with the round trip, and the bad orders and mappings a hand-edited scale definition can give.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialogs/MotifBodyMapEditDialog.h"
#include "dialogs/TransformEditing.h"
#include "editor/tests/BodyMapTestSupport.h"

namespace {

// Converts body maps to and from their array form, an order of transform codes plus one mapping
// per code, and checks the results as text. Codes 1 to 3 are translations along x, y and z, and 4
// to 6 are rotations about them. The round-trip test feeds the output of one conversion into the
// other and expects the same text again. Further tests replace a transform by a combination inside
// a map, and compare pairs of transforms for equivalence in both argument orders.
typedef KhScaleDefData::ScaleFloat SF;
typedef KhScaleDefData::Mapping Mapping;

Mapping mapping(int code, SF constant = SF(0), std::vector<std::pair<int, SF>> terms = {}) {
    return editortest::scaleMapping(code, constant, std::move(terms));
}

KtArray<int> orderOf(const std::vector<int>& codes) {
    KtArray<int> order;
    order.resize(int(codes.size()));
    for (size_t i = 0; i < codes.size(); ++i)
        order[int(i)] = codes[i];
    return order;
}

// Six mappings, the given ones by code, the others code 0.
KtArray<Mapping> mappingsOf(const std::vector<std::pair<int, Mapping>>& byCode) {
    KtArray<Mapping> mappings;
    mappings.resize(6);
    // Codes count from 1 and slots from 0, so code 4 lands in slot 3. The range isn't checked
    // here: a table row must keep its codes within 1 to 6.
    for (const auto& m : byCode)
        mappings[m.first - 1] = m.second;
    return mappings;
}

// A mapping's code is the variable's number when positive, 0 when nothing drives the transform,
// and minus (terms + 1) for a combination: two terms give -3, a constant alone gives -1. Mappings
// are keyed by transform code, not by place in the order.
struct FromCase {
    const char* name;
    std::vector<int> order;
    std::vector<std::pair<int, Mapping>> mappings;
    const char* expected; // every transform, undriven ones included
};

void PrintTo(const FromCase& c, std::ostream* os) {
    *os << c.name;
}

class FromVarMappings : public ::testing::TestWithParam<FromCase> {};

TEST_P(FromVarMappings, givesTheTransformsInTheOrder) {
    const FromCase& c = GetParam();
    KaUnlockedBodyMap map;
    map.addTransform(1, 9); // emptied first
    BodyMapFromVarMappings(map, 7, orderOf(c.order), mappingsOf(c.mappings));
    EXPECT_EQ(map.bodyId(), 7);
    EXPECT_EQ(editortest::describe(map, true), c.expected);
}

// In the first row the order starts with code 4, whose mapping holds variable 3, so the text
// starts with "rx3"; code 1 follows as "tx2" and the unmapped codes end in 0. In the second, the
// constant (0.5, 0.25, 2) arrives as +0.5 alone: only the first number of each triple reaches the
// map.
const FromCase fromCases[] = {
    {"SingleAndLocked", {4, 1, 2, 3, 5, 6}, {{4, mapping(3)}, {1, mapping(2)}},
     "rx3 tx2 ty0 tz0 ry0 rz0"},
    {"CombinationWithTermsAndConstant",
     {1, 2, 3, 4, 5, 6},
     {{2, mapping(-3, SF(0.5f, 0.25f, 2), {{1, SF(0.5f, 1.0f, 3)}, {4, SF(-2.0f)}})}},
     "tx0 cty[1*0.5 4*-2]+0.5 tz0 rx0 ry0 rz0"},
    {"ConstantAloneIsACombinationWithoutTerms", {6, 1}, {{6, mapping(-1, SF(1.5f))}},
     "crz[]+1.5 tx0"},
    {"CodesOutsideOneToSixArePassedOver", {0, 7, -2, 3}, {{3, mapping(5)}}, "tz5"},
    {"ARepeatedCodeGivesTwoTransforms", {2, 2}, {{2, mapping(8)}}, "ty8 ty8"},
    {"AVariableBeyondAnyTableIsKept", {5}, {{5, mapping(100000)}}, "ry100000"},
};

INSTANTIATE_TEST_SUITE_P(Table, FromVarMappings, ::testing::ValuesIn(fromCases),
                         [](const ::testing::TestParamInfo<FromCase>& info) {
                             // GoogleTest builds the test's name from this, so a case name must be
                             // unique in its table and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

// With two slots, codes 1 and 2 find a mapping, the first one empty, and give "tx0 ty4". Codes 3
// and 6 have no slot and give no transform at all, rather than an undriven one.
TEST(FromVarMappings, toleratesFewerThanSixMappings) {
    KtArray<Mapping> two;
    two.resize(2);
    two[1] = mapping(4);
    KaUnlockedBodyMap map;
    BodyMapFromVarMappings(map, 1, orderOf({1, 2, 3, 6}), two);
    EXPECT_EQ(editortest::describe(map, true), "tx0 ty4");
}

// Writes the order first, then for each mapping its code, the constant as value/offset/measured
// number, and the terms as variable*factor in the same triple form. Leftover offsets therefore
// show up in a comparison.
std::string describeMappings(const KtArray<int>& order, const KtArray<Mapping>& mappings) {
    std::string out;
    for (int i = 0; i < order.count(); ++i)
        out += (i ? " " : "") + std::to_string(order[i]);
    for (int c = 0; c < mappings.count(); ++c) {
        const Mapping& m = mappings[c];
        out += " | " + std::to_string(m.code) + " " +
               testsupport::str(KtStr().format("%g/%g/%d", m.constant.value, m.constant.offset,
                                               m.constant.measuredId));
        KtDLListReadCursor cursor(m.terms);
        for (cursor.first(); !cursor.atEnd(); cursor.next()) {
            const KhScaleDefData::MappingTerm& t =
                *static_cast<const KhScaleDefData::MappingTerm*>(cursor.data());
            out += " " + std::to_string(t.sysVar) + "*" +
                   testsupport::str(KtStr().format("%g/%g/%d", t.factor.value, t.factor.offset,
                                                   t.factor.measuredId));
        }
    }
    return out;
}

// The map's own codes 5, 1, 3 lead the order and the missing 2, 4, 6 follow in ascending order.
// Mapping 1 becomes -3 for its two terms. Variable -4 on code 3 is written as 0, the same as an
// undriven transform.
TEST(ToVarMappings, writesCodesConstantsAndTermsWithoutOffsetsOrMeasuredNumbers) {
    KaUnlockedBodyMap map = editortest::bodyMap(
        3, {{5, 2}, editortest::comb(1, {{4, 0.5f}, {6, -1.0f}}, 0.75f), {3, -4}});
    KtArray<int> order;
    order.resize(6);
    // Stale terms and offsets in the target are replaced.
    KtArray<Mapping> mappings = mappingsOf({{1, mapping(-2, SF(9, 9, 9), {{1, SF(1, 1, 1)}})}});
    BodyMapToVarMappings(order, mappings, map);
    EXPECT_EQ(describeMappings(order, mappings),
              "5 1 3 2 4 6 | -3 0.75/0/0 4*0.5/0/0 6*-1/0/0 | 0 0/0/0 | 0 0/0/0 | 0 0/0/0"
              " | 2 0/0/0 | 0 0/0/0");
}

// Both transforms on code 1 keep their place in the order, and codes 2 to 6 are added: 2 + 5 = 7
// entries. The mappings stay at six, one per code, so the two transforms share slot 0.
TEST(ToVarMappings, growsAShortOrderAndTooFewMappings) {
    KaUnlockedBodyMap map = editortest::bodyMap(3, {{1, 1}, {1, 2}});
    KtArray<int> order;
    KtArray<Mapping> mappings;
    BodyMapToVarMappings(order, mappings, map);
    ASSERT_EQ(order.count(), 7);
    ASSERT_EQ(mappings.count(), 6);
    // The later of two transforms on one code has the last word on its mapping.
    EXPECT_EQ(mappings[0].code, 2);
}

// The second conversion starts from the rebuilt map, so a detail lost on the way back would show
// as a difference between the two sets of arrays, even if the map's text hid it.
TEST(VarMappings, aRoundTripGivesTheSameMapAndTheSameMappings) {
    const KaUnlockedBodyMap maps[] = {
        editortest::bodyMap(1, {{4, 3}, editortest::comb(6, {{2, 0.25f}}, -1.0f), {2, 7}}),
        editortest::bodyMap(2, {editortest::comb(3, {}, 2.0f)}),
        editortest::bodyMap(3, {}),
    };
    for (const KaUnlockedBodyMap& map : maps) {
        KtArray<int> order;
        order.resize(6);
        KtArray<Mapping> mappings;
        mappings.resize(6);
        BodyMapToVarMappings(order, mappings, map);
        KaUnlockedBodyMap back;
        BodyMapFromVarMappings(back, map.bodyId(), order, mappings);
        EXPECT_EQ(editortest::describe(back, true), editortest::describe(map, true));
        KtArray<int> order2;
        order2.resize(6);
        KtArray<Mapping> mappings2;
        mappings2.resize(6);
        BodyMapToVarMappings(order2, mappings2, back);
        EXPECT_EQ(describeMappings(order2, mappings2), describeMappings(order, mappings));
    }
}

TEST(ConvertTransform, replacesTheVeryObjectInPlaceWithOneFullTermAndNoConstant) {
    KaUnlockedBodyMap map = editortest::bodyMap(1, {{3, 7}, {4, 2}});
    KaUnlockedTransform* tz = map[0];
    KaUnlockedTransform* rx = map[1];
    // Same axis and variable as the map's first transform but another object. Passing it must
    // change nothing, because the transform to replace is found by address and not by value.
    KaTranslation equalButOther(2, 7);
    ConvertTransformToCombination(map, &equalButOther);
    EXPECT_EQ(map[0], tz);
    ConvertTransformToCombination(map, tz);
    ConvertTransformToCombination(map, rx);
    ASSERT_EQ(map.count(), 6);
    // The map still holds six transforms; without the second argument the text leaves out the four
    // undriven ones.
    EXPECT_EQ(editortest::describe(map), "ctz[7*1]+0 crx[2*1]+0");
    EXPECT_EQ(map[0]->typeCode(), KaUnlockedTransform::combTranslation);
    EXPECT_EQ(map[1]->typeCode(), KaUnlockedTransform::combRotation);
    // A combination has no single variable and reports -1, which keeps it apart from an undriven
    // transform's 0.
    EXPECT_EQ(TransformSysVarId(map[1]), -1);
    EXPECT_EQ(TransformSysVarId(map[2]), 0);
    // The replaced object is still alive and unchanged after the conversion. It no longer belongs
    // to the map, so the caller has to delete it, as happens below.
    EXPECT_EQ(TransformSysVarId(tz), 7);
    delete tz;
    delete rx;
}

} // namespace

namespace {

// ---- Equivalent transforms, which the shared-use suffix passes over ----

struct EquivalenceCase {
    const char* name;
    editortest::Tf a, b;
    bool equivalent;
};

void PrintTo(const EquivalenceCase& c, std::ostream* os) {
    *os << c.name;
}

class Equivalence : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P(Equivalence, holdsBothWays) {
    const EquivalenceCase& c = GetParam();
    KaUnlockedBodyMap map = editortest::bodyMap(1, {c.a});
    KaUnlockedBodyMap other = editortest::bodyMap(1, {c.b});
    // These refer into the two maps, which must outlive the comparisons. The given transform comes
    // first in each map, hence index 0.
    const KaUnlockedTransform& a = *map[0];
    const KaUnlockedTransform& b = *other[0];
    EXPECT_EQ(MotifBodyMapEditDialog::equivalent(a, b), c.equivalent);
    EXPECT_EQ(MotifBodyMapEditDialog::equivalent(b, a), c.equivalent);
}

using editortest::comb;
// A transform driven by one variable, every member given: the optimiser warns falsely about
// the defaulted members of records initialised in a table.
editortest::Tf single(int code, int id) {
    return editortest::Tf{code, id, {}, 0.0f, false};
}

// Two combinations on the same code match when they use the same set of variables; factors,
// constants and term order don't count. A single variable matches a combination only if that has
// exactly one term with factor 1 and a zero constant: 5*1+0 matches variable 5, while 5*0.5,
// 5*1+0.25 and 5*1 twice do not.
std::vector<EquivalenceCase> equivalenceCases() {
    return {
        {"SameSingle", single(4, 3), single(4, 3), true},
        {"OtherVariable", single(4, 3), single(4, 5), false},
        {"OtherAxis", single(4, 3), single(5, 3), false},
        {"TranslationAndRotation", single(1, 3), single(4, 3), false},
        {"CombinationsWithTheSameTermSet", comb(2, {{1, 0.5f}, {2, 1.0f}}, 0.5f),
         comb(2, {{2, 3.0f}, {1, 1.0f}}, 0.0f), true},
        {"CombinationsWithMoreTerms", comb(2, {{1, 0.5f}}, 0.0f),
         comb(2, {{1, 1.0f}, {2, 1.0f}}, 0.0f), false},
        {"CombinationsWithoutTerms", comb(3, {}, 0.0f), comb(3, {}, 1.0f), true},
        {"SingleAndItsOwnCombination", single(6, 5), comb(6, {{5, 1.0f}}, 0.0f), true},
        {"SingleAndAScaledCombination", single(6, 5), comb(6, {{5, 0.5f}}, 0.0f), false},
        {"SingleAndAnOffsetCombination", single(6, 5), comb(6, {{5, 1.0f}}, 0.25f), false},
        {"SingleAndATwoTermCombination", single(6, 5), comb(6, {{5, 1.0f}, {5, 1.0f}}, 0.0f),
         false},
        {"SingleAndACombinationOfTheOtherKind", single(3, 5), comb(6, {{5, 1.0f}}, 0.0f), false},
    };
}

INSTANTIATE_TEST_SUITE_P(Table, Equivalence, ::testing::ValuesIn(equivalenceCases()),
                         [](const ::testing::TestParamInfo<EquivalenceCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
