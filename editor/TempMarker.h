// The editable markers: TempMarker (the temporary marker of the scaling definition and the base
// of every kind), FixMarker and its three problem-definition kinds RealMarker, DoubleMarker and
// ArtificialMarker. A marker is global or bound to a scene body, carries a Scale ID and (fixed
// kinds) a First Field ID, and owns the three scene drawables the 3D view draws it through.
// Also the process-wide marker view settings, the coordinate rounding and the pair marking.
#pragma once

#include <climits>
#include <iosfwd>
#include <memory>
#include <vector>

#include "editor/MarkerGlyphs.h"
#include "editor/MarkerSceneLinks.h"
#include "math/KtPoint.h"
#include "toolkit/KtList.h"

class KagBody;
class KagMaterial;

// Marker view settings, one each for the whole program, read at every draw.
extern float MarkerRadius;        // size of every glyph and offset of the labels; 0.5
extern int MarkerIdMode;          // 0 none, 1 Scale ID, 2 First Field ID; 1
enum MarkerIdShown { MarkerIdNone = 0, MarkerIdScale = 1, MarkerIdFirstField = 2 };
extern int HideMarkersWithBody;   // when set, only markers on a shown body are drawn; 0

// The value a coordinate takes when set: the float nearest to its six-digit "%g" text, read in
// the "C" numeric locale whatever the process locale; infinities and NaN become 0.
float RoundFloatAsText(float value);

// The kinds of marker by their type code, the number the dialogs and the marker lists use.
enum MarkerType : int { kRealMarker = 0, kDoubleMarker = 1, kArtificialMarker = 2, kTempMarker = 3 };

class TempMarker;

// The Scale IDs and First Field IDs of the markers of one list, held apart from the markers so
// that adding or removing a marker moves the ids of all the others without a walk over the
// markers: a block whose ids all move takes the delta into its offset, and only a block the
// bound cuts through is passed over as contiguous ints. The slots come in blocks that never
// move: a marker reads and writes its ids through pointers into its slot and its block's offset,
// valid while it is in the table. A marker outside every table keeps its ids in its own slot.
class MarkerIdTable {
public:
    static constexpr int kBlockSize = 128;

    MarkerIdTable() = default;
    MarkerIdTable(const MarkerIdTable&) = delete;
    MarkerIdTable& operator=(const MarkerIdTable&) = delete;
    // Every marker still in the table takes its ids back into its own slot.
    ~MarkerIdTable();

    // Moves the marker's ids into a slot of the table; nothing when it is here already. A
    // marker in another table leaves that one first.
    void attach(TempMarker* marker);
    // Moves the marker's ids back into its own slot; nothing when it is not here.
    void detach(TempMarker* marker);
    bool holds(const TempMarker* marker) const;
    // Exactly the given markers are in the table afterwards.
    void holdOnly(const std::vector<TempMarker*>& markers);
    // Every marker leaves the table, taking its ids back, in one pass over the blocks; no slot
    // goes back to a free list, as the table ends empty.
    void releaseAll();
    // Adds the delta to every Scale ID at or above scaleBound and, with firstFields, to the
    // First Field ID of every fixed marker at or above firstFieldBound.
    void shift(int scaleBound, bool firstFields, int firstFieldBound, int delta);
    int count() const { return _count; }
    int blockCount() const { return int(_blocks.size()); }
    // Counts the ids set through a held marker's setters and the markers that left the table:
    // while it stands still, every held marker's ids changed only by the table's shifts.
    unsigned long long idWrites() const { return _idWrites; }

    // The offset of a marker outside every table.
    static constexpr int kNoOffset = 0;

private:
    friend class TempMarker;
    friend class FixMarker;
    // One numbering's ids in a block: each id is its stored value plus the block's offset.
    // Stored values and offsets add as unsigned ints, so that no sum overflows.
    struct IdRun {
        int stored[kBlockSize];
        int offset = 0;
        // At most the lowest and at least the highest id of the block's markers (fixed ones
        // for the First Field ID): a shift from above the ceiling passes the block over, and
        // one from the floor or below moves every id of it through the offset.
        int floor = INT_MAX;
        int ceiling = INT_MIN;
        void note(int id) {
            if (id > ceiling)
                ceiling = id;
            if (id < floor)
                floor = id;
        }
        int idAt(int i) const { return int(unsigned(stored[i]) + unsigned(offset)); }
        void setAt(int i, int id) { stored[i] = int(unsigned(id) - unsigned(offset)); }
        void shift(int bound, int delta);
    };
    struct Block {
        IdRun scale;
        // A Temp marker's slot here is never read while it is in the table, so the shift moves
        // it with the others instead of asking which slots are fixed.
        IdRun firstField;
        bool fixed[kBlockSize];
        TempMarker* owner[kBlockSize]; // null for a free slot
        int kind = 0;
    };
    Block& _blockOf(int slot) { return *_blocks[size_t(slot / kBlockSize)]; }
    void _release(TempMarker* marker);
    void _noteScaleId(int slot, int id) {
        _blockOf(slot).scale.note(id);
        ++_idWrites;
    }
    void _noteFirstFieldId(int slot, int id) {
        _blockOf(slot).firstField.note(id);
        ++_idWrites;
    }

    std::vector<std::unique_ptr<Block>> _blocks;
    // Free slot numbers (block * kBlockSize + index), the next to hand out last, by kind: each
    // block holds markers of one kind, and as the kinds are numbered in groups, a shift that
    // makes room after one group passes over the blocks of the groups below it.
    std::vector<int> _free[4];
    int _count = 0;
    unsigned long long _idWrites = 0;
};

class TempMarker {
    // The data of the marker's node in its model's list: pointing there, the node needs no
    // pointer copy of its own. First, so that it shares a cache line with the vtable pointer.
    TempMarker* _listEntry = this;

public:
    // The three drawables; each draws through its owning marker.
    class GeoDrawable : public MarkerDrawableBase {
    public:
        explicit GeoDrawable(TempMarker* owner) : marker(owner) { hidden = true; }
        void draw(bool more) override;
        TempMarker* marker; // the owner
    };
    class IDDrawable : public MarkerDrawableBase {
    public:
        explicit IDDrawable(TempMarker* owner) : marker(owner) { hidden = true; }
        void draw(bool more) override;
        TempMarker* marker;
    };
    class GeoIDDrawable : public MarkerDrawableBase {
    public:
        explicit GeoIDDrawable(TempMarker* owner) : marker(owner) { hidden = true; }
        void draw(bool more) override;
        TempMarker* marker;
    };

    static constexpr float kUnset = 3.40282347e+38f; // coordinate of an unset position

    // Inline: adding markers makes them by the thousand.
    TempMarker() : geoDrawable(this), idDrawable(this), geoIdDrawable(this) {}
    // Copies the data; secondary selection 0; new unattached drawables that take the source's
    // hidden flags; the ids in a slot of its own.
    TempMarker(const TempMarker& other);
    // A marker's data is copied by assign; a plain assignment would also copy where its ids
    // live, and two markers would then share one slot.
    TempMarker& operator=(const TempMarker&) = delete;
    // The drawables must be out of the scene. A marker still in an id table leaves it.
    virtual ~TempMarker();

    // The number in the scaling definition; read and written through the marker's slot.
    int scaleId() const { return int(unsigned(*_scaleSlot) + unsigned(*_scaleOffset)); }
    void setScaleId(int id) {
        *_scaleSlot = int(unsigned(id) - unsigned(*_scaleOffset));
        if (_idTable)
            _idTable->_noteScaleId(_idSlot, id);
    }

    // The kind, set by each class's constructors: the marker order and the numbering ask for
    // it at every comparison, and one implementation for every kind keeps the call's target
    // the same whatever the marker.
    virtual MarkerType typeCode() const { return _typeCode; }
    bool isFixed() const { return _fixed; }
    virtual void drawGeometry();
    virtual void drawId();
    virtual std::ostream& printOn(std::ostream& os) const;
    // The marker's data (not the secondary selection, not the drawables); nothing for itself.
    virtual TempMarker& assign(const TempMarker& other);

    // As assign, clearing the secondary selection; no self test.
    void copyFrom(const TempMarker& other);
    // Local position, body, weight, Scale ID and position-set flag.
    bool operator==(const TempMarker& other) const;
    bool operator!=(const TempMarker& other) const { return !(*this == other); }
    // Back to no position, no bodies, Scale ID 0, weight 2, no material; coordinates stay.
    void reset();
    bool isArtificial() const { return typeCode() == kArtificialMarker; }
    // What a list node may carry as its data instead of a new TempMarker* copy; it is never
    // freed with the node. Each copy of a marker has its own.
    TempMarker** listEntry() { return &_listEntry; }
    bool isListEntry(const void* data) const { return data == &_listEntry; }

    // Positions. The setters round every coordinate and make the drawables drawable.
    void setLocalPosition(const KtPoint& p);
    void setWorldPosition(const KtPoint& w);
    KtPoint worldPosition() const;
    // The reference body's origin in the body's frame; zero unless both bodies are set.
    KtPoint bodyOffset() const;
    void updateCachedPosition();
    // Binds to the body (null: global) keeping the local coordinates.
    void setBody(KagBody* b);
    // Binds to the body keeping the world position; of an unset position only the body changes.
    void rebind(KagBody* b);
    // Whether the marker is drawn under the "Hide Markers With Body" setting.
    bool isShown() const;

    bool positionSet = false;
    KtPoint localPosition{kUnset, kUnset, kUnset};
    KagBody* body = nullptr; // not owned; null: global
    float weight = 2.0f;
    KagMaterial* material = nullptr; // not owned
    int secondarySelection = 0;
    GeoDrawable geoDrawable;
    IDDrawable idDrawable;
    GeoIDDrawable geoIdDrawable;
    KagBody* referenceBody = nullptr; // not owned
    KtPoint cachedPosition{kUnset, kUnset, kUnset};

protected:
    MarkerType _typeCode = kTempMarker;
    bool _fixed = false;
    // The First Field ID's slot and the offset added to it; only the fixed kinds use them.
    int* _firstFieldSlot = &_ownFirstFieldId;
    const int* _firstFieldOffset = &MarkerIdTable::kNoOffset;

    // The common steps of drawing: visibility, material, the glyph at the point, the point box.
    void _drawGlyph(void (*glyph)(const GlyphSpot&), const KtPoint& point);
    // The label: the number by the ID mode (0 as "??"), white, one radius up and towards the
    // viewer from the point.
    void _drawLabel(bool hasFirstFieldId, int firstFieldId, const KtPoint& point);
    void _printBase(std::ostream& os) const;

    MarkerIdTable* _idTable = nullptr; // not owned: the table holding the ids, null when none
    int _idSlot = -1;                  // the slot number there

private:
    friend class MarkerIdTable;
    void _copyData(const TempMarker& other);
    void _showDrawables();

    int* _scaleSlot = &_ownScaleId;
    const int* _scaleOffset = &MarkerIdTable::kNoOffset;
    int _ownScaleId = 0, _ownFirstFieldId = 0;
};

class FixMarker : public TempMarker {
public:
    FixMarker() { _fixed = true; }
    // The conversion from another kind: First Field ID 0.
    explicit FixMarker(const TempMarker& other) : TempMarker(other) { _fixed = true; }
    FixMarker(const FixMarker& other) : TempMarker(other) {
        _fixed = true;
        setFirstFieldId(other.firstFieldId());
    }

    std::ostream& printOn(std::ostream& os) const override;
    TempMarker& assign(const TempMarker& other) override;
    void copyFrom(const TempMarker& other);
    // Also the First Field IDs.
    bool operator==(const FixMarker& other) const;

    // The number in the problem definition, 0 none; through the marker's slot.
    int firstFieldId() const {
        return int(unsigned(*_firstFieldSlot) + unsigned(*_firstFieldOffset));
    }
    void setFirstFieldId(int id) {
        *_firstFieldSlot = int(unsigned(id) - unsigned(*_firstFieldOffset));
        if (_idTable)
            _idTable->_noteFirstFieldId(_idSlot, id);
    }
};

class RealMarker : public FixMarker {
public:
    RealMarker() { _typeCode = kRealMarker; }
    explicit RealMarker(const TempMarker& other) : FixMarker(other) { _typeCode = kRealMarker; }
    explicit RealMarker(const FixMarker& other) : FixMarker(other) { _typeCode = kRealMarker; }
    RealMarker(const RealMarker& other) : FixMarker(other), predictionType(other.predictionType) {
        _typeCode = kRealMarker;
    }

    void drawGeometry() override;
    void drawId() override;

    // How the fit predicts the marker when it is missing, carried from the problem definition
    // and back unchanged; 4 for a new marker.
    int predictionType = 4;
};

class ArtificialMarker : public FixMarker {
public:
    ArtificialMarker() { _typeCode = kArtificialMarker; }
    // No pair, also when the source is an artificial marker.
    explicit ArtificialMarker(const TempMarker& other) : FixMarker(other) {
        _typeCode = kArtificialMarker;
    }
    explicit ArtificialMarker(const FixMarker& other) : FixMarker(other) {
        _typeCode = kArtificialMarker;
    }
    ArtificialMarker(const ArtificialMarker& other) : FixMarker(other) {
        _typeCode = kArtificialMarker;
    }

    void drawGeometry() override;
    void drawId() override;
    std::ostream& printOn(std::ostream& os) const override;
    TempMarker& assign(const TempMarker& other) override;
    void copyFrom(const TempMarker& other);

    TempMarker* pairedMarker = nullptr; // not owned: the second marker of the pair
};

class DoubleMarker : public FixMarker {
public:
    // Every constructor first makes sure the shared glyph meshes exist.
    DoubleMarker();
    explicit DoubleMarker(const TempMarker& other);
    explicit DoubleMarker(const FixMarker& other);
    DoubleMarker(const DoubleMarker& other);

    void drawGeometry() override;
    void drawId() override;
    std::ostream& printOn(std::ostream& os) const override;
    TempMarker& assign(const TempMarker& other) override;
    void copyFrom(const TempMarker& other);

    TempMarker* pairedMarker = nullptr; // not owned: the marker the problem names as partner
};

// The First Field ID of a fixed marker, 0 for a temporary one.
int MarkerFirstFieldIdOf(const TempMarker& marker);
void SetMarkerFirstFieldId(TempMarker& marker, int id);
// The pair of a double or artificial marker, null for the other kinds.
TempMarker* MarkerPairOf(const TempMarker& marker);
void SetMarkerPair(TempMarker& marker, TempMarker* pair);

// A new marker of the same kind by type code (a FixMarker comes back as a TempMarker; an
// artificial copy has no pair); null for an unknown code. The caller owns it.
TempMarker* CloneMarker(const TempMarker& marker);

// Flags the markers paired with the current one (either way round); null clears every flag.
void MarkPairedMarkers(KtList<TempMarker*>& markers, const TempMarker* current);
