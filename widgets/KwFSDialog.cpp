/*
 * Builds the Motif widgets of a file selection dialog and lends them to the rules in the
 * KuFSDialog base. Control runs in a loop: a Motif callback reaches _act or one of the static
 * functions, which call a handler inherited from the base, and the base answers through the
 * setters and getters here. Widget pointers stay null until createContents has run; the field,
 * toggle and history accessors check for that, so the base may use them earlier. A showing goes
 * from show through okHook or a Cancel to close, where _cancelPressed tells whether the accepted
 * flag still counts.
 */
#include "widgets/KwFSDialog.h"

#include <Xm/ArrowB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdint>
#include <cstring>

#include "widgets/KwConstruct.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

namespace {

// A field that does not exist yet reads as empty text, so callers need no check of their own.
KtStr fieldText(Widget field) {
    return field ? KwTextFieldGetString(field) : KtStr("");
}

// Editable means that the field exists, is sensitive and accepts typing; if one of the three is
// missing, the clear buttons in _act leave the text alone.
bool fieldEditable(Widget field) {
    return field && XtIsSensitive(field) && XmTextFieldGetEditable(field);
}

// A null text empties the field. Without a field the call is dropped, and the text is not kept for
// later.
void setFieldText(Widget field, const char* text) {
    if (field)
        KwTextFieldSetString(field, text ? text : "");
}

// The last argument False keeps Motif from calling the value-changed callbacks, so a toggle set by
// the program does not come back through _act as if the user had clicked it.
void setToggle(Widget toggle, bool on) {
    if (toggle)
        XmToggleButtonSetState(toggle, on, False);
}

// The caller passes the attachments in args; the common thickness settings are added to that same
// list, so an args object serves for one widget only.
Widget textField(Widget parent, const char* name, KwArgList& args) {
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    Widget field = KwCreateManagedWidgetWithArgList(XmCreateTextField, parent, name, args);
    KwSetTextEditable(field, true);
    return field;
}

Widget pushButton(Widget parent, const char* name, const char* label, KwArgList& args) {
    args.add(XmNlabelString, XtArgVal(args.xmString(label)));
    args.add(XmNshadowThickness, KwGetShadowThickness());
    args.add(XmNhighlightThickness, KwGetHighlightThickness());
    return KwCreateManagedWidgetWithArgList(XmCreatePushButton, parent, name, args);
}

Widget label(Widget parent, const char* name, const char* text, KwArgList& args) {
    args.add(XmNlabelString, XtArgVal(args.xmString(text)));
    return KwCreateManagedWidgetWithArgList(XmCreateLabel, parent, name, args);
}

// What the dialog's buttons, fields and toggles do; the value is the callback's client data.
enum Action {
    // Counting starts at 1, so that no action turns into a null client data pointer.
    ClearFilter = 1,
    ClearSelection,
    FilterReturn,
    DirsReturn,
    PressOk,
    DirDoubleClick,
    SortByName,
    SortByTime,
    FlipSortDirection,
    ShowHiddenChanged,
    NewDirectory,
    HiddenChanged
};

// Packs the action into the pointer itself; nothing is allocated. _act undoes the cast by the same
// way through intptr_t, so both places must change together.
XtPointer action(Action a) {
    return reinterpret_cast<XtPointer>(static_cast<intptr_t>(a));
}

} // namespace

KwFSDialog::KwFSDialog() : KuFSDialog(KtStr("Default")) {
    _init();
}

KwFSDialog::KwFSDialog(const KtStr& historyKey) : KuFSDialog(historyKey) {
    _init();
}

// Shared by both constructors. The null pointers matter: they are what the accessors test to learn
// that createContents has not run, and _popupMenu stays null even longer, until the first menu
// press in _filePress.
void KwFSDialog::_init() {
    _showHiddenToggle = _sortByNameToggle = _sortByModTimeToggle = _sortDirectionArrow = nullptr;
    _filterText = _filterForm = _selectionForm = _dirsText = _childArea = nullptr;
    _selectionText = _popupMenu = _hiddenToggle = nullptr;
    _childAreaRequested = false;
    _cancelPressed = false;
    _okValidator = nullptr;
    _okValidatorData = nullptr;
    std::memset(&_lastPress, 0, sizeof _lastPress);
    KwDialogBase::setTitle("Select File");
    setButtons(2);
    setMargin(2);
    setResizable(true);
}

KwFSDialog::~KwFSDialog() {}

// Takes effect only before the widgets are made, because createContents reads the flag once while
// it lays out the form. A later request is ignored.
void KwFSDialog::requestChildArea() {
    if (notCreated())
        _childAreaRequested = true;
}

// Calls the framework's show and hide by their qualified names, which goes round the overrides of
// this class: no refresh and no prepared selection on showing, no history record on hiding.
void KwFSDialog::setShown(bool shown) {
    if (shown)
        KwDialogBase::show();
    else
        KwDialogBase::hide();
}

// Forgets a Cancel from the showing before, then refreshes the contents while the dialog is still
// down. The selection is prepared last, when the dialog is already up.
void KwFSDialog::show() {
    _cancelPressed = false;
    refresh();
    setShown(true);
    prepareSelection();
}

// The accepted flag outlives an OK that the client refused; a Cancel after it is no OK.
void KwFSDialog::close() {
    if (wasAccepted() && !_cancelPressed)
        recordHistory();
    // An open history list is taken down before the dialog it belongs to goes away.
    popdownHistoryList();
    // The qualified call is needed: hide() of this class calls close(), so an unqualified call
    // would recurse without end.
    KwDialogBase::hide();
}

// The directory check comes first, so a client validator is asked only about a selection whose
// directory has passed. False from either one keeps the dialog open, and then _cancelPressed keeps
// its value.
bool KwFSDialog::okHook() {
    if (!checkDirectory())
        return false;
    if (_okValidator && !_okValidator(this, _okValidatorData))
        return false;
    // From here on the OK is the last answer, so a Cancel noted before it must not keep close from
    // recording the history.
    _cancelPressed = false;
    return true;
}

// Borrows the dialog for one modal run. The order is save, apply, run, read back, restore; reading
// back has to come before the restore, or the caller would get the dialog's old settings. The
// record is overwritten after a Cancel too, so a caller who cares must look at the result first.
int KwFSDialog::runModalWithSettings(KuFSDialogSettings& settings) {
    KuFSDialogSettings saved;
    getSettings(saved);
    applySettings(settings);
    const int result = runModalAndHide();
    getSettings(settings);
    applySettings(saved);
    return result;
}

// Moves the keyboard focus to the widget by Motif's own traversal; a null widget leaves the focus
// where it is.
void KwFSDialog::focusWidget(Widget widget) {
    if (widget)
        XmProcessTraversal(widget, XmTRAVERSE_CURRENT);
}

// Only the answer 1 counts as yes, so whatever else the question returns is taken as a no. Without
// a parent the box belongs to this dialog, as in the two functions below.
bool KwFSDialog::askYesNo(Widget parent, const char* text) {
    return KwAskYesNo(parent ? parent : dialogWidget(), text) == 1;
}

void KwFSDialog::showError(Widget parent, const char* text) {
    KwReportError(parent ? parent : dialogWidget(), text);
}

void KwFSDialog::reportMessages(Widget parent) {
    KwReportGlobalMessages(parent ? parent : dialogWidget());
}

// Like the other history functions, this does nothing before the combo box exists. Entries added
// too early are lost, which is why createContents ends with fillHistory.
void KwFSDialog::clearHistoryList() {
    if (_historyCombo.isCreated())
        _historyCombo.clear();
}

void KwFSDialog::addHistoryItem(const char* text, void* closure) {
    if (_historyCombo.isCreated())
        _historyCombo.addItem(text, closure);
}

void KwFSDialog::selectHistoryItem(const char* text) {
    if (_historyCombo.isCreated())
        _historyCombo.selectText(text, false);
}

bool KwFSDialog::historyListContains(const char* text) const {
    return _historyCombo.isCreated() && KwListBoxContainsText(_historyCombo.listBox(), text);
}

bool KwFSDialog::historyListHasSelection() const {
    return _historyCombo.isCreated() && KwListBoxHasSelection(_historyCombo.listBox());
}

// Gives a default-constructed string when nothing is selected; the test also covers a combo box
// that was not created, so the list box is not touched then.
KtStr KwFSDialog::selectedHistoryItem() const {
    if (!historyListHasSelection())
        return KtStr();
    return KwListBoxGetSelectedText(_historyCombo.listBox());
}

void KwFSDialog::popdownHistoryList() {
    if (_historyCombo.isCreated() && _historyCombo.isPopupShown())
        _historyCombo.popdown();
}

// The arrow only displays the direction. Descending points up and ascending points down, which
// matches the XmARROW_DOWN the button is created with.
void KwFSDialog::setSortArrow(bool descending) {
    if (_sortDirectionArrow)
        XtVaSetValues(_sortDirectionArrow, XmNarrowDirection,
                      descending ? XmARROW_UP : XmARROW_DOWN, nullptr);
}

KtStr KwFSDialog::dirPatternText() const {
    return fieldText(_dirsText);
}

void KwFSDialog::setDirPatternText(const char* text) {
    setFieldText(_dirsText, text);
}

bool KwFSDialog::filterTextEditable() const {
    return fieldEditable(_filterText);
}

void KwFSDialog::setFilterText(const char* text) {
    setFieldText(_filterText, text);
}

KtStr KwFSDialog::filterText() const {
    return fieldText(_filterText);
}

bool KwFSDialog::selectionTextEditable() const {
    return fieldEditable(_selectionText);
}

void KwFSDialog::setSelectionText(const char* text) {
    setFieldText(_selectionText, text);
}

void KwFSDialog::setSelectionEditable(bool editable) {
    if (_selectionText)
        KwSetTextEditable(_selectionText, editable);
}

KtStr KwFSDialog::selectionText() const {
    return fieldText(_selectionText);
}

void KwFSDialog::setSortByNameToggle(bool on) {
    setToggle(_sortByNameToggle, on);
}

void KwFSDialog::setSortByTimeToggle(bool on) {
    setToggle(_sortByModTimeToggle, on);
}

// Reads the toggle directly, with no copy of the state kept here; before the toggle exists, hidden
// files count as not shown.
bool KwFSDialog::showHidden() const {
    return _showHiddenToggle && XmToggleButtonGetState(_showHiddenToggle);
}

bool KwFSDialog::hiddenToggleState() const {
    return _hiddenToggle && XmToggleButtonGetState(_hiddenToggle);
}

void KwFSDialog::setHiddenToggle(bool on) {
    setToggle(_hiddenToggle, on);
}

void KwFSDialog::setHiddenToggleSensitive(bool sensitive) {
    if (_hiddenToggle)
        XtSetSensitive(_hiddenToggle, sensitive);
}

// Turns a y coordinate inside the list widget into the text of the item there. List positions
// count from 1, so with 3 items only 1 to 3 are accepted. On false the name is left untouched.
bool KwFSDialog::fileNameAt(int y, KtStr* name) {
    Widget list = _fileList.listWidget();
    if (!list)
        return false;
    const int position = XmListYToPos(list, Position(y));
    if (position < 1 || position > KwListBoxGetItemCount(_fileList.listBox()))
        return false;
    *name = KwListBoxTextAt(_fileList.listBox(), position);
    return true;
}

// The position comes from the press that _filePress saved, and it must be set before the menu is
// managed, since managing is what makes it appear. Without an earlier press there is no menu and
// nothing happens.
void KwFSDialog::popupHiddenMenu() {
    if (!_popupMenu)
        return;
    XmMenuPosition(_popupMenu, &_lastPress);
    XtManageChild(_popupMenu);
}

// The new dialog becomes a child of this dialog's parent, so this dialog must have been created
// first. Its OK arrives in _newDirOk, which passes it on to the base.
void KwFSDialog::createNewDirDialog() {
    _newDirDialog.setTitle("New Directory");
    _newDirDialog.valueLabel = "Name:";
    _newDirDialog.columns = 30;
    _newDirDialog.columnsUnset = false;
    _newDirDialog.okCallback = _newDirOk;
    _newDirDialog.okData = this;
    _newDirDialog.create(XtParent(dialogWidget()), "newDirDialog");
}

void KwFSDialog::_newDirOk(KuStrDialog*, void* self) {
    static_cast<KwFSDialog*>(self)->newDirOk();
}

// A form with a label above a text field and a clear button "X" at the field's right.
Widget KwFSDialog::_buildFieldForm(Widget parent, const char* name, const char* labelText,
                                   const char* clearName, Widget* text, Widget* clearButton) {
    // The pieces are made in the order label, button, text field, because a form attachment can
    // name only a sibling that already exists.
    KwArgList labelArgs;
    labelArgs.attachForm("LT");
    // The name must end in a suffix of four letters such as "Form", which is cut off and replaced:
    // "filterForm" gives "filterLabel" here and "filterText" below.
    Widget formLabel = label(parent, (KtStr(name).dropRight(4) + "Label").chars(), labelText,
                             labelArgs);
    KwArgList buttonArgs;
    buttonArgs.attachForm("RB");
    buttonArgs.attachWidget("T", formLabel, 0);
    *clearButton = pushButton(parent, clearName, "X", buttonArgs);
    // The field is tied to the form's left edge and to the clear button, so it takes up the width
    // that remains when the dialog is resized.
    KwArgList textArgs;
    textArgs.attachForm("L");
    textArgs.attachWidget("R", *clearButton, 0);
    textArgs.attachWidget("T", formLabel, 0);
    *text = textField(parent, (KtStr(name).dropRight(4) + "Text").chars(), textArgs);
    return formLabel;
}

// Lays the form out from both ends: history and filter hang from the top, the selection field and
// the optional child area from the bottom, and the lists take what is left between them. Each part
// must exist before a neighbour is attached to it, so the blocks cannot be reordered freely.
void KwFSDialog::createContents(Widget form) {
    // The directory history.
    KwArgList histArgs;
    histArgs.attachForm("LRT");
    Widget histForm = XmCreateForm(form, const_cast<char*>("dirHistForm"), histArgs.args(),
                                   Cardinal(histArgs.count()));
    KwArgList histLabelArgs;
    histLabelArgs.attachForm("LT");
    Widget histLabel = label(histForm, "dirHistLabel", "Dir History", histLabelArgs);
    // The combo box gets the form's actual background, read back from the widget after resources
    // have been applied.
    Pixel background = 0;
    XtVaGetValues(histForm, XmNbackground, &background, nullptr);
    _historyCombo.setEditable(false);
    _historyCombo.setBackground(background);
    _historyCombo.setAlwaysNotify(true);
    _historyCombo.setCursorToEnd(true);
    _historyCombo.setCallback(_historyPicked, this);
    KwArgList comboArgs;
    comboArgs.attachForm("LR");
    comboArgs.attachWidget("T", histLabel, 0);
    _historyCombo.create(histForm, "dirHistComboBox", comboArgs);
    _historyCombo.manage();
    // Managed after its children, so the form works out its layout once instead of again for each
    // child.
    XtManageChild(histForm);

    // The filter and the selection fields.
    KwArgList filterArgs;
    filterArgs.add(XmNwidth, 700);
    filterArgs.attachForm("LR");
    filterArgs.attachWidget("T", histForm, 0);
    _filterForm = XmCreateForm(form, const_cast<char*>("filterForm"), filterArgs.args(),
                               Cardinal(filterArgs.count()));
    Widget clearFilter = nullptr;
    _buildFieldForm(_filterForm, "filterForm", "Filter", "clearFilterBtn", &_filterText,
                    &clearFilter);
    XtManageChild(_filterForm);

    KwArgList selectionArgs;
    selectionArgs.attachForm("LRB");
    _selectionForm = XmCreateForm(form, const_cast<char*>("selectionForm"), selectionArgs.args(),
                                  Cardinal(selectionArgs.count()));
    Widget clearSelection = nullptr;
    _buildFieldForm(_selectionForm, "selectionForm", "Selection", "clearSelectionBtn",
                    &_selectionText, &clearSelection);
    XtManageChild(_selectionForm);

    // Without a request _childArea stays null, and the lists then reach down to the selection
    // form.
    if (_childAreaRequested) {
        KwArgList areaArgs;
        areaArgs.attachForm("LR");
        areaArgs.attachWidget("B", _selectionForm, 0);
        _childArea = XmCreateForm(form, const_cast<char*>("childArea"), areaArgs.args(),
                                  Cardinal(areaArgs.count()));
        XtManageChild(_childArea);
    }

    // The two lists side by side.
    KwArgList splitArgs;
    splitArgs.attachForm("LR");
    splitArgs.attachWidget("T", _filterForm, 0);
    // The bottom neighbour is the child area if there is one. Attaching to the selection form in
    // that case would let the lists cover the area.
    splitArgs.attachWidget("B", _childArea ? _childArea : _selectionForm, 0);
    _splitForm.create(form, "panedWindow", splitArgs);
    for (KwList* list : {&_dirList, &_fileList}) {
        list->leftMargin = list->rightMargin = list->topMargin = list->bottomMargin = 0;
        list->visibleItemCount = 25;
    }
    KwArgList paneArgs;
    paneArgs.attachForm("LRTB");
    _dirList.title.titleText = "Dirs";
    _dirList.browseCallback = _dirBrowse;
    _dirList.browseUserData = this;
    _dirList.create(_splitForm.leftForm(), "dirList", paneArgs);
    // Puts more widgets into the list's title form and sets _dirsText, so it has to come after the
    // list's create and before the callbacks are connected below.
    _buildDirTitle();
    _fileList.title.titleText = "Files";
    _fileList.setSelectionPolicy(1);
    _fileList.browseCallback = _fileBrowse;
    _fileList.browseUserData = this;
    _fileList.create(_splitForm.rightForm(), "fileList", paneArgs);
    _buildFileTitle();

    // The connections wait until every widget named here has been made. Return in the selection
    // field and a double click on a file share PressOk, so both pass the same checks as the OK
    // button.
    connect(clearFilter, XmNactivateCallback, &KwFSDialog::_act, action(ClearFilter));
    connect(clearSelection, XmNactivateCallback, &KwFSDialog::_act, action(ClearSelection));
    connect(_filterText, XmNactivateCallback, &KwFSDialog::_act, action(FilterReturn));
    connect(_dirsText, XmNactivateCallback, &KwFSDialog::_act, action(DirsReturn));
    connect(_selectionText, XmNactivateCallback, &KwFSDialog::_act, action(PressOk));
    connect(_dirList.listWidget(), XmNdefaultActionCallback, &KwFSDialog::_act,
            action(DirDoubleClick));
    connect(_fileList.listWidget(), XmNdefaultActionCallback, &KwFSDialog::_act, action(PressOk));
    // A plain event handler watches for button 3, because the menu depends on the item under the
    // pointer; it runs beside the list's own handling of the press.
    XtAddEventHandler(_fileList.listWidget(), ButtonPressMask, False, _filePress, this);

    _dirList.setManaged(true);
    _fileList.setManaged(true);
    _splitForm.manage();
    // Must follow the creation of the combo box, since entries added before that are dropped.
    fillHistory();
}

// The pattern field stretches between the title label on the left and the "New" button on the
// right. It starts with "*"; its Return callback is connected later in createContents.
void KwFSDialog::_buildDirTitle() {
    Widget title = _dirList.title.titleForm;
    KwArgList buttonArgs;
    buttonArgs.add(XmNmarginHeight, 0);
    buttonArgs.attachForm("RTB");
    Widget newDir = pushButton(title, "newDirBtn", "New", buttonArgs);
    KwArgList textArgs;
    textArgs.add(XmNcolumns, 4);
    textArgs.add(XmNvalue, XtArgVal("*"));
    textArgs.attachWidget("R", newDir, 5);
    textArgs.attachWidget("L", _dirList.title.titleLabel, 5);
    _dirsText = textField(title, "dirsText", textArgs);
    connect(newDir, XmNactivateCallback, &KwFSDialog::_act, action(NewDirectory));
}

// Built from right to left: arrow, sort toggles, "Sort By:" label, "Show Hidden". Each piece is
// attached to the one made just before it, so a new control has to join this chain at its place.
void KwFSDialog::_buildFileTitle() {
    Widget title = _fileList.title.titleForm;
    KwArgList arrowArgs;
    arrowArgs.add(XmNshadowThickness, KwGetShadowThickness());
    arrowArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    arrowArgs.add(XmNarrowDirection, XmARROW_DOWN);
    arrowArgs.attachForm("RTB");
    _sortDirectionArrow = XmCreateArrowButton(title, const_cast<char*>("sortDirectionArrow"),
                                              arrowArgs.args(), Cardinal(arrowArgs.count()));
    XtManageChild(_sortDirectionArrow);

    KwArgList boxArgs;
    boxArgs.add(XmNorientation, XmHORIZONTAL);
    boxArgs.add(XmNpacking, XmPACK_COLUMN);
    boxArgs.add(XmNmarginHeight, 0);
    boxArgs.attachForm("TB");
    boxArgs.attachWidget("R", _sortDirectionArrow, 0);
    // A radio box keeps one toggle set. Choosing one therefore also switches the other off, and
    // that second change reports to _act as well.
    Widget box = XmCreateRadioBox(title, const_cast<char*>("sortByRadioBox"), boxArgs.args(),
                                  Cardinal(boxArgs.count()));
    auto sortToggle = [&](const char* name, const char* text) {
        KwArgList args;
        args.add(XmNlabelString, XtArgVal(args.xmString(text)));
        // Without the indicator and filled when set, the toggles look like buttons that stay
        // pressed.
        args.add(XmNindicatorOn, False);
        args.add(XmNfillOnSelect, True);
        args.add(XmNshadowThickness, 1);
        args.add(XmNhighlightThickness, 1);
        Widget toggle =
            XmCreateToggleButton(box, const_cast<char*>(name), args.args(), Cardinal(args.count()));
        XtManageChild(toggle);
        return toggle;
    };
    _sortByNameToggle = sortToggle("sortByNameToggle", "Name");
    _sortByModTimeToggle = sortToggle("sortByModTimeToggle", "Time");
    XtManageChild(box);

    KwArgList labelArgs;
    labelArgs.attachForm("TB");
    labelArgs.attachWidget("R", box, 0);
    Widget sortLabel = label(title, "sortByLabel", "Sort By:", labelArgs);

    KwArgList hiddenArgs;
    hiddenArgs.add(XmNlabelString, XtArgVal(hiddenArgs.xmString("Show Hidden")));
    hiddenArgs.add(XmNindicatorOn, False);
    hiddenArgs.add(XmNset, False);
    hiddenArgs.add(XmNshadowThickness, KwGetShadowThickness());
    hiddenArgs.add(XmNhighlightThickness, KwGetHighlightThickness());
    hiddenArgs.attachForm("TB");
    hiddenArgs.attachWidget("R", sortLabel, 10);
    _showHiddenToggle = XmCreateToggleButton(title, const_cast<char*>("showHiddenToggle"),
                                             hiddenArgs.args(), Cardinal(hiddenArgs.count()));
    XtManageChild(_showHiddenToggle);

    connect(_sortByNameToggle, XmNvalueChangedCallback, &KwFSDialog::_act, action(SortByName));
    connect(_sortByModTimeToggle, XmNvalueChangedCallback, &KwFSDialog::_act, action(SortByTime));
    connect(_sortDirectionArrow, XmNactivateCallback, &KwFSDialog::_act,
            action(FlipSortDirection));
    connect(_showHiddenToggle, XmNvalueChangedCallback, &KwFSDialog::_act,
            action(ShowHiddenChanged));
}

// Presses OK as the button does, with the framework's checks for a run in progress.
void KwFSDialog::_pressOk() {
    // The callbacks run with null call data, not with the Motif structure a real click would
    // bring. Before the OK button exists, nothing happens.
    if (Widget ok = okButton())
        XtCallCallbacks(ok, XmNactivateCallback, nullptr);
}

// One callback for all controls; the client data holds the Action and not an object pointer. A new
// control needs an enum value, a connect call and a case here.
void KwFSDialog::_act(XtPointer clientData, XtPointer callData) {
    switch (static_cast<Action>(reinterpret_cast<intptr_t>(clientData))) {
    case ClearFilter:
        // The clear buttons empty an editable field and never rescan.
        if (filterTextEditable())
            setFilterText("");
        break;
    case ClearSelection:
        if (selectionTextEditable())
            setSelectionText("");
        break;
    case FilterReturn:
        filterEntered();
        break;
    case DirsReturn:
        dirPatternEntered();
        break;
    case PressOk:
        _pressOk();
        break;
    case DirDoubleClick:
        dirDoubleClicked();
        break;
    case SortByName:
    case SortByTime: {
        // Only a toggle the user sets chooses a sort key.
        auto* call = static_cast<XmToggleButtonCallbackStruct*>(callData);
        // When the user changes from Name to Time, the Name toggle reports set as False and is
        // skipped, while Time reports True and gives key 2. A change without an event did not come
        // from the user and is skipped too.
        if (call && call->set && call->event)
            sortKeyChosen(reinterpret_cast<intptr_t>(clientData) == SortByName ? 1 : 2);
        break;
    }
    case FlipSortDirection:
        toggleSortDirection();
        break;
    case ShowHiddenChanged:
        rescan();
        break;
    case NewDirectory:
        newDirPressed();
        break;
    case HiddenChanged:
        hiddenToggled();
        break;
    }
}

void KwFSDialog::_dirBrowse(KwList*, void* self) {
    static_cast<KwFSDialog*>(self)->dirClicked();
}

void KwFSDialog::_fileBrowse(KwList*, void* self) {
    static_cast<KwFSDialog*>(self)->fileSelectionChanged();
}

void KwFSDialog::_historyPicked(KwComboBox2*, void* self) {
    static_cast<KwFSDialog*>(self)->historyChosen();
}

// Button 3 alone over the file list offers the "Hidden" toggle of the item under the pointer.
void KwFSDialog::_filePress(Widget list, XtPointer clientData, XEvent* event, Boolean*) {
    auto* self = static_cast<KwFSDialog*>(clientData);
    const XButtonEvent& press = event->xbutton;
    // Only these modifiers and buttons block the menu. Caps Lock is not among them, so it may be
    // on.
    const unsigned int held = ShiftMask | ControlMask | Mod1Mask | Button1Mask | Button2Mask;
    if (press.button != Button3 || (press.state & held))
        return;
    // The menu is built at the first fitting press and reused from then on, so its toggle is
    // connected only once.
    if (!self->_popupMenu) {
        Arg args[2];
        XtSetArg(args[0], XmNshadowThickness, KwGetShadowThickness());
        // The menu shows only where an item lies, so Motif must not pop it up by itself.
        XtSetArg(args[1], XmNpopupEnabled, XmPOPUP_DISABLED);
        self->_popupMenu = XmCreatePopupMenu(list, const_cast<char*>("popupMenu"), args, 2);
        KwArgList toggleArgs;
        toggleArgs.add(XmNlabelString, XtArgVal(toggleArgs.xmString("Hidden")));
        toggleArgs.add(XmNvisibleWhenOff, True);
        toggleArgs.add(XmNindicatorSize, 15);
        toggleArgs.add(XmNset, False);
        self->_hiddenToggle =
            XmCreateToggleButton(self->_popupMenu, const_cast<char*>("fileHiddenToggle"),
                                 toggleArgs.args(), Cardinal(toggleArgs.count()));
        XtManageChild(self->_hiddenToggle);
        self->connect(self->_hiddenToggle, XmNvalueChangedCallback, &KwFSDialog::_act,
                      action(HiddenChanged));
    }
    // The whole event is copied, because Xt's event is good only during this call, and
    // popupHiddenMenu needs the root coordinates to place the menu.
    self->_lastPress = press;
    self->popupAt(press.x, press.y);
}
