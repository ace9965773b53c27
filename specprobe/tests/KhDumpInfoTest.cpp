// The info dump: value forms, expressions, transform lists and the records written for loaded
// data held in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "probdata/tests/KhPDDTestUtil.h"
#include "specprobe/KhDumpInfo.h"
#include "specprobe/KhInfoData.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Checks the text the KhDump functions produce, first for single values, expressions and transform
// lists, then for whole records from KhInfoData objects built by hand. Output has three channels:
// the record stream and the message stream, which dump() returns together, and the process's
// stderr, where the warning for an unknown transform id goes, so tests capture it around the call.
// Most expectations are literal text; the general format and the body transform lists are instead
// compared with a second way of computing them. The last test times dumps of two sizes against
// each other.
typedef KhScaleDefData::ScaleFloat SF;

using testsupport::str;

// A combination carries a negative code, minus the number of terms plus one: no terms give -1, two
// terms give -3. Positive codes name a single scale variable, and the code must agree with the
// length of terms.
KhScaleDefData::Mapping scaleCombination(SF constant, std::vector<std::pair<int, SF>> terms) {
    KhScaleDefData::Mapping m;
    m.code = -int(terms.size() + 1);
    m.constant = constant;
    for (auto& t : terms)
        m.terms.append(KhScaleDefData::MappingTerm{t.first, t.second});
    return m;
}

// The record stream and the message stream are kept apart so that a warning landing among the
// records fails a test.
struct Dump {
    std::string out, err;
};

Dump dump(const KhInfoData& data) {
    std::ostringstream out, err;
    KhDumpInfo(out, err, data);
    return {out.str(), err.str()};
}

// A final newline gives no extra empty entry, so the size of the result is the number of records.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
        out.push_back(line);
    return out;
}

// Six significant digits are kept, so 123456789 becomes 1.23457e+08, and negative zero keeps its
// sign.
TEST(KhDumpValues, RealsAsPrintfGeneralFormat) {
    const std::pair<float, const char*> cases[] = {
        {1, "1"},
        {0.5f, "0.5"},
        {1e-05f, "1e-05"},
        {-0.0f, "-0"},
        {123456789.0f, "1.23457e+08"},
        {0.1f, "0.1"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {std::nanf(""), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(KhDumpReal(c.first)), c.second);
    EXPECT_EQ(str(KhDumpVector(KtPoint(1, -2.5f, 0))), "(1 -2.5 0)");
}

// The reference for KhDumpReal: precision 6 in general format, as printf's %g gives. The value is
// widened to double first, as a float passed to printf is. to_chars writes no terminating zero, so
// the string is built from the end pointer it returns.
std::string generalFormat(float value) {
    char buffer[64];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general, 6);
    return std::string(buffer, r.ptr);
}

// memcpy copies the pattern unchanged, so NaN payloads and subnormals can be made without breaking
// the aliasing rules.
float fromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The reals are laid out digit by digit; every float must still give the bytes of the
// library's general format: carries into a seventh digit, exact halves, the powers of ten
// where the layout changes, subnormals and the ends of the range.
TEST(KhDumpValues, RealsGiveTheGeneralFormatForEveryKindOfFloat) {
    // Hand-picked edges. 999999.5 is exactly representable and rounds up to a seventh digit,
    // giving 1e+06, while 999999.4 stays 999999. 0.0001 is the last power of ten in plain layout;
    // 0.00001 is written 1e-05.
    std::vector<float> values = {
        999999.5f,    999999.4f,  9999995.0f,  0.0001f,    0.00001f, 0.000099999f,  99999.95f,
        100000.0f,    999999.0f,  1000000.0f,  1234567.0f, 0.5f,     2.5e-7f,       1.0000005f,
        1e-20f,       9.99e-21f,  1e18f,       1.1e18f,    9.99e17f, 3.4028235e38f, 1.4e-45f,
        1.17549e-38f, 8388608.5f, 16777216.0f, 0.1f,       0.3f,     123.4565f,     0.001234565f,
    };
    // Puts values just beside each power of ten, where rounding may or may not carry. The ends are
    // meant to leave the normal range: at exponent 38 the factor 5 already overflows to infinity,
    // and the smallest exponents give subnormals.
    for (int exponent = -45; exponent <= 38; ++exponent)
        for (float mantissa : {1.0f, 9.999995f, 9.9999949f, 5.0f})
            values.push_back(mantissa * std::pow(10.0f, float(exponent)));
    // A walk through the bit patterns that visits every exponent and many mantissas.
    for (uint64_t bits = 0; bits < (uint64_t(1) << 32); bits += 40009)
        values.push_back(fromBits(uint32_t(bits)));
    // The walk above supplies over 100,000 values, so one systematic error could flood the log.
    // Only the first ten mismatches are printed, while the count covers them all.
    int wrong = 0;
    for (float v : values) {
        // Negating flips the sign bit, so zero, infinity and NaN are compared in both signs too.
        for (float value : {v, -v}) {
            const std::string got = str(KhDumpReal(value));
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            // The order of the two conditions matters: wrong is raised only after a mismatch, and
            // goes on rising past ten.
            if (got != generalFormat(value) && ++wrong <= 10)
                ADD_FAILURE() << "bits " << std::hex << bits << ": " << got << " instead of "
                              << generalFormat(value);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A zero constant is left out, even when no term follows, which leaves an empty text; negative
// zero counts as zero. A factor of one is dropped. The plus sign is written before negative
// factors as well, hence 1+-2*v3. NaN equals neither zero nor one, so it is written in both
// places.
TEST(KhDumpValues, FloatExpressions) {
    const std::pair<KhBasicVarMapping<float>, const char*> cases[] = {
        {singleMapping(0), "<null>"},
        {singleMapping(12), "v12"},
        {combination(90, {}), "90"},
        {combination(0, {}), ""},
        {combination(0, {{4, 1}, {5, 0.5f}}), "v4+0.5*v5"},
        {combination(1, {{3, -2}}), "1+-2*v3"},
        {combination(-0.0f, {{2, 1}}), "v2"},
        {combination(std::nanf(""), {{2, std::nanf("")}}), "nan+nan*v2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(KhDumpExpression(c.first, 'v')), c.second);
}

// The third argument of SF is the number after the m, and 0 there gives a plain number. SF(0,
// 0.5f, 0) prints as 0 because its second part does not show without a measurement, yet the
// constant is still written, unlike the plain zero before s1.
TEST(KhDumpValues, ScaleNumberExpressions) {
    KhScaleDefData::Mapping var;
    var.code = 3;
    const std::pair<KhScaleDefData::Mapping, const char*> cases[] = {
        {var, "s3"},
        {scaleCombination(SF(0), {{1, SF(1)}}), "s1"},
        // A measured constant is never zero or one, whatever its value field.
        {scaleCombination(SF(0, 0, 2), {{1, SF(1, 0, 1)}}), "[m2 0]+[m1 1]*s1"},
        {scaleCombination(SF(0, 0.5f, 0), {}), "0"},
        {scaleCombination(SF(2.5f), {{2, SF(0, 0.25f, 4)}}), "2.5+[m4 + 0.25]*s2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(KhDumpExpression(c.first, 's')), c.second);
    // A zero second part is dropped inside the brackets. In the cases above a zero first part is
    // dropped only when the second is not zero: [m4 + 0.25], but [m2 0].
    EXPECT_EQ(str(KhDumpScaleNumber(SF(1.5f, 0, 2))), "[m2 1.5]");
}

TEST(KhDumpValues, TransformListsNameEachEntryByItsOwnMapping) {
    // Mappings are stored by transform id; the list follows the transform order.
    KtArray<int> order;
    // The mapping of transform id n sits at index n - 1. Position 3 of this order holds id 6, so
    // rz must take mappings[5]; using the position as index would wrongly give rz=90. Ids 2, 3 and
    // 5 have null mappings and are left out of the list.
    order.resize(6);
    const int ids[] = {1, 2, 3, 6, 5, 4};
    for (int i = 0; i < 6; ++i)
        order[i] = ids[i];
    KtArray<KhBasicVarMapping<float>> mappings;
    mappings.resize(6);
    mappings[0] = singleMapping(3);
    mappings[3] = combination(90, {});
    mappings[5] = combination(0, {{4, 1}, {5, 0.5f}});
    KtDArray<ValueSpec> list;
    KhDumpMappedTransforms(list, order, mappings, 'v');
    EXPECT_EQ(str(KhDumpTransformList(list)), "(tx=v3 rz=v4+0.5*v5 rx=90)");

    KtDArray<ValueSpec> empty;
    EXPECT_EQ(str(KhDumpTransformList(empty)), "()");
}

TEST(KhDumpValues, UnknownTransformIdIsNamedUnknownWithAWarning) {
    KtArray<int> order;
    order.resize(6);
    // Id 7 has no slot of its own among the six mappings. It stands at position 5, and the
    // expected text shows it taking the mapping stored at that index.
    const int ids[] = {1, 2, 3, 4, 5, 7};
    for (int i = 0; i < 6; ++i)
        order[i] = ids[i];
    KtArray<KhBasicVarMapping<float>> mappings;
    mappings.resize(6);
    mappings[5] = singleMapping(2);
    KtDArray<ValueSpec> list;
    // This warning goes to the process's stderr, as KhDumpMappedTransforms is given no message
    // stream. Capture has to begin before the call.
    testing::internal::CaptureStderr();
    KhDumpMappedTransforms(list, order, mappings, 'v');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid transform_id 7\n");
    EXPECT_EQ(str(KhDumpTransformList(list)), "(unknown=v2)");
}

// The angles are not passed to the dump; it has to recover them from the rotation matrix.
// Components equal to zero are left out, and a NaN translation is not equal to zero, so it is
// written.
TEST(KhDumpValues, BaseTransforms) {
    struct Case {
        KtPoint translation;
        float rx, ry, rz;
        const char* expected;
    };
    const Case cases[] = {
        {KtPoint(0, 0, 0), 0, 0, 0, "()"},
        {KtPoint(0, 10, 0), 0, 0, 0, "(ty=10)"},
        {KtPoint(1, 2, 3), 0.5f, 0, 0, "(tx=1 ty=2 tz=3 rx=0.5)"},
        {KtPoint(0, 0, 0), 0, 0, 0.25f, "(rz=0.25)"},
        {KtPoint(0, 0, 0), 0, -0.5f, 0, "(ry=-0.5)"},
        {KtPoint(std::nanf(""), 0, 0), 0, 0, 0, "(tx=nan)"},
    };
    for (const Case& c : cases) {
        KtMatrix3 rotation;
        const float angles[3] = {c.rx, c.ry, c.rz};
        // Axis numbers for the Euler conversion, x then y then z. The cases turn about one axis at
        // most, so each expected angle is simply the one put in.
        const int xyz[3] = {1, 2, 3};
        KtEulerToMatrix3(rotation, angles, xyz);
        KtDArray<ValueSpec> list;
        KhDumpBaseTransform(list, c.translation, rotation);
        EXPECT_EQ(str(KhDumpTransformList(list)), c.expected);
    }
}

// A small loaded problem: three variables, two bodies, markers of both dumped kinds.
KhInfoData problem() {
    KhInfoData data;
    KhProbDefData& pd = data.probDef;
    pd.sysVars.append(new KhPDDSysVar(1, KtStr("Hip")));
    // An empty slot in the array, which the dump must pass over without writing a record.
    pd.sysVars.append(nullptr);
    // An empty description leaves the whole field out.
    pd.sysVars.append(new KhPDDSysVar(2, KtStr()));
    // Quotes inside a description are written as they are, without escaping.
    pd.sysVars.append(new KhPDDSysVar(3, KtStr("Knee \"bent\"")));

    // Id 0 and the parent ReferenceSystemZero are both left out of the record. setTransformMapping
    // takes the transform id, counted from 1, so 3 is tz.
    KhPDDBodyMap* pelvis = pd.addBodyMap(KtStr("Pelvis"), KtStr("ReferenceSystemZero"), 0);
    pelvis->setTransformMapping(3, singleMapping(1));
    KhPDDBodyMap* thigh = pd.addBodyMap(KtStr("Thigh"), KtStr("Pelvis"), -1);
    // Type 1 is written as the word twist and brings the length and direction fields with it; type
    // 2 of the next body is written as a number.
    thigh->type = 1;
    KhPDDBodyMap* ghost = pd.addBodyMap(KtStr("Ghost"), KtStr("Pelvis"), 7);
    ghost->type = 2;
    // A combination without terms is not a null mapping: the transform is listed with nothing
    // after the sign, as ry=. Ghost gets no body in the body definition, which causes the first
    // expected warning.
    ghost->setTransformMapping(5, combination(0, {}));

    KhBodyDefData& bd = data.bodyDef;
    KhBDBody b;
    b.name = "Pelvis";
    bd.addBody(b);
    b.name = "Thigh";
    // The same object b is filled further for each body, so the second Thigh has this translation
    // too. Only its length of 9 instead of 0.4 would show that the wrong one was used.
    b.base.setTranslation(KtPoint(0, -0.5f, 0));
    b.typeOneLength = 0.4f;
    b.typeOneDirection[1] = -1;
    bd.addBody(b);
    b.name = "Thigh"; // a later body of the same name is not used
    b.typeOneLength = 9;
    bd.addBody(b);

    KhPDDRealMarker real;
    real.id = 1;
    real.body = "Pelvis";
    real.weight = 1;
    pd.addRealMarker(real);
    real.id = 2;
    // A marker on ReferenceSystemZero is written without a body field.
    real.body = "ReferenceSystemZero";
    real.weight = 0.5f;
    pd.addRealMarker(real);
    // Marker 5 keeps the weight 0.5 set for marker 2. It gets no entry in the body definition, so
    // its record has no local position and a warning is expected.
    real.id = 5;
    real.body = "Thigh";
    pd.addRealMarker(real);
    bd.addRealMarker(KhBDMarker(1, 0.1f, 0, 0));
    bd.addRealMarker(KhBDMarker(2, 0, 0.2f, 0));
    // Marker 3 is found among the artificial markers, the first entry of an id winning.
    KhPDDArtificialMarker pair;
    pair.id = 3;
    pair.secondId = 4;
    pair.body = "Pelvis";
    pair.secondBody = "Thigh";
    pair.weight = 2;
    pd.addArtificialMarker(pair);
    // Both markers of the pair carry id 3, so id 4 has no position to be found. Its record then
    // lacks the local field, and no warning is expected for it.
    bd.addArtificialPair(KhBDMarker(3, 1, 1, 1), KhBDMarker(3, 9, 9, 9));

    KhSysVarLimit limit(1);
    // The mode selects the limits that are written: 3 gives both, 1 the upper one only, 0 neither.
    limit.mode = 3;
    limit.lower = -1;
    limit.upper = 2;
    limit.upperWeight = 0.5f;
    limit.upperWeightGiven = true;
    limit.guideValue = 5;
    // A guide weight of zero suppresses the guide, so the value 5 must not appear.
    limit.guideWeight = 0;
    data.limits.addLimit(limit);
    KhSysVarLimit second(3);
    // Neither limit is written in mode 0, so the 4 stays out, but the lower weight still appears
    // because it is marked as given.
    second.mode = 0;
    second.lower = 4;
    second.lowerWeight = 0.25f;
    second.lowerWeightGiven = true;
    second.guideValue = 0.5f;
    // NaN is not zero, so guide and guide_weight are both written here.
    second.guideWeight = std::nanf("");
    data.limits.addLimit(second);
    KhSysVarLimit shadowed(3); // a second record of one id is not used
    shadowed.mode = 3;
    data.limits.limits.append(new KhSysVarLimit(shadowed));
    return data;
}

TEST(KhDumpInfo, ProblemRecordsAndTheirWarnings) {
    KhInfoData data = problem();
    testing::internal::CaptureStderr();
    Dump d = dump(data);
    // The warnings about missing bodies and markers belong to the message stream, and nothing may
    // reach stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const char* expected =
        "sys_var v1 description=\"Hip\" lower_limit=-1 upper_limit=2 upper_limit_weight=0.5\n"
        "sys_var v2\n"
        "sys_var v3 description=\"Knee \"bent\"\" lower_limit_weight=0.25 guide=0.5 "
        "guide_weight=nan\n"
        "body Pelvis transforms=(tz=v1)\n"
        "body Thigh id=-1 parent=\"Pelvis\" type=twist base_transform=(ty=-0.5) twist_length=0.4 "
        "twist_direction=(0 -1 0)\n"
        "body Ghost id=7 parent=\"Pelvis\" type=2 transforms=(ry=)\n"
        "real_marker id=1 body=Pelvis weight=1 local=(0.1 0 0)\n"
        "real_marker id=2 weight=0.5 local=(0 0.2 0)\n"
        "real_marker id=5 body=Thigh weight=0.5\n"
        "artificial_pair id=3 other_id=4 weight=2\n"
        "artificial_marker id=3 body=Pelvis local=(1 1 1)\n"
        "artificial_marker id=4 body=Thigh\n";
    EXPECT_EQ(d.out, expected);
    EXPECT_EQ(d.err, "Body Ghost is missing in the unscaled body def\n"
                     "Marker 5 is not in the unscaled bodydef.\n");
}

// Ids far apart or below zero are found as well as small dense ones, the first record of an
// id still winning.
TEST(KhDumpInfo, RecordsOfScatteredIdsAreFound) {
    KhInfoData data;
    KhProbDefData& pd = data.probDef;
    for (int id : {-4, 7, 2000000000})
        pd.sysVars.append(new KhPDDSysVar(id, KtStr()));
    // The upper limit numbers the records 1, 2, 3 as they are added, so the output tells which was
    // used: v-4 must show 1, not 2. Variable 7 has no limit and gets a bare record.
    for (int id : {-4, -4, 2000000000}) {
        KhSysVarLimit limit(id);
        limit.mode = 1;
        limit.upper = float(data.limits.limits.count() + 1);
        data.limits.limits.append(new KhSysVarLimit(limit));
    }
    KhPDDRealMarker real;
    real.weight = 1;
    for (int id : {-2, 1500000000, 9}) {
        real.id = id;
        pd.addRealMarker(real);
    }
    // The body definition lists the markers in another order than the problem definition and holds
    // id -2 twice, with x as 2 and then 3. Id 9 is missing on purpose.
    data.bodyDef.addRealMarker(KhBDMarker(1500000000, 1, 0, 0));
    data.bodyDef.addRealMarker(KhBDMarker(-2, 2, 0, 0));
    data.bodyDef.addRealMarker(KhBDMarker(-2, 3, 0, 0));
    testing::internal::CaptureStderr();
    Dump d = dump(data);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.out, "sys_var v-4 upper_limit=1\n"
                     "sys_var v7\n"
                     "sys_var v2000000000 upper_limit=3\n"
                     "real_marker id=-2 weight=1 local=(2 0 0)\n"
                     "real_marker id=1500000000 weight=1 local=(1 0 0)\n"
                     "real_marker id=9 weight=1\n");
    EXPECT_EQ(d.err, "Marker 9 is not in the unscaled bodydef.\n");
}

// Bodies looked up out of the body definition's order are found too, and the first body of
// a name wins also where the one after the body found last has that name.
TEST(KhDumpInfo, BodiesAreFoundInAnyOrderTheFirstOfANameWinning) {
    KhInfoData data;
    KhBodyDefData& bd = data.bodyDef;
    KhBDBody b;
    // The y translation marks each body, so base_transform shows which entry a lookup returned;
    // the second A, with 9, must never be seen.
    for (const auto& body : {std::make_pair("A", 1.0f), std::make_pair("B", 2.0f),
                             std::make_pair("A", 9.0f), std::make_pair("C", 3.0f)}) {
        b.name = body.first;
        b.base.setTranslation(KtPoint(0, body.second, 0));
        bd.addBody(b);
    }
    // After B is found at index 1, the entry next to it is the second A. A lookup that tries the
    // next entry first must still return the A at index 0. The repeated B and A check this again
    // after a miss and a jump to C.
    for (const char* name : {"B", "A", "Z", "C", "B", "A"})
        data.probDef.addBodyMap(KtStr(name), KtStr("ReferenceSystemZero"), 0);
    testing::internal::CaptureStderr();
    Dump d = dump(data);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.out, "body B base_transform=(ty=2)\n"
                     "body A base_transform=(ty=1)\n"
                     "body Z\n"
                     "body C base_transform=(ty=3)\n"
                     "body B base_transform=(ty=2)\n"
                     "body A base_transform=(ty=1)\n");
    EXPECT_EQ(d.err, "Body Z is missing in the unscaled body def\n");
}

// A body record's transform lists are the list forms of its base and its mappings, with the
// warning of an unknown transform id, in every order and rotation.
TEST(KhDumpInfo, BodyTransformListsAreTheListForms) {
    struct Case {
        std::vector<int> order;
        KtPoint translation;
        float rx, ry, rz;
    };
    // The first case has an identity base, so no base_transform is expected. The last two contain
    // ids outside 1 to 6, and the last has several rotations at once, where the angles read back
    // are not written down by hand.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, KtPoint(0, 0, 0), 0, 0, 0},
        {{1, 2, 3, 6, 5, 4}, KtPoint(1, 2, 3), 0.5f, 0, 0},
        {{6, 5, 4, 3, 2, 1}, KtPoint(0, -0.5f, 0), 0, 0.25f, -0.75f},
        {{1, 2, 3, 4, 5, 7}, KtPoint(std::nanf(""), 0, 0), 0, 0, 0},
        {{7, 7, 3, 9, 5, 4}, KtPoint(0, 0, 1e-05f), 1, 1, 1},
    };
    for (const Case& c : cases) {
        KhInfoData data;
        KhPDDBodyMap* arm = data.probDef.addBodyMap(KtStr("Arm"), KtStr("ReferenceSystemZero"), 0);
        for (int i = 0; i < 6; ++i)
            arm->transformOrder[i] = c.order[size_t(i)];
        // Indexes 2 and 4 stay null, index 1 is an empty combination, and the others have content,
        // so omitted, empty and filled entries meet in each order.
        arm->mappings[0] = singleMapping(3);
        arm->mappings[1] = combination(0, {});
        arm->mappings[3] = combination(90, {});
        arm->mappings[5] = combination(0.5f, {{4, 1}, {5, 0.5f}});
        KtMatrix3 rotation;
        const float angles[3] = {c.rx, c.ry, c.rz};
        const int xyz[3] = {1, 2, 3};
        KtEulerToMatrix3(rotation, angles, xyz);
        KhBDBody body;
        body.name = "Arm";
        body.base.setRotation(rotation);
        body.base.setTranslation(c.translation);
        data.bodyDef.addBody(body);

        // The list functions run under their own capture, which yields the warnings the full dump
        // must repeat exactly, neither dropped nor doubled.
        testing::internal::CaptureStderr();
        KtDArray<ValueSpec> base, transforms;
        KtMatrix3 stored;
        // The rotation is read back from the stored body rather than taken from the local matrix,
        // so the expected angles start from the same stored data as the dump.
        data.bodyDef.bodies[0]->base.getRotation(stored);
        KhDumpBaseTransform(base, data.bodyDef.bodies[0]->base.translation(), stored);
        KhDumpMappedTransforms(transforms, arm->transformOrder, arm->mappings, 'v');
        const std::string listWarnings = testing::internal::GetCapturedStderr();
        std::string expected = "body Arm";
        // An empty list removes the whole field; () never appears in a body record.
        if (base.count() > 0)
            expected += " base_transform=" + str(KhDumpTransformList(base));
        if (transforms.count() > 0)
            expected += " transforms=" + str(KhDumpTransformList(transforms));

        testing::internal::CaptureStderr();
        Dump d = dump(data);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), listWarnings);
        EXPECT_EQ(d.out, expected + "\n");
    }
}

TEST(KhDumpInfo, EmptyScaleDefinitionWritesNoScalingRecords) {
    KhInfoData data;
    EXPECT_EQ(dump(data).out, "");
    // A real count alone is enough to bring out the scaling_params record, which then shows the
    // default weight even though it is zero.
    data.scaleDef.realCount = 5;
    EXPECT_EQ(dump(data).out, "scaling_params scale_real_count=5 default_real_weight=0\n");
}

TEST(KhDumpInfo, ScalingRecordsInOrder) {
    KhInfoData data;
    KhScaleDefData& sd = data.scaleDef;
    sd.realCount = 2;
    sd.defaultRealWeight = 1;
    KhScaleDefData::ScaleVar free;
    // The bounds are left at their defaults, and neither limit is written for them.
    free.name = "Free";
    sd.scalingVars.append(free);
    KhScaleDefData::ScaleVar bounded;
    bounded.name = "Len";
    bounded.description = "Length";
    bounded.lower = SF(-KhScaleDefData::kUnbounded, 0, 1); // measured: not unbounded
    bounded.upper = SF(2);
    sd.scalingVars.append(bounded);
    sd.addRealWeightOverride(2, 0.5f);
    KhScaleDefData::ArtificialWeightOverride_t aw;
    aw.markerId = 3;
    aw.otherMarkerId = 4;
    aw.weight = 0.25f;
    sd.addArtificialWeightOverride(aw);
    KhScaleDefData::LimitOverride_t lo;
    lo.sysVarId = 4;
    // An unbounded plain number means no limit and is left out, in contrast to the measured one
    // above.
    lo.lower = SF(-KhScaleDefData::kUnbounded);
    lo.upper = SF(1.5f, 0, 2); // a scale factor form: constant part 0, always written
    sd.addLimitOverride(lo);

    KhScaleDefData::BodyParams_t bp;
    bp.bodyName = "Thigh";
    bp.firstAxis = KtPoint(0, -1, 0);
    bp.secondAxis = KtPoint(1, 0, 0);
    bp.thirdAxis = KtPoint(0, 0, 1);
    // Scaling i belongs to axis i. The third mapping stays null, which still gives a record for
    // its direction, only without a value.
    bp.scalings[0].code = 1;
    bp.scalings[1] = scaleCombination(SF(1), {{2, SF(-2)}});
    sd.addBodyScaling(bp);

    KhScaleDefData::TempData_t t;
    t.id = 3;
    t.x = SF(0.5f);
    t.y = SF(0, 0.25f, 1);
    t.bodyName = "Shank";
    // A relative body equal to the body itself is left out; the second marker, relative to Thigh,
    // shows the field.
    t.relativeBodyName = "Shank";
    t.weight = 1;
    sd.addTemp(t);
    t.id = 4;
    t.relativeBodyName = "Thigh";
    sd.addTemp(t);

    KhScaleDefData::PositionConst_t pc;
    pc.bodyName = "Head";
    // The parent GLOBAL is not written.
    pc.parentName = "GLOBAL";
    const int order[6] = {1, 2, 3, 6, 5, 4};
    for (int i = 0; i < 6; ++i)
        pc.transformOrder[i] = order[i];
    // Indexed by transform id as for bodies: index 0 is tx and index 5 is rz, so codes 2 and 1
    // give (tx=s2 rz=s1).
    pc.mappings[0].code = 2;
    pc.mappings[5].code = 1;
    sd.positionConstraints.append(pc);
    // The same object now becomes the constraint of the Sit pose. Both codes go back to 0 so that
    // its record has no transforms field but a local position and a base transform.
    pc.parentName = "Spine";
    pc.localPosition = KtPoint(0, 0.1f, 0);
    pc.baseTranslation = KtPoint(0, 0.4f, 0);
    pc.mappings[0].code = 0;
    pc.mappings[5].code = 0;
    KhScaleDefData::GlobalConst_t gc;
    gc.bodyName = "Spine";
    // The vectors are written as unit directions and the weight is the product of their lengths: 2
    // times 3 gives 6.
    gc.local = KtPoint(0, 0, 2);
    gc.global = KtPoint(3, 0, 0);
    sd.globalConstraints.append(gc);

    KhScaleDefData::Pose_t* stand = new KhScaleDefData::Pose_t;
    stand->name = "Stand";
    sd.poses.append(stand);
    // A null pose between two real ones must be skipped without a record.
    sd.poses.append(nullptr);
    KhScaleDefData::Pose_t* sit = new KhScaleDefData::Pose_t;
    sit->name = "Sit";
    lo.sysVarId = 1;
    lo.lower = SF(0, 0.5f, 1);
    // Unbounded above, so only the lower limit is expected for this override.
    lo.upper = SF(KhScaleDefData::kUnbounded);
    sit->limitOverrides.append(lo);
    sit->positionConstraints.append(pc);
    // A zero vector has no direction: dividing by its length gives NaN components, and the weight
    // becomes 2 times 0.
    gc.global = KtPoint(0, 0, 0);
    sit->globalConstraints.append(gc);
    sd.poses.append(sit);

    // The order is part of the check. Outside poses the position constraints come before the
    // vector constraints; within a pose the vector constraints come first, although the test adds
    // them last.
    std::vector<std::string> expected = {
        "scaling_var s1 name=Free",
        "scaling_var s2 name=Len description=\"Length\" lower_limit=[m1 -3.40282e+38] "
        "upper_limit=2",
        "scaling_params scale_real_count=2 default_real_weight=1",
        "scaling_real_weight_override marker_id=2 weight=0.5",
        "scaling_artificial_weight_override marker_id=3 other_marker_id=4 weight=0.25",
        "scaling_sys_var_limit_override sys_var=v4 upper_limit=[m2 1.5]",
        "body_scaling_transform body=Thigh direction=(0 -1 0) value=s1",
        "body_scaling_transform body=Thigh direction=(1 0 0) value=1+-2*s2",
        "body_scaling_transform body=Thigh direction=(0 0 1)",
        "temp_marker id=3 body=Shank weight=1 local=(0.5 [m1 + 0.25] 0)",
        "temp_marker id=4 body=Shank relative_body=Thigh weight=1 local=(0.5 [m1 + 0.25] 0)",
        "scaling_position_constraint body=Head weight=1 transforms=(tx=s2 rz=s1)",
        "scaling_vector_constraint body=Spine local_direction=(0 0 1) global_direction=(1 0 0) "
        "weight=6",
        "scaling_pose Stand",
        "scaling_pose Sit",
        "scaling_sys_var_limit_override pose=Sit sys_var=v1 lower_limit=[m1 + 0.5]",
        "scaling_vector_constraint pose=Sit body=Spine local_direction=(0 0 1) "
        "global_direction=(NAN) weight=0",
        "scaling_position_constraint pose=Sit body=Head parent_body=Spine weight=1 "
        "local=(0 0.1 0) base_transform=(ty=0.4)",
    };
    // A zero vector divided by its length: NaN components, in whichever sign 0 / 0 gives.
    std::vector<std::string> got = lines(dump(data).out);
    // An assertion that ends the test, because the fixed index 16 below is only valid with the
    // full number of lines.
    ASSERT_EQ(got.size(), expected.size());
    std::string& zero = got[16];
    // The back references require the same sign on all three components; a mixed result is left
    // unreplaced and fails the comparison.
    zero = std::regex_replace(zero, std::regex("\\((-?nan) \\1 \\1\\)"), "(NAN)");
    EXPECT_EQ(got, expected);
}

// A problem of n variables with limits, n real markers and n / 10 bodies, all found in the
// other member files. Arrays are sized once so that building it stays cheap.
void largeProblem(KhInfoData& data, int n) {
    KhProbDefData& pd = data.probDef;
    KhBodyDefData& bd = data.bodyDef;
    pd.sysVars.resize(n);
    pd.realMarkers.resize(n);
    bd.realMarkers.resize(n);
    pd.bodyMaps.resize(n / 10);
    bd.bodies.resize(n / 10);
    for (int i = 0; i < n; ++i) {
        pd.sysVars[i] = new KhPDDSysVar(i + 1, KtStr());
        KhSysVarLimit* limit = new KhSysVarLimit(i + 1);
        // Mode 1 writes the upper limit only, giving the short record searched for in the timing
        // test.
        limit->mode = 1;
        limit->upper = 1;
        data.limits.limits.append(limit);
        pd.realMarkers[i] = new KhPDDRealMarker;
        pd.realMarkers[i]->id = i + 1;
        pd.realMarkers[i]->weight = 1;
        bd.realMarkers[i] = new KhBDMarker(i + 1, 0, 0, 0);
    }
    // Body names match in both arrays, so no lookup fails and the message stream stays empty.
    for (int i = 0; i < n / 10; ++i) {
        KtStr name;
        name.format("B%d", i + 1);
        pd.bodyMaps[i] = new KhPDDBodyMap;
        pd.bodyMaps[i]->name = name;
        bd.bodies[i] = new KhBDBody;
        bd.bodies[i]->name = name;
    }
}

// The time covers the dump and the copying of its text into the result, both of which grow with
// the number of records.
double dumpSeconds(const KhInfoData& data, Dump* result) {
    auto start = std::chrono::steady_clock::now();
    *result = dump(data);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every lookup goes through an index, so four times the records take about four times as long;
// a search from the front per record would take sixteen times as long.
TEST(KhDumpInfo, DumpTimeGrowsLinearly) {
    const int n = 20000;
    KhInfoData small, large;
    largeProblem(small, n);
    largeProblem(large, 4 * n);
    Dump d;
    // The best of three runs is kept for each size, which reduces the effect of other load on the
    // machine. The sizes alternate, so a slow spell is less likely to hit only one of them.
    double best[2] = {1e9, 1e9};
    for (int run = 0; run < 3; ++run) {
        best[0] = std::min(best[0], dumpSeconds(small, &d));
        best[1] = std::min(best[1], dumpSeconds(large, &d));
    }
    EXPECT_EQ(d.err, "");
    // d holds the last dump, the large one: 80000 variables, 80000 markers and 8000 bodies make
    // 168000 lines. This makes sure the timed work was really done.
    EXPECT_EQ(lines(d.out).size(), size_t(2 * 4 * n + 4 * n / 10));
    EXPECT_NE(d.out.find("sys_var v80000 upper_limit=1\n"), std::string::npos);
    // The bound of 8 lies between the factor of 4 for linear growth and 16 for quadratic growth,
    // with a factor of two to spare on either side for noise.
    EXPECT_LT(best[1], 8 * best[0]) << best[0] << " s against " << best[1] << " s";
}

} // namespace
