/*
 * Builds and refreshes the controls around the 3D scene: unhide and aim buttons, the selected
 * body's name and the display toggles. The three classes share one pattern: build creates the
 * widgets and ends in update, setScene calls update again, and update copies state into the
 * widgets without notification. User actions go the other way, from a static Xt callback to the
 * object given as client data and on to the scene. Each object must therefore outlive its widgets.
 */
#include "view3d/ViewPanels.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include "editor/ProbSpecModel.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/motif/KagwSceneManip.h"
#include "widgets/KwArgList.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwIconPixmaps.h"
#include "widgets/KwLayout.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

const char* const NoSelectionText = "No Selection";

namespace {

// The scene's first animation, or null.
KagAnim* firstAnim(KagScene* scene) {
    return scene && !scene->subAnimations.empty() ? scene->subAnimations.front() : nullptr;
}

// Whether the scene has an animation whose model exists (and, asked for, is not empty).
bool hasModel(KagScene* scene, bool nonEmpty) {
    if (!scene)
        return false;
    for (KagAnim* anim : scene->subAnimations)
        if (anim->model && (!nonEmpty || !anim->model->isEmpty()))
            return true;
    return false;
}

// Before realization the scene's widget has no window to draw in, so the redraw is skipped.
void redrawIfRealized(KagwSceneManip* scene) {
    if (scene && scene->widget() && XtIsRealized(scene->widget()))
        scene->redraw();
}

// Without notification the value-changed callbacks don't run, which lets the update methods set a
// toggle without it counting as a user's choice.
void setToggle(Widget toggle, bool on, bool notify) {
    XmToggleButtonSetState(toggle, on ? True : False, notify ? True : False);
}

} // namespace

// ---- Icon bar ----

void IconBar::build(Widget parent, const char* name, const KwArgList& callerArgs) {
    KwArgList frameArgs;
    frameArgs.add(XmNshadowType, XmSHADOW_ETCHED_IN);
    frameArgs.add(XmNmarginWidth, 0);
    frameArgs.add(XmNmarginHeight, 0);
    frameArgs.append(callerArgs);
    frame = KwCreateWidgetWithArgList(XmCreateFrame, parent, name, frameArgs);
    // The form and the row below stay unmanaged until their children exist, which spares a new
    // layout for each added child. The frame waits for manage().
    Widget form = KwCreateWidgetNoArgs(XmCreateForm, frame, "form");

    KwArgList rowArgs;
    rowArgs.attachForm("LRT");
    rowArgs.add(XmNheight, 170);
    rowArgs.add(XmNorientation, XmVERTICAL);
    rowArgs.add(XmNmarginWidth, 0);
    rowArgs.add(XmNmarginHeight, 0);
    rowArgs.add(XmNspacing, 2);
    Widget row = KwCreateWidgetWithArgList(XmCreateRowColumn, form, "rowColumn", rowArgs);

    struct ButtonSpec {
        const char* name;
        KwIconPixmaps& icon;
        Widget* slot;
    } specs[] = {{"unhideAll", KwIconUnhide(), &unhideAllButton},
                 {"aimAtSelectedMarker", KwIconAimMarker(), &aimAtMarkerButton},
                 {"aimAtSelectedBody", KwIconAimSelected(), &aimAtBodyButton},
                 {"aimAtRootBody", KwIconAimRoot(), &aimAtRootButton}};
    for (ButtonSpec& spec : specs) {
        KwArgList args;
        args.add(XmNshadowThickness, KwGetShadowThickness());
        args.add(XmNhighlightThickness, KwGetHighlightThickness());
        args.add(XmNrightOffset, 3);
        args.add(XmNmarginWidth, 0);
        args.add(XmNmarginHeight, 0);
        Widget button = KwCreateManagedWidgetWithArgList(XmCreatePushButton, row, spec.name, args);
        spec.icon.applyTo(button);
        // The four buttons share one callback, which recognises the sender by comparing it with
        // the widgets stored through slot. A button whose slot isn't filled would do nothing but
        // update the bar.
        XtAddCallback(button, XmNactivateCallback, _pressed, this);
        *spec.slot = button;
    }
    // The bubble lives as long as its button.
    auto* bubble = new KwItemBubble;
    bubble->create(aimAtBodyButton, "helpBubble");
    bubble->setText(KtStr("Aim At Selected Body (") + "Ctrl+S" + ")", true);
    XtAddCallback(aimAtBodyButton, XmNdestroyCallback, _bubbleDestroyed, bubble);
    XtManageChild(row);

    KwXmStr label("Repos\nMarker");
    KwArgList toggleArgs;
    toggleArgs.add(XmNmarginWidth, 0);
    toggleArgs.add(XmNmarginHeight, 4);
    // The argument list carries only the string's address, so label has to live until the toggle
    // has been created.
    toggleArgs.add(XmNlabelString, XtArgVal(label.xmString()));
    toggleArgs.add(XmNfillOnSelect, True);
    toggleArgs.add(XmNselectColor, XtArgVal(KwStringToPixel(form, "yellow")));
    toggleArgs.add(XmNindicatorOn, False);
    toggleArgs.attachForm("LR");
    toggleArgs.attachWidget("T", row, 10);
    toggleArgs.add(XmNshadowThickness, KwGetShadowThickness());
    toggleArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    repositionToggle = KwCreateManagedWidgetWithArgList(XmCreateToggleButton, form,
                                                        "repositionMarkerToggle", toggleArgs);
    XtManageChild(form);
    update();
}

void IconBar::update() {
    // Before build or without a scene, the widgets keep the sensitivity they had.
    if (!frame || !_scene)
        return;
    const bool withModel = hasModel(_scene, false);
    KagAnim* first = firstAnim(_scene);
    KwSetSensitive(frame, withModel);
    KwSetSensitive(unhideAllButton, withModel && first && first->ghostedCount() > 0);
    if (_enable.function) {
        const bool on = _enable.function(_enable.userData);
        KwSetSensitive(aimAtMarkerButton, on);
        const bool movable =
            on && (!_reposition.function || _reposition.function(_reposition.userData));
        // A disabled toggle must not stay on, or isRepositionOn would report a mode the user can't
        // switch off. With enable true and reposition false, aiming stays available while the
        // toggle is cleared and greyed. It isn't turned on again when moving becomes possible.
        if (!movable)
            setToggle(repositionToggle, false, false);
        KwSetSensitive(repositionToggle, movable);
    }
    KwSetSensitive(aimAtBodyButton, withModel && _scene->hasSelection());
    KwSetSensitive(aimAtRootButton, withModel);
}

bool IconBar::isRepositionOn() const {
    return repositionToggle && XmToggleButtonGetState(repositionToggle);
}

void IconBar::setRepositionOn(bool on) {
    if (repositionToggle)
        setToggle(repositionToggle, on, false);
}

void IconBar::manage() {
    if (frame)
        XtManageChild(frame);
}

void IconBar::unmanage() {
    if (frame)
        XtUnmanageChild(frame);
}

void IconBar::unhideAll() {
    if (!_scene)
        return;
    // The buttons aren't refreshed here; _pressed calls update afterwards, and a direct caller has
    // to do so itself.
    _scene->unghostEverything();
    _scene->redraw();
}

void IconBar::aimAtSelectedMarker() {
    if (!_scene)
        return;
    if (_aim.function)
        _aim.function(_aim.userData);
    _scene->centerView();
    _scene->redraw();
}

void IconBar::aimAtSelectedBody() {
    if (!_scene || !_scene->hasSelection())
        return;
    // Starts false, so that the view moves and redraws only if setCenterFromBody reports that it
    // placed the centre.
    bool placed = false;
    _scene->setCenterFromBody(_scene->currentAnim(), _scene->currentBody(), placed);
    if (placed) {
        _scene->centerView();
        _scene->redraw();
    }
}

void IconBar::aimAtRootBody() {
    if (!_scene)
        return;
    if (KagAnim* first = firstAnim(_scene)) {
        // The top-level bodies are the children of body 0 itself.
        KtList<KagBody*> tops;
        // Without a model or a body 0 the list stays empty and is still passed on. With no
        // animation at all, the view is just centred again and redrawn.
        KagBody* root = first->model ? first->model->body(0) : nullptr;
        if (root)
            for (int i = 0; i < root->numChildren(); ++i)
                tops.append(root->child(i));
        _scene->setCenterFromBodies(first, tops);
    }
    _scene->centerView();
    _scene->redraw();
}

void IconBar::_pressed(Widget w, XtPointer data, XtPointer) {
    auto* bar = static_cast<IconBar*>(data);
    if (w == bar->unhideAllButton)
        bar->unhideAll();
    else if (w == bar->aimAtMarkerButton)
        bar->aimAtSelectedMarker();
    else if (w == bar->aimAtBodyButton)
        bar->aimAtSelectedBody();
    else if (w == bar->aimAtRootButton)
        bar->aimAtRootBody();
    // An action can change what is possible next: once ghostedCount is 0 after unhiding, the
    // unhide button is greyed.
    bar->update();
}

void IconBar::_bubbleDestroyed(Widget, XtPointer data, XtPointer) {
    delete static_cast<KwItemBubble*>(data);
}

// ---- Selected-body panel ----

void SelectedBodyPanel::build(Widget parent, const char* name, const KwArgList& callerArgs) {
    KwArgList args;
    args.add(XmNverticalSpacing, 3);
    args.add(XmNhorizontalSpacing, 3);
    args.add(XmNshadowThickness, 2);
    args.add(XmNshadowType, XmSHADOW_ETCHED_IN);
    args.add(XmNmarginHeight, 2);
    args.append(callerArgs);
    form = KwCreateWidgetWithArgList(XmCreateForm, parent, name, args);
    KwXmStr title("Selected Body: ");
    KwArgList titleArgs = KwArgList::withLabelString(title);
    titleArgs.attachForm("LTB");
    Widget titleLabel =
        KwCreateManagedWidgetWithArgList(XmCreateLabel, form, "titleLabel", titleArgs);
    KwXmStr value(text());
    KwArgList valueArgs = KwArgList::withLabelString(value);
    valueArgs.attachWidgetNoOffset("L", titleLabel);
    valueArgs.attachForm("TBR");
    valueArgs.add(XmNalignment, XmALIGNMENT_BEGINNING);
    valueLabel =
        KwCreateManagedWidgetWithArgList(XmCreateLabel, form, "selectedBodyLabel", valueArgs);
    update();
}

// Gives the body's name, followed by the name from probDefBodyName if the model has the body
// there: "arm" with "B2" reads "arm: B2". It works without a scene, so build can call it early.
KtStr SelectedBodyPanel::text() const {
    if (!_scene || !_scene->hasSelection() || !_scene->currentBody())
        return KtStr(NoSelectionText);
    KagBody* body = _scene->currentBody();
    KtStr shown = body->name();
    // The selected body may come from another model in which the same id is in use. Comparing the
    // looked-up pointer with body rules that out before the model is asked for a name.
    if (_model && _model->sceneModel() && _model->sceneModel()->body(body->id()) == body &&
        _model->isBodyInProbDef(body))
        shown += KtStr(": ") + _model->probDefBodyName(body);
    return shown;
}

// setScene calls this but setModel doesn't, so after a new model or a changed selection the owner
// has to call it for the label to follow.
void SelectedBodyPanel::update() {
    if (!form)
        return;
    KwSetLabelString(valueLabel, text().chars());
    KwSetSensitive(form, _scene != nullptr);
}

void SelectedBodyPanel::manage() {
    if (form)
        XtManageChild(form);
}

void SelectedBodyPanel::unmanage() {
    if (form)
        XtUnmanageChild(form);
}

// ---- Skin and bones toggles ----

void SceneFlagToggle::build(Widget parent, const char* name, const KwArgList& callerArgs) {
    KwXmStr label(_flag == kSkin ? "Skin" : "Bones");
    KwArgList args = KwArgList::withLabelString(label);
    args.add(XmNindicatorOn, False);
    args.add(XmNfillOnSelect, True);
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNmarginWidth, 5);
    args.add(XmNhighlightThickness, 1);
    args.append(callerArgs);
    toggle = KwCreateManagedWidgetWithArgList(XmCreateToggleButton, parent, name, args);
    XtAddCallback(toggle, XmNvalueChangedCallback, _changed, this);
    update();
}

// Reads the flag from the scene, so a change made elsewhere shows up here at the next update. The
// toggle needs a non-empty model to be usable, whereas the icon bar accepts an empty one.
void SceneFlagToggle::update() {
    if (!toggle)
        return;
    if (_scene) {
        setToggle(toggle, _flag == kSkin ? _scene->skinShown : _scene->bonesShown, false);
        KwSetSensitive(toggle, hasModel(_scene, true));
    } else {
        setToggle(toggle, false, false);
        KwSetSensitive(toggle, false);
    }
}

// Takes the same path as a click: _changed passes the state to the scene, redraws it and calls the
// client. Use update for the silent direction, from scene to toggle.
void SceneFlagToggle::setState(bool on) {
    if (toggle)
        setToggle(toggle, on, true);
}

bool SceneFlagToggle::state() const { return toggle && XmToggleButtonGetState(toggle); }

void SceneFlagToggle::manage() {
    if (toggle)
        XtManageChild(toggle);
}

void SceneFlagToggle::unmanage() {
    if (toggle)
        XtUnmanageChild(toggle);
}

// The client runs last, when the scene already has the new flag and, if realized, has been
// redrawn. It is called without a scene too, so it must not assume that there is one.
void SceneFlagToggle::_changed(Widget w, XtPointer data, XtPointer) {
    auto* self = static_cast<SceneFlagToggle*>(data);
    if (self->_scene) {
        const bool on = XmToggleButtonGetState(w);
        if (self->_flag == kSkin)
            self->_scene->setSkinShown(on, true);
        else
            self->_scene->setBonesShown(on, true);
        redrawIfRealized(self->_scene);
    }
    if (self->_client.function)
        self->_client.function(self, self->_client.userData);
}
