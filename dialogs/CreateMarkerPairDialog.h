// The dialog that makes the partner of a new Double or Artificial marker: a Real marker for a
// Double one, an Artificial marker for an Artificial one. The user picks the partner's body and
// whether it takes the created marker's world position ("Global Coordinates") or its local
// coordinates on its own body ("Local Coordinates"). OK places and pairs the two markers before
// the owner's OK callback runs.
//
// Ownership: the created marker stays the owner's throughout. The partner belongs to the
// dialog until OK hands it to the owner (read it with partnerMarker in the OK callback or after
// a modal run); Cancel, closing the window, a following setMarker without OK and the destructor
// delete a partner that was not handed over.
#pragma once

#include <memory>

#include "widgets/KwComboBox2.h"
#include "widgets/KwDialog.h"

class ProbSpecModel;
class TempMarker;

class CreateMarkerPairDialog : public KwDialog<CreateMarkerPairDialog> {
public:
    CreateMarkerPairDialog();
    ~CreateMarkerPairDialog() override;

    // Refills the body list, numbers the partner, shows "Global Coordinates" and then the
    // dialog.
    void show() override;
    // Places the partner and pairs the markers, then goes on to the owner's OK callback.
    int preOk() override;
    // The owner's Cancel handling, after which a partner not handed over is deleted.
    void cancelPressed() override;
    void createContents(Widget contentForm) override;

    // The model the bodies and ids come from (not owned); null lets it go.
    void setModel(ProbSpecModel* model) { _model = model; }
    ProbSpecModel* model() const { return _model; }
    // Holds the created marker (not owned) and makes its partner: a Real marker for a Double,
    // otherwise an Artificial marker without a partner of its own.
    void setMarker(TempMarker* m);
    TempMarker* marker() const { return _marker; }
    TempMarker* partnerMarker() const { return _partner; }

    KwComboBox2& comboBox() { return _comboBox; }
    Widget optionMenu() const { return _optionMenu; }
    Widget localCoordsItem() const { return _localItem; }
    Widget globalCoordsItem() const { return _globalItem; }

private:
    static void _bodySelected(KwComboBox2* comboBox, void* clientData);
    void _moveOntoSelectedBody();
    void _dropPartner();

    KwComboBox2 _comboBox;
    ProbSpecModel* _model;
    TempMarker* _marker;  // the owner's
    // The partner, the dialog's until OK hands it over; _partner still names it afterwards.
    std::unique_ptr<TempMarker> _ownedPartner;
    TempMarker* _partner;
    Widget _optionMenu;
    Widget _localItem;
    Widget _globalItem;
};
