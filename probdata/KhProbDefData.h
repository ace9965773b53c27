// KhProbDefData: the problem definition in memory (system variables, bodies, markers of every
// kind, INCLUDE entries) with its checks, editing operations, file form and include merging.
#pragma once

#include <iosfwd>
#include <map>

#include "probdata/KhPDDBodyMap.h"
#include "probdata/KhPDDRecords.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KtMessageList;
class KhBodyDefData;
class KhStreamCursor;
struct KtCoordSystem;
struct KtPoint;

// The definition owns every record its arrays and its list point to. Marker ids of all kinds
// share one number space, numbered in the order real, global-direction, fix, double,
// artificial (a pair takes its `id`, then its `secondId`). Null slots are tolerated by every
// operation and skipped.
class KhProbDefData {
public:
    KtDArray<KhPDDSysVar*> sysVars;
    KtDArray<KhPDDBodyMap*> bodyMaps;
    KtDArray<KhPDDFixMarker*> fixMarkers;
    KtDArray<KhPDDRealMarker*> realMarkers;
    KtDArray<KhPDDGlobalDirectionMarker*> globalDirectionMarkers;
    KtDArray<KhPDDDoubleMarker*> doubleMarkers;
    KtDArray<KhPDDArtificialMarker*> artificialMarkers;
    KtList<KhPDDInclude*> includes;

    static const char* const kMagic; // "Kyn Problem Definition File"

    // ---- Lifecycle, copy and comparison ----
    KhProbDefData();
    KhProbDefData(const KhProbDefData& other);
    KhProbDefData& operator=(const KhProbDefData& other);
    ~KhProbDefData();

    void clear();
    // Compares the records; include file names, body typeTwoSysVar and the global-direction
    // markers are not compared.
    bool operator==(const KhProbDefData& other) const;
    bool operator!=(const KhProbDefData& other) const { return !(*this == other); }
    bool isEmpty() const;
    bool isBlank() const;
    bool isIncludeOnly() const;

    // ---- Checks (report to the given list) ----
    bool validate(KtMessageList* list) const;
    bool checkParents(const KtDArray<KtStr>& sortedNames, KtMessageList* list) const;
    void checkRealMarkers(KtMessageList* list) const;
    // Marker counts by kind and body names against a body definition (defined with it).
    bool checkAgainstBodyDef(const KhBodyDefData& bodyDef, KtMessageList* list) const;

    bool sysVarsStartAtOne() const;
    bool sysVarsConsecutive() const;
    bool sysVarNamesUnique() const;
    bool bodyNamesUnique(KtStr* duplicate = nullptr) const;
    bool markerIdsStartAtOne() const;
    bool markerIdsConsecutive() const;
    bool artificialIdsDistinct() const;
    bool hasUnusedSysVars() const;
    bool sysVarUsed(int id) const;
    bool hasCompoundMapping() const;

    // ---- Queries ----
    int maxSysVarId() const;
    int maxMarkerId() const;
    int maxGraphicsId() const;
    int markerCount() const;
    KtArray<int> unusedSysVars() const;
    void sortedBodyNames(KtDArray<KtStr>& names) const;
    KtDArray<KtStr> duplicateBodyNames() const;
    KtList<KhPDDFixMarker*> fixMarkersWithUnknownBody(const KtDArray<KtStr>& sortedNames) const;
    KtList<KhPDDRealMarker*> realMarkersWithUnknownBody(const KtDArray<KtStr>& sortedNames) const;
    KtList<KhPDDDoubleMarker*>
    doubleMarkersWithUnknownBody(const KtDArray<KtStr>& sortedNames) const;
    KtList<KhPDDArtificialMarker*>
    artificialMarkersWithUnknownBody(const KtDArray<KtStr>& sortedNames) const;

    bool firstRealIdIsOne() const;
    bool firstGlobalDirectionIdIsOne() const;
    bool firstFixIdIsOne() const;
    bool firstDoubleIdIsOne() const;
    bool artificialHasIdOne() const;
    bool realIdsConsecutive() const;
    bool globalDirectionIdsFollowReal() const;
    bool hasRealMarkerId(int id) const;
    bool hasFixMarkerId(int id) const;
    bool hasDoubleMarkerId(int id) const;

    // ---- Lookups ----
    int findBodyIndex(const char* name) const; // -1 when not found
    KhPDDBodyMap* findBodyMap(const char* name) const;
    bool hasBodyMap(const char* name) const;
    KhPDDBodyMap* findBodyMapByGraphicsId(int id) const;
    // The first body of each name, for many lookups in one pass.
    std::map<KtStr, const KhPDDBodyMap*> bodyMapsByName() const;
    KhPDDSysVar* findSysVar(const KtStr& description) const;
    KhPDDSysVar* findSysVarById(int id) const;
    KhPDDRealMarker* findRealMarker(int id) const;
    int realMarkerIndex(int id) const;
    KhPDDArtificialMarker* findArtificialPair(int id) const;
    int artificialPairIndex(int id) const;
    void realMarkersOnBody(KtList<KhPDDRealMarker*>& out, const char* body) const;
    void artificialIdsOnBody(KtList<int>& out, const char* body) const;

    // ---- Building and replacing ----
    void setSysVars(const KtDArray<KhPDDSysVar*>& vars);
    void setSysVarsFromList(const KtList<KhPDDSysVar*>& vars);
    void appendSysVars(const KtArray<KhPDDSysVar>& vars);
    void setBodyMaps(const KtDArray<KhPDDBodyMap*>& bodies);
    void setRealMarkers(const KtDArray<KhPDDRealMarker*>& markers);
    void setFixMarkers(const KtDArray<KhPDDFixMarker*>& markers);
    void setDoubleMarkers(const KtDArray<KhPDDDoubleMarker*>& markers);
    void setArtificialMarkers(const KtDArray<KhPDDArtificialMarker*>& markers);
    void setGlobalDirectionMarkers(const KtDArray<KhPDDGlobalDirectionMarker*>& markers);
    void addRealMarker(const KhPDDRealMarker& marker);
    void addArtificialMarker(const KhPDDArtificialMarker& marker);
    void addGlobalDirectionMarker(const KhPDDGlobalDirectionMarker& marker);
    void clearFixMarkers();
    void clearDoubleMarkers();
    void removeLastRealMarker();
    void clearIncludes();
    void addInclude(const KtStr& fileName, const KtStr& suffix, int bodyIdOffset,
                    int sysVarIdOffset);
    void appendIncludeSuffix(const KtStr& text);

    // A new body with transform order 1 2 3 6 5 4 and default mappings, appended.
    KhPDDBodyMap* addBodyMap(const KtStr& name, const KtStr& parent, int graphicsId);
    void insertRealMarker(const KhPDDRealMarker& marker);
    void removeRealMarker(int id);
    void removeMarkers(const KtArray<int>& ids);
    void removeBodyMaps(const KtArray<KtStr>& names);
    void removeBody(const KtStr& name);
    void removeBodyAt(int index); // leaves empty slots for the caller to close
    void removeSysVars(const KtArray<int>& ids);
    void renameBody(const KtStr& oldName, const KtStr& newName);
    void renameMarkerBody(const KtStr& oldName, const KtStr& newName);
    void offsetArtificialIds(int n);

    // ---- Renumbering (tables map old id k to the entry at index k - 1) ----
    void renumberMarkers(const KtArray<int>& newIds);
    void consecutiveMarkerIds(KtArray<int>& table) const;
    KtDArray<int> renumberMarkersConsecutively();
    KtDArray<int> renumberSysVarsConsecutively();

    // ---- File (messages on the default list) ----
    void readFile(const char* path, bool resolveIncludes);
    void readContents(std::istream& is, bool resolveIncludes);
    bool readHeader(std::istream& is);
    void checkHeader(std::istream& is);
    // Both refuse, with an error and before writing anything, a definition whose file form
    // the reader would reject. writeFile replaces the file only when everything was written.
    bool writeFile(const char* path) const;
    bool write(std::ostream& os) const;
    bool checkWritable() const;

    // ---- Includes ----
    void resolveIncludes();
    void merge(const KhProbDefData& a, const KhProbDefData& b, const KtStr& aSuffix,
               const KtStr& bSuffix, int bodyIdOffset, int sysVarIdOffset);

    // Section readers and writers of the file form. A reader returns false when the whole
    // read is to end (an error, or a cancel that left the warning "Read aborted.").
    bool readSysVars(KhStreamCursor& is);
    bool readBodyMaps(KhStreamCursor& is);
    bool readMarkers(KhStreamCursor& is);
    bool readRealMarkers(KhStreamCursor& is);
    bool readFixMarkers(KhStreamCursor& is);
    bool readDoubleMarkers(KhStreamCursor& is);
    bool readArtificialMarkers(KhStreamCursor& is);
    void readIncludes(std::istream& is);
    void writeHeader(std::ostream& os) const;
    void writeSections(std::ostream& os) const;
    void writeSysVars(std::ostream& os) const;
    void writeBodyMaps(std::ostream& os) const;
    void writeMarkers(std::ostream& os) const;
    void writeRealMarkers(std::ostream& os) const;
    void writeFixMarkers(std::ostream& os) const;
    void writeDoubleMarkers(std::ostream& os) const;
    void writeArtificialMarkers(std::ostream& os) const;
    void writeIncludes(std::ostream& os) const;

    // ---- Body chains (base matrices of the body definition only; KhBodyChains.cpp) ----
    // out = the transform from the frame of body `from` into that of `to`, which must be
    // `from` itself or one of its ancestors. A chain that does not reach `to`, or a body
    // missing from either definition, prints its message on the standard error stream and
    // gives the identity.
    void bodyChainTransform(KtCoordSystem& out, const KhBodyDefData& bodyDef, KtStr from,
                            const KtStr& to) const;
    // True when a is b or an ancestor of b; the reference system is the ancestor of every body.
    bool isAncestorOrSelf(const KtStr& a, KtStr b) const;
    // p plus (or minus) the position of body b's origin in body a's frame.
    KtPoint relativeBodyOffset(const KhBodyDefData& bodyDef, const KtPoint& p, const KtStr& a,
                               const KtStr& b) const;
    KtPoint relativeBodyOffsetInverse(const KhBodyDefData& bodyDef, const KtPoint& p,
                                      const KtStr& a, const KtStr& b) const;

    // ---- Partitioning (KhProbDefPartition.cpp) ----
    // Entry 0 lists the roots, entry k + 1 the children of body k, in body order.
    void childTable(KtDArray<KtDArray<int>>& table) const;

private:
    void _copyFrom(const KhProbDefData& other);
    void _compactAll();
};

// Why a system variable description would not read back as it is from the file, as a phrase
// that follows "it" ("holds a line break"), or null when it reads back.
const char* KhSysVarDescriptionProblem(const KtStr& description);

// A description the editor makes from other names (a body's, a transform's) as the file gives
// it back: line breaks become blanks, the text is cut to the 75 characters a description holds
// (never inside a UTF-8 character) and blanks at either end are dropped.
KtStr KhWritableSysVarDescription(const KtStr& made);

// Why a name cannot stand in a name field of the file (a body, a parent, a marker's body), as a
// phrase that follows "it" ("holds a line break"), or null when it can; the empty name only
// where mayBeEmpty.
const char* KhNameFieldProblem(const KtStr& name, bool mayBeEmpty);

// Name fields of the file: a name of at most 20 characters padded to 20, a longer one quoted
// and followed by one blank. The reader gives false when no name could be read.
void KhWriteNameField(std::ostream& os, const KtStr& name);
bool KhReadNameField(std::istream& is, KtStr* name);
bool KhReadNameField(KhStreamCursor& is, KtStr* name);
