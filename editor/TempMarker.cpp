/*
 * Implements the editor's marker kinds, their drawing and text dump, and the table that stores
 * their ids. A marker reads its scale and first-field ids through slot and offset pointers:
 * outside a table these lead to its own fields, while attach turns them to a block of the table.
 * Renumbering then shifts whole blocks instead of visiting markers, and release writes the current
 * ids back into the marker. Positions are kept relative to a body and go through setLocalPosition,
 * which rounds them. The free functions at the end pick the concrete class by type code before
 * casting.
 */
#include "editor/TempMarker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include <GL/gl.h>

#include "editor/MarkerTexts.h"
#include "gl/KgGL.h"
#include "scene/KagBody.h"
#include "scene/KagMaterial.h"

float MarkerRadius = 0.5f;
// 1 labels markers with the scale id, 2 labels the fixed kinds with the first-field id, and other
// values draw no label.
int MarkerIdMode = 1;
int HideMarkersWithBody = 0;

// Rounds to what six significant digits can say, so 1.2345678 becomes 1.23457. Infinities, NaN and
// text that does not read back as a float give 0.
float RoundFloatAsText(float value) {
    if (!std::isfinite(value))
        return 0.0f;
    // "%g" with six significant digits, written and read without the process locale.
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    float result = 0.0f;
    auto read = std::from_chars(text, written.ptr, result);
    if (read.ec != std::errc())
        return 0.0f;
    return result;
}

// ---- The id table ----

MarkerIdTable::~MarkerIdTable() {
    // The markers may outlive the table, so each gets its ids back and stops pointing into the
    // blocks. The free lists and the count are left alone because they go away with the table.
    for (const std::unique_ptr<Block>& block : _blocks)
        for (TempMarker* owner : block->owner)
            if (owner)
                _release(owner);
}

bool MarkerIdTable::holds(const TempMarker* marker) const {
    return marker->_idTable == this;
}

// Moves the marker's ids into a free slot of a block of its kind and points the marker at it. A
// marker belongs to one table at a time; leaving the old table first writes the current ids into
// the marker's own fields, from which they are read below.
void MarkerIdTable::attach(TempMarker* marker) {
    if (marker->_idTable == this)
        return;
    if (marker->_idTable)
        marker->_idTable->detach(marker);
    const int code = marker->typeCode();
    // Type codes outside 0 to 3 share the blocks of kTempMarker, which keeps the index into _free
    // in range.
    const int kind = code >= 0 && code < 4 ? code : kTempMarker;
    std::vector<int>& slots = _free[kind];
    if (slots.empty()) {
        // A new block; its slots are handed out lowest first.
        const int first = int(_blocks.size()) * kBlockSize;
        // Blocks are held by pointer, so the addresses that markers keep into a block stay good
        // when _blocks grows.
        _blocks.emplace_back(new Block());
        _blocks.back()->kind = kind;
        // Pushed from highest to lowest because slots are taken from the back.
        for (int slot = first + kBlockSize - 1; slot >= first; --slot)
            slots.push_back(slot);
    }
    const int slot = slots.back();
    slots.pop_back();
    Block& block = _blockOf(slot);
    const int i = slot % kBlockSize;
    const bool fixed = marker->isFixed();
    // Outside every table, the marker's slots hold its ids as they are.
    const int scaleId = marker->_ownScaleId, firstFieldId = marker->_ownFirstFieldId;
    block.scale.setAt(i, scaleId);
    block.firstField.setAt(i, firstFieldId);
    block.fixed[i] = fixed;
    block.owner[i] = marker;
    // The floor and ceiling must enclose the ids of the block's markers, since shift relies on
    // them to skip a block or move it whole.
    block.scale.note(scaleId);
    // The first-field slot of a marker that is not fixed stays out of the range, so it cannot
    // force a block onto the slower path.
    if (fixed)
        block.firstField.note(firstFieldId);
    marker->_idTable = this;
    marker->_idSlot = slot;
    marker->_scaleSlot = &block.scale.stored[i];
    marker->_scaleOffset = &block.scale.offset;
    marker->_firstFieldSlot = &block.firstField.stored[i];
    marker->_firstFieldOffset = &block.firstField.offset;
    ++_count;
}

// Writes the ids back and cuts the marker loose, without returning the slot to the free list or
// lowering the count; the callers see to that where the table lives on.
void MarkerIdTable::_release(TempMarker* marker) {
    const int slot = marker->_idSlot;
    Block& block = _blockOf(slot);
    const int i = slot % kBlockSize;
    // The ids must be read out while the block still holds them; only then are the pointers turned
    // back to the marker's own fields.
    marker->_ownScaleId = block.scale.idAt(i);
    if (block.fixed[i])
        marker->_ownFirstFieldId = block.firstField.idAt(i);
    marker->_scaleSlot = &marker->_ownScaleId;
    marker->_scaleOffset = &kNoOffset;
    marker->_firstFieldSlot = &marker->_ownFirstFieldId;
    marker->_firstFieldOffset = &kNoOffset;
    marker->_idTable = nullptr;
    marker->_idSlot = -1;
    block.fixed[i] = false;
    block.owner[i] = nullptr;
    ++_idWrites;
}

// Does nothing for a marker of another table or of none. The block's floor and ceiling are not
// narrowed, so they may end up wider than needed; that can cost a slower shift but gives no wrong
// id.
void MarkerIdTable::detach(TempMarker* marker) {
    if (marker->_idTable != this)
        return;
    // Saved first because _release resets the marker's slot to -1.
    const int slot = marker->_idSlot;
    _release(marker);
    _free[_blockOf(slot).kind].push_back(slot);
    --_count;
}

// Markers are released before the blocks go, as their ids are read from there. The free lists must
// be emptied as well, since their slot numbers refer to blocks that no longer exist.
void MarkerIdTable::releaseAll() {
    for (const std::unique_ptr<Block>& block : _blocks)
        for (TempMarker* owner : block->owner)
            if (owner)
                _release(owner);
    _blocks.clear();
    for (std::vector<int>& slots : _free)
        slots.clear();
    _count = 0;
}

// Makes the table hold exactly the given markers and tightens the ranges of its blocks. The
// pointers must not be null; a marker listed twice is harmless, as the second attach returns at
// once.
void MarkerIdTable::holdOnly(const std::vector<TempMarker*>& markers) {
    for (TempMarker* m : markers)
        attach(m);
    // Sized only after the attach loop, which may have added blocks.
    std::vector<char> kept(_blocks.size() * kBlockSize, 0);
    for (const TempMarker* m : markers)
        kept[size_t(m->_idSlot)] = 1;
    for (size_t b = 0; b < _blocks.size(); ++b) {
        Block& block = *_blocks[b];
        // An empty range to start from: the first noted id sets both ends, and a block left
        // without markers keeps a ceiling so low that shift passes it by.
        block.scale.floor = block.firstField.floor = INT_MAX;
        block.scale.ceiling = block.firstField.ceiling = INT_MIN;
        for (int i = 0; i < kBlockSize; ++i) {
            if (!block.owner[i])
                continue;
            if (!kept[b * kBlockSize + size_t(i)]) {
                detach(block.owner[i]);
                continue;
            }
            block.scale.note(block.scale.idAt(i));
            if (block.fixed[i])
                block.firstField.note(block.firstField.idAt(i));
        }
    }
}

namespace {

// Adds the delta to every stored value at or above the bound, branch-free so that the compiler
// moves several ids at a time. Free slots move as well, unread; unsigned arithmetic keeps the
// values they hold from overflowing. Where the processor has wider vector registers a second
// build of the loop uses them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void shiftBlock(int* ids, int bound, int delta) {
    // The comparison gives 1 or 0, and its negation a mask of all ones or all zeros, so the delta
    // or nothing is added. With bound 5 and delta 1, 7 becomes 8 and 3 stays 3.
    for (int i = 0; i < MarkerIdTable::kBlockSize; ++i)
        ids[i] = int(unsigned(ids[i]) + (unsigned(-int(ids[i] >= bound)) & unsigned(delta)));
}

int clampToInt(long long v) {
    return int(std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX));
}

} // namespace

// Adds delta to the ids at or above bound. An id is its stored value plus the offset, while floor
// and ceiling are kept as ids, not as stored values. Three cases follow: the whole block lies
// below the bound, the whole block lies at or above it, or the bound cuts through.
void MarkerIdTable::IdRun::shift(int bound, int delta) {
    if (ceiling < bound)
        return;
    if (floor >= bound) {
        // Every id of the block moves: one addition to the offset moves them all.
        offset = int(unsigned(offset) + unsigned(delta));
        floor = clampToInt((long long)floor + delta);
        ceiling = clampToInt((long long)ceiling + delta);
        return;
    }
    // The bound cuts through the block: the ids at or above it move one by one, compared as
    // stored values. The ids below stay. Moved up, the others stay above the floor and the
    // ceiling moves with them; moved down, they end at the bound plus the delta or higher, and
    // the ceiling no lower than just below the bound.
    const long long storedBound = (long long)bound - offset;
    if (storedBound <= INT_MAX)
        shiftBlock(stored, clampToInt(storedBound), delta);
    const long long moved = (long long)ceiling + delta;
    // For floor 3, ceiling 20, bound 10 and delta -15, the moved ceiling would be 5, but an
    // unmoved id may still be 9, so the ceiling becomes 9 and the floor -5.
    ceiling = clampToInt(delta > 0 ? moved : std::max(moved, (long long)bound - 1));
    if (delta < 0)
        floor = std::min(floor, clampToInt((long long)bound + delta));
}

// The scale ids and first-field ids have separate bounds but share the delta. With firstFields
// false the first-field ids stay as they are.
void MarkerIdTable::shift(int scaleBound, bool firstFields, int firstFieldBound, int delta) {
    for (const std::unique_ptr<Block>& block : _blocks) {
        block->scale.shift(scaleBound, delta);
        if (firstFields)
            block->firstField.shift(firstFieldBound, delta);
    }
}

// ---- Drawables ----

void TempMarker::GeoDrawable::draw(bool) {
    marker->drawGeometry();
}

void TempMarker::IDDrawable::draw(bool) {
    marker->drawId();
}

void TempMarker::GeoIDDrawable::draw(bool) {
    marker->drawGeometry();
    marker->drawId();
}

// ---- Construction and copying ----

TempMarker::TempMarker(const TempMarker& other)
    : geoDrawable(this), idDrawable(this), geoIdDrawable(this) {
    // The drawables are built on this marker, not copied, so that they draw it and not the source.
    // Their hidden flags are taken over here only; assign and copyFrom leave the target's flags
    // alone.
    _copyData(other);
    geoDrawable.hidden = other.geoDrawable.hidden;
    idDrawable.hidden = other.idDrawable.hidden;
    geoIdDrawable.hidden = other.geoIdDrawable.hidden;
}

TempMarker::~TempMarker() {
    // Without this the table would keep an owner pointer to a destroyed marker.
    if (_idTable)
        _idTable->detach(this);
}

void TempMarker::_copyData(const TempMarker& other) {
    positionSet = other.positionSet;
    localPosition = other.localPosition;
    body = other.body;
    // The id goes through the setter because it may live in a table slot; the target stays in its
    // own table and only the number is copied.
    setScaleId(other.scaleId());
    weight = other.weight;
    material = other.material;
    referenceBody = other.referenceBody;
    cachedPosition = other.cachedPosition;
}

TempMarker& TempMarker::assign(const TempMarker& other) {
    if (this != &other)
        _copyData(other);
    return *this;
}

void TempMarker::copyFrom(const TempMarker& other) {
    _copyData(other);
    // This is the difference from assign, which keeps the target's selection mark.
    secondarySelection = 0;
}

// Compares the coordinates exactly, even when neither position is set. Material, reference body,
// cached position and selection do not count.
bool TempMarker::operator==(const TempMarker& other) const {
    return localPosition.x == other.localPosition.x && localPosition.y == other.localPosition.y &&
           localPosition.z == other.localPosition.z && body == other.body &&
           weight == other.weight && scaleId() == other.scaleId() &&
           positionSet == other.positionSet;
}

// The coordinates keep their old values; positionSet alone says that they no longer count.
void TempMarker::reset() {
    positionSet = false;
    body = nullptr;
    referenceBody = nullptr;
    setScaleId(0);
    weight = 2.0f;
    material = nullptr;
    secondarySelection = 0;
}

// ---- Positions ----

void TempMarker::_showDrawables() {
    geoDrawable.hidden = false;
    idDrawable.hidden = false;
    geoIdDrawable.hidden = false;
}

void TempMarker::setLocalPosition(const KtPoint& p) {
    localPosition = KtPoint(RoundFloatAsText(p.x), RoundFloatAsText(p.y), RoundFloatAsText(p.z));
    positionSet = true;
    _showDrawables();
    // The plain kind draws at the cached position, while the fixed kinds draw at localPosition and
    // do not need the cache refreshed here.
    if (typeCode() == kTempMarker)
        updateCachedPosition();
}

// The translation between the reference body and the marker's own body, added to the local
// position. It is zero when either is missing.
KtPoint TempMarker::bodyOffset() const {
    if (!body || !referenceBody)
        return KtPoint();
    KtCoordSystem reference, own, inverse, product;
    referenceBody->globalTransform(reference);
    body->globalTransform(own);
    inverse.setRigidInverse(own);
    KtCoordSystemMultiply(product, reference, inverse);
    return product.translation();
}

void TempMarker::updateCachedPosition() {
    cachedPosition = localPosition + bodyOffset();
}

// Without a body the local position already is the world position.
KtPoint TempMarker::worldPosition() const {
    if (!body)
        return localPosition;
    KtCoordSystem global;
    body->globalTransform(global);
    KtPoint world;
    KtTransformPoint(world, localPosition + bodyOffset(), global);
    return world;
}

// Undoes worldPosition in reverse order: first the inverse transform of the body, then the offset
// is taken off. The result is rounded on storing, so reading it back may differ beyond the sixth
// digit.
void TempMarker::setWorldPosition(const KtPoint& w) {
    KtPoint local = w;
    if (body) {
        KtCoordSystem global, inverse;
        body->globalTransform(global);
        inverse.setRigidInverse(global);
        KtPoint p;
        KtTransformPoint(p, w, inverse);
        local = p - bodyOffset();
    }
    setLocalPosition(local);
}

// Keeps the local coordinates, so a placed marker moves in the world with the change of body. Use
// rebind to keep it where it is.
void TempMarker::setBody(KagBody* b) {
    body = b;
    referenceBody = b;
    if (positionSet)
        updateCachedPosition();
}

void TempMarker::rebind(KagBody* b) {
    if (!positionSet) {
        setBody(b);
        return;
    }
    // The world position has to be read before setBody, while the old body still defines it.
    const KtPoint w = worldPosition();
    setBody(b);
    setWorldPosition(w);
}

// ---- Drawing ----

bool TempMarker::isShown() const {
    if (!HideMarkersWithBody)
        return true;
    // With hiding switched on, a marker without a body is not shown either.
    return body && !MarkerBodyHidden(body);
}

void TempMarker::_drawGlyph(void (*glyph)(const GlyphSpot&), const KtPoint& point) {
    if (!isShown())
        return;
    // A marker without a material is drawn with whichever one is current.
    if (material && material != KagCurrentMaterial())
        material->apply();
    const GlyphSpot spot = {point.x, point.y, point.z, MarkerRadius};
    glyph(spot);
    if (secondarySelection)
        DrawPointBox(spot);
}

void TempMarker::_drawLabel(bool hasFirstFieldId, int firstFieldId, const KtPoint& point) {
    if (!isShown())
        return;
    int number;
    if (MarkerIdMode == 1)
        number = scaleId();
    else if (MarkerIdMode == 2 && hasFirstFieldId)
        number = firstFieldId;
    else
        return;
    char text[16];
    if (number == 0)
        std::snprintf(text, sizeof text, "%s", "??");
    else
        std::snprintf(text, sizeof text, "%i", number);
    // The colour has to be set before the raster position, because OpenGL fixes the raster colour
    // at the moment the position is given.
    KagSetColor(0xffffff, 255);

    // One radius up and one towards the viewer, in eye coordinates.
    KtCoordSystem modelview, inverse;
    KgGetModelviewMatrix(modelview.m);
    KtPoint eye;
    KtTransformPoint(eye, point, modelview);
    eye.y += MarkerRadius;
    eye.z += MarkerRadius;
    // The shifted point is taken back to model coordinates because the raster position passes
    // through the modelview matrix again.
    inverse.setRigidInverse(modelview);
    KtPoint at;
    KtTransformPoint(at, eye, inverse);
    KgRasterPos3f(at.x, at.y, at.z);
    KgDrawText(text);
}

void TempMarker::drawGeometry() {
    _drawGlyph(DrawFrameGlyph, cachedPosition);
}

void TempMarker::drawId() {
    // A plain marker has no first-field id, so in mode 2 it gets no label.
    _drawLabel(false, 0, cachedPosition);
}

void RealMarker::drawGeometry() {
    _drawGlyph(DrawSphereGlyph, localPosition);
}

void RealMarker::drawId() {
    _drawLabel(true, firstFieldId(), localPosition);
}

void ArtificialMarker::drawGeometry() {
    _drawGlyph(DrawCrossGlyph, localPosition);
}

void ArtificialMarker::drawId() {
    _drawLabel(true, firstFieldId(), localPosition);
}

namespace {
// The pyramid is drawn with back faces culled; culling that was off is switched off again.
void drawCulledPyramid(const GlyphSpot& spot) {
    GLboolean culling = glIsEnabled(GL_CULL_FACE);
    if (!culling)
        KgSetCulling(true);
    DrawPyramidGlyph(spot);
    if (!culling)
        KgSetCulling(false);
}
} // namespace

void DoubleMarker::drawGeometry() {
    _drawGlyph(drawCulledPyramid, localPosition);
}

void DoubleMarker::drawId() {
    _drawLabel(true, firstFieldId(), localPosition);
}

// ---- Text dump ----

void TempMarker::_printBase(std::ostream& os) const {
    os << "marker type:\t" << MarkerTypeName(typeCode()).charsOrEmpty() << std::endl;
    os << "\tposition: ";
    if (positionSet)
        os << localPosition.x << ' ' << localPosition.y << ' ' << localPosition.z;
    else
        os << "Undefined";
    os << std::endl;
    os << "\tbody:\t";
    if (body)
        os << body->name().charsOrEmpty();
    else
        os << "None (Global)";
    os << std::endl;
    os << "\treference no.:\t" << scaleId() << std::endl;
    os << "\tradius:\t" << MarkerRadius << std::endl;
    os << "\tmaterial id:\t";
    if (!material)
        os << "There Is NO MATERIAL.";
    else if (material->attributes().count() > 0)
        os << material->index;
    else
        os << "NULL";
    os << std::endl;
    os << "\tsecondary selection:\t" << secondarySelection << std::endl;
}

std::ostream& TempMarker::printOn(std::ostream& os) const {
    _printBase(os);
    return os;
}

std::ostream& FixMarker::printOn(std::ostream& os) const {
    _printBase(os);
    os << "pointno: " << firstFieldId() << std::endl;
    os << "\tweight:\t" << weight << std::endl;
    return os;
}

namespace {
// The calls are qualified to bypass the virtual printOn: two markers paired with each other would
// otherwise print one another without end.
void printPair(std::ostream& os, const TempMarker* pair) {
    os << "othermarker----------" << std::endl;
    if (pair && pair->isFixed())
        static_cast<const FixMarker*>(pair)->FixMarker::printOn(os);
    else if (pair)
        pair->TempMarker::printOn(os);
    else
        os << "NULL" << std::endl;
}
} // namespace

std::ostream& ArtificialMarker::printOn(std::ostream& os) const {
    FixMarker::printOn(os);
    printPair(os, pairedMarker);
    return os;
}

std::ostream& DoubleMarker::printOn(std::ostream& os) const {
    FixMarker::printOn(os);
    printPair(os, pairedMarker);
    return os;
}

// ---- Fixed kinds ----

TempMarker& FixMarker::assign(const TempMarker& other) {
    if (this != &other) {
        TempMarker::assign(other);
        // A source that is not fixed yields 0, so assigning from a plain marker clears the
        // first-field id.
        setFirstFieldId(MarkerFirstFieldIdOf(other));
    }
    return *this;
}

void FixMarker::copyFrom(const TempMarker& other) {
    TempMarker::copyFrom(other);
    setFirstFieldId(MarkerFirstFieldIdOf(other));
}

bool FixMarker::operator==(const FixMarker& other) const {
    return TempMarker::operator==(other) && firstFieldId() == other.firstFieldId();
}

namespace {
// Assignment and copying of the two paired kinds: the fixed marker's data, then the pair.
template <class Paired> void assignWithPair(Paired& self, const TempMarker& other) {
    if (&self != &other) {
        self.FixMarker::assign(other);
        self.pairedMarker = MarkerPairOf(other);
    }
}
template <class Paired> void copyWithPair(Paired& self, const TempMarker& other) {
    self.FixMarker::copyFrom(other);
    self.pairedMarker = MarkerPairOf(other);
}
} // namespace

TempMarker& ArtificialMarker::assign(const TempMarker& other) {
    assignWithPair(*this, other);
    return *this;
}

void ArtificialMarker::copyFrom(const TempMarker& other) {
    copyWithPair(*this, other);
}

DoubleMarker::DoubleMarker() {
    _typeCode = kDoubleMarker;
    InitMarkerPyramidMeshes();
}

// The pair is not taken over from the source, even if it has one; the copy constructor from
// DoubleMarker does that.
DoubleMarker::DoubleMarker(const TempMarker& other) : FixMarker(other) {
    _typeCode = kDoubleMarker;
    InitMarkerPyramidMeshes();
}

DoubleMarker::DoubleMarker(const FixMarker& other) : FixMarker(other) {
    _typeCode = kDoubleMarker;
    InitMarkerPyramidMeshes();
}

DoubleMarker::DoubleMarker(const DoubleMarker& other)
    : FixMarker(other), pairedMarker(other.pairedMarker) {
    _typeCode = kDoubleMarker;
    InitMarkerPyramidMeshes();
}

TempMarker& DoubleMarker::assign(const TempMarker& other) {
    assignWithPair(*this, other);
    return *this;
}

void DoubleMarker::copyFrom(const TempMarker& other) {
    copyWithPair(*this, other);
}

// ---- Free functions ----

int MarkerFirstFieldIdOf(const TempMarker& marker) {
    return marker.isFixed() ? static_cast<const FixMarker&>(marker).firstFieldId() : 0;
}

void SetMarkerFirstFieldId(TempMarker& marker, int id) {
    if (marker.isFixed())
        static_cast<FixMarker&>(marker).setFirstFieldId(id);
}

// The casts rest on the type code alone, so a class must set the code that belongs to it. Kinds
// without a pair give null.
TempMarker* MarkerPairOf(const TempMarker& marker) {
    switch (marker.typeCode()) {
    case kDoubleMarker:
        return static_cast<const DoubleMarker&>(marker).pairedMarker;
    case kArtificialMarker:
        return static_cast<const ArtificialMarker&>(marker).pairedMarker;
    default:
        return nullptr;
    }
}

void SetMarkerPair(TempMarker& marker, TempMarker* pair) {
    switch (marker.typeCode()) {
    case kDoubleMarker:
        static_cast<DoubleMarker&>(marker).pairedMarker = pair;
        break;
    case kArtificialMarker:
        static_cast<ArtificialMarker&>(marker).pairedMarker = pair;
        break;
    default:
        break;
    }
}

// Copies through the concrete class, so that first-field id and pair come along. The caller owns
// the result, which is null for an unknown type code.
TempMarker* CloneMarker(const TempMarker& marker) {
    switch (marker.typeCode()) {
    case kRealMarker:
        return new RealMarker(static_cast<const RealMarker&>(marker));
    case kDoubleMarker:
        return new DoubleMarker(static_cast<const DoubleMarker&>(marker));
    case kArtificialMarker:
        return new ArtificialMarker(static_cast<const ArtificialMarker&>(marker));
    case kTempMarker:
        return new TempMarker(marker);
    default:
        return nullptr;
    }
}

// Marks the partners of the current marker in both directions: the one it points to and those that
// point to it. Other markers lose their mark, so a null current clears the whole list.
void MarkPairedMarkers(KtList<TempMarker*>& markers, const TempMarker* current) {
    const TempMarker* currentPair = current ? MarkerPairOf(*current) : nullptr;
    KtDLListCursor cursor(markers);
    for (cursor.first(); !cursor.atEnd(); cursor.next()) {
        TempMarker* m = *static_cast<TempMarker**>(cursor.data());
        if (!m)
            continue;
        const bool paired =
            current && ((currentPair && m == currentPair) || MarkerPairOf(*m) == current);
        m->secondarySelection = paired ? 1 : 0;
    }
}
