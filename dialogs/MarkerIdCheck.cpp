/*
 * Decides whether a typed marker ID fits among the existing markers and words the refusal if not.
 * MarkersAround first supplies the list to judge against, leaving out the marker being edited;
 * MarkerIdRefusal() then works out the bounds from that list.
 */
#include "dialogs/MarkerIdCheck.h"

#include <vector>

#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"

MarkersAround::MarkersAround(const KtList<TempMarker*>& markers, const TempMarker* marker)
    : _markers(&markers), _copied(false) {
    bool listed = false;
    ForEachMarker(markers, [&](const TempMarker* m) { listed = listed || m == marker; });
    // An unlisted marker needs no copies: list() gives the caller's own list, which must outlive
    // this object.
    if (!listed)
        return;
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m != marker)
            if (std::unique_ptr<TempMarker> copy{CloneMarker(*m)}) {
                _copies.append(copy.get());
                _ownedCopies.push_back(std::move(copy));
            }
    });
    // The shift works on the copies, so the model's markers keep their ids.
    ProbSpecModel::shiftMarkerIds(marker, _copies, -1);
    _copied = true;
}

MarkersAround::~MarkersAround() = default;

int LowestUnusedScaleId(const KtList<TempMarker*>& markers) {
    // One extra slot lets an ID index the vector directly.
    std::vector<bool> used(kHighestMarkerId + 1, false);
    ForEachMarker(markers, [&](const TempMarker* m) {
        if (m && m->scaleId() > 0 && m->scaleId() <= kHighestMarkerId)
            used[m->scaleId()] = true;
    });
    for (int id = 1; id <= kHighestMarkerId; ++id)
        if (!used[id])
            return id;
    return -1;
}

namespace {

KtStr refusal(const char* relation, int bound) {
    KtStr message;
    message.format("The ID must be %s equal to %d", relation, bound);
    return message;
}

} // namespace

KtStr MarkerIdRefusal(const KtList<TempMarker*>& markers, int typeCode, int id) {
    if (typeCode == kTempMarker) {
        // With 1, 2 and 4 held the bound is 3, so 5 is refused.
        const int b = LowestUnusedScaleId(markers);
        if (b == -1 || id > b)
            return refusal(b == 1 ? "" : "less than or", b);
        return KtStr();
    }
    // The First Field IDs run kind after kind: Real, then Double, then Artificial, so the
    // kind before this one by type code bounds it from below.
    const int c = NextFreeMarkerId(markers, typeCode);
    const int d = typeCode == kRealMarker ? 0 : NextFreeMarkerId(markers, typeCode - 1);
    // With d = 5 and c = 8, the IDs 5 to 8 pass.
    if (id > c)
        return refusal(c == 1 || c == d ? "" : "less than or", c);
    if (id < d)
        return refusal(d == c ? "" : "greater than or", d);
    return KtStr();
}
