// The generated problems: copies of the synthetic subject's bodies, system variables, limits
// and markers (renamed with a suffix and numbered afresh), the records of every other kind
// added by hand, a sphere of triangles on every body, and the writers of each member file.
#include "editor/testsupport/FixtureProblems.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "probdata/KhProbSpec.h"
#include "solver/testsupport/KpScaledSubject.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"

namespace editortest {

namespace {

using ScaleFloat = KhScaleDefData::ScaleFloat;

// Transforms are numbered from 1 to 6, so the name of transform t is at t - 1; mappings are
// indexed in the same way.
const char* const kTransformNames[KhPDDBodyMap::kTransformCount] = {"TX", "TY", "TZ",
                                                                    "RX", "RY", "RZ"};
const int kRotationX = 4, kRotationY = 5, kRotationZ = 6;

// How a size is made.
struct Shape {
    int copies;                      // subjects side by side (suffixes "_1", "_2", ... when > 1)
    bool trunkOnly;                  // only the pelvis, spine, chest and head
    bool jaw;                        // a jaw on each head: a combination and a constant
    int extraMarkersPerBody;         // real markers added beside each body's first one
    bool everyRecordKind;            // the fix, double and artificial markers and the rest
    int sphereSegments, sphereRings; // the mesh of each body
};

// With s segments and r rings a body gets 2 * s * (r - 1) triangles: 36 for Small, 64 for Typical
// and 1840 for Large. Large leaves the switch and takes the return at the end, which an unlisted
// value would take too.
Shape shapeOf(FixtureSize size) {
    switch (size) {
    case FixtureSize::Small:
        return {1, true, false, 0, false, 6, 4};
    case FixtureSize::Typical:
        return {1, false, true, 0, true, 8, 5};
    case FixtureSize::Large:
        break;
    }
    // 6 x 18 bodies, 6 x 47 variables, 6 x 64 real markers, 108 x 1840 triangles.
    return {6, false, true, 1, true, 40, 24};
}

KtStr text(const std::string& s) {
    return KtStr(s.c_str());
}

// Copies the synthetic subject into the problem under the suffix, numbering the variables
// and markers after those already there.
class SubjectCopier {
public:
    SubjectCopier(FixtureProblem& out, const solvertest::ScaledSubject& subject,
                  const std::string& suffix, const Shape& shape)
        : _out(out), _subject(subject), _suffix(suffix), _shape(shape) {}

    // Bodies come first, because the jaw looks up the copied head by name and takes the next
    // graphics id after them. Body scalings are copied by value and renamed, so the subject stays
    // as it was for the next copy.
    void copy() {
        const KhProbDefData& def = _subject.body.probDef;
        for (int i = 0; i < def.bodyMaps.count(); ++i) {
            const KhPDDBodyMap* map = def.bodyMaps[i];
            if (map && _kept(map->name))
                _copyBody(*map);
        }
        if (_shape.jaw)
            _addJaw();
        _copyMarkers();
        for (int i = 0; i < _subject.scaleDef.bodyScalings.count(); ++i) {
            KhScaleDefData::BodyParams_t scaling = _subject.scaleDef.bodyScalings[i];
            if (!_kept(scaling.bodyName))
                continue;
            scaling.bodyName = _name(scaling.bodyName);
            _out.scaleDef.bodyScalings.append(scaling);
        }
    }

private:
    // Bodies, markers and scalings all pass through this one test, so that no copied marker or
    // scaling names a body that was left out.
    bool _kept(const KtStr& body) const {
        static const std::set<std::string> trunk = {"Pelvis", "Spine", "Chest", "Head"};
        return !_shape.trunkOnly || trunk.count(body.chars()) != 0;
    }
    // The reference system is common to all copies and keeps its name. If it got the suffix, a
    // body hanging from it would name a parent that does not exist.
    KtStr _name(const KtStr& body) const {
        if (body == KtStr(KhReferenceSystemZero))
            return body;
        return text(std::string(body.chars()) + _suffix);
    }
    // The new id of the subject's variable, made on first use with the description and the
    // variable's limits.
    int _var(int oldId, const std::string& description) {
        // Two mappings that use one variable have to go on sharing it, so a number met before
        // returns the id made for it and keeps the first description.
        auto it = _vars.find(oldId);
        if (it != _vars.end())
            return it->second;
        // Ids follow on from the problem's list and not from the copier, so a second subject's
        // variables start after the first's: after 47 variables the next id is 48.
        int id = _out.probDef.sysVars.count() + 1;
        _out.probDef.sysVars.append(new KhPDDSysVar(id, text(description)));
        if (const KhSysVarLimit* limit = _subject.body.limits.findLimit(oldId)) {
            // The limit keeps its bounds and takes the new id; a variable without one in the
            // subject gets none here.
            KhSysVarLimit copy = *limit;
            copy.id = id;
            _out.limits.addLimit(copy);
        }
        _vars[oldId] = id;
        return id;
    }
    // For variables the subject does not have: no entry goes into _vars and no limit is made, so
    // the caller sets limits itself where it needs them.
    int _newVar(const std::string& description) {
        int id = _out.probDef.sysVars.count() + 1;
        _out.probDef.sysVars.append(new KhPDDSysVar(id, text(description)));
        return id;
    }

    void _copyBody(const KhPDDBodyMap& map) {
        const std::string name = _name(map.name).chars();
        auto* copy = new KhPDDBodyMap(map);
        copy->name = text(name);
        copy->parent = _name(map.parent);
        // Counted before the append, so the first body gets 1. Number 0 is left for the reference
        // system, which buildModel uses as the parent when there is no parent map.
        copy->graphicsId = _out.probDef.bodyMaps.count() + 1;
        for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k) {
            // Going through the transforms in the body's own order makes the new variable ids
            // follow that order.
            int transform = map.transformOrder[k];
            KhBasicVarMapping<float>& mapping = copy->mappings[transform - 1];
            // A positive code is a variable's number and has to be translated. Zero and the
            // negative codes, such as -1 for a constant, stay as copied.
            if (mapping.code > 0)
                mapping.code = _var(mapping.code, name + " " + kTransformNames[transform - 1]);
        }
        if (map.typeOneSysVar > 0)
            copy->typeOneSysVar = _var(map.typeOneSysVar, name + " Twist");
        if (map.typeTwoSysVar > 0)
            copy->typeTwoSysVar = _var(map.typeTwoSysVar, name + " Stretch");
        _out.probDef.bodyMaps.append(copy);
        if (const KhBDBody* body = _subject.body.bodyDef.findBody(map.name.chars())) {
            KhBDBody b = *body;
            b.name = copy->name;
            _out.bodyDef.addBody(b);
        }
    }

    // A jaw below the head, driven by variables of its own, a combination of two of the
    // head's variables with a constant, and a constant alone; its base is turned about X.
    void _addJaw() {
        const std::string head = std::string("Head") + _suffix;
        const std::string name = std::string("Jaw") + _suffix;
        // Without a head under this suffix there is nothing to hang the jaw on, and the problem is
        // left without one.
        KhPDDBodyMap* headMap = _out.probDef.findBodyMap(head.c_str());
        if (!headMap)
            return;
        // These are the ids in the new problem, already translated by _copyBody, so the
        // combination follows this copy's own head.
        const int headX = headMap->mappings[kRotationX - 1].code;
        const int headZ = headMap->mappings[kRotationZ - 1].code;
        KhPDDBodyMap* jaw =
            _out.probDef.addBodyMap(text(name), text(head), _out.probDef.bodyMaps.count() + 1);
        for (int transform : {1, 2, 3, kRotationZ}) {
            KhBasicVarMapping<float> own;
            own.code = _newVar(name + " " + kTransformNames[transform - 1]);
            jaw->setTransformMapping(transform, own);
        }
        KhBasicVarMapping<float> combination;
        // In these records a negative code is minus one more than the number of terms: -3 for a
        // constant and two terms, -1 for a constant alone. With headX 0.4 and headZ 0.2 the jaw's
        // RX is 0.1 + 0.5 * 0.4 - 0.25 * 0.2 = 0.25.
        combination.code = -3;
        combination.constant = 0.1f;
        combination.appendTerm(headX, 0.5f);
        combination.appendTerm(headZ, -0.25f);
        jaw->setTransformMapping(kRotationX, combination);
        KhBasicVarMapping<float> constant;
        constant.code = -1;
        constant.constant = 0.05f;
        jaw->setTransformMapping(kRotationY, constant);
        _out.limits.setLowerLimit(jaw->mappings[kRotationZ - 1].code, -0.3f);
        _out.limits.setUpperLimit(jaw->mappings[kRotationZ - 1].code, 0.3f);

        KhBDBody body;
        body.name = text(name);
        const float angle = 0.2f, c = std::cos(angle), s = std::sin(angle);
        // Elements 5, 6, 9 and 10 hold the turn in the Y-Z plane and 12 to 14 the translation, so
        // the jaw sits 0.05 along Y and 0.08 along Z in the head's frame.
        body.base.m[5] = c;
        body.base.m[6] = -s;
        body.base.m[9] = s;
        body.base.m[10] = c;
        body.base.m[13] = 0.05f;
        body.base.m[14] = 0.08f;
        _out.bodyDef.addBody(body);
    }

    void _copyMarkers() {
        const KhProbDefData& def = _subject.body.probDef;
        // Remembers which bodies have had their extra markers: insert reports true in second only
        // the first time a name goes in, so a body with several markers is extended once.
        std::set<std::string> extended;
        for (int i = 0; i < def.realMarkers.count(); ++i) {
            const KhPDDRealMarker* marker = def.realMarkers[i];
            if (!marker || !_kept(marker->body))
                continue;
            const KhBDMarker* at = _subject.body.bodyDef.findMarker(marker->id);
            KhBDMarker position = at ? *at : KhBDMarker();
            _addReal(*marker, position, 0);
            // Further markers beside the body's first one.
            if (extended.insert(marker->body.chars()).second)
                for (int k = 1; k <= _shape.extraMarkersPerBody; ++k)
                    _addReal(*marker, position, k);
        }
    }
    // Writes the marker into both lists under one id, which is how a definition and its position
    // are matched. The offset counts steps of 0.02 in y and 0.01 in z, so 0 keeps the place and 2
    // would move it by 0.04 and 0.02.
    void _addReal(const KhPDDRealMarker& marker, const KhBDMarker& position, int offset) {
        KhPDDRealMarker copy = marker;
        copy.id = _out.probDef.realMarkers.count() + 1;
        copy.body = _name(marker.body);
        _out.probDef.realMarkers.append(new KhPDDRealMarker(copy));
        _out.bodyDef.realMarkers.append(new KhBDMarker(
            copy.id, position.x, position.y + 0.02f * offset, position.z + 0.01f * offset));
    }

    FixtureProblem& _out;
    const solvertest::ScaledSubject& _subject;
    std::string _suffix;
    Shape _shape;
    std::map<int, int> _vars;
};

// Gives the mapping's code, which is a variable id only when positive; 0 also stands for a missing
// body.
int varOf(const FixtureProblem& p, const std::string& body, int transform) {
    const KhPDDBodyMap* map = p.probDef.findBodyMap(body.c_str());
    return map ? map->mappings[transform - 1].code : 0;
}

// The first match in list order wins, and 0 means that the body has no real marker; copied markers
// have ids from 1.
int firstRealOn(const FixtureProblem& p, const std::string& body) {
    for (int i = 0; i < p.probDef.realMarkers.count(); ++i)
        if (p.probDef.realMarkers[i] && p.probDef.realMarkers[i]->body == text(body))
            return p.probDef.realMarkers[i]->id;
    return 0;
}

ScaleFloat unbounded(bool upper) {
    return ScaleFloat(upper ? KhScaleDefData::kUnbounded : -KhScaleDefData::kUnbounded);
}

// Scaling variables are numbered from 1, so scalingVar(1) refers to scalingVars[0].
KhScaleDefData::Mapping scalingVar(int n) {
    KhScaleDefData::Mapping m;
    m.code = n;
    return m;
}

// The records the subject does not have, on the bodies of the copy with the suffix: marker
// weights and prediction types, a fix marker on the pelvis, a double marker, two artificial pairs, limits
// with and without weights, guides, and in the scale definition described and measured
// scaling variables, weight, limit and guide overrides, two poses, combinations in body
// scalings and constraints, and two temps.
void addEveryRecordKind(FixtureProblem& p, const std::string& suffix) {
    auto body = [&](const char* name) { return std::string(name) + suffix; };
    KhProbDefData& def = p.probDef;

    // These positions need a problem with at least eight real markers, so this function must run
    // after the subject is copied. As the ids are position plus one, they are markers 2, 5 and 8.
    def.realMarkers[1]->predictionType = 1;
    def.realMarkers[4]->predictionType = 2;
    def.realMarkers[4]->weight = 0.5f;
    def.realMarkers[7]->weight = 2.0f;
    const int realCount = def.realMarkers.count();
    // One running number serves the fix, double and artificial markers: after n real ones the fix
    // marker is n + 1, the double n + 2, and the two pairs are n + 3 with n + 4 and n + 5 with n +
    // 6.
    int id = realCount;

    KhPDDFixMarker fix;
    fix.id = ++id;
    fix.weight = 1.0f;
    fix.body = text(body("Pelvis"));
    def.fixMarkers.append(new KhPDDFixMarker(fix));
    p.bodyDef.fixedMarkers.append(new KhBDMarker(fix.id, 0.0f, 0.0f, 0.0f));

    KhPDDDoubleMarker twin;
    twin.id = ++id;
    twin.weight = 1.0f;
    twin.doubleId = firstRealOn(p, body("LShin"));
    twin.body = text(body("LShin"));
    def.doubleMarkers.append(new KhPDDDoubleMarker(twin));
    p.bodyDef.doubleMarkers.append(new KhBDMarker(twin.id, 0.05f, -0.25f, -0.05f));

    struct Pair {
        const char* first;
        const char* second;
        float weight;
        KhBDMarker a, b;
    };
    // The leading 0 in each position is only a filler for the id; the real ids are given when the
    // markers are appended below.
    const Pair pairs[] = {{"LThigh", "LShin", 0.75f, {0, 0, -0.4f, 0}, {0, 0, 0, 0}},
                          {"Chest", "Head", 1.0f, {0, 0, 0.3f, 0}, {0, 0, 0, 0}}};
    int firstPair = 0;
    for (const Pair& pair : pairs) {
        KhPDDArtificialMarker m;
        // The second id has to be the one right after the first, because the weight override
        // further down names the pair as firstPair and firstPair + 1.
        m.id = ++id;
        m.secondId = ++id;
        m.weight = pair.weight;
        m.body = text(body(pair.first));
        m.secondBody = text(body(pair.second));
        if (!firstPair)
            firstPair = m.id;
        def.artificialMarkers.append(new KhPDDArtificialMarker(m));
        p.bodyDef.artificialMarkers.append(new KhBDMarker(m.id, pair.a.x, pair.a.y, pair.a.z));
        p.bodyDef.artificialMarkers.append(
            new KhBDMarker(m.secondId, pair.b.x, pair.b.y, pair.b.z));
    }

    // Variable numbers depend on how the copier met the bodies, so they are looked up by body and
    // transform and not written as constants. The 2 for the pelvis is TY.
    const int thighX = varOf(p, body("LThigh"), kRotationX);
    const int shinX = varOf(p, body("LShin"), kRotationX);
    const int spineX = varOf(p, body("Spine"), kRotationX);
    const int chestX = varOf(p, body("Chest"), kRotationX);
    const int pelvisY = varOf(p, body("Pelvis"), 2);
    p.limits.setLowerWeight(thighX, 1.0f);
    p.limits.setUpperWeight(thighX, 1.0f);
    p.limits.findOrAddLimit(shinX)->setUpperEnabled(false);
    p.limits.setLowerWeight(shinX, 0.5f);
    p.limits.setUpperLimit(pelvisY, 2.5f);
    p.limits.setGuideValue(spineX, 0.0f);
    p.limits.setGuideWeight(spineX, 0.1f);
    p.limits.setGuideValue(chestX, 0.2f);
    p.limits.setGuideWeight(chestX, 2.0f);

    KhScaleDefData& scale = p.scaleDef;
    // Relies on the subject's scaling variables having been appended already; buildFixture does
    // that before it calls here.
    scale.scalingVars[0].description = KtStr("Trunk length");
    KhScaleDefData::ScaleVar width;
    width.name = KtStr("Width");
    width.lower = ScaleFloat(1.5f, 0.0f, 2); // measured constant 2 over 1.5, minus 1
    scale.scalingVars.append(width);
    // Taken right after the append, when the count equals Width's own number; after Free is added
    // it would be one too high.
    const int widthVar = scale.scalingVars.count();
    KhScaleDefData::ScaleVar free;
    free.name = KtStr("Free");
    scale.scalingVars.append(free);

    scale.addRealWeightOverride(5, 0.5f);
    KhScaleDefData::ArtificialWeightOverride_t pairWeight;
    pairWeight.markerId = firstPair;
    pairWeight.otherMarkerId = firstPair + 1;
    pairWeight.weight = 0.25f;
    scale.addArtificialWeightOverride(pairWeight);

    KhScaleDefData::LimitOverride_t thighLimits;
    thighLimits.sysVarId = thighX;
    thighLimits.lower = ScaleFloat(-1.5f);
    thighLimits.upper = ScaleFloat(2.0f);
    scale.addLimitOverride(thighLimits);
    KhScaleDefData::LimitOverride_t shinLimits;
    shinLimits.sysVarId = shinX;
    shinLimits.lower = unbounded(false);
    shinLimits.upper = ScaleFloat(0.0f, 0.5f, 1); // measured constant 1 plus 0.5
    scale.addLimitOverride(shinLimits);
    KhScaleDefData::SysVarGuideOverride guide;
    guide.sysVarId = spineX;
    guide.value = 0.0f;
    guide.weight = 0.5f;
    scale.addGuideOverride(guide);

    std::unique_ptr<KhScaleDefData::Pose_t> stand(solvertest::newPose("Stand"));
    KhScaleDefData::LimitOverride_t standShin;
    standShin.sysVarId = shinX;
    standShin.lower = ScaleFloat(0.0f);
    standShin.upper = ScaleFloat(0.1f);
    stand->limitOverrides.append(standShin);
    KhScaleDefData::GlobalConst_t upright;
    upright.bodyName = text(body("Pelvis"));
    upright.local = KtPoint(0, 0, 2);
    upright.global = KtPoint(0, 0, 2);
    stand->globalConstraints.append(upright);
    KhScaleDefData::PositionConst_t placed;
    placed.bodyName = text(body("Pelvis"));
    placed.parentName = KtStr("GLOBAL");
    placed.baseTranslation = KtPoint(0, 0.95f, 0);
    // Transforms 1 to 3 move and 6, 5, 4 turn about Z, Y, X. The same order serves the head's
    // constraint below.
    const int order[KhPDDBodyMap::kTransformCount] = {1, 2, 3, 6, 5, 4};
    for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k)
        placed.transformOrder[k] = order[k];
    stand->positionConstraints.append(placed);
    scale.poses.append(stand.release());
    std::unique_ptr<KhScaleDefData::Pose_t> sit(solvertest::newPose("Sit"));
    KhScaleDefData::LimitOverride_t sitThigh;
    sitThigh.sysVarId = thighX;
    sitThigh.lower = ScaleFloat(1.2f);
    sitThigh.upper = unbounded(true);
    sit->limitOverrides.append(sitThigh);
    scale.poses.append(sit.release());

    // Makes the spine's first scaling 1 + 0.5 * Width, so a Width of 0.2 gives 1.1, and its third
    // a measured constant. A spine without a scaling record is passed over.
    if (KhScaleDefData::BodyParams_t* spine = scale.findBodyScaling(text(body("Spine")))) {
        KhScaleDefData::Mapping widened;
        widened.code = -2;
        widened.constant = ScaleFloat(1.0f);
        widened.appendTerm(widthVar, ScaleFloat(0.5f));
        spine->scalings[0] = widened;
        KhScaleDefData::Mapping measured;
        measured.code = -1;
        measured.constant = ScaleFloat(0.0f, 0.1f, 1);
        spine->scalings[2] = measured;
    }

    KhScaleDefData::PositionConst_t head;
    head.bodyName = text(body("Head"));
    head.parentName = text(body("Chest"));
    head.localPosition = KtPoint(0, 0.1f, 0);
    head.weight = 2.0f;
    head.baseTranslation = KtPoint(0, 0.3f, 0);
    const float turn = 0.3f;
    head.baseRotation =
        KtMatrix3(std::cos(turn), std::sin(turn), 0, -std::sin(turn), std::cos(turn), 0, 0, 0, 1);
    for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k)
        head.transformOrder[k] = order[k];
    // Index 1 is TY, driven by scaling variable 1, the trunk length; RX is 0.1 minus that same
    // variable.
    head.mappings[1] = scalingVar(1);
    KhScaleDefData::Mapping bend;
    bend.code = -2;
    bend.constant = ScaleFloat(0.1f);
    bend.appendTerm(1, ScaleFloat(-1.0f));
    head.mappings[kRotationX - 1] = bend;
    scale.positionConstraints.append(head);

    KhScaleDefData::GlobalConst_t spineUp;
    spineUp.bodyName = text(body("Spine"));
    spineUp.local = KtPoint(0, 1, 0);
    spineUp.global = KtPoint(0, 1, 0);
    scale.globalConstraints.append(spineUp);

    KhScaleDefData::TempData_t shinTemp;
    shinTemp.id = realCount + 1;
    shinTemp.x = ScaleFloat(0.1f);
    shinTemp.y = ScaleFloat(0.0f, 0.02f, 3); // measured constant 3 plus 0.02
    shinTemp.z = ScaleFloat(0.0f);
    shinTemp.bodyName = text(body("LShin"));
    shinTemp.relativeBodyName = shinTemp.bodyName;
    shinTemp.weight = 1.0f;
    scale.temps.append(shinTemp);
    KhScaleDefData::TempData_t headTemp;
    headTemp.id = realCount + 2;
    headTemp.x = ScaleFloat(0.0f);
    headTemp.y = ScaleFloat(0.05f);
    headTemp.z = ScaleFloat(-0.02f);
    headTemp.bodyName = text(body("Head"));
    headTemp.relativeBodyName = text(body("Chest"));
    headTemp.weight = 0.5f;
    scale.temps.append(headTemp);
}

// A closed sphere of triangles around the body's origin: two caps of `segments` triangles and
// rings - 2 bands of 2 * segments.
int addSphere(KaGraphicModel& model, int bodyId, int materialId, float radius, int segments,
              int rings) {
    const double pi = 3.14159265358979323846;
    // Ring 0 is the pole at +Y and the last ring the pole at -Y. The remainder maps a segment
    // number equal to the count back to 0, so the last column closes on the very same floats as
    // the first and leaves no gap.
    auto at = [&](int ring, int segment) {
        // The poles exactly, so that every triangle around one shares its vertex.
        if (ring == 0 || ring == rings)
            return KtPoint(0, ring == 0 ? radius : -radius, 0);
        double polar = pi * ring / rings, azimuth = 2 * pi * (segment % segments) / segments;
        return KtPoint(static_cast<float>(radius * std::sin(polar) * std::cos(azimuth)),
                       static_cast<float>(radius * std::cos(polar)),
                       static_cast<float>(radius * std::sin(polar) * std::sin(azimuth)));
    };
    // Made first and added in one step: adding one at a time trims the body's list each time.
    std::vector<std::unique_ptr<KaPolygon>> made;
    auto triangle = [&](const KtPoint& a, const KtPoint& b, const KtPoint& c) {
        made.emplace_back(new KaPolygon);
        KaPolygon& polygon = *made.back();
        polygon.bodyId = bodyId;
        polygon.materialId = materialId;
        KtDArray<KaVertex> corners;
        for (const KtPoint* p : {&a, &b, &c})
            KaAppendVertex(corners, KaVertex(*p));
        polygon.setVertices(corners);
    };
    // A cell is split into two triangles, but at the poles one of them would have two equal
    // corners and is left out. For 8 segments and 5 rings that makes 8 + 3 * 16 + 8 = 64.
    for (int ring = 0; ring < rings; ++ring) {
        for (int s = 0; s < segments; ++s) {
            if (ring > 0)
                triangle(at(ring, s), at(ring, s + 1), at(ring + 1, s));
            if (ring < rings - 1)
                triangle(at(ring, s + 1), at(ring + 1, s + 1), at(ring + 1, s));
        }
    }
    // made keeps ownership and deletes the polygons on return, so these pointers are good only
    // during the addPolygons call.
    std::vector<KaPolygon*> polygons;
    for (const std::unique_ptr<KaPolygon>& p : made)
        polygons.push_back(p.get());
    model.addPolygons(bodyId, polygons);
    return static_cast<int>(made.size());
}

// One graphic body for each problem-definition body, placed at its base transform, with a
// sphere on it. Each body is linked to its parent as it is added (parents come first).
void buildModel(FixtureProblem& p, const Shape& shape) {
    const int material = 1;
    p.model.addReferenceSystemZero();
    p.model.addDefaultMaterial(material);
    for (int i = 0; i < p.probDef.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* map = p.probDef.bodyMaps[i];
        const KhPDDBodyMap* parent = p.probDef.findBodyMap(map->parent.chars());
        const KhBDBody* body = p.bodyDef.findBody(map->name.chars());
        p.model.createBody(map->graphicsId, parent ? parent->graphicsId : 0, map->name.chars(),
                           body ? body->base : KtCoordSystem());
        p.triangleCount += addSphere(p.model, map->graphicsId, material, 0.04f,
                                     shape.sphereSegments, shape.sphereRings);
    }
}

// The limits and body definition files keep six digits: those two become what their files
// read back as, so that the data and its files agree.
void normaliseToFiles(FixtureProblem& out) {
    // Has to run before a model is built, because the model takes its placements from the body
    // definition and should use the values that the files will hold.
    std::stringstream limitsText, bodyDefText;
    if (out.limits.write(limitsText)) {
        KhSysVarLimits readBack;
        if (readBack.read(limitsText, false, nullptr))
            out.limits = readBack;
    }
    if (out.bodyDef.write(bodyDefText, &out.probDef)) {
        KhBodyDefData readBack;
        readBack.read(bodyDefText, &out.probDef, false);
        out.bodyDef = readBack;
    }
}

// ---- The example figure ----

// The subject's metres become centimetres of a figure about 170 tall.
const float kFigureScale = 95.0f;
// Where the pelvis sits in the reference pose (every variable 0): the figure's middle on the
// view's centre, and far enough behind it that the 3D view's first camera sees all of it.
const float kFigurePelvis[3] = {0.0f, 6.0f, -80.0f};
// The boxes stop this far inside the outermost markers, so that those sit outside them.
const float kMarkerClearance = 1.0f;
// No box is thinner than this.
const float kThinnest = 3.0f;

// Each length of the copied subject in centimetres: body bases, twist lengths, marker
// positions and the limits of the translation and stretch variables.
void scaleToCentimetres(FixtureProblem& p) {
    const float k = kFigureScale;
    for (int b = 0; b < p.bodyDef.bodies.count(); ++b) {
        KhBDBody* body = p.bodyDef.bodies[b];
        // Elements 12 to 14 are the translation; the rotation part has no length and must stay
        // unscaled.
        for (int i = 12; i <= 14; ++i)
            body->base.m[i] *= k;
        body->typeOneLength *= k;
    }
    for (int i = 0; i < p.bodyDef.realMarkers.count(); ++i) {
        KhBDMarker* m = p.bodyDef.realMarkers[i];
        m->x *= k;
        m->y *= k;
        m->z *= k;
    }
    // Collected in a set first so that a variable used by several mappings has its limits
    // multiplied by 95 once and not twice.
    std::set<int> lengths;
    for (int b = 0; b < p.probDef.bodyMaps.count(); ++b) {
        KhPDDBodyMap* map = p.probDef.bodyMaps[b];
        for (int transform = 1; transform <= 3; ++transform)
            if (map->mappings[transform - 1].code > 0)
                lengths.insert(map->mappings[transform - 1].code);
        if (map->typeTwoSysVar > 0)
            lengths.insert(map->typeTwoSysVar);
        // Constant translations (the clavicle's) are lengths too.
        for (int transform = 1; transform <= 3; ++transform)
            if (map->mappings[transform - 1].code == -1)
                map->mappings[transform - 1].constant *= k;
    }
    for (int id : lengths)
        if (KhSysVarLimit* limit = p.limits.findLimit(id)) {
            limit->lower *= k;
            limit->upper *= k;
        }
}

// The extent of a body in its own frame.
struct Extent {
    // The extent starts at the origin and not empty, so a body's box takes in its own origin even
    // if nothing is added. A caller that wants the points alone has to overwrite low and high with
    // the first one.
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    void add(float x, float y, float z) {
        const float q[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], q[a]);
            high[a] = std::max(high[a], q[a]);
        }
    }
};

// A closed box, each face two triangles wound counter-clockwise seen from outside.
int addBox(KaGraphicModel& model, int bodyId, int materialId, const Extent& box) {
    // Bit 0 of the corner number picks high x, bit 1 high y and bit 2 high z: corner 5 is high x,
    // low y, high z.
    auto corner = [&](int i) {
        return KtPoint(i & 1 ? box.high[0] : box.low[0], i & 2 ? box.high[1] : box.low[1],
                       i & 4 ? box.high[2] : box.low[2]);
    };
    // The order of the four corners decides which side is outside: the first face runs 0, 4, 6, 2
    // on the low x side, and its normal points to -x. Reversing the order would turn the face
    // inwards.
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    std::vector<std::unique_ptr<KaPolygon>> made;
    auto triangle = [&](int a, int b, int c) {
        made.emplace_back(new KaPolygon);
        KaPolygon& polygon = *made.back();
        polygon.bodyId = bodyId;
        polygon.materialId = materialId;
        KtDArray<KaVertex> corners;
        for (int i : {a, b, c})
            KaAppendVertex(corners, KaVertex(corner(i)));
        polygon.setVertices(corners);
    };
    // A face is cut along the diagonal from its first corner, which keeps the winding in both
    // halves: 12 triangles in all.
    for (const auto& f : faces) {
        triangle(f[0], f[1], f[2]);
        triangle(f[0], f[2], f[3]);
    }
    std::vector<KaPolygon*> polygons;
    for (const std::unique_ptr<KaPolygon>& p : made)
        polygons.push_back(p.get());
    model.addPolygons(bodyId, polygons);
    return static_cast<int>(made.size());
}

// One box per body, around the segment from its origin to its children's origins and its
// markers, inset so that the outermost markers show just outside its faces.
void buildFigureModel(FixtureProblem& p) {
    const int material = 1;
    p.model.addReferenceSystemZero();
    p.model.addDefaultMaterial(material);
    p.model.lengthUnitName = KtStr("METERS");
    // One model unit is 0.01 metres, which matches the lengths scaleToCentimetres has produced.
    p.model.lengthUnitScale = 0.01f;
    for (int b = 0; b < p.probDef.bodyMaps.count(); ++b) {
        const KhPDDBodyMap* map = p.probDef.bodyMaps[b];
        const KhPDDBodyMap* parent = p.probDef.findBodyMap(map->parent.chars());
        const KhBDBody* body = p.bodyDef.findBody(map->name.chars());
        p.model.createBody(map->graphicsId, parent ? parent->graphicsId : 0, map->name.chars(),
                           body ? body->base : KtCoordSystem());
        Extent box;
        // A child's base translation is its origin in this body's frame, so each child stretches
        // the box as far as the joint.
        for (int c = 0; c < p.probDef.bodyMaps.count(); ++c)
            if (p.probDef.bodyMaps[c]->parent == map->name)
                if (const KhBDBody* child = p.bodyDef.findBody(p.probDef.bodyMaps[c]->name.chars()))
                    box.add(child->base.m[12], child->base.m[13], child->base.m[14]);
        Extent markers;
        bool anyMarker = false;
        for (int i = 0; i < p.probDef.realMarkers.count(); ++i) {
            const KhPDDRealMarker* marker = p.probDef.realMarkers[i];
            if (marker->body == map->name)
                if (const KhBDMarker* at = p.bodyDef.findMarker(marker->id)) {
                    // The first marker replaces the starting zeros; otherwise the origin would
                    // count as a marker and the clearance could be taken from the wrong edge.
                    if (!anyMarker) {
                        markers.low[0] = markers.high[0] = at->x;
                        markers.low[1] = markers.high[1] = at->y;
                        markers.low[2] = markers.high[2] = at->z;
                    }
                    anyMarker = true;
                    markers.add(at->x, at->y, at->z);
                }
        }
        for (int a = 0; a < 3; ++a) {
            if (anyMarker) {
                // The box grows to one unit inside the markers but never shrinks: with the box at
                // 0 to 0 and markers from -5 to 7, it becomes -4 to 6.
                box.low[a] = std::min(box.low[a], markers.low[a] + kMarkerClearance);
                box.high[a] = std::max(box.high[a], markers.high[a] - kMarkerClearance);
            }
            // The middle is taken before either side moves. A box from 0 to 1 has its middle at
            // 0.5 and becomes -1 to 2, which is 3 wide.
            const float middle = (box.low[a] + box.high[a]) / 2;
            box.low[a] = std::min(box.low[a], middle - kThinnest / 2);
            box.high[a] = std::max(box.high[a], middle + kThinnest / 2);
        }
        p.triangleCount += addBox(p.model, map->graphicsId, material, box);
    }
}

// The subject without its jaw and without the records the test modes refuse (double
// markers, measured constants), in centimetres, with a standing pose for the scale test.
void buildFigure(FixtureProblem& out) {
    const Shape shape = {1, false, false, 0, false, 0, 0};
    solvertest::ScaledSubject subject;
    SubjectCopier(out, subject, "", shape).copy();
    out.search = subject.body.search;
    for (int i = 0; i < subject.scaleDef.scalingVars.count(); ++i)
        out.scaleDef.scalingVars.append(subject.scaleDef.scalingVars[i]);
    const char* const lengths[] = {"Trunk length", "Left thigh length", "Right thigh length",
                                   "Left upper arm length", "Right upper arm length"};
    for (int i = 0; i < out.scaleDef.scalingVars.count() && i < 5; ++i)
        out.scaleDef.scalingVars[i].description = KtStr(lengths[i]);
    out.scaleDef.defaultRealWeight = 1.0f;
    out.scaleDef.realCount = out.probDef.realMarkers.count();
    out.scaleDef.poses.append(solvertest::newPose("Stand"));
    scaleToCentimetres(out);
    // Done after the scaling, as kFigurePelvis is already in centimetres and would otherwise be
    // multiplied by 95.
    if (KhBDBody* pelvis = out.bodyDef.findBody("Pelvis"))
        for (int a = 0; a < 3; ++a)
            pelvis->base.m[12 + a] = kFigurePelvis[a];
    normaliseToFiles(out);
    buildFigureModel(out);
}

// An empty name gives the directory with a slash at its end, which writeFixtureProblem uses as a
// prefix; an empty directory gives the name unchanged.
std::string joinPath(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

} // namespace

const char* fixtureSizeName(FixtureSize size) {
    switch (size) {
    case FixtureSize::Small:
        return "small";
    case FixtureSize::Typical:
        return "typical";
    case FixtureSize::Large:
        return "large";
    }
    return "?";
}

// Fills out in an order the steps depend on: copies first, then the scaling variables and counts,
// the extra records, the rounding to file precision, and the model last because it reads the
// finished body definition.
void buildFixture(FixtureSize size, FixtureProblem& out) {
    const Shape shape = shapeOf(size);
    solvertest::ScaledSubject subject;
    for (int copy = 1; copy <= shape.copies; ++copy) {
        // A lone subject keeps its plain body names; several need "_1", "_2" and so on, since
        // bodies are found by name.
        const std::string suffix = shape.copies > 1 ? "_" + std::to_string(copy) : "";
        SubjectCopier(out, subject, suffix, shape).copy();
    }
    out.bodyDef.numCameras = 2;
    out.search = subject.body.search;
    // Added once and not per copy: the body scalings of all copies refer to the same scaling
    // variables by number.
    for (int i = 0; i < subject.scaleDef.scalingVars.count(); ++i)
        out.scaleDef.scalingVars.append(subject.scaleDef.scalingVars[i]);
    out.scaleDef.defaultRealWeight = 1.0f;
    out.scaleDef.realCount = out.probDef.realMarkers.count();
    if (shape.everyRecordKind)
        addEveryRecordKind(out, shape.copies > 1 ? "_1" : "");
    normaliseToFiles(out);
    buildModel(out, shape);
}

FixtureFiles fixtureFileNames(const std::string& baseName) {
    // The names are matched to the fields by position, so this order has to follow the declaration
    // of FixtureFiles.
    return {baseName + ".psp", baseName + ".pdf", baseName + ".bdf", baseName + ".sdf",
            baseName + ".lmt", baseName + ".sch", baseName + ".mdl"};
}

bool writeFixture(const FixtureProblem& problem, const std::string& directory,
                  const std::string& baseName, const std::string& memberPrefix) {
    const FixtureFiles names = fixtureFileNames(baseName);
    auto path = [&](const std::string& name) { return joinPath(directory, name); };
    // Errors are counted from this mark, so messages already in the list do not make this write
    // fail.
    KtMessageMark mark = KtDefaultMessageList.mark();
    bool written = problem.probDef.writeFile(path(names.probDef).c_str()) &&
                   problem.bodyDef.writeFile(path(names.bodyDef).c_str(), &problem.probDef) &&
                   problem.scaleDef.writeFile(path(names.scaleDef).c_str(), problem.probDef) &&
                   problem.limits.writeFile(path(names.limits).c_str()) &&
                   problem.search.writeFile(path(names.search).c_str());
    if (written) {
        problem.model.writeV2File(path(names.model).c_str());
        written = !KtDefaultMessageList.errorSince(mark);
    }
    if (written) {
        KhProbSpec spec;
        // The paths stored in the problem file use memberPrefix, not directory: files may be
        // written to root/examples/sample while the stored path starts at examples/sample. The
        // problem file is written last, once the files it names have been written.
        spec.model.path = text(memberPrefix + names.model);
        spec.probDef.path = text(memberPrefix + names.probDef);
        spec.unscaledBodyDef.path = text(memberPrefix + names.bodyDef);
        spec.scaleDef.path = text(memberPrefix + names.scaleDef);
        spec.limits.path = text(memberPrefix + names.limits);
        spec.searchParameters.path = text(memberPrefix + names.search);
        spec.setMatchMode(KhProbSpec::kMatchBodyName);
        written = spec.writeFile(path(names.psp).c_str(), nullptr);
    }
    if (!written || KtDefaultMessageList.errorSince(mark)) {
        KtReportError("Unable to write the %s problem in %s.", baseName.c_str(),
                      KtQuoteForMessage(directory.c_str()).chars());
        return false;
    }
    return true;
}

bool writeFixtureProblem(FixtureSize size, const std::string& directory,
                         const std::string& baseName, std::string* pspPath) {
    FixtureProblem problem;
    buildFixture(size, problem);
    if (!writeFixture(problem, directory, baseName, joinPath(directory, "")))
        return false;
    // pspPath may be null, and it is set only when everything was written.
    if (pspPath)
        *pspPath = joinPath(directory, fixtureFileNames(baseName).psp);
    return true;
}

const char* const kSampleDirectory = "examples/sample";
const char* const kFeaturesDirectory = "examples/features";

void buildSample(FixtureProblem& out) { buildFigure(out); }

bool writeExampleProblems(const std::string& root) {
    FixtureProblem sample, features;
    buildSample(sample);
    buildFixture(FixtureSize::Typical, features);
    const struct {
        const FixtureProblem& problem;
        const char* directory;
        const char* baseName;
    } examples[] = {{sample, kSampleDirectory, "sample"},
                    {features, kFeaturesDirectory, "features"}};
    // Stops at the first failure; an example written before that stays in place.
    for (const auto& example : examples) {
        const std::string directory = joinPath(root, example.directory);
        KtStr why;
        if (!KtMakeDirectories(text(directory), &why)) {
            KtReportError("Unable to make the directory %s: %s",
                          KtQuoteForMessage(directory.c_str()).chars(), why.chars());
            return false;
        }
        // The member prefix leaves out root, so the stored paths stay the same wherever the tree
        // is written.
        if (!writeFixture(example.problem, directory, example.baseName,
                          std::string(example.directory) + "/"))
            return false;
    }
    return true;
}

} // namespace editortest
