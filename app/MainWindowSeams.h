// What the main window needs of the tabbed editor, the marker-pair dialog and the cameras
// dialog, as small interfaces with plain stand-ins: the main window runs against these until
// those parts are joined to it, and the stand-ins keep the model right meanwhile (a marker
// the stand-in editor adds or removes goes into or out of the model alone).
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtNullable.h"

class KagBody;
class ProbSpecModel;
class TempMarker;

// The editor widget as the main window drives it.
class MainWindowEditor {
public:
    virtual ~MainWindowEditor() = default;
    // Builds the editor's tabs in the parent form under the name, attached left, right and
    // bottom to the form and at the top to the widget above, and shows them.
    virtual void buildTabs(Widget parent, const char* name, Widget above) = 0;
    virtual void setModel(ProbSpecModel* model) = 0;
    virtual void markAllListsDirty() = 0;
    virtual bool hasSelectedBody() const = 0;
    virtual void setSelectedBody(int bodyId) = 0;
    virtual void clearSelectedBody() = 0;
    // Adds the marker to the model and the lists.
    virtual void addMarker(TempMarker* marker, const KtNullable<float>& realWeight) = 0;
    // Takes the marker out of the model and the lists (it is not destroyed).
    virtual void removeMarker(TempMarker* marker) = 0;
    virtual void selectInList(TempMarker* marker) = 0;
};

// The editor until the tabbed one is joined: an empty form, and the model changes alone.
class PlainMainWindowEditor : public MainWindowEditor {
public:
    void buildTabs(Widget parent, const char* name, Widget above) override;
    void setModel(ProbSpecModel* model) override { _model = model; }
    void markAllListsDirty() override {}
    bool hasSelectedBody() const override { return _selectedBody >= 0; }
    void setSelectedBody(int bodyId) override { _selectedBody = bodyId; }
    void clearSelectedBody() override { _selectedBody = -1; }
    void addMarker(TempMarker* marker, const KtNullable<float>& realWeight) override;
    void removeMarker(TempMarker* marker) override;
    void selectInList(TempMarker*) override {}
    Widget form() const { return _form; }
    int selectedBody() const { return _selectedBody; }

private:
    ProbSpecModel* _model = nullptr;
    Widget _form = nullptr;
    int _selectedBody = -1;
};

// The dialog that makes the partner of a new Double or Artificial marker. The main window
// hands it the model and the first marker; the dialog answers through the two functions.
class MarkerPairPort {
public:
    using Answer = void (*)(void* client);
    virtual ~MarkerPairPort() = default;
    virtual void setModel(ProbSpecModel* model) = 0;
    // Shows the dialog for the marker; OK calls accepted, Cancel cancelled, with the client.
    virtual void start(Widget parent, TempMarker* marker, Answer accepted, Answer cancelled,
                       void* client) = 0;
    virtual TempMarker* marker() const = 0;
    // The partner the dialog built (the receiver owns it).
    virtual TempMarker* partnerMarker() = 0;
    virtual void hide() = 0;
};

// Until the pair dialog is joined: no dialog, the first marker stays alone.
class NoMarkerPairPort : public MarkerPairPort {
public:
    void setModel(ProbSpecModel*) override {}
    void start(Widget, TempMarker*, Answer, Answer, void*) override {}
    TempMarker* marker() const override { return nullptr; }
    TempMarker* partnerMarker() override { return nullptr; }
    void hide() override {}
};

// The cameras dialog: the number of cameras it shows.
class CamerasPort {
public:
    virtual ~CamerasPort() = default;
    virtual void create(Widget parent, const char* name, const char* title) = 0;
    virtual void setNumberOfCameras(int n) = 0;
    virtual int numberOfCameras() const = 0;
};

// Until the cameras dialog is joined: the number kept, no widgets.
class PlainCamerasPort : public CamerasPort {
public:
    void create(Widget, const char*, const char*) override {}
    void setNumberOfCameras(int n) override { _n = n; }
    int numberOfCameras() const override { return _n; }

private:
    int _n = 0;
};
