/*
 * Makes markers and hands them to the model, with ids taken before each insertion. A marker is
 * held by a unique_ptr until just before it is inserted, so a failure up to then destroys it
 * without touching the model. An artificial marker's partner is numbered only once the marker
 * itself is in, which is why a failure there has to undo the first insertion.
 */
#include "editor/MarkerMaking.h"

#include "editor/ProbSpecModel.h"
#include "toolkit/KtMessageList.h"

std::unique_ptr<TempMarker> NewMarkerOfKind(int kind) {
    switch (kind) {
    case kRealMarker: return std::make_unique<RealMarker>();
    case kDoubleMarker: return std::make_unique<DoubleMarker>();
    case kArtificialMarker: return std::make_unique<ArtificialMarker>();
    default: return std::make_unique<TempMarker>();
    }
}

bool NumberNewMarker(const ProbSpecModel& model, TempMarker& marker, KtMessageList* messages) {
    KtMessageList* list = KtListOrDefault(messages);
    // A caller who wants the default list needs no moving of messages, as the model already
    // reports there.
    if (list == &KtDefaultMessageList)
        return model.numberNewMarker(&marker);
    // The model reports to the default list: its message moves to the caller's list, and the
    // default list is left as it was.
    const KtMessageList before(KtDefaultMessageList);
    if (model.numberNewMarker(&marker))
        return true;
    list->addError(KtDefaultMessageList.first()->text());
    KtDefaultMessageList = before;
    return false;
}

std::unique_ptr<TempMarker> MakeNewMarker(const ProbSpecModel& model, int kind,
                                          const NewMarkerPlace& place, KtMessageList* messages) {
    std::unique_ptr<TempMarker> marker = NewMarkerOfKind(kind);
    // Binding also makes the body a Temp marker's reference body.
    marker->setBody(place.body);
    if (place.world.isNull)
        marker->setLocalPosition(KtPoint(0, 0, 0));
    else
        marker->setWorldPosition(place.world.value);
    // Asks the made object and not the kind, since a code outside the four kinds also yields a
    // plain TempMarker.
    if (marker->typeCode() == kTempMarker && !place.tempWeight.isNull)
        marker->weight = place.tempWeight.value;
    if (!NumberNewMarker(model, *marker, messages))
        return nullptr;
    return marker;
}

namespace {

void insert(ProbSpecModel& model, const MarkerInsertion& through, TempMarker* marker,
            const KtNullable<float>& weight) {
    if (through.add)
        through.add(marker, weight);
    else
        model.addMarker(marker, weight);
}

} // namespace

bool AddNewMarker(ProbSpecModel& model, std::unique_ptr<TempMarker> marker,
                  const KtNullable<float>& weight, KtMessageList* messages,
                  const MarkerInsertion& through) {
    if (!marker)
        return false;
    // Held here from the start, so that the return after a failed numbering destroys the partner
    // too; null for an artificial marker without one, which then goes in alone.
    std::unique_ptr<TempMarker> partner(marker->isArtificial() ? MarkerPairOf(*marker) : nullptr);
    TempMarker* added = marker.release(); // the model's now
    insert(model, through, added, weight);
    if (!partner)
        return true;
    // The partner's ids come after the marker's, so it is numbered with the marker in the model.
    if (!NumberNewMarker(model, *partner, messages)) {
        // The marker leaves the model before takenBack destroys it; the other way round the model
        // would hold a dangling pointer.
        if (through.remove)
            through.remove(added);
        else
            model.removeMarker(added);
        const std::unique_ptr<TempMarker> takenBack(added);
        return false;
    }
    // Both links are set before the partner goes in, so the insertion already sees a complete
    // pair.
    SetMarkerPair(*added, partner.get());
    SetMarkerPair(*partner, added);
    insert(model, through, partner.release(), weight);
    return true;
}

bool AddPartnerMarker(ProbSpecModel& model, std::unique_ptr<TempMarker> partner,
                      KtMessageList* messages, const MarkerInsertion& through) {
    // A null partner gives false without a message.
    if (!partner || !NumberNewMarker(model, *partner, messages))
        return false;
    insert(model, through, partner.release(), KtNullable<float>());
    return true;
}
