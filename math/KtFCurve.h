// Key-framed float curves: keys with in and out tangents, slopes derived lazily from the tangent
// types, cubic Hermite segments between keys and straight lines outside them; and the point curve.
#ifndef MATH_KTFCURVE_H
#define MATH_KTFCURVE_H

#include "math/KtPoint.h"

#include <iosfwd>
#include <memory>
#include <vector>

// Tangent types, as callers, files and the project use them.
enum {
    KT_TANGENT_INVALID = 0,
    KT_TANGENT_SPLINE = 1,
    KT_TANGENT_FIXED = 2,
    KT_TANGENT_FLAT = 3,
    KT_TANGENT_LINEAR = 4,
};

// Slope rules, as the keys store them.
enum {
    KT_SLOPE_NONE = 0,
    KT_SLOPE_FLAT = 1,
    KT_SLOPE_SMOOTH = 2,
    KT_SLOPE_FIXED = 3,
    KT_SLOPE_LINEAR = 4,
};

// Sides of a key's tangent.
enum {
    KT_SIDE_IN = 1,
    KT_SIDE_OUT = 2,
    KT_SIDE_BOTH = 3,
};

int KtTangentTypeToFCurve(int type);
int KtTangentTypeFromFCurve(int type);

template <class T> struct KtBasicCurve {
    struct Key {
        T value;
        float time;
        T inSlope;  // governs the curve left of the key
        T outSlope; // governs the curve right of the key
        int inRule;
        int outRule;
    };
};

struct KtFCurveFileData;
struct KtFCurveFileKey;

class KtFCurve {
public:
    KtFCurve();
    KtFCurve(const KtFCurve& other);
    KtFCurve& operator=(const KtFCurve& other);
    ~KtFCurve();

    int keyCount() const;
    void getKey(int index, float& time, float& value) const;
    float keyTime(int index) const;
    float keyValue(int index) const;
    bool timeRange(float& first, float& last) const;
    bool hasKeyAt(float time) const;
    int keyIndexAt(float time) const;
    int nextKeyIndex(float time) const;
    int previousKeyIndex(float time) const;

    // One tangent type for both sides (unified unless linear); returns the key's index.
    int setKey(int type, float time, float value, bool* inserted = nullptr);
    // Separate in and out types, not unified.
    int setKey(int inType, int outType, float time, float value, bool* inserted = nullptr);
    // Adds a key on the curve without changing its value there.
    int insertKey(int type, float time, bool* inserted = nullptr);
    void setKeyValue(int index, float value);
    void setValueAt(float time, float value);
    void removeKeyAt(float time);
    void clear();

    bool tangentFlag(int index) const;
    void setTangentFlag(int index, bool unified);
    int tangentType(int index, int side) const;
    void setTangentType(int index, int side, int type);
    float slope(int index, int side) const;
    void setSlope(int index, int side, float slope);
    int defaultTangentType() const;
    int setDefaultTangentType(int type);
    void setEndSlope(float slope);
    float endSlope() const;

    float evaluate(float time) const;
    float slopeAt(float time) const;
    void valueRange(float from, float to, float& min, float& max) const;
    void reverse();
    void copyKey(const KtFCurve& source, int index, float timeOffset);
    bool writesUnified(int index) const;

    void toFileData(KtFCurveFileData& data) const;
    void setFromFileKeys(const std::vector<KtFCurveFileKey>& keys);
    void write(std::ostream& os) const;

    bool operator==(const KtFCurve& other) const;
    bool operator!=(const KtFCurve& other) const { return !(*this == other); }
    bool identical(const KtFCurve& other) const;
    int memorySize() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A curve of points: three curves keyed at the same times.
class KtPointFCurve {
public:
    KtPointFCurve();
    KtPointFCurve(const KtPointFCurve& other);
    KtPointFCurve& operator=(const KtPointFCurve& other);
    ~KtPointFCurve();

    KtFCurve& x() { return curves_[0]; }
    KtFCurve& y() { return curves_[1]; }
    KtFCurve& z() { return curves_[2]; }
    const KtFCurve& x() const { return curves_[0]; }
    const KtFCurve& y() const { return curves_[1]; }
    const KtFCurve& z() const { return curves_[2]; }

    int addKey(int type, float time, const KtPoint& value, bool* inserted = nullptr);
    int insertKey(int type, float time, bool* inserted = nullptr);
    KtPoint evaluate(float time) const;
    void getKey(int index, float& time, KtPoint& value) const;
    KtPoint keyValue(int index) const;
    float keyTime(int index) const;
    int keyCount() const;
    bool hasKeyAt(float time) const;
    int keyIndexAt(float time) const;
    int nextKeyIndex(float time) const;
    int previousKeyIndex(float time) const;
    bool timeRange(float& first, float& last) const;
    void removeKeyAt(float time);
    void clear();
    void setValueAt(float time, const KtPoint& value);
    void setKeyValue(int index, const KtPoint& value);
    bool tangentFlag(int index) const;
    int tangentType(int index, int side) const;
    int defaultTangentType() const;
    void setTangentFlag(int index, bool unified);
    void setTangentType(int index, int side, int type);
    void setDefaultTangentType(int type);
    KtPoint slope(int index, int side) const;
    void setSlope(int index, int side, const KtPoint& slope);
    void reverse();
    int memorySize() const;
    bool operator==(const KtPointFCurve& other) const;
    bool operator!=(const KtPointFCurve& other) const { return !(*this == other); }
    bool identical(const KtPointFCurve& other) const;

private:
    std::unique_ptr<KtFCurve[]> curves_; // x, y and z
};

#endif
