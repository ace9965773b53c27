// The menus of the 3D view's menu bar after "File": "Selected Body", "Marker", "Preferences"
// and the unmapped "Hidden" menu that carries the Ctrl+S accelerator; the radio groups of the
// Marker menu, the six body-relation buttons and the re-syncing of the Preferences toggles.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>
#include <vector>

#include "scene/KagScene.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "widgets/MotifMenu.h"

class KwArgList;

namespace MotifThreeDViewWidgetsDetails {

// What the menus ask of the scene.
class SceneManipInterface {
public:
    virtual ~SceneManipInterface() = default;
    virtual bool isMayaViewManipulation() = 0;
    virtual bool isPerspective() = 0;
};

struct MotifToggleButtonCallback {
    XtCallbackProc callback = nullptr;
    XtPointer clientData = nullptr;
};

} // namespace MotifThreeDViewWidgetsDetails

// The menu prototypes of the bar in bar order; `base` is the position of "Selected Body".
class ViewMenuBar {
public:
    ViewMenuBar() = default;
    ViewMenuBar(const ViewMenuBar&) = delete;
    ViewMenuBar& operator=(const ViewMenuBar&) = delete;
    ~ViewMenuBar() { clear(); }

    // Appends a copy; created at once when the bar exists.
    void addMenu(const MotifPulldownMenu& menu);
    void create(Widget parent, const char* name, const KwArgList& args);
    void manage();
    void clear();
    int count() const { return int(menus.size()); }
    MotifPulldownMenu* menuAt(int position) const;
    MotifPulldownMenu* menuTitled(const char* title) const;

    Widget bar = nullptr;
    std::vector<std::unique_ptr<MotifPulldownMenu>> menus;
    int base = 0;
};

struct ToggleParams {
    KtStr name;
    KtStr label;
    XtCallbackProc callback = nullptr;
    XtPointer clientData = nullptr;
};

// Toggles of which exactly one stays set: setting one unsets the others, and unsetting the set
// one sets it again, so that its callback runs once more. Each label reads "Create <label>s".
class RadioGroup : public MotifMenuWidget {
public:
    RadioGroup(const KtStr& title, const KtStr& name) : MotifMenuWidget(name, title, 0) {}
    void add(const ToggleParams& params) { descriptions.append(params); }
    void create(Widget parent) override;
    MotifMenuWidget* clone() const override { return new RadioGroup(*this); }

    KtDArray<ToggleParams> descriptions;
    KtDArray<Widget> toggles;
    KtDArray<MotifThreeDViewWidgetsDetails::MotifToggleButtonCallback> callbacks;

private:
    static void _changed(Widget w, XtPointer group, XtPointer call);
    static void _destroyed(Widget w, XtPointer group, XtPointer call);
};

// The six relation buttons of the Selected Body menu, with their accelerators.
class KauBodyRelationButtonUtil {
public:
    struct Spec {
        KtStr label;
        KtStr accelerator;
        KagScene::Relation relation;
    };
    using Handler = void (*)(void* view, KagScene::Relation relation);
    static KtDArray<Spec> specs();
    // One push button per spec; each activation calls the handler with (view, code).
    static void addButtons(MotifPulldownMenu& menu, Handler handler, void* view);
};

// The (function, view) pairs of every item, in menu order.
struct ViewMenuCallbacks {
    struct Item {
        XtCallbackProc function = nullptr;
        XtPointer view = nullptr;
    };
    Item unselect, hide, hideToRoot, hideWithDescendants, hideAllOthers, displayAxes;
    KauBodyRelationButtonUtil::Handler relation = nullptr;
    void* relationView = nullptr;
    Item xyzCreate, rendering, markerRadius, backgroundColor, axes, perspective,
        hideMarkersWithBody, mayaViewManipulation, idNone, idScale, idFirstField, typeTemp,
        typeReal, typeDouble, typeArtificial, byLinePoint, onGeoSurface, aimAtSelectedBody;
};

Widget buildViewMenus(ViewMenuBar& bar, Widget form,
                      MotifThreeDViewWidgetsDetails::SceneManipInterface& scene,
                      const ViewMenuCallbacks& callbacks);
MotifMenuWidget* preferencesItem(const ViewMenuBar& bar, int index);
void syncPerspectiveToggle(const ViewMenuBar& bar,
                           MotifThreeDViewWidgetsDetails::SceneManipInterface& scene);
void syncMayaToggle(const ViewMenuBar& bar,
                    MotifThreeDViewWidgetsDetails::SceneManipInterface& scene);
