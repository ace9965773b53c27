// The scale definition records and the whole-object operations: measured-constant numbers,
// copy, equality, emptiness, measured validation, the real-marker weights and the default
// pose.
#include "probdata/KhScaleDefData.h"

#include <ostream>
#include <string>

#include "probdata/KhMeasuredData.h"
#include "toolkit/KtMessageList.h"

// Resolves scale-definition numbers against a table of measured values and gives the owning object
// its value semantics. A number either stands alone or refers to a measured value, so
// checkMeasured must pass before evaluate or setValue indexes the table. Copying goes through
// _copyFrom, which frees the held poses before cloning the source's. Equality runs down from the
// definition through poses and constraints by way of arraysEqual and small per-record comparers. A
// definition with no poses borrows one shared default pose, built once and kept for the life of
// the process.
typedef KhScaleDefData::ScaleFloat ScaleFloat;

// ---- ScaleFloat ----

float ScaleFloat::evaluate(const KhMeasuredData* measured) const {
    // Plain numbers return before the table is touched, so measured may be null for them.
    if (measuredId == 0)
        return value;
    float m = (*measured)[measuredId - 1];
    // A nonzero value selects the factor form: measured 120 with value 100 gives 120 / 100 - 1 =
    // 0.2. With value 0 the result is measured plus offset, so 120 with offset -5 gives 115.
    if (value != 0.0f) // a NaN counts as not 0
        return m / value - 1.0f;
    return m + offset;
}

// Inverts evaluate while staying in the number's current form. A reference keeps its measuredId,
// and only the factor or the offset changes.
void ScaleFloat::setValue(const KhMeasuredData* measured, float v) {
    if (measuredId == 0) {
        value = v;
        return;
    }
    float m = (*measured)[measuredId - 1];
    // Solves m / value - 1 = v for value: with m = 120 and v = 0.2 the stored factor becomes 120 /
    // 1.2 = 100. In the offset form, m = 120 and v = 115 store -5.
    if (value != 0.0f)
        value = m / (v + 1.0f);
    else
        offset = v - m;
}

float ScaleFloat::constantPart() const {
    if (measuredId == 0)
        return value;
    // The same test on value as in evaluate picks the form, but no measured data is needed here. A
    // factor form has no additive part, hence the 0.
    if (value == 0.0f)
        return offset;
    return 0.0f;
}

// Plain numbers pass even with null data, so a definition without references needs no measured
// data at all.
bool ScaleFloat::checkMeasured(const KhMeasuredData* measured) const {
    if (measuredId == 0)
        return true;
    if (!measured) {
        KtReportError("No measured data has been specified, but the scaling definition "
                      "references measured constants.");
        return false;
    }
    // Ids are 1-based, so an id equal to the count is still valid: with 5 constants, id 5 reads
    // index 4 and id 6 is refused.
    if (measuredId > measured->count()) {
        KtReportError("Invalid measured id %d.  There are only %d measured constants in the "
                      "measured data.",
                      int(measuredId), measured->count());
        return false;
    }
    return true;
}

std::ostream& ScaleFloat::printOn(std::ostream& os) const {
    if (measuredId == 0)
        return os << value;
    // The offset decides the form printed: id 3 with offset 0.5 gives "[m3 + 0.5]", and value 120
    // with offset 0 gives "[m3 120]". When both are 0 the text is "[m3 0]".
    if (offset != 0.0f)
        return os << "[m" << measuredId << " + " << offset << "]";
    return os << "[m" << measuredId << " " << value << "]";
}

std::ostream& operator<<(std::ostream& os, const ScaleFloat& number) {
    return number.printOn(os);
}

// ---- Records ----

KtStr KhScaleDefData::ScaleVar::displayName() const {
    if (!description.isNull())
        return description;
    return KtStr("Scale Var ") + name.charsOrEmpty();
}

// The && stops at a failing lower bound, so one variable reports at most one error.
bool KhScaleDefData::ScaleVar::checkMeasured(const KhMeasuredData* measured) const {
    return lower.checkMeasured(measured) && upper.checkMeasured(measured);
}

KtPoint KhScaleDefData::TempData_t::position(const KhMeasuredData* measured) const {
    return KtPoint(x.evaluate(measured), y.evaluate(measured), z.evaluate(measured));
}

// Both arrays get their six slots here because other code finds the mapping of transform id k at
// index k - 1. The order starts as the identity, 1 to 6.
KhScaleDefData::PositionConst_t::PositionConst_t() {
    transformOrder.resize(6);
    for (int i = 0; i < 6; ++i)
        transformOrder[i] = i + 1;
    mappings.resize(6);
}

namespace {

// Exact comparison without a tolerance: a rounding difference makes points unequal, and a NaN
// coordinate makes a point unequal even to itself.
bool pointsEqual(const KtPoint& a, const KtPoint& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Compares element by element in order, so the same records in another order count as different.
// The count test comes first and keeps b[i] in range; two empty arrays are equal.
template <class T, class Eq> bool arraysEqual(const KtArray<T>& a, const KtArray<T>& b, Eq eq) {
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (!eq(a[i], b[i]))
            return false;
    return true;
}

bool limitsEqual(const KhScaleDefData::LimitOverride_t& a,
                 const KhScaleDefData::LimitOverride_t& b) {
    return a.sysVarId == b.sysVarId && a.lower == b.lower && a.upper == b.upper;
}

bool guidesEqual(const KhScaleDefData::SysVarGuideOverride& a,
                 const KhScaleDefData::SysVarGuideOverride& b) {
    return a.sysVarId == b.sysVarId && a.value == b.value && a.weight == b.weight;
}

bool globalsEqual(const KhScaleDefData::GlobalConst_t& a, const KhScaleDefData::GlobalConst_t& b) {
    return a.bodyName == b.bodyName && pointsEqual(a.local, b.local) &&
           pointsEqual(a.global, b.global);
}

// Gives PositionConst_t's operator== a function name, so it can be passed to arraysEqual like the
// other comparers.
bool positionsEqual(const KhScaleDefData::PositionConst_t& a,
                    const KhScaleDefData::PositionConst_t& b) {
    return a == b;
}

} // namespace

bool KhScaleDefData::PositionConst_t::operator==(const PositionConst_t& other) const {
    if (!arraysEqual(transformOrder, other.transformOrder, [](int a, int b) { return a == b; }))
        return false;
    if (!arraysEqual(mappings, other.mappings,
                     [](const Mapping& a, const Mapping& b) { return a == b; }))
        return false;
    return bodyName == other.bodyName && parentName == other.parentName && weight == other.weight &&
           pointsEqual(localPosition, other.localPosition) &&
           pointsEqual(baseTranslation, other.baseTranslation) &&
           baseRotation == other.baseRotation;
}

bool KhScaleDefData::Pose_t::operator==(const Pose_t& other) const {
    return name == other.name && arraysEqual(limitOverrides, other.limitOverrides, limitsEqual) &&
           arraysEqual(positionConstraints, other.positionConstraints, positionsEqual) &&
           arraysEqual(guideOverrides, other.guideOverrides, guidesEqual) &&
           arraysEqual(globalConstraints, other.globalConstraints, globalsEqual);
}

// ---- The default pose ----

const KhScaleDefData::Pose_t& KhScaleDefData::defaultPose() {
    // The pose is allocated once and never deleted, so references to it stay valid even while
    // other static objects are being destroyed at exit.
    static const Pose_t* pose = [] {
        Pose_t* p = new Pose_t;
        p->name = "Default";
        return p;
    }();
    return *pose;
}

const KtDArray<KhScaleDefData::Pose_t*>& KhScaleDefData::defaultPoseList() {
    static const KtDArray<Pose_t*>* list = [] {
        auto* l = new KtDArray<Pose_t*>;
        // The list type holds non-const pointers, hence the cast. The pose is shared by every
        // definition without poses, so it must not be changed or deleted through this list.
        l->append(const_cast<Pose_t*>(&defaultPose()));
        return l;
    }();
    return *list;
}

namespace {
// Builds both before main runs; they are only read afterwards.
const bool defaultPoseBuilt = (KhScaleDefData::defaultPoseList(), true);
} // namespace

// Returns a reference, not a copy: it follows later changes to poses and must not outlive this
// object when it has poses of its own. A list holding only null slots still counts as having
// poses, so callers must expect nulls.
const KtDArray<KhScaleDefData::Pose_t*>& KhScaleDefData::effectivePoses() const {
    return poses.count() > 0 ? poses : defaultPoseList();
}

// ---- Whole object ----

KhScaleDefData::KhScaleDefData() : realCount(0), defaultRealWeight(0.0f) {}

KhScaleDefData::KhScaleDefData(const KhScaleDefData& other)
    : realCount(0), defaultRealWeight(0.0f) {
    _copyFrom(other);
}

KhScaleDefData::~KhScaleDefData() {
    _deletePoses();
}

// Null slots are harmless to delete. Emptying the list afterwards leaves no dangling pointers for
// _copyFrom or a later call.
void KhScaleDefData::_deletePoses() {
    for (int i = 0; i < poses.count(); ++i)
        delete poses[i];
    poses.resize(0);
}

// The old poses are freed before other is read, so other must not be this object; operator= guards
// against that. A new data member has to be added here and also in operator== and isEmpty.
void KhScaleDefData::_copyFrom(const KhScaleDefData& other) {
    _deletePoses();
    // Poses are owned through pointers, so they need a deep copy; sharing them would make two
    // destructors delete the same pose.
    poses.copyDeep(other.poses);
    realWeightOverrides = other.realWeightOverrides;
    artificialWeightOverrides = other.artificialWeightOverrides;
    limitOverrides = other.limitOverrides;
    guideOverrides = other.guideOverrides;
    bodyScalings = other.bodyScalings;
    temps = other.temps;
    scalingVars = other.scalingVars;
    globalConstraints = other.globalConstraints;
    positionConstraints = other.positionConstraints;
    realCount = other.realCount;
    defaultRealWeight = other.defaultRealWeight;
}

KhScaleDefData& KhScaleDefData::operator=(const KhScaleDefData& other) {
    if (this != &other)
        _copyFrom(other);
    return *this;
}

bool KhScaleDefData::operator==(const KhScaleDefData& other) const {
    if (!arraysEqual(realWeightOverrides, other.realWeightOverrides,
                     [](const RealWeightOverride_t& a, const RealWeightOverride_t& b) {
                         return a.markerId == b.markerId && a.weight == b.weight;
                     }))
        return false;
    if (!arraysEqual(artificialWeightOverrides, other.artificialWeightOverrides,
                     [](const ArtificialWeightOverride_t& a, const ArtificialWeightOverride_t& b) {
                         return a.markerId == b.markerId && a.otherMarkerId == b.otherMarkerId &&
                                a.weight == b.weight;
                     }))
        return false;
    if (!arraysEqual(limitOverrides, other.limitOverrides, limitsEqual))
        return false;
    if (!arraysEqual(
            bodyScalings, other.bodyScalings, [](const BodyParams_t& a, const BodyParams_t& b) {
                return a.bodyName == b.bodyName && pointsEqual(a.firstAxis, b.firstAxis) &&
                       pointsEqual(a.secondAxis, b.secondAxis) &&
                       pointsEqual(a.thirdAxis, b.thirdAxis) && a.scalings[0] == b.scalings[0] &&
                       a.scalings[1] == b.scalings[1] && a.scalings[2] == b.scalings[2];
            }))
        return false;
    if (!arraysEqual(temps, other.temps, [](const TempData_t& a, const TempData_t& b) {
            return a.id == b.id && a.x == b.x && a.y == b.y && a.z == b.z &&
                   a.bodyName == b.bodyName && a.relativeBodyName == b.relativeBodyName &&
                   a.weight == b.weight;
        }))
        return false;
    if (!arraysEqual(scalingVars, other.scalingVars, [](const ScaleVar& a, const ScaleVar& b) {
            return a.name == b.name && a.description == b.description && a.lower == b.lower &&
                   a.upper == b.upper;
        }))
        return false;
    if (!arraysEqual(globalConstraints, other.globalConstraints, globalsEqual))
        return false;
    if (realCount != other.realCount || !(defaultRealWeight == other.defaultRealWeight))
        return false;
    // Poses are compared by content, not by address. A null slot equals only another null slot,
    // and the test must come before the dereference.
    if (!arraysEqual(poses, other.poses, [](const Pose_t* a, const Pose_t* b) {
            if (!a || !b)
                return a == b;
            return *a == *b;
        }))
        return false;
    if (!arraysEqual(guideOverrides, other.guideOverrides, guidesEqual))
        return false;
    return arraysEqual(positionConstraints, other.positionConstraints, positionsEqual);
}

bool KhScaleDefData::isEmpty() const {
    return poses.count() == 0 && realWeightOverrides.count() == 0 &&
           artificialWeightOverrides.count() == 0 && limitOverrides.count() == 0 &&
           guideOverrides.count() == 0 && bodyScalings.count() == 0 && temps.count() == 0 &&
           scalingVars.count() == 0 && globalConstraints.count() == 0 &&
           positionConstraints.count() == 0 && realCount == 0 && defaultRealWeight == 0.0f;
}

// Stops at the first problem, so one call reports at most one error. Nothing is returned; the
// caller learns of a failure from the message list.
void KhScaleDefData::validateMeasured(const KhMeasuredData* measured) const {
    for (int i = 0; i < limitOverrides.count(); ++i) {
        const LimitOverride_t& o = limitOverrides[i];
        // Both bounds must pass before evaluate below may index the measured data.
        if (!o.upper.checkMeasured(measured) || !o.lower.checkMeasured(measured))
            return;
        // Equal bounds are accepted, which allows a variable to be pinned to one value.
        if (o.lower.evaluate(measured) > o.upper.evaluate(measured)) {
            KtReportError("Invalid limits for variable %d.", int(o.sysVarId));
            return;
        }
    }
    for (int i = 0; i < scalingVars.count(); ++i)
        if (!scalingVars[i].checkMeasured(measured))
            return;
    for (int i = 0; i < bodyScalings.count(); ++i) {
        for (const Mapping& m : bodyScalings[i].scalings) {
            // Only mappings with a negative code have their constant and term factors checked; the
            // others are skipped.
            if (m.code >= 0)
                continue;
            if (!m.constant.checkMeasured(measured))
                return;
            for (KtDLListReadCursor c(m.terms); !c.atEnd(); c.next())
                if (!static_cast<const MappingTerm*>(c.data())->factor.checkMeasured(measured))
                    return;
        }
    }
}

std::map<int, float> KhScaleDefData::realWeights() const {
    std::map<int, float> weights;
    // Ids are added in ascending order, so the end hint makes each insertion cheap.
    for (int id = 1; id <= realCount; ++id)
        weights.emplace_hint(weights.end(), id, defaultRealWeight);
    // Overrides go in after the defaults so that they win, and a later duplicate replaces an
    // earlier one. With realCount 3, default 1 and overrides 2 to 0.5 and 5 to 2, the result is
    // 1:1, 2:0.5, 3:1, 5:2.
    for (int i = 0; i < realWeightOverrides.count(); ++i)
        weights[realWeightOverrides[i].markerId] = realWeightOverrides[i].weight;
    return weights;
}

// Looks only at the first temp: with 40 real markers it must have id 41. Together with
// tempIdsConsecutive this shows that the temps continue the real numbering without gaps. The sum
// is done in long long so that the largest realCount cannot overflow.
bool KhScaleDefData::tempsStartAfterReals() const {
    return temps.count() == 0 || (long long)temps[0].id == (long long)realCount + 1;
}

bool KhScaleDefData::tempIdsConsecutive() const {
    // Starts at the second temp because each is compared with the one before; no temps or a single
    // one therefore pass. Ids 41, 42, 44 fail at the last, and so does a repeated id.
    for (int i = 1; i < temps.count(); ++i)
        if ((long long)temps[i].id != (long long)temps[i - 1].id + 1)
            return false;
    return true;
}
