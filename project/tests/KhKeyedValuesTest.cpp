// Keyed values: record keys into curves and back (tangents, rounding of key times), the
// system-variable lists built by description, the acquire and release protocol of marker
// positions and the single-key edits.
#include "project/KhKeyedValues.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

using testsupport::str;
// The conversion tests build project records from these key types, load them into a holder with
// set, setFromProject or configureFromProject, and store the holder back into a project to compare
// the keys. Records count time in whole frames, while curves keep it as a float.
typedef KhProject::FCurveKey<float> FloatKey;
typedef KhProject::FCurveKey<KtPoint> PointKey;

FloatKey floatKey(int frame, float value) {
    FloatKey k;
    k.frameId = frame;
    k.value = value;
    return k;
}

// The type codes are plain numbers in the record: the cases below pair 1 with spline, 2 with
// fixed, 3 with flat and 4 with linear. The slopes default to 0 and matter for a side of type 2.
FloatKey floatKey(int frame, float value, bool shared, int inType, int outType, float inSlope = 0,
                  float outSlope = 0) {
    FloatKey k = floatKey(frame, value);
    k.hasTangents = true;
    k.tangents.shared = shared;
    k.tangents.inType = inType;
    k.tangents.outType = outType;
    k.tangents.inSlope = inSlope;
    k.tangents.outSlope = outSlope;
    return k;
}

KhProject::MarkerPropertyFCurve<float> weightRecord(int marker,
                                                    std::initializer_list<FloatKey> keys) {
    KhProject::MarkerPropertyFCurve<float> r;
    r.markerId = marker;
    for (const FloatKey& k : keys)
        r.keys.append(k);
    return r;
}

KhProject::SysVarPropertyFCurve sysVarRecord(const char* description,
                                             std::initializer_list<FloatKey> keys) {
    KhProject::SysVarPropertyFCurve r;
    r.description = KtStr(description);
    for (const FloatKey& k : keys)
        r.keys.append(k);
    return r;
}

// Builds a weight holder from records, stores it into a fresh project and returns the keys of
// its one record.
KtDArray<FloatKey> roundTrip(std::initializer_list<FloatKey> keys) {
    KtDArray<KhProject::MarkerPropertyFCurve<float>> records;
    records.append(weightRecord(3, keys));
    KhKeyedMarkerFloats weights;
    weights.set(records);
    KhProject project;
    weights.storeInProject(project);
    EXPECT_EQ(project.markerWeightCurves.count(), 1);
    // EXPECT_EQ does not stop the function, so the count is tested again before indexing; an empty
    // result then fails the caller's own count check.
    return project.markerWeightCurves.count() == 1 ? project.markerWeightCurves[0].keys
                                                   : KtDArray<FloatKey>();
}

KtDArray<int> ids(std::initializer_list<int> values) {
    KtDArray<int> out;
    for (int v : values)
        out.append(v);
    return out;
}

// The rule is floor(t + 0.5), not rounding away from zero: -2.5 becomes -2 and 2.5 becomes 3. Two
// keys may land on one frame, as -0.5 and 0.49 both give 0, and the list still has one frame per
// key.
TEST(KhKeyedValuesFramesTest, KeyTimesRoundHalfUpToFrames) {
    KtFCurve curve;
    for (float t : {-2.5f, -0.5f, 0.49f, 0.5f, 2.5f, 7.4f})
        curve.setKey(KT_TANGENT_SPLINE, t, 1.0f);
    KtDArray<int> frames = KhKeyFrames(curve);
    const int expected[] = {-2, 0, 0, 1, 3, 7};
    ASSERT_EQ(frames.count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frames[i], expected[i]) << "key " << i;

    KtPointFCurve points;
    points.addKey(KT_TANGENT_SPLINE, 7.5f, KtPoint(1, 2, 3));
    ASSERT_EQ(KhKeyFrames(points).count(), 1);
    EXPECT_EQ(KhKeyFrames(points)[0], 8);
}

TEST(KhKeyedValuesFramesTest, FrameWrappersUseTheFrameAsTime) {
    KtFCurve curve;
    // The call returns the index of the key it set, 0 and then 1.
    EXPECT_EQ(KhSetKeyAtFrame(curve, 4, KT_TANGENT_LINEAR, 2.0f), 0);
    EXPECT_EQ(KhSetKeyAtFrame(curve, 8, KT_TANGENT_LINEAR, 6.0f), 1);
    // Frame 6 is halfway between the keys (4, 2) and (8, 6), so the linear curve gives 4.
    EXPECT_FLOAT_EQ(KhEvaluateAtFrame(curve, 6), 4.0f);
    EXPECT_FLOAT_EQ(curve.keyTime(1), 8.0f);

    KtPointFCurve points;
    KhSetKeyAtFrame(points, 2, KtPoint(0, 0, 0), KT_TANGENT_LINEAR);
    KhSetKeyAtFrame(points, 4, KtPoint(2, 4, 6), KT_TANGENT_LINEAR);
    KtPoint p = KhEvaluateAtFrame(points, 3);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
}

// A key without tangents in the record must still get some on the curve: spline on both sides,
// joined. That combination is the default, so storing leaves the tangents out again and an
// unedited project keeps its plain keys.
TEST(KhKeyedValuesConversionTest, PlainKeyBecomesAJoinedSplineKeyAndStoresBackWithoutTangents) {
    KtDArray<KhProject::MarkerPropertyFCurve<float>> records;
    records.append(weightRecord(3, {floatKey(12, 0.5f)}));
    KhKeyedMarkerFloats weights;
    weights.set(records);
    ASSERT_EQ(weights.entries.count(), 1);
    const KtFCurve& c = weights.entries[0].curve;
    ASSERT_EQ(c.keyCount(), 1);
    EXPECT_FLOAT_EQ(c.keyTime(0), 12.0f);
    EXPECT_TRUE(c.tangentFlag(0));
    EXPECT_EQ(c.tangentType(0, KT_SIDE_IN), KT_TANGENT_SPLINE);
    EXPECT_EQ(c.tangentType(0, KT_SIDE_OUT), KT_TANGENT_SPLINE);

    KtDArray<FloatKey> back = roundTrip({floatKey(12, 0.5f)});
    ASSERT_EQ(back.count(), 1);
    EXPECT_TRUE(back[0] == floatKey(12, 0.5f));
}

// Since a record has only whole frames, time 7.5 moves to 8. Keeping the value 7.5 there would
// bend the line, so the value is read from the curve: between (7.5, 7.5) and (10, 10) frame 8
// gives 8.
TEST(KhKeyedValuesConversionTest, KeyOffAFrameIsStoredAtItsRoundedFrameWithTheCurveValueThere) {
    KhKeyedMarkerFloats weights;
    KhKeyedMarkerFloat entry;
    entry.id = 2;
    entry.curve.setKey(KT_TANGENT_LINEAR, 0.0f, 0.0f);
    entry.curve.setKey(KT_TANGENT_LINEAR, 7.5f, 7.5f);
    entry.curve.setKey(KT_TANGENT_LINEAR, 10.0f, 10.0f);
    weights.entries.append(entry);
    KhProject project;
    weights.storeInProject(project);
    ASSERT_EQ(project.markerWeightCurves.count(), 1);
    const KtDArray<FloatKey>& keys = project.markerWeightCurves[0].keys;
    ASSERT_EQ(keys.count(), 3);
    EXPECT_EQ(keys[1].frameId, 8);
    EXPECT_FLOAT_EQ(keys[1].value, 8.0f); // the curve at 8, not the stored 7.5
    EXPECT_EQ(project.markerWeightCurves[0].markerId, 2);
}

// Record tangents through the curve and back: what the curve key looks like and which
// tangents the stored key carries.
struct TangentCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and free of
    // spaces and punctuation.
    const char* name;
    FloatKey middle; // the key at frame 10, between keys at 0 and 20
    // What the curve key must look like after loading; the types are KT_TANGENT values here,
    // unlike the numbers inside the two FloatKeys.
    bool joined;
    int inType, outType;
    float inSlope; // checked when the in side is fixed
    // The key expected back, which has no tangents when both sides are spline, whatever its shared
    // flag was.
    FloatKey stored;
};

class KhKeyedValuesTangentTest : public testing::TestWithParam<TangentCase> {};

TEST_P(KhKeyedValuesTangentTest, TangentsSurviveTheRoundTrip) {
    const TangentCase& tc = GetParam();
    KtDArray<KhProject::MarkerPropertyFCurve<float>> records;
    records.append(weightRecord(1, {floatKey(0, 0.0f), tc.middle, floatKey(20, 1.0f)}));
    KhKeyedMarkerFloats weights;
    weights.set(records);
    const KtFCurve& c = weights.entries[0].curve;
    ASSERT_EQ(c.keyCount(), 3);
    EXPECT_EQ(c.tangentFlag(1), tc.joined);
    EXPECT_EQ(c.tangentType(1, KT_SIDE_IN), tc.inType);
    EXPECT_EQ(c.tangentType(1, KT_SIDE_OUT), tc.outType);
    if (tc.inType == KT_TANGENT_FIXED) {
        EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_IN), tc.inSlope);
    }

    KtDArray<FloatKey> back = roundTrip({floatKey(0, 0.0f), tc.middle, floatKey(20, 1.0f)});
    ASSERT_EQ(back.count(), 3);
    EXPECT_TRUE(back[1] == tc.stored)
        << "stored: has " << back[1].hasTangents << " shared " << back[1].tangents.shared << " in "
        << back[1].tangents.inType << " out " << back[1].tangents.outType;
    // The tangents must not spread to the plain neighbours.
    EXPECT_FALSE(back[0].hasTangents);
    EXPECT_FALSE(back[2].hasTangents);
}

// SeparateSplines shows what a store drops: the curve keeps the two sides unjoined, but a key with
// spline on both sides is stored without tangents, so a later load joins them. The flat and fixed
// cases come back unchanged, with the fixed slopes on their sides.
INSTANTIATE_TEST_SUITE_P(
    Cases, KhKeyedValuesTangentTest,
    testing::Values(TangentCase{"JoinedFlat", floatKey(10, 0.5f, true, 3, 3), true, KT_TANGENT_FLAT,
                                KT_TANGENT_FLAT, 0, floatKey(10, 0.5f, true, 3, 3)},
                    TangentCase{"SeparateSplines", floatKey(10, 0.5f, false, 1, 1), false,
                                KT_TANGENT_SPLINE, KT_TANGENT_SPLINE, 0, floatKey(10, 0.5f)},
                    TangentCase{"FixedInFlatOut", floatKey(10, 0.5f, false, 2, 3, 1.5f), false,
                                KT_TANGENT_FIXED, KT_TANGENT_FLAT, 1.5f,
                                floatKey(10, 0.5f, false, 2, 3, 1.5f)},
                    TangentCase{"JoinedFixed", floatKey(10, 0.5f, true, 2, 2, 0.25f, 0.25f), true,
                                KT_TANGENT_FIXED, KT_TANGENT_FIXED, 0.25f,
                                floatKey(10, 0.5f, true, 2, 2, 0.25f, 0.25f)},
                    // A damaged file's unknown tangent type leaves the key spline, not a crash.
                    TangentCase{"UnknownTypeKeepsSpline", floatKey(10, 0.5f, true, 0, 0), true,
                                KT_TANGENT_SPLINE, KT_TANGENT_SPLINE, 0, floatKey(10, 0.5f)}),
    [](const testing::TestParamInfo<TangentCase>& info) { return std::string(info.param.name); });

TEST(KhKeyedValuesConversionTest, PointCurvesCarryTheirTangentsOnEveryComponent) {
    KhProject::MarkerPropertyFCurve<KtPoint> record;
    record.markerId = 4;
    for (int frame : {1, 5, 9}) {
        PointKey k;
        k.frameId = frame;
        k.value = KtPoint(float(frame), 2, 3);
        record.keys.append(k);
    }
    // The middle key, frame 5. The reference stays good because no key is appended after this.
    PointKey& k = record.keys[1];
    k.hasTangents = true;
    k.tangents.shared = false;
    k.tangents.inType = 2;
    k.tangents.inSlope = KtPoint(0.5f, 1.5f, -2.0f);
    k.tangents.outType = 4;
    KhProject project;
    project.markerLocalCurves.append(record);

    KhKeyedMarkerPoints points;
    points.setFromProject(project);
    ASSERT_EQ(points.entries.count(), 1);
    const KtPointFCurve& c = points.entries[0].curve;
    // Each axis is a curve of its own, so the flag and the types have to be set three times; a
    // conversion that served only x would fail here.
    for (const KtFCurve* axis : {&c.x(), &c.y(), &c.z()}) {
        EXPECT_FALSE(axis->tangentFlag(1));
        EXPECT_EQ(axis->tangentType(1, KT_SIDE_IN), KT_TANGENT_FIXED);
        EXPECT_EQ(axis->tangentType(1, KT_SIDE_OUT), KT_TANGENT_LINEAR);
    }
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_IN).x, 0.5f);
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_IN).y, 1.5f);
    EXPECT_FLOAT_EQ(c.slope(1, KT_SIDE_IN).z, -2.0f);

    KhProject stored;
    points.storeInProject(stored);
    ASSERT_EQ(stored.markerLocalCurves.count(), 1);
    // Whole records are compared, so the plain keys at 1 and 9 must also come back without
    // tangents.
    EXPECT_TRUE(stored.markerLocalCurves[0] == record);
    EXPECT_EQ(str(stored.changes), "Marker local fcurves");
}

// Records map to entries one to one: two records with id 2 stay two entries and are not merged,
// and a lookup by id finds the first. Merging them would change the project on a store without an
// edit.
TEST(KhKeyedValuesConversionTest, StoringAnUnchangedHolderLeavesTheProjectUnchanged) {
    KhProject project;
    project.markerWeightCurves.append(weightRecord(2, {floatKey(1, 0.5f), floatKey(4, 2.0f)}));
    project.markerWeightCurves.append(weightRecord(2, {floatKey(3, 1.0f)})); // same id twice
    KhKeyedMarkerFloats weights;
    weights.setFromProject(project);
    ASSERT_EQ(weights.entries.count(), 2);
    EXPECT_EQ(KhFindKeyed(weights.entries, 2), &weights.entries[0]);
    EXPECT_EQ(KhFindKeyed(weights.entries, 5), nullptr);
    weights.storeInProject(project);
    EXPECT_TRUE(project.changes.isNull() || str(project.changes).empty()) << str(project.changes);
}

// ---- System-variable properties ----

class KhKeyedSysVarFloatsTest : public testing::Test {
protected:
    // Id 2 is the known variable in the store test below; its description has quotes, so matching
    // and storing by description must carry them unaltered.
    void SetUp() override {
        probDef.sysVars.append(new KhPDDSysVar(1, KtStr("Hip tx")));
        probDef.sysVars.append(new KhPDDSysVar(2, KtStr("Knee \"bend\"")));
    }
    KhProbDefData probDef;
    KtMessageList messages;
};

TEST_F(KhKeyedSysVarFloatsTest, ConfigureNamesVariablesByDescriptionAndWarnsAboutUnknownOnes) {
    KhProject project;
    // The unknown variable comes first, so the known one must still be taken after a warning and
    // end up at index 0.
    project.lowerLimitCurves.append(sysVarRecord("Elbow", {floatKey(1, 0.0f)}));
    project.lowerLimitCurves.append(sysVarRecord("Knee \"bend\"", {floatKey(1, -1.0f)}));
    project.guideWeightCurves.append(sysVarRecord("Hip tx", {floatKey(2, 3.0f)}));
    project.guideValueCurves.append(sysVarRecord("Wrist", {floatKey(2, 3.0f)}));
    project.upperLimitCurves.append(sysVarRecord("Hip tx", {}));

    KhKeyedSysVarFloats values;
    values.configureFromProject(probDef, project, &messages);
    std::vector<std::string> texts = testsupport::messageTexts(messages); // newest first
    ASSERT_EQ(texts.size(), 2u);
    // The whole text is compared, so the spelling here has to follow the message exactly as it is
    // produced.
    EXPECT_EQ(texts[1], "Unable to configure lower limit keys for system variable Elbow because "
                        "it is not in the problem defintiion.");
    EXPECT_EQ(texts[0], "Unable to configure guide value keys for system variable Wrist because "
                        "it is not in the problem defintiion.");
    // first() is the newest message, the one about Wrist; an unknown variable is a warning and
    // does not stop the rest.
    EXPECT_FALSE(messages.first()->isError());

    const auto& lower = values.list(KhKeyedSysVarFloats::LowerLimit);
    ASSERT_EQ(lower.count(), 1);
    EXPECT_EQ(lower[0].id, 2);
    EXPECT_FLOAT_EQ(KhEvaluateAtFrame(lower[0].curve, 1), -1.0f);
    ASSERT_EQ(values.list(KhKeyedSysVarFloats::GuideWeight).count(), 1);
    EXPECT_EQ(values.list(KhKeyedSysVarFloats::GuideWeight)[0].id, 1);
    EXPECT_EQ(values.list(KhKeyedSysVarFloats::GuideValue).count(), 0);
    // A record without keys is kept as an entry whose curve has none.
    ASSERT_EQ(values.list(KhKeyedSysVarFloats::UpperLimit).count(), 1);
    EXPECT_EQ(values.list(KhKeyedSysVarFloats::UpperLimit)[0].curve.keyCount(), 0);

    // An empty project list empties a list configured before.
    values.configureFromProject(probDef, KhProject(), &messages);
    // Every property is checked, since configuring replaces all the lists and does not add to
    // them.
    for (int p = 0; p < KhKeyedSysVarFloats::PropertyCount; ++p)
        EXPECT_EQ(values.properties[p].count(), 0) << "property " << p;
}

TEST_F(KhKeyedSysVarFloatsTest, EachStoreFillsOnlyItsOwnPropertyWithDescriptions) {
    KhKeyedSysVarFloats values;
    KhKeyedSysVarFloat known;
    known.id = 2;
    KhSetKeyAtFrame(known.curve, 6, KT_TANGENT_SPLINE, 0.75f);
    KhKeyedSysVarFloat unknown = known;
    unknown.id = 9;
    values.list(KhKeyedSysVarFloats::UpperLimitWeight).append(known);
    values.list(KhKeyedSysVarFloats::UpperLimitWeight).append(unknown);
    values.list(KhKeyedSysVarFloats::LowerLimit).append(known);

    KhProject project;
    // LowerLimit also holds an entry, but only the named property may reach the project.
    values.storeInProject(KhKeyedSysVarFloats::UpperLimitWeight, probDef, project);
    EXPECT_EQ(project.lowerLimitCurves.count(), 0);
    ASSERT_EQ(project.upperLimitWeightCurves.count(), 2);
    EXPECT_EQ(str(project.upperLimitWeightCurves[0].description), "Knee \"bend\"");
    // A variable the problem definition lacks is written with an empty description.
    EXPECT_FALSE(project.upperLimitWeightCurves[1].description.isNull());
    EXPECT_EQ(str(project.upperLimitWeightCurves[1].description), "");
    std::ostringstream written;
    KhProject::writeSysVarCurves(written, KtStr("UPPER_LIMIT_WEIGHT_FCURVE"),
                                 project.upperLimitWeightCurves);
    // An empty description is still written, as a pair of quotes.
    EXPECT_NE(written.str().find("SYS_VAR_DESCRIPTION: \"\"\n"), std::string::npos)
        << written.str();
    ASSERT_EQ(project.upperLimitWeightCurves[0].keys.count(), 1);
    EXPECT_TRUE(project.upperLimitWeightCurves[0].keys[0] == floatKey(6, 0.75f));
    EXPECT_EQ(str(project.changes), "System variable upper limit weight fcurves");

    struct Store {
        KhKeyedSysVarFloats::Property property;
        // Points into project, so a store that goes to another list leaves this one's count at 0.
        const KhProject::SysVarCurveList* member;
    };
    const Store stores[] = {
        {KhKeyedSysVarFloats::LowerLimit, &project.lowerLimitCurves},
        {KhKeyedSysVarFloats::UpperLimit, &project.upperLimitCurves},
        {KhKeyedSysVarFloats::GuideValue, &project.guideValueCurves},
        {KhKeyedSysVarFloats::LowerLimitWeight, &project.lowerLimitWeightCurves},
        {KhKeyedSysVarFloats::GuideWeight, &project.guideWeightCurves}};
    for (const Store& s : stores) {
        // A fresh holder with one filled property; the stores all go into the same project, and
        // each must leave a single record in its own list.
        KhKeyedSysVarFloats one;
        one.list(s.property).append(known);
        one.storeInProject(s.property, probDef, project);
        ASSERT_EQ(s.member->count(), 1) << "property " << s.property;
        EXPECT_EQ((*s.member)[0].keys.count(), 1);
    }
}

// ---- Marker positions: acquire, release and single-key edits ----

TEST(KhKeyedMarkerPointsTest, AcquireAppendsMissingEntriesAndReleaseRemovesTheEmptyOnes) {
    KhKeyedMarkerPoints points;
    // The result has one pointer per requested id, in that order, so the repeated 5 gives the same
    // pointer twice while only one entry is made.
    KtDArray<KhKeyedMarkerPoint*> got = points.acquire(ids({5, 7, 5}));
    ASSERT_EQ(got.count(), 3);
    ASSERT_EQ(points.entries.count(), 2);
    EXPECT_EQ(got[0], got[2]);
    // The first pointer must still match after the entry for 7 was appended, so an append that
    // moves the list must not leave old pointers in the result.
    EXPECT_EQ(got[0], &points.entries[0]);
    EXPECT_EQ(got[1], &points.entries[1]);
    EXPECT_EQ(got[1]->id, 7);
    EXPECT_EQ(points.find(7), got[1]);
    EXPECT_EQ(points.find(6), nullptr);

    // Neither marker got a key, so both entries go, and the holder is idle again.
    points.release(ids({5, 7}));
    EXPECT_EQ(points.entries.count(), 0);
    EXPECT_EQ(points.acquiredIds.count(), 0);
    EXPECT_EQ(points.find(5), nullptr);
}

TEST(KhKeyedMarkerPointsTest, ReleaseKeepsKeyedEntriesAndTheOrderOfTheRest) {
    KhKeyedMarkerPoints points;
    for (int id : {1, 2, 3, 4})
        points.setKey(id, 10, KtPoint(float(id), 0, 0));
    // Markers 9 and 8 are new and appended after the four keyed ones; 2 exists and is reused,
    // which makes six entries.
    KtDArray<KhKeyedMarkerPoint*> got = points.acquire(ids({9, 2, 8}));
    ASSERT_EQ(points.entries.count(), 6);
    points.setKey(2, 20, KtPoint(5, 5, 5)); // acquired: the key is set
    points.setKey(3, 20, KtPoint(5, 5, 5)); // not acquired: nothing happens
    points.removeKey(2, 10);                // acquired state: nothing happens
    EXPECT_EQ(got[1]->curve.keyCount(), 2);
    EXPECT_EQ(points.entries[2].curve.keyCount(), 1);

    // Id 2 is left out of the release, yet marker 3 can be edited below, so a release ends the
    // hold as a whole.
    points.release(ids({9, 8}));
    ASSERT_EQ(points.entries.count(), 4);
    // Removing 9 and 8 must leave the rest in place, ids 1 to 4 at indexes 0 to 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points.entries[i].id, i + 1);
    // Released: a key of any marker can be set again.
    points.setKey(3, 20, KtPoint(5, 5, 5));
    EXPECT_EQ(points.entries[2].curve.keyCount(), 2);
}

TEST(KhKeyedMarkerPointsTest, SetKeyAndRemoveKeyOnAnIdleHolder) {
    KhKeyedMarkerPoints points;
    points.setKey(9, 12, KtPoint(1, 2, 3));
    ASSERT_EQ(points.entries.count(), 1);
    EXPECT_EQ(points.entries[0].id, 9);
    EXPECT_EQ(points.entries[0].curve.keyCount(), 1);
    // An edit on an idle holder leaves no id held.
    EXPECT_EQ(points.acquiredIds.count(), 0);

    points.removeKey(9, 11); // no key there: the entry stays
    EXPECT_EQ(points.entries.count(), 1);
    points.removeKey(4, 12); // no entry: none is left behind
    EXPECT_EQ(points.entries.count(), 1);
    // Taking the last key away removes the entry too, so no marker without keys stays behind.
    points.removeKey(9, 12);
    EXPECT_EQ(points.entries.count(), 0);
}

TEST(KhKeyedMarkerPointsTest, AssignmentCopiesEntriesButKeepsTheAcquiredIds) {
    KhKeyedMarkerPoints a, b;
    b.setKey(3, 1, KtPoint(1, 1, 1));
    a.acquire(ids({6}));
    // Only the entries are taken over: the one made for 6 is gone, but the target still holds id 6
    // and stays in its acquired state.
    a = b;
    ASSERT_EQ(a.entries.count(), 1);
    EXPECT_EQ(a.entries[0].id, 3);
    ASSERT_EQ(a.acquiredIds.count(), 1);
    EXPECT_EQ(a.acquiredIds[0], 6);
    // The copy owns its curve.
    b.entries[0].curve.addKey(KT_TANGENT_SPLINE, 2.0f, KtPoint());
    EXPECT_EQ(a.entries[0].curve.keyCount(), 1);
}

TEST(KhKeyedMarkerPointsTest, AnEditBetweenAcquireAndReleaseReachesTheProject) {
    KhProject project;
    KhProject::MarkerPropertyFCurve<KtPoint> record;
    record.markerId = 2;
    PointKey key;
    key.frameId = 3;
    key.value = KtPoint(1, 1, 1);
    record.keys.append(key);
    project.markerLocalCurves.append(record);

    KhKeyedMarkerPoints points;
    points.setFromProject(project);
    // Marker 2 comes from the project; 6 and 7 are appended behind it, which is why 6 is record 1
    // below.
    points.acquire(ids({2, 6, 7}));
    points.setKey(6, 4, KtPoint(0, 1, 2));
    points.release(ids({2, 6, 7}));
    points.storeInProject(project);

    // Marker 7 was acquired but got no key: it leaves no record behind.
    ASSERT_EQ(project.markerLocalCurves.count(), 2);
    EXPECT_TRUE(project.markerLocalCurves[0] == record);
    EXPECT_EQ(project.markerLocalCurves[1].markerId, 6);
    ASSERT_EQ(project.markerLocalCurves[1].keys.count(), 1);
    EXPECT_EQ(project.markerLocalCurves[1].keys[0].frameId, 4);
    EXPECT_FLOAT_EQ(project.markerLocalCurves[1].keys[0].value.z, 2.0f);
}

} // namespace
