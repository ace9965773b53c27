// The animated scene object: construction, copying and destruction, the drawable lists, the
// binding of model, mapping and motion with what depends on them (body records, writable body
// maps, the frame index, sliders), and the frame rule down the tree of sub-animations.
#include "scene/KagAnim.h"

#include <algorithm>
#include <initializer_list>

#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"

namespace {

// The number of occupied slots of the model's body table.
int presentBodyCount(const KagModel& model) {
    int n = 0;
    for (int i = 0; i < model.bodies.count(); ++i)
        if (model.bodies[i])
            ++n;
    return n;
}

// Every drawable of the list still attached to the animation is detached.
void detachFrom(KtList<KagDrawable*>& list, const KagAnim* anim) {
    for (KtDLListCursor c(list); !c.atEnd(); c.next()) {
        KagDrawable* d = *static_cast<KagDrawable**>(c.data());
        if (d && d->anim == anim)
            d->detach();
    }
}

} // namespace

KagAnim::KagAnim() : boneColors(std::make_unique<BoneColorParams>()) { name = KtStr("Animation"); }

KagAnim::KagAnim(KagModel* m, KaGraphicMapping* map, KaMotion* motion, void* user)
    : KagAnim() {
    model = m;
    _motion = motion;
    _userPointer = user;
    KagAnim::setMapping(map);
    if (model)
        KagAnim::rebuild();
}

KagAnim::KagAnim(const KagAnim& other)
    : KagDrawable(other), boneColors(std::make_unique<BoneColorParams>()) {
    parent = other.parent;
    parentBody = other.parentBody;
    model = other.model;
    _motion = other._motion;
    _userPointer = other._userPointer;
    pickable = other.pickable;
    twoSidedLighting = other.twoSidedLighting;
    _placement = other._placement;
    frameFallback = other.frameFallback;
    _alphaOverride = other._alphaOverride;
    _setMapping(other.mapping, other._marks);
}

KagAnim::~KagAnim() {
    // The animation leaves the tree: its parent no longer holds it (and the scene forgets its
    // selection), and its own sub-animations become roots. None of them is deleted.
    _leaveParent(true);
    for (KagAnim* s : subAnimations)
        if (s->parent == this) {
            s->parent = nullptr;
            s->parentBody = nullptr;
        }
    for (int i = 0; i < bodyRecords.count(); ++i)
        bodyRecords[i].ghosted = false;
    allGhosted = false;
    _detachAll();
    translucentDrawables.clear();
    worldDrawables.clear();
    subAnimations.clear();
    // The bone palette goes before the members declared ahead of it, as it always has.
    boneColors.reset();
}

void KagAnim::_detachAll() {
    detachFrom(worldDrawables, this);
    detachFrom(translucentDrawables, this);
    detachFrom(showThroughDrawables, this);
    for (int i = 0; i < bodyRecords.count(); ++i) {
        detachFrom(bodyRecords[i].bodyDrawables, this);
        detachFrom(bodyRecords[i].bodyShowThroughDrawables, this);
    }
}

// Drawable lists.

void KagAnim::addDrawable(KagDrawable* d) {
    if (!d)
        return;
    worldDrawables.append(d);
    d->attach(this, nullptr);
}

void KagAnim::addTranslucentDrawable(KagDrawable* d) {
    if (!d)
        return;
    translucentDrawables.append(d);
    d->attach(this, nullptr);
}

void KagAnim::addShowThroughDrawable(KagDrawable* d) {
    if (!d)
        return;
    showThroughDrawables.append(d);
    d->attach(this, nullptr);
}

void KagAnim::addBodyDrawable(int bodyId, KagDrawable* d) {
    KagAnimBodyData_t* r = bodyRecord(bodyId);
    if (!d || !r || !model->body(bodyId))
        return;
    r->bodyDrawables.append(d);
    d->attach(this, model->body(bodyId));
}

void KagAnim::addBodyShowThroughDrawable(int bodyId, KagDrawable* d) {
    KagAnimBodyData_t* r = bodyRecord(bodyId);
    if (!d || !r || !model->body(bodyId))
        return;
    r->bodyShowThroughDrawables.append(d);
    d->attach(this, model->body(bodyId));
}

// Body records.

KagAnimBodyData_t* KagAnim::bodyRecord(int bodyId) {
    return const_cast<KagAnimBodyData_t*>(static_cast<const KagAnim*>(this)->bodyRecord(bodyId));
}

const KagAnimBodyData_t* KagAnim::bodyRecord(int bodyId) const {
    // Ids come from callers that may hold a stale model or a free slot: anything without a
    // record in range is answered with none.
    if (bodyId < 0 || bodyId >= bodyRecordIndex.count())
        return nullptr;
    const int k = bodyRecordIndex[bodyId];
    if (k < 0 || k >= bodyRecords.count() || bodyRecords[k].bodyId != bodyId)
        return nullptr;
    return &bodyRecords[k];
}

void KagAnim::rebuild() { _buildRecords(false); }

void KagAnim::_buildRecords(bool keepState) {
    // One record per body present, in the order of the body table; the index holds, for every
    // slot up to the last occupied one, the record position or -1.
    KtDArray<KagAnimBodyData_t> fresh;
    KtDArray<int32_t> index;
    int last = model ? model->bodies.count() - 1 : -1;
    while (last >= 0 && !model->bodies[last])
        --last;
    if (last >= 0) {
        fresh.resize(presentBodyCount(*model));
        index.resize(model->bodies[last]->id() + 1, -1);
        int k = 0;
        for (int j = 0; j <= last; ++j) {
            KagBody* b = model->bodies[j];
            if (!b)
                continue;
            KagAnimBodyData_t& n = fresh[k];
            // A body that had a record keeps all of its state.
            const KagAnimBodyData_t* old = nullptr;
            for (int i = 0; keepState && i < bodyRecords.count() && !old; ++i)
                if (bodyRecords[i].bodyId == b->id())
                    old = &bodyRecords[i];
            if (old) {
                n = *old;
                // A record drawing with materials carries no colour of its own.
                if (old->displayOptions.useMaterial)
                    n.displayOptions.colour = KagDisplayOptions::bodyDefaults().colour;
            } else {
                n.bodyId = b->id();
            }
            if (j < index.count())
                index[j] = k;
            ++k;
        }
    }
    bodyRecords = fresh;
    bodyRecordIndex = index;
}

KagBody* KagAnim::addBody(KagBody* parentOfNew, int newId) {
    // The new body hangs under a body of this model, in a free slot.
    if (!model || !parentOfNew || model->body(parentOfNew->id()) != parentOfNew || newId < 0 ||
        model->body(newId))
        return nullptr;
    KagBody* body = model->addChildBody(parentOfNew, newId);
    _buildRecords(true);
    return body;
}

void KagAnim::removeBody(int bodyId) {
    // The root body stays.
    if (!model || bodyId < 1 || !model->body(bodyId))
        return;
    model->deleteBody(bodyId);
    _buildRecords(true);
}

void KagAnim::changeBodyId(int oldId, int newId) {
    if (!model || oldId < 1 || newId < 1 || !model->body(oldId) || model->body(newId))
        return;
    model->renumberBody(oldId, newId);
    for (int i = 0; i < bodyRecords.count(); ++i) {
        KagAnimBodyData_t& r = bodyRecords[i];
        for (KtList<KagDrawable*>* list : {&r.bodyDrawables, &r.bodyShowThroughDrawables})
            for (KtDLListCursor c(*list); !c.atEnd(); c.next()) {
                KagDrawable* d = *static_cast<KagDrawable**>(c.data());
                if (d && d->bodyId == oldId)
                    d->bodyId = newId;
            }
        if (r.bodyId == oldId)
            r.bodyId = newId;
    }
    _buildRecords(true);
}

// Binding.

void KagAnim::setModel(KagModel* m) {
    // Marks on the old model's materials would outlive them.
    _recompile.clear();
    model = m;
    rebuild();
    if (model && !boneColors->hasFullPalette()) {
        boneColors->buildPalette();
        boneMaterialsDirty = true;
    }
    setupSliders();
}

void KagAnim::setMapping(KaGraphicMapping* map) { _setMapping(map, nullptr); }

void KagAnim::setMapping(KaMarkedGraphicMapping* map) {
    _setMapping(map, map ? &map->marks : nullptr);
}

void KagAnim::_setMapping(KaGraphicMapping* map, const KaSysVarMarks* marks) {
    mapping = map;
    _marks = map ? marks : nullptr;
    writableBodyMaps.resize(0);
    if (mapping) {
        // The stored maps are a linked list: two walks with a cursor, never a lookup by
        // position, which would walk the list again for every map.
        int highest = 0;
        for (KtDLListReadCursor c(mapping->bodyMaps); !c.atEnd(); c.next())
            highest = std::max(highest, (*static_cast<KaUnlockedBodyMap**>(c.data()))->bodyId());
        writableBodyMaps.resize(highest + 1);
        for (KtDLListReadCursor c(mapping->bodyMaps); !c.atEnd(); c.next()) {
            const KaUnlockedBodyMap* m = *static_cast<KaUnlockedBodyMap**>(c.data());
            if (m->bodyId() >= 0)
                writableBodyMaps[m->bodyId()] = KtWrapperPtr<KaWritableBodyMapWrapper>(m, _marks);
        }
    }
    setupSliders();
}

KtWrapperPtr<KaWritableBodyMapWrapper> KagAnim::writableBodyMap(int bodyId) const {
    if (bodyId < 0 || bodyId >= writableBodyMaps.count())
        return KtWrapperPtr<KaWritableBodyMapWrapper>();
    return writableBodyMaps[bodyId];
}

void KagAnim::setMotion(KaMotion* m) {
    _motion = m;
    motionChanged();
}

void KagAnim::motionChanged() {
    if (!_motion || _motion->numFrames() == 0) {
        frameIndex.resize(0);
        return;
    }
    const int last = _motion->frameAt(_motion->numFrames() - 1)->id();
    if (last < 1) {
        frameIndex.resize(0);
        return;
    }
    if (frameIndex.count() != last)
        frameIndex.resize(last);
    for (int i = 0; i < last; ++i)
        frameIndex[i] = -1;
    for (int i = 0; i < _motion->numFrames(); ++i) {
        const int id = _motion->frameAt(i)->id();
        if (id >= 1 && id <= last)
            frameIndex[id - 1] = i;
    }
    for (int i = 1; i < last; ++i)
        if (frameIndex[i] == -1)
            frameIndex[i] = frameIndex[i - 1];
}

const KaFrame* KagAnim::currentFrameRecord(bool exactOnly) {
    return frameRecord(exactOnly, *framePtr);
}

const KaFrame* KagAnim::frameRecord(bool exactOnly, int f) const {
    if (const KaFrame* exact = frameRecord(f))
        return exact;
    if (exactOnly || frameFallback == 0 || !_motion)
        return nullptr;
    int id = -1;
    if (frameFallback == 2) {
        id = previousFrame(f);
    } else {
        const int first = nextFrame(firstFrameNumber - 1);
        id = first != -1 && f < first ? first : previousFrame(f);
    }
    return id == -1 ? nullptr : frameRecord(id);
}

// Sliders.

bool KagSetupSliderGroupMaps(KtDArray<KagSliderGroupMap>& maps,
                             const std::vector<KaSliderGroup>& mappingGroups,
                             const KtArray<KagSliderGroup*>& modelGroups) {
    maps.resize(int(mappingGroups.size()));
    for (int i = 0; i < maps.count(); ++i) {
        const KtMessageMark mark = KtDefaultMessageList.mark();
        maps[i].set(mappingGroups[size_t(i)], modelGroups);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportErrorStr(KtStr("Unable to set up sliders."));
            maps.resize(0);
            return false;
        }
    }
    return true;
}

void KagAnim::setupSliders() {
    if (!mapping || !model) {
        sliderGroupMaps.resize(0);
        return;
    }
    KagSetupSliderGroupMaps(sliderGroupMaps, mapping->sliderGroups, model->sliderGroups);
}

// Copying.

void KagAnim::copyDisplaySettings(const KagAnim& s) {
    hidden = s.hidden;
    name = s.name;
    detach();
    model = s.model;
    mapping = s.mapping;
    _marks = s._marks;
    _motion = s._motion;
    _placement = s._placement;
    KagDisplayOptions& o = displayOptions;
    const KagDisplayOptions& so = s.displayOptions;
    o.styleSet = so.styleSet;
    o.style = so.style;
    o.flagsSet = so.flagsSet;
    o.copyOptionFlags(so);
    o.tintWeight = so.tintWeight;
    if (!so.useMaterial) {
        o.colour = so.colour;
        o.useMaterial = false;
    } else {
        o.useMaterial = true;
    }
    o.material = so.material;
    *framePtr = *s.framePtr;
    axesLabelled = s.axesLabelled;
    ghostedAxesShown = s.ghostedAxesShown;
    depthBias = s.depthBias;
    depthOnly = s.depthOnly;
    earlyPass = s.earlyPass;
    outlineFlag = s.outlineFlag;
    frameFallback = s.frameFallback;
    if (model)
        rebuild();
}

void KagAnim::setOutlineFlag(bool value, bool recursive) {
    outlineFlag = value;
    if (recursive)
        for (KagAnim* s : subAnimations)
            s->setOutlineFlag(value, true);
}

// The frame rule down the tree.

void KagAnim::setFrame(int frame) {
    *framePtr = frame;
    const size_t n = subAnimations.size();
    for (size_t i = 0; i < n; ++i)
        subAnimations[i]->setFrameFromParent();
}

// The parent's frame minus the offset; -1 when the parent shows none or the result is below 1.
void KagAnim::setFrameFromParent() {
    if (!parent)
        return;
    const int p = *parent->framePtr;
    int f = p >= 1 ? p - frameOffset : -1;
    if (f < 1)
        f = -1;
    setFrame(f);
}

void KagAnim::setFrameOffset(int offset) {
    frameOffset = offset;
    setFrameFromParent();
}
