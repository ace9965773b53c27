// The ID check of the create-marker dialog: the bounds a typed ID must keep for each marker
// kind over the markers it is numbered among, with the message that names the bound it
// passed, and those markers as the dialog sees them while it edits one of the model's own.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class TempMarker;

// The markers a marker is numbered among: the list itself when the marker is not in it;
// otherwise copies of the others with their ids closed up as taking the marker out of the
// model would leave them, so that a marker edited in place is checked as if it were out.
class MarkersAround {
public:
    MarkersAround(const KtList<TempMarker*>& markers, const TempMarker* marker);
    ~MarkersAround();
    MarkersAround(const MarkersAround&) = delete;
    MarkersAround& operator=(const MarkersAround&) = delete;

    const KtList<TempMarker*>& list() const { return _copied ? _copies : *_markers; }

private:
    const KtList<TempMarker*>* _markers; // not owned
    std::vector<std::unique_ptr<TempMarker>> _ownedCopies;
    KtList<TempMarker*> _copies; // the owned copies, in their order, as list() gives them
    bool _copied;
};

// The lowest Scale ID from 1 to 999 that no marker of the list holds (0 counts as none); -1
// when all are held.
int LowestUnusedScaleId(const KtList<TempMarker*>& markers);

// A null string when a marker of the type code may take the ID among the markers, otherwise
// the message "The ID must be %s equal to %d" naming the bound it passed ("less than or",
// "greater than or" or nothing between "be" and "equal").
// Temp: at most the lowest unused Scale ID. Real, Double, Artificial: from the next free First
// Field ID of the kind before it (none for Real) to the next free one of its own kind.
KtStr MarkerIdRefusal(const KtList<TempMarker*>& markers, int typeCode, int id);
