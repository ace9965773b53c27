/*
 * Checks the conversion of body maps between the problem definition's form, KhPDDBodyMap, and the
 * model's form, in both directions, and the filling of a graphic mapping from a whole problem
 * definition. Inputs are built with bodyMap and comb, converted, and turned into short texts by
 * describeMapping or describe, so that one string comparison covers codes, terms and order.
 * Degree-of-freedom codes run from 1 to 6 while mappings are indexed from 0 to 5, so code 2 fills
 * mapping 1. The random round trip joins both directions and compares the result with the map it
 * started from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/BodyMapConversion.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "probdata/KhPDDBodyMap.h"
#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "BodyMapTestSupport.h"

using namespace editortest;

namespace {

// A mapping as "code c [id*factor ...]".
std::string describeMapping(const KhBasicVarMapping<float>& m) {
    // The %g format drops trailing zeros, so a constant of 4.0 reads "4" and one of 0.5 reads
    // "0.5".
    std::string out = std::to_string(m.code) + " " + testsupport::str(KtStr().format("%g", m.constant)) + " [";
    bool first = true;
    for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next()) {
        const KhVarMappingTerm* t = static_cast<const KhVarMappingTerm*>(c.data());
        out += (first ? "" : " ") + std::to_string(t->sysVar) + "*" +
               testsupport::str(KtStr().format("%g", t->factor));
        first = false;
    }
    return out + "]";
}

std::vector<int> orderOf(const KhPDDBodyMap& body) {
    return std::vector<int>(body.transformOrder.items(), body.transformOrder.items() + 6);
}

TEST(SetFromBodyMap, EachTransformFillsItsMapping) {
    // A transform with one variable stores that variable's id as the code, and an undriven one
    // stores 0. In the combinations here the code is -1 less the number of terms: two terms give
    // -3, a constant alone gives -1.
    struct Case {
        const char* name;
        std::vector<Tf> transforms;
        int index;
        const char* mapping;
    } cases[] = {
        {"translation along Y", {{2, 7}}, 1, "7 0 []"},
        {"rotation about X", {{4, 3}}, 3, "3 0 []"},
        {"undriven", {{1, 0}}, 0, "0 0 []"},
        {"combination rotation about Z", {comb(6, {{2, 1.5f}, {9, -2.0f}}, 0.5f)}, 5, "-3 0.5 [2*1.5 9*-2]"},
        {"constant alone", {comb(3, {}, 4.0f)}, 2, "-1 4 []"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KhPDDBodyMap body;
        // Set to something other than 0 so that the check below can see the conversion reset it,
        // while the name is left as it was.
        body.type = 1;
        body.name = "Keep";
        SetFromBodyMap(body, bodyMap(12, c.transforms));
        EXPECT_EQ(describeMapping(body.mappings[c.index]), c.mapping);
        EXPECT_EQ(body.graphicsId, 12);
        EXPECT_EQ(body.type, 0);
        EXPECT_EQ(testsupport::str(body.name), "Keep");
    }
}

TEST(SetFromBodyMap, TransformOrderNamesEachDegreeOfFreedomOnce) {
    KhPDDBodyMap body;
    SetFromBodyMap(body, bodyMap(1, {{5, 2}, {1, 1}, {6, 0}, {3, 0}, {2, 0}, {4, 0}}));
    EXPECT_EQ(orderOf(body), (std::vector<int>{5, 1, 6, 3, 2, 4}));
    // A map lacking degrees of freedom or naming one twice still gives a whole order.
    KaUnlockedBodyMap partial;
    // Codes 4 and 2 keep their places, the second 4 is ignored, and the missing 1, 3, 5 and 6
    // follow in rising order.
    partial.addTransform(4, 1);
    partial.addTransform(2, 3);
    partial.addTransform(4, 5);
    SetFromBodyMap(body, partial);
    EXPECT_EQ(orderOf(body), (std::vector<int>{4, 2, 1, 3, 5, 6}));
}

TEST(NewExtBodyMap, MappingsBecomeTransformsInTheTransformOrder) {
    KhPDDBodyMap body;
    body.graphicsId = 5;
    const int order[6] = {6, 2, 1, 4, 5, 3};
    for (int i = 0; i < 6; ++i)
        body.transformOrder[i] = order[i];
    body.setMappingSysVar(5, 8); // rz
    body.setMappingSysVar(0, 2); // tx
    KhBasicVarMapping<float> combination;
    combination.code = -3;
    combination.constant = 0.25f;
    // The ids are out of order on purpose of the check: the terms must come back as 4 then 1,
    // unsorted.
    for (auto [id, f] : {std::pair<int, float>{4, 2.0f}, {1, -1.0f}}) {
        KhVarMappingTerm t;
        t.sysVar = id;
        t.factor = f;
        combination.terms.append(t);
    }
    body.setMapping(1, combination); // ty
    std::unique_ptr<KaExtBodyMap> map(NewExtBodyMap(body));
    EXPECT_EQ(map->bodyId(), 5);
    EXPECT_EQ(describe(*map), "rz8 cty[4*2 1*-1]+0.25 tx2");
    // Three transforms are driven, but the map is complete with all six.
    EXPECT_EQ(map->count(), 6);

    // All undriven: the completed map of the fixed places.
    KhPDDBodyMap plain;
    std::unique_ptr<KaExtBodyMap> undriven(NewExtBodyMap(plain));
    // With nothing driven the rotations stand as Z, Y, X, not in the order of their codes.
    EXPECT_EQ(describe(*undriven, true), "tx0 ty0 tz0 rz0 ry0 rx0");

    // An order naming a degree of freedom twice counts it once; rotation Z, which it does not
    // name, is completed undriven.
    const int repeated[6] = {4, 4, 1, 2, 3, 5};
    for (int i = 0; i < 6; ++i)
        body.transformOrder[i] = repeated[i];
    // Mapping 5 still holds variable 8 from above, yet the result has no rz8, because the order
    // does not name code 6.
    body.setMappingSysVar(3, 9);
    std::unique_ptr<KaExtBodyMap> once(NewExtBodyMap(body));
    EXPECT_EQ(once->count(), 6);
    EXPECT_EQ(describe(*once), "rx9 tx2 cty[4*2 1*-1]+0.25");
}

TEST(BodyMapConversion, RoundTripOfRandomCompleteMapsKeepsDrivenOrder) {
    // The fixed seed repeats the same maps on each run, so a round number in a failure can be
    // found again.
    std::mt19937 random(51);
    for (int round = 0; round < 300; ++round) {
        std::vector<int> codes = {1, 2, 3, 4, 5, 6};
        std::shuffle(codes.begin(), codes.end(), random);
        std::vector<Tf> transforms;
        for (int code : codes) {
            switch (random() % 3) {
            case 0:
                transforms.push_back({code, 0});
                break;
            case 1:
                transforms.push_back({code, int(1 + random() % 40)});
                break;
            default: {
                std::vector<std::pair<int, float>> terms;
                // Up to three terms, possibly none. Factors are quarters from -2 to 2 and
                // constants eighths from 0 to 1, for example (3 - 8) / 4 = -1.25; floats hold
                // these exactly, so the texts compare without rounding.
                for (int n = int(random() % 4); n > 0; --n)
                    terms.push_back({int(1 + random() % 40), float(int(random() % 17) - 8) / 4.0f});
                transforms.push_back(comb(code, terms, float(int(random() % 9)) / 8.0f));
            }
            }
        }
        const KaUnlockedBodyMap original = bodyMap(int(random() % 30), transforms);
        KhPDDBodyMap body;
        SetFromBodyMap(body, original);
        std::unique_ptr<KaExtBodyMap> back(NewExtBodyMap(body));
        KaUnlockedBodyMap expected(original);
        // Undriven transforms come back in normalized places, so the full comparison needs a
        // normalized copy, while the driven ones must match the original order as it stands.
        expected.normalizeOrder();
        ASSERT_EQ(describe(*back), describe(original)) << "round " << round;
        ASSERT_EQ(describe(*back, true), describe(expected, true)) << "round " << round;
        ASSERT_EQ(back->bodyId(), original.bodyId());
    }
}

TEST(AddProbDefBodyMaps, ASecondBodyOfAnIdIsRefused) {
    KhProbDefData probDef;
    KhPDDBodyMap* first = probDef.addBodyMap("Pelvis", "ReferenceSystemZero", 4);
    first->setMappingSysVar(0, 1);
    KhPDDBodyMap* second = probDef.addBodyMap("Other", "ReferenceSystemZero", 4);
    second->setMappingSysVar(0, 2);
    KhPDDBodyMap* third = probDef.addBodyMap("Arm", "ReferenceSystemZero", 2);
    third->setMappingSysVar(3, 6);
    KaGraphicMapping mapping;
    KtMessageList messages;
    AddProbDefBodyMaps(mapping, probDef, messages);
    ASSERT_TRUE(messages.hasMessages());
    EXPECT_EQ(testsupport::str(messages.first()->text()), "Multiple bodies have body ID 4.");
    EXPECT_EQ(messages.first()->next(), nullptr);
    ASSERT_NE(mapping.bodyMap(4), nullptr);
    // The first body of id 4 stays, with variable 1; nothing of the second, which used variable 2,
    // gets in.
    EXPECT_EQ(describe(*mapping.bodyMap(4)), "tx1");
    EXPECT_EQ(describe(*mapping.bodyMap(2)), "rx6");
    // The highest variable id in use, not a count: only variables 1 and 6 are driven.
    EXPECT_EQ(mapping.numSysVars, 6);
}

} // namespace
