// The scaling definition edited through the model: scaling variables by id, body scalings
// with their axis frames, and the copying of a scaling's axes onto another body so that they
// point the same way in the scene.
#include <iostream>
#include <memory>

#include "editor/ProbSpecModel.h"
#include "math/KtCoordSystem.h"
#include "math/KtRotation.h"
#include "scene/KagBody.h"
#include "toolkit/KtMessageList.h"

// Turns axis n of the frame to the direction, which need not be a unit vector, and rebuilds the
// other two at right angles. A zero direction leaves the frame alone. Identity axes with n = 0 and
// direction (0, 2, 0) give y, -x, z: the old y axis lies along the direction, so axis 1 is rebuilt
// as z cross y.
void AxisFrameFromDirection(KtPoint axes[3], int n, const KtPoint& direction) {
    const float length = direction.length();
    // The negated test also turns away a NaN length.
    if (!(length > 0.0f))
        return;
    // C++ remainders can be negative, so an n of -1 gives -1, then 2, and k is 2.
    const int k = ((n % 3) + 3) % 3;
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    const KtPoint along = direction * (1.0f / length);
    KtPoint a1 = axes[k1] - along * axes[k1].dot(along);
    KtPoint a2 = axes[k2] - along * axes[k2].dot(along);
    const float l1 = a1.length(), l2 = a2.length();
    if (!(l1 > 0.0f) && !(l2 > 0.0f))
        return;
    // The longer remainder is normalised because it loses less precision; the other axis follows
    // from a cross product. The operand order in each branch keeps k, k1, k2 right-handed.
    if (l1 >= l2) {
        a1 = a1 * (1.0f / l1);
        a2 = KtCrossProduct(along, a1);
    } else {
        a2 = a2 * (1.0f / l2);
        a1 = KtCrossProduct(a2, along);
    }
    axes[k] = along;
    axes[k1] = a1;
    axes[k2] = a2;
}

bool ProbSpecModel::hasScaleVarNamed(const KtStr& name) const {
    for (int i = 0; i < _scaleDef.scalingVars.count(); ++i)
        if (_scaleDef.scalingVars[i].name == name)
            return true;
    return false;
}

namespace {

// The length of the longest text of that field among the scaling variables; 0 when none.
int longestText(const KhScaleDefData& sd, KtStr KhScaleDefData::ScaleVar::*field) {
    int longest = 0;
    for (int i = 0; i < sd.scalingVars.count(); ++i)
        if ((sd.scalingVars[i].*field).length() > longest)
            longest = (sd.scalingVars[i].*field).length();
    return longest;
}

} // namespace

int ProbSpecModel::longestScaleVarName() const {
    return longestText(_scaleDef, &KhScaleDefData::ScaleVar::name);
}

int ProbSpecModel::longestScaleVarDescription() const {
    return longestText(_scaleDef, &KhScaleDefData::ScaleVar::description);
}

// Appends an entry with axes along x, y and z, and does not check for an existing one of that
// name.
void ProbSpecModel::addBodyScalings(const KtStr& name) {
    KhScaleDefData::BodyParams_t scaling;
    scaling.bodyName = name;
    scaling.firstAxis = KtPoint(1, 0, 0);
    scaling.secondAxis = KtPoint(0, 1, 0);
    scaling.thirdAxis = KtPoint(0, 0, 1);
    scaleDef().bodyScalings.append(scaling);
}

bool ProbSpecModel::hasBodyScaling(const KtStr& name) const {
    if (name.length() == 0)
        return false;
    for (int i = 0; i < _scaleDef.bodyScalings.count(); ++i)
        if (_scaleDef.bodyScalings[i].bodyName == name)
            return true;
    return false;
}

void ProbSpecModel::setBodyScalingAxis(const KtStr& name, int axis,
                                       const KhScaleDefData::Mapping& mapping) {
    KhScaleDefData::BodyParams_t* scaling = findBodyScaling(name);
    if (!scaling || axis < 0 || axis > 2)
        return;
    scaling->scalings[axis] = mapping;
}

// The caller's mapping stays as it was when the axis is out of range or the body has no scaling,
// so it should hold a default beforehand.
void ProbSpecModel::bodyScalingAxis(const KtStr& name, int axis,
                                    KhScaleDefData::Mapping& mapping) const {
    if (axis < 0 || axis > 2)
        return;
    for (int i = 0; i < _scaleDef.bodyScalings.count(); ++i)
        if (_scaleDef.bodyScalings[i].bodyName == name) {
            mapping = _scaleDef.bodyScalings[i].scalings[axis];
            return;
        }
}

void ProbSpecModel::setBodyScalingAxisDirection(const KtStr& name, int axis,
                                                const KtPoint& direction) {
    KhScaleDefData& sd = scaleDef();
    for (int i = 0; i < sd.bodyScalings.count(); ++i) {
        KhScaleDefData::BodyParams_t& s = sd.bodyScalings[i];
        if (s.bodyName != name)
            continue;
        // The three axes change together, as turning one alone would break the right angles
        // between them.
        KtPoint axes[3] = {s.firstAxis, s.secondAxis, s.thirdAxis};
        AxisFrameFromDirection(axes, axis, direction);
        s.firstAxis = axes[0];
        s.secondAxis = axes[1];
        s.thirdAxis = axes[2];
    }
}

KtStr ProbSpecModel::scaledAncestorName(const KtStr& start, const KhProbDefData& probDef) const {
    KtStr name = start;
    // A chain of parents longer than the bodies cannot end: a cycle gives no name.
    for (int steps = 0; steps <= probDef.bodyMaps.count(); ++steps) {
        // The start itself counts, so a scaled body returns its own name. For N bodies the loop
        // makes up to N + 1 passes: a chain of 2 uses two for the bodies and a third to meet the
        // reference system.
        if (name == KhReferenceSystemZero)
            return KtStr();
        if (hasBodyScaling(name))
            return name;
        const KhPDDBodyMap* body = probDef.findBodyMap(name.chars());
        if (!body) {
            std::cerr << "Body " << name.charsOrEmpty() << " is not in the probdef\n";
            return KtStr();
        }
        name = body->parent;
    }
    return KtStr();
}

// Expresses the axes of the source body, or of its nearest scaled ancestor, in the target's
// coordinates. Each failure returns before the target's axes are written, so it keeps its old
// frame.
void ProbSpecModel::matchBodyScalingAxes(const KtStr& targetName, const KagBody* sourceBody) {
    if (!sourceBody || sourceBody->id() >= _probDefNames.count() || !isBodyInProbDef(sourceBody)) {
        std::cerr << "Body is not in the problem definition\n";
        return;
    }
    const KtStr sourceName = probDefBodyName(sourceBody);
    if (sourceName.length() == 0)
        return;
    KtMessageList messages;
    // Parent names are looked up in a freshly built definition, which the unique_ptr frees on each
    // return path.
    std::unique_ptr<KhProbDefData> probDef(buildProblemDefinition(messages));
    if (messages.newestIsError()) {
        messages.printToStderr();
        return;
    }
    const KtStr scaledName = scaledAncestorName(sourceName, *probDef);
    if (scaledName.isNull()) {
        std::cerr << "The source body is not being scaled.\n";
        return;
    }
    if (!_sceneModel)
        return;
    const KagBody* target = bodyByProbDefName(targetName);
    const KagBody* scaled = bodyByProbDefName(scaledName);
    if (!target || !scaled) {
        std::cerr << "Couldn't find body " << (!target ? targetName : scaledName).charsOrEmpty()
                  << "\n";
        return;
    }
    KhScaleDefData& sd = scaleDef();
    const KhScaleDefData::BodyParams_t* source = sd.findBodyScaling(scaledName);
    KhScaleDefData::BodyParams_t* targetScaling = sd.findBodyScaling(targetName);
    if (!source || !targetScaling) {
        std::cerr << "Body " << (!source ? scaledName : targetName).charsOrEmpty()
                  << " is not being scaled\n";
        return;
    }
    KtMatrix3 axes;
    // The axes go in as rows, so the products below transform them by multiplying on the right.
    // Working from this copy also lets source and target be the same entry.
    const KtPoint rows[3] = {source->firstAxis, source->secondAxis, source->thirdAxis};
    for (int r = 0; r < 3; ++r) {
        axes(r, 0) = rows[r].x;
        axes(r, 1) = rows[r].y;
        axes(r, 2) = rows[r].z;
    }
    KtCoordSystem scaledGlobal, targetGlobal;
    scaled->globalTransform(scaledGlobal);
    target->globalTransform(targetGlobal);
    KtMatrix3 rs, rt, inScene, result;
    scaledGlobal.getRotation(rs);
    targetGlobal.getRotation(rt);
    rt.invertOrthogonal();
    // First from the scaled body to the scene, then from the scene to the target; positions play
    // no part, as these are directions. If the scaled body turns its x axis to scene y and the
    // target is unrotated, a source axis (1, 0, 0) becomes (0, 1, 0).
    KtMatrix3Multiply(inScene, axes, rs);
    KtMatrix3Multiply(result, inScene, rt);
    targetScaling->firstAxis = KtPoint(result(0, 0), result(0, 1), result(0, 2));
    targetScaling->secondAxis = KtPoint(result(1, 0), result(1, 1), result(1, 2));
    targetScaling->thirdAxis = KtPoint(result(2, 0), result(2, 1), result(2, 2));
}
