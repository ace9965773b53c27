// What the main window needs of the tabbed editor, the marker-pair dialog and the cameras
// dialog, as small interfaces, with their real implementations and a plain stand-in editor
// for tests of the main window alone (a marker it adds or removes goes into or out of the
// model alone).
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "toolkit/KtNullable.h"

class KagBody;
class MotifTextInfoWidget;
class TextInfoWidgetCallback;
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
    // After the model's mapping was replaced: by default the same as markAllListsDirty.
    virtual void mappingChanged(bool membersChanged) {
        (void)membersChanged;
        markAllListsDirty();
    }
    virtual bool hasSelectedBody() const = 0;
    virtual void setSelectedBody(int bodyId) = 0;
    virtual void clearSelectedBody() = 0;
    // Adds the marker to the model and the lists.
    virtual void addMarker(TempMarker* marker, const KtNullable<float>& realWeight) = 0;
    // Takes the marker out of the model and the lists (it is not destroyed).
    virtual void removeMarker(TempMarker* marker) = 0;
    virtual void selectInList(TempMarker* marker) = 0;
    // Where the editor sends its notifications (the main window); not owned.
    virtual void setNotificationTarget(TextInfoWidgetCallback*) {}
    // Before system variables are renumbered: closes the dialogs that hold variable ids.
    virtual void closeSysVarIdDialogs() {}
};

// The tabbed editor with its seven lists, the editor of the program.
class TabbedMainWindowEditor : public MainWindowEditor {
public:
    TabbedMainWindowEditor();
    ~TabbedMainWindowEditor() override;
    void buildTabs(Widget parent, const char* name, Widget above) override;
    void setModel(ProbSpecModel* model) override;
    void markAllListsDirty() override;
    void mappingChanged(bool membersChanged) override;
    bool hasSelectedBody() const override;
    void setSelectedBody(int bodyId) override;
    void clearSelectedBody() override;
    void addMarker(TempMarker* marker, const KtNullable<float>& realWeight) override;
    void removeMarker(TempMarker* marker) override;
    void selectInList(TempMarker* marker) override;
    void setNotificationTarget(TextInfoWidgetCallback* target) override;
    void closeSysVarIdDialogs() override;
    MotifTextInfoWidget& widget() { return *_widget; }

private:
    std::unique_ptr<MotifTextInfoWidget> _widget;
};

// A stand-in editor for tests of the main window alone: an empty form, and the model changes
// alone.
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

// The marker-pair dialog of the dialogs folder behind the port.
class MotifMarkerPairPort : public MarkerPairPort {
public:
    MotifMarkerPairPort();
    ~MotifMarkerPairPort() override;
    void setModel(ProbSpecModel* model) override;
    void start(Widget parent, TempMarker* marker, Answer accepted, Answer cancelled,
               void* client) override;
    TempMarker* marker() const override;
    TempMarker* partnerMarker() override;
    void hide() override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

// A stand-in without a dialog: the first marker stays alone.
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
    using Accepted = void (*)(void* client);
    // The function OK calls (after the dialog's own check), set before create.
    virtual void setAccepted(Accepted, void*) {}
    virtual void create(Widget parent, const char* name, const char* title) = 0;
    virtual void setNumberOfCameras(int n) = 0;
    virtual int numberOfCameras() const = 0;
    virtual void show() {}
    virtual void hide() {}
};

// A stand-in without widgets: the number kept.
class PlainCamerasPort : public CamerasPort {
public:
    void create(Widget, const char*, const char*) override {}
    void setNumberOfCameras(int n) override { _n = n; }
    int numberOfCameras() const override { return _n; }

private:
    int _n = 0;
};

// The cameras dialog of the dialogs folder behind the port.
class MotifCamerasPort : public CamerasPort {
public:
    MotifCamerasPort();
    ~MotifCamerasPort() override;
    void setAccepted(Accepted accepted, void* client) override;
    void create(Widget parent, const char* name, const char* title) override;
    void setNumberOfCameras(int n) override;
    int numberOfCameras() const override;
    void show() override;
    void hide() override;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};
