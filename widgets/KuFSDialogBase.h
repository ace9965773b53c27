// The widget-independent half of the file selection dialog: its state (directory, file filter,
// directory pattern, selected path, sort order, history key, the hidden names of the shown
// directory) and every rule of the dialog: how typed paths split into directory and pattern,
// when a missing directory is offered for creation, which entries a listing shows, and how
// the per-context directory history is read and updated. It reaches widgets only through the
// pure virtual operations below, which the Motif dialog (KwFSDialog) implements.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtDirectories.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"
#include "widgets/KwList.h"
#include "widgets/KwStrDialog.h"

// The record by which callers hand settings to a run of the dialog and get the results back.
struct KuFSDialogSettings {
    KtStr directory;  // null: the home directory
    KtStr filter;     // file name glob
    KtStr path;       // in: the path to preselect (null for none); out: the selection
    KtStr historyKey; // the directory-history context
};

// How setSortOrder takes the direction: as given, or descending exactly for sorting by time.
struct KuFSSortOptions {
    bool descending = false;
    bool useDefault = false;
};

class KuFSDialogBase : public KtWorkspaceHandler::Client {
public:
    // The sort key new dialogs start with: 1 by name, 2 by modification time.
    static int defaultSortKey;
    // The history mode new dialogs copy (0 at start); a dialog made under mode 2 carries the
    // mode-2 flag.
    static int defaultHistoryMode;

    explicit KuFSDialogBase(const KtStr& historyKey = KtStr("Default"));
    KuFSDialogBase(const KuFSDialogBase&) = delete;
    KuFSDialogBase& operator=(const KuFSDialogBase&) = delete;

    // Moves the start directory along when the data directory moves.
    void workspaceChanged(const KtStr& oldDataDirectory) override;
    ~KuFSDialogBase() override;

    // The widget side.
    virtual void setTitle(const char* title) = 0;
    // Reads the current directory into the two lists.
    virtual void rescan();
    // Records the history after an accepted run, closes the history popup and hides.
    virtual void close() = 0;
    virtual bool isHidden() const = 0;
    virtual bool notCreated() const = 0;
    virtual void onDirSelected() {}
    virtual void onFileSelected() {}
    virtual Widget widget() const = 0;
    virtual bool isShown() const = 0;
    virtual bool isCreated() const = 0;
    virtual void setShown(bool shown) = 0;
    virtual void focusWidget(Widget widget) = 0;
    // True for Yes.
    virtual bool askYesNo(Widget parent, const char* text) = 0;
    virtual void showError(Widget parent, const char* text) = 0;
    // Shows the process-wide messages and clears them.
    virtual void reportMessages(Widget parent) = 0;
    virtual void clearHistoryList() = 0;
    virtual void addHistoryItem(const char* text, void* closure) = 0;
    virtual void selectHistoryItem(const char* text) = 0;
    virtual bool historyListContains(const char* text) const = 0;
    virtual bool historyListHasSelection() const = 0;
    virtual KtStr selectedHistoryItem() const = 0;
    virtual void popdownHistoryList() = 0;
    virtual void setSortArrow(bool descending) = 0;
    virtual KtStr dirPatternText() const = 0;
    virtual void setDirPatternText(const char* text) = 0;
    virtual bool filterTextEditable() const = 0;
    virtual void setFilterText(const char* text) = 0;
    virtual KtStr filterText() const = 0;
    virtual bool selectionTextEditable() const = 0;
    virtual void setSelectionText(const char* text) = 0;
    virtual void setSelectionEditable(bool editable) = 0;
    virtual KtStr selectionText() const = 0;
    virtual void setSortByNameToggle(bool on) = 0;
    virtual void setSortByTimeToggle(bool on) = 0;
    virtual bool showHidden() const = 0;
    virtual bool hiddenToggleState() const = 0;
    virtual void setHiddenToggle(bool on) = 0;
    virtual void setHiddenToggleSensitive(bool sensitive) = 0;
    virtual Widget filterTextWidget() const = 0;
    virtual Widget filterForm() const = 0;
    virtual Widget selectionTextWidget() const = 0;
    virtual Widget selectionForm() const = 0;
    virtual const KuList& fileList() const = 0;
    virtual KuList& fileList() = 0;
    // The text of the file-list item at the pointer's y position; false when there is none.
    virtual bool fileNameAt(int y, KtStr* name) = 0;
    virtual void popupHiddenMenu() = 0;
    virtual const KuList& dirList() const = 0;
    virtual KuList& dirList() = 0;
    virtual KuStrDialog* newDirDialog() = 0;
    virtual bool newDirDialogCreated() const = 0;
    virtual void createNewDirDialog() = 0;
    // The last modal run ended with OK.
    virtual bool wasAccepted() const = 0;
    // Asks for the "childArea" form; effective before creation only.
    virtual void requestChildArea() = 0;

    // Set-up and results.
    void setDirectory(const KtStr& path, bool force, bool noHistory);
    void setFilter(const KtStr& pattern);
    void setFileName(const KtStr& path, bool onlyWhenShown);
    // The selection field's text, trimmed, stored as the path.
    KtStr selectedPath();
    void getSettings(KuFSDialogSettings& settings);
    void applySettings(const KuFSDialogSettings& settings);
    void setSortOrder(int key, const KuFSSortOptions& options);

    // Run by the dialog's show, in this order.
    void refresh();
    void prepareSelection();
    // The OK check: a missing directory of the selected path is offered for creation.
    bool checkDirectory();
    // Fills the history list when the widgets are made.
    void fillHistory();
    void reloadHistory();

    // Reactions of the widget side.
    void filterEntered();
    void dirPatternEntered();
    void dirClicked();
    void dirDoubleClicked();
    void fileSelectionChanged();
    void historyChosen();
    void sortKeyChosen(int key);
    void toggleSortDirection();
    void popupAt(int x, int y);
    void hiddenToggled();
    void newDirPressed();
    void newDirOk();
    void recordHistory();

    // State, for the widget side and tests.
    const KtStr& directory() const { return _directory; }
    const KtStr& startDirectory() const { return _startDirectory; }
    const KtStr& historyKey() const { return _historyKey; }
    const KtStr& path() const { return _path; }
    const KtStr& filter() const { return _filter; }
    const KtStr& dirPattern() const { return _dirPattern; }
    int sortKey() const { return _sortKey; }
    bool descending() const { return _descending; }
    int historyMode() const { return _historyMode; }
    bool historyModeTwo() const { return _historyMode == 2; }
    const KtList<KtStr>& hiddenFiles() const { return _hiddenFiles; }

    // The home directory of the dialog: the data directory when its variable is set, else
    // HOME, else "/"; always with a trailing "/".
    static KtStr homeDirectory();

private:
    void _applyPath(const KtStr& path);
    void _selectPathInLists(const KtStr& path);
    void _changeDirectory(const KtStr& directory);
    void _addToHistory(const KtStr& directory);
    void _afterSortChange();
    bool _askCreate(Widget parent, const KtStr& directory);
    KtStr _resolve(const KtStr& typed, Widget parent);
    KtStr _clickedDirectory();
    KtStr _fileItemFor(const KtStr& name);
    KtStr _withoutMarker(const KtStr& item) const;

    bool _firstRefresh;
    int _sortKey;
    int _historyMode;
    bool _descending;
    KtStr _directory;
    KtStr _startDirectory;
    KtStr _historyKey;
    KtStr _path;
    KtStr _filter;
    KtStr _dirPattern;
    KtList<KtStr> _hiddenFiles;
};
