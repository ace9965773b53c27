/*
 * Moves motion data between mappings, models and bodies, where a variable id k is stored at value
 * index k - 1 of a frame. KaConvertMotionMapping copies values between two mappings,
 * KaRetargetMotion solves new values so that target bodies take up the source bodies' placements,
 * and KaTransferBodyMotion overwrites or adjusts frames that already exist in the destination.
 * Each of the three marks KtDefaultMessageList on entry and runs its checks before it touches the
 * destination, since helpers signal failure mainly by reporting there. The placement tables,
 * filled parent first, carry world placements from the tree walks to the retargeting walk.
 */
#include "motion/KaMotionConvert.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "math/KtPointUtil.h"
#include "model/KaBody.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"

namespace {

// Since variable id k sits at index k - 1, the highest used id is also the smallest frame size
// that can serve the mapping. A mapping that uses no ids gives 0, which framesHold accepts for a
// frame of any size.
int highestUsedId(const KaGraphicMapping& mapping) {
    KtDArray<int> ids;
    mapping.usedSysVarIds(ids);
    int highest = 0;
    for (int i = 0; i < ids.count(); ++i)
        highest = ids[i] > highest ? ids[i] : highest;
    return highest;
}

// A motion whose frames hold fewer values than its mapping uses cannot be read or written
// through that mapping: reported, so that nothing is read or written past a frame's values.
bool framesHold(const KaMotion& motion, int need, const char* which) {
    // The search stops at the first frame that is too small, so one message is given however many
    // frames fall short. With a need of 7, a frame of 6 values fails and one of 7 passes; a motion
    // without frames passes too.
    for (int i = 0; i < motion.numFrames(); ++i) {
        const KaFrame& f = *motion.frameAt(i);
        if (f.numSysVars() < need) {
            KtReportError("Frame %d of the %s motion holds %d system variables, but its mapping "
                          "uses %d.",
                          f.id(), which, f.numSysVars(), need);
            return false;
        }
    }
    return true;
}

// The number of values of the frames written into destination: at least its own count and the
// mapping's need; the motion grows to it so that its frames stay of one size.
int prepareDestination(KaMotion& destination, int need) {
    // Growth only: a destination of 20 values stays at 20 when the mapping needs 12, and one of 8
    // becomes 12.
    if (destination.numSysVars() < need)
        destination.setNumSysVars(need);
    return destination.numSysVars();
}

// A new frame with the source frame's id, tags, master timecode state and fraction and n
// values, all 0.
KaFrame frameLike(const KaFrame& source, int n) {
    // Copying first is what carries over the id, tags and timecode. The values that come along
    // belong to the source's variable numbering and mean nothing under the new mapping, so they
    // are cleared after the resize.
    KaFrame f(source);
    f.setNumSysVars(n);
    f.fill(0.0f);
    return f;
}

// The bodies array is indexed by body id and may have null slots, so the first filled slot is
// looked for. Callers start their tree walks from the result; they accept null for a model without
// bodies.
const KaGenericBody* firstBody(const KaGraphicModel& model) {
    for (int i = 0; i < model.bodies.count(); ++i)
        if (model.bodies[i])
            return model.bodies[i];
    return nullptr;
}

std::string text(const KtPoint& p) {
    std::ostringstream s;
    s << p;
    return s.str();
}

bool contains(const KtArray<int>& values, int v) {
    for (int i = 0; i < values.count(); ++i)
        if (values[i] == v)
            return true;
    return false;
}

// Degree-of-freedom selection code of a transform: 0 tx, 1 ty, 2 tz, 3 rx, 4 ry, 5 rz.
int selectionCode(const KaUnlockedTransform& t) {
    // dofCode counts from 1, while the selection lists passed in as dofs count from 0.
    return t.dofCode() - 1;
}

// Builds an index from variable id to the places where that variable acts, each given by body,
// pose slot and coefficient. One variable may gather several entries, from several transforms or
// bodies, and pairByContributions later uses them to recognise the same role in another mapping. A
// body without a map adds nothing itself, but its descendants are still visited.
void collect(KaDofContributionMap& out, const KaGenericBody* body, const KaGraphicMapping& mapping,
             const KaSysVarMarks* marks, bool withDescendants, const KtArray<int>& dofs) {
    if (!body)
        return;
    if (const KaUnlockedBodyMap* map = mapping.bodyMap(body->id())) {
        // An empty frame, passed because foldMarked takes a frame argument and no motion is at
        // hand in this walk.
        const KaFrame none;
        for (int i = 0; i < map->count(); ++i) {
            const KaUnlockedTransform& t = *(*map)[i];
            if (!t.isDriven() || !contains(dofs, selectionCode(t)))
                continue;
            KaDofContribution c;
            c.poseSlot = t.poseSlot();
            c.bodyId = body->id();
            if (t.isSimple() && !KaIsMarked(marks, t.sysVarId())) {
                c.sysVarId = t.sysVarId();
                out[c.sysVarId].append(c);
                continue;
            }
            if (t.isSimple())
                continue; // a marked simple transform is a constant
            // A comb can depend on several variables, so each term left after folding gets its own
            // entry with its own coefficient. Terms on ids 3 and 5 with coefficients 1 and 0.5 add
            // one entry under 3 and one under 5, both with the same body and pose slot.
            KaSysVarComb effective =
                KaSysVarComb::foldMarked(KaMarkedTransform(&t, marks), *t.sysVarComb(), none);
            for (int k = 0; k < effective.numTerms(); ++k) {
                c.sysVarId = effective.termId(k);
                c.coefficient = effective.termCoefficient(k);
                out[c.sysVarId].append(c);
            }
        }
    }
    if (withDescendants)
        for (int i = 0; i < body->numChildren(); ++i)
            collect(out, body->child(i), mapping, marks, true, dofs);
}

// Copies the list into a vector so that callers can loop over it plainly; changes to the copy do
// not reach the list.
template <class T> std::vector<T> itemsOf(const KtList<T>& list) {
    std::vector<T> out;
    KtDLListReadCursor cursor(list);
    for (int i = 0; i < list.count() && !cursor.atEnd(); ++i, cursor.next())
        out.push_back(*static_cast<const T*>(cursor.data()));
    return out;
}

// Gives an empty string for a body without a name, so the result can go straight into a %s format.
// The pointer belongs to the body's name and must not outlive it.
const char* nameOf(const KaGenericBody* body) {
    return body->name().isNull() ? "" : body->name().chars();
}

// Walks both trees in step and pairs the i-th transform of a destination body with the i-th of its
// source body, children being matched by position and not by name. Each false return follows a
// reported error, here or in the recursion, so callers may watch the message list instead of the
// result. Pairs added before a failure stay in the output.
bool pairByOrder(KaVariablePairs& pairs, const KaGenericBody* destination,
                 const KaMarkedGraphicMapping& destinationMapping, const KaGenericBody* source,
                 const KaGraphicMapping& sourceMapping, bool withDescendants,
                 const KtArray<int>& dofs) {
    const char* dName = nameOf(destination);
    const char* sName = nameOf(source);
    const KaUnlockedBodyMap* d = destinationMapping.bodyMap(destination->id());
    const KaUnlockedBodyMap* s = sourceMapping.bodyMap(source->id());
    const KaSysVarMarks* marks = &destinationMapping.marks;
    // Both bodies may lack a map, in which case the transform loop is skipped and only the
    // children matter. A map on one side alone is an error.
    if (s && !d) {
        KtReportError("Destination body '%s' has no transformations, but the source body '%s' "
                      "does.",
                      dName, sName);
        return false;
    }
    if (d && !s) {
        KtReportError("Source body '%s' has no transformations, but the destination body '%s' "
                      "does.",
                      sName, dName);
        return false;
    }
    for (int i = 0; d && i < d->count(); ++i) {
        const KaUnlockedTransform& g = *(*d)[i];
        if (i >= s->count()) {
            KtReportError("The transformation order for source body '%s' and destination body "
                          "'%s' do not match.",
                          sName, dName);
            return false;
        }
        const KaUnlockedTransform& f = *(*s)[i];
        // A source transform that is a comb or has no variable has no single value to hand over,
        // so its position is passed over whatever the destination holds there.
        if (!f.isSimple() || f.sysVarId() == 0)
            continue;
        const bool translation = f.isTranslation();
        // Kind and axis must agree before the dofs selection is looked at, so a mismatch in a
        // transform that was not selected still fails the whole pairing. Testing it later would
        // let two differently ordered maps pass unnoticed.
        const bool fits = g.isSimple() && g.isTranslation() == translation &&
                          !KaIsMarked(marks, g.sysVarId()) && g.axis() == f.axis();
        if (!fits) {
            if (translation)
                KtReportError("The transformation order for source body '%s' and destination "
                              "body '%s' do not match.",
                              sName, dName);
            else
                KtReportError("The transformation order for the source body '%s' and the "
                              "destination body '%s' do not match.",
                              sName, dName);
            return false;
        }
        if (!contains(dofs, selectionCode(f)))
            continue;
        // The destination has the right transform at this position, but it is a constant with no
        // variable to receive the source's values.
        if (g.sysVarId() == 0) {
            // The format supplies the article 'a', so the x entry begins with 'n' to read 'an x
            // translation', while the others begin with a space to read 'a y' and 'a z'.
            static const char* const axes[] = {"n x", " y", " z"};
            const char* axis = f.axis() >= 0 && f.axis() <= 2 ? axes[f.axis()] : "";
            if (translation)
                KtReportError("The destination body '%s' does not have a%s translation.", dName,
                              axis);
            else
                KtReportError("The destination body '%s' does not have a%s rotation.", dName, axis);
            return false;
        }
        KaAddVariablePair(pairs, f.sysVarId(), g.sysVarId());
    }
    if (!withDescendants)
        return true;
    if (destination->numChildren() != source->numChildren()) {
        KtReportError("Source body '%s' and destination body '%s' have a different number of "
                      "children.",
                      sName, dName);
        return false;
    }
    for (int i = 0; i < destination->numChildren(); ++i)
        if (!pairByOrder(pairs, destination->child(i), destinationMapping, source->child(i),
                         sourceMapping, true, dofs))
            return false;
    return true;
}

// Pairs source and destination variables through their contributions to paired bodies; false
// when a contribution with several candidates cannot be told apart by the single ones.
bool pairByContributions(KaVariablePairs& pairs, const KaDofContributionMap& sourceVars,
                         const KaDofContributionMap& destinationVars,
                         const std::map<int, int>& bodyPairs) {
    for (const auto& entry : sourceVars) {
        // A source variable is matched to the destination variables that act on the paired body,
        // in the same pose slot and with an exactly equal coefficient. Contributions to bodies
        // without a partner find no candidates and are ignored.
        std::vector<KaDofContribution> contributions = itemsOf(entry.second);
        std::vector<int> matches;
        std::vector<std::vector<int>> ambiguous;
        for (const KaDofContribution& c : contributions) {
            auto paired = bodyPairs.find(c.bodyId);
            std::vector<int> candidates;
            if (paired != bodyPairs.end())
                for (const auto& d : destinationVars) {
                    bool fits = false;
                    for (const KaDofContribution& k : itemsOf(d.second))
                        fits = fits || (k.bodyId == paired->second && k.poseSlot == c.poseSlot &&
                                        k.coefficient == c.coefficient);
                    if (fits)
                        candidates.push_back(d.first);
                }
            // A lone candidate is certain and is recorded once, even if several contributions lead
            // to it. Several candidates are set aside until all the certain matches of this source
            // variable are known, because a later contribution may settle them.
            if (candidates.size() == 1) {
                bool known = false;
                for (int m : matches)
                    known = known || m == candidates[0];
                if (!known)
                    matches.push_back(candidates[0]);
            } else if (candidates.size() > 1) {
                ambiguous.push_back(candidates);
            }
        }
        // An ambiguous set is settled only if exactly one of its members is a certain match. With
        // matches {4}, the candidates {4, 7} pass; with matches {4, 7} or {9} they do not. On
        // false, pairs may already hold earlier variables, so the caller has to clear it.
        for (const std::vector<int>& candidates : ambiguous) {
            int confirmed = 0;
            for (int c : candidates)
                for (int m : matches)
                    confirmed += c == m ? 1 : 0;
            if (confirmed != 1)
                return false;
        }
        if (matches.empty())
            continue;
        KtDArray<int> list;
        for (int m : matches)
            list.append(m);
        // One source variable may drive several destination variables, hence a list of destination
        // ids beside each source id. The two arrays must grow together, as they are read by the
        // same index.
        pairs.sourceIds.append(entry.first);
        pairs.destinationIds.append(list);
    }
    return true;
}

// Poses one target body, then its children, writing the solved values into frame. The parameter g
// is the parent's placement in the world, and placements compose as joint, then model, then g. The
// parent must be solved first, because each child's local pose is worked out against where the
// parent really ended up.
void retargetBody(const KaGenericBody* b, const KtCoordSystem& g, KaFrame& frame,
                  const KaRetargetTables& tables, const KaPlacementTable& sourceRest,
                  const KaPlacementTable& sourcePosed, float scale, bool matchRestPose,
                  KaPoseOptions options, float tolerance, const KtMessageList& list,
                  const KtMessageMark& start) {
    // The error test also ends the walk for the remaining siblings once a body deeper in the tree
    // has failed.
    if (!b || list.errorSince(start))
        return;
    const int id = b->id();
    const bool listed = id >= 0 && id < tables.wrappers.count();
    const KaBody* s = listed ? tables.sourceBodies[id] : nullptr;
    // A null wrapper marks a body that is not to be posed. It still passes its rest transform on
    // to its children.
    const KaWritableBodyMapWrapper* w =
        listed && !tables.wrappers[id].isNull() ? &*tables.wrappers[id] : nullptr;
    KtCoordSystem model;
    b->transform(model);
    const KtCoordSystem* posed = s ? sourcePosed.find(s->id()) : nullptr;
    if (w && posed) {
        KtCoordSystem wanted = *posed;
        // Elements 12 to 14 hold the translation. Only this part is scaled, so the rotation taken
        // from the source stays as it is.
        wanted.m[12] *= scale;
        wanted.m[13] *= scale;
        wanted.m[14] *= scale;
        const KtCoordSystem* restS = sourceRest.find(s->id());
        const KtCoordSystem* restB = tables.targetRest.find(id);
        // Makes up for bodies whose axes differ between the two rest poses. The correction comes
        // out as the target's rest rotation times the inverse of the source's, applied before the
        // posed placement. When the source stands in its rest pose, its own rotation cancels and
        // the target's rest rotation remains. The translation of x is cleared so that the wanted
        // position is left untouched.
        if (matchRestPose && restS && restB) {
            KtCoordSystem inverse, x;
            inverse.setRigidInverse(*restB);
            KtCoordSystemMultiply(x, *restS, inverse);
            x.setTranslation(KtPoint());
            x.invertRigid();
            KtCoordSystemMultiply(wanted, x, wanted);
        }
        // The placement must satisfy wanted = local * model * g, so local is wanted times the
        // inverse of model * g. The inverse is a rigid one, which holds for rotation and
        // translation without scale.
        KtCoordSystem parent, local;
        KtCoordSystemMultiply(parent, model, g);
        parent.invertRigid();
        KtCoordSystemMultiply(local, wanted, parent);
        KaPoseOptions o = options;
        // The tolerance argument takes the place of the one in options, both here and in the
        // origin check of KaRetargetMotion.
        o.translationTolerance = tolerance;
        if (!KaPoseBodyMapTo(local, frame, *w, nullptr, o)) {
            KtReportError("Couldn't accurately set the position of body %s", nameOf(b));
            // In strict mode the error stands and stops the walk and the frame. Otherwise the
            // report is turned into a warning, so that the error tests keep passing and the
            // closest pose found is used.
            if (options.strict)
                return;
            KtDefaultMessageList.first()->setWarning();
        }
    }
    // Evaluated from the frame, not taken from wanted: if the body could not quite reach its
    // place, the children are solved against the place it did reach, so the parent's miss is not
    // simply handed down to them.
    KtCoordSystem next;
    if (w)
        KaEvalBodyMap(next, frame, *w);
    next.postMultiplyAffine(model);
    next.postMultiplyAffine(g);
    for (int i = 0; i < b->numChildren(); ++i)
        retargetBody(b->child(i), next, frame, tables, sourceRest, sourcePosed, scale,
                     matchRestPose, options, tolerance, list, start);
}

} // namespace

// Appends a pair of one source to one destination id. It does not look for an existing entry, so
// the same source id can occur more than once.
void KaAddVariablePair(KaVariablePairs& pairs, int sourceId, int destinationId) {
    KtDArray<int> one;
    one.append(destinationId);
    pairs.sourceIds.append(sourceId);
    pairs.destinationIds.append(one);
}

// Looks up in two steps: the id gives a position, and the position gives the placement. Negative
// ids, ids past the end and ids never added all give null. The pointer refers to the table's own
// storage.
const KtCoordSystem* KaPlacementTable::find(int id) const {
    if (id < 0 || id >= indexById.count() || indexById[id] < 0)
        return nullptr;
    return &placements[indexById[id]];
}

// Fills the gap up to id with -1, the mark for an absent entry. Adding id 3 to an empty table
// leaves indexById as -1, -1, -1, 0 with one placement stored. Adding an id again redirects it to
// the new placement, and the older one stays in the array unreferenced.
void KaPlacementTable::add(int id, const KtCoordSystem& placement) {
    if (id < 0)
        return;
    while (indexById.count() <= id)
        indexById.append(-1);
    indexById[id] = placements.count();
    placements.append(placement);
}

namespace {

// Stores the world placement of body and its descendants, each built as joint pose, then model
// transform, then parent placement. Without a frame the joint step is left out, which gives the
// rest placement. A frame must come with wrappers indexed by body id, since wrappers is read only
// after frame has been found non-null.
void placeFrom(KaPlacementTable& table, const KaGenericBody* body, const KtCoordSystem* parent,
               const KaFrame* frame,
               const KtDArray<KtWrapperPtr<KaReadOnlyBodyMapWrapper>>* wrappers) {
    if (!body)
        return;
    KtCoordSystem entry, model;
    const int id = body->id();
    if (frame && id >= 0 && id < wrappers->count() && !(*wrappers)[id].isNull())
        KaEvalBodyMap(entry, *frame, *(*wrappers)[id]);
    body->transform(model);
    entry.postMultiplyAffine(model);
    if (parent)
        entry.postMultiplyAffine(*parent);
    table.add(id, entry);
    for (int i = 0; i < body->numChildren(); ++i)
        placeFrom(table, body->child(i), &entry, frame, wrappers);
}

} // namespace

void KaBodyRestPlacements(KaPlacementTable& table, const KaGenericBody* body) {
    placeFrom(table, body, nullptr, nullptr, nullptr);
}

void KaBodyPosedPlacements(KaPlacementTable& table, const KaGenericBody* body, const KaFrame& frame,
                           const KtDArray<KtWrapperPtr<KaReadOnlyBodyMapWrapper>>& wrappers) {
    placeFrom(table, body, nullptr, &frame, &wrappers);
}

// Works on variable values alone and needs no models: bodies are matched by id and their
// transforms by position. Compatibility and frame sizes are checked in full before the destination
// is resized or filled, so a false return leaves it unchanged.
bool KaConvertMotionMapping(KaMotion& destination, const KaMotion& source,
                            const KaMarkedGraphicMapping& sourceMapping,
                            const KaMarkedGraphicMapping& destinationMapping) {
    // Slot 0 stays unused because ids start at 1, hence the one extra element.
    const KtMessageMark start = KtDefaultMessageList.mark();
    // One list of source ids per destination variable, indexed by id.
    std::vector<std::vector<int>> feeds(size_t(destinationMapping.numSysVars + 1));
    int highestSource = 0;
    for (int m = 0; m < destinationMapping.numBodyMaps(); ++m) {
        const KaUnlockedBodyMap& d = *destinationMapping.bodyMapAt(m);
        const KaUnlockedBodyMap* s = sourceMapping.bodyMap(d.bodyId());
        if (!s) {
            KtReportError("Could not find mapping for body id %d.", d.bodyId());
            break;
        }
        bool matched = true;
        for (int i = 0; i < s->count() && matched; ++i) {
            if (i >= d.count()) {
                matched = false;
                break;
            }
            const KaUnlockedTransform& g = *d[i];
            const KaUnlockedTransform& f = *(*s)[i];
            // A destination transform that is a comb, a constant or marked has no free variable to
            // fill, so the source may hold anything at that position.
            if (g.isComb() || g.sysVarId() == 0 ||
                KaIsMarked(&destinationMapping.marks, g.sysVarId()))
                continue;
            if (!f.isSimple() || f.isTranslation() != g.isTranslation() || f.sysVarId() <= 0 ||
                KaIsMarked(&sourceMapping.marks, f.sysVarId())) {
                matched = false;
                break;
            }
            // An id above the mapping's stated count extends the table, and through feeds.size() -
            // 1 it also enlarges the destination's frames further down.
            if (size_t(g.sysVarId()) >= feeds.size())
                feeds.resize(size_t(g.sysVarId()) + 1);
            feeds[size_t(g.sysVarId())].push_back(f.sysVarId());
            highestSource = f.sysVarId() > highestSource ? f.sysVarId() : highestSource;
        }
        if (!matched) {
            KtReportError("The body maps for body %d do not match.", d.bodyId());
            break;
        }
    }
    if (KtDefaultMessageList.errorSince(start)) {
        KtReportError("Body mappings are incompatible.");
        KtReportError("Unable to convert motion.");
        return false;
    }
    if (!framesHold(source, highestSource, "source")) {
        KtReportError("Unable to convert motion.");
        return false;
    }

    // The last slot of feeds belongs to the highest destination id, so its size less one is the
    // number of values needed.
    const int n = prepareDestination(destination, int(feeds.size()) - 1);
    for (int i = 0; i < source.numFrames(); ++i) {
        const KaFrame& s = *source.frameAt(i);
        KaFrame f = frameLike(s, n);
        for (size_t id = 1; id < feeds.size(); ++id) {
            const std::vector<int>& from = feeds[id];
            if (from.empty())
                continue;
            // A destination variable used by several transforms can be fed by several source
            // variables and then gets their mean: sources 3 and 8 holding 10 and 20 give 15. A
            // source listed twice gives its own value back. A variable that nothing feeds keeps
            // the 0 from frameLike.
            float sum = 0.0f;
            for (int sourceId : from)
                sum += s.value(sourceId - 1);
            f.setValueAt(int(id) - 1, from.size() == 1 ? sum : sum / float(from.size()));
        }
        destination.insertFrame(f);
    }
    return true;
}

// Bodies are matched by name, so the two models may differ in ids and in tree shape. For each
// source frame the source's world placements are computed, and retargetBody then solves the
// target's values from the root down. Frames are inserted one at a time, so if a later frame
// fails, the earlier ones are already in the destination.
bool KaRetargetMotion(KaMotion& destination, const KaGraphicModel& sourceModel,
                      const KaMarkedGraphicMapping& sourceMapping, const KaMotion& source,
                      const KaGraphicModel& targetModel,
                      const KaMarkedGraphicMapping& targetMapping, float scale, bool matchRestPose,
                      bool movingOnly, KaPoseOptions options, float tolerance,
                      bool missingAsWarning) {
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark start = list.mark();

    KaPlacementTable sourceRest;
    KaBodyRestPlacements(sourceRest, firstBody(sourceModel));
    KaRetargetTables tables;
    KaBodyRestPlacements(tables.targetRest, firstBody(targetModel));

    // Body check, over the source mapping in its order.
    for (int m = 0; m < sourceMapping.numBodyMaps() && !list.errorSince(start); ++m) {
        const int id = sourceMapping.bodyMapAt(m)->bodyId();
        if (id < 0 || id >= sourceModel.bodies.count()) {
            KtReportError("The source dof specifies a body id (%d) that doesn't exist in the "
                          "source model.",
                          id);
            break;
        }
        const KaBody* s = sourceModel.bodies[id];
        if (!s)
            continue;
        const char* name = nameOf(s);
        const KaBody* t = targetModel.findBody(name);
        // Asked only under movingOnly, where a source body that holds still may be missing or
        // unmapped in the target without complaint.
        const bool moves = movingOnly && source.bodyVaries(id, sourceMapping);
        if (!t) {
            if (movingOnly && !moves)
                continue;
            std::string message =
                std::string("Body ") + name +
                (movingOnly ? " has motion in the source " : " exists in the source ") +
                "but does not exist in the target.";
            if (missingAsWarning)
                KtReportWarningStr(KtStr(message.c_str()));
            else
                KtReportErrorStr(KtStr(message.c_str()));
            // If the report was an error, the loop condition ends the loop here; after a warning
            // the next body is checked.
            continue;
        }
        if (!targetMapping.bodyMap(t->id()) && !(movingOnly && !moves)) {
            std::string message =
                std::string("Body ") + name +
                (movingOnly ? " has motion in the source " : " is mapped in the source ") +
                "but is not mapped in the target.";
            KtReportErrorStr(KtStr(message.c_str()));
            break;
        }
        if (matchRestPose) {
            KtCoordSystem restS, restT;
            KaBodyRestCoordSystem(restS, s);
            KaBodyRestCoordSystem(restT, t);
            // Origins are compared after scaling the source. With scale 0.5 and tolerance 0.1, a
            // source origin at y = 100 against a target at y = 50.2 is 0.2 apart and fails. The
            // first message therefore shows the scaled source position.
            KtPoint ps = restS.translation(), pt = restT.translation();
            ps = KtPoint(ps.x * scale, ps.y * scale, ps.z * scale);
            KtPoint d(ps.x - pt.x, ps.y - pt.y, ps.z - pt.z);
            if (d.length() > tolerance) {
                std::string first = "The source body has a global position of " + text(ps) +
                                    ", but the target body has a global position of " + text(pt) +
                                    "\n";
                KtReportErrorStr(KtStr(first.c_str()));
                KtReportError("The origin of body %s is not in the same position in the source "
                              "and target models.",
                              name);
                break;
            }
        }
    }
    // The result can be dropped, since a short frame is reported as an error and the next test
    // picks that up.
    if (!list.errorSince(start))
        framesHold(source, highestUsedId(sourceMapping), "source");
    if (list.errorSince(start))
        return false;

    // Tables by target body id.
    KtDArray<KtWrapperPtr<KaReadOnlyBodyMapWrapper>> sourceWrappers;
    // One wrapper is appended per slot, including those of bodies without a map, so that the
    // position in the array equals the body id. Skipping a slot would shift all later ids.
    for (int id = 0; id < sourceModel.bodies.count(); ++id)
        sourceWrappers.append(KtWrapperPtr<KaReadOnlyBodyMapWrapper>(sourceMapping.bodyMap(id),
                                                                     &sourceMapping.marks));
    for (int id = 0; id < targetModel.bodies.count(); ++id) {
        const KaBody* b = targetModel.bodies[id];
        KaBody* s = b ? sourceModel.findBody(nameOf(b)) : nullptr;
        const KaUnlockedBodyMap* map = b ? targetMapping.bodyMap(id) : nullptr;
        // Limited to bodies without children: a still inner body is posed all the same, because
        // its descendants are placed relative to it. The cleared map becomes a null wrapper, which
        // retargetBody passes over.
        if (movingOnly && b && b->numChildren() == 0 && s &&
            !source.bodyVaries(s->id(), sourceMapping))
            map = nullptr; // a still leaf is not posed
        tables.sourceBodies.append(s);
        tables.wrappers.append(
            KtWrapperPtr<KaWritableBodyMapWrapper>(map, map ? &targetMapping.marks : nullptr));
    }

    const int n = prepareDestination(destination, targetMapping.numSysVars);
    const KaGenericBody* targetRoot = firstBody(targetModel);
    for (int i = 0; i < source.numFrames(); ++i) {
        const KaFrame& s = *source.frameAt(i);
        KaFrame f = frameLike(s, n);
        KaPlacementTable sourcePosed;
        KaBodyPosedPlacements(sourcePosed, firstBody(sourceModel), s, sourceWrappers);
        // A new mark for each frame, so that a failure is tied to the frame that caused it.
        const KtMessageMark frameStart = list.mark();
        retargetBody(targetRoot, KtIdentityCoordSystem, f, tables, sourceRest, sourcePosed, scale,
                     matchRestPose, options, tolerance, list, frameStart);
        if (list.errorSince(frameStart)) {
            KtReportError("Could not convert frame %d", s.id());
            return false;
        }
        destination.insertFrame(f);
    }
    return true;
}

void KaCollectDofSysVars(KaDofContributionMap& out, const KaGenericBody* body,
                         const KaMarkedGraphicMapping& mapping, bool withDescendants,
                         const KtArray<int>& dofs) {
    collect(out, body, mapping, &mapping.marks, withDescendants, dofs);
}

// Fills a map from source body id to destination body id, pairing children by position. It returns
// false without a message when a body is missing or child counts differ, because the caller then
// tries pairing by order instead. The map keeps what was paired up to that point.
bool KaPairBodyTrees(std::map<int, int>& sourceToDestination, const KaGenericBody* destination,
                     const KaGenericBody* source, bool withDescendants) {
    if (!destination || !source)
        return false;
    sourceToDestination[source->id()] = destination->id();
    if (!withDescendants)
        return true;
    if (destination->numChildren() != source->numChildren())
        return false;
    for (int i = 0; i < source->numChildren(); ++i)
        if (!KaPairBodyTrees(sourceToDestination, destination->child(i), source->child(i), true))
            return false;
    return true;
}

bool KaPairTransformsByOrder(KaVariablePairs& pairs, const KaGenericBody* destination,
                             const KaMarkedGraphicMapping& destinationMapping,
                             const KaGenericBody* source, const KaGraphicMapping& sourceMapping,
                             bool withDescendants, const KtArray<int>& dofs) {
    if (!destination || !source)
        return false;
    return pairByOrder(pairs, destination, destinationMapping, source, sourceMapping,
                       withDescendants, dofs);
}

// Compares the two trees from the top and reports the first pair of bodies whose child counts
// differ. A missing body, or a transfer without descendants, counts as a match.
bool KaCheckChildCounts(const KaGenericBody* destination, const KaGenericBody* source,
                        bool withDescendants) {
    if (!withDescendants || !destination || !source)
        return true;
    if (destination->numChildren() != source->numChildren()) {
        std::ostringstream message;
        message << "The number of children (" << destination->numChildren() << ") "
                << "of body " << nameOf(destination) << " does not match the number "
                << "of children (" << source->numChildren() << ") "
                << "of body " << nameOf(source) << ".";
        KtReportErrorStr(KtStr(message.str().c_str()));
        return false;
    }
    for (int i = 0; i < destination->numChildren(); ++i)
        if (!KaCheckChildCounts(destination->child(i), source->child(i), true))
            return false;
    return true;
}

// Copies motion into frames the destination already has; it adds none. Given dofs, it pairs
// individual variables and copies their values; otherwise it carries over whole local poses. With
// a base motion the result is not written directly but goes through KaAddPoseDifferences.
bool KaTransferBodyMotion(const KaGenericBody* destinationBody,
                          const KaMarkedGraphicMapping& destinationMapping, KaMotion& destination,
                          const KaGenericBody* sourceBody, const KaGraphicMapping& sourceMapping,
                          const KaMotion& source, int destinationFirst, int destinationLast,
                          int sourceFirst, bool withDescendants, const KaMotion* base, int mode,
                          const KtArray<int>* dofs) {
    if (!destinationBody || !sourceBody)
        return false;
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark start = list.mark();

    // Pairing.
    KaVariablePairs pairs;
    bool variableMode = dofs != nullptr;
    if (dofs) {
        // The source comes with a plain mapping that has no marks of its own, so an empty set is
        // passed for it.
        KaSysVarMarks noMarks;
        noMarks.marksInForce = true;
        KaDofContributionMap sourceVars, destinationVars;
        collect(sourceVars, sourceBody, sourceMapping, &noMarks, withDescendants, *dofs);
        KaCollectDofSysVars(destinationVars, destinationBody, destinationMapping, withDescendants,
                            *dofs);
        std::map<int, int> bodyPairs;
        // Contributions are tried first because they also cope with variables that have different
        // positions in the two maps. Pairing by order is the fallback when the trees differ in
        // shape or a variable stays ambiguous, and the partial pairs must go first so that they do
        // not mix with the new ones.
        bool byOrder = !KaPairBodyTrees(bodyPairs, destinationBody, sourceBody, withDescendants);
        if (!byOrder && !pairByContributions(pairs, sourceVars, destinationVars, bodyPairs)) {
            pairs.clear();
            byOrder = true;
        }
        if (byOrder)
            KaPairTransformsByOrder(pairs, destinationBody, destinationMapping, sourceBody,
                                    sourceMapping, withDescendants, *dofs);
        // If nothing could be paired but all six degrees of freedom were asked for, the request
        // amounts to the whole pose, so the pose copy takes over. With a smaller selection that
        // copy would touch more than was asked, so variable mode stays on.
        bool allSix = true;
        for (int code = 0; code < 6; ++code)
            allSix = allSix && contains(*dofs, code);
        if (pairs.count() == 0 && allSix && !list.errorSince(start))
            variableMode = false;
    }
    // The pose copy walks both trees together, so their shapes are compared first. In variable
    // mode the pairing has already dealt with this.
    if (!variableMode)
        KaCheckChildCounts(destinationBody, sourceBody, withDescendants);
    if (!list.errorSince(start)) {
        // The destination and base are both checked against the destination mapping, because both
        // are read through it.
        if (framesHold(source, highestUsedId(sourceMapping), "source") &&
            framesHold(destination, highestUsedId(destinationMapping), "destination") && base)
            framesHold(*base, highestUsedId(destinationMapping), "base");
    }
    if (list.errorSince(start)) {
        KtReportError("Unable to change the motion of body '%s'%s.", nameOf(destinationBody),
                      withDescendants ? " and descendants" : "");
        return false;
    }

    // Frames: source ids from sourceFirst on meet destination ids shifted by the offset.
    const int offset = destinationFirst - sourceFirst;
    KaFrame scratch(1, destination.numSysVars());
    int si = 0, di = 0;
    while (si < source.numFrames() && source.frameAt(si)->id() < sourceFirst)
        ++si;
    while (di < destination.numFrames() && destination.frameAt(di)->id() < destinationFirst)
        ++di;
    // Advances through both motions like a merge, which needs frames in ascending id order.
    // Whichever side lags is moved on, so ids without a partner are skipped. The loop ends when
    // either motion runs out or the destination passes destinationLast.
    while (si < source.numFrames() && di < destination.numFrames()) {
        const KaFrame& s = *source.frameAt(si);
        KaFrame& d = *destination.frameAt(di);
        if (d.id() > destinationLast)
            break;
        // The sum is formed in a wider type so that a large id plus the offset cannot overflow.
        const long long wanted = (long long)s.id() + offset;
        if (d.id() < wanted) {
            ++di;
            continue;
        }
        if (d.id() > wanted) {
            ++si;
            continue;
        }
        // With a base, the source's values go into scratch first, so that d still holds its own
        // values when the differences are added to it.
        KaFrame& target = base ? scratch : d;
        if (variableMode) {
            for (int p = 0; p < pairs.count(); ++p) {
                int from = pairs.sourceIds[p];
                if (!s.holdsId(from))
                    continue;
                const KtDArray<int>& to = pairs.destinationIds[p];
                for (int k = 0; k < to.count(); ++k)
                    if (target.holdsId(to[k]))
                        target.setValueAt(to[k] - 1, s.value(from - 1));
            }
        } else {
            KaCopyLocalPoses(sourceBody, sourceMapping, s, destinationBody, destinationMapping,
                             target, withDescendants);
        }
        // The base frame is looked up by the destination's id, not the source's. If the base has
        // no such frame, d is left as it was.
        if (base)
            if (const KaFrame* b = base->frame(d.id()))
                KaAddPoseDifferences(d, destinationBody, destinationMapping, scratch, *b, mode,
                                     withDescendants);
        ++si;
        ++di;
    }
    return true;
}
