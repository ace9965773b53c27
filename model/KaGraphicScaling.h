// The body scalings of a graphic model: KaBodyScaling (one body's scaling axes, scale factors
// and origin-to-origin correction, transform R * S * R^-1) and KaGraphicScaling (the scalings
// indexed by body id, with the INCLUDE entries of its "Kyn Graphic Scaling File").
#pragma once

#include <iosfwd>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KtMessageList;

class KaBodyScaling {
public:
    KaBodyScaling() = default;
    // Copies every field but the child ids: a copy has none.
    KaBodyScaling(const KaBodyScaling& other);
    KaBodyScaling& operator=(const KaBodyScaling& other);

    // Called after the rotation changed; nothing to do.
    void onRotationSet() {}
    void setRotation(const KtMatrix3& m) { rotation = m; }
    bool operator==(const KaBodyScaling& other) const;
    bool operator!=(const KaBodyScaling& other) const { return !(*this == other); }
    // R * S * R^-1 with R the rotation and S the scale on the diagonal.
    void scalingTransform(KtCoordSystem& out) const;
    // A rotation keeps scale 1; any other matrix is split by its singular value decomposition
    // into scaling axes and factors.
    void setFromMatrix(const KtMatrix3& m);

    int id = 0;
    int weightedId = 0;
    KtArray<int> children;
    KtMatrix3 rotation; // the rows are the scaling axes
    KtPoint scale;
    KtPoint otoCorrection;
};

std::ostream& operator<<(std::ostream& os, const KaBodyScaling& s);

struct KaGraphicScalingInclude {
    KtStr fileName; // environment-variable references expanded
    int bodyIdOffset = 0;
};

class KaGraphicScaling {
public:
    static const char* const magic; // "Kyn Graphic Scaling File"

    KaGraphicScaling() = default;
    KaGraphicScaling(const KaGraphicScaling& other);
    KaGraphicScaling& operator=(const KaGraphicScaling& other);
    ~KaGraphicScaling();

    bool hasBodyScaling(int id) const;
    KaBodyScaling* bodyScaling(int id) const { return _scalings[id]; }
    int slotCount() const { return _scalings.count(); }
    // Stores a copy; a slot already used keeps its scaling and gets an error.
    void addBodyScaling(const KaBodyScaling& scaling, KtMessageList* list);
    void replaceBodyScaling(const KaBodyScaling& scaling);
    void moveBodyScaling(int from, int to);
    void removeBodyScaling(int id);
    // The highest id of 1 or more that holds a scaling; 0 when none does.
    int lastBodyId() const;
    void clear();
    // This scaling becomes a with b's scalings added, their ids shifted by offset (a's last
    // body id when negative).
    void combine(const KaGraphicScaling& a, const KaGraphicScaling& b, int offset);
    bool operator==(const KaGraphicScaling& other) const;
    void addInclude(const KtStr& fileName, int offset);
    void clearIncludes();

    // File operations; messages on the default list.
    void readFile(const char* path, bool processIncludes);
    void read(std::istream& in, bool processIncludes);
    bool readHeader(std::istream& in, float* version = nullptr);
    bool checkFileHeader(const char* path, float* version = nullptr);
    // Reads the included files and combines them into this scaling, which then has no INCLUDE
    // entries; on a failure this scaling stays as it was.
    void processIncludes();
    // Saved through a temporary file beside the target, renamed over it on success.
    void writeFile(const char* path);
    void write(std::ostream& out);

    int bodyCount = 0;
    KtList<KaGraphicScalingInclude*> includes; // owned, in file order
    int bodyIdOffset = 0;

private:
    void _setSlots(int n);
    void _copyFrom(const KaGraphicScaling& other);

    KtDArray<KaBodyScaling*> _scalings; // indexed by body id; owned, null when empty
    // Exchanges the body scalings, their count and the INCLUDE entries with the other's; the
    // body id offset stays. Nothing is allocated.
    void _swapContents(KaGraphicScaling& other) noexcept;
};
