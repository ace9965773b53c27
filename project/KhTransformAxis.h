// KhTransformAxis: the six degrees of freedom of a rigid transform, their two-letter names
// and their 1-to-6 axis codes (1 to 3 translations, 4 to 6 rotations).
#pragma once

#include <iosfwd>

enum KhTransformAxis { RX = 0, RY = 1, RZ = 2, TX = 3, TY = 4, TZ = 5 };

// "RX" ... "TZ" (or "rx" ... "tz"); null for an invalid value.
const char* KhTransformAxisName(KhTransformAxis axis, bool lowerCase);
// The axis code; -1 for an invalid value.
int KhTransformAxisToCode(KhTransformAxis axis);
// Code 2 gives TY, 3 TZ, 4 RX, 5 RY, 6 RZ; every other code gives TX.
KhTransformAxis KhTransformAxisFromCode(int code);
// The upper-case name; an invalid value writes nothing and sets the stream's badbit.
std::ostream& operator<<(std::ostream& os, KhTransformAxis axis);
