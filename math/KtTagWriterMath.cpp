// The tag writer's entries for math-layer values: points and timecodes.
#include "math/KtPoint.h"
#include "math/KtTimecode.h"
#include "toolkit/KtTagWriter.h"

#include <ostream>

void KtTagWriter::writePoint(const KtStr& tag, const KtPoint& point) {
    _writeTag(tag);
    *_os << ": " << point.x << " " << point.y << " " << point.z << "\n";
}

void KtTagWriter::writeTimecode(const KtStr& tag, int packed, bool withRate) {
    KtStr text;
    KtPackedTimecodeToStr(text, packed, withRate);
    writeValue(tag, text.chars());
}
