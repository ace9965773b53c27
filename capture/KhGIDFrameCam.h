// Glob-id assignments: for one frame and camera of the raw capture data, which marker each glob
// shows (entry i for glob i; a positive id is a marker, 0 or below an unidentified glob), the
// operations on an array of such records and the plain-text glob-id file.
#pragma once

#include <iosfwd>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KhGIDFrameCam;
// The record array; it owns its records.
typedef KtDArray<KhGIDFrameCam*> KhGIDRecords;

class KhGIDFrameCam {
public:
    int frame = 0;
    int camera = 0;
    bool flag = false; // set on records the scale manager builds
    KtArray<short> globIds;

    KhGIDFrameCam() {}
    KhGIDFrameCam(int frameNumber, int cameraNumber) : frame(frameNumber), camera(cameraNumber) {}

    // Replaces the ids by the list's values, each cut to 16 bits.
    void setGlobIds(const KtList<int>& ids);
    bool hasIdentifiedGlob() const;
    // Whether the id occurs; its first position through the pointer.
    bool indexOfGlobId(int id, int* position = nullptr) const;
    // The largest id, or 0 when none is above 0.
    int maxGlobId() const;
    // Writes the record's two lines; false (with an error) for an id below 0, which the file
    // cannot carry.
    bool writeText(std::ostream& os) const;
    // Reads the rest of a record after its frame number.
    void readText(std::istream& is);

    // Operations on a record array.
    static KhGIDFrameCam* find(const KhGIDRecords& records, int frame, int camera);
    static bool hasFrame(const KhGIDRecords& records, int frame);
    // Pointers to the records of a frame in array order; the list does not own them.
    static void recordsOfFrame(const KhGIDRecords& records, int frame, KtList<KhGIDFrameCam*>& out);
    static bool anyFlagged(const KhGIDRecords& records);
    static void clearFlags(KhGIDRecords& records);
    static bool anyIdentified(const KhGIDRecords& records);
    static KhGIDFrameCam* firstIdentified(const KhGIDRecords& records);
    static int maxGlobIdOf(const KhGIDRecords& records);
    static int maxFrame(const KhGIDRecords& records);
    static int maxCamera(const KhGIDRecords& records);
    // Same length and, position by position, the same frame, camera and ids (not flags).
    static bool equal(const KhGIDRecords& a, const KhGIDRecords& b);
    // out becomes deep copies of the other's records, flags cleared.
    static void copyAll(KhGIDRecords& out, const KhGIDRecords& other);
    static void assignAll(KhGIDRecords& out, const KhGIDRecords& other) { copyAll(out, other); }
    static void clearAll(KhGIDRecords& records);
    // Inserts in (frame, camera) order after any equal keys; takes ownership.
    static void insertSorted(KhGIDRecords& records, KhGIDFrameCam* record);
    // As insertSorted, but a record whose key is already present is reported and not
    // inserted (the caller keeps it); true when inserted.
    static bool insertUnique(KhGIDRecords& records, KhGIDFrameCam* record);
    static KhGIDFrameCam* create(KhGIDRecords& records, int frame, int camera, int idCount);
    static KhGIDFrameCam* addCopy(KhGIDRecords& records, const KhGIDFrameCam& record);
    static void addCopies(KhGIDRecords& records, const KhGIDRecords& other);
    // Moves the other's records into this array in key order; the other ends empty.
    static void moveAll(KhGIDRecords& records, KhGIDRecords& other);
    // Per glob id g (at index g - 1): how many globs show it, and their positions and cameras
    // in record order. Ids beyond the count table are skipped; the position and camera arrays
    // grow when they are too short.
    static void buildGlobTables(const KhGIDRecords& records, KtDArray<int>& counts,
                                KtDArray<KtDArray<int>>& globIndices,
                                KtDArray<KtDArray<int>>& cameras);

    // The glob-id file.
    static bool writeAll(std::ostream& os, const KhGIDRecords& records);
    static bool save(const char* path, const KhGIDRecords& records);
    static void readAll(std::istream& is, KhGIDRecords& records);
    static void readFile(const char* path, KhGIDRecords& records);
    // The records of one frame, stored by camera (camera c at index c - 1).
    static void readFrame(std::istream& is, int frame, KhGIDRecords& records);
    static void readFrame(const char* path, int frame, KhGIDRecords& records);
    // The number of frames and the largest camera number in a file.
    static void fileStatistics(std::istream& is, int& frames, int& maxCamera);
    static void fileStatistics(const char* path, int& frames, int& maxCamera);
};
