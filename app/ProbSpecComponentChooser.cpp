/*
 * Builds a six-row form from the table kRows and keeps its state in the selectors, whose path
 * fields are the one record of what is chosen: setSpec and clear write them, the user's choices
 * replace them, and spec reads them back. The selectors report to the chooser through _check and
 * _changed. A passed check unlocks the rows further down, and an emptied problem definition locks
 * its dependents again. The buttons only write _result, on which runModal waits. The widgets exist
 * only after create; until then clear, setSpec and runModal return at once.
 */
#include "app/ProbSpecComponentChooser.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>

#include "model/KaGraphicModel.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwArgList.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwDialog.h"
#include "widgets/KwDirSpecSelector.h"
#include "widgets/KwLayout.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwXUtil.h"

namespace {

// The width of the path fields in characters.
constexpr int kPathColumns = 50;

// What distinguishes one row of the form from another. The key goes to the selector's constructor,
// emptyPathText is the error shown for a blank path, and the other strings are handed over when
// create builds the row.
struct MemberRow {
    const char* historyKey;
    const char* widgetName;
    const char* label;
    const char* dialogTitle;
    const char* filter;
    const char* emptyPathText;
};

// Indexed by Member, so the rows must stand in the order of that enum: kRows[kBodyDef] is row 3,
// the one with "*.bdf". A new member needs its row at the same position, or the later members
// would get each other's labels and filters.
const MemberRow kRows[ProbSpecComponentChooser::kMemberCount] = {
    {"Model", "gfxModelSelector", "Model", "Select Model", "*.mdl", "Select a Model."},
    {"SearchData", "searchParamsSelector", "Search Parameters", "Select Search Parameters",
     "*.sch", "Select a Search Parameters file."},
    {"ProbDef", "probdefSelector", "Problem Definition", "Select Problem Definition", "*.pdf",
     "Select a Problem Definition."},
    {"BodyDef", "unscaledBodyDefSelector", "Body Definition", "Select Body Definition", "*.bdf",
     "Select a Body Definition file."},
    {"ScaleDef", "scaledefSelector", "Scaling Definition", "Select Scaling Definition", "*.sdf",
     "Select a Scaling Definition file."},
    {"Limits", "limitsSelector", "Limits", "Select Limits", "*.lmt", "Select a Limits file."},
};

// The widget that holds the whole row of a selector (toggle, button and text).
Widget rowOf(KwDirSpecSelector& selector, bool optional) {
    // The cast is unchecked. It holds because the constructor makes every selector but the model's
    // a KwOptDirSpecSelector, and callers pass false for the model.
    if (optional) {
        auto& opt = static_cast<KwOptDirSpecSelector&>(selector);
        if (opt.optBtnText().outerForm())
            return opt.optBtnText().outerForm();
    }
    return selector.btnText().form();
}

Widget separator(Widget parent, const char* name, Widget above, int offset) {
    KwArgList args;
    args.attachForm("LR");
    args.attachWidget("T", above, offset);
    return KwCreateManagedWidgetWithArgList(XmCreateSeparator, parent, name, args);
}

// Opens the file through the decompressing stream; a failure pushes "Unable to open".
bool openMember(KtCompIFStream& in, const char* path) {
    // The message list is shared by the whole program, so only errors pushed after this mark count
    // as a failure of this open.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    in.open(path, &KtDefaultMessageList);
    if (in.fail() || KtDefaultMessageList.errorSince(mark)) {
        KtDefaultMessageList.error("Unable to open '%s'.", path);
        return false;
    }
    return true;
}

} // namespace

// Only the model is mandatory and gets the plain selector; the other five are of the optional
// kind, with a toggle. The casts in rowOf and optionalSelector depend on this split.
ProbSpecComponentChooser::ProbSpecComponentChooser() : _buttons(std::make_unique<KwAlignedColumn>()) {
    for (int i = 0; i < kMemberCount; ++i) {
        const KtStr key(kRows[i].historyKey);
        if (i == kModel)
            _selectors[i] = std::make_unique<KwDirSpecSelector>(key);
        else
            _selectors[i] = std::make_unique<KwOptDirSpecSelector>(key);
    }
}

// The form's parent is the shell that XmCreateFormDialog made around it. Destroying that shell
// takes the form and its children along, while destroying the form alone would leave the shell
// behind.
ProbSpecComponentChooser::~ProbSpecComponentChooser() {
    // The selectors and the column let go of their widgets before the dialog goes.
    for (auto& s : _selectors)
        s.reset();
    _buttons.reset();
    if (_dialog)
        XtDestroyWidget(XtParent(_dialog));
}

KwDirSpecSelector& ProbSpecComponentChooser::selector(Member member) const { return *_selectors[member]; }

// The static_cast is not checked at run time: kModel would give a reference to an object of the
// wrong type.
KwOptDirSpecSelector& ProbSpecComponentChooser::optionalSelector(Member member) const {
    return static_cast<KwOptDirSpecSelector&>(*_selectors[member]);
}

// Finds the row by the selector's address. A pointer that is not one of the six also yields
// kModel, so the callbacks must be installed on the chooser's own selectors only.
ProbSpecComponentChooser::Member ProbSpecComponentChooser::_memberOf(const KwDirSpecSelector* s) const {
    for (int i = 0; i < kMemberCount; ++i)
        if (_selectors[i].get() == s)
            return Member(i);
    return kModel;
}

// Works from the bottom edge up for the buttons, their separator and the work area, then from the
// top down for the rows, because a form attachment needs the neighbour to exist already. The
// dialog itself stays unmanaged, since managing it would pop it up; runModal and show do that.
void ProbSpecComponentChooser::create(Widget parent, const char* name) {
    KwArgList dialogArgs;
    dialogArgs.add(XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
    dialogArgs.add(XmNresizePolicy, XmRESIZE_NONE);
    dialogArgs.add(XmNmwmFunctions, -34);
    // Otherwise Motif would take the form down by itself when a button is pressed. Here runModal
    // does it after the answer is in, and the button callbacks count a press only while the form
    // is managed.
    dialogArgs.add(XmNautoUnmanage, False);
    _dialog = XmCreateFormDialog(parent, const_cast<char*>(name), dialogArgs.args(),
                                 Cardinal(dialogArgs.count()));
    // These belong to the shell, not to the form. XmDO_NOTHING keeps Motif from closing the window
    // on its own, which leaves the answer to the delete callback added below.
    XtVaSetValues(XtParent(_dialog), XmNmwmFunctions, -34, XmNdeleteResponse, XmDO_NOTHING, nullptr);

    KwArgList innerArgs;
    innerArgs.attachFormWithOffset("LRTB", 15);
    Widget inner = KwCreateWidgetWithArgList(XmCreateForm, _dialog, "innerForm", innerArgs);

    KwArgList btnFormArgs;
    btnFormArgs.attachForm("LRB");
    Widget btnForm = KwCreateWidgetWithArgList(XmCreateForm, inner, "btnForm", btnFormArgs);
    for (int i = 0; i < 2; ++i) {
        KwArgList args;
        args.add(XmNlabelString, XtArgVal(args.xmString(i == 0 ? "OK" : "Cancel")));
        args.add(XmNmarginWidth, 10);
        args.attachForm("TB");
        Widget b = KwCreateManagedWidgetWithArgList(XmCreatePushButton, btnForm,
                                                    i == 0 ? "okBtn" : "cancelBtn", args);
        XtAddCallback(b, XmNactivateCallback, i == 0 ? _okPressed : _cancelPressed, this);
        _buttons->add(b);
        (i == 0 ? _okButton : _cancelButton) = b;
    }
    XtManageChild(btnForm);
    // The window manager's close, which a manager that ignores the Motif hints still offers,
    // answers as Cancel does.
    KwAddDeleteWindowCallback(XtParent(_dialog), _cancelPressed, this);

    KwArgList sepArgs;
    sepArgs.attachForm("LR");
    sepArgs.attachWidget("B", btnForm, 4);
    Widget buttonSep = KwCreateManagedWidgetWithArgList(XmCreateSeparator, inner, "buttonSep", sepArgs);

    KwArgList workArgs;
    workArgs.attachForm("LRT");
    workArgs.attachWidget("B", buttonSep, 5);
    Widget work = KwCreateWidgetWithArgList(XmCreateForm, inner, "workForm", workArgs);

    // Sets up one row and returns its outermost widget, so that the next row attaches below the
    // toggle, button and text together. A null `above` puts the row at the top of its parent;
    // `bottom` also ties it to the parent's lower edge, as the last row needs to close the work
    // area.
    auto build = [this](Member m, Widget parent, Widget above, int offset, bool bottom) {
        KwDirSpecSelector& s = *_selectors[m];
        const MemberRow& row = kRows[m];
        s.btnText().setLabel(row.label);
        s.dialogTitle = row.dialogTitle;
        s.mustExist = 1;
        s.validator = _check;
        s.changed = _changed;
        s.clientData = this;
        s.dialog().setFilter(row.filter);
        KwArgList args;
        args.attachForm("LR");
        if (above)
            args.attachWidget("T", above, offset);
        else
            args.attachForm("T");
        if (bottom)
            args.attachForm("B");
        s.create(parent, row.widgetName, args);
        // Wide enough for a typical path; a longer one shows its end.
        s.setTextColumns(kPathColumns);
        // The row's widget can be asked for only after create has made it.
        Widget w = rowOf(s, m != kModel);
        XtManageChild(w);
        return w;
    };

    Widget model = build(kModel, work, nullptr, 0, false);
    Widget search = build(kSearchParameters, work, model, 5, false);
    Widget sep1 = separator(work, "separator1", search, 2);

    KwArgList probDefArgs;
    probDefArgs.attachForm("LR");
    probDefArgs.attachWidget("T", sep1, 2);
    // Groups the problem definition row with its option menu. An insensitive parent disables its
    // children in Xt, so one call on this form locks both.
    _probDefForm = KwCreateWidgetWithArgList(XmCreateForm, work, "probdef_form", probDefArgs);
    Widget probDef = build(kProbDef, _probDefForm, nullptr, 0, false);

    Widget pane = XmCreatePulldownMenu(_probDefForm, const_cast<char*>("menu"), nullptr, 0);
    for (int i = 0; i < 2; ++i) {
        KwArgList args;
        args.add(XmNlabelString, XtArgVal(args.xmString(i == 0 ? "ID" : "Name")));
        Widget b = XmCreatePushButton(pane, const_cast<char*>(i == 0 ? "id" : "name"), args.args(),
                                      Cardinal(args.count()));
        XtManageChild(b);
        (i == 0 ? _idButton : _nameButton) = b;
    }
    KwArgList menuArgs;
    menuArgs.add(XmNsubMenuId, XtArgVal(pane));
    // The menu starts on "Name", the same choice that clear restores.
    menuArgs.add(XmNmenuHistory, XtArgVal(_nameButton));
    menuArgs.add(XmNlabelString, XtArgVal(menuArgs.xmString("Match Problem Definition bodies by ")));
    menuArgs.attachForm("LB");
    menuArgs.attachWidget("T", probDef, 2);
    _optionMenu = XmCreateOptionMenu(_probDefForm, const_cast<char*>("option_menu"), menuArgs.args(),
                                     Cardinal(menuArgs.count()));
    KwApplyOptionMenuStyle(_optionMenu);
    XtManageChild(_optionMenu);
    XtManageChild(_probDefForm);

    Widget sep2 = separator(work, "separator2", _probDefForm, 2);
    Widget bodyDef = build(kBodyDef, work, sep2, 2, false);
    Widget scaleDef = build(kScaleDef, work, bodyDef, 5, false);
    build(kLimits, work, scaleDef, 5, true);
    XtManageChild(work);
    XtManageChild(inner);
    clear();
}

void ProbSpecComponentChooser::setTitle(const KtStr& title) {
    if (_dialog)
        KwSetDialogTitle(_dialog, title.charsOrEmpty());
}

// Keeps the stored path, the visible text and the toggle in step. An optional row is on exactly
// when its path is neither null nor empty, so a null path is the way to switch a row off.
void ProbSpecComponentChooser::_showPath(Member member, const KtStr& path) {
    KwDirSpecSelector& s = *_selectors[member];
    s.path = path;
    s.showText(path.charsOrEmpty());
    if (member != kModel)
        optionalSelector(member).setEnabled(!path.isNull() && path.length() > 0);
}

void ProbSpecComponentChooser::_switchOff(Member member) { _showPath(member, KtStr()); }

// Acts on the whole row, so the toggle is locked along with the button and the text.
void ProbSpecComponentChooser::_setDependentsSensitive(bool sensitive) {
    for (Member m : {kBodyDef, kScaleDef, kLimits})
        XtSetSensitive(rowOf(*_selectors[m], true), sensitive);
}

void ProbSpecComponentChooser::clear() {
    if (!_dialog)
        return;
    _showPath(kModel, KtStr());
    for (int m = kSearchParameters; m < kMemberCount; ++m)
        _switchOff(Member(m));
    XtVaSetValues(_optionMenu, XmNmenuHistory, _nameButton, nullptr);
    XtSetSensitive(_probDefForm, False);
    _setDependentsSensitive(false);
}

// Follows the chain model, problem definition, dependents, and stops at the first missing link. A
// descriptor with a model but no problem definition leaves that section open, with the option menu
// and the last three rows locked. The paths are not checked here as chosen ones are.
void ProbSpecComponentChooser::setSpec(const KhProbSpec& spec) {
    if (!_dialog)
        return;
    auto set = [this](Member m, const KtStr& path) {
        if (path.isNull())
            _switchOff(m);
        else
            _showPath(m, path);
    };
    set(kSearchParameters, spec.searchParameters.path);
    if (spec.model.path.isNull()) {
        XtSetSensitive(_optionMenu, False);
        XtSetSensitive(_probDefForm, False);
        _setDependentsSensitive(false);
        return;
    }
    // Only the model's path is resolved to a compressed name on the way in; spec strips the suffix
    // again, so the descriptor does not carry it.
    _showPath(kModel, KtResolveCompressedPath(spec.model.path.chars()));
    XtSetSensitive(_probDefForm, True);
    if (spec.probDef.path.isNull()) {
        _switchOff(kProbDef);
        XtSetSensitive(_optionMenu, False);
        _setDependentsSensitive(false);
        return;
    }
    _showPath(kProbDef, spec.probDef.path);
    XtSetSensitive(_optionMenu, True);
    _setDependentsSensitive(true);
    XtVaSetValues(_optionMenu, XmNmenuHistory,
                  spec.matchMode() == KhProbSpec::kMatchBodyName ? _nameButton : _idButton, nullptr);
    set(kBodyDef, spec.unscaledBodyDef.path);
    set(kScaleDef, spec.scaleDef.path);
    set(kLimits, spec.limits.path);
}

// A row with a null or empty path leaves its entry in the result as constructed.
KhProbSpec ProbSpecComponentChooser::spec() const {
    KhProbSpec result;
    const KtStr& model = _selectors[kModel]->path;
    if (!model.isNull() && model.length() > 0)
        result.model = KtFileTimestamp(KtStripCompressionSuffix(model.chars()));
    auto take = [this](Member m, KtFileTimestamp& entry) {
        const KtStr& path = _selectors[m]->path;
        if (!path.isNull() && path.length() > 0)
            entry = KtFileTimestamp(path);
    };
    take(kSearchParameters, result.searchParameters);
    take(kProbDef, result.probDef);
    take(kBodyDef, result.unscaledBodyDef);
    take(kScaleDef, result.scaleDef);
    take(kLimits, result.limits);
    // The button last chosen in the option menu is the only record of the match mode; no field of
    // the chooser repeats it.
    Widget shown = nullptr;
    if (_optionMenu)
        XtVaGetValues(_optionMenu, XmNmenuHistory, &shown, nullptr);
    result.setMatchMode(shown == _idButton ? KhProbSpec::kMatchBodyId : KhProbSpec::kMatchBodyName);
    return result;
}

void ProbSpecComponentChooser::setPspPath(const KtStr& path) {
    _pspPath = path;
    KtStr directory, base, extension;
    KtSplitPath(path.charsOrEmpty(), &directory, &base, &extension);
    // The default place for all members but the model is a directory beside the descriptor that
    // bears its base name. With directory "/data" and base "run1" this gives "/data/run1/";
    // without a directory it gives "./run1/".
    const KtStr companion = (directory.isNull() ? KtStr(".") : directory) + "/" + base + "/";
    for (int m = 0; m < kMemberCount; ++m) {
        KwFSDialog& dialog = _selectors[m]->dialog();
        const KtStr start = m == kModel ? KtModelDir() : companion;
        dialog.setDirectory(start, false, true);
        _selectors[m]->startDirectory = start;
        dialog.setFilter(kRows[m].filter);
    }
}

// The result is reset before the form appears, so an answer from an earlier run cannot end this
// one.
int ProbSpecComponentChooser::runModal() {
    if (!_dialog)
        return KwResultWaiting;
    _result = KwResultWaiting;
    XtManageChild(_dialog);
    const int waited = KwModalWait(_dialog, &_result);
    XtUnmanageChild(_dialog);
    // Sends the unmapping to the server now, so that the form disappears even if the caller starts
    // long work before returning to the event loop.
    XFlush(XtDisplay(_dialog));
    return waited ? _result : KwResultWaiting;
}

// Pops the form up without waiting; a button press then still only records _result and does not
// take the form down.
void ProbSpecComponentChooser::show() {
    if (_dialog)
        XtManageChild(_dialog);
}

void ProbSpecComponentChooser::_okPressed(Widget, XtPointer data, XtPointer) {
    auto* self = static_cast<ProbSpecComponentChooser*>(data);
    if (XtIsManaged(self->_dialog))
        self->_result = KwResultOk;
}

// The selectors keep whatever the user has entered, so the result code is the caller's only sign
// that the form was cancelled.
void ProbSpecComponentChooser::_cancelPressed(Widget, XtPointer data, XtPointer) {
    auto* self = static_cast<ProbSpecComponentChooser*>(data);
    if (XtIsManaged(self->_dialog))
        self->_result = KwResultCancel;
}

bool ProbSpecComponentChooser::_check(KwDirSpecSelector* selector, const char* path, void* data) {
    auto* self = static_cast<ProbSpecComponentChooser*>(data);
    return self->_checkMember(self->_memberOf(selector), *selector, path);
}

// Returns true to accept the path. Each failure has been shown to the user by the time false is
// returned, and a failed check leaves the sensitivity of the other rows as it was. The error box
// belongs to the file dialog while that is up, otherwise to the text field.
bool ProbSpecComponentChooser::_checkMember(Member member, KwDirSpecSelector& selector, const char* path) {
    Widget parent = selector.dialog().dialogWidget() && selector.dialog().isShown()
                        ? selector.dialog().dialogWidget()
                        : selector.textField();
    KtStr trimmed(path ? path : "");
    trimmed.trimLeading(false);
    trimmed.trimTrailing();
    // A path of blanks only, such as "  ", is also reported as missing, with the row's own text.
    if (trimmed.length() == 0) {
        KwReportError(parent, kRows[member].emptyPathText);
        return false;
    }
    const char* file = trimmed.chars();
    const KtMessageMark mark = KtDefaultMessageList.mark();
    // Shows and clears what the check pushed; true when something was there.
    auto reportPushed = [&]() {
        if (!KtDefaultMessageList.hasMessagesSince(mark))
            return false;
        KwShowGlobalMessages(parent);
        KtDefaultMessageList.clear();
        return true;
    };

    switch (member) {
    case kModel: {
        KtCompIFStream in;
        // The header is read only if the file opened; a failed open has already pushed its error,
        // and a second one would only blur the cause.
        if (openMember(in, file)) {
            float version = 0;
            if (!KaReadGraphicModelHeader(in, &version))
                KtDefaultMessageList.addError("The selected file does not contain a Model.");
        }
        // Any message rejects the file, a mere warning included. Only a model that passes unlocks
        // the problem definition section.
        if (reportPushed())
            return false;
        XtSetSensitive(_probDefForm, True);
        return true;
    }
    case kProbDef: {
        KtCompIFStream in;
        if (openMember(in, file)) {
            KhProbDefData probDef;
            if (!probDef.readHeader(in))
                KtDefaultMessageList.addError("The selected file does not contain a Problem Definition.");
        }
        if (reportPushed())
            return false;
        // The match mode and the three dependent files make sense only with a problem definition,
        // so they open up here.
        XtSetSensitive(_optionMenu, True);
        _setDependentsSensitive(true);
        return true;
    }
    case kBodyDef: {
        KhBodyDefData bodyDef;
        const bool isModel = bodyDef.isModelFile(file);
        if (KtDefaultMessageList.hasMessagesSince(mark)) {
            // Must be read before reportPushed, which empties the list. Unlike for the other
            // members, a warning here is shown but does not reject the file; the last message
            // decides which it was.
            const bool error = !KtDefaultMessageList.lastIsWarning();
            reportPushed();
            if (error)
                return false;
        }
        // The file may be of another kind without any message having been pushed, so this case
        // needs a report of its own.
        if (!isModel) {
            KwReportError(parent, "The selected file does not contain a Body Definition.");
            return false;
        }
        return true;
    }
    case kSearchParameters:
    case kScaleDef:
    case kLimits:
    default: {
        KtCompIFStream in;
        // For these members it is enough that the file opens; its content is not examined. The
        // return value can be ignored because a failure leaves a message, which reportPushed
        // finds.
        openMember(in, file);
        return !reportPushed();
    }
    }
}

// Matters only when the problem definition loses its path: the three dependents are then cleared
// as well as locked, so that spec cannot return them without it. A new, non-empty path needs
// nothing here, since _checkMember does the unlocking.
void ProbSpecComponentChooser::_changed(KwDirSpecSelector* selector, void* data) {
    auto* self = static_cast<ProbSpecComponentChooser*>(data);
    if (self->_memberOf(selector) != kProbDef)
        return;
    if (!selector->path.isNull() && selector->path.length() > 0)
        return;
    for (Member m : {kBodyDef, kScaleDef, kLimits})
        self->_switchOff(m);
    self->_setDependentsSensitive(false);
}
