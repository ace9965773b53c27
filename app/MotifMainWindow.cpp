/*
 * Joins the menus, the editor tabs, the 3D view and two dialogs of the main window to one
 * problem-specification model. User actions arrive as plain function callbacks whose client
 * pointer is cast back to the window (or to a dialog port's Parts block) and are passed on to the
 * file commands, the editor, the view or the model. Markers enter and leave the model through the
 * editor, so that its lists follow, and the view is told separately. buildWidgets must run before
 * show, because it makes the top form that show manages. Menu commands are dropped while member
 * files are loading.
 */
#include "app/MotifMainWindow.h"
#include "app/CrashSalvage.h"

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include "dialogs/CamerasDialog.h"
#include "dialogs/CreateMarkerPairDialog.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "editor/AppOptions.h"
#include "editor/MarkerMaking.h"
#include "editor/MemberFiles.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "scene/KagTransformHooks.h"
#include "toolkit/KtCrashHandler.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwArgList.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"

// setTitle puts this in front of " - " and the file name, or " - No File" when there is none.
const char* const kVandraTitlePrefix = "Vandra | Tovak Foundry";

#ifndef VANDRA_RELEASE
// Used only when the build does not define the macro. It has to be a string, since show appends it
// to a KtStr.
#define VANDRA_RELEASE "0.22.0"
#endif

// ---- The tabbed editor ----

TabbedMainWindowEditor::TabbedMainWindowEditor() : _widget(std::make_unique<MotifTextInfoWidget>()) {}

// Defined here because destroying the unique_ptr needs the complete MotifTextInfoWidget, which the
// header only declares.
TabbedMainWindowEditor::~TabbedMainWindowEditor() = default;

void TabbedMainWindowEditor::buildTabs(Widget parent, const char* name, Widget above) {
    KwArgList args;
    args.attachForm("LRB");
    // The top side goes to the widget above instead of the form, so that widget must exist already
    // and be a child of the same parent.
    args.attachWidgetNoOffset("T", above);
    _widget->buildTabs(parent, name, args);
    _widget->show();
}

void TabbedMainWindowEditor::setModel(ProbSpecModel* model) { _widget->setModel(model); }
void TabbedMainWindowEditor::markAllListsDirty() { _widget->markAllListsDirty(); }
// Hands the flag on, where the interface's default would ignore it and mark all lists dirty.
void TabbedMainWindowEditor::mappingChanged(bool membersChanged) {
    _widget->mappingChanged(membersChanged);
}
bool TabbedMainWindowEditor::hasSelectedBody() const { return _widget->hasSelectedBody(); }
void TabbedMainWindowEditor::setSelectedBody(int bodyId) { _widget->setSelectedBody(bodyId); }
void TabbedMainWindowEditor::clearSelectedBody() { _widget->clearSelectedBody(); }

void TabbedMainWindowEditor::addMarker(TempMarker* marker, const KtNullable<float>& realWeight) {
    _widget->addMarker(marker, realWeight);
}

void TabbedMainWindowEditor::removeMarker(TempMarker* marker) { _widget->removeMarker(marker); }

void TabbedMainWindowEditor::selectInList(TempMarker* marker) {
    _widget->selectInList(marker, true);
}

void TabbedMainWindowEditor::setNotificationTarget(TextInfoWidgetCallback* target) {
    _widget->setCallback(target);
}

void TabbedMainWindowEditor::closeSysVarIdDialogs() { _widget->closeSysVarIdDialogs(); }

// ---- The editor stand-in ----

void PlainMainWindowEditor::buildTabs(Widget parent, const char* name, Widget above) {
    KwArgList args;
    args.attachForm("LRB");
    args.attachWidgetNoOffset("T", above);
    // Room for the tabs that will fill it.
    args.add(XmNwidth, 640);
    args.add(XmNheight, 420);
    // Kept so that form() can return it; until this call form() is null.
    _form = KwCreateManagedWidgetWithArgList(XmCreateForm, parent, name, args);
}

// With no model set the call does nothing.
void PlainMainWindowEditor::addMarker(TempMarker* marker, const KtNullable<float>& realWeight) {
    if (_model)
        _model->addMarker(marker, realWeight);
}

void PlainMainWindowEditor::removeMarker(TempMarker* marker) {
    if (_model)
        _model->removeMarker(marker);
}

// ---- The two dialogs behind their ports ----

struct MotifMarkerPairPort::Parts {
    CreateMarkerPairDialog dialog;
    Answer accepted = nullptr, cancelled = nullptr;
    void* client = nullptr;
    // Set by the first start, so the widgets and the callbacks are made once, while the answers
    // and the client above are replaced at each start.
    bool created = false;
};

MotifMarkerPairPort::MotifMarkerPairPort() : _parts(std::make_unique<Parts>()) {}
// Parts is complete only in this source file, so the destructor has to be defined here too.
MotifMarkerPairPort::~MotifMarkerPairPort() = default;
void MotifMarkerPairPort::setModel(ProbSpecModel* model) { _parts->dialog.setModel(model); }
TempMarker* MotifMarkerPairPort::marker() const { return _parts->dialog.marker(); }
TempMarker* MotifMarkerPairPort::partnerMarker() { return _parts->dialog.partnerMarker(); }
void MotifMarkerPairPort::hide() { _parts->dialog.hide(); }

void MotifMarkerPairPort::start(Widget parent, TempMarker* marker, Answer accepted,
                                Answer cancelled, void* client) {
    Parts& p = *_parts;
    // Stored before the dialog is shown. The callbacks read these fields when a button is pressed,
    // so a later start with other answers needs no new registration.
    p.accepted = accepted;
    p.cancelled = cancelled;
    p.client = client;
    // The widgets are made under the parent of the first start; the parent given to later starts
    // is not used.
    if (!p.created) {
        p.created = true;
        // The callbacks are lambdas without captures, since the dialog takes plain functions, and
        // reach the answers only through this pointer. Parts lives on the heap and keeps its
        // address as long as the port holds it.
        p.dialog.setUserData(&p);
        p.dialog.setOkCallback([](CreateMarkerPairDialog*, void* data) {
            Parts* parts = static_cast<Parts*>(data);
            if (parts->accepted)
                parts->accepted(parts->client);
        });
        p.dialog.setCancelCallback([](CreateMarkerPairDialog*, void* data) {
            Parts* parts = static_cast<Parts*>(data);
            if (parts->cancelled)
                parts->cancelled(parts->client);
        });
        p.dialog.create(parent, "CreateMarkerPairDialog");
        p.dialog.setTitle("Create Marker Pair");
    }
    // Set before the dialog is shown, so that it opens on the marker of this start and not on that
    // of an earlier one.
    p.dialog.setMarker(marker);
    p.dialog.show();
}

struct MotifCamerasPort::Parts {
    CamerasDialog dialog;
    Accepted accepted = nullptr;
    void* client = nullptr;
};

MotifCamerasPort::MotifCamerasPort() : _parts(std::make_unique<Parts>()) {}
MotifCamerasPort::~MotifCamerasPort() = default;

// The OK callback looks these up when it runs. With a null function, OK calls nothing here.
void MotifCamerasPort::setAccepted(Accepted accepted, void* client) {
    _parts->accepted = accepted;
    _parts->client = client;
}

// Unlike the marker-pair port there is no guard against a second call: each one makes the dialog
// again. The window calls it once, from buildWidgets.
void MotifCamerasPort::create(Widget parent, const char* name, const char* title) {
    Parts& p = *_parts;
    p.dialog.setUserData(&p);
    p.dialog.setOkCallback([](CamerasDialog*, void* data) {
        Parts* parts = static_cast<Parts*>(data);
        if (parts->accepted)
            parts->accepted(parts->client);
    });
    p.dialog.create(parent, name);
    p.dialog.setTitle(title);
}

void MotifCamerasPort::setNumberOfCameras(int n) { _parts->dialog.setNumberOfCameras(n); }
int MotifCamerasPort::numberOfCameras() const { return _parts->dialog.numberOfCameras(); }
void MotifCamerasPort::show() { _parts->dialog.show(); }
void MotifCamerasPort::hide() { _parts->dialog.hide(); }

// ---- Construction ----

MotifMainWindow::MotifMainWindow(XtAppContext context, Widget shell)
    : MotifMainWindow(context, shell, std::make_unique<TabbedMainWindowEditor>(),
                      std::make_unique<MotifMarkerPairPort>(), std::make_unique<MotifCamerasPort>()) {}

MotifMainWindow::MotifMainWindow(XtAppContext context, Widget shell,
                                 std::unique_ptr<MainWindowEditor> editor,
                                 std::unique_ptr<MarkerPairPort> pairDialog,
                                 std::unique_ptr<CamerasPort> camerasDialog)
    : _context(context), _shell(shell), _editor(std::move(editor)),
      _pairDialog(std::move(pairDialog)), _camerasDialog(std::move(camerasDialog)),
      _model(std::make_unique<ProbSpecModel>()),
      _files(std::make_unique<MainWindowFileCommands>(*this)) {
    // The editor gets a bare pointer that it does not own, so the window must stay at this address
    // while the editor may send notices.
    _editor->setNotificationTarget(this);
    KagInstallTransformHooks();
}

MotifMainWindow::~MotifMainWindow() {
    // The destructor's body runs before any member is destroyed, so the view lets go of the model
    // while both still exist.
    if (_model)
        _threeDView.detachProblemSpec(_model.get());
}

// Only stores the function and its argument; nothing is called here.
void MotifMainWindow::setExitAction(ExitAction action, void* argument) {
    _exitAction = action;
    _exitArgument = argument;
}

void MotifMainWindow::_showThreeDView(Widget, XtPointer clientData, XtPointer) {
    auto* self = static_cast<MotifMainWindow*>(clientData);
    self->_threeDView.show();
    self->_threeDView.updateControls();
}

// The top form stays unmanaged until show, and the forms inside it are managed only after their
// children have been made, so each form lays out its finished contents at once instead of again
// for every child.
void MotifMainWindow::buildWidgets(Widget shell, const char* name) {
    _topForm = KwCreateWidgetNoArgs(XmCreateForm, shell, name);
    _menuBar = buildMenuBar(_topForm);

    KwArgList innerArgs;
    innerArgs.attachFormWithOffset("LRB", 10);
    // The inner form hangs below the menu bar, so the bar has to be built first.
    innerArgs.attachWidget("T", _menuBar, 10);
    Widget inner = KwCreateWidgetWithArgList(XmCreateForm, _topForm, "innerForm", innerArgs);

    KwArgList buttonFormArgs;
    buttonFormArgs.attachForm("LRT");
    Widget buttonForm = KwCreateWidgetWithArgList(XmCreateForm, inner, "buttonForm", buttonFormArgs);
    KwArgList buttonArgs;
    buttonArgs.attachForm("LT");
    buttonArgs.attachFormWithOffset("B", 10);
    buttonArgs.add(XmNshadowThickness, KwGetShadowThickness());
    buttonArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    buttonArgs.add(XmNlabelString, XtArgVal(buttonArgs.xmString("3D View...")));
    Widget button = KwCreateManagedWidgetWithArgList(XmCreatePushButton, buttonForm,
                                                     "sceneDialogBtn", buttonArgs);
    XtAddCallback(button, XmNactivateCallback, _showThreeDView, this);
    XtManageChild(buttonForm);

    // The button form serves as the upper neighbour of the tabs and therefore comes before them.
    _editor->buildTabs(inner, "textInfo", buttonForm);

    // All three handlers get the window as their data and cast it back to MotifMainWindow, so
    // exactly this pointer type must be passed.
    _threeDView.setSelectionChangedCallback(onSceneBodySelection, this);
    _threeDView.setPointPlacedCallback(onMarkerCreateRequest, this);
    _threeDView.setMarkerCreatedCallback(OnThreeDViewMarkerCreated, this);
    _threeDView.buildWindow(inner, "sceneInfo");
    XtManageChild(inner);

    _files->componentFileDialog().create(_topForm, "probSpecDataDialog");
    _camerasDialog->setAccepted([](void* self) { static_cast<MotifMainWindow*>(self)->onCamerasAccepted(); }, this);
    _camerasDialog->create(_topForm, "camerasDialog", "Edit Cameras");
    _camerasDialog->setNumberOfCameras(0);

    const KtStr& pspPath = _files->pspPath();
    // Without a path a null string goes to setTitle, which turns it into "No File"; the test also
    // keeps chars() from being asked of a null path.
    setTitle(pspPath.isNull() ? KtStr() : KtBaseName(pspPath.chars()));
    // Comes last because it works on the menu widgets and the view's controls made above.
    updateMenuSensitivity();
}

void MotifMainWindow::installCloseHandler(Widget shell) {
    // By default Motif acts on the window manager's close request itself. With XmDO_NOTHING the
    // shell stays, and the callback added below decides what happens.
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    KwAddDeleteWindowCallback(shell, _closeWindowRequest, this);
}

void MotifMainWindow::show() {
    XtManageChild(_topForm);
    updateMenuSensitivity();
    // The crash handler keeps the pointer to the description: it lives as long as the process.
    static const KtStr description = KtStr("Vandra release ") + VANDRA_RELEASE;
    KtInstallCrashHandler("vandra", description.chars(), SalvageCrashData, this);
}

void MotifMainWindow::setTitle(const KtStr& text) {
    const KtStr title = KtStr(kVandraTitlePrefix) + " - " + (text.isNull() ? KtStr("No File") : text);
    // The shell keeps its own copy of the title, so the local string may end with this method.
    XtVaSetValues(_shell, XmNtitle, title.chars(), nullptr);
}

// ---- Menu bar ----

namespace {

// The window of a menu callback, or null while member files load under the cancel hook: the
// hook dispatches events, and no command may replace or edit the model under the running read.
MotifMainWindow* idle(XtPointer self) {
    auto* window = static_cast<MotifMainWindow*>(self);
    return window->isLoading() ? nullptr : window;
}

// A command of the window, or of its file commands, run from a menu button while the window
// is idle.
template <void (MotifMainWindow::*Command)()>
void windowCommand(Widget, XtPointer self, XtPointer) {
    if (MotifMainWindow* window = idle(self))
        (window->*Command)();
}
template <void (MainWindowFileCommands::*Command)()>
void filesCommand(Widget, XtPointer self, XtPointer) {
    // The client data is the window even for file commands, because the idle test needs it; the
    // commands object is fetched from it at the time of the call.
    if (MotifMainWindow* window = idle(self))
        (window->files().*Command)();
}

// Each name stands for one template instance, a plain function with the command fixed at compile
// time. Only the window has to travel as client data, and every command named here passes the idle
// test.
struct MenuCallbacks {
    using Files = MainWindowFileCommands;

    static constexpr XtCallbackProc open = filesCommand<&Files::openProbSpec>;
    static constexpr XtCallbackProc exit = filesCommand<&Files::exitCommand>;
    static constexpr XtCallbackProc editCameras = windowCommand<&MotifMainWindow::editCameras>;
    static constexpr XtCallbackProc editProbSpecCommand = filesCommand<&Files::editProbSpecCommand>;
    static constexpr XtCallbackProc exportDefaultSysVars =
        filesCommand<&Files::exportDefaultSysVars>;
    static constexpr XtCallbackProc exportGraphicMapping =
        filesCommand<&Files::exportGraphicMapping>;
    static constexpr XtCallbackProc importGraphicMapping =
        filesCommand<&Files::importGraphicMapping>;
    static constexpr XtCallbackProc newProbSpec = filesCommand<&Files::newProbSpec>;
    static constexpr XtCallbackProc renumberMarkers =
        windowCommand<&MotifMainWindow::renumberMarkers>;
    static constexpr XtCallbackProc renumberSysVars =
        windowCommand<&MotifMainWindow::renumberSysVars>;
    static constexpr XtCallbackProc saveAllChanges = filesCommand<&Files::saveAllChanges>;
    static constexpr XtCallbackProc saveAs = filesCommand<&Files::saveAs>;
    static constexpr XtCallbackProc saveBodyDef = filesCommand<&Files::saveBodyDef>;
    static constexpr XtCallbackProc saveBodyDefAs = filesCommand<&Files::saveBodyDefAs>;
    static constexpr XtCallbackProc saveLimits = filesCommand<&Files::saveLimits>;
    static constexpr XtCallbackProc saveLimitsAs = filesCommand<&Files::saveLimitsAs>;
    static constexpr XtCallbackProc saveProbDef = filesCommand<&Files::saveProbDef>;
    static constexpr XtCallbackProc saveProbDefAs = filesCommand<&Files::saveProbDefAs>;
    static constexpr XtCallbackProc saveScaleDef = filesCommand<&Files::saveScaleDef>;
    static constexpr XtCallbackProc saveScaleDefAs = filesCommand<&Files::saveScaleDefAs>;
    static constexpr XtCallbackProc saveSearchParametersAs =
        filesCommand<&Files::saveSearchParametersAs>;
    static constexpr XtCallbackProc showChangesCommand =
        windowCommand<&MotifMainWindow::showChangesCommand>;
    static constexpr XtCallbackProc showVersion =
        windowCommand<&MotifMainWindow::showVersionCommand>;
};

Widget button(Widget menu, const char* name, const char* label, char mnemonic,
              XtCallbackProc callback, MotifMainWindow* self) {
    // self passes through an untyped pointer and idle casts it back to MotifMainWindow, so it must
    // be handed over as exactly that type. A mnemonic of 0 is passed for items that have none.
    return KwCreateMenuButton(menu, name, label, callback, self, mnemonic,
                              XmCreatePushButton, XmNactivateCallback);
}

Widget separator(Widget menu, const char* name) {
    return KwCreateSimpleManagedWidget(menu, name, XmCreateSeparator);
}

} // namespace

// Keeps in _menus the widgets that are needed after the build. New, Open, Save All Changes and
// Exit are not kept, so the sensitivity methods below leave them as they are.
Widget MotifMainWindow::buildMenuBar(Widget parent) {
    using C = MenuCallbacks;
    KwArgList args;
    args.attachForm("LRT");
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget bar = XmCreateMenuBar(parent, const_cast<char*>("menuBar"), args.args(), Cardinal(args.count()));
    XtManageChild(bar);

    Widget file = KwCreatePulldownMenu(bar, "file", "File", 'F');
    button(file, "newBtn", "New...", 'N', C::newProbSpec, this);
    button(file, "openProbSpecBtn", "Open...", 0, C::open, this);
    _menus.editBtn = button(file, "editProbSpecBtn", "Edit...", 0, C::editProbSpecCommand, this);
    _menus.saveAsBtn = button(file, "saveAsBtn", "Save As...", 0, C::saveAs, this);
    separator(file, "fileSep1");
    button(file, "saveAllChangesBtn", "Save All Changes", 0, C::saveAllChanges, this);
    separator(file, "fileSep1");
    Widget save = _menus.saveComponentMenu = KwCreatePulldownMenu(file, "saveComponentCascadeBtn", "Save Component", 'S');
    // This array is indexed by member kind, which is how updateSaveComponentSensitivity finds the
    // button of a member file. A kind that MemberFiles() lists needs its button stored here.
    _menus.saveComponentBtns[kProbDefMember] = button(save, "saveProbDefBtn", "Problem Definition", 'P', C::saveProbDef, this);
    _menus.saveComponentBtns[kBodyDefMember] = button(save, "saveUnscaledBodyDefBtn", "Unscaled Body Definition", 'M', C::saveBodyDef, this);
    _menus.saveComponentBtns[kScaleDefMember] = button(save, "saveScaleDefBtn", "Scaling Definition", 'U', C::saveScaleDef, this);
    _menus.saveComponentBtns[kLimitsMember] = button(save, "limitsBtn", "Limits", 'L', C::saveLimits, this);
    Widget saveAs = _menus.saveComponentAsMenu = KwCreatePulldownMenu(file, "saveComponentAsMenuBtn", "Save Component As", 0);
    // Here the index is the place in the menu, 0 to 4, not the member kind: Search Parameters
    // comes first and has no counterpart in the Save Component menu.
    _menus.saveComponentAsBtns[0] = button(saveAs, "saveSearchParametersBtn", "Search Parameters...", 0, C::saveSearchParametersAs, this);
    _menus.saveComponentAsBtns[1] = button(saveAs, "saveProbDefBtn", "Problem Definition...", 0, C::saveProbDefAs, this);
    _menus.saveComponentAsBtns[2] = button(saveAs, "saveUnscaledBodyDefBtn", "Unscaled Body Definition...", 0, C::saveBodyDefAs, this);
    _menus.saveComponentAsBtns[3] = button(saveAs, "saveScaleDefBtn", "Scaling Definition...", 'U', C::saveScaleDefAs, this);
    _menus.saveComponentAsBtns[4] = button(saveAs, "saveLimitsBtn", "Limits...", 0, C::saveLimitsAs, this);
    separator(file, "fileSep2");
    _menus.importMenu = KwCreatePulldownMenu(file, "import", "Import", 'I');
    _menus.importBtn = button(_menus.importMenu, "importMappingBtn", "Graphic Mapping (DOF)...", 'a', C::importGraphicMapping, this);
    _menus.exportMenu = KwCreatePulldownMenu(file, "export", "Export", 'E');
    _menus.exportGraphicMapBtn = button(_menus.exportMenu, "exportGraphicMapBtn", "Graphic Mapping (DOF)...", 'a', C::exportGraphicMapping, this);
    button(_menus.exportMenu, "sysvarBtn", "Default SysVars (KMO)...", 0, C::exportDefaultSysVars, this);
    separator(file, "fileSep3");
    Widget exitBtn = button(file, "exitBtn", "Exit", 'x', C::exit, this);
    KwArgList exitArgs;
    // The accelerator makes the key work without opening the menu, while the text below is only
    // what the item displays. Motif does not derive one from the other, so they must be changed
    // together.
    exitArgs.add(XmNaccelerator, XtArgVal("Ctrl<Key>E"));
    exitArgs.add(XmNacceleratorText, XtArgVal(exitArgs.xmString("Ctrl+E")));
    exitArgs.setValues(exitBtn);

    Widget edit = _menus.editMenu = KwCreatePulldownMenu(bar, "edit", "Edit", 'E');
    button(edit, "editCamerasBtn", "Cameras...", 'C', C::editCameras, this);
    button(edit, "renumberMarkersBtn", "Renumber Markers", 'R', C::renumberMarkers, this);
    button(edit, "renumberSysVarsBtn", "Renumber System Variables", 'S', C::renumberSysVars, this);

    Widget help = KwCreateHelpPulldownMenu(bar, "helpMenu", "Help", 'H');
    button(help, "onVersionBtn", "On Version...", 'V', C::showVersion, this);
    button(help, "onChangesBtn", "On Changes...", 'C', C::showChangesCommand, this);
    return bar;
}

// A missing scene model and an empty one both count as no content.
bool MotifMainWindow::_hasContent() const {
    return _model->sceneModel() && !_model->sceneModel()->isEmpty();
}

// True when there is content and the mapping holds at least one body map, either in the list or in
// the index. The content test comes first, so a mapping without a scene never counts.
bool MotifMainWindow::_hasMapping() const {
    const KaGraphicMapping* mapping = _model->mapping();
    if (!_hasContent() || !mapping)
        return false;
    // A filled list settles the question; the index is searched only when the list is empty.
    if (mapping->bodyMaps.count() > 0)
        return true;
    // A removed body map leaves its slot in the index empty: only a filled slot counts.
    for (int id = 0; id < mapping->bodyMapIndex.count(); ++id)
        if (mapping->bodyMapIndex[id])
            return true;
    // With an empty list and an index of three slots, a map in slot 2 alone gives true from the
    // loop, while three empty slots end here with false.
    return false;
}

void MotifMainWindow::updateSaveComponentSensitivity() {
    // Before the menu bar is built there is nothing to set.
    if (!_menus.saveComponentMenu)
        return;
    // The menu opens as soon as there is a mapping, but each button in it also needs a path to
    // save to. With a mapping and no limits file, for instance, the menu can be opened and its
    // Limits button is grey.
    XtSetSensitive(_menus.saveComponentMenu, _hasMapping());
    // The member's entry is a pointer to a field of the descriptor; applied to the current
    // descriptor it selects the record of that file, so one loop serves all kinds.
    for (const MemberFile& member : MemberFiles())
        XtSetSensitive(_menus.saveComponentBtns[member.kind],
                       !(_files->currentDescriptor().*member.entry).path.isNull());
}

void MotifMainWindow::updateFileMenuSensitivity() {
    // The Edit button stands for the whole menu: it is the first of the kept widgets to be made,
    // so while it is null none of the others exists.
    if (!_menus.editBtn)
        return;
    const bool content = _hasContent();
    XtSetSensitive(_menus.editBtn, content);
    XtSetSensitive(_menus.saveAsBtn, content);
    XtSetSensitive(_menus.importMenu, content);
    XtSetSensitive(_menus.exportMenu, content);
    updateSaveComponentSensitivity();
    // Needs a mapping but no path, unlike the buttons of the Save Component menu.
    XtSetSensitive(_menus.saveComponentAsMenu, _hasMapping());
}

void MotifMainWindow::updateMenuSensitivity() {
    updateFileMenuSensitivity();
    if (_menus.editMenu)
        XtSetSensitive(_menus.editMenu, _hasContent());
    // Runs even when no menus have been built, since the view's controls do not depend on them.
    _threeDView.updateControls();
}

// ---- Editor notices ----

void MotifMainWindow::_redrawIfShown() {
    // Callers change the view's state first and then call this, so a hidden window still receives
    // the change and only the drawing is skipped.
    if (_threeDView.isWindowShown())
        _threeDView.redraw();
}

void MotifMainWindow::selectBody(KagBody* body) { _threeDView.selectBody(body); }
void MotifMainWindow::showScalingAxes(const KtNullable<ScalingAxes>& axes) {
    _threeDView.showScalingAxes(axes);
}
void MotifMainWindow::clearBodySelection() { _threeDView.clearBodySelection(); }
void MotifMainWindow::setBodyHidden(KagBody* body, bool hidden) { _threeDView.setBodyHidden(body, hidden); }
void MotifMainWindow::hideBodyToRoot(KagBody* body) { _threeDView.hideBodyToRoot(body); }
void MotifMainWindow::hideBodyWithDescendants(KagBody* body) { _threeDView.hideBodyWithDescendants(body); }
void MotifMainWindow::setBodyAxesShown(KagBody* body, bool shown) { _threeDView.setBodyAxesShown(body, shown); }
void MotifMainWindow::resetMotion(int n) { _threeDView.resetMotion(n); }

void MotifMainWindow::setSysVarValues(const KtDArray<int>& ids, float value) {
    // The cast selects the overload for the base array. Without it the call would pick this same
    // method again and never end.
    setSysVarValues(static_cast<const KtArray<int>&>(ids), value);
}

// Sets all the values first and redraws once at the end, not once for each variable. An empty list
// still causes the redraw.
void MotifMainWindow::setSysVarValues(const KtArray<int>& ids, float value) {
    for (int i = 0; i < ids.count(); ++i)
        _threeDView.setSysVarValue(ids[i], value);
    _redrawIfShown();
}

void MotifMainWindow::clearMotion() {
    _threeDView.clearMotion();
    _redrawIfShown();
}

bool MotifMainWindow::isBodyHidden(KagBody* body) { return _threeDView.isBodyHidden(body); }
bool MotifMainWindow::isBodyAxesShown(KagBody* body) { return _threeDView.isBodyAxesShown(body); }
bool MotifMainWindow::hasSceneSelection() { return _threeDView.hasSceneSelection(); }

void MotifMainWindow::setCurrentMarker(TempMarker* marker) {
    _threeDView.setCurrentMarker(marker);
    _redrawIfShown();
    // Done whether or not the window is shown, unlike the redraw.
    _threeDView.updateControls();
}

TempMarker* MotifMainWindow::currentMarker() { return _threeDView.currentMarker(); }
int MotifMainWindow::newMarkerType() { return _threeDView.markerCreationType(); }

void MotifMainWindow::markerChanged(TempMarker* marker) {
    _threeDView.markerChanged(marker, true);
    _redrawIfShown();
}

void MotifMainWindow::markerRemoved(TempMarker* marker) {
    _threeDView.markerRemoved(marker);
    _redrawIfShown();
}

void MotifMainWindow::redraw() { _redrawIfShown(); }

void MotifMainWindow::mappingChanged() {
    // With the option off the view is not told of the new mapping, and the preview motion keeps
    // its number of variables.
    if (!AppOptions::instance().applyMotionAlways)
        return;
    _threeDView.mappingChanged();
    // The preview motion takes over the variable count of the new mapping before the redraw, so
    // the drawing does not run with the old count. Either of the two may be missing.
    if (_model->previewMotion() && _model->mapping())
        _model->previewMotion()->setNumSysVars(_model->mapping()->numSysVars);
    _redrawIfShown();
}

void MotifMainWindow::redrawIfApplyingMotion() {
    if (AppOptions::instance().applyMotionAlways)
        _redrawIfShown();
}

// ---- The 3D view's callbacks ----

void MotifMainWindow::onSceneBodySelection(MotifThreeDView* view, void* data) {
    auto* self = static_cast<MotifMainWindow*>(data);
    // Both a selection and a current body are needed to select in the editor. A selection without
    // a body clears the editor's choice, just as no selection does, and only if the editor has
    // one.
    if (view->hasSceneSelection() && view->currentBody())
        self->_editor->setSelectedBody(view->currentBody()->id());
    else if (self->_editor->hasSelectedBody())
        self->_editor->clearSelectedBody();
}

namespace {

// New markers go into the model through the editor, whose lists follow.
MarkerInsertion editorInsertion(MainWindowEditor& editor) {
    // The two functions hold a reference to the editor, so the result must not outlive it. The
    // callers below use it only within a single call.
    MarkerInsertion through;
    through.add = [&editor](TempMarker* marker, const KtNullable<float>& weight) {
        editor.addMarker(marker, weight);
    };
    through.remove = [&editor](TempMarker* marker) { editor.removeMarker(marker); };
    return through;
}

} // namespace

// Handles a point placed in the 3D view. With the reposition toggle on it moves the current
// marker; otherwise it makes a new marker on the selected body, asks about the problem definition
// if need be, adds the marker, and starts the pair dialog for the types that need a partner.
void MotifMainWindow::onMarkerCreateRequest(MotifThreeDView* view, void* data, const KtPoint& point,
                                            int markerCreationType, bool) {
    auto* self = static_cast<MotifMainWindow*>(data);
    // Messages and questions belong to the view's own shell when it has one, otherwise to the main
    // form.
    Widget parent = view->shell() ? view->shell() : self->_topForm;
    Widget reposition = view->iconBar().repositionToggle;
    if (reposition && XmToggleButtonGetState(reposition)) {
        // Without a current marker the toggle has nothing to move.
        if (TempMarker* current = view->currentMarker()) {
            self->_model->moveMarker(current, point);
            view->markerChanged(current, true);
            self->_redrawIfShown();
        }
        // Returns even if no marker was moved, so that a point placed in reposition mode never
        // makes a new one.
        return;
    }
    if (!view->hasSceneSelection()) {
        KwReportError(parent, "You cannot create a global marker.");
        return;
    }
    // A Temp marker has its weight and reference body before it is added: adding makes its
    // entry in the scaling definition from them.
    KagBody* body = view->currentBody();
    NewMarkerPlace place;
    place.body = body;
    place.world = point;
    place.tempWeight = kPlacedTempMarkerWeight;
    // As "XYZ Create...": with no id of the kind left nothing is made, and nothing is asked.
    std::unique_ptr<TempMarker> made = MakeNewMarker(*self->_model, markerCreationType, place);
    if (!made) {
        KwReportGlobalMessages(parent);
        return;
    }
    // The marker exists by now but is in no model yet: on any answer but Yes the unique_ptr
    // destroys it and the model keeps its bodies as they were. On Yes the body goes in before the
    // marker that refers to it.
    if (!self->_model->isBodyInProbDef(body)) {
        if (KwAskYesNo(parent, "This marker cannot be created unless the selected body is in the "
                               "problem definition.  Would you like to add the selected body to "
                               "the problem definition now, so that the marker can be added?") !=
            KwAnswerYes)
            return;
        self->_model->addBodyToProbDef(body);
    }
    // Taken before the move below, which leaves made empty; the remaining steps still need the
    // marker.
    TempMarker* marker = made.get();
    AddNewMarker(*self->_model, std::move(made), KtNullable<float>(), nullptr,
                 editorInsertion(*self->_editor));
    view->markerChanged(marker, true);
    // start must return before the dialog is answered: the marker is still used in the two calls
    // below, and Cancel deletes it.
    if (marker->typeCode() == kDoubleMarker || marker->typeCode() == kArtificialMarker)
        self->_startMarkerPair(marker);
    self->setCurrentMarker(marker);
    self->_editor->selectInList(marker);
}

void MotifMainWindow::_startMarkerPair(TempMarker* marker) {
    if (!_pairDialogCreated) {
        _pairDialogCreated = true;
        // The dialog receives the model once, at its first use, so the pointer holds only as long
        // as _model keeps the same object.
        _pairDialog->setModel(_model.get());
    }
    _pairDialog->start(_topForm, marker, onMarkerPairAccepted, onMarkerPairCancelled, this);
}

// Takes over a marker that the view has already built. It comes as a bare pointer and belongs to
// the unique_ptr from the call to AddNewMarker on, so after a failed add it must not be touched
// again.
void MotifMainWindow::OnThreeDViewMarkerCreated(MotifThreeDView* view, void* data, TempMarker* marker) {
    auto* self = static_cast<MotifMainWindow*>(data);
    // With no id left for the partner it would be added under ids the first marker already
    // holds: as in the editor, neither marker of the pair stays.
    if (!AddNewMarker(*self->_model, std::unique_ptr<TempMarker>(marker), KtNullable<float>(),
                      nullptr, editorInsertion(*self->_editor))) {
        self->_showMessages();
        return;
    }
    view->markerChanged(marker, true);
    // Only an artificial marker is asked for its partner; for other types the pointer is null and
    // just the marker itself is announced.
    if (TempMarker* partner = marker->isArtificial() ? MarkerPairOf(*marker) : nullptr)
        view->markerChanged(partner, true);
    self->_editor->selectInList(marker);
    self->setCurrentMarker(marker);
}

void MotifMainWindow::onMarkerPairAccepted(void* data) {
    auto* self = static_cast<MotifMainWindow*>(data);
    self->_pairDialog->hide();
    // If the dialog has no partner to give, nothing is added and the first marker stays alone.
    if (TempMarker* partner = self->_pairDialog->partnerMarker()) {
        if (!AddPartnerMarker(*self->_model, std::unique_ptr<TempMarker>(partner), nullptr,
                              editorInsertion(*self->_editor))) {
            // No id is left for the partner: as on Cancel, the first marker goes too.
            TempMarker* first = self->_pairDialog->marker();
            // The link is cut before the cancel path takes the first marker apart, so that nothing
            // there follows it to a partner that was not added.
            if (first)
                SetMarkerPair(*first, nullptr);
            // Removes and deletes the first marker, so it must not be used afterwards.
            onMarkerPairCancelled(data);
            self->_showMessages();
            return;
        }
        self->_threeDView.markerChanged(partner, true);
    }
    self->_redrawIfShown();
}

// Undoes the placing of the first marker, and also serves onMarkerPairAccepted when the partner
// cannot be added. If the dialog holds no marker, only the redraw and the hiding remain.
void MotifMainWindow::onMarkerPairCancelled(void* data) {
    auto* self = static_cast<MotifMainWindow*>(data);
    if (TempMarker* first = self->_pairDialog->marker()) {
        // The first marker was made current when it was placed; it must not stay so once
        // it is deleted.
        if (self->_threeDView.currentMarker() == first)
            self->_threeDView.setCurrentMarker(nullptr);
        // The view and then the editor let go of the marker while it is still valid, since both
        // are given its pointer.
        self->_threeDView.markerRemoved(first);
        self->_editor->removeMarker(first);
        // removeMarker only takes the marker out of the model and the lists, so destroying it is
        // left to this line, after both have dropped it.
        delete first;
    }
    // Comes after the removal, so the drawing no longer includes the deleted marker.
    self->_redrawIfShown();
    self->_pairDialog->hide();
}

void MotifMainWindow::onCamerasAccepted() {
    // A number changed in the dialog reaches the model only here, on OK.
    _model->numCameras = _camerasDialog->numberOfCameras();
    _camerasDialog->hide();
}

// ---- Loading ----

void MotifMainWindow::_showMessages() { KwReportGlobalMessages(_topForm); }

// ---- The window manager's close request ----

void MotifMainWindow::_closeWindowRequest(Widget, XtPointer clientData, XtPointer) {
    // Takes the place of the shell's own response, which installCloseHandler switched off, and
    // leaves the decision to the file commands.
    static_cast<MotifMainWindow*>(clientData)->_files->closeRequest();
}
