// The groups of controls around the 3D view's scene: the icon bar at its left (unhide all, aim
// at the current marker, the selected body or the root bodies, and the "Repos\nMarker" toggle),
// the panel naming the selected body, and the Skin and Bones toggles.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtStr.h"

class KagwSceneManip;
class KagSceneManip;
class KwArgList;
class KwItemBubble;
class ProbSpecModel;

class IconBar {
public:
    using EnableQuery = bool (*)(void* userData);
    using AimPoint = void (*)(void* userData);

    IconBar() = default;
    IconBar(const IconBar&) = delete;
    IconBar& operator=(const IconBar&) = delete;

    void build(Widget parent, const char* name, const KwArgList& args);
    void setScene(KagwSceneManip* scene) {
        _scene = scene;
        update();
    }
    void setEnableQuery(EnableQuery query, void* userData) { _enable = {query, userData}; }
    // Whether the current marker may be moved by a placed point, on top of the enable query;
    // without it the enable query alone decides.
    void setRepositionQuery(EnableQuery query, void* userData) { _reposition = {query, userData}; }
    void setAimPoint(AimPoint callback, void* userData) { _aim = {callback, userData}; }
    void update();
    bool isRepositionOn() const;
    void setRepositionOn(bool on);
    void manage();
    void unmanage();

    Widget frame = nullptr;
    Widget unhideAllButton = nullptr, aimAtMarkerButton = nullptr, aimAtBodyButton = nullptr,
           aimAtRootButton = nullptr, repositionToggle = nullptr;

    // The buttons' actions.
    void unhideAll();
    void aimAtSelectedMarker();
    void aimAtSelectedBody();
    void aimAtRootBody();

private:
    static void _pressed(Widget w, XtPointer data, XtPointer call);
    static void _bubbleDestroyed(Widget w, XtPointer data, XtPointer call);

    KagwSceneManip* _scene = nullptr; // not owned
    struct {
        EnableQuery function = nullptr;
        void* userData = nullptr;
    } _enable;
    struct {
        EnableQuery function = nullptr;
        void* userData = nullptr;
    } _reposition;
    struct {
        AimPoint function = nullptr;
        void* userData = nullptr;
    } _aim;
};

// Text shown while no body is selected.
extern const char* const NoSelectionText;

class SelectedBodyPanel {
public:
    SelectedBodyPanel() = default;
    SelectedBodyPanel(const SelectedBodyPanel&) = delete;
    SelectedBodyPanel& operator=(const SelectedBodyPanel&) = delete;

    void build(Widget parent, const char* name, const KwArgList& args);
    void setScene(KagSceneManip* scene) {
        _scene = scene;
        update();
    }
    void setModel(ProbSpecModel* model) { _model = model; }
    void update();
    // The text the value label shows.
    KtStr text() const;
    void manage();
    void unmanage();

    Widget form = nullptr, valueLabel = nullptr;

private:
    KagSceneManip* _scene = nullptr; // not owned
    ProbSpecModel* _model = nullptr; // not owned
};

class SceneFlagToggle {
public:
    using Callback = void (*)(SceneFlagToggle* toggle, void* userData);
    enum Flag { kSkin, kBones };

    explicit SceneFlagToggle(Flag flag) : _flag(flag) {}
    SceneFlagToggle(const SceneFlagToggle&) = delete;
    SceneFlagToggle& operator=(const SceneFlagToggle&) = delete;

    void build(Widget parent, const char* name, const KwArgList& args);
    void setScene(KagwSceneManip* scene) {
        _scene = scene;
        update();
    }
    void setCallback(Callback callback, void* userData) { _client = {callback, userData}; }
    void update();
    // Sets the toggle with notification, so that the scene follows.
    void setState(bool on);
    bool state() const;
    void manage();
    void unmanage();

    Widget toggle = nullptr;

private:
    static void _changed(Widget w, XtPointer data, XtPointer call);

    Flag _flag;
    KagwSceneManip* _scene = nullptr; // not owned
    struct {
        Callback function = nullptr;
        void* userData = nullptr;
    } _client;
};
