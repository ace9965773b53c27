// Solver markers, their table and build, activation and the deltas of observed positions.
#include "solver/KpMarker.h"

#include <cmath>
#include <optional>
#include <ostream>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "solver/KpBone.h"
#include "solver/KpChain.h"
#include "solver/KpSysVarDesc.h"
#include "toolkit/KtMessageList.h"

// Creates markers on bones, fills the id table from a problem definition, turns markers on and off
// together with the variables their bones need, and works out how far an observed position lies
// from a marker's local one. KpBuildMarkersChecked builds first and copies local positions
// afterwards, because the build places its markers at the origin. The activation code keeps the
// bones' activeMarkers lists, their activeCount and the active variables of the KpSysVarDesc in
// step. computeDelta reads the predictions and targets of a marker and its partner, so these must
// belong to the pose of the given transform before it is called.
void KpMarker::_init(int id_, int type_, const KpPosVector& local, KpBone* bone_) {
    recordTag = kRecordTag;
    id = id_;
    type = type_;
    localPosition = local;
    savedLocalPosition = local;
    delta.setZero();
    deltaSum.setZero();
    deltaWeight = 0.0;
    bone = bone_;
    savedBone = bone_;
    weight = 1.0;
    partner = nullptr;
    reference = nullptr;
    dependents = nullptr;
    target.setZero();
    predicted.setZero();
    componentDirection.setZero();
    twistDerivative.setZero();
    stretchDerivative.setZero();
    placement = KpMarkerPlacement();
    // The flag starts at 1, yet the constructor does not put the marker on its bone's
    // activeMarkers list; activate does that.
    active = 1;
    pairSeen = 0;
    nextMarker = nullptr;
    nextActive = nullptr;
    if (bone) {
        // The nextMarker chain follows the order of bone->markers. The link is set before the
        // append, because afterwards the last element would be this marker itself.
        if (bone->markers.count() == 0)
            bone->firstMarker = this;
        else
            bone->markers[bone->markers.count() - 1]->nextMarker = this;
        bone->markers.append(this);
    }
}

KpMarker::KpMarker(int id_, int type_, const KpPosVector& local, KpBone* bone_) {
    _init(id_, type_, local, bone_);
}

KpMarker::KpMarker(int id_, int type_, const KpPosVector& local, KpBone* bone_,
                   KpMarker* partner_) {
    _init(id_, type_, local, bone_);
    partner = partner_;
    // The back link replaces whatever partner the other marker had, so a marker named by several
    // others points back at the last one made.
    if (partner)
        partner->partner = this;
}

KpMarker::~KpMarker() {
    // The partner may by now be paired with another marker, so its link is cleared only if it
    // still leads here; otherwise a live pair would be cut.
    if (partner && partner->partner == this)
        partner->partner = nullptr;
    // The marker owns the link nodes but not the markers they name. The next pointer is read
    // before its node is deleted.
    while (dependents) {
        KpMarkerLink* dead = dependents;
        dependents = dead->next;
        delete dead;
    }
}

// The names are indexed by the Type values, so their order must follow the enum: 0 gives "Real", 9
// gives "Generated", and a number outside 0 to 9 gives an empty string.
const char* KpMarker::typeName(int type) {
    static const char* const names[] = {
        "Real",      "Fixed",           "Double",        "Artificial",
        "Scaling",   "GlobalDirection", "DirectionPair", "OneGlobalComponent",
        "Duplicate", "Generated"};
    return type >= 0 && type <= 9 ? names[type] : "";
}

void KpMarker::printOn(std::ostream& os) const {
    os << "Marker Id = " << id << "\n";
    os << "Marker Type = " << typeName(type);
    // The precision is raised for the coordinates and the weight and put back at the end, so the
    // caller's stream formatting survives.
    std::streamsize precision = os.precision(14);
    os << "\n"
       << "Local Coordinates = ";
    localPosition.printOn(os);
    os << "\n"
       << "Attached to " << (bone && bone->name.get() ? bone->name.get() : "") << "\n";
    os << "Weight = " << weight << "\n";
    if (partner)
        os << "Pair marker Id = " << partner->id << "   attached to body "
           << (partner->bone && partner->bone->name.get() ? partner->bone->name.get() : "") << "\n";
    os.precision(precision);
}

// ---- Local and world coordinates ----

namespace {
// Rodrigues' formula; u must have unit length and theta is in radians. With u = (0, 0, 1), p = (1,
// 0, 0) and a quarter turn, the cross product term alone remains and gives (0, 1, 0).
KpPosVector rotateAbout(const KpPosVector& u, const KpPosVector& p, double theta) {
    double c = std::cos(theta), s = std::sin(theta);
    return p * c + KpCross(u, p) * s + u * (u.dot(p) * (1 - c));
}
} // namespace

// Undoes KpBoneLocalToWorld in reverse order: transform, stretch, twist. The stretch has to go
// before the twist, because the twist angle was derived from the axial component before
// stretching. The bone's variable numbers start at 1, hence the - 1 on each index.
void KpBoneWorldToLocal(KpPosVector& out, const KpTransform& t, const KpBone& bone,
                        const KpDoubleVector& values, const KpPosVector& q) {
    KpTransform::applyInverse(out, t, q);
    const KpPosVector& u = bone.axisDirection;
    if (bone.type & KpBone::kStretch) {
        double l = values.values[bone.stretchVar - 1] / bone.stretchLength;
        // Stretching multiplied the axial component by 1 + l, so removing the share l / (1 + l)
        // restores it. With a stretch value of 0.5 and a length of 2, l is 0.25: an axial 4 became
        // 5, and 5 - 5 * 0.25 / 1.25 is 4 again.
        out = out - u * (u.dot(out) * l / (1 + l));
    }
    if (bone.type & KpBone::kTwist) {
        // Turning about u leaves the axial component as it is, so the forward angle can be
        // recomputed from the twisted point and applied with its sign reversed.
        double theta = -values.values[bone.rotationVar - 1] * u.dot(out) / bone.foreArmLength;
        out = rotateAbout(u, out, theta);
    }
}

void KpBoneLocalToWorld(KpPosVector& out, const KpTransform& t, const KpBone& bone,
                        const KpDoubleVector& values, const KpPosVector& p) {
    KpPosVector q = p;
    const KpPosVector& u = bone.axisDirection;
    if (bone.type & KpBone::kTwist) {
        // The twist grows linearly along the axis. With foreArmLength 10 and a twist value of 0.4,
        // a point 5 along the axis turns by 0.2 radians and a point at the bone's origin does not
        // turn.
        double theta = u.dot(q) / bone.foreArmLength * values.values[bone.rotationVar - 1];
        q = rotateAbout(u, q, theta);
    }
    if (bone.type & KpBone::kStretch)
        q = q + u * (u.dot(q) * values.values[bone.stretchVar - 1] / bone.stretchLength);
    t.rotation.applyToRow(out, q);
    out += t.translation;
}

void KpMarker::worldToLocal(KpPosVector& out, const KpMarker& marker, const KpTransform& t,
                            const KpDoubleVector& values, const KpPosVector& point) {
    KpBoneWorldToLocal(out, t, *marker.bone, values, point);
}

// Chooses by type the world point that the marker should coincide with, carries it into bone
// coordinates and stores its offset from localPosition in delta. The direction kinds leave early,
// since they compare directions instead of points.
void KpMarker::computeDelta(const KpTransform& t, const KpDoubleVector& values) {
    KpPosVector point;
    bool havePoint = false;
    auto midpoint = [&](const KpMarker* p) { return (predicted + p->predicted) * 0.5; };
    switch (type) {
    case kReal:
        // A marker with at least one ray is drawn to its target. Without rays, a paired marker is
        // drawn to the midpoint of the two predictions, so that both members meet half way.
        if (rays.count() >= 1) {
            point = target, havePoint = true;
        } else if (partner) {
            point = midpoint(partner), havePoint = true;
        }
        break;
    case kFixed:
        point = target, havePoint = true;
        break;
    case kDouble:
    case kDuplicate:
        if (!partner)
            break;
        // A partner that is fixed or has rays offers a target, which outranks predictions. Failing
        // that, a double meets its partner half way, while a duplicate takes over the partner's
        // prediction outright.
        if (partner->type == kFixed || partner->rays.count() >= 1)
            point = partner->target;
        else if (type == kDouble)
            point = midpoint(partner);
        else
            point = partner->predicted;
        havePoint = true;
        break;
    case kArtificial:
        if (partner)
            point = midpoint(partner), havePoint = true;
        break;
    case kOneGlobalComponent: {
        // Without a reference the marker's own target supplies the component. A reference counts
        // only if it is fixed or has rays.
        const KpMarker* r = reference ? reference : this;
        if (reference && !(r->type == kFixed || r->rays.count() >= 1))
            break;
        const KpPosVector& d = componentDirection;
        // Keeps the prediction except along the unit direction d, where the target's component
        // replaces it. With d = (0, 0, 1), a prediction of (1, 2, 3) and a target of (9, 9, 5),
        // the point is (1, 2, 5).
        point = predicted - d * d.dot(predicted - r->target);
        havePoint = true;
        break;
    }
    case kGenerated:
        if (partner)
            point = partner->predicted, havePoint = true;
        break;
    case kGlobalDirection:
    case kDirectionPair: {
        KpPosVector direction;
        if (type == kGlobalDirection) {
            direction = target;
        } else {
            if (!partner)
                return;
            direction = predicted + partner->predicted;
            direction.normalize();
        }
        KpPosVector local;
        // A direction has no position, so just the rotation is undone; translation, stretch and
        // twist do not enter.
        t.rotation.apply(local, direction);
        delta = local - localPosition;
        return;
    }
    default:
        break;
    }
    if (!havePoint)
        return;
    KpPosVector local;
    KpBoneWorldToLocal(local, t, *bone, values, point);
    delta = local - localPosition;
}

// ---- Activation ----

namespace {

// Adds one to the active counts of the bone and its ancestors below the root; a count that
// goes from 0 to 1 activates the variables of that bone's chain.
void countUp(KpBone* bone, KpSysVarDesc& desc) {
    std::optional<KpChainVariables> chain;
    for (KpBone* b = bone; b && b->level != 0; b = b->parent) {
        // A bone is counted once, when its first marker becomes active, so activeCount is the
        // number of bones at or below this one with active markers. If a bone and its one child
        // both carry some, the bone has 2 and the child 1.
        if (b->activeCount++ == 0) {
            // The chain variables are set up when the first count leaves zero, so a walk over
            // bones already in use costs no more than the increments.
            if (!chain)
                chain.emplace(desc.count);
            for (int id : chain->of(b))
                desc.activate(id);
        }
    }
}

// Mirror of countUp: takes one off the counts up the chain and releases the variables of a bone
// whose count reaches zero.
void countDown(KpBone* bone, KpSysVarDesc& desc) {
    std::optional<KpChainVariables> chain;
    for (KpBone* b = bone; b && b->level != 0; b = b->parent) {
        if (--b->activeCount == 0) {
            if (!chain)
                chain.emplace(desc.count);
            for (int id : chain->of(b)) {
                if (!desc.isActive(id))
                    continue;
                // A variable can serve several bones. This bone is taken out first, and the
                // variable is switched off once the description reports that it moves no bone.
                desc.removeBone(id, b);
                if (!desc.movesBones(id))
                    desc.deactivate(id);
            }
        }
    }
}

// The marker must not be on the list yet: pushing the current head again would make its nextActive
// point at itself, and a walk of the list would not end.
void pushActive(KpMarker* m, KpSysVarDesc& desc) {
    KpBone* bone = m->bone;
    bool wasEmpty = bone->activeMarkers == nullptr;
    m->nextActive = bone->activeMarkers;
    bone->activeMarkers = m;
    if (wasEmpty)
        countUp(bone, desc);
}

void unlinkActive(KpMarker* m, KpSysVarDesc& desc) {
    KpBone* bone = m->bone;
    // l points at the link that leads to the current marker, so taking out the head and taking out
    // an inner marker are the same assignment.
    for (KpMarker** l = &bone->activeMarkers; *l; l = &(*l)->nextActive) {
        if (*l == m) {
            *l = m->nextActive;
            m->nextActive = nullptr;
            break;
        }
    }
    // The marker must have been on the list. For a bone whose list was already empty this would
    // count the chain down a second time.
    if (!bone->activeMarkers)
        countDown(bone, desc);
}

} // namespace

// The partner's flag decides whether it still has to be pushed, so both flags are set after that
// test. Dependents get their flags set but are not put on an active list here.
void KpMarker::activate(KpSysVarDesc& desc) {
    pushActive(this, desc);
    if (partner) {
        if (!partner->active)
            pushActive(partner, desc);
        active = 1;
        partner->active = 1;
    } else {
        active = 1;
    }
    KpSetActiveFlags(dependents);
}

// Requires this marker to be on its bone's active list; for the partner, the flag tells whether it
// is. The flags are therefore cleared after the unlinking.
void KpMarker::deactivate(KpSysVarDesc& desc) {
    unlinkActive(this, desc);
    if (partner && partner->active)
        unlinkActive(partner, desc);
    active = 0;
    if (partner)
        partner->active = 0;
    KpClearActiveFlags(dependents);
}

void KpMarker::setActiveFlags() {
    active = 1;
    if (partner)
        partner->active = 1;
    KpSetActiveFlags(dependents);
}

void KpMarker::clearActiveFlags() {
    active = 0;
    if (partner)
        partner->active = 0;
    KpClearActiveFlags(dependents);
}

// Recurses through setActiveFlags into the dependents of the listed markers, so the links must not
// form a cycle. A partner gets its flag, but its own dependents are not followed.
void KpSetActiveFlags(KpMarkerLink* list) {
    for (KpMarkerLink* l = list; l; l = l->next)
        l->marker->setActiveFlags();
}

void KpClearActiveFlags(KpMarkerLink* list) {
    for (KpMarkerLink* l = list; l; l = l->next)
        l->marker->clearActiveFlags();
}

// ---- Table and build ----

void KpMarkerTable::allocate(int n) {
    clear();
    count = n > 0 ? n : 0;
    entries = count ? new KpMarker*[count] : nullptr;
    // The slots must start null, because prepare takes a filled slot for a repeated id.
    for (int i = 0; i < count; ++i)
        entries[i] = nullptr;
}

void KpMarkerTable::clear() {
    delete[] entries;
    entries = nullptr;
    count = 0;
}

namespace {

const char* bodyText(const KtStr& s) {
    return s.isNull() ? "" : s.chars();
}

struct MarkerBuilder {
    KpBone* root;
    KpMarkerTable& table;
    const int* mask;
    int maskCount;

    // Without a mask every id is wanted. With the mask {1, 0, 1}, ids 1 and 3 are wanted, id 2 is
    // not, and id 4 is not because it lies past maskCount.
    bool wanted(int id) const { return !mask || (id >= 1 && id <= maskCount && mask[id - 1] != 0); }

    // Checks the slot and finds the bone; null (with the message) when either fails.
    KpBone* prepare(int id, const KtStr& body) {
        if (id < 1 || id > table.count) {
            KtReportError("Marker id %d is outside the markers of the model data file.", id);
            return nullptr;
        }
        if (table.entries[id - 1]) {
            KtReportError("Multiple instances of marker %d in model data file.", id);
            return nullptr;
        }
        KpBone* bone = KpBone::find(root, bodyText(body));
        if (!bone)
            KtReportError("Couldn't find body '%s' for marker %d.", bodyText(body), id);
        return bone;
    }

    // The checks in prepare run before the marker is created, so a bad id or body leaves nothing
    // behind on a bone. The position stays zero until KpSetMarkerPositions fills it.
    bool make(int id, int type, const KtStr& body, double weight, KpMarker* partner = nullptr) {
        KpBone* bone = prepare(id, body);
        if (!bone)
            return false;
        KpMarker* m = partner ? new KpMarker(id, type, {0, 0, 0}, bone, partner)
                              : new KpMarker(id, type, {0, 0, 0}, bone);
        m->weight = weight;
        table.entries[id - 1] = m;
        return true;
    }

    KpMarker* partnerOf(int partnerId, int id) {
        KpMarker* p =
            partnerId >= 1 && partnerId <= table.count ? table.entries[partnerId - 1] : nullptr;
        if (!p)
            KtReportError("Couldn't find partner marker %d for marker %d.", partnerId, id);
        return p;
    }
};

} // namespace

bool KpBuildMarkers(const KhProbDefData& def, KpBone* root, KpMarkerCounts& counts,
                    KpMarkerTable& table, const int* mask, int maskCount) {
    counts = KpMarkerCounts();
    counts.real = def.realMarkers.count();
    counts.globalDirection = def.globalDirectionMarkers.count();
    counts.fix = def.fixMarkers.count();
    counts.doubles = def.doubleMarkers.count();
    counts.artificial = 2 * def.artificialMarkers.count();
    // Ids index the table directly, so they must lie in 1 to total even when a mask leaves markers
    // out. Three real markers, one double and one artificial pair give 3 + 1 + 2 = 6 slots.
    counts.total =
        counts.real + counts.globalDirection + counts.fix + counts.doubles + counts.artificial;
    table.allocate(counts.total);
    MarkerBuilder b{root, table, mask, maskCount};
    bool ok = true;
    for (int i = 0; ok && i < def.realMarkers.count(); ++i) {
        const KhPDDRealMarker* m = def.realMarkers[i];
        if (m && b.wanted(m->id))
            ok = b.make(m->id, KpMarker::kReal, m->body, m->weight);
    }
    for (int i = 0; ok && i < def.globalDirectionMarkers.count(); ++i) {
        const KhPDDGlobalDirectionMarker* m = def.globalDirectionMarkers[i];
        if (m && b.wanted(m->id))
            ok = b.make(m->id, KpMarker::kGlobalDirection, m->body, 1.0);
    }
    for (int i = 0; ok && i < def.fixMarkers.count(); ++i) {
        const KhPDDFixMarker* m = def.fixMarkers[i];
        if (m && b.wanted(m->id))
            ok = b.make(m->id, KpMarker::kFixed, m->body, m->weight);
    }
    // Doubles are built after the real, direction and fixed markers because partnerOf finds only
    // markers already in the table. The mask is not consulted here, so a double whose partner was
    // masked out fails the build.
    for (int i = 0; ok && i < def.doubleMarkers.count(); ++i) {
        const KhPDDDoubleMarker* m = def.doubleMarkers[i];
        if (!m)
            continue;
        KpMarker* partner = b.partnerOf(m->doubleId, m->id);
        ok = partner && b.make(m->id, KpMarker::kDouble, m->body, m->weight, partner);
    }
    for (int i = 0; ok && i < def.artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* m = def.artificialMarkers[i];
        if (!m)
            continue;
        bool first = b.wanted(m->id);
        bool second = b.wanted(m->secondId);
        if (first)
            ok = b.make(m->id, KpMarker::kArtificial, m->body, m->weight);
        // The second member needs the first as its partner, so a mask that wants the second alone
        // ends in an error. The first alone is accepted and stays unpaired.
        if (ok && second) {
            KpMarker* partner = first ? table.entries[m->id - 1] : nullptr;
            if (!partner) {
                KtReportError("Couldn't find partner marker %d for marker %d.", m->id, m->secondId);
                ok = false;
            } else {
                ok = b.make(m->secondId, KpMarker::kArtificial, m->secondBody, m->weight, partner);
            }
        }
    }
    if (!ok) {
        table.clear();
        return false;
    }
    return true;
}

void KpSetMarkerPositions(const KhBodyDefData& bodyDef, KpMarkerTable& table) {
    const KtDArray<KhBDMarker*>* arrays[] = {&bodyDef.realMarkers, &bodyDef.auxMarkers,
                                             &bodyDef.fixedMarkers, &bodyDef.doubleMarkers,
                                             &bodyDef.artificialMarkers};
    for (const KtDArray<KhBDMarker*>* array : arrays) {
        for (int i = 0; i < array->count(); ++i) {
            const KhBDMarker* m = (*array)[i];
            if (!m)
                continue;
            KpMarker* marker = table.byId(m->id);
            if (!marker) {
                KtReportError("Model data file lists marker %d, which the model does not hold.",
                              m->id);
                continue;
            }
            marker->localPosition = {m->x, m->y, m->z};
        }
    }
}

bool KpBuildMarkersChecked(const KhProbDefData& probDef, const KhBodyDefData& bodyDef, KpBone* root,
                           KpMarkerCounts& counts, KpMarkerTable& table) {
    // The message list is shared by the whole process; the mark keeps errors from before this
    // build from failing it.
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KpBuildMarkers(probDef, root, counts, table))
        return false;
    if (KtDefaultMessageList.errorSince(mark))
        return false;
    // The two definitions are compared before the positions are copied, so a mismatch leaves the
    // markers at the origin.
    if (!probDef.checkAgainstBodyDef(bodyDef, &KtDefaultMessageList))
        return false;
    KpSetMarkerPositions(bodyDef, table);
    return true;
}
