/*
 * Checks the marker classes built on TempMarker: their defaults, cloning, assignment, conversion
 * between kinds, equality, coordinate rounding, binding to scene bodies, pair flags, text dump and
 * drawables. Two tables drive the parameterised tests; a row holds factory functions and the
 * outcome expected for it. Coordinates are rounded by setLocalPosition on the way in, which is why
 * the comparisons on scene bodies use tolerances. The tests on file scenes take raw body pointers
 * from a model that the test itself has to keep alive.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include "EditorTestSupport.h"

using namespace editortest;

namespace {

// A row of the table that the MarkerKinds tests run over. make returns a new marker that the test
// must delete, here through a unique_ptr; fixed and paired say whether assign and copyFrom are
// expected to carry the First Field ID and the pair.
struct Kind {
    const char* name;
    std::function<TempMarker*()> make;
    int typeCode;
    bool fixed;
    bool paired;
};
void PrintTo(const Kind& c, std::ostream* os) {
    *os << c.name;
}

// Temp and Fix share type code 3, so the fixed flag is what tells these two rows apart. Artificial
// and Double are the two rows that carry a pair.
const Kind kinds[] = {
    {"Temp", [] { return new TempMarker; }, 3, false, false},
    {"Fix", [] { return new FixMarker; }, 3, true, false},
    {"Real", [] { return new RealMarker; }, 0, true, false},
    {"Artificial", [] { return new ArtificialMarker; }, 2, true, true},
    {"Double", [] { return new DoubleMarker; }, 1, true, true},
};

class MarkerKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(MarkerKinds, NewMarkerHasTheDefaults) {
    const Kind& k = GetParam();
    std::unique_ptr<TempMarker> m(k.make());
    EXPECT_EQ(m->typeCode(), k.typeCode);
    EXPECT_EQ(m->isFixed(), k.fixed);
    EXPECT_EQ(m->isArtificial(), k.typeCode == 2);
    EXPECT_FALSE(m->positionSet);
    EXPECT_EQ(m->localPosition.x, 3.4028235e38f);
    EXPECT_EQ(m->localPosition.y, 3.4028235e38f);
    EXPECT_EQ(m->localPosition.z, 3.4028235e38f);
    EXPECT_EQ(m->cachedPosition.x, 3.4028235e38f);
    EXPECT_EQ(m->weight, 2.0f);
    EXPECT_EQ(m->scaleId(), 0);
    EXPECT_EQ(MarkerFirstFieldIdOf(*m), 0);
    EXPECT_EQ(MarkerPairOf(*m), nullptr);
    EXPECT_EQ(m->secondarySelection, 0);
    EXPECT_EQ(m->body, nullptr);
    EXPECT_EQ(m->referenceBody, nullptr);
    EXPECT_EQ(m->material, nullptr);
    EXPECT_TRUE(m->geoDrawable.hidden);
    EXPECT_TRUE(m->idDrawable.hidden);
    EXPECT_TRUE(m->geoIdDrawable.hidden);
    EXPECT_EQ(m->geoDrawable.marker, m.get());
    EXPECT_EQ(m->geoIdDrawable.marker, m.get());
}

// The expectations follow the type code and not the fixed and paired flags, because cloning goes
// by type code. Thus the Fix row has fixed true, yet its clone answers false to isFixed and has
// First Field ID 0 instead of 12.
TEST_P(MarkerKinds, CloneIsOfTheSameKindWithNewDrawablesAndNoSecondarySelection) {
    const Kind& k = GetParam();
    std::unique_ptr<TempMarker> m(k.make()), partner(new RealMarker);
    m->setScaleId(7);
    SetMarkerFirstFieldId(*m, 12);
    SetMarkerPair(*m, partner.get());
    m->secondarySelection = 1;
    m->setLocalPosition(KtPoint(1, 2, 3));
    // setLocalPosition has just shown the drawables. Hiding one again gives the clone a mixed
    // state to copy, so neither showing all of them nor hiding all of them could pass.
    m->idDrawable.hidden = true;
    std::unique_ptr<TempMarker> c(CloneMarker(*m));
    ASSERT_NE(c, nullptr);
    // A FixMarker has the temporary marker's type code and comes back as one.
    EXPECT_EQ(c->typeCode(), k.typeCode);
    EXPECT_EQ(c->isFixed(), k.typeCode != 3);
    EXPECT_EQ(c->scaleId(), 7);
    EXPECT_EQ(MarkerFirstFieldIdOf(*c), k.typeCode != 3 ? 12 : 0);
    // The clone of a Double keeps its partner, while an Artificial's clone drops it even though
    // assign carries it.
    EXPECT_EQ(MarkerPairOf(*c), k.typeCode == 1 ? partner.get() : nullptr);
    EXPECT_EQ(c->secondarySelection, 0);
    // A plain memberwise copy would leave these pointers aimed at the source marker, which may be
    // deleted before the clone.
    EXPECT_EQ(c->geoDrawable.marker, c.get());
    EXPECT_EQ(c->idDrawable.marker, c.get());
    EXPECT_EQ(c->geoIdDrawable.marker, c.get());
    EXPECT_FALSE(c->geoDrawable.hidden);
    EXPECT_TRUE(c->idDrawable.hidden);
    EXPECT_EQ(c->localPosition.y, 2.0f);
}

// Two ways to copy are compared: assign leaves the target's own selection flag alone, copyFrom
// sets it to 0. The source is given weight 3.5 and scale id 4, away from the defaults 2 and 0, so
// that a copy that does nothing fails.
TEST_P(MarkerKinds, AssignKeepsTheSecondarySelectionAndCopyFromClearsIt) {
    const Kind& k = GetParam();
    std::unique_ptr<TempMarker> source(k.make()), target(k.make()), partner(new RealMarker);
    source->setScaleId(4);
    source->weight = 3.5f;
    SetMarkerFirstFieldId(*source, 9);
    SetMarkerPair(*source, partner.get());
    source->setLocalPosition(KtPoint(1, 1, 1));
    target->secondarySelection = 1;
    target->assign(*source);
    EXPECT_EQ(target->secondarySelection, 1);
    EXPECT_TRUE(target->geoDrawable.hidden); // drawables are left as they are
    EXPECT_EQ(target->scaleId(), 4);
    EXPECT_EQ(target->weight, 3.5f);
    EXPECT_TRUE(target->positionSet);
    // Unlike cloning, assigning one Fix to another keeps the First Field ID, so this goes by the
    // fixed flag: 9 for four of the rows and 0 for Temp.
    EXPECT_EQ(MarkerFirstFieldIdOf(*target), k.fixed ? 9 : 0);
    EXPECT_EQ(MarkerPairOf(*target), k.paired ? partner.get() : nullptr);
    target->assign(*target);
    EXPECT_EQ(target->scaleId(), 4);

    // A fresh target is needed, because target already holds the source's values and would pass
    // even if copyFrom did nothing.
    std::unique_ptr<TempMarker> other(k.make());
    other->secondarySelection = 1;
    // The non-virtual copyFrom of the marker's own class.
    switch (k.typeCode) {
    // Since copyFrom is not virtual, the static type of the reference decides which one runs; a
    // call through TempMarker& would take the base version. The casts are valid because make built
    // that very class.
    case 0:
        static_cast<RealMarker&>(*other).copyFrom(*source);
        break;
    case 1:
        static_cast<DoubleMarker&>(*other).copyFrom(*source);
        break;
    case 2:
        static_cast<ArtificialMarker&>(*other).copyFrom(*source);
        break;
    default:
        if (k.fixed)
            static_cast<FixMarker&>(*other).copyFrom(*source);
        else
            other->copyFrom(*source);
    }
    EXPECT_EQ(other->secondarySelection, 0);
    EXPECT_EQ(other->scaleId(), 4);
    EXPECT_EQ(MarkerFirstFieldIdOf(*other), k.fixed ? 9 : 0);
    EXPECT_EQ(MarkerPairOf(*other), k.paired ? partner.get() : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MarkerKinds, ::testing::ValuesIn(kinds),
                         [](const auto& info) { return std::string(info.param.name); });

// What each conversion constructor keeps of a source with First Field ID 5, a pair and the
// secondary selection set.
struct ConversionCase {
    const char* name;
    // convert takes the base type so that one signature fits the table; the cast inside a row's
    // lambda selects the constructor overload. makeSource has to return an object that really is
    // of the cast type or derived from it.
    std::function<TempMarker*(const TempMarker& source)> convert;
    std::function<TempMarker*()> makeSource;
    int firstFieldId;
    bool pairKept;
};
void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

// In the FromTemp rows the argument stays a const TempMarker&, and the new marker starts with
// First Field ID 0. Where it is cast to FixMarker the id 5 comes across but the pair does not,
// even from a Double or Artificial source.
const ConversionCase conversionCases[] = {
    {"RealFromTemp", [](const TempMarker& s) { return new RealMarker(s); },
     [] { return new TempMarker; }, 0, false},
    {"DoubleFromTemp", [](const TempMarker& s) { return new DoubleMarker(s); },
     [] { return new TempMarker; }, 0, false},
    {"FixFromTemp", [](const TempMarker& s) { return new FixMarker(s); },
     [] { return new TempMarker; }, 0, false},
    {"ArtificialFromTemp", [](const TempMarker& s) { return new ArtificialMarker(s); },
     [] { return new TempMarker; }, 0, false},
    {"FixFromFix",
     [](const TempMarker& s) { return new FixMarker(static_cast<const FixMarker&>(s)); },
     [] { return new RealMarker; }, 5, false},
    {"RealFromFix",
     [](const TempMarker& s) { return new RealMarker(static_cast<const FixMarker&>(s)); },
     [] { return new DoubleMarker; }, 5, false},
    {"RealCopy",
     [](const TempMarker& s) { return new RealMarker(static_cast<const RealMarker&>(s)); },
     [] { return new RealMarker; }, 5, false},
    {"ArtificialFromFix",
     [](const TempMarker& s) { return new ArtificialMarker(static_cast<const FixMarker&>(s)); },
     [] { return new DoubleMarker; }, 5, false},
    {"ArtificialCopyDropsThePair",
     [](const TempMarker& s) {
         return new ArtificialMarker(static_cast<const ArtificialMarker&>(s));
     },
     [] { return new ArtificialMarker; }, 5, false},
    {"DoubleFromFix",
     [](const TempMarker& s) { return new DoubleMarker(static_cast<const FixMarker&>(s)); },
     [] { return new ArtificialMarker; }, 5, false},
    {"DoubleCopyKeepsThePair",
     [](const TempMarker& s) { return new DoubleMarker(static_cast<const DoubleMarker&>(s)); },
     [] { return new DoubleMarker; }, 5, true},
    {"TempCopy", [](const TempMarker& s) { return new TempMarker(s); },
     [] { return new DoubleMarker; }, 0, false},
};

class MarkerConversions : public ::testing::TestWithParam<ConversionCase> {};

// The source gets values that differ from a new marker's, such as weight 1.25 against 2, so that
// the expectations show a real copy. The selection flag is set to 1 and has to come out as 0
// whichever constructor runs.
TEST_P(MarkerConversions, CopyTheDataTheirKindHolds) {
    const ConversionCase& c = GetParam();
    std::unique_ptr<TempMarker> source(c.makeSource()), partner(new RealMarker);
    KagBody body;
    source->setScaleId(3);
    source->weight = 1.25f;
    source->body = &body;
    SetMarkerFirstFieldId(*source, 5);
    SetMarkerPair(*source, partner.get());
    source->secondarySelection = 1;
    source->setLocalPosition(KtPoint(4, 5, 6));
    std::unique_ptr<TempMarker> m(c.convert(*source));
    EXPECT_EQ(m->scaleId(), 3);
    EXPECT_EQ(m->weight, 1.25f);
    EXPECT_EQ(m->body, &body);
    EXPECT_TRUE(m->positionSet);
    EXPECT_EQ(m->localPosition.z, 6.0f);
    EXPECT_EQ(MarkerFirstFieldIdOf(*m), c.firstFieldId);
    EXPECT_EQ(MarkerPairOf(*m), c.pairKept ? partner.get() : nullptr);
    EXPECT_EQ(m->secondarySelection, 0);
    EXPECT_FALSE(m->geoDrawable.hidden);
    EXPECT_EQ(m->geoDrawable.marker, m.get());
}

INSTANTIATE_TEST_SUITE_P(Conversions, MarkerConversions, ::testing::ValuesIn(conversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 7 lies outside the codes 0 to 3 of the kinds table, so there is no class to build, and the
// result is null and not a marker of some default kind.
TEST(CloneMarker, UnknownTypeCodeGivesNull) {
    struct OddMarker : TempMarker {
        MarkerType typeCode() const override { return MarkerType(7); }
    } odd;
    EXPECT_EQ(CloneMarker(odd), nullptr);
}

TEST(TempMarker, EqualityLooksAtPositionBodyWeightScaleIdAndSetFlag) {
    TempMarker a, b;
    a.setLocalPosition(KtPoint(1, 2, 3));
    b.setLocalPosition(KtPoint(1, 2, 3));
    // Selection and cached position are made to differ on purpose: equality has to ignore both.
    b.secondarySelection = 1;
    b.cachedPosition = KtPoint(9, 9, 9);
    EXPECT_TRUE(a == b);
    b.setScaleId(2);
    EXPECT_FALSE(a == b);
    RealMarker r, s;
    r.setFirstFieldId(1);
    s.setFirstFieldId(2);
    EXPECT_FALSE(r == s);
    s.setFirstFieldId(1);
    EXPECT_TRUE(r == s);
}

// For the position, reset drops the flag but leaves the coordinates at (1, 2, 3), so code that
// reads localPosition has to check positionSet first. Weight goes back to 2, not to 0.
TEST(TempMarker, ResetClearsTheDataButKeepsTheCoordinates) {
    KagBody body;
    TempMarker m;
    m.setLocalPosition(KtPoint(1, 2, 3));
    m.body = &body;
    m.referenceBody = &body;
    m.setScaleId(5);
    m.weight = 9;
    m.secondarySelection = 1;
    m.reset();
    EXPECT_FALSE(m.positionSet);
    EXPECT_EQ(m.body, nullptr);
    EXPECT_EQ(m.referenceBody, nullptr);
    EXPECT_EQ(m.scaleId(), 0);
    EXPECT_EQ(m.weight, 2.0f);
    EXPECT_EQ(m.secondarySelection, 0);
    EXPECT_EQ(m.localPosition.y, 2.0f);
}

// ---- Rounding ----

// The reference: "%g" written and read back with strtof in the "C" locale.
float roundedThroughPrintf(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return std::strtof(text, nullptr);
}

TEST(RoundFloatAsText, AgreesWithPrintfAndStrtofOverRandomFiniteFloats) {
    // Both snprintf and strtof follow LC_NUMERIC, and a locale with a decimal comma would change
    // the reference. Passing nullptr only queries the locale.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937 random(20261227);
    // Without arguments the distribution spans all 32-bit patterns, so denormals and huge values
    // turn up as often as their bit patterns do, unlike a draw from a numeric range.
    std::uniform_int_distribution<uint32_t> bits;
    int checked = 0;
    while (checked < 200000) {
        uint32_t b = bits(random);
        float v;
        std::memcpy(&v, &b, sizeof v);
        // About 1 pattern in 256 has the exponent of an infinity or NaN. These are skipped and not
        // counted, because RoundFloatAsText turns them into 0 while the reference would keep them.
        if (!std::isfinite(v))
            continue;
        ++checked;
        const float expected = roundedThroughPrintf(v);
        const float got = RoundFloatAsText(v);
        // Comparing bytes also tells -0 from +0, which == would not. ASSERT ends the test at the
        // first mismatch instead of reporting thousands.
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << "value " << v << " bits " << b << " got " << got << " expected " << expected;
    }
}

// 1234567 has seven digits, so "%g" gives 1.23457e+06, which reads back as 1234570. 100000.04 uses
// up its six digits before the decimal point and loses the fraction.
TEST(RoundFloatAsText, KeepsSixSignificantDigits) {
    const float cases[][2] = {
        {1.23456789f, 1.23457f}, {1234567.0f, 1234570.0f}, {0.1234567f, 0.123457f},
        {100000.04f, 100000.0f}, {-2.5e-7f, -2.5e-7f},      {0.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundFloatAsText(c[0]), c[1]) << c[0];
}

TEST(RoundFloatAsText, InfinitiesAndNotANumberBecomeZero) {
    EXPECT_EQ(RoundFloatAsText(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(RoundFloatAsText(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(RoundFloatAsText(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(TempMarker, SetLocalPositionRoundsAndShowsTheDrawables) {
    RealMarker m;
    m.setLocalPosition(KtPoint(0.1234567f, 100000.04f, -2.5e-7f));
    EXPECT_TRUE(m.positionSet);
    EXPECT_EQ(m.localPosition.x, 0.123457f);
    EXPECT_EQ(m.localPosition.y, 100000.0f);
    EXPECT_EQ(m.localPosition.z, -2.5e-7f);
    EXPECT_FALSE(m.geoDrawable.hidden);
    EXPECT_FALSE(m.idDrawable.hidden);
    EXPECT_FALSE(m.geoIdDrawable.hidden);
    // The cached position is kept for temporary markers only.
    EXPECT_EQ(m.cachedPosition.x, 3.4028235e38f);
    m.setLocalPosition(KtPoint(std::numeric_limits<float>::infinity(), 1, 1));
    EXPECT_EQ(m.localPosition.x, 0.0f);
}

// ---- Positions on scene bodies ----

// Root, a pelvis moved and turned, a thigh scaled below it, and a separate arm.
// The scene is held by an edited model, built from the graphic model as opening a file does.
std::unique_ptr<ProbSpecModel> fileScene() {
    KaGraphicModel graphic;
    graphic.addReferenceSystemZero();
    graphic.createBody(1, 0, "Pelvis", turnedZ(0.7f, 1.0f, 2.0f, 0.5f));
    graphic.createBody(2, 1, "Thigh", turnedZ(-1.3f, 0.0f, -4.0f, 0.25f));
    graphic.createBody(3, 0, "Arm", translated(-3.0f, 1.0f, 7.0f));
    testsupport::ScratchDir dir;
    const std::string path = dir.file("scene.kgm");
    // The round trip through a file gives bodies as the reader builds them, with whatever rounding
    // the format brings, instead of the objects made by hand above.
    graphic.writeV2File(path.c_str());
    KaGraphicModel back;
    back.readFile(path.c_str());
    // The message list is shared by the whole program; it is cleared afterwards so that messages
    // of this read cannot show up in a later test.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::messages();
    KtDefaultMessageList.clear();
    auto model = std::make_unique<ProbSpecModel>();
    model->setSceneModel(back);
    return model;
}

void expectNear(const KtPoint& a, const KtPoint& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(TempMarkerOnBodies, RebindKeepsTheWorldPositionUpToTheRounding) {
    std::unique_ptr<ProbSpecModel> edited = fileScene();
    KagModel* scene = edited->sceneModel();
    ASSERT_EQ(scene->bodies.count(), 4);
    KagBody* thigh = scene->body(2);
    KagBody* arm = scene->body(3);
    ASSERT_NE(thigh, nullptr);
    ASSERT_EQ(thigh->parent(), scene->body(1));
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<TempMarker> m(k.make());
        m->setBody(thigh);
        m->setLocalPosition(KtPoint(0.3f, -1.2f, 2.5f));
        const KtPoint world = m->worldPosition();
        m->rebind(arm);
        EXPECT_EQ(m->body, arm);
        EXPECT_EQ(m->referenceBody, arm);
        expectNear(m->worldPosition(), world, 1e-4f);
        m->rebind(nullptr);
        expectNear(m->localPosition, world, 1e-4f);
        expectNear(m->worldPosition(), world, 1e-4f);
        // Three rebinds have rounded the coordinates by now. For a coordinate below 10, six digits
        // leave an error of at most 0.000005 per rounding, well inside the tolerance of 0.0001.
        m->rebind(thigh);
        expectNear(m->localPosition, KtPoint(0.3f, -1.2f, 2.5f), 1e-4f);
        // Every stored coordinate is already rounded.
        EXPECT_EQ(RoundFloatAsText(m->localPosition.x), m->localPosition.x);
    }
}

TEST(TempMarkerOnBodies, RebindOfAnUnsetPositionOnlySetsTheBody) {
    std::unique_ptr<ProbSpecModel> edited = fileScene();
    KagModel* scene = edited->sceneModel();
    TempMarker m;
    // Carrying 3.4028235e38 through a body transform would give a meaningless or infinite
    // coordinate, so rebind must notice the unset flag and leave the numbers alone.
    m.rebind(scene->body(2));
    EXPECT_EQ(m.body, scene->body(2));
    EXPECT_FALSE(m.positionSet);
    EXPECT_TRUE(m.geoDrawable.hidden);
    EXPECT_EQ(m.localPosition.x, 3.4028235e38f);
}

TEST(TempMarkerOnBodies, TemporaryMarkerCachesItsPositionFromTheReferenceBodysOrigin) {
    std::unique_ptr<ProbSpecModel> edited = fileScene();
    KagModel* scene = edited->sceneModel();
    KagBody* thigh = scene->body(2);
    KagBody* arm = scene->body(3);
    TempMarker m;
    // The two bodies are written straight into the fields because setBody would make them the
    // same, and the offset between them is what this test needs.
    m.body = thigh;
    m.referenceBody = arm;
    m.setLocalPosition(KtPoint(1, 0, 0));
    // The arm's origin in the thigh's frame.
    KtPoint armInThigh;
    KtCoordSystem g, inverse;
    // inverse takes world coordinates into the thigh's frame; putting the arm's world origin
    // through it gives the offset that bodyOffset should return.
    thigh->globalTransform(g);
    inverse.setRigidInverse(g);
    KtCoordSystem armGlobal;
    arm->globalTransform(armGlobal);
    KtTransformPoint(armInThigh, armGlobal.translation(), inverse);
    expectNear(m.bodyOffset(), armInThigh, 1e-4f);
    expectNear(m.cachedPosition, KtPoint(1, 0, 0) + armInThigh, 1e-4f);
    // The world position is measured from the reference body's origin.
    KtPoint expected;
    KtTransformPoint(expected, KtPoint(1, 0, 0) + armInThigh, g);
    expectNear(m.worldPosition(), expected, 1e-4f);
    // Binding to the thigh itself brings the cached position back to the local position.
    m.setBody(thigh);
    EXPECT_EQ(m.referenceBody, thigh);
    expectNear(m.bodyOffset(), KtPoint(), 1e-6f);
    expectNear(m.cachedPosition, KtPoint(1, 0, 0), 1e-6f);
    // Fixed kinds leave the cached position to setBody and updateCachedPosition.
    RealMarker r;
    r.body = thigh;
    r.referenceBody = arm;
    r.setLocalPosition(KtPoint(1, 0, 0));
    EXPECT_EQ(r.cachedPosition.x, 3.4028235e38f);
    r.updateCachedPosition();
    expectNear(r.cachedPosition, KtPoint(1, 0, 0) + armInThigh, 1e-4f);
}

TEST(TempMarkerOnBodies, WorldPositionAppliesTheBodysScaleInItsOwnFrame) {
    std::unique_ptr<KagModel> scene(makeScene({{0, -1, "root", translated(9, 9, 9), 3.0f},
                                               {1, 0, "child", translated(1, 0, 0), 2.0f}}));
    RealMarker m;
    m.setBody(scene->body(1));
    m.setLocalPosition(KtPoint(1, 0, 0));
    // The point is scaled first and moved second: 1 * 2 + 1 = 3. Moving first would give (1 + 1) *
    // 2 = 4.
    expectNear(m.worldPosition(), KtPoint(3, 0, 0), 1e-6f);
    // The root's own placement and scale take no part.
    m.rebind(scene->body(0));
    expectNear(m.localPosition, KtPoint(3, 0, 0), 1e-6f);
    expectNear(m.worldPosition(), KtPoint(3, 0, 0), 1e-6f);
}

// ---- Pairs and the dump ----

TEST(MarkPairedMarkers, FlagsThePartnersEitherWayRound) {
    RealMarker real;
    DoubleMarker dbl;
    ArtificialMarker first, second;
    TempMarker temp;
    // A pair is named from one side only: real knows nothing of dbl, and second knows nothing of
    // first. MarkPairedMarkers therefore has to search the list for markers that name the current
    // one.
    dbl.pairedMarker = &real;
    first.pairedMarker = &second;
    KtList<TempMarker*> list;
    for (TempMarker* m : std::initializer_list<TempMarker*>{&real, &dbl, &first, &second, &temp})
        list.append(m);
    list.append(nullptr);
    struct Case {
        const char* name;
        const TempMarker* current;
        std::vector<int> flags; // real, double, first, second, temp
    };
    const Case cases[] = {
        {"DoubleFlagsItsPair", &dbl, {1, 0, 0, 0, 0}},
        {"RealFlagsTheDoubleNamingIt", &real, {0, 1, 0, 0, 0}},
        {"ArtificialFlagsItsPair", &first, {0, 0, 0, 1, 0}},
        {"SecondFlagsTheFirst", &second, {0, 0, 1, 0, 0}},
        {"TempFlagsNothing", &temp, {0, 0, 0, 0, 0}},
        {"NullClearsEverything", nullptr, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags start at 1 so that a 0 in the result proves that the call clears old flags,
        // including the current marker's own.
        for (TempMarker* m : std::initializer_list<TempMarker*>{&real, &dbl, &first, &second, &temp})
            m->secondarySelection = 1;
        MarkPairedMarkers(list, c.current);
        EXPECT_EQ((std::vector<int>{real.secondarySelection, dbl.secondarySelection,
                                    first.secondarySelection, second.secondarySelection,
                                    temp.secondarySelection}),
                  c.flags);
    }
}

TEST(TempMarker, DumpOfEachKind) {
    std::unique_ptr<KagModel> scene(makeScene({{0, -1, "root", KtCoordSystem()}, {1, 0, "Pelvis", KtCoordSystem()}}));
    TempMarker temp;
    temp.setScaleId(3);
    std::ostringstream t;
    temp.printOn(t);
    // A temporary marker's dump ends with the selection line; the fixed kinds below go on with
    // pointno and weight.
    EXPECT_EQ(t.str(), "marker type:\tTemp\n\tposition: Undefined\n\tbody:\tNone (Global)\n"
                       "\treference no.:\t3\n\tradius:\t0.5\n\tmaterial id:\tThere Is NO MATERIAL.\n"
                       "\tsecondary selection:\t0\n");
    RealMarker real;
    real.setFirstFieldId(12);
    real.body = scene->body(1);
    real.setLocalPosition(KtPoint(1, 2.5f, -3));
    DoubleMarker dbl;
    dbl.setFirstFieldId(14);
    dbl.pairedMarker = &real;
    std::ostringstream d;
    dbl.printOn(d);
    EXPECT_EQ(d.str(),
              "marker type:\tDbl\n\tposition: Undefined\n\tbody:\tNone (Global)\n"
              "\treference no.:\t0\n\tradius:\t0.5\n\tmaterial id:\tThere Is NO MATERIAL.\n"
              "\tsecondary selection:\t0\npointno: 14\n\tweight:\t2\n"
              "othermarker----------\n"
              "marker type:\tReal\n\tposition: 1 2.5 -3\n\tbody:\tPelvis\n"
              "\treference no.:\t0\n\tradius:\t0.5\n\tmaterial id:\tThere Is NO MATERIAL.\n"
              "\tsecondary selection:\t0\npointno: 12\n\tweight:\t2\n");
    ArtificialMarker lone;
    std::ostringstream a;
    lone.printOn(a);
    // An Artificial marker without a partner still writes the section, with NULL in it.
    EXPECT_NE(a.str().find("othermarker----------\nNULL\n"), std::string::npos);
}

} // namespace

// The scene's lists attach drawables; a fresh marker and a copy of an attached one hold
// unattached drawables that picking skips, hidden until the marker has a position.
TEST(TempMarkerDrawables, AreUnattachedUnpickableSceneDrawables) {
    std::unique_ptr<ProbSpecModel> edited = fileScene();
    RealMarker source;
    source.geoDrawable.attach(nullptr, edited->sceneModel()->body(2));
    source.setBody(edited->sceneModel()->body(2));
    source.setLocalPosition(KtPoint(1, 2, 3));
    RealMarker copy(source);
    TempMarker fresh;
    // The cast gives both elements the type TempMarker*, without which the braced list has no
    // single type to deduce.
    for (TempMarker* m : {static_cast<TempMarker*>(&copy), &fresh}) {
        SCOPED_TRACE(m == &fresh ? "fresh" : "copy");
        KagDrawable* drawables[] = {&m->geoDrawable, &m->idDrawable, &m->geoIdDrawable};
        for (KagDrawable* d : drawables) {
            EXPECT_FALSE(d->isPickable());
            EXPECT_EQ(d->anim, nullptr);
            EXPECT_EQ(d->bodyId, -1);
            EXPECT_EQ(d->attachedBody(), nullptr);
            EXPECT_EQ(d->hidden, m == &fresh);
        }
    }
    EXPECT_EQ(source.geoDrawable.bodyId, 2);
}
