// Solver markers: a point (or, for the direction kinds, a direction) fixed in one bone with the
// observation its prediction is fitted to; the table of markers by id; the build of every
// marker of a problem definition; and the switching of markers active and inactive together
// with the variables their bones need.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "solver/KpVector.h"
#include "toolkit/KtArray.h"

class KpBone;
class KpSysVarDesc;
class KhProbDefData;
class KhBodyDefData;

class KpMarker;

// Where the kernels last placed a marker: on which posing of which bone, from which local
// position, with which prediction. The prediction is kept here too, so that a prediction
// changed outside the kernels is put back when the placement is reused.
struct KpMarkerPlacement {
    uint64_t stamp = 0; // the bone's pose stamp; 0 for none
    const KpBone* bone = nullptr;
    int type = -1;
    KpPosVector local{0, 0, 0};
    KpPosVector predicted{0, 0, 0};
    bool derivatives = false; // the twist and stretch derivatives were set too
};

// A node of a marker's dependents list.
struct KpMarkerLink {
    KpMarker* marker;
    KpMarkerLink* next;
};

class KpMarker {
public:
    static const int64_t kRecordTag = 0xF1E2D3;

    enum Type {
        kReal = 0,
        kFixed = 1,
        kDouble = 2,
        kArtificial = 3,
        kScaling = 4,
        kGlobalDirection = 5,
        kDirectionPair = 6,
        kOneGlobalComponent = 7,
        kDuplicate = 8,
        kGenerated = 9
    };

    int64_t recordTag;
    int id;
    int type;
    KpPosVector localPosition;
    KpPosVector savedLocalPosition;
    KpPosVector delta;
    KpPosVector deltaSum;
    double deltaWeight;
    KpBone* bone;
    KpBone* savedBone;
    double weight;
    KpMarker* partner;
    KpMarker* reference;
    KpMarkerLink* dependents;
    KpPosVector target;
    KpPosVector predicted;
    KpPosVector componentDirection;
    KtDArray<KpInitWeightImage_t> rays;
    KtDArray<double> rayWeights;
    KtDArray<KpPosVector> rayPoints;
    KpPosVector twistDerivative;
    KpPosVector stretchDerivative;
    KpMarkerPlacement placement;
    unsigned char active;
    // Set by the evaluation on the first member of an artificial pair it meets and cleared by
    // the second, so that the pair counts once without touching the ray arrays.
    unsigned char pairSeen;
    KpMarker* nextMarker;
    KpMarker* nextActive;

    // Becomes the last marker of the bone when one is given.
    KpMarker(int id, int type, const KpPosVector& local, KpBone* bone);
    // The same, and the partner and the new marker become each other's partner.
    KpMarker(int id, int type, const KpPosVector& local, KpBone* bone, KpMarker* partner);
    ~KpMarker();
    KpMarker(const KpMarker&) = delete;
    KpMarker& operator=(const KpMarker&) = delete;

    void printOn(std::ostream& os) const;
    static void worldToLocal(KpPosVector& out, const KpMarker& marker, const KpTransform& t,
                             const KpDoubleVector& values, const KpPosVector& point);
    void computeDelta(const KpTransform& t, const KpDoubleVector& values);
    void activate(KpSysVarDesc& desc);
    void deactivate(KpSysVarDesc& desc);
    void setActiveFlags();
    void clearActiveFlags();
    static const char* typeName(int type);

private:
    void _init(int id, int type, const KpPosVector& local, KpBone* bone);
};

void KpSetActiveFlags(KpMarkerLink* list);
void KpClearActiveFlags(KpMarkerLink* list);

// The point in the bone's coordinates through the transform, twist and stretch undone; and
// the forward mapping.
void KpBoneWorldToLocal(KpPosVector& out, const KpTransform& t, const KpBone& bone,
                        const KpDoubleVector& values, const KpPosVector& q);
void KpBoneLocalToWorld(KpPosVector& out, const KpTransform& t, const KpBone& bone,
                        const KpDoubleVector& values, const KpPosVector& p);

// The markers by id - 1; it does not own them (their bones do).
class KpMarkerTable {
public:
    KpMarker** entries = nullptr;
    int count = 0;

    KpMarker* operator[](int i) const { return entries[i]; }
    // The marker of an id, or null for an id outside the table.
    KpMarker* byId(int id) const { return id >= 1 && id <= count ? entries[id - 1] : nullptr; }
    void allocate(int n);
    void clear();
};

struct KpMarkerCounts {
    int total = 0;
    int real = 0;
    int globalDirection = 0;
    int fix = 0;
    int doubles = 0;
    int artificial = 0; // two per pair
};

// Builds every marker of the problem definition on the bones of the model. Errors go to the
// process-wide default list; on an error the table is freed (markers already made stay on
// their bones) and false is returned. A mask (by id - 1) selects the wanted markers.
bool KpBuildMarkers(const KhProbDefData& probDef, KpBone* root, KpMarkerCounts& counts,
                    KpMarkerTable& table, const int* mask = nullptr, int maskCount = 0);
// Local positions from the body definition; ids without a table entry are reported on the
// default list and skipped.
void KpSetMarkerPositions(const KhBodyDefData& bodyDef, KpMarkerTable& table);
bool KpBuildMarkersChecked(const KhProbDefData& probDef, const KhBodyDefData& bodyDef, KpBone* root,
                           KpMarkerCounts& counts, KpMarkerTable& table);
