// Keyed values: conversion of the project's key records into curves and back, the holders and
// the key editing of marker positions.
#include "project/KhKeyedValues.h"

#include <cmath>

#include "probdata/KhProbDefData.h"
#include "toolkit/KtMessageList.h"

namespace {

// The curve calls that differ between float and point curves.
float slopeOf(const KtFCurve& c, int index, int side) {
    return c.slope(index, side);
}
KtPoint slopeOf(const KtPointFCurve& c, int index, int side) {
    return c.slope(index, side);
}
// Both addKey forms return the index of the key in the curve, which curveFromKeys needs for
// setting tangents. The float curve calls this setKey and the point curve addKey, so the templates
// go through this pair.
int addKey(KtFCurve& c, int type, float time, float value) {
    return c.setKey(type, time, value);
}
int addKey(KtPointFCurve& c, int type, float time, const KtPoint& value) {
    return c.addKey(type, time, value);
}

// Reads the tangents of key k in record form. A joined inner key is read once for both sides, a
// joined first or last key needs the choice below, and an unjoined key is read side by side. T
// appears only in the return type, so callers must name it.
template <class Curve, class T>
typename KhProject::FCurveKey<T>::Tangents getTangents(const Curve& curve, int k) {
    typename KhProject::FCurveKey<T>::Tangents t;
    const bool joined = curve.tangentFlag(k);
    const bool end = k == 0 || k == curve.keyCount() - 1;
    auto sharedFromIn = [&] {
        t.shared = true;
        t.inType = t.outType = KtTangentTypeFromFCurve(curve.tangentType(k, KT_SIDE_BOTH));
        t.inSlope = t.outSlope = slopeOf(curve, k, KT_SIDE_BOTH);
    };
    // An inner key has a curve segment on each side, so a joined one is described fully by the
    // KT_SIDE_BOTH reading.
    if (joined && !end) {
        sharedFromIn();
        return t;
    }
    if (joined) {
        const int d = curve.defaultTangentType();
        // For a joined end key the KT_SIDE_BOTH reading is used only when the curve's default type
        // is 0, or is not fixed and equals the key's own type. Every other case, including a fixed
        // default, falls through to the reading of a single side.
        if (d == 0 || (d != KT_TANGENT_FIXED && d == curve.tangentType(k, KT_SIDE_BOTH))) {
            sharedFromIn();
            return t;
        }
    }
    t.shared = joined;
    if (joined) {
        // The first key is read on its out side and the last on its in side, the sides that face
        // the rest of the curve. A curve with a single key has k == 0 and so takes the out side.
        // The result is copied to both sides, which keeps the record consistent with shared being
        // true.
        const int side = k == 0 ? KT_SIDE_OUT : KT_SIDE_IN;
        t.inType = t.outType = KtTangentTypeFromFCurve(curve.tangentType(k, side));
        t.inSlope = t.outSlope = slopeOf(curve, k, side);
    } else {
        t.inType = KtTangentTypeFromFCurve(curve.tangentType(k, KT_SIDE_IN));
        t.inSlope = slopeOf(curve, k, KT_SIDE_IN);
        t.outType = KtTangentTypeFromFCurve(curve.tangentType(k, KT_SIDE_OUT));
        t.outSlope = slopeOf(curve, k, KT_SIDE_OUT);
    }
    return t;
}

// One side's type and, when fixed, its slope; a type the curve does not know is left out.
template <class Curve, class T>
void setSide(Curve& curve, int index, int side, int recordType, const T& slope) {
    const int type = KtTangentTypeToFCurve(recordType);
    // 0 is the conversion's answer for an unknown type. Returning here leaves both the type and
    // the slope of this side as they were, so a slope is not written without its type.
    if (type == 0)
        return;
    curve.setTangentType(index, side, type);
    if (type == KT_TANGENT_FIXED)
        curve.setSlope(index, side, slope);
}

// Writes record tangents to one key, the counterpart of getTangents. When t.shared is set only
// inType and inSlope are used, and whatever outType and outSlope hold is ignored.
template <class Curve, class T>
void setTangents(Curve& curve, int index, const typename KhProject::FCurveKey<T>::Tangents& t) {
    curve.setTangentFlag(index, t.shared);
    if (t.shared) {
        setSide(curve, index, KT_SIDE_BOTH, t.inType, t.inSlope);
        return;
    }
    setSide(curve, index, KT_SIDE_IN, t.inType, t.inSlope);
    setSide(curve, index, KT_SIDE_OUT, t.outType, t.outSlope);
}

// Record keys to curve keys: each key spline on both sides, then its own tangents.
template <class Curve, class T>
void curveFromKeys(Curve& curve, const KtDArray<KhProject::FCurveKey<T>>& keys) {
    for (int i = 0; i < keys.count(); ++i) {
        const KhProject::FCurveKey<T>& key = keys[i];
        // The index reported by the curve is used for the tangents, not i, so the step does not
        // rely on the records being in time order. A frame number converts to float exactly up to
        // 16777216; beyond that neighbouring frames can share one time.
        const int index = addKey(curve, KT_TANGENT_SPLINE, float(key.frameId), key.value);
        // A record without tangents needs no more work: the key was just added as a spline, which
        // is what keysFromCurve means when it clears hasTangents.
        if (key.hasTangents)
            KhSetKeyTangents(curve, index, key.tangents);
    }
}

// Curve keys to record keys: each key at its rounded frame with the curve's value there; a key
// spline on both sides has no tangents of its own.
template <class Curve, class T>
KtDArray<KhProject::FCurveKey<T>> keysFromCurve(const Curve& curve) {
    KtDArray<KhProject::FCurveKey<T>> keys;
    // frames has one element for each curve key in the same order, so k serves as the index for
    // both the frame and the tangents.
    const KtDArray<int> frames = KhKeyFrames(curve);
    for (int k = 0; k < frames.count(); ++k) {
        KhProject::FCurveKey<T> key;
        key.frameId = frames[k];
        // The value is sampled at the rounded frame, not copied from the key. A key at time 10.4
        // becomes frame 10 with the curve's value at 10. Keys at 10.2 and 10.4 would give two
        // records for frame 10, as nothing merges them.
        key.value = KhEvaluateAtFrame(curve, key.frameId);
        key.tangents = KhGetKeyTangents(curve, k);
        key.hasTangents = !(key.tangents.inType == KT_TANGENT_SPLINE &&
                            key.tangents.outType == KT_TANGENT_SPLINE);
        // Resets the slopes and the shared flag too, so a plain spline key carries only default
        // tangents in its record.
        if (!key.hasTangents)
            key.tangents = typename KhProject::FCurveKey<T>::Tangents();
        keys.append(key);
    }
    return keys;
}

template <class Curve> KtDArray<int> keyFrames(const Curve& curve) {
    KtDArray<int> frames;
    // Adding 0.5 and taking the floor sends 2.5 to 3 and -2.5 to -2, where a bare int cast would
    // cut toward zero. The sum is done in double because in float a time just below 0.5 could
    // round up to 1 before the floor.
    for (int k = 0; k < curve.keyCount(); ++k)
        frames.append(int(std::floor(double(curve.keyTime(k)) + 0.5)));
    return frames;
}

// Linear search from the front. With a duplicate id the first entry wins, and -1 means there is
// none.
template <class Entry> int firstIndex(const KtArray<Entry>& list, int id) {
    for (int i = 0; i < list.count(); ++i)
        if (list[i].id == id)
            return i;
    return -1;
}

} // namespace

// ---- Frame-number wrappers ----

float KhEvaluateAtFrame(const KtFCurve& curve, int frame) {
    return curve.evaluate(float(frame));
}

KtPoint KhEvaluateAtFrame(const KtPointFCurve& curve, int frame) {
    return curve.evaluate(float(frame));
}

// The tangent type comes before the value here but after the position in the point overload.
// Swapping the two in this overload still compiles, since int and float convert to each other. The
// type goes to the curve without the conversion setSide makes.
int KhSetKeyAtFrame(KtFCurve& curve, int frame, int tangentType, float value) {
    return curve.setKey(tangentType, float(frame), value);
}

int KhSetKeyAtFrame(KtPointFCurve& curve, int frame, const KtPoint& position, int tangentType) {
    return curve.addKey(tangentType, float(frame), position);
}

KtDArray<int> KhKeyFrames(const KtFCurve& curve) {
    return keyFrames(curve);
}

KtDArray<int> KhKeyFrames(const KtPointFCurve& curve) {
    return keyFrames(curve);
}

// ---- Tangents ----

KhProject::FCurveKey<float>::Tangents KhGetKeyTangents(const KtFCurve& curve, int index) {
    return getTangents<KtFCurve, float>(curve, index);
}

KhProject::FCurveKey<KtPoint>::Tangents KhGetKeyTangents(const KtPointFCurve& curve, int index) {
    return getTangents<KtPointFCurve, KtPoint>(curve, index);
}

void KhSetKeyTangents(KtFCurve& curve, int index,
                      const KhProject::FCurveKey<float>::Tangents& tangents) {
    setTangents<KtFCurve, float>(curve, index, tangents);
}

void KhSetKeyTangents(KtPointFCurve& curve, int index,
                      const KhProject::FCurveKey<KtPoint>::Tangents& tangents) {
    setTangents<KtPointFCurve, KtPoint>(curve, index, tangents);
}

// ---- Lookups ----

KhKeyedMarkerFloat* KhFindKeyed(KtDArray<KhKeyedMarkerFloat>& list, int id) {
    // The result points into the list itself, so edits through it change the list, and it must not
    // be kept across a change to the list's size.
    const int i = firstIndex(list, id);
    return i >= 0 ? &list[i] : nullptr;
}

const KhKeyedMarkerFloat* KhFindKeyed(const KtDArray<KhKeyedMarkerFloat>& list, int id) {
    const int i = firstIndex(list, id);
    return i >= 0 ? &list[i] : nullptr;
}

KhKeyedSysVarFloat* KhFindKeyed(KtDArray<KhKeyedSysVarFloat>& list, int id) {
    const int i = firstIndex(list, id);
    return i >= 0 ? &list[i] : nullptr;
}

const KhKeyedSysVarFloat* KhFindKeyed(const KtDArray<KhKeyedSysVarFloat>& list, int id) {
    const int i = firstIndex(list, id);
    return i >= 0 ? &list[i] : nullptr;
}

// ---- Keyed marker positions ----

KhKeyedMarkerPoints& KhKeyedMarkerPoints::operator=(const KhKeyedMarkerPoints& other) {
    // An assignment during an edit leaves the holder acquired, but pointers handed out earlier
    // refer to the replaced entries; fetch them again with find. The copy constructor differs, as
    // it copies the acquired ids too.
    entries = other.entries;
    return *this;
}

// Replaces all entries and leaves the acquired ids alone. Records are not merged: two with the
// same marker id give two entries, of which the lookups by id see only the first.
void KhKeyedMarkerPoints::set(const KtDArray<KhProject::MarkerPropertyFCurve<KtPoint>>& records) {
    KtDArray<KhKeyedMarkerPoint> built;
    for (int i = 0; i < records.count(); ++i) {
        KhKeyedMarkerPoint entry;
        entry.id = records[i].markerId;
        curveFromKeys(entry.curve, records[i].keys);
        built.append(entry);
    }
    entries = built;
}

void KhKeyedMarkerPoints::setFromProject(const KhProject& project) {
    set(project.markerLocalCurves);
}

// Every entry becomes a record, even one whose curve has no keys. Releasing the acquired ids first
// keeps the empty entries added by acquire out of the project.
void KhKeyedMarkerPoints::storeInProject(KhProject& project) const {
    KtDArray<KhProject::MarkerPropertyFCurve<KtPoint>> records;
    for (int i = 0; i < entries.count(); ++i) {
        KhProject::MarkerPropertyFCurve<KtPoint> record;
        record.markerId = entries[i].id;
        record.keys = keysFromCurve<KtPointFCurve, KtPoint>(entries[i].curve);
        records.append(record);
    }
    project.setMarkerLocalCurves(records);
}

int KhKeyedMarkerPoints::indexOf(int id) const {
    return firstIndex(entries, id);
}

// Gives an index, not a pointer, because an index stays right when the append moves the entries.
// New entries go to the end, so existing indices do not shift.
int KhKeyedMarkerPoints::findOrAppend(int id) {
    int i = indexOf(id);
    if (i >= 0)
        return i;
    KhKeyedMarkerPoint entry;
    entry.id = id;
    entries.append(entry);
    return entries.count() - 1;
}

bool KhKeyedMarkerPoints::isAcquired(int id) const {
    for (int i = 0; i < acquiredIds.count(); ++i)
        if (acquiredIds[i] == id)
            return true;
    return false;
}

KtDArray<KhKeyedMarkerPoint*> KhKeyedMarkerPoints::acquire(const KtArray<int>& ids) {
    // A second acquire replaces the earlier set of ids instead of adding to it, and empty entries
    // made for the earlier set stay until released. Acquiring an empty list leaves the holder
    // unacquired, since the state is just whether acquiredIds has elements.
    acquiredIds.resize(0);
    for (int i = 0; i < ids.count(); ++i)
        acquiredIds.append(ids[i]);
    // Indices first: appending may move the entries, so pointers are taken only at the end.
    KtDArray<int> indices;
    for (int i = 0; i < ids.count(); ++i)
        indices.append(findOrAppend(ids[i]));
    KtDArray<KhKeyedMarkerPoint*> out;
    for (int i = 0; i < indices.count(); ++i)
        out.append(&entries[indices[i]]);
    return out;
}

// Ends the acquired state for all ids, even if ids names only some of them; the argument decides
// just which entries are checked for removal. It must not be acquiredIds itself, which is emptied
// before the loop reads ids.
void KhKeyedMarkerPoints::release(const KtArray<int>& ids) {
    acquiredIds.resize(0);
    for (int i = 0; i < ids.count(); ++i) {
        // Looked up afresh for each id, because an earlier removal shifts the entries behind it.
        // An id repeated in the list is simply not found the second time.
        const int at = indexOf(ids[i]);
        if (at < 0 || entries[at].curve.keyCount() > 0)
            continue;
        // Closes the gap while keeping the order. Removing index 1 from A B C D gives A C D D, and
        // the resize then drops the last one.
        for (int k = at + 1; k < entries.count(); ++k)
            entries[k - 1] = entries[k];
        entries.resize(entries.count() - 1);
    }
}

// Works in two modes. While acquired, only an existing entry of an acquired id is changed and any
// other call is silently ignored; otherwise the entry is created on demand.
void KhKeyedMarkerPoints::setKey(int id, int frame, const KtPoint& position) {
    if (acquiredIds.count() > 0) {
        // Nothing is appended in this mode, so the pointers from acquire stay valid. An acquired
        // id can still lack an entry if set or an assignment has replaced the list since.
        const int at = isAcquired(id) ? indexOf(id) : -1;
        if (at >= 0)
            entries[at].curve.addKey(KT_TANGENT_SPLINE, float(frame), position);
        return;
    }
    const int at = findOrAppend(id);
    entries[at].curve.addKey(KT_TANGENT_SPLINE, float(frame), position);
    KtDArray<int> one;
    one.append(id);
    release(one);
}

// Does nothing while the holder is acquired, even for an acquired id, because dropping an emptied
// entry would shift the others under the pointers handed out.
void KhKeyedMarkerPoints::removeKey(int id, int frame) {
    if (acquiredIds.count() > 0)
        return;
    // An unknown id gets an empty entry here, which the release below takes away again, so the
    // list ends up unchanged.
    const int at = findOrAppend(id);
    KtPointFCurve& curve = entries[at].curve;
    if (curve.hasKeyAt(float(frame)))
        curve.removeKeyAt(float(frame));
    // Removing the last key leaves an empty curve, and this release then drops the whole entry.
    KtDArray<int> one;
    one.append(id);
    release(one);
}

KhKeyedMarkerPoint* KhKeyedMarkerPoints::find(int id) {
    if (!isAcquired(id))
        return nullptr;
    // Searched again on each call, so the pointer is current even if the entries were replaced
    // after acquire; null if the id no longer has an entry.
    const int at = indexOf(id);
    return at >= 0 ? &entries[at] : nullptr;
}

// ---- Keyed marker weights ----

void KhKeyedMarkerFloats::set(const KtDArray<KhProject::MarkerPropertyFCurve<float>>& records) {
    // Built aside and assigned at the end, as for the positions, but this holder has no acquired
    // state to respect.
    KtDArray<KhKeyedMarkerFloat> built;
    for (int i = 0; i < records.count(); ++i) {
        KhKeyedMarkerFloat entry;
        entry.id = records[i].markerId;
        curveFromKeys(entry.curve, records[i].keys);
        built.append(entry);
    }
    entries = built;
}

void KhKeyedMarkerFloats::setFromProject(const KhProject& project) {
    set(project.markerWeightCurves);
}

void KhKeyedMarkerFloats::storeInProject(KhProject& project) const {
    KtDArray<KhProject::MarkerPropertyFCurve<float>> records;
    for (int i = 0; i < entries.count(); ++i) {
        KhProject::MarkerPropertyFCurve<float> record;
        record.markerId = entries[i].id;
        // The template arguments are spelled out because the value type occurs only in the return
        // type and cannot be deduced.
        record.keys = keysFromCurve<KtFCurve, float>(entries[i].curve);
        records.append(record);
    }
    project.setMarkerWeightCurves(records);
}

// ---- Keyed system-variable properties ----

void KhKeyedSysVarFloats::configure(const KhProbDefData& probDef,
                                    const KhProject::SysVarCurveList& lowerLimits,
                                    const KhProject::SysVarCurveList& upperLimits,
                                    const KhProject::SysVarCurveList& guideValues,
                                    const KhProject::SysVarCurveList& lowerLimitWeights,
                                    const KhProject::SysVarCurveList& upperLimitWeights,
                                    const KhProject::SysVarCurveList& guideWeights,
                                    KtMessageList* messages) {
    KtMessageList* list = KtListOrDefault(messages);
    struct Source {
        Property property;
        const char* word;
        const KhProject::SysVarCurveList* records;
    };
    // This order decides the order of the warnings.
    const Source sources[] = {
        {LowerLimit, "lower limit", &lowerLimits},
        {UpperLimit, "upper limit", &upperLimits},
        {LowerLimitWeight, "lower limit weight", &lowerLimitWeights},
        {UpperLimitWeight, "upper limit weight", &upperLimitWeights},
        {GuideValue, "guide value", &guideValues},
        {GuideWeight, "guide weight", &guideWeights},
    };
    for (const Source& s : sources) {
        // Each property starts from an empty list, so curves from an earlier configure do not
        // survive, even when every new record is skipped.
        KtDArray<KhKeyedSysVarFloat> built;
        for (int i = 0; i < s.records->count(); ++i) {
            const KhProject::SysVarPropertyFCurve& record = (*s.records)[i];
            // Records name a variable by description while entries hold its id, so the match is
            // made once, here. KhSysVarPropertyCurves translates back when storing.
            const KhPDDSysVar* var = probDef.findSysVar(record.description);
            if (!var) {
                KtStr text("Unable to configure ");
                text += s.word;
                text += " keys for system variable ";
                // A null description is replaced by an empty text, so the warning can still be put
                // together.
                text += record.description.isNull() ? "" : record.description.chars();
                text += " because it is not in the problem defintiion.";
                KtAddWarning(list, text);
                continue;
            }
            KhKeyedSysVarFloat entry;
            entry.id = var->id;
            curveFromKeys(entry.curve, record.keys);
            built.append(entry);
        }
        properties[s.property] = built;
    }
}

void KhKeyedSysVarFloats::configureFromProject(const KhProbDefData& probDef,
                                               const KhProject& project, KtMessageList* messages) {
    // All six lists have the same type, so the compiler cannot catch a swapped pair. The order is
    // lower, upper, guide, first for the values and then for the weights.
    configure(probDef, project.lowerLimitCurves, project.upperLimitCurves, project.guideValueCurves,
              project.lowerLimitWeightCurves, project.upperLimitWeightCurves,
              project.guideWeightCurves, messages);
}

void KhKeyedSysVarFloats::storeInProject(Property property, const KhProbDefData& probDef,
                                         KhProject& project) const {
    // Checked before property is used as an array index; an out-of-range value, PropertyCount
    // included, leaves the project untouched.
    if (property < 0 || property >= PropertyCount)
        return;
    const KhProject::SysVarCurveList records =
        KhSysVarPropertyCurves(probDef, properties[property]);
    switch (property) {
    case LowerLimit:
        project.setLowerLimitCurves(records);
        break;
    case UpperLimit:
        project.setUpperLimitCurves(records);
        break;
    case GuideValue:
        project.setGuideValueCurves(records);
        break;
    case LowerLimitWeight:
        project.setLowerLimitWeightCurves(records);
        break;
    case UpperLimitWeight:
        project.setUpperLimitWeightCurves(records);
        break;
    case GuideWeight:
        project.setGuideWeightCurves(records);
        break;
    // Not reached, since the range check above has already returned for this value.
    case PropertyCount:
        break;
    }
}

// Turns ids back into descriptions and curves into key records, one record for each entry in list
// order. An entry with an unknown id is kept, so its keys are not lost.
KhProject::SysVarCurveList KhSysVarPropertyCurves(const KhProbDefData& probDef,
                                                  const KtDArray<KhKeyedSysVarFloat>& list) {
    KhProject::SysVarCurveList records;
    for (int i = 0; i < list.count(); ++i) {
        KhProject::SysVarPropertyFCurve record;
        const KhPDDSysVar* var = probDef.findSysVarById(list[i].id);
        // The project file writes a description as quoted text; an unknown variable is written
        // with an empty one, which its reader accepts.
        record.description = var && !var->description.isNull() ? var->description : KtStr("");
        record.keys = keysFromCurve<KtFCurve, float>(list[i].curve);
        records.append(record);
    }
    return records;
}
