// Token readers of math-layer values off the front of a KtStr: a packed colour, points and a
// frame-rate name. Like the other token readers they remove leading white space first, remove
// what they read, and leave the string alone on failure.
#include "math/KtColor.h"
#include "math/KtPoint.h"
#include "math/KtTimecode.h"
#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

#include <cstring>

namespace {} // namespace

bool KtStr::readColor(int* color) {
    if (!isNull())
        trimLeading();
    int value = 0, start = 0, end = 0;
    if (!KtParseColorText(charsOrEmpty(), value, start, end)) {
        KtReportError("Invalid color value.");
        return false;
    }
    *this = dropLeft(end);
    if (color)
        *color = value;
    return true;
}

bool KtStr::readPoint(KtPoint& point, KtMessageList* list) {
    static const char* const failures[3] = {"Invalid X component", "Invalid Y component",
                                            "Invalid Z component"};
    double c[3];
    for (int i = 0; i < 3; ++i) {
        if (!readDouble(&c[i], true, list)) {
            KtReportError("%s", failures[i]);
            return false;
        }
    }
    point = KtPoint(float(c[0]), float(c[1]), float(c[2]));
    return true;
}

bool KtStr::readPoints(KtList<KtPoint*>& points) {
    if (isNull())
        return true; // nothing left to read
    trimLeading();
    while (length() > 0) {
        KtPoint p;
        if (!readPoint(p, &KtDefaultMessageList))
            return false;
        points.append(new KtPoint(p)); // the list's owner frees the points
        trimLeading();
    }
    return true;
}

bool KtStr::readTimecodeRate(int* code, KtMessageList* list) {
    if (!isNull())
        trimLeading();
    const size_t n = strcspn(charsOrEmpty(), " \t\n\r");
    const KtStr word = left(int(n));
    const int found = n > 0 ? KtFrameRateFromName(word) : KT_FRAME_RATE_NOT_FOUND;
    if (code)
        *code = found;
    if (found == KT_FRAME_RATE_NOT_FOUND) {
        KtError(list, "Unsupported timecode rate.");
        return false;
    }
    *this = dropLeft(int(n));
    return true;
}

bool KtStr::readTimecodeRate(int* code) {
    return readTimecodeRate(code, &KtDefaultMessageList);
}
