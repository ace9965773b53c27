// Keyed values: the working form of the project's marker and system-variable property curves.
// Each marker or system variable gets an animated curve that can be evaluated at any frame and
// edited key by key; the holders convert the project's key records into curves and back.
#pragma once

#include "math/KtFCurve.h"
#include "math/KtPoint.h"
#include "project/KhProject.h"
#include "toolkit/KtArray.h"

class KhProbDefData;
class KtMessageList;

// A marker id with the marker's local position over the frames.
struct KhKeyedMarkerPoint {
    int id = 0;
    KtPointFCurve curve;
};

// A marker id with the marker's weight over the frames.
struct KhKeyedMarkerFloat {
    int id = 0;
    KtFCurve curve;
};

// A system-variable id with one property of that variable over the frames.
struct KhKeyedSysVarFloat {
    int id = 0;
    KtFCurve curve;
};

// ---- Frame-number wrappers (a frame number is the curve time (float) frame) ----
float KhEvaluateAtFrame(const KtFCurve& curve, int frame);
KtPoint KhEvaluateAtFrame(const KtPointFCurve& curve, int frame);
int KhSetKeyAtFrame(KtFCurve& curve, int frame, int tangentType, float value);
int KhSetKeyAtFrame(KtPointFCurve& curve, int frame, const KtPoint& position, int tangentType);
// The frame of every key in key order: its time rounded half up.
KtDArray<int> KhKeyFrames(const KtFCurve& curve);
KtDArray<int> KhKeyFrames(const KtPointFCurve& curve);

// ---- Key tangents in the project's record form ----
KhProject::FCurveKey<float>::Tangents KhGetKeyTangents(const KtFCurve& curve, int index);
KhProject::FCurveKey<KtPoint>::Tangents KhGetKeyTangents(const KtPointFCurve& curve, int index);
// Tangent types outside 1 to 4 (as a damaged file may give them) leave that side as it is.
void KhSetKeyTangents(KtFCurve& curve, int index,
                      const KhProject::FCurveKey<float>::Tangents& tangents);
void KhSetKeyTangents(KtPointFCurve& curve, int index,
                      const KhProject::FCurveKey<KtPoint>::Tangents& tangents);

// The first entry of the list with the id, or null.
KhKeyedMarkerFloat* KhFindKeyed(KtDArray<KhKeyedMarkerFloat>& list, int id);
const KhKeyedMarkerFloat* KhFindKeyed(const KtDArray<KhKeyedMarkerFloat>& list, int id);
KhKeyedSysVarFloat* KhFindKeyed(KtDArray<KhKeyedSysVarFloat>& list, int id);
const KhKeyedSysVarFloat* KhFindKeyed(const KtDArray<KhKeyedSysVarFloat>& list, int id);

// Keyed marker positions. Between acquire and release the holder is "acquired": only the
// acquired markers' keys can be set, and no key can be removed. The pointers acquire hands out
// point into the entry list and stay valid only while that list is not changed.
class KhKeyedMarkerPoints {
public:
    KtDArray<KhKeyedMarkerPoint> entries;
    KtDArray<int> acquiredIds; // empty when nothing is acquired

    KhKeyedMarkerPoints() = default;
    KhKeyedMarkerPoints(const KhKeyedMarkerPoints& other) = default;
    // Assigns the entries only; the acquired ids stay.
    KhKeyedMarkerPoints& operator=(const KhKeyedMarkerPoints& other);

    void set(const KtDArray<KhProject::MarkerPropertyFCurve<KtPoint>>& records);
    void setFromProject(const KhProject& project);
    void storeInProject(KhProject& project) const;

    // The entry of every id, appending an empty one where there is none; a repeated id gives
    // the same pointer twice.
    KtDArray<KhKeyedMarkerPoint*> acquire(const KtArray<int>& ids);
    // Ends the acquired state and removes the entries of the ids whose curves have no keys.
    void release(const KtArray<int>& ids);
    void setKey(int id, int frame, const KtPoint& position);
    void removeKey(int id, int frame);
    // Null unless the id is acquired.
    KhKeyedMarkerPoint* find(int id);

private:
    int indexOf(int id) const;
    int findOrAppend(int id);
    bool isAcquired(int id) const;
};

// Keyed marker weights.
class KhKeyedMarkerFloats {
public:
    KtDArray<KhKeyedMarkerFloat> entries;

    void set(const KtDArray<KhProject::MarkerPropertyFCurve<float>>& records);
    void setFromProject(const KhProject& project);
    void storeInProject(KhProject& project) const;
};

// Keyed system-variable properties: six lists in the order of the project's lists.
class KhKeyedSysVarFloats {
public:
    enum Property {
        LowerLimit = 0,
        UpperLimit = 1,
        GuideValue = 2,
        LowerLimitWeight = 3,
        UpperLimitWeight = 4,
        GuideWeight = 5,
        PropertyCount = 6
    };

    KtDArray<KhKeyedSysVarFloat> properties[PropertyCount];

    KtDArray<KhKeyedSysVarFloat>& list(Property p) { return properties[p]; }
    const KtDArray<KhKeyedSysVarFloat>& list(Property p) const { return properties[p]; }

    // Builds the six lists from the project's records, naming variables by their description;
    // a record whose variable the problem definition lacks is skipped with a warning (on the
    // default list when messages is null).
    void configure(const KhProbDefData& probDef, const KhProject::SysVarCurveList& lowerLimits,
                   const KhProject::SysVarCurveList& upperLimits,
                   const KhProject::SysVarCurveList& guideValues,
                   const KhProject::SysVarCurveList& lowerLimitWeights,
                   const KhProject::SysVarCurveList& upperLimitWeights,
                   const KhProject::SysVarCurveList& guideWeights, KtMessageList* messages);
    void configureFromProject(const KhProbDefData& probDef, const KhProject& project,
                              KtMessageList* messages);
    // Hands one property's records to the project's setter for that property.
    void storeInProject(Property property, const KhProbDefData& probDef, KhProject& project) const;
};

// The records of one property list; an id the problem definition lacks gets the description "".
KhProject::SysVarCurveList KhSysVarPropertyCurves(const KhProbDefData& probDef,
                                                  const KtDArray<KhKeyedSysVarFloat>& list);
