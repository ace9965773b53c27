// Small builders the body-map and motion tests share: body maps from (degree of freedom,
// system-variable id) pairs, arrays and frames from literal lists, and a closeness test of two
// coordinate systems.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "math/KtCoordSystem.h"
#include "model/KaBodyMap.h"
#include "model/KaFrame.h"
#include "toolkit/KtArray.h"

namespace motiontest {

// The degrees of freedom as addTransform takes them.
const int kTransX = 1, kTransY = 2, kTransZ = 3, kRotX = 4, kRotY = 5, kRotZ = 6;

// A body map of `body` with one transform per (degree of freedom, system-variable id) pair, in
// list order.
inline KaUnlockedBodyMap mapOf(int body, const std::vector<std::pair<int, int>>& dofIds) {
    KaUnlockedBodyMap m;
    m.setBodyId(body);
    for (const auto& d : dofIds)
        m.addTransform(d.first, d.second);
    return m;
}

inline KtDArray<int> intsOf(std::initializer_list<int> v) {
    KtDArray<int> out;
    for (int x : v)
        out.append(x);
    return out;
}

inline KtDArray<float> floatsOf(std::initializer_list<float> v) {
    KtDArray<float> out;
    for (float x : v)
        out.append(x);
    return out;
}

// Frame 1 holding the values in order (value i for system variable i + 1).
inline KaFrame frameOf(std::initializer_list<float> values) {
    KaFrame f(1, int(values.size()));
    int i = 0;
    for (float v : values)
        f.setValueAt(i++, v);
    return f;
}

// Every element within the tolerance; a NaN element is never close.
inline bool close(const KtCoordSystem& a, const KtCoordSystem& b, float tolerance) {
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - b.m[i]) <= tolerance))
            return false;
    return true;
}

} // namespace motiontest
