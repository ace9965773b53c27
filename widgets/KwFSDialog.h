// The file selection dialog: a per-context history of directories in a combo box, a filter
// field, a list of subdirectories with a pattern of its own and a "New" button, a sortable
// file list with per-directory hidden files, and a selection field that holds the chosen
// path. KuFSDialogBase holds the state and rules; this class builds the Motif widgets, gives
// the base its widget side and plugs the dialog into the dialog framework.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtStr.h"
#include "widgets/KuFSDialogBase.h"
#include "widgets/KwComboBox2.h"
#include "widgets/KwDialog.h"
#include "widgets/KwList.h"
#include "widgets/KwSashForm.h"
#include "widgets/KwStrDialog.h"

class KuFSDialog : public KuFSDialogBase {
public:
    explicit KuFSDialog(const KtStr& historyKey = KtStr("Default"))
        : KuFSDialogBase(historyKey) {}
};

class KwFSDialog : public KuFSDialog, public KwDialog<KwFSDialog> {
public:
    // Asked when OK is pressed and the selection's directory passed its check; false keeps
    // the dialog open.
    typedef bool (*OkValidator)(KwFSDialog* dialog, void* userData);

    KwFSDialog();
    explicit KwFSDialog(const KtStr& historyKey);
    ~KwFSDialog() override;

    // The widget side of KuFSDialogBase.
    void setTitle(const char* title) override { KwDialogBase::setTitle(title); }
    void close() override;
    bool isHidden() const override { return !isShown(); }
    bool notCreated() const override { return dialogWidget() == nullptr; }
    Widget widget() const override { return dialogWidget(); }
    bool isShown() const override { return KwDialogBase::isShown(); }
    bool isCreated() const override { return !notCreated(); }
    void setShown(bool shown) override;
    void focusWidget(Widget widget) override;
    bool askYesNo(Widget parent, const char* text) override;
    void showError(Widget parent, const char* text) override;
    void reportMessages(Widget parent) override;
    void clearHistoryList() override;
    void addHistoryItem(const char* text, void* closure) override;
    void selectHistoryItem(const char* text) override;
    bool historyListContains(const char* text) const override;
    bool historyListHasSelection() const override;
    KtStr selectedHistoryItem() const override;
    void popdownHistoryList() override;
    void setSortArrow(bool descending) override;
    KtStr dirPatternText() const override;
    void setDirPatternText(const char* text) override;
    bool filterTextEditable() const override;
    void setFilterText(const char* text) override;
    KtStr filterText() const override;
    bool selectionTextEditable() const override;
    void setSelectionText(const char* text) override;
    void setSelectionEditable(bool editable) override;
    KtStr selectionText() const override;
    void setSortByNameToggle(bool on) override;
    void setSortByTimeToggle(bool on) override;
    bool showHidden() const override;
    bool hiddenToggleState() const override;
    void setHiddenToggle(bool on) override;
    void setHiddenToggleSensitive(bool sensitive) override;
    Widget filterTextWidget() const override { return _filterText; }
    Widget filterForm() const override { return _filterForm; }
    Widget selectionTextWidget() const override { return _selectionText; }
    Widget selectionForm() const override { return _selectionForm; }
    const KuList& fileList() const override { return _fileList; }
    KuList& fileList() override { return _fileList; }
    bool fileNameAt(int y, KtStr* name) override;
    void popupHiddenMenu() override;
    const KuList& dirList() const override { return _dirList; }
    KuList& dirList() override { return _dirList; }
    KuStrDialog* newDirDialog() override { return &_newDirDialog; }
    bool newDirDialogCreated() const override { return !_newDirDialog.notCreated(); }
    void createNewDirDialog() override;
    bool wasAccepted() const override { return accepted(); }
    void requestChildArea() override;

    // The dialog framework: show refreshes the history and prepares the selection; every
    // hide through the framework closes (setShown(false) hides without closing).
    void show() override;
    void hide() override { close(); }
    virtual bool okHook();
    int preOk() override { return okHook() ? 1 : 0; }
    // Notes the Cancel, so that closing after an OK that was refused records nothing.
    int preCancel() override {
        _cancelPressed = true;
        return 1;
    }
    void createContents(Widget contentForm) override;

    // Runs the dialog modally with the record's settings, hands the dialog's settings at the
    // end back in the record, and returns the dialog to its own settings. The result is the
    // framework's code (1 OK, 2 Cancel or window close).
    int runModalWithSettings(KuFSDialogSettings& settings);

    void setOkValidator(OkValidator validator, void* userData) {
        _okValidator = validator;
        _okValidatorData = userData;
    }

    // The widgets, for subclasses and tests.
    Widget childArea() const { return _childArea; }
    KwList& dirListView() { return _dirList; }
    KwList& fileListView() { return _fileList; }
    KwComboBox2& historyComboBox() { return _historyCombo; }
    KwSashForm& splitForm() { return _splitForm; }
    KwStrDialog& newDirStrDialog() { return _newDirDialog; }
    Widget showHiddenToggle() const { return _showHiddenToggle; }
    Widget sortByNameToggle() const { return _sortByNameToggle; }
    Widget sortByModTimeToggle() const { return _sortByModTimeToggle; }
    Widget sortDirectionArrow() const { return _sortDirectionArrow; }
    Widget filterTextField() const { return _filterText; }
    Widget dirsTextField() const { return _dirsText; }
    Widget selectionTextField() const { return _selectionText; }
    Widget popupMenu() const { return _popupMenu; }
    Widget fileHiddenToggle() const { return _hiddenToggle; }

private:
    void _init();
    Widget _buildFieldForm(Widget parent, const char* name, const char* label,
                           const char* clearName, Widget* text, Widget* clearButton);
    void _buildDirTitle();
    void _buildFileTitle();

    // The reactions of the buttons, fields and toggles, told apart by the client data.
    void _act(XtPointer clientData, XtPointer callData);
    void _pressOk();
    static void _dirBrowse(KwList*, void* self);
    static void _fileBrowse(KwList*, void* self);
    static void _historyPicked(KwComboBox2*, void* self);
    static void _newDirOk(KuStrDialog*, void* self);
    static void _filePress(Widget, XtPointer, XEvent*, Boolean*);

    Widget _showHiddenToggle;
    Widget _sortByNameToggle;
    Widget _sortByModTimeToggle;
    Widget _sortDirectionArrow;
    Widget _filterText;
    Widget _filterForm;
    Widget _selectionForm;
    KwSashForm _splitForm;
    KwList _dirList;
    Widget _dirsText;
    KwList _fileList;
    Widget _childArea;
    Widget _selectionText;
    Widget _popupMenu;
    Widget _hiddenToggle;
    KwComboBox2 _historyCombo;
    bool _childAreaRequested;
    bool _cancelPressed;
    OkValidator _okValidator;
    void* _okValidatorData;
    // Destroyed first.
    KwStrDialog _newDirDialog;
    XButtonEvent _lastPress;
};
