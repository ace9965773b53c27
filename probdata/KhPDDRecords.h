// The small records of a problem definition: system variables, the marker kinds and the
// INCLUDE entries. Every marker kind shares one id space with the others.
#pragma once

#include <cstdint>

#include "toolkit/KtBlockPool.h"
#include "toolkit/KtStr.h"

class KhProbDefData;
class KtMessageList;

// The body name of the world reference system: a valid parent and marker body, never a body.
extern const char* const KhReferenceSystemZero;

// One system variable (an unknown of the fit).
struct KhPDDSysVar {
    static const int64_t kRecordTag = 0x8720A;

    int64_t recordTag = kRecordTag;
    int id = 0;
    KtStr description;

    KhPDDSysVar() = default;
    KhPDDSysVar(int id_, const KtStr& description_) : id(id_), description(description_) {}
    KhPDDSysVar(const KhPDDSysVar& other)
        : recordTag(kRecordTag), id(other.id), description(other.description) {}
    KhPDDSysVar& operator=(const KhPDDSysVar& other) {
        recordTag = kRecordTag;
        id = other.id;
        description = other.description;
        return *this;
    }
};

// Id, weight and body shared by the marker kinds. Not polymorphic: markers are deleted
// through KhPDDFixMarker.
class KhPDDMarker {
public:
    int id = -1;
    float weight = 0;
    KtStr body; // name of the body the marker sits on

    // Pushes "Invalid marker ID: <id>" when the id is below 1.
    void checkId(KtMessageList* list) const;
    // Pushes an error when the body is neither the reference system nor a body of `def`.
    void checkBody(const KhProbDefData& def, KtMessageList* list) const;
};

// A marker fixed on its body; base of the real, double and artificial kinds.
class KhPDDFixMarker : public KhPDDMarker {
public:
    KhPDDFixMarker() = default;
    KhPDDFixMarker(const KhPDDFixMarker&) = default;
    KhPDDFixMarker& operator=(const KhPDDFixMarker&) = default;
    virtual ~KhPDDFixMarker() = default;
    virtual bool isFix() const { return true; }
    virtual bool isReal() const { return false; }
    virtual bool isDouble() const { return false; }
    virtual bool isArtificial() const { return false; }

    // Markers are made and freed one by one in large numbers: small blocks from a pool.
    static void* operator new(size_t size) { return KtSmallBlocks::allocate(size); }
    static void operator delete(void* record, size_t size) { KtSmallBlocks::release(record, size); }
};

class KhPDDRealMarker : public KhPDDFixMarker {
public:
    int predictionType = 0;

    bool isFix() const override { return false; }
    bool isReal() const override { return true; }
};

class KhPDDDoubleMarker : public KhPDDFixMarker {
public:
    int doubleId = 0;

    bool isFix() const override { return false; }
    bool isDouble() const override { return true; }
};

// A pair of artificial points: `id` on `body` and `secondId` on `secondBody`.
class KhPDDArtificialMarker : public KhPDDFixMarker {
public:
    int secondId = -1;
    KtStr secondBody;

    bool isFix() const override { return false; }
    bool isArtificial() const override { return true; }
};

// Global-direction marker: carried through copies, partitioning and merging, never read or
// written by the file. `data` is carried along uninterpreted.
struct KhPDDGlobalDirectionMarker {
    int id = -1;
    int data = 0;
    KtStr body;

    bool operator==(const KhPDDGlobalDirectionMarker& other) const {
        return id == other.id && data == other.data && body == other.body;
    }
};

// One INCLUDE entry: another problem definition merged in when includes are resolved.
struct KhPDDInclude {
    KtStr fileName;       // "$NAME" references already expanded
    KtStr bodyNameSuffix; // appended to the included names
    int bodyIdOffset = 0;
    int sysVarIdOffset = -1; // -1: the number of system variables merged before it
};
