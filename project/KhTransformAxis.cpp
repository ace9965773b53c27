/*
 * Maps the six transform axes to names and codes through tables indexed by the enum value, which
 * is range-checked before each lookup.
 */
#include "project/KhTransformAxis.h"

#include <ostream>

namespace {

const char* const upperNames[] = {"RX", "RY", "RZ", "TX", "TY", "TZ"};
const char* const lowerNames[] = {"rx", "ry", "rz", "tx", "ty", "tz"};
// The enum starts with rotations but the codes with translations: RX (0) gives 4, TX (3) gives 1.
const int codes[] = {4, 5, 6, 1, 2, 3};

bool valid(KhTransformAxis axis) {
    // The cast turns negative values into large ones, so one comparison rejects both ends.
    return static_cast<unsigned>(axis) < 6u;
}

} // namespace

const char* KhTransformAxisName(KhTransformAxis axis, bool lowerCase) {
    if (!valid(axis))
        return nullptr;
    return lowerCase ? lowerNames[axis] : upperNames[axis];
}

int KhTransformAxisToCode(KhTransformAxis axis) {
    return valid(axis) ? codes[axis] : -1;
}

KhTransformAxis KhTransformAxisFromCode(int code) {
    switch (code) {
    case 2:
        return TY;
    case 3:
        return TZ;
    case 4:
        return RX;
    case 5:
        return RY;
    case 6:
        return RZ;
    // Code 1 lands here too.
    default:
        return TX;
    }
}

std::ostream& operator<<(std::ostream& os, KhTransformAxis axis) {
    if (!valid(axis)) {
        os.setstate(std::ios::badbit);
        return os;
    }
    return os << upperNames[axis];
}
