// Body maps: completion and the normalised order, reading one record with its errors, queries,
// equality, renumbering, attribute values kept in frames, and the marked view.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "math/KtCoordSystem.h"
#include "model/KaBodyMap.h"
#include "model/KaFrame.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// The degree-of-freedom names of the map's transforms in order, an asterisk after driven ones.
std::string orderOf(const KaUnlockedBodyMap& map) {
    std::string out;
    for (int i = 0; i < map.count(); ++i) {
        if (i)
            out += " ";
        out += KaDofName(map[i]->dofCode()).chars();
        if (map[i]->isDriven())
            out += "*";
    }
    return out;
}

// The caller owns what read returns, so it goes straight into a unique_ptr; after an error that
// pointer is null. Fields may be split by spaces or line breaks, and the tests use both.
std::unique_ptr<KaUnlockedBodyMap> readRecord(const std::string& text) {
    std::istringstream is(text);
    return std::unique_ptr<KaUnlockedBodyMap>(KaUnlockedBodyMap::read(is));
}

class KaBodyMapTest : public ::testing::Test {
protected:
    // The message list is shared by all tests in the program. Clearing it on both sides keeps
    // messages from coming in from an earlier test or going on to a later one.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_F(KaBodyMapTest, CompletionAndNormalisedOrder) {
    const struct {
        const char* label;
        // Codes 1 to 3 are the shifts along X, Y and Z, and 4 to 6 the turns about X, Y and Z. Id
        // 0 means undriven.
        std::vector<std::pair<int, int>> transforms; // code, id
        const char* order;
    } cases[] = {
        {"empty", {}, "tx ty tz rz ry rx"},
        {"only a driven rx", {{4, 1}}, "tx ty tz rz ry rx*"},
        {"driven rz ry rx", {{6, 1}, {5, 2}, {4, 3}}, "tx ty tz rz* ry* rx*"},
        {"driven rx then rz", {{4, 1}, {6, 2}}, "tx ty tz rx* rz* ry"},
        {"undriven follow the slot they are placed after", {{3, 1}, {1, 2}}, "tz* rz ry rx tx* ty"},
        {"all undriven in another order",
         {{4, 0}, {1, 0}, {5, 0}, {2, 0}, {6, 0}, {3, 0}},
         "tx ty tz rz ry rx"},
    };
    for (const auto& c : cases) {
        KaUnlockedBodyMap map;
        for (const auto& t : c.transforms)
            map.addTransform(t.first, t.second);
        // Driven transforms keep their relative order. In these rows an undriven one comes right
        // after its predecessor in tx ty tz rz ry rx, and tx goes to the front. So for driven rx
        // then rz, the shifts lead, rx* rz* stay as given and ry follows rz.
        map.completeTransforms();
        EXPECT_EQ(orderOf(map), c.order) << c.label;
    }
}

TEST_F(KaBodyMapTest, BuiltFromAnOrderAndIdsByCode) {
    KtList<int> order, ids;
    for (int code : {4, 1, 2, 3, 6, 5})
        order.append(code);
    // Ids are given by code and not by place in the order: the 7 at index 0 belongs to code 1 and
    // the 9 at index 3 to code 4, though code 4 comes first in the order.
    for (int id : {7, 0, 0, 9, 0, 0})
        ids.append(id);
    KaUnlockedBodyMap map(3, order, ids);
    EXPECT_EQ(map.bodyId(), 3);
    EXPECT_EQ(orderOf(map), "rx* tx* ty tz rz ry");
    EXPECT_EQ(map.rotationXSysVar(), 9);
    EXPECT_EQ(map.translationXSysVar(), 7);
    map.setFactorSysVar(1, 4);
    KaUnlockedBodyMap copy(map);
    EXPECT_EQ(copy.factorSysVar(1), 4);
    // Clearing drops the factor variables along with the transforms but keeps the body id.
    copy.clear();
    EXPECT_EQ(copy.factorSysVar(1), 0);
    EXPECT_EQ(copy.bodyId(), 3);
}

TEST_F(KaBodyMapTest, ReadsARecordAndNormalisesIt) {
    // A record is the body id, six codes for the order, then one entry for each code from 1 to 6.
    // Here the second entry, 3, drives ty and the sixth, 1, drives rz. As code 6 precedes code 2
    // in the order, rz* stays ahead of ty* after normalising.
    auto map = readRecord("7\n4 5 6 1 2 3\n0\n3\n0\n0\n0\n1\n");
    ASSERT_NE(map, nullptr) << takeJoinedMessages();
    EXPECT_EQ(map->bodyId(), 7);
    EXPECT_EQ(orderOf(*map), "tx rz* ry rx ty* tz");
    EXPECT_EQ(map->translationYSysVar(), 3);
    EXPECT_EQ(map->rotationZSysVar(), 1);

    // A negative entry starts a combination: -1 has no terms and -3 has two, that is, one less
    // than its size. The constant follows and then pairs of id and coefficient, so -3 1 4 0.5 5 2
    // means 1 + 0.5 * id 4 + 2 * id 5.
    auto combined = readRecord("2 1 2 3 4 5 6  0 0 0  -1 0.25  -3 1 4 0.5 5 2  0");
    ASSERT_NE(combined, nullptr) << takeJoinedMessages();
    const KaUnlockedTransform* rx = combined->transformForDof(4);
    ASSERT_NE(rx, nullptr);
    EXPECT_EQ(rx->typeCode(), KaUnlockedTransform::combRotation);
    EXPECT_EQ(rx->sysVarComb()->numTerms(), 0);
    // Without terms the value is the constant, whatever the frame holds. Such a combination still
    // counts as driven, as hasRotationX shows.
    EXPECT_FLOAT_EQ(rx->value(KaFrame(1, 3)), 0.25f);
    EXPECT_TRUE(combined->hasRotationX());
    const KaSysVarComb* ry = combined->transformForDof(5)->sysVarComb();
    ASSERT_NE(ry, nullptr);
    EXPECT_FLOAT_EQ(ry->constant(), 1.0f);
    ASSERT_EQ(ry->numTerms(), 2);
    EXPECT_EQ(ry->termId(1), 5);
    EXPECT_EQ(ry->termCoefficient(1), 2.0f);
    // A record that reads well must leave no message behind.
    EXPECT_TRUE(KtDefaultMessageList.first() == nullptr);
}

struct RecordErrorCase {
    const char* label;
    const char* text;
    const char* message;
};

class KaBodyMapRecordErrorTest : public ::testing::TestWithParam<RecordErrorCase> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(KaBodyMapRecordErrorTest, ReportsAndReturnsNull) {
    auto map = readRecord(GetParam().text);
    // Not fatal, so the message is still compared when a map comes back by mistake.
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(takeJoinedMessages(), GetParam().message);
}

// The texts are compared in full, line breaks included. The transform number counts the entries
// from 1: MissingEntry has two entries and so fails at #3, and in PairIdZero the combination with
// the bad id is the fourth.
const RecordErrorCase recordErrors[] = {
    {"NoBodyId", "x", "Error reading body id\n"},
    {"ShortCodes", "3 1 2 3", "Cannot read transformation type for body id 3."},
    {"CodeSeven", "3 1 2 3 4 5 7", "Invalid transformation type (7) for body id 3."},
    {"CodeZero", "3 0 2 3 4 5 6", "Invalid transformation type (0) for body id 3."},
    {"MissingEntry", "3 1 2 3 4 5 6 0 0",
     "Unable to read system variable id for transform #3, body 3."},
    {"MissingConstant", "3 1 2 3 4 5 6 0 -2",
     "Unable to read constant for linear combination for transform #2, body 3."},
    {"MissingCoefficient", "3 1 2 3 4 5 6 -2 0.5 4",
     "Cannot read sysvar/coefficent pair for transform #1, body id 3."},
    {"PairIdZero", "3 1 2 3 4 5 6 0 0 0 -2 0 0 1.0 0 0",
     "Invalid system variable id in linear combination for transform #4, body id 3."},
};

INSTANTIATE_TEST_SUITE_P(Records, KaBodyMapRecordErrorTest, ::testing::ValuesIn(recordErrors),
                         [](const ::testing::TestParamInfo<RecordErrorCase>& info) {
                             // The label becomes part of the test name, so it may hold only
                             // letters, digits and underscores.
                             return std::string(info.param.label);
                         });

TEST_F(KaBodyMapTest, QueriesOfACompleteMap) {
    // Entries by code: tx reads id 2, tz is a combination of id 7 alone, rx reads id 4 and rz id
    // 6; ty and ry are undriven.
    auto map = readRecord("5 1 2 3 6 5 4  2 0 -2 0 7 1  4 0 6");
    ASSERT_NE(map, nullptr) << takeJoinedMessages();
    EXPECT_TRUE(map->hasTranslationX());
    EXPECT_FALSE(map->hasTranslationY());
    EXPECT_TRUE(map->hasTranslationZ());
    EXPECT_TRUE(map->hasRotation());
    EXPECT_FALSE(map->hasRotationY());
    // tz is driven, but by a combination, so it does not count as a simple translation.
    EXPECT_EQ(map->simpleTranslationZ(), nullptr);
    EXPECT_NE(map->find(KaUnlockedTransform::combTranslation, 2), nullptr);
    EXPECT_EQ(map->transformForDof(0), nullptr);
    EXPECT_EQ(map->transformAtPoseSlot(3)->dofCode(), 1);

    KtList<int> order;
    map->dofOrder(order);
    std::vector<int> codes;
    for (int i = 0; i < order.count(); ++i)
        codes.push_back(*static_cast<int*>(order[i]));
    EXPECT_EQ(orderOf(*map), "tx* ty tz* rz* ry rx*");
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 6, 5, 4}));
    int rotations[3] = {0, 0, 0};
    // Axes are numbered from 1, so rz ry rx gives 3, 2, 1. The undriven ry is part of this order
    // but is left out of the driven axes below.
    map->rotationOrder(rotations);
    EXPECT_EQ(std::vector<int>(rotations, rotations + 3), (std::vector<int>{3, 2, 1}));
    KtDArray<int> driven;
    map->rotationAxesDriven(driven);
    ASSERT_EQ(driven.count(), 2);
    EXPECT_EQ(driven[0], 3);
    EXPECT_EQ(driven[1], 1);

    KtDArray<int> ids, translations;
    // Ids come in the order of the list, not of the codes: id 6 of rz stands before id 4 of rx.
    map->sysVarIds(ids);
    map->translationSysVarIds(translations);
    ASSERT_EQ(ids.count(), 4);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 7);
    EXPECT_EQ(ids[2], 6);
    EXPECT_EQ(ids[3], 4);
    ASSERT_EQ(translations.count(), 2);
    EXPECT_EQ(translations[1], 7);
    EXPECT_TRUE(map->usesSysVar(6));
    // Two transforms hold id 0, yet it is not a variable and must not count as used.
    EXPECT_FALSE(map->usesSysVar(0));
    KtList<KaUnlockedTransform*> users;
    map->transformsUsingSysVar(users, 7);
    EXPECT_EQ(users.count(), 1);

    KaUnlockedBodyMap four;
    for (int code : {1, 2, 4, 5})
        four.addTransform(code, 0);
    // Code 9 lies outside 1 to 6 and leaves no trace in the order, which has the four valid codes
    // and is filled up to six with -1.
    four.addTransform(9, 1);
    KtList<int> partial;
    four.dofOrder(partial);
    ASSERT_EQ(partial.count(), 6);
    EXPECT_EQ(*static_cast<int*>(partial[3]), 5);
    EXPECT_EQ(*static_cast<int*>(partial[4]), -1);
    EXPECT_EQ(*static_cast<int*>(partial[5]), -1);
}

TEST_F(KaBodyMapTest, EqualityCopiesAndRenumbering) {
    KaUnlockedBodyMap a;
    a.addTransform(1, 2);
    a.addTransform(4, 3);
    KaUnlockedBodyMap b;
    b.addTransform(4, 3);
    b.addTransform(1, 2);
    // The same two transforms in another order are not the same contents, since the order decides
    // the pose.
    EXPECT_FALSE(a.sameContents(b));
    KaUnlockedBodyMap c(a);
    c.setBodyId(9);
    // sameContents leaves the body id out, while == takes it in. Attributes count as contents, as
    // the next check shows.
    EXPECT_TRUE(a.sameContents(c));
    EXPECT_FALSE(a == c);
    c.attributes().append(KaBodyMapAttribute("scale", 0, 1));
    EXPECT_FALSE(a.sameContents(c));
    b = c;
    EXPECT_TRUE(b == c);
    EXPECT_NE(b[0], c[0]) << "assignment takes clones";

    KaUnlockedBodyMap r;
    r.addTransform(1, 5);
    r.addTransform(2, 0);
    r.addTransform(4, 2);
    KtDArray<int> ids;
    r.addCombTransform(5, KtDArray<int>(), KtDArray<float>(), 0);
    r[3]->sysVarComb()->addTerm(1, 1.0f);
    r[3]->sysVarComb()->addTerm(3, 1.0f);
    KtDArray<int> table;
    for (int v : {10, 20, 30})
        table.append(v);
    // The table gives the new id at index old id - 1, so 2 becomes 20. Id 5 is beyond its three
    // entries and id 0 names no variable, so both stay. Terms inside combinations are renumbered
    // in the same way.
    r.remapSysVarIds(table);
    EXPECT_EQ(r[0]->sysVarId(), 5);
    EXPECT_EQ(r[1]->sysVarId(), 0);
    EXPECT_EQ(r[2]->sysVarId(), 20);
    EXPECT_EQ(r[3]->sysVarComb()->termId(0), 10);
    EXPECT_EQ(r[3]->sysVarComb()->termId(1), 30);

    std::ostringstream text;
    text << r;
    // Only the first 22 characters are compared: the body id, which is -1 when none was set, and
    // the start of the first transform.
    EXPECT_EQ(text.str().substr(0, 22), "-1  Translation  XAxis");
    std::ostringstream empty;
    empty << KaUnlockedBodyMap();
    EXPECT_EQ(empty.str(), "-1  ");
}

TEST_F(KaBodyMapTest, ListEditing) {
    KaUnlockedBodyMap map;
    map.addTransform(1, 1);
    map.addTransform(2, 2);
    map.insertTransform(1, 6, 3);
    // An index past the end appends, so rx lands last. The combination then goes in at index 0 and
    // moves the others up by one.
    map.insertTransform(99, 4, 4);
    map.insertCombTransform(0, 3, KtDArray<int>(), KtDArray<float>(), 2.0f);
    EXPECT_EQ(orderOf(map), "tz* tx* rz* ty* rx*");
    // KaRotation counts its axes from 0, so 1 is the turn about Y, and it takes the place of tx.
    // The same call at index 9 is beyond the list and changes nothing.
    map.replaceAt(1, KaRotation(1, 8));
    map.replaceAt(9, KaRotation(1, 8));
    EXPECT_EQ(orderOf(map), "tz* ry* rz* ty* rx*");
    KaRotation extra(0, 0);
    // extra is a local object, so a clone is put into the list instead.
    map.insertAfterPoseSlot(2, extra.clone());
    EXPECT_EQ(orderOf(map), "tz* ry* rz* rx ty* rx*");
    map.clear();
    EXPECT_EQ(map.count(), 0);
}

TEST_F(KaBodyMapTest, LocalPoseAppliesTheTransformsInOrder) {
    KaUnlockedBodyMap map;
    map.addTransform(1, 0);
    map.addTransform(2, 2);
    map.addTransform(6, 1);
    map.completeTransforms();
    KaFrame f(1, 2);
    f.setValueAt(0, 0.5f);
    f.setValueAt(1, 3.0f);
    KtCoordSystem pose;
    // ty stands before rz in the list and so acts last on a point, which keeps the shift of 3
    // unturned in row 3. The turn by 0.5 shows as sin(0.5), about 0.479, in row 0. The transforms
    // added by completion are undriven and change nothing.
    map.localPose(f, pose);
    EXPECT_FLOAT_EQ(pose(3, 1), 3.0f);
    EXPECT_NEAR(pose(0, 1), std::sin(0.5f), 1e-6);
}

TEST_F(KaBodyMapTest, AttributeValuesLiveInVariablesOrFrameTags) {
    KaBodyMapAttribute scale("scale", 0, 1);
    KaFrame f(1, 2);
    EXPECT_EQ(std::string(scale.frameTagName(3).chars()), "body3.scale");
    double v = 0;
    // With variable id 0 the value lives in a tag of the frame, named after the body id and the
    // attribute. There is no such tag yet, so the read fails.
    EXPECT_FALSE(scale.value(f, 3, &v));
    scale.setValue(f, 3, 0.125);
    EXPECT_EQ(std::string(KaFindTag(f.tags(), "body3.scale").chars()), "0.125");
    EXPECT_TRUE(scale.value(f, 3, &v));
    EXPECT_EQ(v, 0.125);
    // Text after the number makes the whole tag unreadable; the 1.5 in front of it is not taken.
    KaSetTag(f.tags(), "body3.scale", "1.5x");
    EXPECT_FALSE(scale.value(f, 3, &v));

    const struct {
        int kind;
        double set;
        float stored;
    } cases[] = {{4, 0.7, 1}, {4, -3, 0}, {3, 2.5, 3}, {3, -2.5, -2}, {1, 2.5, 2.5f}};
    // Kind 4 stores 1 or 0: 0.7 gives 1 and -3 gives 0. Kind 3 stores whole numbers with halves
    // going up, so 2.5 becomes 3 and -2.5 becomes -2. Kind 1 keeps 2.5. Variable id 2 is the value
    // at index 1.
    for (const auto& c : cases) {
        KaBodyMapAttribute a("a", 2, c.kind);
        a.setValue(f, 1, c.set);
        EXPECT_EQ(f.value(1), c.stored) << "kind " << c.kind << " set " << c.set;
        EXPECT_TRUE(a.value(f, 1, &v));
        EXPECT_EQ(v, c.stored);
    }

    KaUnlockedBodyMap map;
    map.attributes().append(KaBodyMapAttribute("Scale", 0, 5));
    // Starts at 9 so that both the hit, 0, and the miss, -1, have to be written by the call. Names
    // match without regard to case.
    int index = 9;
    EXPECT_NE(map.findAttribute("SCALE", &index), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(map.findAttribute("other", &index), nullptr);
    EXPECT_EQ(index, -1);
    // The attribute of kind 5 does not count as interpolated; the one of kind 4 added next does.
    EXPECT_FALSE(map.hasInterpolatedAttributes());
    map.attributes().append(KaBodyMapAttribute("b", 0, 4));
    EXPECT_TRUE(map.hasInterpolatedAttributes());
}

TEST_F(KaBodyMapTest, MarkedView) {
    // tx is the combination of ids 1 and 2, ty reads id 3 and rx reads id 4.
    auto map = readRecord("1 1 2 3 4 5 6  -3 0 1 1 2 1  3 0  4 0 0");
    ASSERT_NE(map, nullptr) << takeJoinedMessages();
    KaSysVarMarks marks;
    marks.marksInForce = true;
    // Marking 1 and 4 leaves ids 2 and 3. The combination in tx loses one of its two ids but still
    // yields the other, and the rotations have nothing left.
    marks.markedSysVars = {1, 4};
    KaReadOnlyBodyMapWrapper view(map.get(), &marks);
    KtDArray<int> ids, translations, rotations;
    view.unmarkedSysVarIds(ids);
    view.translationSysVarIds(translations);
    view.rotationSysVarIds(rotations);
    ASSERT_EQ(ids.count(), 2);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 3);
    ASSERT_EQ(translations.count(), 2);
    EXPECT_EQ(translations[0], 2);
    EXPECT_EQ(rotations.count(), 0);

    // same is a copy at another address, so equal marks are told by their contents. A different
    // marksInForce is enough to make them unequal, and empty marks count the same as no marks at
    // all.
    KaSysVarMarks same = marks, empty;
    KaSysVarMarks other = marks;
    other.marksInForce = false;
    EXPECT_TRUE(view.sameMarks(KaReadOnlyBodyMapWrapper(map.get(), &same)));
    EXPECT_FALSE(view.sameMarks(KaReadOnlyBodyMapWrapper(map.get(), &other)));
    EXPECT_FALSE(view.sameMarks(KaReadOnlyBodyMapWrapper(map.get(), nullptr)));
    EXPECT_TRUE(KaReadOnlyBodyMapWrapper(map.get(), &empty)
                    .sameMarks(KaReadOnlyBodyMapWrapper(map.get(), nullptr)));
}

} // namespace
