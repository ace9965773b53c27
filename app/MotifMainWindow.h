// MotifMainWindow: the application's main window. It owns the model being edited, the editor,
// the "3D View" window and the dialogs of its menus; it passes every editor notice that concerns
// the scene to the 3D view and turns the view's selections and placed points into editor
// selections and markers. The menu bar with its sensitivity and the Edit and Help menus live
// here; the File menu's commands and their state are the file commands' (MainWindowFileCommands),
// which the window owns and forwards its File menu to.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "app/MainWindowFileCommands.h"
#include "app/MainWindowSeams.h"
#include "dialogs/TextInfoWidget.h"
#include "dialogs/ThreeDViewScene.h"
#include "editor/motif/ProbSpecSaver.h"
#include "probdata/KhProbSpec.h"
#include "toolkit/KtList.h"
#include "toolkit/KtNullable.h"
#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"
#include "view3d/MotifThreeDView.h"
#include "widgets/KuFSDialogBase.h"
#include "widgets/KwFSDialog.h"

class KagBody;
class KagModel;
class KaGraphicMapping;
class ProbSpecModel;
class TempMarker;

class MotifMainWindow : public TextInfoWidgetCallback {
public:
    using ExitAction = void (*)(MotifMainWindow* window, void* argument);

    // The window on the application shell, without widgets; it starts with an empty model.
    // The editor is the tabbed editor, the two dialogs the real ones; the editor's
    // notifications come to this window.
    MotifMainWindow(XtAppContext context, Widget shell);
    MotifMainWindow(XtAppContext context, Widget shell, std::unique_ptr<MainWindowEditor> editor,
                    std::unique_ptr<MarkerPairPort> pairDialog,
                    std::unique_ptr<CamerasPort> camerasDialog);
    ~MotifMainWindow() override;
    MotifMainWindow(const MotifMainWindow&) = delete;
    MotifMainWindow& operator=(const MotifMainWindow&) = delete;

    void setExitAction(ExitAction action, void* argument);
    void buildWidgets(Widget shell, const char* name);
    void installCloseHandler(Widget shell);
    void show();
    // The shell's title: "Vandra | Tovak Foundry - " and the text, or "No File" for null.
    void setTitle(const KtStr& text);

    // ---- Menu bar ----
    Widget buildMenuBar(Widget parent);
    void updateMenuSensitivity();
    void updateFileMenuSensitivity();
    void updateSaveComponentSensitivity();

    // ---- Edit and Help ----
    void editCameras();
    void renumberMarkers();
    void renumberSysVars();
    void showVersionCommand();
    void showChangesCommand();

    // ---- Editor notices, passed on to the 3D view ----
    void selectBody(KagBody* body) override;
    void showScalingAxes(const KtNullable<ScalingAxes>& axes) override;
    void clearBodySelection() override;
    void setBodyHidden(KagBody* body, bool hidden) override;
    void hideBodyToRoot(KagBody* body) override;
    void hideBodyWithDescendants(KagBody* body) override;
    void setBodyAxesShown(KagBody* body, bool shown) override;
    void resetMotion(int n) override;
    void setSysVarValues(const KtArray<int>& ids, float value);
    void setSysVarValues(const KtDArray<int>& ids, float value) override;
    void clearMotion() override;
    bool isBodyHidden(KagBody* body) override;
    bool isBodyAxesShown(KagBody* body) override;
    bool hasSceneSelection() override;
    void setCurrentMarker(TempMarker* marker) override;
    TempMarker* currentMarker() override;
    int newMarkerType() override;
    void markerChanged(TempMarker* marker) override;
    void markerRemoved(TempMarker* marker) override;
    void redraw() override;
    void mappingChanged() override;
    void redrawIfApplyingMotion() override;

    // ---- The 3D view's and the dialogs' callbacks ----
    static void onSceneBodySelection(MotifThreeDView* view, void* self);
    static void onMarkerCreateRequest(MotifThreeDView* view, void* self, const KtPoint& point,
                                      int markerCreationType, bool flag);
    static void OnThreeDViewMarkerCreated(MotifThreeDView* view, void* self, TempMarker* marker);
    static void onMarkerPairAccepted(void* self);
    static void onMarkerPairCancelled(void* self);
    void onCamerasAccepted();

    // ---- Parts, for the program and its tests ----
    Widget shell() const { return _shell; }
    Widget topForm() const { return _topForm; }
    Widget menuBar() const { return _menuBar; }
    ProbSpecModel* model() const { return _model.get(); }
    MotifThreeDView& threeDView() { return _threeDView; }
    MainWindowEditor& editor() { return *_editor; }
    MarkerPairPort& pairDialog() { return *_pairDialog; }
    CamerasPort& camerasDialog() { return *_camerasDialog; }
    // The File menu's commands and their state.
    MainWindowFileCommands& files() { return *_files; }
    const MainWindowFileCommands& files() const { return *_files; }
    // While member files load under the cancel hook, menu commands return at once.
    bool isLoading() const { return _files->isLoading(); }

private:
    struct MenuWidgets {
        Widget editBtn = nullptr;
        Widget importMenu = nullptr, importBtn = nullptr;
        Widget exportMenu = nullptr, exportGraphicMapBtn = nullptr;
        Widget saveAsBtn = nullptr;
        Widget saveComponentMenu = nullptr, saveComponentBtns[kMemberKindCount] = {};
        Widget saveComponentAsMenu = nullptr, saveComponentAsBtns[5] = {};
        Widget editMenu = nullptr;
    };

    void _init();
    bool _hasContent() const;
    bool _hasMapping() const;
    void _redrawIfShown();
    void _showMessages();
    void _startMarkerPair(TempMarker* marker);
    static void _closeWindowRequest(Widget, XtPointer clientData, XtPointer);
    static void _showThreeDView(Widget, XtPointer clientData, XtPointer);

    XtAppContext _context;
    Widget _shell;
    Widget _topForm = nullptr;
    Widget _menuBar = nullptr;
    MenuWidgets _menus;
    std::unique_ptr<MainWindowEditor> _editor;
    std::unique_ptr<MarkerPairPort> _pairDialog;
    bool _pairDialogCreated = false;
    MotifThreeDView _threeDView;
    std::unique_ptr<CamerasPort> _camerasDialog;
    std::unique_ptr<ProbSpecModel> _model; // never null
    std::unique_ptr<MainWindowFileCommands> _files;
    ExitAction _exitAction = nullptr;
    void* _exitArgument = nullptr;

    // The file commands reach the window's widgets, views and model.
    friend class MainWindowFileCommands;

public:
    // The steps of the Edit and Help menus.
    void clearMarkerIds(const KtList<TempMarker*>& markers);
    void assignMarkerIds(const KtList<TempMarker*>& markers);
    void showChanges(Widget parent);
};

// Help > On Version...: the program's name and release in an information box.
void ShowVersionMessage(Widget parent);

// The title prefix of the main window.
extern const char* const kVandraTitlePrefix;
