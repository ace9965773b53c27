#include "editor/MarkerTexts.h"

#include <charconv>
#include <cstring>

#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"

namespace {

// Two decimals in fixed notation.
char* writeWeight(char* p, char* end, float value) {
    return std::to_chars(p, end, value, std::chars_format::fixed, 2).ptr;
}

// "<n>" or "<??>" for 0; at most 13 characters.
char* writeBracketedId(char* p, int id) {
    char digits[16];
    int n = 2;
    if (id == 0) {
        digits[0] = digits[1] = '?';
    } else {
        n = int(std::to_chars(digits, digits + sizeof digits, id).ptr - digits);
    }
    *p++ = '<';
    std::memcpy(p, digits, size_t(n));
    p += n;
    *p++ = '>';
    return p;
}

// Appends text cut or padded with blanks on the right to width.
char* writeLeft(char* p, const char* text, int length, int width) {
    const int n = length < width ? length : width;
    std::memcpy(p, text, n);
    p += n;
    for (int i = n; i < width; ++i)
        *p++ = ' ';
    return p;
}

// Appends text right-aligned in width; a longer text is kept whole.
char* writeRight(char* p, const char* text, int length, int width) {
    for (int i = length; i < width; ++i)
        *p++ = ' ';
    std::memcpy(p, text, length);
    return p + length;
}

int displayedId(const TempMarker& marker) {
    return marker.typeCode() == kTempMarker ? marker.scaleId() : MarkerFirstFieldIdOf(marker);
}

const char* typeNameText(int typeCode) {
    switch (typeCode) {
    case kRealMarker:
        return "Real";
    case kDoubleMarker:
        return "Dbl";
    case kArtificialMarker:
        return "Artfl";
    case kTempMarker:
        return "Temp";
    default:
        return nullptr;
    }
}

char* writeTypeColumn(char* p, const TempMarker& marker) {
    const char* name = typeNameText(marker.typeCode());
    p = writeLeft(p, name ? name : "", name ? int(std::strlen(name)) : 0, 6);
    char id[24];
    char* idEnd = writeBracketedId(id, displayedId(marker));
    return writeLeft(p, id, int(idEnd - id), 9);
}

} // namespace

KtStr MarkerTypeName(int typeCode) {
    const char* name = typeNameText(typeCode);
    return name ? KtStr(name) : KtStr();
}

KtStr FormatFirstFieldId(const TempMarker& marker) {
    char text[24];
    char* end = writeBracketedId(text, displayedId(marker));
    return KtStr(text, int(end - text), KtStr::knownLength);
}

KtNullable<int> MarkerFirstFieldId(const TempMarker& marker) {
    const int id = MarkerFirstFieldIdOf(marker);
    return marker.isFixed() && id != 0 ? KtNullable<int>(id) : KtNullable<int>();
}

KtNullable<float> MarkerWeight(const TempMarker& marker, const ProbSpecModel& model) {
    switch (marker.typeCode()) {
    case kRealMarker:
        return model.realWeightOverride(marker.scaleId());
    case kTempMarker:
        return KtNullable<float>(marker.weight);
    default:
        return KtNullable<float>();
    }
}

KtStr FormatWeight(float weight) {
    char text[64];
    char* end = writeWeight(text, text + sizeof text, weight);
    return KtStr(text, int(end - text), KtStr::knownLength);
}

KtStr FormatMarkerTypeColumn(const TempMarker& marker) {
    char text[32];
    char* end = writeTypeColumn(text, marker);
    return KtStr(text, int(end - text), KtStr::knownLength);
}

KtStr FormatMarkerRow(const TempMarker& marker, const ProbSpecModel& model) {
    // Every column but the body name has a bounded length: weights of at most 50 characters.
    char row[256];
    char* p = writeTypeColumn(row, marker);

    char number[64];
    int length = 0;
    if (marker.typeCode() != kTempMarker)
        length = int(writeWeight(number, number + sizeof number, marker.weight) - number);
    p = writeRight(p, number, length, 6);
    *p++ = ' ';
    *p++ = ' ';

    length = 0;
    const KtNullable<float> scaling = MarkerWeight(marker, model);
    if (scaling.hasValue())
        length = int(writeWeight(number, number + sizeof number, scaling.value) - number);
    p = writeRight(p, number, length, 14);
    *p++ = ' ';
    *p++ = ' ';

    KtStr text(row, int(p - row), KtStr::knownLength);
    if (marker.body && marker.body->id() != 0) {
        text += "(";
        text += model.probDefBodyName(marker.body);
        text += ")";
    } else {
        text += "(Global)";
    }
    return text;
}
