/*
 * Turns a wanted rotation and origin into axis values and writes them into the driven transforms
 * of a body map. KaPoseBodyMap is the core: it splits the rotation into Euler angles, writes them,
 * then walks the transform list to find the translations that fit under those rotations. Copying
 * poses and applying or storing differences all end in that function, unchecked. Storing and
 * adding a difference choose between a rotation matrix and plain angle differences by the same
 * test on the map, so both need the same map and the same mode to match.
 */
#include "motion/KaPoseBodyMap.h"

#include <cmath>
#include <sstream>

#include "math/KtRotationUtil.h"
#include "model/KaBody.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"

namespace {

const float kPi = 3.1415927f;
const float kHalfPi = 1.5707964f;

// An axis other than 0 or 1 selects z, so callers filter out axis codes outside 0 to 2 first.
float& axisOf(KtPoint& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

float axisOf(const KtPoint& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Writes the axis value into every driven transform of one kind; with maxTranslations >= 0
// only the translations among the first that many translations of the list are written.
void setDrivenValues(KaFrame& frame, const KaWritableBodyMapWrapper& w, const KtPoint& values,
                     bool rotations, int maxTranslations) {
    if (!w.map)
        return;
    int translations = 0;
    for (int i = 0; i < w.map->count(); ++i) {
        const KaUnlockedTransform* t = (*w.map)[i];
        // The counter advances on driven and undriven translations alike, and not at all when the
        // limit is negative. With a limit of 3 the fourth translation sees 3 >= 3 and ends the
        // walk, rotations after it included, so a limit suits calls that write translations.
        if (t->isTranslation() && maxTranslations >= 0 && translations++ >= maxTranslations)
            break;
        if (t->isRotation() != rotations || !t->isDriven() || t->axis() < 0 || t->axis() > 2)
            continue;
        KaMarkedTransform(t, w.marks).setValue(frame, axisOf(values, t->axis()));
    }
}

bool inOrder(const int order[3], int n, int axis) {
    for (int k = 0; k < n; ++k)
        if (order[k] == axis)
            return true;
    return false;
}

// The axis numbers of the first three rotations in list order, an axis that repeats counted
// once, completed by the axes that are missing in ascending order: the Euler decomposition
// needs three different axes. A rotation about an axis code outside X, Y, Z turns nothing and
// is passed over.
void poseRotationOrder(const KaUnlockedBodyMap& map, int order[3]) {
    int n = 0;
    for (int i = 0, rotations = 0; i < map.count() && rotations < 3; ++i) {
        if (!map[i]->isRotation() || map[i]->axis() < 0 || map[i]->axis() > 2)
            continue;
        // Repeats use up one of the three places too: for rotations Z, Z, Z, Y the Y is not
        // reached, order holds just 3, and the loop below completes it to 3, 1, 2.
        ++rotations;
        const int axis = map[i]->axis() + 1;
        if (!inOrder(order, n, axis))
            order[n++] = axis;
    }
    for (int axis = 1; axis <= 3 && n < 3; ++axis)
        if (!inOrder(order, n, axis))
            order[n++] = axis;
}

// Decides whether a pose difference is handled as a rotation matrix, which needs all three axes,
// or as separate angles. A null map counts as lacking them.
bool hasAllRotations(const KaUnlockedBodyMap* map) {
    return map && map->hasRotationX() && map->hasRotationY() && map->hasRotationZ();
}

// The defaults leave check off, so KaPoseBodyMap returns true with these options and its callers
// here ignore the result.
const KaPoseOptions kDifferenceOptions;

} // namespace

void KaBodyMapSetRotationAngles(KaFrame& frame, const KaWritableBodyMapWrapper& map,
                                const KtPoint& angles) {
    setDrivenValues(frame, map, angles, true, -1);
}

void KaBodyMapSetTranslationValues(KaFrame& frame, const KaWritableBodyMapWrapper& map,
                                   const KtPoint& values) {
    setDrivenValues(frame, map, values, false, -1);
}

bool KaPoseBodyMap(const KtMatrix3& rotation, const KtPoint& origin, KaFrame& frame,
                   const KaWritableBodyMapWrapper& w, const KaFrame* previous,
                   KaPoseOptions options) {
    if (!w.map)
        return true;
    const KaUnlockedBodyMap& map = *w.map;
    int order[3];
    poseRotationOrder(map, order);

    // Indexed by axis, not by position in order: euler[0] is the X angle even when X is turned
    // last.
    float euler[3];
    KtMatrix3ToEuler(euler, order, rotation);
    KtPoint reference;
    if (previous)
        KaBodyMapRotationAngles(reference, *previous, w);
    const float towards[3] = {reference.x, reference.y, reference.z};
    KtNearestEulerAngles(euler, towards, euler, order);
    KtPoint angles(euler[0], euler[1], euler[2]);

    // An axis without driven rotation must end with angle 0; when the chosen set gives it more
    // than a quarter turn, the other set of the same rotation brings it near 0 (or a whole turn).
    const bool driven[3] = {map.hasRotationX(), map.hasRotationY(), map.hasRotationZ()};
    bool flip = false;
    for (int axis = 0; axis < 3; ++axis)
        flip = flip || (!driven[axis] && std::fabs(axisOf(angles, axis)) > kHalfPi);
    // Adding half a turn to the outer angles and mirroring the middle one gives the same rotation.
    // If only Y is driven and 2.5 radians about Y arrives as (3.1416, 0.6416, 3.1416), this yields
    // (6.2832, 2.5, 6.2832); X and Z can then be zeroed as whole turns, and Y keeps the full
    // rotation.
    if (flip) {
        axisOf(angles, order[0] - 1) += kPi;
        axisOf(angles, order[1] - 1) = kPi - axisOf(angles, order[1] - 1);
        axisOf(angles, order[2] - 1) += kPi;
    }
    // A copy, because the unmodified angles are still needed for the error text of the check.
    KtPoint modified = angles;
    for (int axis = 0; axis < 3; ++axis)
        if (!driven[axis])
            axisOf(modified, axis) = 0;
    KaBodyMapSetRotationAngles(frame, w, modified);

    // Each of the first three translations takes the component of the wanted origin along its
    // axis as turned by the driven rotations before it.
    KtPoint t;
    // Collects the driven rotations in list order while the loop runs, so the position of a
    // translation in the list matters: one listed before the rotations takes its component of
    // origin unturned, one listed after them takes it along the turned axis.
    KtMatrix3 turned;
    int translations = 0;
    for (int i = 0; i < map.count() && translations < 3; ++i) {
        const KaUnlockedTransform* tr = map[i];
        if (tr->axis() < 0 || tr->axis() > 2)
            continue;
        if (tr->isTranslation()) {
            KtPoint along;
            // The transpose of a rotation matrix is its inverse, so this expresses origin in the
            // axes turned so far.
            KtRotatePointTransposed(along, turned, origin);
            axisOf(t, tr->axis()) = axisOf(along, tr->axis());
            ++translations;
        } else if (tr->isDriven()) {
            float a = axisOf(modified, tr->axis());
            if (tr->axis() == 0)
                turned.preRotateX(a);
            else if (tr->axis() == 1)
                turned.preRotateY(a);
            else
                turned.preRotateZ(a);
        }
    }
    // A translation after the third takes no part in posing and keeps its value.
    setDrivenValues(frame, w, t, false, 3);

    if (!options.check)
        return true;
    bool ok = true;
    KtPoint achievedAngles;
    // The angles are read back from the frame instead of reusing modified, so that a variable that
    // did not take its value shows up as an error.
    KaBodyMapRotationAngles(achievedAngles, frame, w);
    KtMatrix3 achieved, achievedT, offset;
    KtEulerToMatrix3(achieved, achievedAngles, order);
    achievedT.setTransposed(achieved);
    // The product is the identity when both rotations agree; otherwise the length of its rotation
    // vector is the angle between them. Wanted 0.5 and achieved 0.3 radians about one axis give
    // 0.2, which exceeds the default tolerance of 0.1.
    KtMatrix3Multiply(offset, rotation, achievedT);
    KtPoint vector;
    KtMatrix3ToRotationVector(offset, vector);
    float rotationError = vector.length();
    if (rotationError > options.rotationTolerance) {
        std::ostringstream angleText, offText;
        angleText << "Desired angles = " << angles.x << "," << angles.y << "," << angles.z << "\n"
                  << "Modified angles = " << modified.x << "," << modified.y << "," << modified.z
                  << "\n";
        offText << "Rotation would be off by " << rotationError << " radians.\n";
        KtReportErrorStr(KtStr(angleText.str().c_str()));
        KtReportErrorStr(KtStr(offText.str().c_str()));
        ok = false;
    }
    KtPoint achievedT3;
    KaBodyMapTranslationValues(frame, w, achievedT3);
    // Compared with t, the per-axis values written above, not with origin. This runs even after a
    // rotation error, so one call can report both.
    float translationError = (achievedT3 - t).length();
    if (translationError > options.translationTolerance) {
        std::ostringstream offText, valueText;
        offText << "Translation would be off by " << translationError << " inches.";
        valueText << "Desired translation: " << t.x << "," << t.y << "," << t.z << "\n"
                  << "Actual translation: " << achievedT3.x << "," << achievedT3.y << ","
                  << achievedT3.z;
        KtReportErrorStr(KtStr(offText.str().c_str()));
        KtReportErrorStr(KtStr(valueText.str().c_str()));
        ok = false;
    }
    return ok;
}

bool KaPoseBodyMapTo(const KtCoordSystem& wanted, KaFrame& frame,
                     const KaWritableBodyMapWrapper& map, const KaFrame* previous,
                     KaPoseOptions options) {
    KtMatrix3 rotation;
    wanted.getRotation(rotation);
    return KaPoseBodyMap(rotation, KtPoint(wanted.m[12], wanted.m[13], wanted.m[14]), frame, map,
                         previous, options);
}

void KaCopyLocalPoses(const KaGenericBody* sourceBody, const KaGraphicMapping& sourceMapping,
                      const KaFrame& sourceFrame, const KaGenericBody* targetBody,
                      const KaMarkedGraphicMapping& targetMapping, KaFrame& targetFrame,
                      bool withDescendants) {
    if (!sourceBody || !targetBody)
        return;
    const KaUnlockedBodyMap* from = sourceMapping.bodyMap(sourceBody->id());
    const KaUnlockedBodyMap* to = targetMapping.bodyMap(targetBody->id());
    if (from && to) {
        KtCoordSystem pose;
        KaEvalBodyMap(pose, sourceFrame, KaReadOnlyBodyMapWrapper(from));
        KaPoseBodyMapTo(pose, targetFrame, KaWritableBodyMapWrapper(to, &targetMapping.marks),
                        nullptr, kDifferenceOptions);
    }
    if (!withDescendants)
        return;
    // Children are paired by index up to the smaller count, and surplus children on either side
    // are left alone. A pair lacking a body map is not posed, but its children are still visited.
    int n = sourceBody->numChildren() < targetBody->numChildren() ? sourceBody->numChildren()
                                                                  : targetBody->numChildren();
    for (int i = 0; i < n; ++i)
        KaCopyLocalPoses(sourceBody->child(i), sourceMapping, sourceFrame, targetBody->child(i),
                         targetMapping, targetFrame, true);
}

void KaApplyPoseDifference(KaFrame& out, const KaWritableBodyMapWrapper& map, const KtMatrix3& dR,
                           const KtPoint& dt, const KaFrame& base, int mode) {
    KtMatrix3 rb, r;
    KtPoint tb, t;
    KaBodyMapLocalPose(rb, tb, base, map);
    if (mode == 1) {
        KtMatrix3Multiply(r, rb, dR);
        t = tb + dt;
    } else {
        KtMatrix3Multiply(r, dR, rb);
        // Here dt is given in the base pose's own axes and has to be turned first. With tb
        // (5,0,0), dt (1,0,0) and a base turned a quarter about Z, x stays 5 and y changes,
        // whereas mode 1 gives (6,0,0).
        KtRotatePoint(t, dt, rb);
        t = tb + t;
    }
    KaPoseBodyMap(r, t, out, map, nullptr, kDifferenceOptions);
}

void KaAddPoseDifference(KaFrame& out, const KaWritableBodyMapWrapper& map,
                         const KaFrame& difference, const KaFrame& base, int mode) {
    KtMatrix3 dR;
    KtPoint dt;
    KaBodyMapLocalPose(dR, dt, difference, map);
    if (hasAllRotations(map.map)) {
        KaApplyPoseDifference(out, map, dR, dt, base, mode);
        return;
    }
    // With fewer rotation axes the difference holds plain angle differences.
    KaApplyPoseDifference(out, map, KtIdentityMatrix3, dt, base, mode);
    // These angles are read after out has been written, so if out were the same frame as base or
    // difference, the posed values would be read instead.
    KtPoint baseAngles, differenceAngles;
    KaBodyMapRotationAngles(baseAngles, base, map);
    KaBodyMapRotationAngles(differenceAngles, difference, map);
    // Has to come last, since the posing above also writes the rotation variables; a base angle of
    // 0.3 and a difference of 0.2 end as 0.5.
    KaBodyMapSetRotationAngles(out, map, baseAngles + differenceAngles);
}

void KaAddPoseDifferences(KaFrame& out, const KaGenericBody* body,
                          const KaMarkedGraphicMapping& mapping, const KaFrame& difference,
                          const KaFrame& base, int mode, bool withDescendants) {
    if (!body)
        return;
    if (const KaUnlockedBodyMap* map = mapping.bodyMap(body->id()))
        KaAddPoseDifference(out, KaWritableBodyMapWrapper(map, &mapping.marks), difference, base,
                            mode);
    if (!withDescendants)
        return;
    for (int i = 0; i < body->numChildren(); ++i)
        KaAddPoseDifferences(out, body->child(i), mapping, difference, base, mode, true);
}

void KaStorePoseDifference(KaFrame& out, const KaWritableBodyMapWrapper& map, const KaFrame& a,
                           const KaFrame& b, int mode) {
    KtMatrix3 r;
    KtPoint t;
    KaBodyMapRelativePose(r, t, map, a, b, mode);
    if (hasAllRotations(map.map)) {
        KaPoseBodyMap(r, t, out, map, nullptr, kDifferenceOptions);
        return;
    }
    // Stores the translation part; the rotation values written along with it are replaced by the
    // angle differences below, so the order matters.
    KaPoseBodyMap(KtIdentityMatrix3, t, out, map, nullptr, kDifferenceOptions);
    KtPoint anglesA, anglesB;
    KaBodyMapRotationAngles(anglesA, a, map);
    KaBodyMapRotationAngles(anglesB, b, map);
    // The sign matches the sum in KaAddPoseDifference: angles 0.5 in a and 0.3 in b store 0.2, and
    // adding that to b gives 0.5 again.
    KaBodyMapSetRotationAngles(out, map, anglesA - anglesB);
}
