// Making a marker, the one way every window does it: a marker of the chosen kind on its body, at
// the body's origin or at a world point, numbered by the model; a Temp marker's reference body
// and weight; and putting a new marker into the model with an artificial marker's partner under
// ids of its own. When no id of the kind is left nothing is made or added and the model's
// message is on the caller's list, for the window to show.
#pragma once

#include <functional>
#include <memory>

#include "editor/TempMarker.h"
#include "math/KtPoint.h"
#include "toolkit/KtNullable.h"

class KagBody;
class KtMessageList;
class ProbSpecModel;

// A default-made marker of the kind (an artificial one without partner); Temp for a code
// outside the four kinds.
std::unique_ptr<TempMarker> NewMarkerOfKind(int kind);

// The weight of a Temp marker placed at a point of the 3D view, instead of the default.
constexpr float kPlacedTempMarkerWeight = 10.0f;

// Where a new marker goes and what a new Temp marker starts with.
struct NewMarkerPlace {
    KagBody* body = nullptr; // not owned; null: global
    // The world point the marker is placed at; without one it sits at the body's origin.
    KtNullable<KtPoint> world;
    // A Temp marker's weight, when given; otherwise the default. Its reference body is the
    // body it is made on.
    KtNullable<float> tempWeight;
};

// The marker of the kind at the place, with the ids the model gives it; null when no id of the
// kind is left, the model's message then on the list (the default list when none is given).
std::unique_ptr<TempMarker> MakeNewMarker(const ProbSpecModel& model, int kind,
                                          const NewMarkerPlace& place,
                                          KtMessageList* messages = nullptr);

// Gives a marker about to be added (a copy, a partner) the model's next ids of its kind; false
// when none is left, the marker unchanged and the message on the list.
bool NumberNewMarker(const ProbSpecModel& model, TempMarker& marker,
                     KtMessageList* messages = nullptr);

// How a window puts a marker into the model and takes it out again, its lists following; the
// model's own addMarker and removeMarker where a way is not given.
struct MarkerInsertion {
    std::function<void(TempMarker* marker, const KtNullable<float>& weight)> add;
    std::function<void(TempMarker* marker)> remove;
};

// Puts a new marker with its optional weight into the model. An artificial marker comes with
// its partner, not the model's yet, which it owns until then: the partner gets ids of its own
// and the same weight and goes in after it, the two pointing at each other. When no id is left
// for the partner neither stays: the marker is taken out again, both are destroyed, the
// message is on the list and false comes back. Otherwise the model owns both.
bool AddNewMarker(ProbSpecModel& model, std::unique_ptr<TempMarker> marker,
                  const KtNullable<float>& weight, KtMessageList* messages = nullptr,
                  const MarkerInsertion& through = MarkerInsertion());

// Puts the partner a paired marker of the model was given afterwards into the model under ids
// of its own, without a weight; when none is left the partner is destroyed, the message is on
// the list and false comes back.
bool AddPartnerMarker(ProbSpecModel& model, std::unique_ptr<TempMarker> partner,
                      KtMessageList* messages = nullptr,
                      const MarkerInsertion& through = MarkerInsertion());
