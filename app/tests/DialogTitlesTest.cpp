// Every dialog of the program, opened the way a user opens it (the main window's menus, the
// 3D view's window and its Preferences entries, the editor's row commands on the sample),
// shows a readable title in its window frame: never the shell's widget name ("..._popup"),
// never a bare widget name such as "MarkerRadiusDialog", never blank. Each dialog that comes
// up is recorded and dismissed (Cancel, Close, No, then OK); at the end every dialog shell the
// program made is checked, shown or not.
#include "app/tests/AppTestSupport.h"

#include <Xm/DialogS.h>
#include <X11/Shell.h>
#include <X11/ShellP.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/MainWindowSeams.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifMappingItems.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/motif/MotifScalingItems.h"
#include "editor/motif/MotifSysVarItems.h"
#include "editor/ProbSpecModel.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "view3d/MotifThreeDView.h"

namespace {

// The shell's title resource: what the window manager shows in the frame.
std::string shellTitle(Widget shell) {
    char* title = nullptr;
    XtVaGetValues(shell, XtNtitle, &title, nullptr);
    return title ? title : "";
}

// Why the title is not readable for a shell of that widget name and dialog name; "" when it is.
std::string unreadable(const std::string& title, const std::string& shellName,
                       const std::string& dialogName) {
    std::string trimmed = title;
    while (!trimmed.empty() && isspace(static_cast<unsigned char>(trimmed.back())))
        trimmed.pop_back();
    while (!trimmed.empty() && isspace(static_cast<unsigned char>(trimmed.front())))
        trimmed.erase(0, 1);
    if (trimmed.empty())
        return "blank";
    if (title.find("_popup") != std::string::npos)
        return "the shell's widget name";
    if (title == shellName || title == dialogName)
        return "a widget name";
    // One word joined in camel case or with underscores ("markerRadiusDialog", "floatDialog",
    // "edit_sysvar_constant_dialog") is a widget name, not a title.
    if (trimmed.find(' ') == std::string::npos) {
        if (trimmed.find('_') != std::string::npos)
            return "a widget name";
        for (size_t i = 1; i < trimmed.size(); ++i)
            if (islower(static_cast<unsigned char>(trimmed[i - 1])) &&
                isupper(static_cast<unsigned char>(trimmed[i])))
                return "a widget name in camel case";
    }
    return "";
}

// The dialog shells below the widget (popups of popups included); menu panes are left out.
void dialogShells(Widget w, std::vector<Widget>& out) {
    if (!w || !XtIsWidget(w) || w->core.being_destroyed)
        return;
    for (Cardinal i = 0; i < w->core.num_popups; ++i) {
        Widget shell = w->core.popup_list[i];
        if (XmIsDialogShell(shell) || XtIsTopLevelShell(shell))
            out.push_back(shell);
        dialogShells(shell, out);
    }
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            dialogShells(c->composite.children[i], out);
    }
}

// The first child of the shell: the dialog itself.
Widget dialogOf(Widget shell) {
    CompositeWidget c = reinterpret_cast<CompositeWidget>(shell);
    return c->composite.num_children > 0 ? c->composite.children[0] : nullptr;
}

bool isUpShell(Widget shell) {
    if (XmIsDialogShell(shell)) {
        Widget dialog = dialogOf(shell);
        return dialog && XtIsManaged(dialog) && XtIsRealized(dialog);
    }
    return XtIsRealized(shell) && reinterpret_cast<ShellWidget>(shell)->shell.popped_up;
}

// While it lives: every 30 ms, each dialog that is up below the root is recorded with its
// title and dismissed, so that modal commands return. The shells in `keep` stay up.
class TitleRecorder {
public:
    TitleRecorder(Widget root, std::set<Widget> keep) : _root(root), _keep(std::move(keep)) {
        _arm();
    }
    ~TitleRecorder() {
        if (_id)
            XtRemoveTimeOut(_id);
    }
    TitleRecorder(const TitleRecorder&) = delete;
    TitleRecorder& operator=(const TitleRecorder&) = delete;

    struct Seen {
        std::string command, shellName, dialogName, title;
    };
    std::string command;
    const std::vector<Seen>& seen() const { return _seen; }

private:
    void _arm() { _id = XtAppAddTimeOut(kwtest::context(), 30, _tick, this); }
    static void _tick(XtPointer data, XtIntervalId*) {
        auto* self = static_cast<TitleRecorder*>(data);
        self->_id = 0;
        self->_dismissOne();
        self->_arm();
    }
    void _dismissOne() {
        std::vector<Widget> shells;
        dialogShells(_root, shells);
        for (Widget shell : shells) {
            if (_keep.count(shell) || !isUpShell(shell))
                continue;
            Widget dialog = dialogOf(shell);
            if (!dialog)
                continue;
            _seen.push_back({command, XtName(shell), XtName(dialog), shellTitle(shell)});
            Widget button = nullptr;
            for (const char* label : {"Cancel", "Close", "No", "OK"})
                if (!button)
                    button = apptest::buttonBelow(dialog, label);
            if (button) {
                XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
                XtCallCallbacks(button, XmNactivateCallback, &cbs);
            } else {
                XtUnmanageChild(dialog);
                if (XtIsTopLevelShell(shell))
                    XtPopdown(shell);
            }
            return;
        }
    }

    Widget _root;
    std::set<Widget> _keep;
    std::vector<Seen> _seen;
    XtIntervalId _id = 0;
};

class DialogTitles : public apptest::SampleInVandra {
protected:
    // Every row of the list, depth first.
    static void rowsBelow(KwHListItem* under, std::vector<KwHListItem*>& out) {
        for (KwHListItem* child : under->childVector()) {
            out.push_back(child);
            rowsBelow(child, out);
        }
    }
    // The first row of that kind on any of the editor's lists, or null.
    template <class Row> Row* firstRow() {
        MotifTextInfoWidget& e = editor();
        // The lists are built when their tab is first shown.
        for (const char* tab :
             {"Hierarchy", "Body", "Mapping", "Scaling", "Marker", "Transform", "SysVar"}) {
            e.tabBox().selectTab(tab, true);
            kgwtest::pump(20);
        }
        std::vector<KwHListItem*> rows;
        rowsBelow(&e.hierarchyList().root(), rows);
        rowsBelow(&e.bodyList().root(), rows);
        rowsBelow(&e.mappingList().root(), rows);
        rowsBelow(&e.scalingList().root(), rows);
        rowsBelow(&e.transformList().root(), rows);
        for (KwHListItem* row : rows)
            if (Row* found = dynamic_cast<Row*>(row))
                return found;
        return nullptr;
    }
    void menu(const char* name) {
        Widget entry = main->menuEntry(name);
        ASSERT_TRUE(entry) << name;
        if (!XtIsSensitive(entry))
            return;
        XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
        XtCallCallbacks(entry, XmNactivateCallback, &cbs);
    }

};

TEST_F(DialogTitles, EveryDialogTheProgramShowsHasAReadableTitle) {
    MotifThreeDView& view = main->window->threeDView();
    Widget viewButton = XtNameToWidget(main->shell, "*sceneDialogBtn");
    ASSERT_TRUE(viewButton);
    XtCallCallbacks(viewButton, XmNactivateCallback, nullptr);
    ASSERT_TRUE(view.shell());
    kgwtest::runUntil([&] { return XtIsRealized(view.shell()); }, 10000);
    // The 3D View window itself stays up: its Preferences dialogs open from it.
    TitleRecorder recorder(main->shell, {XtParent(view.shell())});
    kwtest::ModalDeadline deadline(120000);

    KagBody* someBody = nullptr;
    for (int i = 1; !someBody && i < main->window->model()->sceneModel()->bodies.count(); ++i)
        someBody = main->window->model()->sceneModel()->body(i);
    ASSERT_TRUE(someBody);

    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"File > New...", [&] { menu("newBtn"); }},
        {"File > Open...", [&] { menu("openProbSpecBtn"); }},
        {"File > Edit...", [&] { menu("editProbSpecBtn"); }},
        {"File > Save As...", [&] { menu("saveAsBtn"); }},
        {"Save Component As > Search Parameters...", [&] { menu("saveComponentAsMenuBtn_pulldown*saveSearchParametersBtn"); }},
        {"Save Component As > Problem Definition...", [&] { menu("saveComponentAsMenuBtn_pulldown*saveProbDefBtn"); }},
        {"Save Component As > Limits...", [&] { menu("saveComponentAsMenuBtn_pulldown*saveLimitsBtn"); }},
        {"Import > Graphic Mapping...", [&] { menu("importMappingBtn"); }},
        {"Export > Graphic Mapping...", [&] { menu("exportGraphicMapBtn"); }},
        {"Export > Default SysVars...", [&] { menu("sysvarBtn"); }},
        {"Edit > Cameras...", [&] { menu("editCamerasBtn"); }},
        {"Help > On Version...", [&] { menu("onVersionBtn"); }},
        {"Help > On Changes...", [&] { menu("onChangesBtn"); }},
        {"3D View > Rendering...", [&] { view.showRenderDialog(); }},
        {"3D View > Marker Radius...", [&] { view.showMarkerRadiusDialog(); }},
        {"3D View > Background Color...", [&] { view.showBackgroundColorDialog(); }},
        {"3D View > Axes...", [&] { view.showAxesDialog(); }},
        {"Body > Edit Type...", [&] { editor().editType(someBody); }},
        {"Body > Rename...", [&] { editor().rename(someBody); }},
        {"Body > Rename Descendants...", [&] { editor().renameDescendants(someBody); }},
        {"Transform > Edit...", [&] {
             if (auto* row = firstRow<MotifTFItem>())
                 editor().edit(row);
         }},
        {"Mapping > Edit...", [&] {
             if (auto* row = firstRow<MotifMappingGroupItem>())
                 editor().edit(row);
         }},
        {"Marker > Edit...", [&] {
             if (auto* row = firstRow<MotifMarkerItem>())
                 editor().edit(row);
         }},
        {"Marker > Edit Scale Weight...", [&] {
             if (auto* row = firstRow<MotifMarkerItem>())
                 editor().editScaleWeight(row);
         }},
        {"Scaling > Add Scaling Variable...", [&] {
             if (auto* row = firstRow<MotifScaleVarGroupItem>())
                 editor().add(row);
         }},
        {"Scaling > Edit Scaling Variable...", [&] {
             if (auto* row = firstRow<MotifScaleVarItem>())
                 editor().edit(row);
         }},
        {"Scaling > Add Marker Weight Override...", [&] {
             if (auto* row = firstRow<MotifMarkerWeightOverrideGroupItem>())
                 editor().add(row);
         }},
        {"Scaling > Edit Default Weight...", [&] {
             if (auto* row = firstRow<MotifMarkerWeightOverrideGroupItem>())
                 editor().editDefaultWeight(row);
         }},
        {"Scaling > Add Limit Override...", [&] {
             if (auto* row = firstRow<MotifSVLimitOverrideGroupItem>())
                 editor().add(row);
         }},
        {"Scaling > Add Body Parameter...", [&] {
             if (auto* row = firstRow<MotifBodyParamGroupItem>())
                 editor().add(row);
         }},
        {"Transform > Edit... (constant)", [&] {
             if (auto* row = firstRow<MotifTFConstItem>())
                 editor().edit(row);
         }},
        {"Transform > Edit... (term)", [&] {
             if (auto* row = firstRow<MotifTFCombSingleItem>())
                 editor().edit(row);
         }},
        {"Scaling > Edit Limit Override...", [&] {
             if (auto* row = firstRow<MotifSVLimitOverrideItem>())
                 editor().edit(row);
         }},
        {"Scaling > Add Pose Limit Adjustment...", [&] {
             if (auto* row = firstRow<MotifPoseLimitAdjsGroupItem>())
                 editor().add(row);
         }},
        {"Scaling > Add Pose...", [&] {
             if (auto* row = firstRow<MotifPosesGroupItem>())
                 editor().add(row);
         }},
        {"Scaling > Set Axis...", [&] {
             if (auto* row = firstRow<MotifBodyParamAxisItem>())
                 editor().setAxis(row);
         }},
        {"Scaling > Edit Coefficient...", [&] {
             if (auto* row = firstRow<MotifScaleCoefItem>())
                 editor().editCoefficient(row);
         }},
        {"Scaling > Edit Constant...", [&] {
             if (auto* row = firstRow<MotifScaleConstItem>())
                 editor().editConstant(row);
         }},
        {"Scaling > Add Global Constraint...", [&] {
             if (auto* row = firstRow<MotifGlobalConstGroupItem>())
                 editor().add(row);
         }},
        {"Scaling > Add Position Constraint...", [&] {
             if (auto* row = firstRow<MotifPosConstGroupItem>())
                 editor().add(row);
         }},
    };
    for (const auto& [label, run] : commands) {
        recorder.command = label;
        run();
        // Modeless dialogs are dismissed by the recorder within a few ticks.
        kwtest::runFor(300);
    }
    recorder.command = "";
    kwtest::runFor(300);
    ASSERT_FALSE(deadline.expired());

    std::set<std::string> commandsSeen;
    for (const TitleRecorder::Seen& s : recorder.seen()) {
        commandsSeen.insert(s.command);
        EXPECT_EQ(unreadable(s.title, s.shellName, s.dialogName), "")
            << s.command << ": the dialog \"" << s.dialogName << "\" shows \"" << s.title << "\"";
    }
    // The commands a user reaches on the sample all show a dialog.
    for (const char* expected :
         {"File > New...", "File > Open...", "File > Edit...", "File > Save As...",
          "Edit > Cameras...", "Help > On Version...", "3D View > Rendering...",
          "3D View > Marker Radius...", "3D View > Background Color...", "3D View > Axes...",
          "Body > Edit Type...", "Body > Rename..."})
        EXPECT_TRUE(commandsSeen.count(expected)) << expected << " showed no dialog";

    // Every dialog shell made on the way, the ones built ahead of use included.
    std::vector<Widget> shells;
    dialogShells(main->shell, shells);
    int checked = 0;
    for (Widget shell : shells) {
        Widget dialog = dialogOf(shell);
        if (!dialog)
            continue;
        ++checked;
        EXPECT_EQ(unreadable(shellTitle(shell), XtName(shell), XtName(dialog)), "")
            << "the dialog \"" << XtName(dialog) << "\" is titled \"" << shellTitle(shell) << "\"";
    }
    EXPECT_GE(checked, int(recorder.seen().size() / 2));
}

} // namespace
