// Integrating a loaded file set into the edited problem specification: the scene model from
// the graphic model, the names of the problem definition's bodies matched to the scene bodies,
// the mapping, the type-one records, markers with their Scale IDs and positions, the scaling
// definition with its Temp markers, the limits and the preview motion.
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "editor/AppOptions.h"
#include "editor/BodyMapConversion.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "model/KaModelData.h"
#include "motion/KaMotion.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"

void ProbSpecModel::integrate(const ProbSpecFileSet& set, const AppOptions& options) {
    _integrate(set, options);
}

// Loads the set but leaves the scene without vertex sets and geometries, parking the converted
// data in _heldGeometry for integrateHeldGeometry to use later. The set is not const because the
// conversion releases from its graphic model; _integrate still reads that model's body list
// afterwards, so the bodies must survive the release.
void ProbSpecModel::integrateHoldingGeometry(ProbSpecFileSet& set, const AppOptions& options) {
    auto converted = std::make_unique<KaModelData>();
    converted->fromGraphicModelReleasing(set.graphicModel, true);
#ifdef __GLIBC__
    // The scene's geometry is built on threads, whose malloc arenas do not take what this one
    // freed: the polygons' pages go back to the system rather than stay beside the scene's.
    malloc_trim(0);
#endif
    _integrate(set, options, converted.get(), false);
    // Must follow _integrate, which resets _heldGeometry at its start; stored earlier, the
    // geometry would be destroyed there.
    _heldGeometry = std::move(converted);
}

// Second half of the held load: integrates the set afresh, this time with geometry, from the data
// parked in the holding model. That data is used up, so the holding model has none left
// afterwards.
void ProbSpecModel::integrateHeldGeometry(ProbSpecModel& holding, const ProbSpecFileSet& set,
                                          const AppOptions& options) {
    // Moved into a local first, so the data outlives the reset of _heldGeometry inside _integrate
    // even when holding is this same model. It is freed on return.
    const std::unique_ptr<KaModelData> converted = std::move(holding._heldGeometry);
    _integrate(set, options, converted.get());
}

// Clears the model, builds the scene, then layers the set's files over it. The order matters:
// bodies must be named before markers can be attached, markers must exist before positions are
// applied, and system variables before limits. Without a problem definition, the body definition,
// scaling definition and limits of the set are not applied.
void ProbSpecModel::_integrate(const ProbSpecFileSet& set, const AppOptions& options,
                               KaModelData* converted, bool withGeometry) {
    _sceneModel.reset();
    _heldGeometry.reset();
    _mapping.reset();
    _previewMotion.reset();
    scaleDef() = KhScaleDefData();
    for (int id = 1; id <= sysVars.highestId(); ++id)
        if (sysVars.isValid(id))
            sysVars.remove(id);
    // These two tables are sized from the graphic model and indexed by body id, with slot 0 for
    // the root.
    resetNameTable(set.graphicModel);
    resetTypeOneTable(set.graphicModel);
    clearMarkers();
    _keptProbDef = KhProbDefData();
    _keptBodyDef = KhBodyDefData();
    numCameras = 4;
    searchData = KhBodySearchData();

    // The scene model; the tables follow its body count, which is the graphic model's.
    KagModel* scene = new KagModel;
    if (converted && withGeometry) {
        scene->build(*converted);
    } else if (converted) {
        // The records without their vertex sets and geometries, which go back to them after.
        KaModelData geometry;
        geometry.vertexSets.swapWith(converted->vertexSets);
        geometry.geometries.swapWith(converted->geometries);
        scene->build(*converted);
        converted->vertexSets.swapWith(geometry.vertexSets);
        converted->geometries.swapWith(geometry.geometries);
    } else
        scene->build(set.graphicModel);
    _sceneModel.reset(scene);
    // The tables were sized before the scene existed. A scene with a different body count has to
    // be adopted here, before the steps below index the name table by scene body id.
    if (_probDefNames.count() != scene->bodies.count())
        adoptSceneModel(scene);

    if (set.hasSearchParameters())
        searchData = set.searchData;
    if (set.hasProblemDefinition()) {
        integrateProbDef(set.probDef, set.probSpec.matchMode());
        // Copies each record, because the set is const and keeps its own. Null entries are
        // dropped, so positions in the kept list can differ from those in the set.
        for (int i = 0; i < set.probDef.fixMarkers.count(); ++i)
            if (set.probDef.fixMarkers[i])
                _keptProbDef.fixMarkers.append(new KhPDDFixMarker(*set.probDef.fixMarkers[i]));
        _keptProbDef.setGlobalDirectionMarkers(set.probDef.globalDirectionMarkers);
        // The bodies as read: their order, and the type-two stretch the editor does not edit.
        _keptProbDef.setBodyMaps(set.probDef.bodyMaps);
        if (set.hasBodyDefinition()) {
            // Both calls fill in what integrateProbDef created: markers looked up by First Field
            // ID, and type-one records that still hold placeholder values.
            applyBodyDefPositions(set.bodyDef);
            applyBodyDefTypeOne(set.bodyDef, set.probDef);
            numCameras = set.bodyDef.numCameras;
            _keptBodyDef.setBodies(set.bodyDef.bodies);
            _keptBodyDef.setFixedMarkers(set.bodyDef.fixedMarkers);
        }
        if (set.hasScalingDefinition()) {
            // Replaces the whole definition, including the realCount that addRealMarkersFrom
            // counted up; the Temp markers are then made from the copy just stored.
            scaleDef() = set.scaleDef;
            addTempMarkersFrom(_scaleDef.temps);
        }
        // Temp markers bring their Scale IDs from the file, which may equal ids assignScaleIds
        // already gave to double or artificial markers. Those pairs are therefore moved above the
        // highest real or Temp id.
        _renumberPairScaleIds();
        if (set.hasLimits())
            applyLimits(set.limits.limits);
    } else {
        // With no problem definition, the root is the one body named here; the mapping falls back
        // to default maps and the marker list stays empty.
        if (KagBody* root = rootBody())
            _probDefNames[0] = root->name();
        buildDefaultMapping(set.graphicModel);
    }
    // Comes last because the frame is made with the highest system variable id, which is known
    // once the problem definition is in.
    makePreviewMotion(options);
}

void ProbSpecModel::resetNameTable(const KaGraphicModel& graphic) {
    _resetNameTable(graphic.bodies.count());
}

void ProbSpecModel::resetTypeOneTable(const KaGraphicModel& graphic) {
    _resetTypeOneTable(graphic.bodies.count());
}

// Empties the marker list along with what depends on it. _pendingDoubles holds raw pointers to
// markers, so it must not outlive them.
void ProbSpecModel::clearMarkers() {
    _deleteMarkers();
    _markerIndex.invalidate();
    _pendingDoubles.clear();
    _overridesChanged();
    _scaleDef.realCount = 0;
    _scaleDef.temps.resize(0);
    _entryIds.known = false;
}

// ---- The problem definition ----

void ProbSpecModel::integrateProbDef(const KhProbDefData& probDef, int matchMode) {
    for (int i = 0; i < probDef.sysVars.count(); ++i) {
        const KhPDDSysVar* v = probDef.sysVars[i];
        // Ids below 1 cannot be table entries; the checks report such files.
        if (!v || v->id < 1)
            continue;
        // The entry is ensured before it is indexed. If two records share an id, the later
        // description wins.
        sysVars.ensure(v->id);
        sysVars[v->id].description = v->description;
    }
    // System variables need no scene, but names, mapping, type-one records and markers do, so
    // without one the work ends here.
    if (!_sceneModel)
        return;
    const int slots = _probDefNames.count();
    if (KagBody* root = rootBody())
        _probDefNames[0] = root->name();

    // Fills the name table, whose index is the scene body id. Mode 0 matches by graphics id, mode
    // 1 by name; under another value neither runs, and bodies other than the root get no name from
    // this step.
    if (matchMode == 0) {
        // The first body of each graphics id; ids that index no scene body match nothing.
        std::unordered_map<int, const KhPDDBodyMap*> byGraphicsId;
        for (int i = 0; i < probDef.bodyMaps.count(); ++i)
            if (const KhPDDBodyMap* b = probDef.bodyMaps[i])
                byGraphicsId.emplace(b->graphicsId, b);
        for (int id = 1; id < slots; ++id) {
            if (!_sceneModel->body(id))
                continue;
            auto it = byGraphicsId.find(id);
            if (it != byGraphicsId.end())
                _probDefNames[id] = it->second->name;
        }
    } else if (matchMode == 1) {
        // Scene names may repeat: if bodies 4 and 7 are both called "hand", a definition body
        // "hand" names both slots. Slot 0 takes part here, unlike in mode 0.
        std::map<KtStr, std::vector<int>> sceneIdsByName;
        for (int id = 0; id < slots; ++id)
            if (const KagBody* b = _sceneModel->body(id))
                sceneIdsByName[b->name()].push_back(id);
        for (int i = 0; i < probDef.bodyMaps.count(); ++i) {
            const KhPDDBodyMap* b = probDef.bodyMaps[i];
            if (!b)
                continue;
            auto it = sceneIdsByName.find(b->name);
            if (it != sceneIdsByName.end())
                for (int id : it->second)
                    _probDefNames[id] = b->name;
        }
    }
    // Must run before the mapping, the type-one records and the markers, as they find their bodies
    // through this table.
    CompleteAncestorNames(_probDefNames, *_sceneModel);

    buildMappingFromProbDef(probDef);

    const std::map<KtStr, const KhPDDBodyMap*> byName = probDef.bodyMapsByName();
    for (int id = 1; id < slots && id < _typeOneInfo.count(); ++id) {
        if (_probDefNames[id].length() == 0)
            continue;
        auto it = byName.find(_probDefNames[id]);
        if (it != byName.end() && (it->second->type & KhPDDBodyMap::kTypeOne)) {
            // The table owns its records, so an earlier one is deleted before being replaced.
            // Direction (0, 0, 0) and length 1 are placeholders that applyBodyDefTypeOne
            // overwrites when the body definition has the body.
            delete _typeOneInfo[id];
            _typeOneInfo[id] = new TypeOneInfo(it->second->typeOneSysVar, KtPoint(0, 0, 0), 1.0f);
        }
    }

    // The order of these calls is also the list order in which Scale IDs are handed out. The
    // artificial call must come after the doubles, even with no records, because it ends with the
    // pass that pairs doubles still waiting for a partner.
    addRealMarkersFrom(probDef.realMarkers);
    addDoubleMarkersFrom(probDef.doubleMarkers);
    addArtificialMarkersFrom(probDef.artificialMarkers);
    assignScaleIds();
}

// Gives each scene body other than the root one map: the definition's when the body's name is
// found there, otherwise the default.
void ProbSpecModel::buildMappingFromProbDef(const KhProbDefData& probDef) {
    const std::map<KtStr, const KhPDDBodyMap*> byName = probDef.bodyMapsByName();
    KtList<KaUnlockedBodyMap*> maps;
    for (int id = 1; id < _probDefNames.count(); ++id) {
        // An id no scene body has gets no map: a model whose one body has a high id would
        // otherwise carry a placeholder map for every id below it.
        if (!_sceneModel || !_sceneModel->body(id))
            continue;
        KaUnlockedBodyMap* map = nullptr;
        if (_probDefNames[id].length() > 0) {
            auto it = byName.find(_probDefNames[id]);
            if (it != byName.end()) {
                map = NewExtBodyMap(*it->second);
                // The map is looked up by name, so its id is set to the scene body's slot. Two
                // slots sharing a name thus get separate maps.
                map->setBodyId(id);
            }
        }
        maps.append(map ? map : defaultBodyMap(id));
    }
    KaGraphicMapping* mapping = new KaGraphicMapping(maps);
    // The list's maps are deleted once the mapping is built, so the mapping must not keep these
    // pointers. The cursor yields the address of the stored pointer, hence the extra dereference.
    for (KtDLListReadCursor c(maps); !c.atEnd(); c.next())
        delete *static_cast<KaUnlockedBodyMap**>(c.data());
    _mapping.reset(mapping);
}

void ProbSpecModel::buildDefaultMapping(const KaGraphicModel& graphic) {
    KtList<KaUnlockedBodyMap*> maps;
    for (int i = 0; i < graphic.bodies.count(); ++i)
        if (const KaBody* b = graphic.bodies[i])
            if (b->id() != 0)
                maps.append(defaultBodyMap(b->id()));
    KaGraphicMapping* mapping = new KaGraphicMapping(maps);
    for (KtDLListReadCursor c(maps); !c.atEnd(); c.next())
        delete *static_cast<KaUnlockedBodyMap**>(c.data());
    _mapping.reset(mapping);
}

// ---- Markers ----

KagBody* ProbSpecModel::_firstBodyWithProbDefName(const KtStr& name) const {
    if (!_sceneModel)
        return nullptr;
    // When several slots share a name, the lowest id wins: with "hand" in slots 4 and 7, markers
    // go to body 4.
    for (int i = 0; i < _probDefNames.count(); ++i)
        if (_probDefNames[i] == name)
            return _sceneModel->body(i);
    return nullptr;
}

void ProbSpecModel::addRealMarkersFrom(const KtDArray<KhPDDRealMarker*>& markers) {
    _markerIndex.invalidate(); // the list or its ids change without the index
    for (int i = 0; i < markers.count(); ++i) {
        const KhPDDRealMarker* r = markers[i];
        if (!r)
            continue;
        RealMarker* m = new RealMarker;
        m->weight = r->weight;
        m->setFirstFieldId(r->id);
        m->predictionType = r->predictionType;
        // A body name that matches no slot gives null, so the marker is still listed, but without
        // a body. The zero position stands until applyBodyDefPositions finds a record for its id.
        m->setBody(_firstBodyWithProbDefName(r->body));
        m->setLocalPosition(KtPoint(0, 0, 0));
        _markers.append(m);
        ++_scaleDef.realCount;
    }
}

namespace {

// The first marker of the list, not a Temp marker, with the First Field ID.
TempMarker* firstFixedWithId(const KtList<TempMarker*>& markers, int id) {
    TempMarker* found = nullptr;
    ForEachMarker(markers, [&](TempMarker* m) {
        if (!found && m->typeCode() != kTempMarker && MarkerFirstFieldIdOf(*m) == id)
            found = m;
    });
    return found;
}

// Links one way: the partner's own pairedMarker is left alone, since it may be a real marker or
// belong to another pair.
void pairDouble(DoubleMarker* d, TempMarker* partner) {
    d->pairedMarker = partner;
    if (!partner->positionSet)
        partner->setLocalPosition(KtPoint(0, 0, 0));
}

} // namespace

void ProbSpecModel::addDoubleMarkersFrom(const KtDArray<KhPDDDoubleMarker*>& markers) {
    _markerIndex.invalidate(); // the list or its ids change without the index
    // Partners not among the markers added so far are looked for again once all are in.
    std::vector<std::pair<DoubleMarker*, int>> unpaired;
    for (int i = 0; i < markers.count(); ++i) {
        const KhPDDDoubleMarker* r = markers[i];
        if (!r)
            continue;
        DoubleMarker* m = new DoubleMarker;
        m->weight = r->weight;
        m->setFirstFieldId(r->id);
        m->setBody(_firstBodyWithProbDefName(r->body));
        m->setLocalPosition(KtPoint(0, 0, 0));
        // The search runs before this marker is appended, so it sees reals and earlier doubles. A
        // partner among later doubles or the artificial markers goes to the pending list.
        if (TempMarker* partner = firstFixedWithId(_markers, r->doubleId))
            pairDouble(m, partner);
        else
            unpaired.emplace_back(m, r->doubleId);
        _markers.append(m);
    }
    // The pass over every marker runs when the last kind is in (addArtificialMarkersFrom).
    _pendingDoubles.insert(_pendingDoubles.end(), unpaired.begin(), unpaired.end());
}

// Each record yields two markers, appended side by side and paired with each other, unlike the
// one-way link of a double.
void ProbSpecModel::addArtificialMarkersFrom(const KtDArray<KhPDDArtificialMarker*>& markers) {
    _markerIndex.invalidate(); // the list or its ids change without the index
    for (int i = 0; i < markers.count(); ++i) {
        const KhPDDArtificialMarker* r = markers[i];
        if (!r)
            continue;
        ArtificialMarker* first = new ArtificialMarker;
        ArtificialMarker* second = new ArtificialMarker;
        first->weight = second->weight = r->weight;
        first->setFirstFieldId(r->id);
        second->setFirstFieldId(r->secondId);
        first->setBody(_firstBodyWithProbDefName(r->body));
        second->setBody(_firstBodyWithProbDefName(r->secondBody));
        first->setLocalPosition(KtPoint(0, 0, 0));
        second->setLocalPosition(KtPoint(0, 0, 0));
        first->pairedMarker = second;
        second->pairedMarker = first;
        _markers.append(first);
        _markers.append(second);
    }
    _pairPendingDoubles();
}

// Second attempt, with the full list in place. A double whose partner is still not found stays in
// the list and is reported; the pending list is emptied either way.
void ProbSpecModel::_pairPendingDoubles() {
    for (const auto& pending : _pendingDoubles) {
        if (TempMarker* partner = firstFixedWithId(_markers, pending.second))
            pairDouble(pending.first, partner);
        else
            KtReportWarning("The partner %d of double marker %d is not in the problem definition.",
                            pending.second, pending.first->firstFieldId());
    }
    _pendingDoubles.clear();
}

// Walks the list giving each marker the lowest id no marker holds at that moment, or -1 when none
// is free. A marker's old id is released only after its new one is chosen, so existing ids can
// move: markers holding 1 and 3 end up with 2 and 1.
void ProbSpecModel::assignScaleIds() {
    _markerIndex.invalidate(); // the list or its ids change without the index
    // How many markers hold each id 1 ... 999; ids from 1000 on are never handed out.
    std::vector<int> held(kHighestMarkerId + 2, 0);
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (m->scaleId() > 0 && m->scaleId() <= kHighestMarkerId)
            ++held[m->scaleId()];
    });
    int next = 1;
    auto advance = [&] {
        while (next <= kHighestMarkerId && held[next] > 0)
            ++next;
    };
    advance();
    ForEachMarker(_markers, [&](TempMarker* m) {
        const int id = next <= kHighestMarkerId ? next : -1;
        // The decrement sits inside the condition and runs only for an old id in range, which
        // keeps the count right. If that was the last holder and the id lies below next, the
        // search steps back to it.
        if (m->scaleId() > 0 && m->scaleId() <= kHighestMarkerId && --held[m->scaleId()] == 0 &&
            m->scaleId() < next)
            next = m->scaleId();
        m->setScaleId(id);
        if (id > 0)
            ++held[id];
        advance();
    });
}

// Doubles and artificial markers are numbered consecutively, in list order, above the highest real
// or Temp id. With that highest at 998, the first gets 999 and the rest -1.
void ProbSpecModel::_renumberPairScaleIds() {
    _markerIndex.invalidate(); // the list or its ids change without the index
    int highest = 0;
    ForEachMarker(_markers, [&](TempMarker* m) {
        if ((m->typeCode() == kRealMarker || m->typeCode() == kTempMarker) &&
            m->scaleId() > highest)
            highest = m->scaleId();
    });
    int next = highest + 1;
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (m->typeCode() == kDoubleMarker || m->typeCode() == kArtificialMarker) {
            m->setScaleId(next <= kHighestMarkerId ? next : -1);
            ++next;
        }
    });
}

void ProbSpecModel::applyBodyDefPositions(const KhBodyDefData& bodyDef) {
    const KtDArray<KhBDMarker*>* arrays[] = {&bodyDef.realMarkers, &bodyDef.doubleMarkers,
                                             &bodyDef.artificialMarkers};
    // The loop index doubles as the marker type code, so the order of the arrays above must match
    // the codes. Grouping per type keeps a real and a double marker with the same id apart.
    for (int type = 0; type < 3; ++type) {
        std::unordered_map<int, std::vector<TempMarker*>> byId;
        ForEachMarker(_markers, [&](TempMarker* m) {
            if (m->typeCode() == type)
                byId[MarkerFirstFieldIdOf(*m)].push_back(m);
        });
        const KtDArray<KhBDMarker*>& records = *arrays[type];
        for (int i = 0; i < records.count(); ++i) {
            if (!records[i])
                continue;
            auto it = byId.find(records[i]->id);
            // Markers sharing an id all take the position; records whose id matches no marker are
            // passed over.
            if (it != byId.end())
                for (TempMarker* m : it->second)
                    m->setLocalPosition(records[i]->position());
        }
    }
}

// Goes from scene body id to name, to the problem definition's body, to the body definition's
// record of that name. A miss at either lookup leaves the placeholder direction and length.
void ProbSpecModel::applyBodyDefTypeOne(const KhBodyDefData& bodyDef,
                                        const KhProbDefData& probDef) {
    for (int id = 0; id < _typeOneInfo.count() && id < _probDefNames.count(); ++id) {
        TypeOneInfo* info = _typeOneInfo[id];
        if (!info)
            continue;
        const KhPDDBodyMap* body = probDef.findBodyMap(_probDefNames[id].chars());
        if (!body)
            continue;
        if (const KhBDBody* b = bodyDef.findBody(body->name.chars())) {
            info->direction = b->twistDirection();
            info->length = b->typeOneLength;
        }
    }
}

void ProbSpecModel::addTempMarkersFrom(const KtDArray<KhScaleDefData::TempData_t>& temps) {
    _markerIndex.invalidate(); // the list or its ids change without the index
    for (int i = 0; i < temps.count(); ++i) {
        const KhScaleDefData::TempData_t& t = temps[i];
        TempMarker* m = new TempMarker;
        // The marker takes just the constant part of each coordinate; the full coordinates remain
        // in _scaleDef.temps.
        m->setLocalPosition(KtPoint(t.x.constantPart(), t.y.constantPart(), t.z.constantPart()));
        m->setScaleId(t.id);
        m->weight = t.weight;
        // An unknown body name leaves the marker without a body, whereas an unknown reference name
        // falls back to the root.
        m->setBody(isProbDefName(t.bodyName) ? bodyByProbDefName(t.bodyName) : nullptr);
        m->referenceBody = isProbDefName(t.relativeBodyName) ? bodyByProbDefName(t.relativeBodyName)
                                                             : rootBody();
        insertInMarkerOrder(_markers, m);
    }
}

void ProbSpecModel::applyLimits(const KtList<KhSysVarLimit*>& limits) {
    KtDArray<int> missing;
    for (KtDLListReadCursor c(limits); !c.atEnd(); c.next()) {
        const KhSysVarLimit* limit = *static_cast<KhSysVarLimit**>(c.data());
        if (!limit)
            continue;
        // Validity is tested before the table is indexed. Limits for ids without a system variable
        // are gathered and reported together after the loop.
        if (sysVars.isValid(limit->id) && limit->id > 0)
            sysVars[limit->id].assignLimit(*limit);
        else
            missing.append(limit->id);
    }
    ReportLimitsWithoutSysVars(missing);
}

void ProbSpecModel::makePreviewMotion(const AppOptions& options) {
    // Without this option _previewMotion stays empty, as _integrate left it.
    if (!options.applyMotionAlways)
        return;
    KaMotion* motion = new KaMotion;
    motion->insertFrame(KaFrame(1, sysVars.highestId()));
    _previewMotion.reset(motion);
}
