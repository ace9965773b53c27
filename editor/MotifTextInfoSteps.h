// The problem-specification editor's steps for combination terms and markers: the two halves
// of appending a term to a transform driven by a linear combination, and the steps that move a
// marker between the model and the marker dialog. The editor widget forwards its commands
// here; the steps reach the main window, the marker dialog and the editor's own add-marker and
// term-dialog operations through the interfaces and callbacks below.
#pragma once

#include <functional>

#include "editor/SysVar.h"
#include "toolkit/KtNullable.h"

class KaUnlockedTransform;
class KtMessageList;
class MotifTFLinCombItem;
class ProbSpecModel;
class TempMarker;

// The main window's notifications about markers.
class MarkerNotifications {
public:
    // A marker or null.
    virtual void setCurrentMarker(TempMarker* marker) = 0;
    virtual void markerChanged(TempMarker* marker) = 0;

protected:
    ~MarkerNotifications() = default;
};

// The three operations of the create-marker dialog the steps use.
class MarkerDialogOperations {
public:
    // Loads the marker into the dialog with its optional weight.
    virtual void setMarker(TempMarker* marker, const KtNullable<float>& weight) = 0;
    // The dialog's marker, its optional weight filled in.
    virtual TempMarker* marker(KtNullable<float>* weight) = 0;
    // Deletes the dialog's marker (and an artificial marker's pair).
    virtual void deleteMarker() = 0;

protected:
    ~MarkerDialogOperations() = default;
};

// What the marker dialog's OK half does with the dialog's marker.
enum MarkerDialogMode : int { kCreateFromDialog = 0, kEditFromDialog = 1 };

class MotifTextInfoSteps {
public:
    // The editor's add-marker operation: the model takes the marker, the lists are marked dirty.
    typedef std::function<void(TempMarker* marker, const KtNullable<float>& weight)> AddMarker;
    // The editor's remove-marker operation: the model lets the marker go (the caller owns it
    // again), the lists are marked dirty.
    typedef std::function<void(TempMarker* marker)> RemoveMarker;
    // The editor's term dialog, given a copy of the variables and the id to preselect.
    typedef std::function<void(const SysVarList& vars, int id)> ShowTermDialog;

    MotifTextInfoSteps(AddMarker addMarker, ShowTermDialog showTermDialog,
                       RemoveMarker removeMarker = nullptr)
        : _addMarker(std::move(addMarker)), _removeMarker(std::move(removeMarker)),
          _showTermDialog(std::move(showTermDialog)) {}

    void setModel(ProbSpecModel* model) { _model = model; }
    ProbSpecModel* model() const { return _model; }

    // Offers the existing variables and one new one (the first free id); the model is not
    // changed.
    void appendTerm(MotifTFLinCombItem* row);
    // Creates the variable when the id is new (described after the transform), then appends
    // the term to the combination.
    void addTermToTransform(KaUnlockedTransform* combination, int bodyIndex, int sysVarId,
                            float coefficient);
    void loadNewMarker(MarkerDialogOperations* dialog, TempMarker* marker);
    void loadMarker(MarkerDialogOperations* dialog, TempMarker* marker);
    void loadMarkerCopy(MarkerDialogOperations* dialog, TempMarker* source, TempMarker* copy);
    // kCreateFromDialog adds a copy of the dialog's marker as a new marker (an artificial one
    // with a copy of its partner under ids of its own), kEditFromDialog adds a copy that keeps
    // the marker's ids and partner. The dialog keeps its own marker, which the caller deletes
    // through the dialog. The copy the model took, or null when it took none: without a
    // dialog marker, or when no id is left for the partner (the message is then on the list,
    // the default list when none is given, and the model is as before).
    TempMarker* applyMarkerDialog(MarkerDialogOperations* dialog, MarkerNotifications* callback,
                                  int mode, ProbSpecModel* model,
                                  KtMessageList* messages = nullptr);

private:
    ProbSpecModel* _model = nullptr;
    AddMarker _addMarker;
    RemoveMarker _removeMarker;
    ShowTermDialog _showTermDialog;
};
