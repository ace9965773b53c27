// The marker operations of the edited problem specification: marker order, the shifting of
// both numberings, the scaling definition's temps and weight overrides that follow the
// markers, new ids, renumbering and lookups.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/MarkerNumbering.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaArrayGrowth.h"
#include "scene/KagBody.h"
#include "toolkit/KtMessageList.h"

// ---- Order and shifting ----

int ProbSpecModel::insertInMarkerOrder(KtList<TempMarker*>& list, TempMarker* marker) {
    int index = 0;
    for (const Kt_DLListNode* node = list.head(); node; node = node->next) {
        if (node->deleted)
            continue;
        if (!MarkerFollows(marker, *static_cast<TempMarker**>(node->data))) {
            KtDLListCursor cursor(list);
            cursor.seek(index);
            cursor.insertBefore(new TempMarker*(marker));
            return index;
        }
        ++index;
    }
    list.append(marker);
    return -1;
}

void ProbSpecModel::shiftMarkerIds(const TempMarker* marker, KtList<TempMarker*>& list,
                                   int delta) {
    const bool fixed = marker->isFixed();
    const int firstFieldId = MarkerFirstFieldIdOf(*marker);
    ForEachMarker(list, [&](TempMarker* m) {
        if (fixed && m->isFixed() && MarkerFirstFieldIdOf(*m) >= firstFieldId)
            SetMarkerFirstFieldId(*m, MarkerFirstFieldIdOf(*m) + delta);
        // One rule for every kind keeps the Scale IDs one sequence without duplicates (real,
        // temporary, double, artificial). Sparing some kinds lets ids collide, and a later
        // shift then moves markers into the real markers' range, away from their overrides.
        if (m->scaleId() >= marker->scaleId())
            m->setScaleId(m->scaleId() + delta);
    });
}

// ---- Adding and removing ----

void ProbSpecModel::_shiftKeptFixMarkerIds(const TempMarker* marker, int delta) {
    const int firstFieldId = MarkerFirstFieldIdOf(*marker);
    if (!marker->isFixed() || firstFieldId <= 0)
        return;
    // Adding makes room from the new id up; removing closes the gap above the old one.
    const auto moves = [&](int id) { return delta > 0 ? id >= firstFieldId : id > firstFieldId; };
    KtDArray<KhPDDFixMarker*>& probDefFix = _keptProbDef.fixMarkers;
    for (int i = 0; i < probDefFix.count(); ++i)
        if (probDefFix[i] && moves(probDefFix[i]->id))
            probDefFix[i]->id += delta;
    KtDArray<KhBDMarker*>& bodyDefFix = _keptBodyDef.fixedMarkers;
    for (int i = 0; i < bodyDefFix.count(); ++i)
        if (bodyDefFix[i] && moves(bodyDefFix[i]->id))
            bodyDefFix[i]->id += delta;
}

void ProbSpecModel::renumberKeptFixMarkers(int firstId) {
    std::unordered_map<int, int> moved;
    KtDArray<KhPDDFixMarker*>& probDefFix = _keptProbDef.fixMarkers;
    int next = firstId;
    for (int i = 0; i < probDefFix.count(); ++i)
        if (KhPDDFixMarker* fix = probDefFix[i]) {
            moved.emplace(fix->id, next);
            fix->id = next++;
        }
    KtDArray<KhBDMarker*>& bodyDefFix = _keptBodyDef.fixedMarkers;
    for (int i = 0; i < bodyDefFix.count(); ++i)
        if (KhBDMarker* fix = bodyDefFix[i]) {
            const auto to = moved.find(fix->id);
            if (to != moved.end())
                fix->id = to->second;
        }
}

void ProbSpecModel::addMarker(TempMarker* marker, const KtNullable<float>& realWeight) {
    _overridesChanged();
    _shiftScaleDefIds(marker, +1);
    _markerIndex.shiftIds(_markers, marker, +1);
    _shiftKeptFixMarkerIds(marker, +1);
    // The model frees its list's nodes itself: they may carry the markers' own entries.
    _markerIndex.insert(_markers, marker, true);
    _addToScaleDef(marker, realWeight);
}

// The ids at and above the marker's have made room already: the marker's own entries go in.
void ProbSpecModel::_addToScaleDef(TempMarker* marker, const KtNullable<float>& realWeight) {
    switch (marker->typeCode()) {
    case kTempMarker: {
        KhScaleDefData::TempData_t temp;
        temp.id = marker->scaleId();
        if (marker->positionSet) {
            temp.x = KhScaleDefData::ScaleFloat(marker->localPosition.x);
            temp.y = KhScaleDefData::ScaleFloat(marker->localPosition.y);
            temp.z = KhScaleDefData::ScaleFloat(marker->localPosition.z);
        }
        // Without a root body the name is "", one text shared by every such temp.
        if (!rootBody() && _noRootName.isNull())
            _noRootName = "";
        const KtStr& rootName = rootBody() ? probDefBodyName(rootBody()) : _noRootName;
        auto nameOf = [&](const KagBody* b) -> const KtStr& {
            return b && b->id() < _probDefNames.count() && isBodyInProbDef(b) ? probDefBodyName(b)
                                                                              : rootName;
        };
        temp.bodyName = nameOf(marker->body);
        temp.relativeBodyName = marker->referenceBody ? nameOf(marker->referenceBody)
                                                      : temp.bodyName;
        temp.weight = marker->weight;
        // In id order: before the first entry numbered after it (after all when none is).
        KtDArray<KhScaleDefData::TempData_t>& temps = _scaleDef.temps;
        _knowEntryIds();
        int at = 0;
        if (temps.count() > 0 && _entryIds.temps <= temp.id)
            at = temps.count();
        while (at < temps.count() && temps[at].id <= temp.id)
            ++at;
        if (temps.count() == 0 || temp.id > _entryIds.temps)
            _entryIds.temps = temp.id;
        // Grown to powers of two: adding markers one by one moves the temps O(log n) times.
        KaAppendGrowing(temps, temp);
        _entryIds.tempCount = temps.count();
        if (at == temps.count() - 1)
            break;
        for (int k = temps.count() - 1; k > at; --k)
            temps[k] = temps[k - 1];
        temps[at] = temp;
        break;
    }
    case kRealMarker:
        if (realWeight.hasValue()) {
            _knowEntryIds();
            const bool first = _scaleDef.realWeightOverrides.count() == 0;
            _scaleDef.addRealWeightOverride(marker->scaleId(), realWeight.value);
            if (first || marker->scaleId() > _entryIds.weights)
                _entryIds.weights = marker->scaleId();
            _entryIds.weightCount = _scaleDef.realWeightOverrides.count();
        }
        break;
    default:
        break;
    }
}

void ProbSpecModel::removeMarker(TempMarker* marker) {
    _entryIds.known = false;
    _overridesChanged();
    _removeFromScaleDef(marker);
    _shiftScaleDefIds(marker, -1);
    _markerIndex.remove(_markers, marker);
    _markerIndex.shiftIds(_markers, marker, -1);
    _shiftKeptFixMarkerIds(marker, -1);
    // No listed marker keeps pointing at a marker that may be freed now.
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (MarkerPairOf(*m) == marker)
            SetMarkerPair(*m, nullptr);
    });
}

// The entries that name the marker itself: its temp, the weight overrides of its Scale ID,
// the artificial-pair overrides of its First Field ID.
void ProbSpecModel::_removeFromScaleDef(TempMarker* marker) {
    const int scaleId = marker->scaleId();
    switch (marker->typeCode()) {
    case kTempMarker: {
        KtDArray<KhScaleDefData::TempData_t>& temps = _scaleDef.temps;
        for (int i = 0; i < temps.count(); ++i)
            if (temps[i].id == scaleId) {
                for (int k = i; k + 1 < temps.count(); ++k)
                    temps[k] = temps[k + 1];
                temps.resize(temps.count() - 1);
                break;
            }
        break;
    }
    case kRealMarker:
        while (_scaleDef.hasRealWeightOverride(scaleId))
            _scaleDef.removeRealWeightOverride(scaleId);
        break;
    default:
        break;
    }
    const int firstFieldId = MarkerFirstFieldIdOf(*marker);
    if (marker->isFixed() && firstFieldId > 0)
        while (_scaleDef.hasArtificialWeightOverride(firstFieldId))
            _scaleDef.removeArtificialWeightOverride(firstFieldId);
}

void ProbSpecModel::_knowEntryIds() {
    const auto& temps = _scaleDef.temps;
    const auto& weights = _scaleDef.realWeightOverrides;
    if (_entryIds.known && _entryIds.tempCount == temps.count() &&
        _entryIds.weightCount == weights.count())
        return;
    _entryIds.temps = _entryIds.weights = 0;
    _entryIds.tempsSorted = true;
    for (int i = 0; i < temps.count(); ++i) {
        if (i > 0 && temps[i].id < temps[i - 1].id)
            _entryIds.tempsSorted = false;
        if (i == 0 || temps[i].id > _entryIds.temps)
            _entryIds.temps = temps[i].id;
    }
    for (int i = 0; i < weights.count(); ++i)
        if (i == 0 || weights[i].markerId > _entryIds.weights)
            _entryIds.weights = weights[i].markerId;
    _entryIds.tempCount = temps.count();
    _entryIds.weightCount = weights.count();
    _entryIds.known = true;
}

// The scaling definition names markers by their ids: the temps and the real-weight overrides
// by Scale ID, the artificial-pair overrides by First Field ID, and REAL_COUNT is the Scale ID
// of the last real marker it covers. Adding or removing a marker moves the ids of the others
// (shiftMarkerIds); every entry moves with the marker it names, so that it goes on naming it.
void ProbSpecModel::_shiftScaleDefIds(const TempMarker* marker, int delta) {
    const int scaleId = marker->scaleId();
    _knowEntryIds();
    KtDArray<KhScaleDefData::TempData_t>& temps = _scaleDef.temps;
    if (temps.count() > 0 && _entryIds.temps >= scaleId) {
        const int n = temps.count();
        if (_entryIds.tempsSorted) {
            // Moving every id from a threshold up keeps the order.
            int low = 0, high = n;
            while (low < high) {
                const int middle = low + (high - low) / 2;
                if (temps[middle].id < scaleId)
                    low = middle + 1;
                else
                    high = middle;
            }
            for (int i = low; i < n; ++i)
                temps[i].id += delta;
        } else {
            for (int i = 0; i < n; ++i)
                if (temps[i].id >= scaleId)
                    temps[i].id += delta;
        }
        _entryIds.temps += delta; // the highest moved with the others
    }
    KtDArray<KhScaleDefData::RealWeightOverride_t>& weights = _scaleDef.realWeightOverrides;
    if (weights.count() > 0 && _entryIds.weights >= scaleId) {
        for (int i = 0; i < weights.count(); ++i)
            if (weights[i].markerId >= scaleId)
                weights[i].markerId += delta;
        _entryIds.weights += delta;
    }
    // REAL_COUNT covers the real markers 1 ... REAL_COUNT. A real marker numbered just above
    // the last of them joins them, and when the last of them goes the count ends at the highest
    // real marker below it; otherwise the count moves with the ids.
    int& realCount = _scaleDef.realCount;
    const bool real = marker->typeCode() == kRealMarker && scaleId >= 1;
    if (delta < 0 && real && scaleId == realCount) {
        int below = 0;
        ForEachMarker(_markers, [&](const TempMarker* m) {
            if (m != marker && m->typeCode() == kRealMarker && m->scaleId() < scaleId &&
                m->scaleId() > below)
                below = m->scaleId();
        });
        realCount = below;
    } else if (realCount > 0 && realCount >= scaleId) {
        realCount += delta;
    } else if (delta > 0 && real && (long long)scaleId == (long long)realCount + 1) {
        realCount = scaleId;
    }
    if (!marker->isFixed())
        return;
    const int firstFieldId = MarkerFirstFieldIdOf(*marker);
    KtDArray<KhScaleDefData::ArtificialWeightOverride_t>& pairs =
        _scaleDef.artificialWeightOverrides;
    for (int i = 0; i < pairs.count(); ++i) {
        if (pairs[i].markerId >= firstFieldId)
            pairs[i].markerId += delta;
        if (pairs[i].otherMarkerId >= firstFieldId)
            pairs[i].otherMarkerId += delta;
    }
}

void ProbSpecModel::moveMarker(TempMarker* marker, const KtPoint& world) {
    marker->setWorldPosition(world);
    // A marker the model does not list (a dialog's preview) only moves: taking it out and
    // adding it would shift the others' ids and list a marker its owner frees.
    if (!listsMarker(marker))
        return;
    // Re-inserted under its own ids, so that the markers pairing with it keep it.
    reinsertMarker(marker, marker->scaleId(), MarkerFirstFieldIdOf(*marker),
                   MarkerWeight(*marker, *this));
}

void ProbSpecModel::rebindMarker(TempMarker* marker, KagBody* body) {
    const KtNullable<float> weight = MarkerWeight(*marker, *this);
    marker->rebind(body);
    reinsertMarker(marker, marker->scaleId(), MarkerFirstFieldIdOf(*marker), weight);
}

void ProbSpecModel::reinsertMarker(TempMarker* marker, int oldScaleId, int oldFirstFieldId,
                                   const KtNullable<float>& realWeight) {
    // The marker's ids were changed in place: the index is built again under the old ones.
    _markerIndex.invalidate();
    // Taking it out clears every pair pointer that names it; a Double or the other marker of
    // an artificial pair would lose its partner for good.
    std::vector<TempMarker*> naming;
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (m != marker && MarkerPairOf(*m) == marker)
            naming.push_back(m);
    });
    const int newScaleId = marker->scaleId();
    const int newFirstFieldId = MarkerFirstFieldIdOf(*marker);
    // The weight override of an artificial pair goes with the marker taking it out; the pair
    // stays, and so does its override, under the ids the two have afterwards.
    auto& pairs = _scaleDef.artificialWeightOverrides;
    int pairIndex = -1;
    KhScaleDefData::ArtificialWeightOverride_t pairOverride;
    if (marker->isArtificial() && oldFirstFieldId > 0)
        for (int i = 0; i < pairs.count() && pairIndex < 0; ++i)
            if (pairs[i].markerId == oldFirstFieldId || pairs[i].otherMarkerId == oldFirstFieldId) {
                pairIndex = i;
                pairOverride = pairs[i];
            }
    marker->setScaleId(oldScaleId);
    if (marker->isFixed())
        SetMarkerFirstFieldId(*marker, oldFirstFieldId);
    removeMarker(marker);
    marker->setScaleId(newScaleId);
    if (marker->isFixed())
        SetMarkerFirstFieldId(*marker, newFirstFieldId);
    addMarker(marker, realWeight);
    for (TempMarker* m : naming)
        SetMarkerPair(*m, marker);
    const TempMarker* partner = pairIndex >= 0 ? MarkerPairOf(*marker) : nullptr;
    if (partner) {
        const bool first = pairOverride.markerId == oldFirstFieldId;
        (first ? pairOverride.markerId : pairOverride.otherMarkerId) = newFirstFieldId;
        (first ? pairOverride.otherMarkerId : pairOverride.markerId) =
            MarkerFirstFieldIdOf(*partner);
        // Back at the place it had among the overrides.
        pairs.append(pairOverride);
        const int at = pairIndex < pairs.count() ? pairIndex : pairs.count() - 1;
        for (int k = pairs.count() - 1; k > at; --k)
            pairs[k] = pairs[k - 1];
        pairs[at] = pairOverride;
    }
}

// ---- New ids and renumbering ----

void ProbSpecModel::assignNewMarkerIds(TempMarker* marker) const {
    static const char* const scaleMessage =
        "Cannot create a new marker because a marker's Scale ID cannot be greater than %d.";
    static const char* const firstFieldMessage =
        "Cannot create a new marker because a marker's First Field ID cannot be greater than %d.";
    if (marker->typeCode() == kTempMarker) {
        const int h = _markerIndex.highestScaleId(_markers, kTempMarker);
        if (h >= kHighestMarkerId) {
            KtReportError(scaleMessage, kHighestMarkerId);
            return;
        }
        const int s = h > 0 ? h + 1 : _markerIndex.nextFreeScaleId(_markers, 3);
        // The first Temp marker goes after the other markers' ids, which may end at the ceiling.
        if (s == -1) {
            KtReportError(scaleMessage, kHighestMarkerId);
            return;
        }
        marker->setScaleId(s);
        return;
    }
    const int f = _markerIndex.nextFreeMarkerId(_markers, marker->typeCode());
    const int s = _markerIndex.nextFreeScaleId(_markers, marker->typeCode());
    if (f == -1) {
        KtReportError(firstFieldMessage, kHighestMarkerId);
        return;
    }
    if (s == -1) {
        KtReportError(scaleMessage, kHighestMarkerId);
        return;
    }
    SetMarkerFirstFieldId(*marker, f);
    marker->setScaleId(s);
}

bool ProbSpecModel::numberNewMarker(TempMarker* marker) const {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    assignNewMarkerIds(marker);
    return !KtDefaultMessageList.errorSince(mark);
}

void ProbSpecModel::prepareMarkerRenumbering() {
    // The renumbering sets the ids in place.
    _markerIndex.invalidate();
    _renumberingIds = std::make_unique<KtArray<int>>(ScaleIdsByIndex(_markers));
    _renumberingFirstFieldIds = std::make_unique<KtArray<int>>(FirstFieldIdsByIndex(_markers));
    _renumberingSnapshot.clear();
    ForEachMarker(_markers, [&](TempMarker* m) { _renumberingSnapshot.append(m); });
}

void ProbSpecModel::applyMarkerRenumbering() {
    _entryIds.known = false;
    _markerIndex.invalidate();
    if (!_renumberingIds || !_renumberingFirstFieldIds) {
        _renumberingIds.reset();
        return;
    }
    // The snapshot may name markers deleted since: only those still listed are looked at.
    std::unordered_set<const TempMarker*> listed;
    ForEachMarker(_markers, [&](TempMarker* m) { listed.insert(m); });
    const int n = _renumberingSnapshot.count();
    KtArray<int> newScaleIds, newFirstFieldIds;
    newScaleIds.resize(n, -1);
    newFirstFieldIds.resize(n, -1);
    int i = 0;
    ForEachMarker(_renumberingSnapshot, [&](TempMarker* m) {
        if (i < n && listed.count(m)) {
            if (m->typeCode() == kRealMarker || m->typeCode() == kTempMarker)
                newScaleIds[i] = m->scaleId();
            if (m->isFixed())
                newFirstFieldIds[i] = MarkerFirstFieldIdOf(*m);
        }
        ++i;
    });
    const KtArray<int> scaleMap = InvertIdMap(*_renumberingIds, newScaleIds);
    const KtArray<int> firstFieldMap = InvertIdMap(*_renumberingFirstFieldIds, newFirstFieldIds);
    auto renamed = [](const KtArray<int>& map, int id) {
        return id >= 0 && id < map.count() && map[id] != -1 ? map[id] : id;
    };
    _overridesChanged();
    for (int k = 0; k < _scaleDef.realWeightOverrides.count(); ++k)
        _scaleDef.realWeightOverrides[k].markerId =
            renamed(scaleMap, _scaleDef.realWeightOverrides[k].markerId);
    for (int k = 0; k < _scaleDef.temps.count(); ++k)
        _scaleDef.temps[k].id = renamed(scaleMap, _scaleDef.temps[k].id);
    for (int k = 0; k < _scaleDef.artificialWeightOverrides.count(); ++k) {
        auto& o = _scaleDef.artificialWeightOverrides[k];
        o.markerId = renamed(firstFieldMap, o.markerId);
        o.otherMarkerId = renamed(firstFieldMap, o.otherMarkerId);
    }
    _renumberingIds.reset();
    _renumberingFirstFieldIds.reset();
}

// ---- Lookups ----

TempMarker* ProbSpecModel::findMarkerById(int scaleId) const {
    TempMarker* found = nullptr;
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (!found && m->scaleId() == scaleId)
            found = m;
    });
    return found;
}

TempMarker* ProbSpecModel::findFixedMarkerByFirstFieldId(int id) const {
    TempMarker* found = nullptr;
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (!found && m->typeCode() != kTempMarker && MarkerFirstFieldIdOf(*m) == id)
            found = m;
    });
    return found;
}

TempMarker* ProbSpecModel::findDoubleMarkerOf(const TempMarker* marker) const {
    TempMarker* found = nullptr;
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (!found && m->typeCode() == kDoubleMarker && MarkerPairOf(*m) == marker)
            found = m;
    });
    return found;
}

KtList<TempMarker*>* ProbSpecModel::markersOnBody(const KagBody* body) const {
    KtList<TempMarker*>* list = new KtList<TempMarker*>;
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (m->body == body)
            list->append(m);
    });
    return list;
}

bool ProbSpecModel::listsMarker(const TempMarker* marker) const {
    bool listed = false;
    ForEachMarker(_markers, [&](const TempMarker* m) { listed = listed || m == marker; });
    return marker && listed;
}

bool ProbSpecModel::hasMarkersOnBody(const KagBody* body) const {
    bool found = false;
    const bool root = body && body->id() == 0;
    ForEachMarker(_markers, [&](TempMarker* m) {
        if (m->body == body || (root && !m->body))
            found = true;
    });
    return found;
}

// ---- Weight overrides ----

int ProbSpecModel::_findOverridePosition(int id) const {
    const auto& overrides = _scaleDef.realWeightOverrides;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0 || _overrideIndexStale || _overrideIndexItems != overrides.items() ||
            _overrideIndexCount != overrides.count()) {
            _overrideIndex.clear();
            for (int i = 0; i < overrides.count(); ++i)
                _overrideIndex.emplace(overrides[i].markerId, i); // the first of an id wins
            _overrideIndexItems = overrides.items();
            _overrideIndexCount = overrides.count();
            _overrideIndexStale = false;
        }
        auto it = _overrideIndex.find(id);
        if (it == _overrideIndex.end())
            return -1;
        // An entry renumbered in place since the index was built: build it again.
        if (overrides[it->second].markerId == id)
            return it->second;
    }
    return -1;
}

const KhScaleDefData::RealWeightOverride_t* ProbSpecModel::findRealWeightOverride(int id) const {
    const int i = _findOverridePosition(id);
    return i < 0 ? nullptr : &_scaleDef.realWeightOverrides[i];
}

KhScaleDefData::RealWeightOverride_t* ProbSpecModel::findRealWeightOverride(int id) {
    const int i = _findOverridePosition(id);
    // The caller may change the override through the pointer.
    _overridesChanged();
    _entryIds.known = false;
    return i < 0 ? nullptr : &_scaleDef.realWeightOverrides[i];
}

KtNullable<float> ProbSpecModel::realWeightOverride(int id) const {
    const KhScaleDefData::RealWeightOverride_t* o = findRealWeightOverride(id);
    return o ? KtNullable<float>(o->weight) : KtNullable<float>();
}

void ProbSpecModel::setRealWeightOverride(const KhScaleDefData::RealWeightOverride_t& o) {
    _entryIds.known = false;
    _overridesChanged();
    _scaleDef.setRealWeightOverride(o);
}

void ProbSpecModel::addRealWeightOverride(const KhScaleDefData::RealWeightOverride_t& o) {
    _entryIds.known = false;
    _overridesChanged();
    _scaleDef.addRealWeightOverride(o);
}

void ProbSpecModel::removeRealWeightOverride(const KhScaleDefData::RealWeightOverride_t& o) {
    _entryIds.known = false;
    _overridesChanged();
    _scaleDef.removeRealWeightOverride(o);
}
