// The graphic mapping: the body maps of a whole graphic model indexed by body id, with the
// blend-effect slider groups, the material texture index maps and the not yet resolved INCLUDE
// entries, and the "Kyn Graphic Mapping File" that stores it.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "model/KaBodyMap.h"
#include "model/KaModelLimits.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaGraphicModel;

struct KaSlider {
    KtStr name;
    int sysVarId = 0;
};

struct KaSliderGroup {
    KtStr name;
    std::vector<KaSlider> sliders;
};

struct KaTextureIndexMap {
    int materialId = 0;
    int sysVarId = 0;
};

struct KaMappingInclude {
    KtStr fileName;          // environment variables already expanded
    int bodyIdOffset = 0;    // added to the included body ids
    int sysVarIdOffset = -1; // -1: after the including mapping's highest id
};

// The magic first line of a mapping file.
extern const char* const KaGraphicMappingMagic;

class KaGraphicMapping {
public:
    static const int64_t recordTag = 0x971823a;

    KaGraphicMapping();
    explicit KaGraphicMapping(const KtList<KaUnlockedBodyMap*>& maps);
    KaGraphicMapping(const KaGraphicMapping& other);
    KaGraphicMapping& operator=(const KaGraphicMapping& other);
    ~KaGraphicMapping();

    void clear();

    // The body map of a body id, or null.
    KaUnlockedBodyMap* bodyMap(int id) const {
        return id >= 0 && id < bodyMapIndex.count() ? bodyMapIndex[id] : nullptr;
    }
    int numBodyMaps() const { return bodyMaps.count(); }
    // The body map at a position of the stored order.
    KaUnlockedBodyMap* bodyMapAt(int position) const {
        return *static_cast<KaUnlockedBodyMap**>(bodyMaps[position]);
    }

    // Takes ownership. A map stored under an occupied id replaces and deletes the old one; a
    // map with a negative id is deleted and false returned.
    bool adoptBodyMap(KaUnlockedBodyMap* map);
    bool insertBodyMapCopy(const KaUnlockedBodyMap& map);
    bool addBodyMap(const KaUnlockedBodyMap& map);
    void removeBodyMap(int id);
    void removeUndrivenBodyMaps();
    void changeBodyId(int oldId, int newId);
    void bodyIds(KtDArray<int>& out) const;
    void bodyIdsUsingSysVar(KtDArray<int>& out, int id) const;
    void bodyIdsSharingSysVars(KtDArray<int>& out, const KaUnlockedTransform& t) const;
    void transformsUsingSysVar(KtList<KaUnlockedTransform*>& out, int id) const;
    bool sharesSysVar(const KaUnlockedTransform& t) const;

    void updateNumSysVars();
    static int countDistinctSysVars(const KtList<KaUnlockedBodyMap*>& maps);
    void renumberSysVars(const KtDArray<int>& table);
    void usedSysVarIds(KtDArray<int>& out) const;
    KtDArray<int> compactSysVarIds();

    KaSliderGroup* findSliderGroup(const KtStr& name);
    int sliderSysVar(const KtStr& slider, const char* group) const;
    void removeSliderGroup(const KtStr& name);
    void addInclude(const KtStr& fileName, int bodyIdOffset, int sysVarIdOffset);
    void clearIncludes();
    int numIncludes() const { return includes.count(); }
    KaMappingInclude* includeAt(int i) const {
        return *static_cast<KaMappingInclude**>(includes[i]);
    }
    int numTextureIndexMaps() const { return textureIndexMaps.count(); }
    const KaTextureIndexMap& textureIndexMapAt(int i) const {
        return *static_cast<const KaTextureIndexMap*>(textureIndexMaps[i]);
    }

    // Failures are reported on the default message list.
    void merge(const KaGraphicMapping& other, int bodyIdOffset, int sysVarIdOffset);
    void assignMerged(const KaGraphicMapping& base, const KaGraphicMapping& other, int bodyIdOffset,
                      int sysVarIdOffset);
    bool operator==(const KaGraphicMapping& other) const;
    bool operator!=(const KaGraphicMapping& other) const { return !(*this == other); }
    bool checkAgainstSource(const KaGraphicMapping& source, const KaGraphicModel* model) const;

    // The file. Reading operations leave an error as the newest message of the default list
    // on failure.
    bool readFile(const KtStr& path, bool resolveIncludes);
    void read(std::istream& is, bool resolveIncludes);
    static bool readHeader(std::istream& is);
    void readTextureIndexMaps(std::istream& is);
    void readBlendEffectMap(std::istream& is);
    void readInclude(std::istream& is);
    void resolveIncludes();
    static bool checkFile(const char* path);
    void write(std::ostream& os) const;
    static void writeBodyMap(std::ostream& os, const KaUnlockedBodyMap& map);
    void writeFile(const char* path) const;

    int64_t tag;
    KtList<KaUnlockedBodyMap*> bodyMaps;       // owned, in the order stored
    KtDArray<KaUnlockedBodyMap*> bodyMapIndex; // by body id, not owning
    int numSysVars;                            // highest system-variable id in use
    std::vector<KaSliderGroup> sliderGroups;
    KtList<KaTextureIndexMap> textureIndexMaps;
    KtList<KaMappingInclude*> includes; // owned

private:
    void _remapIds(int (*map)(int id, const void* data), const void* data);
    void _readFileAt(const KtStr& path, bool resolve);
    // Exchanges everything the file gives (body maps, counts, slider groups, texture index
    // maps, INCLUDE entries) with the other's. Nothing is allocated.
    void _swapContents(KaGraphicMapping& other) noexcept;
};

std::ostream& operator<<(std::ostream& os, const KaGraphicMapping& mapping);

// A mapping read while includes are resolved, with the offsets of its entry.
struct KaSubMapping {
    KaGraphicMapping mapping;
    int bodyIdOffset = 0;
    int sysVarIdOffset = -1;
};

// A mapping with the system-variable marks of the mapping import.
class KaMarkedGraphicMapping : public KaGraphicMapping {
public:
    KaMarkedGraphicMapping() { marks.marksInForce = true; }

    void bodyIdsUsingUnmarkedSysVar(KtDArray<int>& out, int id) const;
    void markedSysVarsOfBody(KtDArray<int>& out, int bodyId) const;
    void fullyMarkedDofsOfBody(KtDArray<int>& out, int bodyId) const;

    KaSysVarMarks marks;
};
