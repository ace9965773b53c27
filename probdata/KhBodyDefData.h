// KhBodyDefData: the body definition of a problem (number of cameras, the bodies' base
// transforms and type vectors, markers by kind, INCLUDE entries), its checks, editing
// operations, the body definition file ("Kyn Model File") and the merging of included files.
#pragma once

#include <iosfwd>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtBlockPool.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KhProbDefData;
class KhPDDBodyMap;
class KhRecordStream;
class KtMessageList;

// One marker: its id and its position in the local frame of its body.
struct KhBDMarker {
    int id = 0;
    float x = 0;
    float y = 0;
    float z = 0;

    KhBDMarker() = default;
    KhBDMarker(int id_, float x_, float y_, float z_) : id(id_), x(x_), y(y_), z(z_) {}

    // Ids equal and coordinates exactly equal.
    bool operator==(const KhBDMarker& other) const;
    bool operator!=(const KhBDMarker& other) const { return !(*this == other); }
    KtPoint position() const { return KtPoint(x, y, z); }

    // Made and freed one by one in large numbers: small blocks from a pool.
    static void* operator new(size_t size) { return KtSmallBlocks::allocate(size); }
    static void operator delete(void* record, size_t size) { KtSmallBlocks::release(record, size); }
};

// The direction of a body's type vector, also addressed by index 0 to 2.
struct KhBDDirection {
    float x = 0;
    float y = 0;
    float z = 0;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// One body: its name, base transform and type vector.
struct KhBDBody {
    KtStr name;
    KtCoordSystem base;             // identity by default
    float typeOneLength = 0;        // bodies of type bit 1
    float typeTwoValue = 1.0f;      // read by the solver for type bit 2; no file section holds it
    KhBDDirection typeOneDirection; // bodies of type bit 1 or 2

    KhBDBody() = default;
    KhBDBody(const KhBDBody&) = default;
    KhBDBody& operator=(const KhBDBody&) = default;

    // Names equal, base elements within 0.0005 of each other, type-one length and direction
    // exactly equal; typeTwoValue is not compared.
    bool operator==(const KhBDBody& other) const;
    bool operator!=(const KhBDBody& other) const { return !(*this == other); }
    KtPoint twistDirection() const {
        return KtPoint(typeOneDirection.x, typeOneDirection.y, typeOneDirection.z);
    }

    // Made and freed one by one in large numbers: small blocks from a pool.
    static void* operator new(size_t size) { return KtSmallBlocks::allocate(size); }
    static void operator delete(void* record, size_t size) { KtSmallBlocks::release(record, size); }
};

// One INCLUDE entry: a further body definition file merged in when includes are resolved.
struct KhBodyDefInclude {
    KtStr fileName;       // "$NAME" references expanded
    KtStr bodyNameSuffix; // appended to the included file's body names; may be null
};

// Why a body name would not read back as it is from a line of the body definition file, as a
// phrase that follows "it" ("holds a line break"), or null when it reads back.
const char* KhBodyDefNameProblem(const KtStr& name);

// The graphics id of the first problem-definition body whose name equals `name` regardless of
// letter case, or -1.
int KhGraphicsIdForBodyName(const KtStr& name, const KtDArray<KhPDDBodyMap*>& bodies);

// Fills `out`, already sized to both counts, with copies of first's markers (ids plus
// firstOffset) followed by copies of second's (ids plus secondOffset).
void KhConcatMarkers(KtDArray<KhBDMarker*>& out, const KtDArray<KhBDMarker*>& first,
                     const KtDArray<KhBDMarker*>& second, int firstOffset, int secondOffset);

// The most cameras a body definition counts: a capture numbers its cameras in 16 bits, and the
// file holds a line per camera for every real marker, so a larger count is refused on reading
// and writing (a save would otherwise write lines until the disk is full).
constexpr int kKhMaxCameras = 65535;

// Owns every body, marker and include entry it points to; copies are deep. Marker ids run
// through the kinds in the order real, fixed, double, artificial (two entries per pair).
// auxMarkers is carried through copies and edits but takes no part in comparisons, counts,
// checks, the file or merging.
class KhBodyDefData {
public:
    const KhProbDefData* probDef; // not owned; set and reset by the owner
    int numCameras;
    bool mismatchIsError; // body-count mismatches after a stream read: errors or warnings
    KtDArray<KhBDBody*> bodies;
    KtDArray<KhBDMarker*> realMarkers;
    KtDArray<KhBDMarker*> auxMarkers;
    KtDArray<KhBDMarker*> fixedMarkers;
    KtDArray<KhBDMarker*> doubleMarkers;
    KtDArray<KhBDMarker*> artificialMarkers;
    KtList<KhBodyDefInclude*> includes;

    static const char* const kMagic; // "Kyn Model File"

    // ---- Lifecycle, copy, comparison ----
    KhBodyDefData();
    KhBodyDefData(const KhBodyDefData& other);            // mismatchIsError starts true
    KhBodyDefData& operator=(const KhBodyDefData& other); // keeps this mismatchIsError
    ~KhBodyDefData();
    // Deletes every body, marker and include entry; probDef, numCameras, mismatchIsError stay.
    void clear();
    // Bodies, the four file marker kinds and the include entries; numCameras, probDef and
    // auxMarkers are not compared.
    bool operator==(const KhBodyDefData& other) const;
    bool operator!=(const KhBodyDefData& other) const { return !(*this == other); }

    // ---- Queries ----
    KhBDBody* findBody(const char* name);
    const KhBDBody* findBody(const char* name) const;
    KhBDMarker* findMarker(int id) const;
    int markerCount() const;
    int highestMarkerId() const;
    int lastRealMarkerId() const;
    int compareMarkerCount(const KhProbDefData& probDef) const;
    int compareMarkerCount() const;
    int compareBodyCount(const KhProbDefData& probDef) const;
    int compareBodyCount() const;
    bool hasNoBodiesOrMarkers() const;
    bool isEmpty() const;
    // Bodies that share a name with another (not owning).
    KtList<KhBDBody*> duplicateBodies() const;

    // ---- Id checks ----
    bool markerIdsStartAtOne() const;
    bool markerIdsConsecutive() const;
    bool realIdsStartAtOne() const;
    bool fixedIdsStartAtOne() const;
    bool doubleIdsStartAtOne() const;
    bool artificialIdsStartAtOne() const;
    bool realIdsConsecutive() const;
    bool fixedIdsConsecutive() const;
    bool doubleIdsConsecutive() const;
    bool artificialIdsConsecutive() const;

    // ---- Editing (everything passed in is copied) ----
    void setBodies(const KtDArray<KhBDBody*>& bodies);
    void setBodies(const KtDArray<const KhBDBody*>& bodies);
    void addBody(const KhBDBody& body);
    void removeBodies(const KtArray<KtStr>& names);
    void setRealMarkers(const KtDArray<KhBDMarker*>& markers);
    void setAuxMarkers(const KtDArray<KhBDMarker*>& markers);
    void setFixedMarkers(const KtDArray<KhBDMarker*>& markers);
    void setDoubleMarkers(const KtDArray<KhBDMarker*>& markers);
    void setArtificialMarkers(const KtDArray<KhBDMarker*>& markers);
    void clearFixedMarkers();
    void clearDoubleMarkers();
    void addRealMarker(const KhBDMarker& marker);
    void addAuxMarker(const KhBDMarker& marker);
    void addArtificialPair(const KhBDMarker& first, const KhBDMarker& second);
    // Inserts before the first real marker whose id is not below the new one's; that marker,
    // the real markers after it and every fixed, double and artificial marker get id + 1.
    void insertRealMarker(const KhBDMarker& marker);
    void removeLastRealMarker();
    void removeRealMarker(int id);
    void removeMarkers(const KtArray<int>& ids);
    // Id n becomes newIds[n - 1] in all five arrays, which are then sorted by id. Ids the
    // table does not cover are left as they are.
    void renumberMarkers(const KtArray<int>& newIds);
    void clearIncludes();
    void appendIncludeSuffix(const KtStr& text);

    // ---- Checks that report ----
    // The first real marker with an id of 0 or less, as "Invalid marker ID: <id>".
    void checkRealMarkerIds(KtMessageList* list) const;
    // The first failing consistency check against probDef, as an error on the default list.
    void validate() const;

    // ---- File (every message goes to the default list) ----
    void readFile(const char* path, const KhProbDefData* probDef, bool resolveIncludes);
    void readFile(const char* path, bool resolveIncludes);
    void readFile(const char* path, const KhProbDefData* probDef, const KtStr& suffix,
                  bool resolveIncludes);
    void read(std::istream& is, const KhProbDefData* probDef, bool resolveIncludes);
    void read(std::istream& is, bool resolveIncludes);
    // The reader proper: header, counts, bodies, markers and the INCLUDE section. Body names
    // followed by `suffix` are looked up in the problem definition.
    void read(std::istream& is, const KhProbDefData* probDef, const KtStr& suffix);
    bool readHeader(std::istream& is);
    void readIncludes(std::istream& is);
    bool isModelFile(const char* path);
    void resolveIncludes(const KhProbDefData* probDef);
    void setMerged(const KhBodyDefData& base, const KhBodyDefData& sub, const KtStr& baseSuffix,
                   const KtStr& subSuffix);
    void checkBodyCount(int count, const KhProbDefData* probDef);

    // Writers. Both refuse, with an error and before anything is written, contents the reader
    // would not take back (a name its line cannot hold, a value that is not finite, an odd
    // number of artificial entries, an include without a file name). writeFile replaces the
    // file only when everything was written and gives true then.
    bool writeFile(const char* path, const KhProbDefData* probDef) const;
    bool write(std::ostream& os, const KhProbDefData* probDef) const;
    bool checkWritable() const;

private:
    void _copyFrom(const KhBodyDefData& other);
    bool _readBodies(KhRecordStream& in, const KhProbDefData* probDef, const KtStr& suffix);
    bool _readMarkers(KhRecordStream& in, int kind);
};
