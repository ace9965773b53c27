/*
 * Shows a model in a 3D scene and ties the menus, toggles and dialogs around it to that scene.
 * Menu handlers and scene callbacks get the view as client data and call its methods; these change
 * the scene or its one sub-animation, _anim, then refresh the controls and redraw. A problem is
 * bound by attachProblemSpec and let go by detachProblemSpec, and the marker calls in between keep
 * drawables and materials in line with it. The test modes live in _testModes, which is told when
 * markers, mapping or limits change. Most drawing waits until the form is realized.
 */
#include "view3d/MotifThreeDView.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/MwmUtil.h>
#include <Xm/ToggleB.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "dialogs/CapturedTarget.h"
#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "gl/motif/KgwColorChooserDialog2.h"
#include "model/KaGraphicMapping.h"
#include "model/KaFrame.h"
#include "model/KaMatAttr.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "view3d/TestModeSession.h"
#include "widgets/KwArgList.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

namespace {

// Side in pixels of the square scene area when the form has no positive "viewSize" resource.
constexpr int kFallbackViewSize = 500;

MotifThreeDView* viewOf(XtPointer data) { return static_cast<MotifThreeDView*>(data); }

bool toggleState(Widget w) { return XmToggleButtonGetState(w); }

// A value-changed binding of a test toggle: a heap record freed with the toggle.
struct ToggleBinding {
    void (*function)(MotifThreeDView* view, Widget toggle);
    MotifThreeDView* view;
};

void bindingChanged(Widget w, XtPointer data, XtPointer) {
    auto* b = static_cast<ToggleBinding*>(data);
    b->function(b->view, w);
}

void bindingDestroyed(Widget, XtPointer data, XtPointer) {
    delete static_cast<ToggleBinding*>(data);
}

// An Xt callback carries a single pointer of client data, so the record joins the function and the
// view. The toggle's destroy callback deletes it, and nobody else may.
void bindToggle(Widget toggle, void (*function)(MotifThreeDView*, Widget),
                MotifThreeDView* view) {
    auto* record = new ToggleBinding{function, view};
    XtAddCallback(toggle, XmNvalueChangedCallback, bindingChanged, record);
    XtAddCallback(toggle, XmNdestroyCallback, bindingDestroyed, record);
}

void testToggled(MotifThreeDView* view, Widget) { view->onTestToggled(); }
void scaleTestToggled(MotifThreeDView* view, Widget) { view->onScaleTestToggled(); }

// ---- Menu handlers: client data is the view ----
#define VIEW_HANDLER(name, body)                                                                   \
    void name(Widget w, XtPointer data, XtPointer) {                                               \
        MotifThreeDView* view = viewOf(data);                                                      \
        (void)w;                                                                                   \
        body;                                                                                      \
    }
// The marker id entries act only when their toggle is on: in a switch from one mode to another,
// the entry going off reports a change too, and must not set its own mode again.
VIEW_HANDLER(onUnselect, view->unselectBody())
VIEW_HANDLER(onHide, view->hideSelectedBody())
VIEW_HANDLER(onHideToRoot, view->hideSelectedBodyToRoot())
VIEW_HANDLER(onHideWithDescendants, view->hideSelectedBodyWithDescendants())
VIEW_HANDLER(onHideAllOthers, view->hideAllOthers())
VIEW_HANDLER(onDisplayAxes, view->setSelectedBodyAxesShown(toggleState(w)))
VIEW_HANDLER(onXyzCreate, view->xyzCreateMarker())
VIEW_HANDLER(onRendering, view->showRenderDialog())
VIEW_HANDLER(onMarkerRadius, view->showMarkerRadiusDialog())
VIEW_HANDLER(onBackgroundColor, view->showBackgroundColorDialog())
VIEW_HANDLER(onAxes, view->showAxesDialog())
VIEW_HANDLER(onPerspective, view->setPerspective(toggleState(w)))
VIEW_HANDLER(onHideMarkersWithBody, view->setHideMarkersWithBody(toggleState(w)))
VIEW_HANDLER(onMaya, view->setMayaViewManipulation(toggleState(w)))
VIEW_HANDLER(onIdNone, if (toggleState(w)) view->setShowMarkerIdMode(MarkerIdNone))
VIEW_HANDLER(onIdScale, if (toggleState(w)) view->setShowMarkerIdMode(MarkerIdScale))
VIEW_HANDLER(onIdFirstField, if (toggleState(w)) view->setShowMarkerIdMode(MarkerIdFirstField))
VIEW_HANDLER(onTypeTemp, view->setMarkerCreationType(3))
VIEW_HANDLER(onTypeReal, view->setMarkerCreationType(0))
VIEW_HANDLER(onTypeDouble, view->setMarkerCreationType(1))
VIEW_HANDLER(onTypeArtificial, view->setMarkerCreationType(2))
VIEW_HANDLER(onByLinePoint, view->setMarkerPlacementMode(KagSceneManip::kPlaceByLinePoint))
VIEW_HANDLER(onGeoSurface, view->setMarkerPlacementMode(KagSceneManip::kPlaceOnSurface))
VIEW_HANDLER(onAim, view->aimAtSelectedBody())
VIEW_HANDLER(onClose, view->close())
#undef VIEW_HANDLER

void onRelation(void* view, KagScene::Relation relation) {
    static_cast<MotifThreeDView*>(view)->selectRelative(relation);
}

// ---- Scene callbacks: user data is the view ----
long postRender(KagScene*, void*) { return 0; }
// The marker materials are compiled into display lists, which need a GL context, so they are made
// when the scene reports GL ready and not in the constructor.
void glReady(KagwSceneManip*, void* data) { viewOf(data)->initMarkerMaterials(); }
void scenePicked(KagSceneManip*, void* data) { viewOf(data)->onSceneSelectionChanged(); }

} // namespace

// A point placed on a surface reaches the view as any placed point; the normal is not used.
struct MotifThreeDViewPlacement {
    static void placedOnSurface(KagSceneManip* scene, void* data, const KtPoint* point,
                                const KtPoint*, bool flag) {
        MotifThreeDView::onScenePointPlaced(scene, data, point, flag);
    }
};

MotifThreeDView::MotifThreeDView() {
    // Publishes this scene as the current one. A view made later puts its own scene there, which
    // is why the destructor compares before it clears the entry.
    SetThreeDViewScene(&_scene);
    _bonesToggle.setScene(&_scene);
    _skinToggle.setScene(&_scene);
    _scene.mAxes.hidden = false;
    _scene.mAltViewManip = true;
    // The animation starts without model, mapping or motion; loadGraphicModel fills it. Body calls
    // go to _anim, while the selection is kept by the scene it is added to.
    _anim = std::make_unique<KagAnim>(nullptr, nullptr, nullptr, nullptr);
    _scene.addSubAnimation(_anim.get());
    _wrapper = std::make_unique<SceneManipWrapper>(&_scene);
    _testModes = std::make_unique<TestModeSession>(*this);
}

MotifThreeDView::~MotifThreeDView() {
    if (_shell)
        XtRemoveEventHandler(XtParent(_shell), StructureNotifyMask, False, _shellStructureChanged,
                             this);
    // A preview still up leaves the scene and is freed with the dialog's hold on it.
    if (_preview) {
        removeMarkerDrawables(_preview);
        _preview = nullptr;
        _createDialog->deleteMarker();
    }
    // Emptied before the steps below, which may call back into the view: without a form
    // _formManaged() and _formRealized() are false, so no widget is touched, and with empty
    // callbacks the owner hears nothing from a view that is going.
    _shell = nullptr;
    _model = nullptr;
    _form = nullptr;
    _selectionChanged = {};
    _pointPlaced = {};
    _currentMarker = nullptr;
    _testModes->leaveScene();
    _scene.clearSelection();
    // The scene lets go of the animation before it is deleted, and the motion and mapping copy it
    // was given are freed only after it.
    _scene.removeSubAnimation(_anim.get());
    _anim.reset();
    _ownMotion.reset();
    _mappingCopy.reset();
    // The scene dies with the view: nobody may read it afterwards.
    if (ThreeDViewScene() == &_scene)
        SetThreeDViewScene(nullptr);
}

// ---- Window ----

void MotifThreeDView::buildWindow(Widget parent, const char* name) {
    KwXmStr title("3D View");
    Arg args[5];
    Cardinal n = 0;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_MODELESS);
    ++n;
    XtSetArg(args[n], XmNresizePolicy, XmRESIZE_NONE);
    ++n;
    XtSetArg(args[n], XmNmwmFunctions, MWM_FUNC_ALL | MWM_FUNC_CLOSE); // all but close
    ++n;
    XtSetArg(args[n], XmNdialogTitle, title.xmString());
    ++n;
    _shell = XmCreateFormDialog(parent, const_cast<char*>(name), args, n);
    XtAddCallback(
        _shell, XmNmapCallback,
        [](Widget, XtPointer view, XtPointer) {
            static_cast<MotifThreeDView*>(view)->_placeBesideOwner();
        },
        this);
    // Closed, hidden or iconified while a button is held in the scene: the drag ends there.
    XtAddEventHandler(XtParent(_shell), StructureNotifyMask, False, _shellStructureChanged, this);

    MotifPulldownMenu file("File", 'F');
    file.add(MotifMenuPushButton("Close", onClose, this, 'C'));
    _menus.addMenu(file);

    KwArgList formArgs;
    formArgs.attachForm("TLRB");
    buildSceneArea(_shell, "sceneInfoWidget", formArgs);
    if (!XtIsManaged(_form))
        XtManageChild(_form);
    // Has to follow the managing of the form, since updateControls returns at once when the form
    // is not managed.
    updateControls();
}

Widget MotifThreeDView::_createViewToggle(Widget parent, const char* label,
                                          const KwArgList& callerArgs) {
    KwXmStr text(label);
    KwArgList args;
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNshadowThickness, 2);
    // Without an indicator the toggle looks like a push button, and fillOnSelect paints its whole
    // face yellow while it is on.
    args.add(XmNindicatorOn, False);
    args.add(XmNselectColor, XtArgVal(KwStringToPixel(parent, "yellow")));
    args.add(XmNfillOnSelect, True);
    args.add(XmNlabelString, XtArgVal(text.xmString()));
    args.append(callerArgs);
    KtStr name = KwLabelToWidgetName(label) + "Toggle";
    Widget toggle =
        KwCreateManagedWidgetWithArgList(XmCreateToggleButton, parent, name.chars(), args);
    KwApplyToggleStyle(toggle, true);
    return toggle;
}

// Builds the widgets in the order their attachments need, since a form attachment names a widget
// that already exists: menu bar, the two test toggles, icon bar, lower row, and last the scene in
// the space left between them. The form itself is managed by buildWindow afterwards.
void MotifThreeDView::buildSceneArea(Widget parent, const char* name, const KwArgList& args) {
    _form = KwCreateWidgetWithArgList(XmCreateForm, parent, name, args);
    // A missing resource counts as 0, and 0 or a negative size falls back to 500, so the scene is
    // never asked for an empty window.
    int viewSize = KwHasResource(_form, "viewSize") ? KwGetIntResource(_form, "viewSize") : 0;
    if (viewSize <= 0)
        viewSize = kFallbackViewSize;

    ViewMenuCallbacks cb;
    auto item = [this](XtCallbackProc f) { return ViewMenuCallbacks::Item{f, this}; };
    cb.unselect = item(onUnselect);
    cb.hide = item(onHide);
    cb.hideToRoot = item(onHideToRoot);
    cb.hideWithDescendants = item(onHideWithDescendants);
    cb.hideAllOthers = item(onHideAllOthers);
    cb.displayAxes = item(onDisplayAxes);
    cb.relation = onRelation;
    cb.relationView = this;
    cb.xyzCreate = item(onXyzCreate);
    cb.rendering = item(onRendering);
    cb.markerRadius = item(onMarkerRadius);
    cb.backgroundColor = item(onBackgroundColor);
    cb.axes = item(onAxes);
    cb.perspective = item(onPerspective);
    cb.hideMarkersWithBody = item(onHideMarkersWithBody);
    cb.mayaViewManipulation = item(onMaya);
    cb.idNone = item(onIdNone);
    cb.idScale = item(onIdScale);
    cb.idFirstField = item(onIdFirstField);
    cb.typeTemp = item(onTypeTemp);
    cb.typeReal = item(onTypeReal);
    cb.typeDouble = item(onTypeDouble);
    cb.typeArtificial = item(onTypeArtificial);
    cb.byLinePoint = item(onByLinePoint);
    cb.onGeoSurface = item(onGeoSurface);
    cb.aimAtSelectedBody = item(onAim);
    Widget menuBar = buildViewMenus(_menus, _form, *_wrapper, cb);

    // The left column is stacked from the bottom up: "Test" sits on the form's bottom edge, "Scale
    // Test" on top of it, and the icon bar fills the height from there to the menu bar.
    KwArgList testArgs;
    testArgs.attachFormWithOffset("LB", 5);
    _testToggle = _createViewToggle(_form, "Test", testArgs);
    bindToggle(_testToggle, testToggled, this);
    KwArgList scaleArgs;
    scaleArgs.attachWidget("B", _testToggle, 0);
    scaleArgs.attachFormWithOffset("L", 5);
    _scaleTestToggle = _createViewToggle(_form, "Scale\nTest", scaleArgs);
    bindToggle(_scaleTestToggle, scaleTestToggled, this);

    KwArgList iconArgs;
    iconArgs.attachFormWithOffset("L", 5);
    iconArgs.attachWidget("T", menuBar, 5);
    iconArgs.attachWidget("B", _scaleTestToggle, 0);
    // Two different conditions: any current marker, even a create dialog's preview, satisfies the
    // first query, but repositioning also needs the marker to be listed by the model, as the
    // placed point moves it through the model.
    _iconBar.setEnableQuery([](void* v) { return viewOf(v)->currentMarker() != nullptr; }, this);
    _iconBar.setRepositionQuery([](void* v) { return viewOf(v)->_currentMarkerIsListed(); }, this);
    _iconBar.setAimPoint(
        [](void* v) {
            viewOf(v)->setCenterFromCurrentMarker();
        },
        this);
    _iconBar.build(_form, "iconFrame", iconArgs);
    _iconBar.setScene(&_scene);
    _iconBar.manage();
    Dimension iconWidth = 0, iconHeight = 0;
    XtWidgetGeometry preferred;
    // The frame has not been laid out by the form yet, so its preferred width is asked for instead
    // of its present one.
    XtQueryGeometry(_iconBar.frame, nullptr, &preferred);
    iconWidth = preferred.width;
    (void)iconHeight;

    KwArgList lowerArgs;
    lowerArgs.attachFormWithOffset("RB", 5);
    lowerArgs.attachWidget("L", _iconBar.frame, 5);
    Widget lower = KwCreateWidgetWithArgList(XmCreateForm, _form, "lower_form", lowerArgs);
    // The lower row is filled from the right: bones toggle at the edge, skin toggle against it,
    // and the selected-body panel takes the rest of the width.
    KwArgList boneArgs;
    boneArgs.attachForm("RTB");
    _bonesToggle.build(lower, "boneToggle", boneArgs);
    KwArgList skinArgs;
    skinArgs.attachForm("TB");
    skinArgs.attachWidgetNoOffset("R", _bonesToggle.toggle);
    _skinToggle.build(lower, "skinToggle", skinArgs);
    KwArgList panelArgs;
    panelArgs.attachForm("LTB");
    panelArgs.attachWidget("R", _skinToggle.toggle, 5);
    _selectedBodyPanel.build(lower, "bodySelected", panelArgs);
    _selectedBodyPanel.setScene(&_scene);
    _selectedBodyPanel.manage();
    XtManageChild(lower);

    // The toggles are as wide as the icon bar and 5 pixels less high: a bar of 60 gives 60 by 55.
    // A width of 5 or less would leave no height, so 50 by 45 is used then. XmNrecomputeSize is
    // off so that the label does not resize them.
    const int w = iconWidth > 5 ? iconWidth : 50;
    for (Widget t : {_testToggle, _scaleTestToggle})
        XtVaSetValues(t, XmNrecomputeSize, False, XmNwidth, w, XmNheight, w - 5, nullptr);

    // The callbacks are set before _scene.create, so that a GL-ready call coming out of the
    // creation already finds its handler.
    _scene.mPostRender = postRender;
    _scene.mPostRenderData = this;
    _scene.setGLReadyCallback(glReady, this);
    _scene.pointPlaced.set(onScenePointPlaced, this);
    _scene.surfacePointPlaced.set(MotifThreeDViewPlacement::placedOnSurface, this);
    _scene.afterPick.set(scenePicked, this);

    KwArgList sceneArgs;
    sceneArgs.attachWidget("L", _iconBar.frame, 5);
    sceneArgs.attachFormWithOffset("R", 5);
    sceneArgs.attachWidget("T", menuBar, 5);
    sceneArgs.attachWidget("B", lower, 5);
    sceneArgs.add(XmNwidth, viewSize);
    sceneArgs.add(XmNheight, viewSize);
    _scene.create(_form, "sceneManipulator", sceneArgs, nullptr, true);
    _scene.mManipHandler.attach(&_scene);
    _scene.manage();

    // The style read here is only stored; it reaches the animation with the next
    // applyRenderSettings, for example when a problem is attached. The text is a heap string of
    // the caller's, hence the free.
    if (KwHasResource(_form, "renderMode")) {
        char* text = KwGetTrimmedStrResource(_form, "renderMode");
        _renderStyle = renderStyleFromText(text, _renderStyle);
        free(text);
    }
}

// Compares without regard to case or trailing white space: "FlatShaded " becomes "FLATSHADED" and
// gives FlatShaded. A null or unknown text gives the fallback, so a misspelt resource leaves the
// style as it was.
KwRenderDialog::Shading MotifThreeDView::renderStyleFromText(const char* text,
                                                             KwRenderDialog::Shading fallback) {
    if (!text)
        return fallback;
    std::string s(text);
    // The cast matters: isspace and toupper are undefined for negative values, which a plain char
    // above 127 can be.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s == "SMOOTHSHADED")
        return KwRenderDialog::SmoothShaded;
    if (s == "FLATSHADED")
        return KwRenderDialog::FlatShaded;
    if (s == "BOUNDINGBOX")
        return KwRenderDialog::BoundingBox;
    return fallback;
}

// Managing a form dialog pops up its shell, and the map callback set in buildWindow then runs
// _placeBesideOwner.
void MotifThreeDView::show() {
    if (_shell && !XtIsManaged(_shell))
        XtManageChild(_shell);
}

namespace {

// The outermost window of a top-level window on the screen: its window manager's frame when
// it has one, the window itself otherwise.
Window outermostWindow(Display* display, Window window) {
    // Climbs one parent at a time until the parent is the root. With a window inside an inner
    // frame inside an outer frame, the third round finds the root as parent and returns the outer
    // frame. If a query fails, the window reached so far is the answer.
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return window;
        // XQueryTree allocates the child list on each round, wanted or not, and the caller has to
        // free it.
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

} // namespace

void MotifThreeDView::_placeBesideOwner() {
    // The first time it is shown the window goes to the right of the window it belongs to,
    // tops level, when the screen has room for it there; otherwise the toolkit places it (over
    // its owner). Later showings keep where the user left it. Called as the window is about to
    // be mapped, when its size is known.
    if (_placed)
        return;
    // Set before the checks, so a first showing that could not be placed is not tried again later,
    // when the user may have moved the window.
    _placed = true;
    Widget dialogShell = XtParent(_shell);
    // The dialog shell's parent may be a plain widget inside the owner's window, so the search
    // goes up to the nearest shell.
    Widget owner = dialogShell ? XtParent(dialogShell) : nullptr;
    while (owner && !XtIsShell(owner))
        owner = XtParent(owner);
    if (!dialogShell || !owner || !XtIsRealized(owner))
        return;
    Display* display = XtDisplay(owner);
    XWindowAttributes frame;
    // Window attributes give a position relative to the parent. The outermost window's parent is
    // the root, so its x and y are screen positions and its width includes the window manager's
    // decoration. An owner that is iconified or otherwise not viewable gives no useful place.
    if (!XGetWindowAttributes(display, outermostWindow(display, XtWindow(owner)), &frame) ||
        frame.map_state != IsViewable)
        return;
    Dimension width = 0, border = 0;
    XtVaGetValues(dialogShell, XmNwidth, &width, XmNborderWidth, &border, nullptr);
    const int gap = 10;
    // An owner frame at x 100, 800 wide with no border, gives 910. A dialog 600 wide without
    // border then ends at 1510, which fits a screen of 1920 but not one of 1280; in the second
    // case the position is left to the toolkit.
    const int x = frame.x + frame.width + 2 * frame.border_width + gap;
    if (width == 0 || x + int(width) + 2 * int(border) > WidthOfScreen(XtScreen(owner)))
        return;
    // The dialog's own position is its shell's on the screen.
    XtVaSetValues(_shell, XmNdefaultPosition, False, XmNx, Position(x), XmNy, Position(frame.y),
                  nullptr);
}

// StructureNotifyMask also brings moves, resizes and maps; only the unmapping ends a drag.
void MotifThreeDView::_shellStructureChanged(Widget, XtPointer view, XEvent* event, Boolean*) {
    if (event->type == UnmapNotify)
        static_cast<MotifThreeDView*>(view)->_releaseHeldButtons();
}

// Ends a drag whose real release will not reach the scene because its window has gone: for each
// button the scene believes to be down it makes up a release event and dispatches it. With no
// button held nothing is sent.
void MotifThreeDView::_releaseHeldButtons() {
    Window window = _scene.mainWindow.xWindow;
    Widget widget = _scene.mainWindow.widget;
    if (!window || !widget)
        return;
    Display* display = XtDisplay(widget);
    // The pointer's last place in the window, where the release would have been.
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int state = 0;
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &state);
    // The flags are copied before the first release is dispatched, so with two buttons held each
    // gets its own release, whatever the first one changes in the scene.
    const struct {
        bool held;
        unsigned int button;
        unsigned int mask;
    } buttons[] = {{_scene.mButton1Down, Button1, Button1Mask},
                   {_scene.mButton2Down, Button2, Button2Mask},
                   {_scene.mButton3Down, Button3, Button3Mask}};
    for (const auto& b : buttons) {
        if (!b.held)
            continue;
        // Through the widget's own dispatch, so that the scene and the drag handler of the
        // test modes both see it as the release of their button.
        XEvent release = {};
        release.xbutton.type = ButtonRelease;
        release.xbutton.display = display;
        release.xbutton.window = window;
        release.xbutton.root = root;
        release.xbutton.time = CurrentTime;
        release.xbutton.x = x;
        release.xbutton.y = y;
        release.xbutton.x_root = rootX;
        release.xbutton.y_root = rootY;
        // The state of a button event is the one just before it, so a release still carries its
        // own button's mask.
        release.xbutton.state = b.mask;
        release.xbutton.button = b.button;
        release.xbutton.same_screen = True;
        XtDispatchEvent(&release);
    }
}

// Taking the shell off the screen brings an UnmapNotify, and through it the release of any button
// still held in the scene.
void MotifThreeDView::hide() {
    if (_shell && XtIsManaged(_shell))
        XtUnmanageChild(_shell);
}

void MotifThreeDView::redraw() { _scene.redraw(); }

// Managed is the test for updating the controls, realized the one for drawing, which needs a
// window. A form can be managed and not yet realized.
bool MotifThreeDView::_formManaged() const { return _form && XtIsManaged(_form); }

bool MotifThreeDView::_formRealized() const { return _form && XtIsRealized(_form); }

void MotifThreeDView::_refresh() {
    if (_formManaged())
        updateControls();
}

void MotifThreeDView::_refreshAndRedraw() {
    if (!_formManaged())
        return;
    updateControls();
    if (_formRealized())
        redraw();
}

bool MotifThreeDView::_testModeOn() const { return _testModes->anyOn(); }

// ---- Test modes ----

void MotifThreeDView::onTestToggled() { _testModes->onTestToggled(); }
// The calls from here to _resolveTest go straight to the session made in the constructor, so they
// need no null check and work with no problem attached as far as the session itself allows it.
void MotifThreeDView::onScaleTestToggled() { _testModes->onScaleTestToggled(); }
void MotifThreeDView::applyTestMode(ProbSpecModel* model) { _testModes->apply(model); }
void MotifThreeDView::setUpAnalysis(KtMessageList* messages) {
    _testModes->setUpAnalysis(messages);
}
void MotifThreeDView::setUpScaling(KtMessageList* messages) {
    _testModes->setUpScaling(messages);
}
bool MotifThreeDView::prepareSolve() { return _testModes->prepareSolve(); }
void MotifThreeDView::applySolution() { _testModes->applySolution(); }
void MotifThreeDView::showScaledBodies() { _testModes->showScaledBodies(); }
void MotifThreeDView::showModelForTestState(ProbSpecModel* model) {
    _testModes->showModelForTestState(model);
}
void MotifThreeDView::collectMeasuredPositions(KtDArray<KtPoint>& points) {
    _testModes->collectMeasuredPositions(points);
}
void MotifThreeDView::seedMeasuredPositions(int first, int last) {
    _testModes->seedMeasuredPositions(first, last);
}
void MotifThreeDView::setCenterFromCurrentMarker() { _testModes->setCenterFromCurrentMarker(); }
bool MotifThreeDView::testOn() const { return _testModes->testOn(); }
bool MotifThreeDView::scaleTestOn() const { return _testModes->scaleTestOn(); }
SolvingDrawable& MotifThreeDView::solvingDrawable() { return _testModes->solvingDrawable(); }
KhpAnalyzeManager& MotifThreeDView::analysisManager() { return _testModes->analysisManager(); }
KhapScaleManager* MotifThreeDView::scaleManager() { return _testModes->scaleManager(); }
KaFrame& MotifThreeDView::scalingFrame() { return _testModes->scalingFrame(); }
KagModel* MotifThreeDView::scaledSceneModel() const { return _testModes->scaledSceneModel(); }
const KtNullable<int>& MotifThreeDView::firstArtificialMarkerId() const {
    return _testModes->firstArtificialMarkerId();
}
const KtNullable<int>& MotifThreeDView::firstTempScaleId() const {
    return _testModes->firstTempScaleId();
}
KhBodySearchData MotifThreeDView::testSearchParameters() const {
    return _testModes->searchParameters();
}
void MotifThreeDView::_resolveTest() { _testModes->resolve(); }

// Brings sensitivities and toggle states in line with the scene, selection and model. It only
// reads those, so it can be called after any change and as often as needed; on an unmanaged form
// it does nothing.
void MotifThreeDView::updateControls() {
    if (!_formManaged())
        return;
    _iconBar.update();
    _selectedBodyPanel.update();
    // One sub-animation with geometry, or with bones, is enough to enable the toggle; with no
    // sub-animations both go insensitive.
    bool geometry = false, bones = false;
    for (KagAnim* anim : _scene.subAnimations) {
        geometry = geometry || anim->hasGeometry();
        bones = bones || anim->hasBones();
    }
    KwSetSensitive(_skinToggle.toggle, geometry);
    KwSetSensitive(_bonesToggle.toggle, bones);
    _updateSelectedBodyMenu();
    _updateMarkerMenu();
    syncPerspectiveToggle(_menus, *_wrapper);
    syncMayaToggle(_menus, *_wrapper);
}

void MotifThreeDView::_updateSelectedBodyMenu() {
    MotifPulldownMenu* menu = _menus.menuAt(_menus.base);
    if (!menu)
        return;
    const bool selected = _scene.hasSelection();
    XtSetSensitive(menu->cascade(), selected);
    // The axes toggle is found by its place, so it has to stay the last entry of this menu.
    MotifMenuWidget* axes = menu->entryAt(menu->entryCount() - 1);
    KagBody* body = _anim->currentBody();
    // The last argument, False, keeps the toggle from calling its value-changed handler; otherwise
    // setting it here would run onDisplayAxes, which refreshes the controls and comes back to this
    // line. The toggle shows off when _anim has no current body, even with a selection in the
    // scene.
    XmToggleButtonSetState(axes->widget(), selected && body && _anim->bodyAxesShown(body),
                           False);
}

void MotifThreeDView::_updateMarkerMenu() {
    // The view's menus lie one after another from _menus.base: the selected-body menu first, this
    // one next. The order in which they are added must match.
    MotifPulldownMenu* menu = _menus.menuAt(_menus.base + 1);
    if (!menu)
        return;
    if (!_anim->model || _anim->model->isEmpty()) {
        XtSetSensitive(menu->cascade(), False);
        return;
    }
    XtSetSensitive(menu->cascade(), True);
    KagBody* body = _scene.hasSelection() ? _scene.currentBody() : nullptr;
    // loadGraphicModel can show a model other than the attached problem's, so the scene models are
    // compared before the body is looked up in the problem. Entry 0 is the one that creates a
    // marker on the body, and must stay first.
    const bool inProbDef = body && _model && _model->sceneModel() == _anim->model &&
                           _model->isBodyInProbDef(body);
    // Menu entries are gadgets: plain Xt sensitivity.
    XtSetSensitive(menu->entryAt(0)->widget(), inProbDef);
}

// ---- Model binding ----

void MotifThreeDView::loadGraphicModel(KagModel* model, KaGraphicMapping* mapping,
                                       KaMotion* motion) {
    // The selection refers to bodies of the model being replaced, so it goes first.
    _scene.clearSelection();
    _anim->setModel(model);
    // The animation works on the view's own copy, so edits to the caller's mapping show only after
    // mappingChanged. The assignment frees the previous copy, so the animation must be given the
    // new one straight after it.
    _mappingCopy = mapping ? std::make_unique<KaGraphicMapping>(*mapping) : nullptr;
    _anim->setMapping(_mappingCopy.get());
    _giveMotion(motion);
}

void MotifThreeDView::_giveMotion(KaMotion* motion) {
    // The motion given here stays the caller's. The animation gets it before the view's own motion
    // is freed, and the comparison keeps that motion alive when it is the very one being given
    // again.
    _anim->setMotion(motion);
    if (_ownMotion.get() != motion)
        _ownMotion.reset();
}

void MotifThreeDView::_giveOwnMotion(std::unique_ptr<KaMotion> motion) {
    // As in _giveMotion, the animation is moved to the new motion first; the assignment after it
    // frees the old one. From here the view owns the motion.
    _anim->setMotion(motion.get());
    _ownMotion = std::move(motion);
}

void MotifThreeDView::attachProblemSpec(ProbSpecModel* model) {
    loadGraphicModel(model->sceneModel(), model->mapping(), model->previewMotion());
    if (AppOptions::instance().applyMotionAlways) {
        // Through the scene, so that re-applying the scene's frame below keeps frame 1 (a
        // scene still at frame 0 would leave the model without a pose).
        _scene.showAnimationFrame(_anim.get(), 1);
        _anim->setMapping(_mappingCopy.get());
        _anim->motionChanged();
    }
    // Shows the current frame again, now with the model, mapping and motion just loaded.
    _scene.setFrame(_scene.currentFrame());
    applyRenderSettings();
    if (_form && KwHasResource(_form, "bodySelectionColor")) {
        // Only the first of the two selection colours comes from the resource; the second is
        // passed back as it stands.
        const uint32_t packed = uint32_t(KwGetColorResourcePacked(_form, "bodySelectionColor"));
        KagSetSelectionColours(packed, KagSelectedBodyColour());
    }
    if (_formRealized()) {
        // GL work is allowed only between beginGL and endGL, and there is no window to do it in
        // before the form is realized.
        _scene.beginGL();
        _scene.prepareGL();
        _scene.endGL();
    }
    _model = model;
    // Sets the wish first, then lets syncMarkerDrawables act on it: with a test mode on, the
    // drawables stay out until the mode ends.
    _markerDrawablesWanted = true;
    syncMarkerDrawables(model);
    // Gives each marker the plain look, including one that was highlighted earlier; the highlight
    // comes back with setCurrentMarker.
    ForEachMarker(model->markers(), [this](TempMarker* m) { m->material = &_normalMaterial; });
    KagModel* scene = model->sceneModel();
    const bool geometry = scene && scene->hasGeometry();
    // Skin has precedence: a model with geometry starts with skin on and bones off, one with bones
    // alone starts with bones on, and one with neither, or no scene model, with both off.
    _skinToggle.setState(geometry);
    _bonesToggle.setState(scene && !geometry && scene->hasBones());
    _selectedBodyPanel.setModel(model);
    // A mode left on solves the problem now attached, not the one that went.
    _testModes->problemAttached(model);
}

void MotifThreeDView::detachProblemSpec(ProbSpecModel* model) {
    // The preview stands on a body of the model that goes.
    _cancelPreview();
    _markerDrawablesWanted = false;
    syncMarkerDrawables(model);
    // Done while _model is still set, so that the marker gets its plain material back and the
    // paired marks of the model's markers are brought up to date before the model goes.
    if (_currentMarker)
        setCurrentMarker(nullptr);
    _scene.clearSelection();
    // The animation drops the model and the mapping before the mapping copy is freed.
    _anim->setModel(nullptr);
    _anim->setMapping(nullptr);
    _mappingCopy.reset();
    _giveMotion(nullptr);
    if (AppOptions::instance().applyMotionAlways)
        _anim->motionChanged();
    _model = nullptr;
    _selectedBodyPanel.setModel(nullptr);
}

// A marker on a body has two drawables, geometry and id, attached to that body; a marker without
// one has a single drawable attached to the scene. A drawable's anim is null while it is attached
// nowhere, so testing one of the pair is enough.
bool MotifThreeDView::markerDrawablesAttached(const TempMarker* marker) const {
    return marker->body ? marker->geoDrawable.anim != nullptr
                        : marker->geoIdDrawable.anim != nullptr;
}

void MotifThreeDView::addMarkerDrawables(TempMarker* marker) {
    // Does not look whether the drawables are attached already; the callers here ask
    // markerDrawablesAttached first.
    if (marker->body) {
        _anim->addBodyDrawable(marker->body->id(), &marker->geoDrawable);
        _anim->addBodyShowThroughDrawable(marker->body->id(), &marker->idDrawable);
    } else {
        _scene.addDrawable(&marker->geoIdDrawable);
    }
}

void MotifThreeDView::removeMarkerDrawables(TempMarker* marker) {
    // Goes by what each drawable says of itself, not by marker->body: a marker whose body has
    // changed since it was attached is still taken off the old body. A marker with nothing
    // attached passes through unchanged.
    if (marker->geoDrawable.anim)
        marker->geoDrawable.anim->removeBodyDrawable(marker->geoDrawable.bodyId,
                                                     &marker->geoDrawable);
    if (marker->idDrawable.anim)
        marker->idDrawable.anim->removeBodyDrawable2(marker->idDrawable.bodyId,
                                                     &marker->idDrawable);
    if (marker->geoIdDrawable.anim)
        marker->geoIdDrawable.anim->removeDrawable(&marker->geoIdDrawable);
}

void MotifThreeDView::syncMarkerDrawables(ProbSpecModel* model) {
    if (!model)
        return;
    // Drawables are shown when they are wanted and no test mode runs. With the wish set and "Test"
    // on this is false and they are removed; a call after the mode has ended adds them again.
    // Markers already in the right state are left alone, so repeated calls do no harm.
    const bool wanted = _markerDrawablesWanted && !_testModeOn();
    ForEachMarker(model->markers(), [&](TempMarker* m) {
        const bool attached = markerDrawablesAttached(m);
        if (attached == wanted)
            return;
        if (wanted)
            addMarkerDrawables(m);
        else
            removeMarkerDrawables(m);
    });
}

void MotifThreeDView::attachMarkerDrawables(ProbSpecModel* model) {
    // The wish is kept even when the model is null or a test mode prevents attaching, and the next
    // sync uses it.
    _markerDrawablesWanted = true;
    syncMarkerDrawables(model);
}

void MotifThreeDView::detachMarkerDrawables(ProbSpecModel* model) {
    _markerDrawablesWanted = false;
    syncMarkerDrawables(model);
}

// ---- Editor notifications ----

void MotifThreeDView::setCurrentMarker(TempMarker* marker) {
    // This writes to the old current marker, so that marker must still exist: a marker has to pass
    // through markerRemoved or _removePreview before it is freed. Setting the same marker again is
    // fine, as the highlight is put back just below.
    if (_currentMarker)
        _currentMarker->material = &_normalMaterial;
    if (marker)
        marker->material = &_highlightMaterial;
    // Stored before the checks below, since _currentMarkerIsListed reads _currentMarker and not
    // the argument.
    _currentMarker = marker;
    if (_model)
        MarkPairedMarkers(const_cast<KtList<TempMarker*>&>(_model->markers()), marker);
    // A placed point moves the current marker through the model: a create dialog's preview,
    // which the model does not hold, is not moved so, or the model would list a marker its
    // dialog frees.
    if (marker && _iconBar.isRepositionOn() && !_currentMarkerIsListed()) {
        _iconBar.setRepositionOn(false);
        _iconBar.update();
    }
    _testModes->currentMarkerChanged();
}

bool MotifThreeDView::_currentMarkerIsListed() const {
    return _model && _currentMarker && ModelHoldsMarker(*_model, _currentMarker);
}

void MotifThreeDView::markerChanged(TempMarker* marker, bool resolve) {
    // During a test mode the measured points stand in for the markers.
    if (!_testModeOn() && !markerDrawablesAttached(marker))
        addMarkerDrawables(marker);
    // Only a marker without a material gets the plain one, so a change to the current marker does
    // not take away its highlight.
    if (!marker->material)
        marker->material = &_normalMaterial;
    // Create-dialog previews come with resolve false, as they are not part of the problem being
    // solved.
    if (resolve)
        _testModes->markerChanged(marker);
}

void MotifThreeDView::markerRemoved(TempMarker* marker) {
    // Must run before the marker is freed: it takes the drawables out of the scene, and lets go of
    // the current-marker pointer that setCurrentMarker would otherwise write through later. Last,
    // a running test is solved again without the marker.
    removeMarkerDrawables(marker);
    if (marker == _currentMarker) {
        setCurrentMarker(nullptr);
        _iconBar.setRepositionOn(false);
        _iconBar.update();
    }
    _resolveTest();
}

void MotifThreeDView::resetMotion(int n) {
    if (AppOptions::instance().applyMotionAlways)
        return;
    // Builds a motion of a single frame, number 1, with n values, for setSysVarValue to write
    // into. When the motion is always applied the problem's own preview motion stays in use, and
    // the method has already returned.
    auto motion = std::make_unique<KaMotion>();
    motion->setNumSysVars(n);
    motion->insertFrame(KaFrame(1, n));
    _giveOwnMotion(std::move(motion));
    _scene.showAnimationFrame(_anim.get(), 1);
    _anim->setMapping(_mappingCopy.get());
    _anim->motionChanged();
    if (_formManaged() && _formRealized())
        redraw();
}

void MotifThreeDView::setSysVarValue(int id, float value) {
    // During a test mode the motion holds the solved pose, which a slider value must not
    // overwrite.
    if (_testModeOn())
        return;
    KaMotion* motion = _anim->motion();
    if (!motion || motion->numFrames() == 0)
        return;
    KaFrame* frame = motion->frameAt(0);
    if (!frame->holdsId(id))
        return;
    // Ids count from 1 and values from 0, so id 7 is stored at index 6. The holdsId test above
    // keeps an id outside the frame from getting here. The method itself does not redraw.
    frame->setValueAt(id - 1, value);
}

void MotifThreeDView::clearMotion() {
    // The limits dialogs end here after writing their limits. While a test mode runs the motion
    // holds the solved pose rather than a preview: it stays, and "Test" is set up again from
    // the edited limits and solved into it, whichever way the preview motion is kept.
    if (!AppOptions::instance().applyMotionAlways && !_testModeOn()) {
        _giveMotion(nullptr);
        _anim->motionChanged();
    }
    _resolveTest();
}

void MotifThreeDView::mappingChanged() {
    // Takes a fresh copy of the problem's mapping, or none without a problem, and points the
    // animation at it at once, as the assignment has freed the copy it had. A running test is then
    // solved with the new mapping.
    _mappingCopy = _model && _model->mapping()
                       ? std::make_unique<KaGraphicMapping>(*_model->mapping())
                       : nullptr;
    _anim->setMapping(_mappingCopy.get());
    _resolveTest();
}

void MotifThreeDView::showScalingAxes(const KtNullable<ScalingAxes>& axes) {
    _scalingRequest = axes;
    // Nothing is asked for and nothing is shown, so there is no drawable to move. A shownBodyId of
    // -1 stands for "not attached".
    if (!axes.hasValue() && _scalingAxes.shownBodyId < 0) {
        if (_formRealized())
            redraw();
        return;
    }
    // Taken off first even when the body stays the same, so the drawable is never attached twice.
    if (_scalingAxes.shownBodyId >= 0) {
        _anim->removeBodyDrawable(_scalingAxes.shownBodyId, &_scalingAxes);
        _scalingAxes.shownBodyId = -1;
    }
    if (axes.hasValue()) {
        _anim->addBodyDrawable(axes.value.bodyId, &_scalingAxes);
        // The body is recorded only if the animation took the drawable; otherwise shownBodyId
        // stays -1 and the next call has nothing to remove.
        if (_scalingAxes.anim)
            _scalingAxes.shownBodyId = axes.value.bodyId;
        // The drawable takes the axes as the columns of a rotation.
        for (int c = 0; c < 3; ++c) {
            // An axes[1] of (0, 0, 1) fills column 1: rotation(0,1) and rotation(1,1) become 0 and
            // rotation(2,1) becomes 1.
            _scalingAxes.rotation(0, c) = axes.value.axes[c].x;
            _scalingAxes.rotation(1, c) = axes.value.axes[c].y;
            _scalingAxes.rotation(2, c) = axes.value.axes[c].z;
        }
        // Index 0 is an axis too, so it cannot mean "none"; the flag says so, and the 0 stored
        // below is then just a filler.
        _scalingAxes.noSelectedAxis = !axes.value.selectedAxis.hasValue();
        _scalingAxes.selectedAxis =
            axes.value.selectedAxis.hasValue() ? axes.value.selectedAxis.value : 0;
    }
    if (_formRealized())
        redraw();
}

void MotifThreeDView::onScenePointPlaced(KagSceneManip*, void* data, const KtPoint* point,
                                         bool flag) {
    // The view makes no marker from the point itself: it hands the point and the chosen creation
    // type to the owner's callback. A null point, or no callback, is dropped.
    MotifThreeDView* view = viewOf(data);
    if (view->_pointPlaced.function && point)
        view->_pointPlaced.function(view, view->_pointPlaced.data, *point,
                                    view->markerCreationType(), flag);
}

void MotifThreeDView::onSceneSelectionChanged() {
    // The owner is told first, so that the controls are updated from whatever state its handler
    // leaves behind.
    if (_selectionChanged.function)
        _selectionChanged.function(this, _selectionChanged.data);
    updateControls();
}

void MotifThreeDView::initMarkerMaterials() {
    // A display list of 0 means not compiled yet. The test makes a second GL-ready call harmless,
    // which would otherwise add another diffuse attribute. Plain markers are light grey, the
    // current one red.
    if (!_normalMaterial.displayList) {
        KaMatDiffuseAttr* d = _normalMaterial.addDiffuse();
        d->r = 0.8f, d->g = 0.8f, d->b = 0.8f;
        _normalMaterial.compile();
    }
    if (!_highlightMaterial.displayList) {
        KaMatDiffuseAttr* d = _highlightMaterial.addDiffuse();
        d->r = 0.95f, d->g = 0.0f, d->b = 0.0f;
        _highlightMaterial.compile();
    }
}

// ---- Body selection and hiding ----

void MotifThreeDView::selectBody(KagBody* body) {
    // For selections that come from the program: this method does not call _selectionChanged,
    // unlike a pick in the scene or a step by selectRelative.
    _scene.selectBody(_anim.get(), body->id(), KagScene::kSelectReplace);
    _refreshAndRedraw();
}

void MotifThreeDView::clearBodySelection() {
    if (!_scene.hasSelection())
        return;
    _scene.clearSelection();
    _refreshAndRedraw();
}

void MotifThreeDView::setBodyHidden(KagBody* body, bool hidden) {
    if (hidden)
        _scene.ghostBodyOf(_anim.get(), body->id());
    else
        _scene.unghostBodyOf(_anim.get(), body->id());
    _refreshAndRedraw();
}

void MotifThreeDView::_hideThroughSelection(KagBody* body, bool toRoot) {
    KagAnim* anim = _anim.get();
    // Read before the selection is cleared, since the current animation goes with it. Without a
    // selection the body is looked for in _anim.
    if (_scene.hasSelection() && _scene.currentAnim())
        anim = _scene.currentAnim();
    _scene.clearSelection();
    // The scene hides chains starting from its selection, so the body is selected just for that:
    // upward hides towards the root, branches hides towards the descendants. The user's own
    // selection is replaced on the way and is empty afterwards.
    _scene.selectBody(anim, body->id(), KagScene::kSelectReplace);
    if (toRoot)
        _scene.ghostSelectedUpward();
    else
        _scene.ghostSelectedBranches();
    _scene.clearSelection();
    _refreshAndRedraw();
}

void MotifThreeDView::hideBodyToRoot(KagBody* body) { _hideThroughSelection(body, true); }

void MotifThreeDView::hideBodyWithDescendants(KagBody* body) {
    _hideThroughSelection(body, false);
}

void MotifThreeDView::setBodyAxesShown(KagBody* body, bool on) {
    _anim->setBodyAxesShown(body->id(), on);
    _refreshAndRedraw();
}

bool MotifThreeDView::isBodyHidden(KagBody* body) const { return _anim->isGhosted(body->id()); }

bool MotifThreeDView::isBodyAxesShown(KagBody* body) const { return _anim->bodyAxesShown(body); }

void MotifThreeDView::unselectBody() {
    if (_scene.hasSelection()) {
        _scene.clearSelection();
        _refresh();
        if (_formRealized())
            redraw();
    }
    _refresh();
}

void MotifThreeDView::hideSelectedBody() {
    if (KagBody* body = _anim->currentBody())
        _scene.ghostBodyOf(_anim.get(), body->id());
    _refresh();
    if (_formRealized())
        redraw();
}

void MotifThreeDView::hideSelectedBodyToRoot() {
    if (KagBody* body = _anim->currentBody())
        hideBodyToRoot(body);
}

void MotifThreeDView::hideSelectedBodyWithDescendants() {
    if (KagBody* body = _anim->currentBody())
        hideBodyWithDescendants(body);
}

void MotifThreeDView::hideAllOthers() {
    if (KagBody* body = _anim->currentBody())
        _anim->ghostAllExcept(body->id());
    _refresh();
    redraw();
}

void MotifThreeDView::setSelectedBodyAxesShown(bool on) {
    if (KagBody* body = _anim->currentBody())
        _anim->setBodyAxesShown(body->id(), on);
    _refresh();
    if (_formRealized())
        redraw();
}

void MotifThreeDView::selectRelative(KagScene::Relation relation) {
    _scene.selectRelated(relation);
    // The scene's pick callback reports clicks; a step to a related body from the menu is reported
    // to the owner here.
    if (_selectionChanged.function)
        _selectionChanged.function(this, _selectionChanged.data);
    _refresh();
    redraw();
}

// ---- Display preferences ----

void MotifThreeDView::applyRenderSettings() {
    _anim->setDrawStyle(_renderStyle, false);
    // Flat shading is off for SmoothShaded alone; both FlatShaded and BoundingBox turn it on. This
    // method leaves the redraw to its caller, as onRenderSettingsChanged does.
    _scene.setFlatShading(_renderStyle == KwRenderDialog::SmoothShaded ? 0 : 1, true);
    _anim->setFlexiblePolygons(flexiblePolygons, false);
    _anim->setXRay(xRay, false);
    _anim->setDynamicNormals(dynamicNormals, false);
    _anim->setBackfaceRemoval(backfaceRemoval, false);
    _anim->setWireframe(wireFraming, false);
}

void MotifThreeDView::showRenderDialog() {
    if (!_renderDialog) {
        _renderDialog = std::make_unique<KwRenderDialog>();
        _renderDialog->setTitle("Rendering");
        _renderDialog->anyChange = [](KwRenderDialog*, void* v, XtPointer) {
            viewOf(v)->onRenderSettingsChanged();
        };
        _renderDialog->setUserData(this);
        _renderDialog->create(_form, "renderDialog");
    }
    // The dialog is made once and kept, so its fields are loaded from the view again at each
    // showing.
    _renderDialog->setShading(_renderStyle);
    _renderDialog->setXRay(xRay);
    _renderDialog->setWireFraming(wireFraming);
    _renderDialog->setFlexiblePolygons(flexiblePolygons);
    _renderDialog->setDynamicNormals(dynamicNormals);
    _renderDialog->setBackfaceRemoval(backfaceRemoval);
    _renderDialog->show();
}

void MotifThreeDView::onRenderSettingsChanged() {
    _renderStyle = KwRenderDialog::Shading(_renderDialog->shading);
    xRay = _renderDialog->xRay;
    wireFraming = _renderDialog->wireFraming;
    flexiblePolygons = _renderDialog->flexiblePolygons;
    dynamicNormals = _renderDialog->dynamicNormals;
    backfaceRemoval = _renderDialog->backfaceRemoval;
    applyRenderSettings();
    redraw();
}

void MotifThreeDView::showMarkerRadiusDialog() {
    if (!_radiusDialog) {
        _radiusDialog = std::make_unique<MarkerRadiusDialog>();
        _radiusDialog->setUserData(this);
        _radiusDialog->setCancelCallback([](MarkerRadiusDialog* d, void*) { d->hide(); });
        _radiusDialog->setRadiusCallback(
            [](MarkerRadiusDialog*, void* v, float r) { viewOf(v)->onMarkerRadiusChanged(r); },
            this);
        _radiusDialog->create(_form, "MarkerRadiusDialog");
    }
    // Set at each showing, not just when the dialog is built, so the scale starts at the radius
    // now in force.
    _radiusDialog->setRadius(MarkerRadius);
    _radiusDialog->show();
}

void MotifThreeDView::onMarkerRadiusChanged(float radius) {
    MarkerRadius = radius;
    redraw();
}

void MotifThreeDView::showBackgroundColorDialog() {
    if (!_colorDialog) {
        _colorDialog = std::make_unique<KgwColorChooserDialog2>();
        _colorDialog->okCallback = {[](KgwColorChooserDialog2*, void* v) {
                                        viewOf(v)->onBackgroundColorAccept();
                                    },
                                    nullptr};
        _colorDialog->applyCallback = {[](KgwColorChooserDialog2*, void* v) {
                                           viewOf(v)->onBackgroundColorApply();
                                       },
                                       nullptr};
        _colorDialog->cancelCallback = {[](KgwColorChooserDialog2*, void* v) {
                                            viewOf(v)->onBackgroundColorCancel();
                                        },
                                        nullptr};
        _colorDialog->setClientData(this);
        KwXmStr title("Background Color");
        KwArgList args;
        args.add(XmNdialogTitle, XtArgVal(title.xmString()));
        _colorDialog->create(_form, "colorPicker", args);
    }
    // Starts from the window's present colour each time, so a choice left over from a cancelled
    // showing is forgotten.
    _colorDialog->setColor(_scene.mainWindow.clearColor);
    _colorDialog->showDialog();
}

void MotifThreeDView::onBackgroundColorAccept() {
    _scene.mainWindow.clearColor = _colorDialog->color();
    _colorDialog->hide();
    redraw();
}

void MotifThreeDView::onBackgroundColorApply() {
    _scene.mainWindow.clearColor = _colorDialog->color();
    redraw();
}

// Only hides the dialog: the window's colour changes on OK and Apply alone, so there is nothing to
// undo, and a colour already applied stays.
void MotifThreeDView::onBackgroundColorCancel() { _colorDialog->hide(); }

void MotifThreeDView::showAxesDialog() {
    if (!_axesDialog) {
        _axesDialog = std::make_unique<KwAxesDialog>();
        _axesDialog->setChangedCallback(
            [](KuAxesDialog*, void* v) { viewOf(v)->onAxesSettingsChanged(); }, this);
        _axesDialog->setDisplayAllCallback(
            [](KuAxesDialog*, void* v) { viewOf(v)->showAllBodyAxes(); }, this);
        _axesDialog->setClearAllCallback(
            [](KuAxesDialog*, void* v) { viewOf(v)->clearAllBodyAxes(); }, this);
        _axesDialog->create(_form, "axesDialog");
    }
    _axesDialog->show();
}

void MotifThreeDView::onAxesSettingsChanged() {
    _scene.mAxes.hidden = !_axesDialog->displayGlobal();
    _scene.mAxes.showLabels = _axesDialog->labelGlobal();
    // The scene is an animation itself, with bodies of its own settings, so the body axes options
    // go to it as well as to its sub-animations.
    auto apply = [this](KagAnim* a) {
        a->setBodyAxesLabelled(_axesDialog->labelBody());
        a->setGhostAxesShown(_axesDialog->displayHidden());
        a->setBodyAxesSize(float(_axesDialog->sizePercent()));
    };
    apply(&_scene);
    for (KagAnim* anim : _scene.subAnimations)
        apply(anim);
    redraw();
}

void MotifThreeDView::_setAllBodyAxes(bool on) {
    for (KagAnim* anim : _scene.subAnimations)
        anim->setAllBodyAxesShown(on);
    redraw();
}

void MotifThreeDView::setPerspective(bool on) {
    // The mode is stored even before GL is there; applying the projection is left out then.
    _scene.orthoMode = on ? KgGLConfig::kPerspective : KgGLConfig::kOrthographic;
    // The projection matrix is only rebuilt when asked; without this the next drawing would
    // still use the old projection.
    if (_formRealized() && _scene.mainWindow.isGLInitialized())
        _scene.applyProjection();
    if (_formRealized())
        _scene.mainWindow.drawNow();
    redraw();
}

void MotifThreeDView::setHideMarkersWithBody(bool on) {
    HideMarkersWithBody = on ? 1 : 0;
    redraw();
}

void MotifThreeDView::setShowMarkerIdMode(MarkerIdShown mode) {
    MarkerIdMode = mode;
    if (_formRealized())
        redraw();
}

void MotifThreeDView::aimAtSelectedBody() {
    if (!_scene.hasSelection())
        return;
    bool placed = false;
    // Takes the animation from the scene, not _anim, so it works for a selected body of any
    // sub-animation. When no centre could be set, placed stays false and the view is not moved.
    _scene.setCenterFromBody(_scene.currentAnim(), _scene.currentBody(), placed);
    if (!placed)
        return;
    _scene.centerView();
    redraw();
}
