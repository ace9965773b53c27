/*
 * Assembles the 3D view's pulldown menus as local prototypes, turns them into Motif widgets and
 * gives their toggles a starting state. The bar keeps clones of the prototypes, so widgets have to
 * be reached through the bar and not through the locals. The order is fixed: add the menus, create
 * the bar, set the toggles, then manage it. Afterwards the two sync functions copy scene state
 * into Preferences toggles, which they find by menu title and entry position.
 */
#include "view3d/ViewMenus.h"

#include <Xm/RowColumn.h>
#include <Xm/ToggleBG.h>

#include "widgets/KwArgList.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwStyle.h"

using MotifThreeDViewWidgetsDetails::MotifToggleButtonCallback;
using MotifThreeDViewWidgetsDetails::SceneManipInterface;

namespace {

bool isSet(Widget toggle) { return XmToggleButtonGadgetGetState(toggle); }

// The record of one relation button, freed with the button.
struct RelationRecord {
    void* view;
    KauBodyRelationButtonUtil::Handler handler;
    KagScene::Relation relation;
};

void relationActivated(Widget, XtPointer data, XtPointer) {
    auto* r = static_cast<RelationRecord*>(data);
    r->handler(r->view, r->relation);
}

void relationDestroyed(Widget, XtPointer data, XtPointer) {
    delete static_cast<RelationRecord*>(data);
}

// Relation buttons need a record of their own each, made when the button's widget is made,
// so that copies of the prototype never share one.
class RelationButton : public MotifMenuPushButton {
public:
    // Null goes in as client data because the record doesn't exist before create; a prototype that
    // is cloned or dropped without being created allocates none.
    RelationButton(const KauBodyRelationButtonUtil::Spec& spec,
                   KauBodyRelationButtonUtil::Handler handler, void* view)
        : MotifMenuPushButton(spec.label, relationActivated, nullptr, 0), _handler(handler),
          _view(view), _relation(spec.relation) {
        setAcceleratorText(spec.accelerator);
        setDestroyCallback(relationDestroyed);
    }
    void create(Widget parent) override {
        // Takes the place of the null client data before the base class builds the widget.
        // relationDestroyed frees it, so the button itself must not.
        _clientData = new RelationRecord{_view, _handler, _relation};
        MotifMenuPushButton::create(parent);
    }
    MotifMenuWidget* clone() const override { return new RelationButton(*this); }

private:
    KauBodyRelationButtonUtil::Handler _handler;
    void* _view;
    KagScene::Relation _relation;
};

MotifMenuPushButton push(const char* label, const ViewMenuCallbacks::Item& item, char mnemonic,
                         const char* accelerator = nullptr) {
    MotifMenuPushButton button(label, item.function, item.view, mnemonic);
    if (accelerator)
        button.setAcceleratorText(accelerator);
    return button;
}

MotifMenuToggleButton toggle(const char* name, const char* label,
                             const ViewMenuCallbacks::Item& item, char mnemonic) {
    return MotifMenuToggleButton(name, label, item.function, item.view, mnemonic);
}

ToggleParams params(const char* name, const char* label, const ViewMenuCallbacks::Item& item) {
    ToggleParams p;
    p.name = name;
    p.label = label;
    p.callback = item.function;
    p.clientData = item.view;
    return p;
}

// Sets a toggle with notification, whatever kind of toggle it is.
void setWithNotify(Widget w) { XmToggleButtonGadgetSetState(w, True, True); }

} // namespace

// ---- Menu bar ----

void ViewMenuBar::addMenu(const MotifPulldownMenu& menu) {
    // The clone belongs to the bar, so the caller's menu may be a local. The cast relies on a
    // pulldown menu cloning to a pulldown menu.
    menus.emplace_back(static_cast<MotifPulldownMenu*>(menu.clone()));
    if (bar)
        menus.back()->create(bar);
}

void ViewMenuBar::create(Widget parent, const char* name, const KwArgList& callerArgs) {
    KwArgList args;
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.append(callerArgs);
    // XmCreateMenuBar returns an unmanaged widget, so the menus and their toggles can be finished
    // before manage shows it.
    bar = XmCreateMenuBar(parent, const_cast<char*>(name), args.args(), args.count());
    for (const std::unique_ptr<MotifPulldownMenu>& menu : menus)
        menu->create(bar);
}

void ViewMenuBar::manage() {
    if (bar)
        XtManageChild(bar);
}

void ViewMenuBar::clear() { menus.clear(); }

MotifPulldownMenu* ViewMenuBar::menuAt(int position) const {
    if (position < 0 || position >= count())
        return nullptr;
    return menus[size_t(position)].get();
}

MotifPulldownMenu* ViewMenuBar::menuTitled(const char* title) const {
    for (const std::unique_ptr<MotifPulldownMenu>& menu : menus)
        if (menu->label() == KtStr(title))
            return menu.get();
    return nullptr;
}

// ---- Radio group ----

void RadioGroup::create(Widget parent) {
    // Empty arrays keep out widgets from an earlier create or copied by clone. toggles[i] and
    // callbacks[i] must share an index, because _changed pairs them by it.
    toggles = KtDArray<Widget>();
    callbacks = KtDArray<MotifToggleButtonCallback>();
    for (int i = 0; i < descriptions.count(); ++i) {
        const ToggleParams& d = descriptions[i];
        KtStr label = KtStr("Create ") + d.label + "s";
        // The group is its own client data, so it must stay at this address for as long as the
        // toggles live.
        Widget w = KwCreateMenuToggle(parent, d.name.chars(), label.chars(), _changed, this, 0);
        // This gives the radio look only; _changed enforces the exclusive choice. No toggle is set
        // here, so the group has no choice until one is set from outside.
        XtVaSetValues(w, XmNindicatorType, XmONE_OF_MANY, nullptr);
        toggles.append(w);
        MotifToggleButtonCallback cb;
        cb.callback = d.callback;
        cb.clientData = d.clientData;
        callbacks.append(cb);
    }
    _widget = toggles.count() > 0 ? toggles[0] : nullptr;
}

// Handles both setting and unsetting. If Real is set and Artfl is picked, the loop unsets Real and
// then runs Artfl's callback; if Temp is picked, its callback runs while Real is still set. A
// callback must therefore not assume that the other toggles are already unset.
void RadioGroup::_changed(Widget w, XtPointer data, XtPointer) {
    auto* group = static_cast<RadioGroup*>(data);
    if (isSet(w)) {
        for (int i = 0; i < group->toggles.count(); ++i) {
            Widget t = group->toggles[i];
            if (t == w) {
                if (group->callbacks[i].callback)
                    group->callbacks[i].callback(w, group->callbacks[i].clientData, nullptr);
            } else if (isSet(t)) {
                // The notification re-enters _changed for t, which finds w set in the lower loop
                // and returns, so t's own callback doesn't run.
                XmToggleButtonGadgetSetState(t, False, True);
            }
        }
        return;
    }
    for (int i = 0; i < group->toggles.count(); ++i)
        if (isSet(group->toggles[i]))
            return;
    setWithNotify(w);
}

// ---- Relation buttons ----

KtDArray<KauBodyRelationButtonUtil::Spec> KauBodyRelationButtonUtil::specs() {
    KtDArray<Spec> out;
    const struct {
        const char* label;
        const char* accelerator;
        KagScene::Relation relation;
    } table[] = {{"Select Parent", "Up", KagScene::kParent},
                 {"Select Child", "Down", KagScene::kFirstChild},
                 {"Select Prev Sibling", "Left", KagScene::kPrevSibling},
                 {"Select Next Sibling", "Right", KagScene::kNextSibling},
                 {"Select Root", "Home", KagScene::kRoot},
                 {"Select Last Descendant", "End", KagScene::kLastDescendant}};
    for (const auto& row : table)
        out.append(Spec{row.label, row.accelerator, row.relation});
    return out;
}

void KauBodyRelationButtonUtil::addButtons(MotifPulldownMenu& menu, Handler handler, void* view) {
    const KtDArray<Spec> all = specs();
    for (int i = 0; i < all.count(); ++i)
        menu.add(RelationButton(all[i], handler, view));
}

// ---- The menus ----

Widget buildViewMenus(ViewMenuBar& bar, Widget form, SceneManipInterface& scene,
                      const ViewMenuCallbacks& cb) {
    // Menus already in the bar shift the new ones: with one before them, base is 1, Marker is at 2
    // and Preferences at 3. The lookups below add base for that reason.
    bar.base = bar.count();

    MotifPulldownMenu selected("Selected Body", 'S');
    selected.add(push("Unselect", cb.unselect, 'U'));
    selected.add(MotifMenuSeparator("sep1"));
    selected.add(push("Hide", cb.hide, 'H'));
    selected.add(push("Hide To Root", cb.hideToRoot, 'T'));
    selected.add(push("Hide With Descendants", cb.hideWithDescendants, 'W'));
    selected.add(push("Hide All Others", cb.hideAllOthers, 'O'));
    selected.add(MotifMenuSeparator("sep2"));
    KauBodyRelationButtonUtil::addButtons(selected, cb.relation, cb.relationView);
    selected.add(MotifMenuSeparator("sep3"));
    selected.add(toggle("displayAxesToggle", "Display Axes", cb.displayAxes, 'D'));
    bar.addMenu(selected);

    // Entry positions matter in this menu: the radio groups are fetched below as entries 2 and 4,
    // and separators count as entries.
    MotifPulldownMenu marker("Marker", 'M');
    marker.add(push("XYZ Create...", cb.xyzCreate, 'X'));
    marker.add(MotifMenuSeparator("sep1"));
    RadioGroup types("dummyTitle", "dummyName");
    types.add(params("tempTgl", "Temp", cb.typeTemp));
    types.add(params("realTgl", "Real", cb.typeReal));
    types.add(params("artflTgl", "Artfl", cb.typeArtificial));
    marker.add(types);
    marker.add(MotifMenuSeparator("sep2"));
    RadioGroup placement("dummyTitle", "dummyName");
    placement.add(params("linePointTgl", "By Line/Point", cb.byLinePoint));
    placement.add(params("geoSurfaceTgl", "On Geo Surface", cb.onGeoSurface));
    marker.add(placement);
    bar.addMenu(marker);

    // Positions count here too: Perspective is 0, the marker ID submenu 3 and Maya View
    // Manipulation 6. Inserting an item ahead of one of these means changing its index below or in
    // the sync functions.
    MotifPulldownMenu prefs("Preferences", 'P');
    prefs.add(toggle("perspectiveToggle", "Perspective", cb.perspective, 0));
    prefs.add(push("Rendering...", cb.rendering, 'R'));
    prefs.add(MotifMenuSeparator("sep1"));
    MotifPulldownRadioBoxMenu ids("Show Marker ID", 'I');
    ids.add(toggle("NoneTgl", "None", cb.idNone, 0));
    ids.add(toggle("scaleTgl", "Scale", cb.idScale, 0));
    ids.add(toggle("firstFieldTgl", "First Field", cb.idFirstField, 0));
    prefs.add(ids);
    prefs.add(push("Marker Radius...", cb.markerRadius, 0));
    prefs.add(toggle("hideAllMarkersWithBodies", "Hide Markers With Body",
                     cb.hideMarkersWithBody, 0));
    prefs.add(toggle("mayaViewManip", "Maya View Manipulation", cb.mayaViewManipulation, 0));
    prefs.add(MotifMenuSeparator("sep2"));
    prefs.add(push("Axes...", cb.axes, 'A'));
    prefs.add(MotifMenuSeparator("sep3"));
    prefs.add(push("Background Color...", cb.backgroundColor, 'C'));
    bar.addMenu(prefs);

    MotifPulldownMenu hidden("Hidden", 0);
    hidden.add(push("Aim At Selected Body", cb.aimAtSelectedBody, 0, "Ctrl+S"));
    bar.addMenu(hidden);

    KwArgList args;
    args.attachForm("LRT");
    // Creates the widgets of all menus in the bar, so it follows the last addMenu and precedes the
    // steps that need a widget.
    bar.create(form, "menuBar", args);

    // Initial states through the handlers: "None", "Real", "By Line/Point".
    auto* idMenu = static_cast<MotifPulldownMenu*>(bar.menuAt(bar.base + 2)->entryAt(3));
    // These settings run callbacks before buildViewMenus returns, so the views behind them must
    // already be able to take the calls.
    setWithNotify(idMenu->entryAt(0)->widget());
    // Fetched from the bar because the local group is just a prototype whose toggles array is
    // still empty.
    auto* typeGroup = static_cast<RadioGroup*>(bar.menuAt(bar.base + 1)->entryAt(2));
    setWithNotify(typeGroup->toggles[1]);
    auto* placeGroup = static_cast<RadioGroup*>(bar.menuAt(bar.base + 1)->entryAt(4));
    setWithNotify(placeGroup->toggles[0]);
    syncPerspectiveToggle(bar, scene);
    syncMayaToggle(bar, scene);

    if (MotifPulldownMenu* h = bar.menuTitled("Hidden"))
        XtVaSetValues(h->cascade(), XmNmappedWhenManaged, False, nullptr);
    bar.manage();
    return bar.bar;
}

// Finds the menu by title and so doesn't depend on base. The result is null when the menu is
// missing or index is out of range, and the sync functions then do nothing.
MotifMenuWidget* preferencesItem(const ViewMenuBar& bar, int index) {
    MotifPulldownMenu* menu = bar.menuTitled("Preferences");
    if (!menu || index < 0 || index >= menu->entryCount())
        return nullptr;
    return menu->entryAt(index);
}

void syncPerspectiveToggle(const ViewMenuBar& bar, SceneManipInterface& scene) {
    // Setting XmNset through XtVaSetValues doesn't run the toggle's callbacks, so copying the
    // scene's state can't feed back into the scene.
    if (MotifMenuWidget* item = preferencesItem(bar, 0))
        XtVaSetValues(item->widget(), XmNset, scene.isPerspective() ? True : False, nullptr);
}

void syncMayaToggle(const ViewMenuBar& bar, SceneManipInterface& scene) {
    if (MotifMenuWidget* item = preferencesItem(bar, 6))
        XtVaSetValues(item->widget(), XmNset, scene.isMayaViewManipulation() ? True : False,
                      nullptr);
}
