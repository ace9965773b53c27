/*
 * Builds a matrix for a translation or rotation about one axis, with the value taken for the given
 * frame, and multiplies it onto the current GL matrix. Both hooks start from an identity and let a
 * fill function set just the elements that differ.
 */
#include "scene/KagTransformHooks.h"

#include <cmath>

#include "gl/KgGL.h"
#include "model/KaTransform.h"

namespace {

// Column-major identity with the elements the axis needs; another axis code leaves it.
void fillTranslation(float m[16], int axis, float v) {
    if (axis >= 0 && axis <= 2)
        m[12 + axis] = v;
}

void fillRotation(float m[16], int axis, float v) {
    const float c = std::cos(v), s = std::sin(v);
    switch (axis) {
    // Columns lie four elements apart. A quarter turn gives m[6] = 1 and m[9] = -1, which sends y
    // to z and z to -y.
    case 0:
        m[5] = c;
        m[6] = s;
        m[9] = -s;
        m[10] = c;
        break;
    case 1:
        m[0] = c;
        m[8] = s;
        m[2] = -s;
        m[10] = c;
        break;
    case 2:
        m[0] = c;
        m[1] = s;
        m[4] = -s;
        m[5] = c;
        break;
    default:
        break;
    }
}

} // namespace

void KagTranslationHook(const KaTranslation& transform, const KaFrame& frame) {
    // With variable 0 the matrix stays untouched and the value is not evaluated.
    if (transform.sysVarId() == 0)
        return;
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    fillTranslation(m, transform.axis(), transform.value(frame));
    KgMultMatrix(m);
}

void KagRotationHook(const KaRotation& transform, const KaFrame& frame) {
    if (transform.sysVarId() == 0)
        return;
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    fillRotation(m, transform.axis(), transform.value(frame));
    KgMultMatrix(m);
}

void KagInstallTransformHooks() {
    KaTranslationHook = &KagTranslationHook;
    KaRotationHook = &KagRotationHook;
}
