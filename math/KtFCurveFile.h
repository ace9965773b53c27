// The curve file ("Tovak Foundry FCurve File"): its in-memory record, reading and writing it,
// the conversion to and from KtFCurve, and the TANGENTS block the project file shares.
#ifndef MATH_KTFCURVEFILE_H
#define MATH_KTFCURVEFILE_H

#include "math/KtFCurve.h"
#include "math/KtPoint.h"
#include "toolkit/KtStr.h"
#include "toolkit/KtTagNode.h"

#include <iosfwd>
#include <vector>

class KtMessageList;

extern const char* const KT_FCURVE_FILE_MAGIC; // "Tovak Foundry FCurve File"
const float KT_FCURVE_FILE_VERSION = 1.0f;

// One key as stored. With unified set only the in type and slope count; a slope matters only
// for a fixed side.
struct KtFCurveFileKey {
    float time = 0.0f;
    float value = 0.0f;
    bool unified = true;
    int inType = KT_TANGENT_SPLINE;
    int outType = KT_TANGENT_SPLINE;
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

// One curve file in memory: the name (null without a NAME entry), the keys in file order and
// every other entry of the file, written back unchanged.
struct KtFCurveFileData {
public:
    KtFCurveFileData() {}

    // Keys and extra entries compare; the name does not.
    bool operator==(const KtFCurveFileData& other) const;
    bool operator!=(const KtFCurveFileData& other) const { return !(*this == other); }

    const KtStr& name() const { return _name; }
    void setName(const KtStr& name) { _name = name; }
    const std::vector<KtFCurveFileKey>& keys() const { return _keys; }
    void setKeys(const std::vector<KtFCurveFileKey>& keys) { _keys = keys; }
    void clearKeys() { _keys.clear(); }
    void setTag(const KtStr& path, const KtStr& value) { _extra.setValue(path, value); }
    void setTagNode(const KtStr& path, const KtTagNode& node) { _extra.setSubtree(path, node); }
    // The entry at the path, or null when it is missing or an empty block without a value.
    const KtTagNode* findTag(const KtStr& path) const;
    const KtTagNode& extra() const { return _extra; }

private:
    friend bool KtReadFCurveFileBody(KtFCurveFileData& data, std::istream& is);

    KtStr _name;
    std::vector<KtFCurveFileKey> _keys;
    KtTagNode _extra;
};

void KtWriteFCurveFileHeader(std::ostream& os);
// The entries (no header) at the given nesting level.
void KtWriteFCurveData(const KtFCurveFileData& data, std::ostream& os, int level);
void KtWriteFCurveFile(const KtFCurveFileData& data, std::ostream& os);
// Messages of the savers and loaders go to the default list; true on success.
bool KtSaveFCurveFile(const KtFCurveFileData& data, const char* path);
bool KtCheckFCurveFileHeader(std::istream& is, KtMessageList* list);
bool KtIsFCurveFile(const char* path, KtMessageList* list);
// Readers leave the record as it was when they fail.
bool KtReadFCurveFile(KtFCurveFileData& data, std::istream& is);
bool KtReadFCurveFileBody(KtFCurveFileData& data, std::istream& is);
bool KtLoadFCurveFile(KtFCurveFileData& data, const char* path);
// The inside of a key's TANGENTS block (side 3), or of its IN (1) or OUT (2) block.
bool KtReadFCurveTangents(std::istream& is, KtFCurveFileKey& key, int side);

// Tangents of a project curve key as written: the slope is a float or a KtPoint.
template <class S> struct KtTangentWriteRecord {
    bool unified;
    int inType;
    int outType;
    S inSlope;
    S outSlope;
};

// Tangents of a project curve key as read: a TYPE or VALUE outside IN and OUT sets the shared
// type or slope, inside them the side's own.
template <class S> struct KtTangentReadRecord {
    bool unified;
    int type;
    int inType;
    int outType;
    S slope;
    S inSlope;
    S outSlope;
};

// The TANGENTS block at the caller's indentation, which is extended by two blanks per level
// and handed back unchanged.
template <class S>
void KtWriteTangents(std::ostream& os, const KtTangentWriteRecord<S>& tangents, KtStr& indent);
// The tangent lines of one side, each after the indentation.
template <class S>
void KtWriteTangent(std::ostream& os, int type, const S& slope, const KtStr& indent);
// The inside of a TANGENTS block (side 3) or of its IN (1) or OUT (2) block; messages go to
// the given list.
template <class S>
bool KtReadTangents(std::istream& is, KtTangentReadRecord<S>& tangents, int side,
                    KtMessageList* list);

#endif
