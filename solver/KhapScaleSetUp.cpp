// The scale manager's set-up: input checks, scale markers and temps, overrides, scaling
// variables, the axes and scaled bodies, constraints, the per-pose problems and the combined
// problem.

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "solver/KhapScaleManager.h"
#include "solver/KpBone.h"
#include "solver/KpChain.h"
#include "solver/KpSearch.h"
#include "toolkit/KtMessageList.h"

namespace {

// Stands for "no bound": an upper bound equal to it, or a lower bound equal to its negative, means
// that the side is open and its limit stays or is switched off.
const float kOpen = KhScaleDefData::kUnbounded;

void reportError(const std::string& text) {
    KtReportErrorStr(KtStr(text.c_str()));
}

bool isRoot(const KtStr& name) {
    return name == KhReferenceSystemZero;
}

// Deletes the elements before emptying the array, so it may be used only on arrays that own what
// they point to; pointers shared with another array would be left dangling there.
template <class T> void clearOwned(KtDArray<T*>& array) {
    for (int i = 0; i < array.count(); ++i)
        delete array[i];
    array.resize(0);
}

// Makes a body map with the transforms in their natural order 1, 2, 3 and so on. The caller must
// hand the result to a body map list, which is how it gets an owner.
KhPDDBodyMap* newBodyMap(const KtStr& name, const KtStr& parent) {
    KhPDDBodyMap* b = new KhPDDBodyMap;
    b->name = name;
    b->parent = parent;
    b->graphicsId = 0;
    b->type = 0;
    for (int k = 0; k < KhPDDBodyMap::kTransformCount; ++k)
        b->transformOrder[k] = k + 1;
    return b;
}

KhBDBody newBody(const KtStr& name, const KtMatrix3& rotation, const KtPoint& translation) {
    KhBDBody body;
    body.name = name;
    body.base.set(rotation, translation);
    return body;
}

// The last body of that name, as the body definition's readers resolve duplicates.
const KhBDBody* lastBody(const KhBodyDefData& bodyDef, const KtStr& name) {
    // Walks from the end so that the last duplicate wins, unlike KhapFindBody, which returns the
    // first. Null entries are skipped, and a miss gives null without a message.
    for (int i = bodyDef.bodies.count() - 1; i >= 0; --i)
        if (bodyDef.bodies[i] && bodyDef.bodies[i]->name == name)
            return bodyDef.bodies[i];
    return nullptr;
}

// Scaling axes are stored as the rows of a matrix, as axesOf lays them out, so row k is axis k and
// matches entry k of a body's scalings.
KtPoint axisRow(const KtMatrix3& m, int k) {
    return KtPoint(m(k, 0), m(k, 1), m(k, 2));
}

KtMatrix3 axesOf(const KhScaleDefData::BodyParams_t& p) {
    return KtMatrix3(p.firstAxis.x, p.firstAxis.y, p.firstAxis.z, p.secondAxis.x, p.secondAxis.y,
                     p.secondAxis.z, p.thirdAxis.x, p.thirdAxis.y, p.thirdAxis.z);
}

// Hands each term to f by reference, so that f can edit variable numbers in place. The list cursor
// yields untyped data, and the cast relies on the list holding nothing but KhVarMappingTerm.
template <class F> void forEachTerm(KhBasicVarMapping<float>& m, F f) {
    for (KtDLListCursor c(m.terms); !c.atEnd(); c.next())
        f(*static_cast<KhVarMappingTerm*>(c.data()));
}

} // namespace

// ---- Records ----

KhapScaleManager_ScalingData::~KhapScaleManager_ScalingData() = default;

KhapSolverState::~KhapSolverState() {
    // The root is null when the model could not be built, for instance after a failed setUp. The
    // chain is torn down first because that step still needs the bones, which are freed right
    // after.
    if (root) {
        KpChainTearDown(root, variables);
        KpFreeBoneTree(root);
    }
    markers.clear();
    delete search;
}

// ---- Input checks ----

void KhapCheckScaleInput(const KhScaleDefData& scaleDef, const KhMeasuredData* measured,
                         const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
                         const KhSysVarLimits& limits) {
    KtMessageList& list = KtDefaultMessageList;
    // The mark separates errors added from here on from older ones in the shared message list, so
    // an earlier failure elsewhere does not make this input look bad.
    KtMessageMark mark = list.mark();
    scaleDef.validateMeasured(measured);
    if (list.errorSince(mark))
        return;
    if (!probDef.checkAgainstBodyDef(bodyDef, &list))
        return;
    // A limit for a variable the problem lacks would have nothing to act on. With 20 variables, a
    // limits file that goes up to 22 is refused here, while one that stops at 15 passes.
    if (limits.maxSysVarId() > probDef.maxSysVarId()) {
        reportError("There are more variables (" + std::to_string(limits.maxSysVarId()) +
                    ") in the limits file than in the problem definition (" +
                    std::to_string(probDef.maxSysVarId()) + ").");
        return;
    }
    for (int i = 0; i < probDef.artificialMarkers.count(); ++i) {
        const KhPDDArtificialMarker* a = probDef.artificialMarkers[i];
        if (isRoot(a->body) || isRoot(a->secondBody)) {
            // When both members of the pair are global, the first one's id is reported. The checks
            // stop at the first marker found, so one call reports at most one global marker.
            reportError("Marker " + std::to_string(isRoot(a->body) ? a->id : a->secondId) +
                        " is global, but global markers are not supported for scaling.");
            return;
        }
    }
    for (int i = 0; i < probDef.realMarkers.count(); ++i)
        if (isRoot(probDef.realMarkers[i]->body)) {
            reportError("Marker " + std::to_string(probDef.realMarkers[i]->id) +
                        " is global, but global markers are not supported for scaling.");
            return;
        }
}

// ---- Overrides and scaling variables ----

namespace {
KhSysVarLimit* overrideRecord(KhSysVarLimits& limits, int id, const KhProbDefData& unscaled,
                              KtMessageList* list) {
    // An existing record is returned as it is, so an override changes the given limit and keeps
    // the fields it does not set. The id is checked against the unscaled problem's range 1 to n
    // only when a record has to be added.
    KhSysVarLimit* record = limits.findLimit(id);
    if (record)
        return record;
    int n = unscaled.maxSysVarId();
    if (id > n || id < 1) {
        std::string text = "A scaling limit is specified for variable " + std::to_string(id) +
                           ", but there are only " + std::to_string(n) +
                           " variables in the problem definition.";
        list->addError(KtStr(text.c_str()));
        return nullptr;
    }
    return limits.addLimit(KhSysVarLimit(id));
}
} // namespace

void KhapApplyLimitOverrides(KhSysVarLimits& limits,
                             const KtDArray<KhScaleDefData::LimitOverride_t>& limitOverrides,
                             const KtDArray<KhScaleDefData::SysVarGuideOverride>& guideOverrides,
                             const KhProbDefData& unscaledProbDef, const KhMeasuredData* measured,
                             KtMessageList* list) {
    // Overrides are applied in list order, so for a repeated variable the last one wins. A bad id
    // adds an error and the loop goes on, so that one run reports all bad ids.
    for (int i = 0; i < limitOverrides.count(); ++i) {
        const KhScaleDefData::LimitOverride_t& o = limitOverrides[i];
        KhSysVarLimit* r = overrideRecord(limits, o.sysVarId, unscaledProbDef, list);
        if (!r)
            continue;
        // An open bound in an override is not "leave as is": it switches off a bound the limits
        // file had set. A closed one replaces the value and clears the mark that a weight was
        // given for the old bound.
        float lower = o.lower.evaluate(measured);
        if (lower != -kOpen) {
            r->lower = lower;
            r->lowerWeightGiven = false;
            r->setLowerEnabled(true);
        } else {
            r->setLowerEnabled(false);
        }
        float upper = o.upper.evaluate(measured);
        if (upper != kOpen) {
            r->upper = upper;
            r->upperWeightGiven = false;
            r->setUpperEnabled(true);
        } else {
            r->setUpperEnabled(false);
        }
    }
    // Guide values run after the limits and use the same record, so a variable named in both lists
    // ends up with its bounds and its guide in one place.
    for (int i = 0; i < guideOverrides.count(); ++i) {
        const KhScaleDefData::SysVarGuideOverride& g = guideOverrides[i];
        KhSysVarLimit* r = overrideRecord(limits, g.sysVarId, unscaledProbDef, list);
        if (!r)
            continue;
        r->guideValue = g.value;
        r->guideWeight = g.weight;
    }
}

void KhapAddScalingVariables(const KhScaleDefData& scaleDef, const KhMeasuredData* measured,
                             ProblemData& problem, KtDArray<int>& scaleVarSysVarIds) {
    // Scaling variables are numbered after the existing ones, which relies on those having the ids
    // 1 to n. With 20 variables and 3 scaling variables the new ids are 21, 22 and 23, and these
    // go into scaleVarSysVarIds in the order of the definition.
    const int n = problem.probDef.sysVars.count();
    const int s = scaleDef.scalingVars.count();
    scaleVarSysVarIds.resize(s);
    // The lowest value each plain scaling variable may take so that every factor 1 + m it
    // is the term of stays above the bound.
    std::vector<float> floor(s, -kOpen);
    for (int b = 0; b < scaleDef.bodyScalings.count(); ++b)
        for (int k = 0; k < 3; ++k) {
            int code = scaleDef.bodyScalings[b].scalings[k].code;
            // Only a plain code, which names one scaling variable with factor 1, gives a bound
            // directly on that variable. Were the minimum factor 0.1, the variable could not go
            // below -0.9, since the factor is 1 + m. Mappings with a constant or several terms are
            // not bounded here.
            if (code >= 1 && code <= s)
                floor[code - 1] = KhapScaleManager::kMinScaleFactor - 1.0f;
        }
    for (int k = 1; k <= s; ++k) {
        scaleVarSysVarIds[k - 1] = n + k;
        problem.probDef.sysVars.append(
            new KhPDDSysVar(n + k, KtStr(("Scale variable " + std::to_string(k)).c_str())));
        KhSysVarLimit limit(n + k);
        const KhScaleDefData::ScaleVar& v = scaleDef.scalingVars[k - 1];
        float upper = v.upper.evaluate(measured);
        if (upper != kOpen) {
            limit.upper = upper;
            limit.setUpperEnabled(true);
        }
        float lower = v.lower.evaluate(measured);
        // The stricter of the given lower bound and the floor is used. A variable with neither
        // keeps an open lower side.
        if (lower != -kOpen || floor[k - 1] != -kOpen) {
            limit.lower = lower != -kOpen ? std::max(lower, floor[k - 1]) : floor[k - 1];
            limit.setLowerEnabled(true);
            // The floor may lie above the upper bound given. The upper bound is then raised to
            // meet it, because an interval with its ends reversed could not be satisfied.
            if (limit.hasUpper() && limit.upper < limit.lower)
                limit.upper = limit.lower;
        }
        problem.limits.addLimit(limit);
    }
}

// ---- Axes ----

ScalingAxisData* KhapFindAxis(const char* bodyName, const std::vector<ScalingAxisData>& axes) {
    // The reference system has no axis, so a body attached to it directly finds no parent scaling.
    // Otherwise the first match is returned as a pointer into the vector, which is valid until the
    // vector is resized or rebuilt.
    if (!bodyName || KtStr(bodyName) == KhReferenceSystemZero)
        return nullptr;
    for (const ScalingAxisData& a : axes)
        if (!a.bodyName.isNull() && a.bodyName == bodyName)
            return const_cast<ScalingAxisData*>(&a);
    return nullptr;
}

const KhScaleDefData::BodyParams_t* KhapFindBodyScaling(const char* bodyName,
                                                        const KhScaleDefData& scaleDef) {
    // Searched from the end, so that the last of several entries for one body counts. The result
    // points into the scale definition and must not outlive it.
    for (int i = scaleDef.bodyScalings.count() - 1; i >= 0; --i)
        if (scaleDef.bodyScalings[i].bodyName == bodyName)
            return &scaleDef.bodyScalings[i];
    return nullptr;
}

KhBDBody* KhapFindBody(const KtDArray<KhBDBody*>& bodies, const char* name) {
    // Returns the first match. Since a miss adds an error to the shared list, callers that look
    // bodies up in a table come here only after the table fails, and this walk then either finds
    // the body or reports it.
    for (int i = 0; i < bodies.count(); ++i)
        if (bodies[i] && bodies[i]->name == name)
            return bodies[i];
    reportError("Body '" + std::string(name ? name : "") + "' not found in BODYDEF file.");
    return nullptr;
}

KhPDDBodyMap* KhapFindBodyMap(const KhProbDefData& probDef, const char* name, KtMessageList* list) {
    // With a null list the search fails silently; with a list, a miss is also an error that the
    // caller's later mark check will see.
    KhPDDBodyMap* b = probDef.findBodyMap(name);
    if (!b && list)
        list->addError(KtStr(
            ("Body '" + std::string(name ? name : "") + "' not found in PROBDEF file.").c_str()));
    return b;
}

namespace {
// The indices of the body maps by parent name, ascending; bodies without a parent are left out.
std::unordered_map<std::string, std::vector<int>> childrenByParent(const KhProbDefData& probDef,
                                                                   int count) {
    std::unordered_map<std::string, std::vector<int>> children;
    for (int i = 0; i < count; ++i) {
        const KhPDDBodyMap* b = probDef.bodyMaps[i];
        if (b && !b->parent.isNull())
            children[b->parent.chars()].push_back(i);
    }
    return children;
}

// The first body of each name, as KhapFindBody finds it.
std::unordered_map<std::string, const KhBDBody*> bodiesByName(const KhBodyDefData& bodyDef) {
    std::unordered_map<std::string, const KhBDBody*> byName;
    // emplace leaves an entry that is already there untouched, so the first body of a name is the
    // one kept.
    for (int i = 0; i < bodyDef.bodies.count(); ++i)
        if (const KhBDBody* body = bodyDef.bodies[i]; body && !body->name.isNull())
            byName.emplace(body->name.chars(), body);
    return byName;
}
} // namespace

void KhapBuildAxes(std::vector<ScalingAxisData>& axes, const KhProbDefData& probDef,
                   const KhBodyDefData& bodyDef, const KhScaleDefData& scaleDef) {
    // Fills axes so that axes[i] belongs to bodyMaps[i]. A body named in the scale definition
    // takes its axes and scaling from there; others inherit both from their parent, with the axes
    // turned into their own frame. Bodies the walk does not reach keep a null name, which later
    // steps skip.
    axes.clear();
    const int count = probDef.bodyMaps.count();
    // Sized once before the walk, so entries are filled by index and do not move.
    // KhapBuildScaledMarkers later stores pointers to them, so the vector must not be resized
    // after that.
    axes.resize(count);
    const auto children = childrenByParent(probDef, count);
    const auto bodies = bodiesByName(bodyDef);
    // Depth first from the reference system, each parent's children in body order, each
    // child's subtree before its next sibling; with a stack, so that a deep chain needs no deep
    // recursion. A parent chain longer than the body list is a cycle; the check of the problem
    // definition rules it out, the bound keeps the walk finite regardless.
    struct Frame {
        ScalingAxisData axis; // the parent's
        const std::vector<int>* kids;
        size_t next;
        int depth;
    };
    auto kidsOf = [&](const KtStr& name) -> const std::vector<int>* {
        if (name.isNull())
            return nullptr;
        auto found = children.find(name.chars());
        return found == children.end() ? nullptr : &found->second;
    };
    std::vector<Frame> stack;
    // The walk starts with an axis that has no scaling, so bodies between the reference system and
    // the first scaled body inherit none and are left unscaled.
    stack.push_back({ScalingAxisData(), kidsOf(KtStr(KhReferenceSystemZero)), 0, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (!top.kids || top.next >= top.kids->size()) {
            stack.pop_back();
            continue;
        }
        // The position is advanced before the child's frame is pushed, so that the walk goes on
        // with the next sibling once the child's subtree is finished.
        const int i = (*top.kids)[top.next++];
        const int depth = top.depth;
        const KhPDDBodyMap* b = probDef.bodyMaps[i];
        ScalingAxisData& a = axes[i];
        a.bodyName = b->name;
        if (const KhScaleDefData::BodyParams_t* p =
                KhapFindBodyScaling(b->name.chars(), scaleDef)) {
            a.rotation = axesOf(*p);
            a.bodyScaling = *p;
        } else {
            // The table answers for ordinary bodies. A body without a name or without an entry
            // goes through the walk, which reports the error if it finds nothing.
            auto known = b->name.isNull() ? bodies.end() : bodies.find(b->name.chars());
            const KhBDBody* body = known != bodies.end()
                                       ? known->second
                                       : KhapFindBody(bodyDef.bodies, b->name.chars());
            KtMatrix3 r;
            if (body)
                body->base.getRotation(r);
            // The parent's axes are rows in the parent's frame. Multiplying by the transposed base
            // rotation expresses the same directions in this body's frame, so an inherited scaling
            // keeps acting along the same physical directions down the chain.
            KtMatrix3 rt;
            rt.setTransposed(r);
            KtMatrix3Multiply(a.rotation, top.axis.rotation, rt);
            a.bodyScaling = top.axis.bodyScaling;
        }
        // The limit is just wide enough for one unbranched chain: with 4 bodies in a row the last
        // one pushes a frame of depth 4, which still passes. Lowering it would cut off the end of
        // valid chains.
        if (depth + 1 <= count)
            stack.push_back({a, kidsOf(b->name), 0, depth + 1}); // top is not used after this
    }
}

void KhapBuildScaledMarkers(KhapScaleManager_ScalingData& data) {
    // Records for each marker its id, its body's axis and its place on the unscaled body. It reads
    // the unscaled definitions because KhapAddMarkerBodies sets the positions of moved markers to
    // zero in the working copy.
    const KhProbDefData& pd = data.unscaledProbDef;
    const KhBodyDefData& bd = data.unscaledBodyDef;
    data.scaledMarkers.clear();
    // The markers of each body, in the order the axes take them: the real ones by index, then
    // the artificial ones by pair, the first member before the second.
    struct Entry {
        int kind; // 0 real, 1 first of a pair, 2 second of a pair
        int index;
    };
    std::unordered_map<std::string, std::vector<Entry>> onBody;
    for (int i = 0; i < pd.realMarkers.count(); ++i)
        if (!pd.realMarkers[i]->body.isNull() && i < bd.realMarkers.count())
            onBody[pd.realMarkers[i]->body.chars()].push_back({0, i});
    // Pair j has its two positions at 2j and 2j + 1 of the body definition's artificial markers,
    // so pair 3 uses entries 6 and 7. A marker without a position there is left out.
    for (int j = 0; j < pd.artificialMarkers.count(); ++j) {
        const KhPDDArtificialMarker* a = pd.artificialMarkers[j];
        if (!a->body.isNull() && 2 * j < bd.artificialMarkers.count())
            onBody[a->body.chars()].push_back({1, j});
        if (!a->secondBody.isNull() && 2 * j + 1 < bd.artificialMarkers.count())
            onBody[a->secondBody.chars()].push_back({2, j});
    }
    for (ScalingAxisData& axis : data.axes) {
        if (axis.bodyName.isNull())
            continue;
        auto found = onBody.find(axis.bodyName.chars());
        if (found == onBody.end())
            continue;
        for (const Entry& e : found->second) {
            if (e.kind == 0) {
                // The record keeps a pointer into data.axes, so it is valid only as long as that
                // vector is neither resized nor rebuilt.
                data.scaledMarkers.push_back(
                    {pd.realMarkers[e.index]->id, &axis, bd.realMarkers[e.index]->position()});
            } else if (e.kind == 1) {
                data.scaledMarkers.push_back({pd.artificialMarkers[e.index]->id, &axis,
                                              bd.artificialMarkers[2 * e.index]->position()});
            } else {
                data.scaledMarkers.push_back({pd.artificialMarkers[e.index]->secondId, &axis,
                                              bd.artificialMarkers[2 * e.index + 1]->position()});
            }
        }
    }
}

// ---- Scale bodies and marker bodies ----

void KhapAddScaleBodies(ProblemData& problem, const std::vector<ScalingAxisData>& axes) {
    // Puts a body named after the child plus "scale" between a scaled body and each of its
    // children. The new body takes over the child's base, and KhapAddScaledTranslations later
    // writes the scaling into its mappings, so the child's own mappings keep nothing but its joint
    // variables.
    KhProbDefData& pd = problem.probDef;
    KhBodyDefData& bd = problem.bodyDef;
    const int before = pd.bodyMaps.count();
    // Every body below a scaled body inherits its scaling, so that most axes of a long chain
    // have one: the children, the body-map names and the last body of each name are looked up
    // in tables kept up to date, not found by walks over every body.
    auto children = childrenByParent(pd, before);
    std::unordered_set<std::string> mapNames;
    for (int i = 0; i < pd.bodyMaps.count(); ++i)
        if (pd.bodyMaps[i] && !pd.bodyMaps[i]->name.isNull())
            mapNames.insert(pd.bodyMaps[i]->name.chars());
    std::unordered_map<std::string, KhBDBody*> lastOfName;
    // Plain assignment overwrites earlier entries, so the last body of a name stays, the same
    // choice lastBody makes.
    for (int k = 0; k < bd.bodies.count(); ++k)
        if (bd.bodies[k] && !bd.bodies[k]->name.isNull())
            lastOfName[bd.bodies[k]->name.chars()] = bd.bodies[k];
    for (const ScalingAxisData& axis : axes) {
        if (!axis.bodyScaling || axis.bodyName.isNull())
            continue;
        // The table answers for known names, and the search runs for the others so that the error
        // gets reported.
        if (!mapNames.count(axis.bodyName.chars()) &&
            !KhapFindBodyMap(pd, axis.bodyName.chars(), &KtDefaultMessageList))
            continue;
        auto kids = children.find(axis.bodyName.chars());
        if (kids == children.end())
            continue;
        const std::vector<int> indices = kids->second; // the table grows below
        for (int i : indices) {
            KhPDDBodyMap* b = pd.bodyMaps[i];
            // An earlier round may already have put a scale body above this child. Without the
            // check, a body name that occurs twice among the axes would get a second one.
            if (!(b->parent == axis.bodyName))
                continue;
            KtStr name = b->name + "scale";
            pd.bodyMaps.append(newBodyMap(name, axis.bodyName));
            mapNames.insert(name.chars());
            KhBDBody body;
            body.name = name;
            KhBDBody* child = nullptr;
            // Bodies without a name are not in the table, so for them the walk from the end is
            // used.
            if (b->name.isNull()) {
                child = const_cast<KhBDBody*>(lastBody(bd, b->name));
            } else {
                auto last = lastOfName.find(b->name.chars());
                child = last == lastOfName.end() ? nullptr : last->second;
            }
            // The base must be copied before the child's is reset below; in the other order the
            // offset between the two bodies would be lost.
            if (child)
                body.base = child->base;
            bd.addBody(body);
            // Takes the entry just added, which relies on addBody appending at the end. The new
            // body has to be in the table because it may itself be looked up by name.
            lastOfName[name.chars()] = bd.bodies[bd.bodies.count() - 1];
            // The chain now runs from the scaled body through the new one to the child. The
            // child's parent is no longer a body with an axis of its own, so the scaling is
            // applied at the new body and not a second time at the child.
            b->parent = name;
            children[name.chars()].push_back(i);
            if (child)
                child->base = KtCoordSystem();
        }
    }
}

namespace {
void mismatch(int position, int probId, int bodyId, KtMessageList* list) {
    std::string text = "The real markers in the PROBDEF file and BODYDEF file\ndo not match.  " +
                       std::to_string(position) + ": " + std::to_string(probId) + " versus " +
                       std::to_string(bodyId) + ".";
    list->addError(KtStr(text.c_str()));
}

void addMarkerBody(KhProbDefData& pd, KhBodyDefData& bd, const KtStr& parent, int id,
                   KhBDMarker& position) {
    // Gives a marker a body of its own at the marker's place; marker 7 gets "marker7". The
    // position is read into the body before it is set to zero, so the marker stays where it was
    // but now moves when its body's offset from the parent is scaled.
    KtStr name = KtStr(("marker" + std::to_string(id)).c_str());
    pd.bodyMaps.append(newBodyMap(name, parent));
    bd.addBody(newBody(name, KtMatrix3(), position.position()));
    position.x = position.y = position.z = 0;
}
} // namespace

void KhapAddMarkerBodies(KhProbDefData& probDef, KhBodyDefData& bodyDef,
                         const std::vector<ScalingAxisData>& axes, KtMessageList* list) {
    // The markers are checked position by position against the body definition once, before
    // the first scaled body; each scaled body then takes the markers on it from a table by
    // body name (every body below a scaled one has a scaling, so a walk over all markers per
    // body would cost the square of a long chain).
    bool checked = false;
    struct Entry {
        int kind; // 0 real, 1 first of a pair, 2 second of a pair
        int index;
    };
    std::unordered_map<std::string, std::vector<Entry>> onBody;
    // Markers beyond the shorter of the two lists have no counterpart to compare with or to move,
    // so they are neither checked nor given a body.
    const int realCount = std::min(probDef.realMarkers.count(), bodyDef.realMarkers.count());
    std::unordered_set<std::string> mapNames; // the names of the body maps given
    for (int i = 0; i < probDef.bodyMaps.count(); ++i)
        if (probDef.bodyMaps[i] && !probDef.bodyMaps[i]->name.isNull())
            mapNames.insert(probDef.bodyMaps[i]->name.chars());
    for (const ScalingAxisData& axis : axes) {
        if (!axis.bodyScaling || axis.bodyName.isNull())
            continue;
        const KtStr& a = axis.bodyName;
        // Gives up at the first body without a map. Marker bodies added so far stay in place, so
        // the caller has to check the message list before it uses the result.
        if (!mapNames.count(a.chars()) && !KhapFindBodyMap(probDef, a.chars(), list))
            return;
        if (!checked) {
            checked = true;
            // Ids must agree position by position, since the code below uses one index for both
            // definitions. A difference would attach one marker's coordinates to another marker's
            // body.
            for (int j = 0; j < realCount; ++j) {
                KhPDDRealMarker* m = probDef.realMarkers[j];
                if (m->id != bodyDef.realMarkers[j]->id) {
                    mismatch(j + 1, m->id, bodyDef.realMarkers[j]->id, list);
                    return;
                }
                if (!m->body.isNull())
                    onBody[m->body.chars()].push_back({0, j});
            }
            for (int j = 0; j < probDef.artificialMarkers.count(); ++j) {
                KhPDDArtificialMarker* p = probDef.artificialMarkers[j];
                // A pair counts only when both of its positions exist. Pairs are stored in order,
                // so the first one without them ends the loop.
                if (2 * j + 1 >= bodyDef.artificialMarkers.count())
                    break;
                if (p->id != bodyDef.artificialMarkers[2 * j]->id) {
                    // Positions in the message count from 1 over single markers, not pairs: the
                    // second pair, j = 1, is reported as position 3 or 4.
                    mismatch(2 * j + 1, p->id, bodyDef.artificialMarkers[2 * j]->id, list);
                    return;
                }
                if (!p->body.isNull())
                    onBody[p->body.chars()].push_back({1, j});
                if (p->secondId != bodyDef.artificialMarkers[2 * j + 1]->id) {
                    mismatch(2 * j + 2, p->secondId, bodyDef.artificialMarkers[2 * j + 1]->id,
                             list);
                    return;
                }
                if (!p->secondBody.isNull())
                    onBody[p->secondBody.chars()].push_back({2, j});
            }
        }
        auto found = onBody.find(a.chars());
        if (found == onBody.end())
            continue;
        // A marker moved onto its own marker body no longer lies on this body.
        for (const Entry& e : found->second) {
            if (e.kind == 0) {
                KhPDDRealMarker* m = probDef.realMarkers[e.index];
                if (!(m->body == a))
                    continue;
                addMarkerBody(probDef, bodyDef, a, m->id, *bodyDef.realMarkers[e.index]);
                // Must be spelled exactly as addMarkerBody builds the name, because the link
                // between a marker and its body is by name alone.
                m->body = KtStr(("marker" + std::to_string(m->id)).c_str());
            } else if (e.kind == 1) {
                KhPDDArtificialMarker* p = probDef.artificialMarkers[e.index];
                if (!(p->body == a))
                    continue;
                addMarkerBody(probDef, bodyDef, a, p->id, *bodyDef.artificialMarkers[2 * e.index]);
                p->body = KtStr(("marker" + std::to_string(p->id)).c_str());
            } else {
                KhPDDArtificialMarker* p = probDef.artificialMarkers[e.index];
                if (!(p->secondBody == a))
                    continue;
                addMarkerBody(probDef, bodyDef, a, p->secondId,
                              *bodyDef.artificialMarkers[2 * e.index + 1]);
                p->secondBody = KtStr(("marker" + std::to_string(p->secondId)).c_str());
            }
        }
    }
}

// ---- Mapping edits ----

void KhapAddMappingConstant(KhPDDBodyMap& bodyMap, int index, float x) {
    // A mapping's code tells its form: 0 is empty, a positive code is one variable with factor 1,
    // -1 is a constant alone, and -(t + 1) is a constant plus t terms. An edit that changes the
    // form has to change the code with it.
    KhBasicVarMapping<float>& m = bodyMap.mappings[index];
    if (m.code == 0) {
        m.code = -1;
        m.constant = x;
    } else if (m.code > 0) {
        // A plain variable has no room for a constant, so it is rewritten as a constant plus one
        // term. Adding 0.2 to code 5 gives constant 0.2, the term 1.0 times variable 5, and code
        // -2.
        int v = m.code;
        m.terms.clear();
        m.constant = x;
        m.appendTerm(v, 1.0f);
        m.code = -2;
    } else {
        m.constant += x;
    }
}

void KhapAddMappingTerm(KhPDDBodyMap& bodyMap, int index, int sysVarId, float factor) {
    // A zero factor would only lengthen the term list without changing the value. It occurs often,
    // for example when a bone's offset has no part along a frame axis.
    if (factor == 0)
        return;
    KhBasicVarMapping<float>& m = bodyMap.mappings[index];
    // An empty or plain mapping has no constant in use, so the field is cleared in case it holds
    // an old value. A mapping that is already a constant or a sum keeps its constant.
    if (m.code == 0) {
        m.constant = 0;
    } else if (m.code > 0) {
        int u = m.code;
        m.terms.clear();
        m.constant = 0;
        m.appendTerm(u, 1.0f);
    }
    // Repeated variables are not merged: when two axes share one scaling variable it gets two
    // terms whose factors add up. Adding 0.3 times variable 21 to code 5 gives two terms and code
    // -3.
    m.appendTerm(sysVarId, factor);
    m.code = -(m.terms.count() + 1);
}

void KhapShiftMappingVariables(KhPDDBodyMap& bodyMap, int lowShift, int highShift, int limit) {
    // Renumbers variables in two ranges: those up to limit move by lowShift, those above by
    // highShift. With shifts 0 and 3 and limit 20, variable 20 stays and 21 becomes 24. Empty and
    // constant mappings name no variable and are left alone.
    for (int j = 0; j < bodyMap.mappings.count(); ++j) {
        KhBasicVarMapping<float>& m = bodyMap.mappings[j];
        if (m.code > 0)
            m.code += m.code > limit ? highShift : lowShift;
        else if (m.code < -1)
            forEachTerm(m, [&](KhVarMappingTerm& t) {
                t.sysVar += t.sysVar > limit ? highShift : lowShift;
            });
    }
}

// ---- Scaled translations ----

void KhapAddScaledTranslations(ProblemData& problem, const std::vector<ScalingAxisData>& axes,
                               const KhMeasuredData* measured,
                               const KtDArray<int>& scaleVarSysVarIds) {
    // Adds to the translation mappings of every body whose parent is scaled the change in offset
    // that the parent's scaling causes. The base keeps the unscaled offset, so a factor 1 + m
    // appears as m times the offset. Scale bodies, marker bodies and the child bodies of position
    // constraints hang directly below scaled bodies and are all handled here.
    KhProbDefData& pd = problem.probDef;
    // The first axis and the first body of each name, as KhapFindAxis and KhapFindBody find
    // them, looked up once per body rather than by a walk over all of them.
    std::unordered_map<std::string, const ScalingAxisData*> axisByName;
    for (const ScalingAxisData& a : axes)
        if (!a.bodyName.isNull())
            axisByName.emplace(a.bodyName.chars(), &a);
    std::unordered_map<std::string, const KhBDBody*> bodyByName;
    for (int i = 0; i < problem.bodyDef.bodies.count(); ++i)
        if (const KhBDBody* body = problem.bodyDef.bodies[i]; body && !body->name.isNull())
            bodyByName.emplace(body->name.chars(), body);
    for (int i = 0; i < pd.bodyMaps.count(); ++i) {
        KhPDDBodyMap& b = *pd.bodyMaps[i];
        const ScalingAxisData* parent = nullptr;
        if (!b.parent.isNull() && !(b.parent == KhReferenceSystemZero)) {
            auto a = axisByName.find(b.parent.chars());
            parent = a == axisByName.end() ? nullptr : a->second;
        }
        // Without a scaled parent the offset is left unchanged. That includes the original child
        // below its scale body, as a scale body has no axis entry.
        if (!parent || !parent->bodyScaling)
            continue;
        auto known = b.name.isNull() ? bodyByName.end() : bodyByName.find(b.name.chars());
        // A missing body (or one without a name) is found or reported by the walk.
        const KhBDBody* body = known != bodyByName.end()
                                   ? known->second
                                   : KhapFindBody(problem.bodyDef.bodies, b.name.chars());
        if (!body)
            continue;
        KtPoint t = body->base.translation();
        KtMatrix3 r;
        body->base.getRotation(r);
        for (int k = 0; k < 3; ++k) {
            const KhScaleDefData::Mapping& m = parent->bodyScaling->scalings[k];
            if (m.code == 0)
                continue;
            // The offset's part along axis k is cut out and turned by the body's own base rotation
            // into the frame its mappings use. For offset (0, 0, 2), axis (0, 0, 1) and no
            // rotation that part is (0, 0, 2); a constant m of 0.1 then adds 0.2 in z, giving 2.2.
            KtPoint a = axisRow(parent->rotation, k);
            float along = t.dot(a);
            KtPoint d(along * a.x, along * a.y, along * a.z), w;
            KtRotatePointTransposed(w, r, d);
            const float wj[3] = {w.x, w.y, w.z};
            // A plain code names a single scaling variable, so the three parts of w become its
            // factors directly, one for each translation.
            if (m.code >= 1) {
                if (m.code > scaleVarSysVarIds.count())
                    continue;
                for (int j = 0; j < 3; ++j)
                    KhapAddMappingTerm(b, j, scaleVarSysVarIds[m.code - 1], wj[j]);
                continue;
            }
            // The general form is spread out: the constant goes in as a fixed offset, and each
            // term as its own factor times w. Factors may depend on the measured values, so they
            // are evaluated at this point.
            float c = m.constant.evaluate(measured);
            for (int j = 0; j < 3; ++j)
                KhapAddMappingConstant(b, j, c * wj[j]);
            for (KtDLListReadCursor cur(m.terms); !cur.atEnd(); cur.next()) {
                const auto* term = static_cast<const KhScaleDefData::MappingTerm*>(cur.data());
                // Terms that name a scaling variable outside 1 to s are passed over, because they
                // have no system variable to refer to.
                if (term->sysVar < 1 || term->sysVar > scaleVarSysVarIds.count())
                    continue;
                float f = term->factor.evaluate(measured);
                for (int j = 0; j < 3; ++j)
                    KhapAddMappingTerm(b, j, scaleVarSysVarIds[term->sysVar - 1], f * wj[j]);
            }
        }
    }
}

// ---- Constraints ----

KhBasicVarMapping<float> KhapScaleMapping(const KhScaleDefData::Mapping& mapping,
                                          const KhMeasuredData* measured,
                                          const KtDArray<int>& scaleVarSysVarIds) {
    KhBasicVarMapping<float> out;
    // The scale definition numbers its variables from 1, and the table turns that into problem
    // ids. With ids 21 to 23 in the table, scaling variable 2 becomes 22. A number outside the
    // table gives 0, which as a mapping code means empty.
    auto sysVar = [&](int k) {
        return k >= 1 && k <= scaleVarSysVarIds.count() ? scaleVarSysVarIds[k - 1] : 0;
    };
    if (mapping.code == 0)
        return out;
    if (mapping.code > 0) {
        out.code = sysVar(mapping.code);
        return out;
    }
    out.code = mapping.code;
    out.constant = mapping.constant.evaluate(measured);
    for (KtDLListReadCursor c(mapping.terms); !c.atEnd(); c.next()) {
        const auto* t = static_cast<const KhScaleDefData::MappingTerm*>(c.data());
        out.appendTerm(sysVar(t->sysVar), t->factor.evaluate(measured));
    }
    // The code is set again from the terms actually copied, so that it agrees with the list. A
    // mapping without terms keeps its own code, as with -1 for a constant.
    if (out.terms.count() > 0)
        out.code = -(out.terms.count() + 1);
    return out;
}

void KhapAddPositionConstraints(const KtDArray<KhScaleDefData::PositionConst_t>& constraints,
                                int firstNumber, const KhMeasuredData* measured,
                                KhProbDefData& probDef, KhBodyDefData& bodyDef,
                                std::vector<PositionConstraintData>& out, float& weightSum,
                                const KtDArray<int>& scaleVarSysVarIds) {
    // Each constraint becomes a pair of artificial markers that the solver pulls together: one on
    // a new parent body that stands for the target, one on a new child body fixed at the local
    // point of the constrained body. New marker ids start above the highest in use.
    int m = probDef.maxMarkerId() + 1;
    out.assign(constraints.count(), PositionConstraintData());
    for (int i = 0; i < constraints.count(); ++i) {
        const KhScaleDefData::PositionConst_t& c = constraints[i];
        std::string name = "PointConstraint" + std::to_string(firstNumber + i);
        KtStr parentName((name + "Parent").c_str()), childName((name + "Child").c_str());
        // "GLOBAL" is the scale definition's word for the reference system and is replaced by its
        // internal name. The parent's mappings may contain scaling variables, so the target itself
        // can move with the scale.
        KhPDDBodyMap* parent = newBodyMap(
            parentName, c.parentName == "GLOBAL" ? KtStr(KhReferenceSystemZero) : c.parentName);
        for (int j = 0; j < 6 && j < c.transformOrder.count(); ++j)
            parent->transformOrder[j] = c.transformOrder[j];
        for (int j = 0; j < 6 && j < c.mappings.count(); ++j)
            parent->mappings[j] = KhapScaleMapping(c.mappings[j], measured, scaleVarSysVarIds);
        probDef.bodyMaps.append(parent);
        bodyDef.addBody(newBody(parentName, c.baseRotation, c.baseTranslation));
        probDef.bodyMaps.append(newBodyMap(childName, c.bodyName));
        // The point is put into the base of a body, not into the marker's coordinates, so that
        // KhapAddScaledTranslations scales it along with the body it lies on.
        bodyDef.addBody(newBody(childName, KtMatrix3(), c.localPosition));
        KhPDDArtificialMarker pair;
        pair.id = m;
        pair.secondId = m + 1;
        pair.body = parentName;
        pair.secondBody = childName;
        pair.weight = c.weight;
        probDef.addArtificialMarker(pair);
        weightSum += c.weight;
        bodyDef.addArtificialPair(KhBDMarker(m, 0, 0, 0), KhBDMarker(m + 1, 0, 0, 0));
        // The record holds the constrained body's marker first and the target's second, the
        // reverse of their order in the pair.
        out[i] = PositionConstraintData{m + 1, m};
        m += 2;
    }
}

void KhapAddGlobalConstraints(const KtDArray<KhScaleDefData::GlobalConst_t>& constraints,
                              int variableCount, int firstNumber, ProblemData& problem,
                              float& weightSum) {
    // Each constraint adds a body with three free translations and no rotation variables, plus two
    // marker pairs. variableCount is the number of variables below the scaling ones. With 20 of
    // them and 2 constraints, the new ids are 21 to 26 and the first scaling variable moves from
    // 21 to 27.
    const int n = constraints.count();
    if (n == 0)
        return;
    KhProbDefData& pd = problem.probDef;
    const int b = variableCount, shift = 3 * n;
    // Make room for the constraint variables below the scaling variables.
    for (int i = 0; i < pd.sysVars.count(); ++i)
        if (pd.sysVars[i]->id > b)
            pd.sysVars[i]->id += shift;
    // Must run before the constraint bodies are added below. Their codes are already the final ids
    // and lie above b, so a later shift would move them as well.
    for (int i = 0; i < pd.bodyMaps.count(); ++i)
        KhapShiftMappingVariables(*pd.bodyMaps[i], 0, shift, b);
    // The variable ids were raised above, so subtracting the shift gives the old highest id. Going
    // downwards keeps a moved limit out of the way: going upwards, one moved from 21 to 24 would
    // be found and moved again at 24.
    for (int id = pd.maxSysVarId() - shift; id > b; --id)
        if (KhSysVarLimit* l = problem.limits.findLimit(id))
            l->id += shift;
    int m = pd.maxMarkerId() + 1, v = b + 1;
    KtDArray<KhPDDSysVar*> added;
    for (int i = 0; i < n; ++i) {
        const KhScaleDefData::GlobalConst_t& c = constraints[i];
        std::string name = "GlobalConstraint" + std::to_string(firstNumber + i);
        KtStr bodyName(name.c_str());
        KhPDDBodyMap* map = newBodyMap(bodyName, KtStr(KhReferenceSystemZero));
        for (int j = 0; j < 3; ++j)
            map->mappings[j].code = v + j;
        pd.bodyMaps.append(map);
        problem.bodyDef.addBody(newBody(bodyName, KtMatrix3(), KtPoint(0, 0, 0)));
        const char* axisNames[3] = {" X Translation", " Y Translation", " Z Translation"};
        for (int j = 0; j < 3; ++j)
            added.append(new KhPDDSysVar(v + j, KtStr((name + axisNames[j]).c_str())));
        // The first pair puts the free body's origin on the constrained body's origin, the second
        // its global point on the local point. As the free body can shift but not turn, the vector
        // from origin to point has to agree, which constrains the body's orientation and not its
        // place.
        for (int p = 0; p < 2; ++p) {
            KhPDDArtificialMarker pair;
            pair.id = m + 2 * p;
            pair.secondId = m + 2 * p + 1;
            pair.body = bodyName;
            pair.secondBody = c.bodyName;
            // The weight is fixed at 10 for each pair, so one constraint adds 20 to the weight
            // sum.
            pair.weight = 10.0f;
            pd.addArtificialMarker(pair);
            weightSum += 10.0f;
        }
        problem.bodyDef.addArtificialPair(KhBDMarker(m, 0, 0, 0), KhBDMarker(m + 1, 0, 0, 0));
        problem.bodyDef.addArtificialPair(KhBDMarker(m + 2, c.global.x, c.global.y, c.global.z),
                                          KhBDMarker(m + 3, c.local.x, c.local.y, c.local.z));
        v += 3;
        m += 4;
    }
    // The new variables take the places b .. b + 3n - 1 of the array.
    KtDArray<KhPDDSysVar*> vars;
    // The array is put together again in id order, so that the variable with id v sits at index v
    // - 1. KhapBuildCombinedProblem picks variables by array position and would take the wrong
    // ones otherwise.
    for (int i = 0; i < pd.sysVars.count() && pd.sysVars[i]->id <= b; ++i)
        vars.append(pd.sysVars[i]);
    for (int i = 0; i < added.count(); ++i)
        vars.append(added[i]);
    for (int i = 0; i < pd.sysVars.count(); ++i)
        if (pd.sysVars[i]->id > b)
            vars.append(pd.sysVars[i]);
    // The same variable objects are taken over in a new order; none is copied or deleted here.
    pd.sysVars = vars;
}

// ---- Poses ----

KtStr KhapPoseBodyName(const KtStr& poseName, const KtStr& bodyName) {
    // The reference system is shared by all poses and keeps its name, which ties the copies of the
    // skeleton together at one origin. Other bodies get the pose as a prefix: body "hip" in pose
    // "A" becomes "A/hip".
    if (bodyName == KhReferenceSystemZero)
        return KtStr(KhReferenceSystemZero);
    return poseName + "/" + bodyName;
}

void KhapBuildPoseProblems(KhapScaleManager_ScalingData& data, const ProblemData& base) {
    KtMessageList& list = KtDefaultMessageList;
    KtMessageMark mark = list.mark();
    const int s = data.scaleDef.scalingVars.count();
    const KtDArray<KhScaleDefData::Pose_t*>& poses = data.poses();
    data.poseData.assign(data.selectedPoses.count(), PoseData_t());
    // The problems are built in a local vector and moved into the data at the end. After an error
    // the remaining ones are left empty, so the caller must check the message list first.
    std::vector<ProblemData> problems(data.selectedPoses.count());
    const KhScaleDefData& sd = data.scaleDef;
    for (int i = 0; i < data.selectedPoses.count(); ++i) {
        const KhScaleDefData::Pose_t& pose = *poses[data.selectedPoses[i]];
        PoseData_t& rec = data.poseData[i];
        ProblemData& p = problems[i];
        p.probDef = base.probDef;
        p.bodyDef = base.bodyDef;
        p.limits = base.limits;
        // The base already holds the overrides common to all poses. The pose's own come on top and
        // win where both name the same variable.
        KhapApplyLimitOverrides(p.limits, pose.limitOverrides, pose.guideOverrides,
                                data.unscaledProbDef, data.measured.get(), &list);
        if (!list.errorSince(mark)) {
            // Position constraints come first because their child bodies need the scaled
            // translations below. They and the translations also use scaleVarSysVarIds, whose ids
            // hold only until the global constraints shift the scaling variables.
            KhapAddPositionConstraints(sd.positionConstraints, 1, data.measured.get(), p.probDef,
                                       p.bodyDef, rec.globalPositionConstraints,
                                       rec.constraintWeight, data.scaleVarSysVarIds);
            // Numbering goes on after the common constraints, so body names stay unique within the
            // pose: with 2 common ones, the pose's first is PointConstraint3.
            KhapAddPositionConstraints(pose.positionConstraints, sd.positionConstraints.count() + 1,
                                       data.measured.get(), p.probDef, p.bodyDef,
                                       rec.posePositionConstraints, rec.constraintWeight,
                                       data.scaleVarSysVarIds);
            KhapAddScaledTranslations(p, data.axes, data.measured.get(), data.scaleVarSysVarIds);
            KhapAddGlobalConstraints(sd.globalConstraints, p.probDef.maxSysVarId() - s, 1, p,
                                     rec.constraintWeight);
            // The variable count is worked out anew because the first call may have added
            // variables. With 20 variables, 3 scaling variables and 2 common constraints, the
            // first call gets 20 and this one 26.
            KhapAddGlobalConstraints(pose.globalConstraints, p.probDef.maxSysVarId() - s,
                                     sd.globalConstraints.count() + 1, p, rec.constraintWeight);
            // Counts the pose's own variables, including those of global constraints but not the
            // scaling variables at the end.
            rec.variableCount = p.probDef.maxSysVarId() - s;
        }
        if (list.errorSince(mark))
            break;
    }
    data.poseProblems = std::move(problems);
}

ProblemData& KhapBuildCombinedProblem(ProblemData& out, const KhScaleDefData& scaleDef,
                                      const std::vector<ProblemData>& poseProblems,
                                      const KtDArray<int>& selectedPoses,
                                      std::vector<PoseData_t>& poseData,
                                      KtDArray<int>& scaleVarSysVarIds) {
    const KtDArray<KhScaleDefData::Pose_t*>& poses = scaleDef.effectivePoses();
    const int n = static_cast<int>(poseData.size());
    int total = 0;
    // Each pose gets its own run of variables, and the shared scaling variables follow after the
    // last. Two poses with 20 and 23 variables start after 0 and 20, and the first scaling
    // variable is 44.
    for (int i = 0; i < n; ++i) {
        poseData[i].firstVariable = total;
        total += poseData[i].variableCount;
    }
    // What remains in a pose's list beyond its own variables are the scaling variables. The poses
    // all start from one base, so any of them gives the same number.
    const int scaling =
        n > 0 ? poseProblems[n - 1].probDef.sysVars.count() - poseData[n - 1].variableCount : 0;
    KhProbDefData pd;
    KhBodyDefData bd;
    KhSysVarLimits limits;
    for (int i = 0; i < n; ++i) {
        const ProblemData& p = poseProblems[i];
        const PoseData_t& rec = poseData[i];
        const KtStr prefix = poses[selectedPoses[i]]->name;
        for (int k = 0; k < rec.variableCount && k < p.probDef.sysVars.count(); ++k) {
            const KhPDDSysVar* v = p.probDef.sysVars[k];
            pd.sysVars.append(
                new KhPDDSysVar(v->id + rec.firstVariable, prefix + "/" + v->description));
        }
        for (int k = 1; k <= rec.variableCount; ++k)
            if (const KhSysVarLimit* l = p.limits.findLimit(k)) {
                KhSysVarLimit copy = *l;
                copy.id = k + rec.firstVariable;
                limits.addLimit(copy);
            }
        for (int k = 0; k < p.probDef.bodyMaps.count(); ++k) {
            KhPDDBodyMap* b = new KhPDDBodyMap(*p.probDef.bodyMaps[k]);
            b->name = KhapPoseBodyName(prefix, b->name);
            b->parent = KhapPoseBodyName(prefix, b->parent);
            // The pose's own variables move to its run, while scaling variables land behind all
            // runs. With two poses of 20 variables, the second pose's variable 5 becomes 25, and
            // scaling variable 21 becomes 41 in both, which is what makes the poses share it.
            KhapShiftMappingVariables(*b, rec.firstVariable, total - rec.variableCount,
                                      rec.variableCount);
            pd.bodyMaps.append(b);
        }
        for (int k = 0; k < p.bodyDef.bodies.count(); ++k) {
            KhBDBody body = *p.bodyDef.bodies[k];
            body.name = KhapPoseBodyName(prefix, body.name);
            bd.addBody(body);
        }
    }
    // From here on the ids refer to the combined problem. The separate pose problems keep their
    // own numbering, so this table no longer fits them.
    scaleVarSysVarIds.resize(scaling);
    for (int k = 1; k <= scaling; ++k)
        scaleVarSysVarIds[k - 1] = total + k;
    int next = 1;
    for (int i = 0; i < n; ++i) {
        const ProblemData& p = poseProblems[i];
        const KtStr prefix = poses[selectedPoses[i]]->name;
        // Lets a pose's marker number be turned into a combined one: if the first pose has 30 real
        // markers, the second pose's marker 4 gets id 34.
        poseData[i].realMarkerOffset = next - 1;
        for (int k = 0; k < p.probDef.realMarkers.count(); ++k) {
            KhPDDRealMarker m = *p.probDef.realMarkers[k];
            m.id = next;
            m.body = KhapPoseBodyName(prefix, m.body);
            pd.realMarkers.append(new KhPDDRealMarker(m));
            if (k < p.bodyDef.realMarkers.count()) {
                KhBDMarker bm = *p.bodyDef.realMarkers[k];
                bm.id = next;
                bd.realMarkers.append(new KhBDMarker(bm));
            }
            // Counts up even when the body definition has no position for the marker, so ids
            // follow the problem definition's list.
            ++next;
        }
    }
    // A second pass over the poses, so that all real markers come before all pair markers in the
    // combined numbering.
    for (int i = 0; i < n; ++i) {
        const ProblemData& p = poseProblems[i];
        const KtStr prefix = poses[selectedPoses[i]]->name;
        poseData[i].firstPairMarker = next;
        // Together with firstPairMarker this gives the start of the pose's pairs in both
        // numberings. It is 0 when the pose has no pairs.
        poseData[i].firstPairId =
            p.probDef.artificialMarkers.count() > 0 ? p.probDef.artificialMarkers[0]->id : 0;
        for (int j = 0; j < p.probDef.artificialMarkers.count(); ++j) {
            KhPDDArtificialMarker a = *p.probDef.artificialMarkers[j];
            a.id = next;
            a.secondId = next + 1;
            a.body = KhapPoseBodyName(prefix, a.body);
            a.secondBody = KhapPoseBodyName(prefix, a.secondBody);
            pd.artificialMarkers.append(new KhPDDArtificialMarker(a));
            if (2 * j + 1 < p.bodyDef.artificialMarkers.count()) {
                KhBDMarker first = *p.bodyDef.artificialMarkers[2 * j];
                KhBDMarker second = *p.bodyDef.artificialMarkers[2 * j + 1];
                first.id = next;
                second.id = next + 1;
                bd.addArtificialPair(first, second);
            }
            next += 2;
        }
    }
    // The scaling variables exist once in the combined problem, so their names and limits are
    // taken from the first selected pose. They are found by position, right after that pose's own
    // variables.
    if (n > 0) {
        const ProblemData& first = poseProblems[0];
        const int vc = poseData[0].variableCount;
        for (int k = 1; k <= scaling; ++k) {
            int position = vc + k - 1;
            if (position >= first.probDef.sysVars.count())
                break;
            const KhPDDSysVar* v = first.probDef.sysVars[position];
            pd.sysVars.append(new KhPDDSysVar(total + k, v->description));
            if (const KhSysVarLimit* l = first.limits.findLimit(v->id)) {
                KhSysVarLimit copy = *l;
                copy.id = total + k;
                limits.addLimit(copy);
            }
        }
    }
    bd.numCameras = n > 0 ? poseProblems[0].bodyDef.numCameras : 0;
    out.probDef = pd;
    out.bodyDef = bd;
    out.limits = limits;
    return out;
}

// ---- The whole build ----

void KhapScaleManager_ScalingData::build(const KhScaleDefData& scale,
                                         const KhMeasuredData* measuredIn,
                                         const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
                                         const KhSysVarLimits& limits, bool keepMarkerPositions,
                                         const KtDArray<int>& poses) {
    KtMessageList& list = KtDefaultMessageList;
    KtMessageMark mark = list.mark();
    // Runs before any member is changed, so bad input leaves this object as it was.
    KhapCheckScaleInput(scale, measuredIn, probDef, bodyDef, limits);
    if (list.errorSince(mark))
        return;

    markerWeight = tempWeight = constraintWeight = 0;
    selectedPoses = poses;
    measured = measuredIn ? std::make_unique<KhMeasuredData>(*measuredIn) : nullptr;
    unscaledProbDef = probDef;
    unscaledBodyDef = bodyDef;
    scaleDef = scale;
    maxGraphicsId = std::max(0, probDef.maxGraphicsId());

    // The axes have to be complete before the scaled markers are built, as these keep pointers to
    // them. Both use the unscaled copies, which stay unchanged while b is edited below.
    KhapBuildAxes(axes, unscaledProbDef, unscaledBodyDef, scaleDef);
    if (!keepMarkerPositions)
        KhapBuildScaledMarkers(*this);

    ProblemData b;
    b.probDef = probDef;
    b.bodyDef = bodyDef;
    b.limits = limits;

    // Artificial pair weights.
    bool matched = true;
    // The overrides name markers by their original ids, so they must be matched before the markers
    // are renumbered. The order within the pair counts: an override for (5, 6) does not match a
    // pair stored as (6, 5). The first one without a match ends the loop with an error.
    for (int i = 0; i < scaleDef.artificialWeightOverrides.count() && matched; ++i) {
        const KhScaleDefData::ArtificialWeightOverride_t& o = scaleDef.artificialWeightOverrides[i];
        KhPDDArtificialMarker* pair = nullptr;
        for (int j = 0; j < b.probDef.artificialMarkers.count() && !pair; ++j)
            if (b.probDef.artificialMarkers[j]->id == o.markerId &&
                b.probDef.artificialMarkers[j]->secondId == o.otherMarkerId)
                pair = b.probDef.artificialMarkers[j];
        if (pair) {
            pair->weight = o.weight;
        } else {
            reportError("The artificial pair (" + std::to_string(o.markerId) + "," +
                        std::to_string(o.otherMarkerId) + ") was not in the problem definition.");
            matched = false;
        }
    }
    // Summed before constraint pairs are added, since those count towards constraintWeight and not
    // here.
    if (matched)
        for (int j = 0; j < b.probDef.artificialMarkers.count(); ++j)
            markerWeight += b.probDef.artificialMarkers[j]->weight;

    // Scale real markers and temps.
    if (!list.errorSince(mark)) {
        // Only the first r real markers take part in scaling; the others are dropped and the temps
        // take the places after them. Asking for more than there are is an error.
        const int r = scaleDef.realCount;
        if (r > b.probDef.realMarkers.count()) {
            reportError("A scale real count of " + std::to_string(r) +
                        " was specified, but there are only " +
                        std::to_string(b.probDef.realMarkers.count()) +
                        " real markers in the problem definition.");
        } else {
            std::map<int, float> weights = scaleDef.realWeights();
            KtDArray<KhPDDRealMarker*> reals;
            KtDArray<KhBDMarker*> bodyReals;
            for (int j = 0; j < r; ++j) {
                KhPDDRealMarker* m = new KhPDDRealMarker(*b.probDef.realMarkers[j]);
                // The weights table is keyed by marker position counted from 1. Positions that are
                // not in it get the default weight.
                m->weight = weights.count(j + 1) ? weights[j + 1] : scaleDef.defaultRealWeight;
                markerWeight += m->weight;
                reals.append(m);
                if (j < b.bodyDef.realMarkers.count())
                    bodyReals.append(new KhBDMarker(*b.bodyDef.realMarkers[j]));
            }
            const int highest = b.probDef.maxMarkerId();
            bool inSequence = true;
            for (int k = 0; k < scaleDef.temps.count(); ++k) {
                const KhScaleDefData::TempData_t& t = scaleDef.temps[k];
                // Temps must be numbered straight on from the real count: with a count of 30 the
                // first has to be 31, the next 32. A gap usually means that the count and the
                // TEMPS section do not belong together.
                if (t.id != r + 1 + k) {
                    reportError("The TEMPS section of the scaling definition defines temp " +
                                std::to_string(t.id) + " where temp " + std::to_string(r + 1 + k) +
                                " should be (hint: Check scale real count).");
                    inSequence = false;
                    break;
                }
                KhPDDRealMarker* m = new KhPDDRealMarker;
                // A provisional id above all those in use, artificial markers included, so that
                // nothing collides until the renumbering below.
                m->id = highest + 1 + k;
                m->weight = t.weight;
                m->body = t.bodyName;
                m->predictionType = 0;
                tempWeight += t.weight;
                reals.append(m);
                // A temp may be given relative to another body than the one it is attached to. The
                // offset is converted through the unscaled skeleton, so that its coordinates are
                // those of its own body.
                KtPoint p = unscaledProbDef.relativeBodyOffset(
                    unscaledBodyDef, t.position(measured.get()), t.bodyName, t.relativeBodyName);
                bodyReals.append(new KhBDMarker(m->id, p.x, p.y, p.z));
            }
            if (inSequence) {
                // The old markers are replaced only once the whole list is built, so a numbering
                // error leaves b as it was and the new markers are freed in the other branch.
                clearOwned(b.probDef.realMarkers);
                b.probDef.realMarkers = reals;
                clearOwned(b.bodyDef.realMarkers);
                b.bodyDef.realMarkers = bodyReals;
                // The table of new ids from the problem definition is applied to the body
                // definition too, because KhapAddMarkerBodies compares the ids of both.
                KtDArray<int> table = b.probDef.renumberMarkersConsecutively();
                b.bodyDef.renumberMarkers(table);
            } else {
                clearOwned(reals);
                clearOwned(bodyReals);
            }
        }
    }
    if (list.errorSince(mark))
        return;

    // Scale bodies come before marker bodies. In the other order each marker body would count as a
    // child of the scaled body and get a scale body of its own, although it can take the scaling
    // directly.
    KhapAddScaleBodies(b, axes);
    if (!keepMarkerPositions)
        KhapAddMarkerBodies(b.probDef, b.bodyDef, axes, &list);
    if (list.errorSince(mark))
        return;

    KhapApplyLimitOverrides(b.limits, scaleDef.limitOverrides, scaleDef.guideOverrides,
                            unscaledProbDef, measured.get(), &list);
    if (list.errorSince(mark))
        return;

    // Added to the base before it is copied for the poses, so that the scaling variables start
    // with the same ids and limits in each one.
    KhapAddScalingVariables(scaleDef, measured.get(), b, scaleVarSysVarIds);
    KhapBuildPoseProblems(*this, b);
    if (list.errorSince(mark))
        return;
    // The poses' weights are added to the totals, which setUp uses to adjust the search tolerance.
    for (const PoseData_t& p : poseData) {
        markerWeight += p.markerWeight;
        tempWeight += p.tempWeight;
        constraintWeight += p.constraintWeight;
    }
    KhapBuildCombinedProblem(scalingProblem, scaleDef, poseProblems, selectedPoses, poseData,
                             scaleVarSysVarIds);
}

// ---- The manager ----

KhapScaleManager* KhapScaleManager::create() {
    return new KhapScaleManager;
}

// The counterpart of create: a manager is allocated and freed in this same source, so callers
// should pass it here and not delete it themselves.
void KhapScaleManager::destroy(KhapScaleManager* manager) {
    delete manager;
}

KhapScaleManager::~KhapScaleManager() {
    delete _data;
    delete _state;
}

void KhapScaleManager::setUp(const KhScaleDefData& scaleDef, const KhMeasuredData* measured,
                             const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
                             const KhSysVarLimits& limits, const KhBodySearchData& searchSettings,
                             bool keepMarkerPositions, const KtDArray<int>& selectedPoses) {
    KtMessageList& list = KtDefaultMessageList;
    KtMessageMark mark = list.mark();
    // The old data and state are set aside, not deleted. If any step fails they are put back, so a
    // failed setUp leaves the manager with its last working problem.
    KhapScaleManager_ScalingData* previousData = _data;
    KhapSolverState* previousState = _state;
    _data = nullptr;
    _state = nullptr;
    // Every failure path after this must go through restore exactly once; leaving without it would
    // lose the previous data. It takes null for parts that have not been made yet.
    auto restore = [&](KhapScaleManager_ScalingData* d, KhapSolverState* s) {
        delete d;
        delete s;
        _data = previousData;
        _state = previousState;
    };

    // Pose indices are checked here: an index outside the pose list would be read out of
    // range by every later step.
    const int poseCount = scaleDef.effectivePoses().count();
    for (int i = 0; i < selectedPoses.count(); ++i)
        if (selectedPoses[i] < 0 || selectedPoses[i] >= poseCount ||
            !scaleDef.effectivePoses()[selectedPoses[i]]) {
            KtReportError("Pose %d is not a pose of the scaling definition.", selectedPoses[i]);
            restore(nullptr, nullptr);
            return;
        }

    auto* data = new KhapScaleManager_ScalingData;
    data->build(scaleDef, measured, probDef, bodyDef, limits, keepMarkerPositions, selectedPoses);
    // An empty selection is an error of its own, but it is reported only if the build has not
    // already failed for another reason.
    if (list.errorSince(mark) || selectedPoses.count() == 0) {
        if (!list.errorSince(mark) && selectedPoses.count() == 0)
            KtReportError("No pose is selected for scaling.");
        restore(data, nullptr);
        return;
    }
    // The share of the marker weights in the total weight. With 40 for markers, 10 for temps and
    // 30 for constraints it is 0.5, which halves the gradient tolerance below. Without any marker
    // weight it is 1, since 0 would make the tolerance zero.
    float ratio =
        data->markerWeight == 0
            ? 1.0f
            : data->markerWeight / (data->tempWeight + data->constraintWeight + data->markerWeight);

    auto* state = new KhapSolverState;
    const ProblemData& p = data->scalingProblem;
    state->root = KpBuildModel(p.probDef, p.bodyDef, &list);
    if (!state->root || list.errorSince(mark)) {
        restore(data, state);
        return;
    }
    KpChainRelink(state->root);
    // Needs the finished bones, as markers are attached to them. On failure the state, including
    // the bones already built, is freed by restore.
    if (!KpBuildMarkersChecked(p.probDef, p.bodyDef, state->root, state->counts, state->markers) ||
        list.errorSince(mark)) {
        restore(data, state);
        return;
    }
    state->variables.setUp(p.probDef, p.limits);
    KpChainSetUp(state->root, state->variables);
    // The search receives the address of the state's own variables, so they must be set up by now
    // and the state must stay where it is for as long as the search lives.
    state->search = new KpSearch(KpChainFirst(state->root), &state->variables);
    state->params.set(searchSettings, 200);
    // The tolerance has to be scaled before the parameters are handed to the search in the next
    // step.
    state->params.gradientTolerance *= ratio;
    state->search->setParams(state->params);
    state->search->allocate();
    // Marks each variable with the pose it belongs to; -1 stays on the shared scaling variables.
    // With poses of 20 and 23 variables, indices 0 to 19 get 0, 20 to 42 get 1, and the rest keep
    // -1. Indices count from 0, one below the variable ids.
    std::vector<int> groups(state->variables.count, -1);
    for (size_t i = 0; i < data->poseData.size(); ++i) {
        const PoseData_t& pose = data->poseData[i];
        for (int k = 0; k < pose.variableCount; ++k)
            if (pose.firstVariable + k < state->variables.count)
                groups[pose.firstVariable + k] = static_cast<int>(i);
    }
    state->blockSearch.setGroups(groups);
    // Points to a member of the same state, so the search does not own it and must not be used
    // after the state is gone.
    state->search->blockSearch = &state->blockSearch;

    // Reached only when all steps have succeeded. From here there is no way back to the previous
    // problem.
    delete previousData;
    delete previousState;
    _data = data;
    _state = state;
}

KtDArray<int> KhapScaleManager::allPoseIndices(const KhScaleDefData& scaleDef) {
    KtDArray<int> out;
    // Lists every position of the pose list, null entries included; setUp refuses those when it
    // checks the selection.
    for (int i = 0; i < scaleDef.effectivePoses().count(); ++i)
        out.append(i);
    return out;
}
