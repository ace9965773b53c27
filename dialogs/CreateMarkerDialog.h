// The create-marker dialog, where the user gives a marker its kind, ID, weight, position and,
// for the paired kinds, its partner. One class serves the editor (create and edit mode) and the
// 3D view (create mode). The owner makes the marker, hands it in with setMarker and takes it
// back after OK: the dialog works on that one held marker, changes it in place on OK, and
// replaces it by a new object when the user picks another kind (the owner disposes of the
// previous one from its typeChanged callback).
//
// CreateMarkerDialog is the toolkit-independent part: the held marker, the model and the
// optional scaling weight that travels with the marker. MotifCreateMarkerDialog builds the
// widgets, shows the marker, follows the user's edits and checks OK.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "toolkit/KtNullable.h"
#include "widgets/KwComboBox2.h"
#include "widgets/KwDialog.h"
#include "widgets/KwLayout.h"

class KagBody;
class ProbSpecModel;
class TempMarker;

class CreateMarkerDialog {
public:
    // Empties the fields, holds m (not owned), shows its kind, stores the scaling weight (a
    // Real marker's weight override or a Temp marker's own weight, or null) and fills the
    // fields from m.
    void setMarker(TempMarker* m, const KtNullable<float>& scalingWeight);
    // The held marker; the stored scaling weight goes to out. The dialog keeps the marker.
    TempMarker* marker(KtNullable<float>& scalingWeight) const;
    // Deletes the held marker (an Artificial marker's partner first) and forgets it. For the
    // create mode's owners, after Cancel and after OK once the model has a copy; a marker of
    // the model held in edit mode is never deleted this way.
    void deleteMarker();

    virtual void showMarkerType(TempMarker* m) = 0;
    virtual void fillFields(TempMarker* m) = 0;
    virtual void clearFields() = 0;

protected:
    CreateMarkerDialog() = default;
    // Not virtual: the dialog is never deleted through this interface.
    ~CreateMarkerDialog() = default;

    TempMarker* _marker = nullptr;  // the owner's
    ProbSpecModel* _model = nullptr; // not owned
    KtNullable<float> _scalingWeight;
};

class MotifCreateMarkerDialog : public CreateMarkerDialog,
                                public KwDialog<MotifCreateMarkerDialog> {
public:
    enum Mode { CreateMode = 0, EditMode = 1 };

    explicit MotifCreateMarkerDialog(Mode mode);
    ~MotifCreateMarkerDialog() override;

    // Sets the "Use " menu of the Artificial partner back to "Global Coordinates", then shows
    // the dialog.
    void show() override;
    void createContents(Widget contentForm) override;
    // OK's check: builds a complete marker of the held marker's kind from it and the fields,
    // copies it into the held marker and lets OK go on; any failure is shown in a message
    // box, changes nothing and keeps the dialog open. It runs before the owner's OK callback,
    // in a modeless use and in a modal run alike.
    int preOk() override;

    // The model the bodies, the partner list and the numbering come from (not owned); null
    // lets it go. Another model empties the three lists, whose entries point into the old one.
    void setModel(ProbSpecModel* model);
    ProbSpecModel* model() const { return _model; }
    // Called after Return in a coordinate field set the held marker's position, and after a
    // kind change replaced the held marker; both get the framework's user data.
    void setPositionChangedCallback(Callback callback) { _positionChanged = callback; }
    void setTypeChangedCallback(Callback callback) { _typeChanged = callback; }

    void showMarkerType(TempMarker* m) override;
    void fillFields(TempMarker* m) override;
    void clearFields() override;

    Mode mode() const { return _mode; }
    // The Scale ID and First Field ID the held marker had when OK last changed it: the ids a
    // marker edited in the model was numbered under until then.
    int scaleIdBeforeOk() const { return _scaleIdBeforeOk; }
    int firstFieldIdBeforeOk() const { return _firstFieldIdBeforeOk; }
    // 0 Real, 1 Double, 2 Artificial, 3 Temp: the kind menu's button in create mode, the
    // stored kind in edit mode.
    int currentKind() const;

    // The widgets, for the owners and the tests; null until createContents.
    Widget kindMenu() const { return _kindMenu; }
    Widget kindButton(int typeCode) const { return _kindButtons[typeCode]; }
    Widget descriptionLabel() const { return _description; }
    Widget idsFrame() const { return _idsFrame; }
    Widget scaleTextField() const { return _scaleField; }
    Widget weightFrame() const { return _weightFrame; }
    Widget weightTextField() const { return _weightField; }
    Widget coordinatesFrame() const { return _coordinatesFrame; }
    Widget relativeToForm() const { return _relativeToForm; }
    Widget coordinateField(int axis) const { return _coordinateFields[axis]; }
    Widget artificialFrame() const { return _artificialFrame; }
    Widget useMenu() const { return _useMenu; }
    Widget localCoordsItem() const { return _localItem; }
    Widget globalCoordsItem() const { return _globalItem; }
    Widget doubleFrame() const { return _doubleFrame; }
    KwComboBox2& bodiesComboBox() { return _bodies; }
    KwComboBox2& artificialBodiesComboBox() { return _artificialBodies; }
    KwComboBox2& doublePartnersComboBox() { return _doublePartners; }

private:
    void _kindChosen(XtPointer clientData, XtPointer callData);
    void _positionEntered(XtPointer clientData, XtPointer callData);
    void _showGroupsFor(int kind);
    void _applyDoubleRule(int kind);
    void _showIdOf(const TempMarker& m);
    bool _readPosition(KtPoint* p);
    // The selected body when it is still a problem-definition body of the model; false (with
    // the lists refilled and a message shown) when it is not.
    bool _selectedBody(KwComboBox2& comboBox, KagBody** body);
    // The complete marker OK would store; null after a failure was shown.
    std::unique_ptr<TempMarker> _buildResult(int kind);

    const Mode _mode;
    int _storedKind;
    int _scaleIdBeforeOk = 0;
    int _firstFieldIdBeforeOk = 0;
    Callback _positionChanged;
    Callback _typeChanged;

    Widget _kindMenu;
    Widget _kindButtons[4]; // by type code
    Widget _description;
    Widget _idsFrame;
    Widget _scaleField;
    Widget _weightFrame;
    Widget _weightField;
    Widget _coordinatesFrame;
    Widget _relativeToForm;
    Widget _coordinateFields[3];
    Widget _artificialFrame;
    Widget _useMenu;
    Widget _localItem;
    Widget _globalItem;
    Widget _doubleFrame;
    KwSpringBox _springBox;
    KwComboBox2 _bodies;
    KwComboBox2 _artificialBodies;
    KwComboBox2 _doublePartners;
};
