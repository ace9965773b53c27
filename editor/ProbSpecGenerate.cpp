// Member-file data generated from the edited problem specification: the problem definition
// (system variables numbered without gaps, bodies breadth-first with their mappings, markers),
// the body definition (bodies with base matrices and type vectors, marker positions) and the
// whole file set that saving, validating and solving work on. The model is not changed.
#include <algorithm>
#include <map>
#include <memory>

#include "editor/BodyMapConversion.h"
#include "editor/MarkerNumbering.h"
#include "editor/MarkerTexts.h"
#include "editor/MemberFiles.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"

namespace {

// Stable ascending order by id of an array of records with an `id`.
template <class Record> void sortById(KtDArray<Record*>& array) {
    // The sort swaps pointers only and is stable, so records that share an id keep the order in
    // which the marker list gave them.
    std::stable_sort(array.items(), array.items() + array.count(),
                     [](const Record* a, const Record* b) { return a->id < b->id; });
}

// Deletes the records a pointer list refers to and then empties the list, so that no entry is left
// pointing at a deleted record. The cursor hands out the address of the stored pointer, hence the
// cast to T** and the extra dereference.
template <class T> void deleteListed(KtList<T*>& list) {
    for (KtDLListReadCursor c(list); !c.atEnd(); c.next())
        delete *static_cast<T**>(c.data());
    list.clear();
}

} // namespace

// ---- Problem definition ----

void ProbSpecModel::buildSysVarList(KtList<KhPDDSysVar*>& list, KtMessageList& messages) const {
    // Ids run from 1 to the highest one in use, and a gap is filled with a placeholder record.
    // With variables 1, 2 and 5 defined, the list gets five records, 3 and 4 are described as
    // "Unused" and the warning reports 2. Without the fillers the numbering in the file would have
    // holes.
    int unused = 0;
    const int highest = sysVars.highestId();
    for (int id = 1; id <= highest; ++id) {
        if (sysVars.isValid(id)) {
            list.append(new KhPDDSysVar(id, sysVars[id].description));
        } else {
            list.append(new KhPDDSysVar(id, "Unused"));
            ++unused;
        }
    }
    if (unused > 0)
        messages.warning("There were %d unused system variables generated.", unused);
}

// Lists the bodies below the root level by level, the root itself left out. For a root with
// children A and B, where A has a child C, the result is A, B, C. The list stays as it was when
// there is no root.
void ProbSpecModel::bodiesBreadthFirst(KtList<KagBody*>& list) const {
    const KagBody* root = rootBody();
    if (!root)
        return;
    std::vector<KagBody*> order;
    for (int i = 0; i < root->numChildren(); ++i)
        order.push_back(root->child(i));
    // The vector serves as queue and result at once and grows while it is walked. The loop
    // therefore goes by index and reads size() again on each pass; push_back may invalidate an
    // iterator.
    for (size_t k = 0; k < order.size(); ++k)
        for (int i = 0; i < order[k]->numChildren(); ++i)
            order.push_back(order[k]->child(i));
    for (KagBody* b : order)
        list.append(b);
}

// Builds one record for each listed body that belongs to the problem definition, then restores the
// order of the loaded definition. The records are allocated here and the caller must delete them.
void ProbSpecModel::buildProbDefBodyMaps(KtDArray<KhPDDBodyMap*>& array,
                                         const KtList<KagBody*>& bodies) const {
    const std::map<KtStr, const KhPDDBodyMap*> kept = _keptProbDef.bodyMapsByName();
    for (KtDLListReadCursor c(bodies); !c.atEnd(); c.next()) {
        const KagBody* body = *static_cast<KagBody**>(c.data());
        // The body id indexes the table of problem-definition names, so the range test has to come
        // before the name of the body is asked for.
        if (body->id() < 0 || body->id() >= _probDefNames.count() || !isBodyInProbDef(body))
            continue;
        KhPDDBodyMap* record = new KhPDDBodyMap;
        record->name = probDefBodyName(body);
        const KagBody* parent = body->parent();
        record->parent = parent && parent->id() < _probDefNames.count()
                             ? probDefBodyName(parent)
                             : KtStr(KhReferenceSystemZero);
        // A body without an unlocked map is written with the default map for its id. That map is a
        // temporary owned here, needed only until the record is filled from it.
        if (const KaUnlockedBodyMap* map = unlockedBodyMap(body)) {
            SetFromBodyMap(*record, *map);
        } else {
            std::unique_ptr<KaUnlockedBodyMap> fresh(defaultBodyMap(body->id()));
            SetFromBodyMap(*record, *fresh);
        }
        // The type is assigned here, not combined, so this has to follow the filling from the body
        // map and precede the type-two step. In the opposite order the type-two bit would be lost.
        if (const TypeOneInfo* info = typeOneInfo(body)) {
            record->type = KhPDDBodyMap::kTypeOne;
            record->typeOneSysVar = info->sysVarId;
        }
        // The type-two mark is taken from the loaded definition, looked up by name, and added as a
        // bit beside type one. A body whose name is not among the loaded ones therefore gets no
        // type-two mark here.
        auto read = kept.find(record->name);
        if (read != kept.end() && (read->second->type & KhPDDBodyMap::kTypeTwo)) {
            record->type |= KhPDDBodyMap::kTypeTwo;
            record->typeTwoSysVar = read->second->typeTwoSysVar;
        }
        array.append(record);
    }
    // The bodies the loaded problem definition held keep its order, so that an unedited
    // definition is generated as it was read; bodies added since follow breadth-first.
    std::map<KtStr, int> loadedPosition;
    // emplace ignores a name that is already present, so a repeated name ranks at its first loaded
    // position.
    for (int i = 0; i < _keptProbDef.bodyMaps.count(); ++i)
        if (const KhPDDBodyMap* b = _keptProbDef.bodyMaps[i])
            loadedPosition.emplace(b->name, i);
    // A body that was not loaded ranks at the loaded count, behind any loaded position. If A, C
    // were loaded and A, B, C are generated, the ranks are 0, 2, 1 and the result is A, C, B. The
    // stable sort keeps added bodies, which share one rank, in breadth-first order.
    auto rank = [&](const KhPDDBodyMap* b) {
        auto it = loadedPosition.find(b->name);
        return it == loadedPosition.end() ? _keptProbDef.bodyMaps.count() : it->second;
    };
    std::stable_sort(array.items(), array.items() + array.count(),
                     [&](const KhPDDBodyMap* a, const KhPDDBodyMap* b) { return rank(a) < rank(b); });
}

namespace {

// A marker can be written when it has a body and a First Field ID other than 0. Null is accepted
// and gives false, so the pair builders can pass a missing partner.
bool writable(const TempMarker* m) {
    return m && m->body && MarkerFirstFieldIdOf(*m) != 0;
}

} // namespace

// Collects the real markers in ascending id order and leaves the new records to the caller to
// delete. Markers that cannot be written are skipped and added to the counter, which may be null
// when the caller does not need the number.
void ProbSpecModel::buildRealMarkers(KtDArray<KhPDDRealMarker*>& array,
                                     const KtList<TempMarker*>& markers, int* unwritable) const {
    ForEachMarker(markers, [&](TempMarker* m) {
        if (m->typeCode() != kRealMarker)
            return;
        // writable() goes first because it establishes that the marker has a body; only then may
        // the body id be compared with the size of the name table.
        if (!writable(m) || m->body->id() >= _probDefNames.count()) {
            if (unwritable)
                ++*unwritable;
            return;
        }
        KhPDDRealMarker* r = new KhPDDRealMarker;
        r->id = MarkerFirstFieldIdOf(*m);
        r->weight = m->weight;
        r->body = probDefBodyName(m->body);
        r->predictionType = static_cast<RealMarker*>(m)->predictionType;
        array.append(r);
    });
    sortById(array);
}

// Each marker of a double pair writes its own record naming the other one. Markers 5 and 6 that
// are paired with each other give a record 5 with doubleId 6 and a record 6 with doubleId 5.
void ProbSpecModel::buildDoubleMarkers(KtDArray<KhPDDDoubleMarker*>& array,
                                       const KtList<TempMarker*>& markers, int* unwritable) const {
    ForEachMarker(markers, [&](TempMarker* m) {
        if (m->typeCode() != kDoubleMarker)
            return;
        const TempMarker* partner = MarkerPairOf(*m);
        // Both ends need an id because the record stores both. If one of two mutually paired
        // markers lacks its id, neither is written and the counter rises by two.
        if (!writable(m) || !writable(partner) || m->body->id() >= _probDefNames.count()) {
            if (unwritable)
                ++*unwritable;
            return;
        }
        KhPDDDoubleMarker* r = new KhPDDDoubleMarker;
        r->id = MarkerFirstFieldIdOf(*m);
        r->weight = m->weight;
        r->body = probDefBodyName(m->body);
        r->doubleId = MarkerFirstFieldIdOf(*partner);
        array.append(r);
    });
}

// Writes one record per artificial pair, from the marker with the lower id. For markers 12 and 15
// the visit to 12 appends id 12 with secondId 15, and the visit to 15 appends nothing.
void ProbSpecModel::buildArtificialMarkers(KtDArray<KhPDDArtificialMarker*>& array,
                                           const KtList<TempMarker*>& markers,
                                           int* unwritable) const {
    // Dereferences the body, so it may be called only after writable() has returned true for the
    // same marker; the && chains below keep that order.
    auto inTables = [&](const TempMarker* m) { return m->body->id() < _probDefNames.count(); };
    ForEachMarker(markers, [&](TempMarker* m) {
        if (m->typeCode() != kArtificialMarker)
            return;
        const TempMarker* pair = MarkerPairOf(*m);
        const int own = MarkerFirstFieldIdOf(*m);
        const bool pairWritable = writable(pair) && inTables(pair);
        if (writable(m) && inTables(m) && pairWritable && MarkerFirstFieldIdOf(*pair) > own) {
            KhPDDArtificialMarker* r = new KhPDDArtificialMarker;
            r->id = own;
            r->weight = m->weight;
            r->body = probDefBodyName(m->body);
            r->secondId = MarkerFirstFieldIdOf(*pair);
            r->secondBody = probDefBodyName(pair->body);
            array.append(r);
            return;
        }
        // The second marker of a pair its partner writes is no loss.
        const bool writtenByPartner = writable(m) && inTables(m) && pairWritable &&
                                      MarkerFirstFieldIdOf(*pair) < own && MarkerPairOf(*pair) == m;
        // Besides markers without a usable partner, this counts both markers of a pair with equal
        // ids, since neither id is then the lower one.
        if (!writtenByPartner && unwritable)
            ++*unwritable;
    });
}

// Fills the marker sections of the definition and sums the markers left out by the three builders
// into one warning. Leaving markers out is no error, so generation goes on after it.
void ProbSpecModel::buildMarkers(KhProbDefData& probDef, KtMessageList& messages) const {
    int unwritable = 0;
    KtDArray<KhPDDRealMarker*> reals;
    KtDArray<KhPDDDoubleMarker*> doubles;
    KtDArray<KhPDDArtificialMarker*> pairs;
    buildRealMarkers(reals, _markers, &unwritable);
    buildDoubleMarkers(doubles, _markers, &unwritable);
    buildArtificialMarkers(pairs, _markers, &unwritable);
    probDef.setRealMarkers(reals);
    // Fixed markers are not built from the edited marker list; those of the loaded definition are
    // passed through.
    probDef.setFixMarkers(_keptProbDef.fixMarkers);
    probDef.setDoubleMarkers(doubles);
    probDef.setArtificialMarkers(pairs);
    reals.deleteAll();
    doubles.deleteAll();
    pairs.deleteAll();
    if (unwritable > 0)
        messages.warning("There were %d markers that could not be written to the problem "
                         "definition.",
                         unwritable);
}

// Builds the definition in steps and fills it only after the last step has passed. After an error
// it comes back empty rather than null, so the caller must look at the message list to tell
// failure from an empty definition. The caller owns the result in either case.
KhProbDefData* ProbSpecModel::buildProblemDefinition(KtMessageList& messages) const {
    KhProbDefData* probDef = new KhProbDefData;
    // The mark limits the error tests below to messages added from here on; errors already on the
    // list do not stop the generation.
    const KtMessageMark mark = messages.mark();

    // The records built here; the definition takes copies, and every exit deletes them.
    struct BuiltRecords {
        KtList<KhPDDSysVar*> vars;
        KtDArray<KhPDDBodyMap*> maps;
        ~BuiltRecords() {
            deleteListed(vars);
            maps.deleteAll();
        }
    } built;

    buildSysVarList(built.vars, messages);
    if (messages.errorSince(mark))
        return probDef;

    KtList<KagBody*> bodies;
    bodiesBreadthFirst(bodies);
    buildProbDefBodyMaps(built.maps, bodies);
    if (messages.errorSince(mark))
        return probDef;

    // The markers go into a scratch definition first, so that an error while building them leaves
    // the returned one untouched.
    KhProbDefData markers;
    buildMarkers(markers, messages);
    if (messages.errorSince(mark))
        return probDef;

    probDef->setSysVarsFromList(built.vars);
    probDef->setBodyMaps(built.maps);
    probDef->setRealMarkers(markers.realMarkers);
    probDef->setFixMarkers(markers.fixMarkers);
    probDef->setDoubleMarkers(markers.doubleMarkers);
    probDef->setArtificialMarkers(markers.artificialMarkers);
    probDef->setGlobalDirectionMarkers(_keptProbDef.globalDirectionMarkers);
    return probDef;
}

// ---- Body definition ----

void ProbSpecModel::buildBodyDefBodies(KtDArray<KhBDBody*>& array,
                                       const KhProbDefData& probDef) const {
    // The bodies follow the order of the problem definition's body maps, and their names are taken
    // from there too. Empty slots are passed over.
    for (int i = 0; i < probDef.bodyMaps.count(); ++i) {
        const KhPDDBodyMap* pd = probDef.bodyMaps[i];
        if (!pd)
            continue;
        KhBDBody* body;
        // A body the loaded files held keeps its base matrix and type vector; the scene
        // body's placement serves the bodies added since.
        if (const KhBDBody* kept = _keptBodyDef.findBody(pd->name.chars())) {
            body = new KhBDBody(*kept);
        } else {
            body = new KhBDBody;
            body->name = pd->name;
            if (const KagBody* scene = _sceneModel ? _sceneModel->body(pd->graphicsId) : nullptr)
                scene->transform(body->base);
        }
        // Type-one data comes from the model, not from the kept body, so an edited length or
        // direction replaces the loaded one. The maps are searched by name and the info is indexed
        // by graphics id; when several maps of the name carry info, the last one wins.
        for (int k = 0; k < probDef.bodyMaps.count(); ++k) {
            const KhPDDBodyMap* same = probDef.bodyMaps[k];
            if (!same || same->name != pd->name || !(same->type & KhPDDBodyMap::kTypeOne))
                continue;
            if (same->graphicsId < 0 || same->graphicsId >= _typeOneInfo.count())
                continue;
            if (const TypeOneInfo* info = _typeOneInfo[same->graphicsId]) {
                body->typeOneLength = info->length;
                body->typeOneDirection.x = info->direction.x;
                body->typeOneDirection.y = info->direction.y;
                body->typeOneDirection.z = info->direction.z;
            }
        }
        array.append(body);
    }
}

// Collects the positions of the markers of one type code, sorted by id. A marker without an id is
// left out with a warning, while a marker with an id but no position is an error that empties the
// array.
void ProbSpecModel::buildBodyDefMarkers(KtDArray<KhBDMarker*>& array,
                                        const KtList<TempMarker*>& markers, int type,
                                        KtMessageList& messages) const {
    int leftOut = 0;
    // The flag turns the remaining visits into no-ops after an error, so a single missing position
    // is reported even if several markers lack one.
    bool stopped = false;
    ForEachMarker(markers, [&](TempMarker* m) {
        if (stopped || m->typeCode() != type)
            return;
        const int id = MarkerFirstFieldIdOf(*m);
        if (id == 0) {
            ++leftOut;
            return;
        }
        if (!m->positionSet) {
            messages.error("Marker with First Field ID of %d does not have a defined position.", id);
            stopped = true;
            return;
        }
        array.append(new KhBDMarker(id, m->localPosition.x, m->localPosition.y,
                                    m->localPosition.z));
    });
    if (stopped) {
        array.deleteAll();
        return;
    }
    sortById(array);
    if (leftOut > 0)
        messages.warning("There were %d markers that had no First Field ID.", leftOut);
}

// Builds the body definition that belongs to the given problem definition; the caller owns it.
// When a marker type fails, the sections set before it remain in the result. An error in the
// double markers, for instance, leaves bodies, real and fixed markers filled in, so the message
// list has to be checked.
KhBodyDefData* ProbSpecModel::buildBodyDefinition(const KhProbDefData& probDef,
                                                  KtMessageList& messages) const {
    KhBodyDefData* bodyDef = new KhBodyDefData;
    bodyDef->numCameras = numCameras;
    KtDArray<KhBDBody*> bodies;
    buildBodyDefBodies(bodies, probDef);
    bodyDef->setBodies(bodies);
    bodies.deleteAll();

    static const char* const kinds[] = {"Real markers", "Double markers", "Artificial markers"};
    // The loop number is the marker type code and also the index into the names above, so both
    // must keep the same order.
    for (int type = 0; type < 3; ++type) {
        const KtMessageMark mark = messages.mark();
        KtDArray<KhBDMarker*> array;
        buildBodyDefMarkers(array, _markers, type, messages);
        if (messages.anyErrorSince(mark)) {
            messages.error("Error while generating %s.", kinds[type]);
            array.deleteAll();
            return bodyDef;
        }
        // With errors handled above, a message since the mark is the warning about markers without
        // an id. This second warning adds which type was concerned.
        if (messages.hasMessagesSince(mark))
            messages.warning("There were markers of type %s that were not output.",
                             MarkerTypeName(type).chars());
        switch (type) {
        case 0:
            bodyDef->setRealMarkers(array);
            // As in the problem definition, fixed markers are carried over from the loaded data.
            // They are set together with the real ones because the loop has no pass of their own.
            bodyDef->setFixedMarkers(_keptBodyDef.fixedMarkers);
            break;
        case 1:
            bodyDef->setDoubleMarkers(array);
            break;
        default:
            bodyDef->setArtificialMarkers(array);
            break;
        }
        array.deleteAll();
    }
    return bodyDef;
}

// ---- The whole file set ----

ProbSpecFileSet* ProbSpecModel::toFileSet() const {
    // The set is returned in all cases and belongs to the caller. Without a scene model it is as
    // newly constructed and no message is given.
    ProbSpecFileSet* set = new ProbSpecFileSet;
    if (!_sceneModel)
        return set;
    KtMessageList& list = KtDefaultMessageList;
    _sceneModel->exportTo(set->graphicModel);
    set->searchData = searchData;
    // A non-null result is the member whose data could not be generated. Its own error text is
    // added last, behind the messages that explain the cause, and is passed through "%s" so that
    // it is not read as a format.
    if (const MemberFile* failed = GenerateMemberData(*this, *set, list))
        list.error("%s", failed->texts.createError);
    return set;
}
