// The named rotation orders, their texts and axis numbers, and the array forms
// of the Euler conversion.
#include "math/KtRotation.h"

namespace {

// Translates a rotation order between its enum value, its text and its axis numbers, and lets the
// Euler conversion take KtArray arguments. The enum value is the row index of both tables, so the
// tables and the enum must keep the same sequence.
const char* const kNames[6] = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};
const int kAxes[6][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, {1, 3, 2}, {2, 1, 3}, {3, 2, 1}};

bool isOrder(int order) {
    return order >= 0 && order < 6;
}

} // namespace

void KtEulerToMatrix3(KtMatrix3& out, const KtPoint& angles, const KtArray<int>& order) {
    // The plain array selects the overload that does the conversion; the order needs at least
    // three elements.
    const int o[3] = {order[0], order[1], order[2]};
    KtEulerToMatrix3(out, angles, o);
}

void KtEulerToMatrix3(KtMatrix3& out, const KtArray<float>& angles, const KtArray<int>& order) {
    const float a[3] = {angles[0], angles[1], angles[2]};
    const int o[3] = {order[0], order[1], order[2]};
    KtEulerToMatrix3(out, a, o);
}

KtArray<int>* KtRotationOrderAxes(KtRotationOrder order) {
    // The range check comes before indexing because the enum may hold any stored int.
    const int* axes = kAxes[isOrder(order) ? order : KtRotationOrderZYX];
    KtArray<int>* result = new KtArray<int>;
    result->allocate(3);
    for (int k = 0; k < 3; ++k) {
        (*result)[k] = axes[k];
    }
    return result;
}

KtRotationOrder KtRotationOrderFromAxes(const KtArray<int>& axes) {
    // Order 5 needs no test, as it is also the fallback: (2, 1, 3) gives 4, while (1, 2, 1) gives
    // 5 just as (3, 2, 1) does.
    for (int order = 0; order < 5; ++order) {
        if (axes[0] == kAxes[order][0] && axes[1] == kAxes[order][1] &&
            axes[2] == kAxes[order][2]) {
            return static_cast<KtRotationOrder>(order);
        }
    }
    return KtRotationOrderZYX;
}

KtStr KtRotationOrderName(KtRotationOrder order) {
    return isOrder(order) ? KtStr(kNames[order]) : KtStr();
}

bool KtParseRotationOrder(KtRotationOrder& out, const KtStr& text) {
    // A null text names no order, and its characters must not reach the comparison.
    if (text.isNull()) {
        return false;
    }
    for (int order = 0; order < 6; ++order) {
        if (KtStrCaseCmp(text.chars(), kNames[order]) == 0) {
            out = static_cast<KtRotationOrder>(order);
            return true;
        }
    }
    return false;
}
