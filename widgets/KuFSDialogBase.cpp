/*
 * Holds the state of a file-selection dialog (directory, filter, path, sort order, history key)
 * and turns the user's actions into changes of it. Most handlers change the state and then call
 * rescan(), directly or through setFileName(), which repairs invalid values and refills the fields
 * and lists from disk. A null _directory means that none is chosen and is read as the home
 * directory; otherwise it is kept with a trailing "/", so that names can be appended directly.
 * State can be set before the widgets exist, which is why many methods stop at isCreated().
 */
#include "widgets/KuFSDialogBase.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "toolkit/KtDirHistLib.h"
#include "toolkit/KtDirList.h"
#include "toolkit/KtEnv.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtFileDescriptor.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStrMatcher.h"

// Copied by each dialog when it is constructed, so a later change does not reach existing dialogs.
// Sort key 1 orders by name and 2 by time.
int KuFSDialogBase::defaultSortKey = 1;
int KuFSDialogBase::defaultHistoryMode = 0;

namespace {

// Both markers are two characters wide: _withoutMarker() cuts exactly two, whichever one an item
// carries.
const char* const hiddenMarker = "H ";
const char* const plainMarker = "  ";

bool endsWithSlash(const KtStr& path) {
    return path.length() > 0 && path.chars()[path.length() - 1] == '/';
}

// An empty or null path gives "/"; any other path gets a "/" unless it ends with one.
KtStr withTrailingSlash(const KtStr& path) {
    if (path.length() == 0)
        return KtStr("/");
    return endsWithSlash(path) ? path : path + "/";
}

// A field's text without white space at either end; null stays null.
KtStr trimmed(const KtStr& text) {
    if (text.isNull())
        return text;
    KtStr copy = text;
    copy.trimLeading(false);
    copy.trimTrailing();
    return copy;
}

bool exists(const KtStr& path) {
    return path.length() > 0 && KtFileExists(path.chars());
}

bool isDirectory(const KtStr& path) {
    return path.length() > 0 && KtIsDirectory(path.chars(), true);
}

// A directory the dialog can list: it exists, is a directory (links followed), and can be
// searched and read.
bool isUsableDirectory(const KtStr& path) {
    // The tests for existence and kind also reject an empty path, so the two permission checks get
    // a real name.
    return exists(path) && isDirectory(path) && KtFileExecutable(path.chars()) &&
           KtFileReadable(path.chars());
}

// The directory a path stands for: the path itself when it ends with "/" or is a directory,
// else the directory part (the home directory when it has none); with a trailing "/".
KtStr targetDirectory(const KtStr& path, bool isDir) {
    KtStr target;
    // "/a/b" gives "/a/b/" when b is a directory and "/a/" when it is a file or missing.
    if (endsWithSlash(path) || isDir)
        target = path;
    else
        target = KtDirName(path.chars());
    if (target.isNull())
        target = KuFSDialogBase::homeDirectory();
    return withTrailingSlash(target);
}

// Keeps the messages of an operation whose problems the dialog drops off the default list.
class DefaultMessagesKept {
public:
    // Copies the whole list and puts it back at the end of the scope, so everything added in
    // between is lost, whoever added it. Keep the scope down to the one operation whose messages
    // are to be dropped.
    DefaultMessagesKept() : _saved(KtDefaultMessageList) {}
    ~DefaultMessagesKept() { KtDefaultMessageList = _saved; }
    // A copy would restore the list a second time and wipe messages added after the first restore.
    DefaultMessagesKept(const DefaultMessagesKept&) = delete;
    DefaultMessagesKept& operator=(const DefaultMessagesKept&) = delete;

private:
    KtMessageList _saved;
};

} // namespace

// A null history key falls back to "Default", so such dialogs share one history. Sorting by time
// starts descending, by name ascending. The directory stays null until it is set or rescan() fills
// it in.
KuFSDialogBase::KuFSDialogBase(const KtStr& historyKey)
    : _firstRefresh(true), _sortKey(defaultSortKey), _historyMode(defaultHistoryMode),
      _descending(defaultSortKey == 2),
      _historyKey(historyKey.isNull() ? KtStr("Default") : historyKey), _filter("*"),
      _dirPattern("*") {
    if (KtWorkspaceHandler* handler = KtWorkspaceHandler::instance())
        handler->addClient(this);
}

KuFSDialogBase::~KuFSDialogBase() {
    // Undoes the registration made in the constructor, so that the handler does not go on calling
    // a destroyed dialog.
    if (KtWorkspaceHandler* handler = KtWorkspaceHandler::instance())
        handler->removeClient(this);
}

KtStr KuFSDialogBase::homeDirectory() {
    // The data directory takes precedence over HOME when its variable is set. With neither, the
    // result is "/", so callers get a usable string that ends with a slash.
    KtStr home = KtDataDirVarIsSet() ? KtDataDir() : KtGetEnv("HOME");
    return withTrailingSlash(home);
}

// An unusable path is replaced by the home directory unless force is set, which keeps it as given.
// The history takes only a usable path, so neither a forced bad one nor the fallback is recorded.
// The lists are not refreshed here; callers that need that run rescan().
void KuFSDialogBase::setDirectory(const KtStr& path, bool force, bool noHistory) {
    const bool usable = isUsableDirectory(path);
    if (force || usable)
        _directory = withTrailingSlash(path);
    else
        _directory = homeDirectory();
    if (isCreated() && !noHistory && usable)
        _addToHistory(_directory);
}

void KuFSDialogBase::setFilter(const KtStr& pattern) {
    _filter = pattern;
    if (!isCreated())
        return;
    if (_directory.isNull())
        _directory = homeDirectory();
    // The field shows directory and pattern as one text, so a directory is needed first. The
    // pattern may be null, hence charsOrEmpty().
    setFilterText((_directory + _filter.charsOrEmpty()).chars());
}

void KuFSDialogBase::setFileName(const KtStr& path, bool onlyWhenShown) {
    _path = path;
    // A hidden dialog can skip the disk work; the path is remembered either way and
    // prepareSelection() applies it later.
    if (!(onlyWhenShown && isHidden()))
        _applyPath(path);
    // Has to come after _applyPath(): the rescan in there rewrites the selection field from its
    // former text, and this puts the requested path back.
    if (!path.isNull() && isCreated())
        setSelectionText(path.chars());
}

KtStr KuFSDialogBase::selectedPath() {
    // Once the widgets exist the field is the authority, and _path is brought up to date with it.
    // Reading the path therefore changes the state.
    if (isCreated())
        _path = trimmed(selectionText());
    return _path;
}

void KuFSDialogBase::getSettings(KuFSDialogSettings& settings) {
    settings.directory = _directory.isNull() ? homeDirectory() : _directory;
    settings.filter = _filter;
    settings.path = selectedPath();
    settings.historyKey = _historyKey;
}

// Taking settings in never writes the directory history: only an accepted run records it,
// so that a cancelled run leaves the history as it was.
void KuFSDialogBase::applySettings(const KuFSDialogSettings& settings) {
    // The directory goes first because setFilter() composes its field text from it. The path
    // follows both, since applying it can change them again.
    setDirectory(settings.directory, false, true);
    setFilter(settings.filter);
    if (!settings.path.isNull())
        setFileName(settings.path, true);
    // The key must be replaced before the reload, which looks the entries up by it. A null path
    // above leaves the former path in place.
    _historyKey = settings.historyKey.isNull() ? KtStr("Default") : settings.historyKey;
    reloadHistory();
}

void KuFSDialogBase::rescan() {
    // The directory: a missing one is offered for creation while the dialog is shown.
    if (!_directory.isNull() && _directory.length() == 0)
        _directory = KtStr();
    // After this block the directory is either an existing one or null, and null becomes the home
    // directory below. A relative directory is made absolute; a path that is not a directory is
    // dropped, as is a missing one when creation is refused or fails, or the dialog is not shown.
    if (!_directory.isNull()) {
        if (exists(_directory)) {
            if (!isDirectory(_directory))
                _directory = KtStr();
            else if (_directory.chars()[0] != '/')
                _directory = KtAbsolutePath(_directory.chars());
        } else if (isShown()) {
            if (!_askCreate(filterTextWidget(), _directory))
                _directory = KtStr();
        } else {
            _directory = KtStr();
        }
    }
    if (_directory.isNull())
        _directory = homeDirectory();
    _directory = withTrailingSlash(_directory);
    if (_dirPattern.isNull())
        _dirPattern = "*";
    // A pattern is matched against bare entry names, so one that holds a slash could match nothing
    // and is replaced.
    if (_filter.isNull() || _filter.findChar('/'))
        _filter = "*";
    // The state is repaired even without widgets; everything below needs them.
    if (!isCreated())
        return;

    setFilterText((_directory + _filter).chars());
    // A typed file name survives a change of directory: "/a/x.c" becomes "/b/x.c" when the
    // directory is now "/b/". Empty text, or text that names a directory, is replaced by the
    // directory itself.
    const KtStr typed = trimmed(selectionText());
    if (typed.length() == 0 || endsWithSlash(typed) || isDirectory(typed))
        setSelectionText(_directory.chars());
    else
        setSelectionText((_directory + KtBaseName(typed.chars())).chars());
    setSelectionEditable(true);

    {
        // Problems in loading the hidden-file list do not concern the user here, so their messages
        // are dropped.
        DefaultMessagesKept kept;
        KtLoadHiddenFiles(_hiddenFiles, _directory);
    }

    KtDArray<KtStr> names;
    KtListDirectory(names, _directory.chars(), KtListAll, _sortKey == 2 ? KtSortByTime : KtSortByName,
                    _descending ? 1 : 0, nullptr);
    // A pattern that does not compile matches nothing.
    KtStrMatcher dirMatcher, fileMatcher;
    dirMatcher.setPattern(_dirPattern.chars(), true, false);
    fileMatcher.setPattern(_filter.chars(), true, false);
    const KtStr configName = KtDirConfigFileName();
    const bool markers = showHidden();

    KtDArray<KtStr> dirs, files;
    // The root has no parent to offer. The entry is added before the scan, so it stays on top in
    // either sort direction and the directory pattern does not filter it.
    if (_directory != "/")
        dirs.append(KtStr(".."));
    // One stat per entry, relative to the open directory and following links, answers both
    // whether the entry exists (a dangling link or a loop does not) and whether it is a
    // directory.
    const KtFileDescriptor dirFd(open(_directory.chars(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < names.count(); ++i) {
        const KtStr& name = names[i];
        struct stat st;
        // When the directory could not be opened, the full path is used instead. An entry removed
        // since the listing fails here too and is skipped.
        const int found = dirFd.isOpen() ? fstatat(dirFd.get(), name.chars(), &st, 0)
                                     : stat((_directory + name).chars(), &st);
        if (found != 0)
            continue;
        // Directories are held against the directory pattern, files against the filter.
        // Directories get no hidden marker and are listed even if the hidden list names them.
        if (S_ISDIR(st.st_mode)) {
            if (dirMatcher.matches(name.chars()))
                dirs.append(name);
            continue;
        }
        // The dialog's own configuration file is kept out of the list, even while hidden files are
        // shown.
        if (!fileMatcher.matches(name.chars()) || name == configName)
            continue;
        // With markers on, every file is listed and carries one of the two, so that the names line
        // up. With markers off, hidden files are left out and names stand bare.
        const bool hidden = KtHiddenFilesContain(_hiddenFiles, name);
        if (markers)
            files.append((hidden ? hiddenMarker : plainMarker) + name);
        else if (!hidden)
            files.append(name);
    }
    // Each list is filled in one call; the items carry null closures.
    KtArray<void*> closures;
    // addItems() is given one closure per item, so the array is resized to match each list.
    closures.resize(dirs.count(), nullptr);
    dirList().removeAllItems();
    dirList().addItems(dirs, closures);
    closures.resize(files.count(), nullptr);
    fileList().removeAllItems();
    fileList().addItems(files, closures);
}

void KuFSDialogBase::_applyPath(const KtStr& path) {
    const bool isDir = isDirectory(path);
    const KtStr target = targetDirectory(path, isDir);
    bool rescanned = false;
    // An existing target is rescanned even when it is the current directory, so the lists follow
    // the disk and the present sort order.
    if ((target != _directory && exists(path) && isDir) || exists(target)) {
        _directory = target;
        rescan();
        rescanned = true;
    }
    if (!endsWithSlash(path) && !isDir) {
        // A named file that the list does not show: show its directory with every file.
        const KtStr base = KtBaseName(path.chars());
        const bool listed = !base.isNull() && isCreated() && !_fileItemFor(base).isNull();
        // No rescan has run at this point if the target does not exist. The one below then offers
        // to create it while the dialog is shown, or goes to the home directory.
        if (!listed && !rescanned) {
            _directory = target;
            _filter = "*";
            rescan();
        }
    }
    // Refilling the lists replaces their items, so the selection has to be made after any rescan.
    _selectPathInLists(path);
    if (isCreated() && historyListContains(target.chars()))
        selectHistoryItem(target.chars());
}

void KuFSDialogBase::_selectPathInLists(const KtStr& path) {
    if (path.isNull() || !isCreated())
        return;
    // Only the last part of the path is compared, not its directory. This lets _changeDirectory()
    // select a file of the same name in the directory it moved to.
    const KtStr base = KtBaseName(path.chars());
    if (base.isNull())
        return;
    if (isDirectory(path) && !endsWithSlash(path)) {
        if (dirList().containsText(base)) {
            dirList().selectText(base, true);
            dirList().showSelection();
        }
        return;
    }
    const KtStr item = _fileItemFor(base);
    if (!item.isNull()) {
        fileList().selectText(item, true);
        fileList().showSelection();
    }
}

// The file-list item of a name: the name itself, or with either marker while hidden files
// are shown; null when the list has none.
KtStr KuFSDialogBase::_fileItemFor(const KtStr& name) {
    if (!showHidden())
        return fileList().containsText(name) ? name : KtStr();
    for (const char* marker : {plainMarker, hiddenMarker}) {
        const KtStr item = marker + name;
        if (fileList().containsText(item))
            return item;
    }
    return KtStr();
}

KtStr KuFSDialogBase::_withoutMarker(const KtStr& item) const {
    // "H a.txt" gives "a.txt" while hidden files are shown; otherwise the item already is the
    // name. The list must have been filled under the same showHidden() setting, or real characters
    // would be cut off.
    return showHidden() && item.length() >= 2 ? item.dropLeft(2) : item;
}

bool KuFSDialogBase::_askCreate(Widget parent, const KtStr& directory) {
    const KtStr question = "Directory \"" + directory + "\" does not exist, create it?";
    // A refusal returns false without a message. True means that the directory has been made, so
    // callers can go on with it.
    if (!askYesNo(parent, question.chars()))
        return false;
    KtStr reason;
    if (KtMakeDirectories(directory, &reason))
        return true;
    // The reason goes on the list ahead of the general message, and both are then reported
    // together.
    if (reason.length() > 0)
        KtDefaultMessageList.addError(reason);
    KtDefaultMessageList.addError("Unable to create \"" + directory + "\".");
    reportMessages(parent);
    return false;
}

KtStr KuFSDialogBase::_resolve(const KtStr& typed, Widget parent) {
    // The answer can be ignored, because the directory test below shows whether it exists now.
    // Null text, a plain file and a refused creation all end at the current directory.
    if (!typed.isNull() && !exists(typed))
        _askCreate(parent, typed);
    if (isDirectory(typed))
        return typed;
    return _directory.isNull() ? homeDirectory() : _directory;
}

void KuFSDialogBase::filterEntered() {
    const KtStr text = trimmed(filterText());
    if (text.length() == 0) {
        // An emptied field resets both values; rescan() turns the nulls into the home directory
        // and "*".
        _directory = KtStr();
        _filter = KtStr();
    } else if (endsWithSlash(text)) {
        _directory = withTrailingSlash(_resolve(text, filterForm()));
        // The old filter is kept if it has a wildcard, such as "*.c". A plain name such as
        // "notes.txt" would hide nearly everything in the new directory and gives way to "*".
        if (_filter.isNull() || (!_filter.findChar('*') && !_filter.findChar('?')))
            _filter = "*";
    } else {
        const KtStr dir = KtDirName(text.chars());
        _directory =
            withTrailingSlash(_resolve(dir.isNull() ? dir : withTrailingSlash(dir), filterForm()));
        _filter = KtBaseName(text.chars());
    }
    rescan();
}

void KuFSDialogBase::dirPatternEntered() {
    const KtStr text = trimmed(dirPatternText());
    if (text.length() > 0) {
        _dirPattern = text;
    } else {
        // The field is set too, so that it shows the pattern in force.
        _dirPattern = "*";
        setDirPatternText("*");
    }
    rescan();
}

KtStr KuFSDialogBase::_clickedDirectory() {
    const KtStr item = dirList().selectedText();
    const KtStr directory = _directory.isNull() ? homeDirectory() : _directory;
    if (item == "..") {
        // The slash has to go before the parent is taken: "/a/b/" becomes "/a/b", whose directory
        // part "/a" gives "/a/".
        const KtStr bare = endsWithSlash(directory) ? directory.dropRight(1) : directory;
        return withTrailingSlash(KtDirName(bare.chars()));
    }
    return withTrailingSlash(directory + item);
}

void KuFSDialogBase::dirClicked() {
    if (!dirList().hasSelection())
        return;
    // A single click just previews the directory in the filter field. _directory and the lists
    // change on a double click, or when the field is entered.
    setFilterText((_clickedDirectory() + _filter.charsOrEmpty()).chars());
    onDirSelected();
}

void KuFSDialogBase::_changeDirectory(const KtStr& directory) {
    const KtStr old = _directory;
    // Browsing is kept out of the history. An unusable directory, such as a history entry since
    // removed, leads to the home directory.
    setDirectory(directory, false, true);
    // Nothing is read from disk when the directory stays the same.
    if (_directory == old)
        return;
    rescan();
    _selectPathInLists(_path);
}

void KuFSDialogBase::dirDoubleClicked() {
    if (dirList().hasSelection())
        _changeDirectory(_clickedDirectory());
}

void KuFSDialogBase::historyChosen() {
    if (historyListHasSelection())
        _changeDirectory(selectedHistoryItem());
}

void KuFSDialogBase::fileSelectionChanged() {
    const KtStr directory = _directory.isNull() ? homeDirectory() : _directory;
    // Without a selection the text falls back to the directory alone, so no stale file name
    // remains in the field or in _path.
    KtStr text = directory;
    if (fileList().hasSelection())
        text = directory + _withoutMarker(fileList().selectedText());
    setSelectionText(text.chars());
    _path = text;
    setSelectionEditable(true);
    onFileSelected();
}

void KuFSDialogBase::sortKeyChosen(int key) {
    // Choosing the active key again flips the direction; another key starts with its own default.
    // From name ascending, choosing 2 gives time descending, and 2 again gives time ascending.
    if (key == _sortKey) {
        _descending = !_descending;
    } else {
        _sortKey = key;
        _descending = key == 2;
    }
    _afterSortChange();
}

void KuFSDialogBase::toggleSortDirection() {
    _descending = !_descending;
    _afterSortChange();
}

void KuFSDialogBase::setSortOrder(int key, const KuFSSortOptions& options) {
    const bool descending = options.useDefault ? key == 2 : options.descending;
    // Compared before the members are overwritten, so that setting the same order again costs no
    // rescan.
    const bool changed = key != _sortKey || descending != _descending;
    _sortKey = key;
    _descending = descending;
    if (isCreated())
        setSortArrow(_descending);
    if (changed && isCreated())
        setFileName(trimmed(selectionText()), true);
}

void KuFSDialogBase::_afterSortChange() {
    if (!isCreated())
        return;
    setSortArrow(_descending);
    // Lists again by applying the typed path, which keeps the user's text. If that text lies in
    // another existing directory, the dialog moves there.
    setFileName(trimmed(selectionText()), true);
}

void KuFSDialogBase::popupAt(int, int y) {
    KtStr item;
    if (!fileNameAt(y, &item))
        return;
    // hiddenToggled() works on the selected item, so the one under the pointer is selected before
    // the menu opens. The item still has its marker here, which the list needs to find it.
    fileList().selectText(item, true);
    const KtStr name = _withoutMarker(item);
    // The toggle shows the stored state, which the item text does not reveal while markers are
    // off.
    setHiddenToggle(KtHiddenFilesContain(_hiddenFiles, name));
    // The configuration file can be written when its directory is writable, or, while that
    // directory is missing, when its parent is.
    const KtStr configDir = KtDirName(KtDirConfigPath(_directory).chars());
    // Decides whether the toggle can be used, since toggling writes the file at once.
    bool writable = false;
    if (exists(configDir)) {
        writable = isDirectory(configDir) && KtFileWritable(configDir.chars());
    } else {
        const KtStr parent = KtDirName(configDir.chars());
        writable = isDirectory(parent) && KtFileWritable(parent.chars());
    }
    setHiddenToggleSensitive(writable);
    popupHiddenMenu();
}

void KuFSDialogBase::hiddenToggled() {
    if (!fileList().hasSelection())
        return;
    const KtStr name = _withoutMarker(fileList().selectedText());
    const bool hide = hiddenToggleState();
    KtSetHidden(_hiddenFiles, name, hide);
    // The whole list is written back to the directory from which rescan() loaded it. _hiddenFiles
    // and _directory therefore have to belong together when this runs.
    KtSaveHiddenFiles(_hiddenFiles, _directory);
    // The one affected item is changed in place, which spares a rescan. When markers are off and
    // the file is being unhidden, the list already shows it and nothing changes.
    if (showHidden()) {
        fileList().setItemTextAt(fileList().selectedPosition(),
                                 (hide ? hiddenMarker : plainMarker) + name);
    } else if (hide) {
        fileList().removeSelectedItem();
        // The field would otherwise still name the file that has just left the list.
        setSelectionText(_directory.charsOrEmpty());
    }
}

void KuFSDialogBase::newDirPressed() {
    // The dialog is made on first use and then kept, so text from the last time has to be cleared.
    if (!newDirDialogCreated())
        createNewDirDialog();
    KuStrDialog* dialog = newDirDialog();
    dialog->setString("");
    dialog->setShown(true);
    dialog->selectText();
}

void KuFSDialogBase::newDirOk() {
    KuStrDialog* dialog = newDirDialog();
    Widget parent = dialog->widget();
    const KtStr name = trimmed(dialog->getString());
    // On each error the dialog stays open, so that the name can be corrected.
    if (name.length() == 0) {
        showError(parent, "Enter a directory name.");
        return;
    }
    const KtStr full = (_directory.isNull() ? homeDirectory() : _directory) + name;
    if (exists(full)) {
        showError(parent, isDirectory(full) ? "Directory already exists."
                                            : "A file with that name already exists.");
        return;
    }
    KtStr reason;
    if (KtMakeDirectories(full, &reason)) {
        dialog->setShown(false);
        // Brings the new directory into the list; the dialog does not move into it.
        rescan();
        return;
    }
    if (reason.length() > 0)
        KtDefaultMessageList.addError(reason);
    else
        KtDefaultMessageList.addError("Unable to create \"" + full + "\".");
    reportMessages(parent);
}

void KuFSDialogBase::refresh() {
    // Remembers the directory of the first refresh, from which workspaceChanged() derives the new
    // place after the data directory moves.
    if (_firstRefresh) {
        _firstRefresh = false;
        _startDirectory = _directory;
    }
    if (_sortKey == 1) {
        setSortByNameToggle(true);
        setSortByTimeToggle(false);
    } else if (_sortKey == 2) {
        setSortByNameToggle(false);
        setSortByTimeToggle(true);
    }
    reloadHistory();
}

void KuFSDialogBase::prepareSelection() {
    // If the missing directory is not created, the dialog goes to the home directory and stops
    // here: the remembered path is not applied.
    if (!_directory.isNull() && !exists(_directory) &&
        !_askCreate(filterTextWidget(), _directory)) {
        _directory = homeDirectory();
        rescan();
        focusWidget(selectionTextWidget());
        return;
    }
    // An empty path (an emptied selection field) names nothing, like a null one: taken as a
    // file name it would lead to the home directory.
    if (_path.length() == 0) {
        _path = _directory.isNull() ? homeDirectory() : _directory;
        setSelectionText(_path.chars());
    } else {
        setSelectionText(_path.chars());
    }
    // With false the lists are brought up to date even while the dialog is still hidden.
    setFileName(_path, false);
    focusWidget(selectionTextWidget());
}

bool KuFSDialogBase::checkDirectory() {
    const KtStr path = selectedPath();
    const KtStr directory = KtDirName(path.chars());
    // A path without a directory part passes. False means that the directory is missing and was
    // not created, so the path cannot be used yet.
    if (!directory.isNull() && !exists(directory))
        return _askCreate(selectionForm(), directory);
    return true;
}

void KuFSDialogBase::fillHistory() {
    KtList<KtStr> entries;
    KtDirHistLib::instance().entries(_historyKey, entries);
    KtDLListReadCursor cursor(entries);
    for (; !cursor.atEnd(); cursor.next()) {
        const KtStr& entry = *static_cast<const KtStr*>(cursor.data());
        // Entries already in the list are not added twice. Unlike reloadHistory(), this takes them
        // without looking at the disk.
        if (!historyListContains(entry.chars()))
            addHistoryItem(entry.chars(), nullptr);
    }
    if (!_directory.isNull())
        _addToHistory(_directory);
    setSortArrow(_descending);
}

void KuFSDialogBase::reloadHistory() {
    if (!isCreated())
        return;
    clearHistoryList();
    KtList<KtStr> entries;
    KtDirHistLib::instance().entries(_historyKey, entries);
    KtDLListReadCursor cursor(entries);
    for (; !cursor.atEnd(); cursor.next()) {
        const KtStr& entry = *static_cast<const KtStr*>(cursor.data());
        // Directories that cannot be used at present are left out of the list but not removed from
        // the stored history, so they reappear once they are usable again.
        if (isUsableDirectory(entry))
            addHistoryItem(entry.chars(), nullptr);
    }
    if (!_directory.isNull() && historyListContains(_directory.chars()))
        selectHistoryItem(_directory.chars());
}

void KuFSDialogBase::_addToHistory(const KtStr& directory) {
    {
        // A failure to store the entry is no reason to disturb the user, so its messages are
        // dropped.
        DefaultMessagesKept kept;
        KtDirHistLib::instance().addEntry(_historyKey, directory);
    }
    if (isShown())
        reloadHistory();
}

// The history keeps directories with their trailing "/", the spelling the dialog shows, so
// that the list can select the entry of the directory shown.
void KuFSDialogBase::recordHistory() {
    const KtStr path = selectedPath();
    if (path.isNull())
        return;
    // A chosen directory is recorded itself, a file by its directory: "/a/x.c" records "/a/".
    if (isDirectory(path)) {
        _addToHistory(withTrailingSlash(path));
        return;
    }
    const KtStr directory = KtDirName(path.chars());
    if (!directory.isNull())
        _addToHistory(withTrailingSlash(directory));
}

void KuFSDialogBase::workspaceChanged(const KtStr& oldDataDirectory) {
    if (notCreated() || oldDataDirectory.length() == 0)
        return;
    const KtStr now = KtDataDir();
    if (now == oldDataDirectory)
        return;
    // The directory first shown is preferred to the one browsed to since. Nothing happens unless
    // it begins with the old data directory.
    const KtStr start = _startDirectory.isNull() ? _directory : _startDirectory;
    if (start.isNull() ||
        std::strncmp(start.chars(), oldDataDirectory.chars(), size_t(oldDataDirectory.length())) !=
            0)
        return;
    // Swaps the leading part and keeps the rest: with "/p/old" changed to "/p/new", "/p/old/run/"
    // becomes "/p/new/run/". The result is stored, so a further change starts from it.
    _startDirectory = now + start.dropLeft(oldDataDirectory.length());
    setFileName(_startDirectory, true);
    reloadHistory();
}
