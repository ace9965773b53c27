// The file selection state over a widget side held in memory: lists, fields, toggles, the
// history list and the new-directory dialog are plain values, questions are answered from a
// queue (No when it is empty), and every message box is recorded. The state tests and the
// fuzz harness drive the dialog's rules through it without an X server.
#pragma once

#include <utime.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/KtDirHistLib.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KuFSDialogBase.h"

namespace kwtest {

// Writes a one-byte file; a non-zero time becomes its modification time.
inline void touchFile(const std::string& path, time_t when = 0) {
    // The temporary stream closes at the end of this statement. The byte is therefore on file
    // before the time is set, and no later write can move that time.
    std::ofstream(path.c_str()) << "x";
    if (when) {
        // Access and modification time get the same value. As zero means "leave the time alone",
        // the epoch itself cannot be asked for.
        struct utimbuf times = {when, when};
        utime(path.c_str(), &times);
    }
}

// The directories the process-wide history holds for a key, newest first.
inline std::vector<std::string> historyOf(const char* key) {
    KtList<KtStr> entries;
    KtDirHistLib::instance().entries(KtStr(key), entries);
    std::vector<std::string> out;
    KtDLListReadCursor cursor(entries);
    for (; !cursor.atEnd(); cursor.next())
        out.push_back(static_cast<const KtStr*>(cursor.data())->chars());
    return out;
}

// A single-selection list view in memory; a selection made with notify calls `onNotify`.
class FakeList : public KuList {
public:
    // Text and closure of each item; position 1 is index 0. Closures are plain pointers that the
    // list hands back but never frees.
    std::vector<std::pair<KtStr, void*>> items;
    int selected = 0; // 1-based, 0 none
    std::function<void()> onNotify;
    // Lets a test tell how often the list was filled in bulk. addItem() and insertItem() do not
    // count.
    int fills = 0; // calls of addItems

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item.first.charsOrEmpty());
        return out;
    }
    // Gives the 1-based position of the first match, or 0. With items a, b, b the text b gives 2.
    int positionOf(const KtStr& text) const {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].first == text)
                return int(i) + 1;
        return 0;
    }
    // A position outside the list clears the selection: with three items, 4 gives 0. The callback
    // runs after the change, so it sees the new selection, and it runs even when the selection is
    // cleared or stays the same.
    void selectPosition(int position, bool notify) {
        selected = position >= 1 && position <= int(items.size()) ? position : 0;
        if (notify && onNotify)
            onNotify();
    }

    int itemCount() override { return int(items.size()); }
    int selectedItemCount() override { return selected ? 1 : 0; }
    void removeAllItems() override {
        items.clear();
        selected = 0;
    }
    // Does nothing to the items when none is selected. The callback is not called, so code that
    // depends on the new selection has to ask for it.
    void removeSelectedItem() override {
        if (selected)
            items.erase(items.begin() + (selected - 1));
        selected = 0;
    }
    // Removes only the first item with this closure. The selection is dropped even if another item
    // was selected, because positions after the removed one shift; an unknown closure leaves
    // everything as it was.
    void removeItem(void* closure) override {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].second == closure) {
                items.erase(items.begin() + long(i));
                selected = 0;
                // The erase has moved the remaining items, so the loop must not go on with its old
                // index.
                return;
            }
    }
    void removeItems(const KtArray<void*>& closures) override {
        for (int i = 0; i < closures.count(); ++i)
            removeItem(closures[i]);
    }
    bool hasSelection() override { return selected != 0; }
    KtStr selectedText() override { return selected ? items[size_t(selected - 1)].first : KtStr(); }
    // This list selects one item at most, so the result holds one text or none.
    KtDArray<KtStr> selectedTexts() override {
        KtDArray<KtStr> out;
        if (selected)
            out.append(selectedText());
        return out;
    }
    void* selectedClosure() override { return selected ? items[size_t(selected - 1)].second : nullptr; }
    KtDArray<void*> selectedClosures() override {
        KtDArray<void*> out;
        if (selected)
            out.append(selectedClosure());
        return out;
    }
    int selectedPosition() override { return selected; }
    // An unknown closure gives a null string, which a caller can tell apart from an item with
    // empty text.
    KtStr itemText(void* closure) override {
        for (const auto& item : items)
            if (item.second == closure)
                return item.first;
        return KtStr();
    }
    void showSelection() override {}
    // With `notify` set the callback runs even if nothing was selected before.
    void deselectAll(bool notify) override {
        selected = 0;
        if (notify && onNotify)
            onNotify();
    }
    bool containsText(const KtStr& text) override { return positionOf(text) != 0; }
    bool containsClosure(void* closure) override {
        for (const auto& item : items)
            if (item.second == closure)
                return true;
        return false;
    }
    // Text that is not in the list returns false, keeps the current selection and makes no
    // callback.
    bool selectText(const KtStr& text, bool notify) override {
        const int p = positionOf(text);
        if (!p)
            return false;
        selectPosition(p, notify);
        return true;
    }
    void selectClosure(void*, bool) override {}
    // Selection by closure is not modelled: both calls leave the selection alone, and this one
    // reports false. Tests select by text or position.
    bool selectClosures(const KtArray<void*>&, bool) override { return false; }
    // Renames every item that carries the closure, unlike removeItem(), which stops at the first.
    void setItemText(void* closure, const KtStr& text, bool) override {
        for (auto& item : items)
            if (item.second == closure)
                item.first = text;
    }
    void replaceClosure(void*, void*) override {}
    void setItemTextAt(int position, const KtStr& text) override {
        if (position >= 1 && position <= int(items.size()))
            items[size_t(position - 1)].first = text;
    }
    // A position outside 1 to the item count appends. With three items, position 2 inserts at
    // index 1, while 0 and 4 both insert at index 3, the end.
    void insertItem(const KtStr& text, void* closure, int position) override {
        const int at = position < 1 || position > int(items.size()) ? int(items.size()) : position - 1;
        items.insert(items.begin() + at, {text, closure});
    }
    // Texts and closures are read in step, so `closures` needs at least as many elements as
    // `texts`.
    void addItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) override {
        ++fills;
        for (int i = 0; i < texts.count(); ++i)
            items.push_back({texts[i], closures[i]});
    }
    KtDArray<KtStr> itemTexts() override {
        KtDArray<KtStr> out;
        for (const auto& item : items)
            out.append(item.first);
        return out;
    }
    KtArray<void*> closures() override {
        KtArray<void*> out;
        // The array gets its full size first, since the loop assigns by index. The order is that
        // of the items.
        out.resize(int(items.size()), nullptr);
        for (size_t i = 0; i < items.size(); ++i)
            out[int(i)] = items[i].second;
        return out;
    }
    Widget widget() override { return nullptr; }
    void setManaged(bool) override {}
    void updateItems() override {}
    void addItem(const KtStr& text, void* closure) override { items.push_back({text, closure}); }
};

class FakeStrDialog : public KuStrDialog {
public:
    bool created = false;
    bool shown = false;
    bool textSelected = false;
    KtStr text = "";

    bool notCreated() const override { return !created; }
    void setTitle(const char*) override {}
    // Trims a copy, so trailing blanks are missing from the result but stay in `text` for a test
    // to see.
    KtStr getString() override {
        KtStr copy = text;
        copy.trimTrailing();
        return copy;
    }
    Widget widget() const override { return nullptr; }
    bool isShown() const override { return shown; }
    void setShown(bool on) override { shown = on; }
    void selectText() override { textSelected = true; }
    void setLabel(const char*) override {}
    // A null argument is stored as the empty string.
    void setString(const char* s) override { text = s ? s : ""; }
};

// The widget side in memory. Widgets are never dereferenced by the state, so the fake hands
// out distinct tags for the parents of its message boxes.
class FakeFSDialog : public KuFSDialogBase {
public:
    // Tags standing for the widgets that parent the dialog's message boxes.
    static Widget tag(int n) { return reinterpret_cast<Widget>(static_cast<uintptr_t>(n)); }
    static constexpr int filterTextTag = 1, filterFormTag = 2, selectionTextTag = 3,
                         selectionFormTag = 4;

    // One recorded question or error. The text is copied, so the caller's buffer may go away after
    // the call.
    struct Box {
        Widget parent;
        std::string text;
    };

    // The lists are members and exist only after the base constructor has run, so the callbacks
    // are set in the body. They capture `this`, so a copy of the dialog would still call back into
    // the original.
    explicit FakeFSDialog(const KtStr& key = KtStr("Default")) : KuFSDialogBase(key) {
        files.onNotify = [this] { fileSelectionChanged(); };
        dirs.onNotify = [this] { dirClicked(); };
    }

    // A new fake counts as created and shown. isShown() needs both flags, so clearing `created`
    // alone also hides the dialog.
    bool created = true;
    bool shown = true;
    FakeList files, dirs;
    FakeStrDialog newDir;
    std::vector<std::string> history; // the history list's items
    int historySelected = 0;
    KtStr dirsField = "*", filterField = "", selectionField = "";
    bool filterEditable = true, selectionEditable = true;
    // `hiddenShown` is what showHidden() returns, while `hiddenToggle` is only the button's state.
    // Setting the toggle does not change the other, so a test sets `hiddenShown` itself.
    bool nameToggle = false, timeToggle = false, hiddenShown = false;
    bool hiddenToggle = false, hiddenToggleSensitive = false;
    int sortArrowDescending = -1; // -1 never set
    std::deque<bool> answers;     // answers to the questions, in order; No when empty
    std::vector<Box> questions, errors;
    std::vector<Widget> reports;  // parents of shown message lists
    std::vector<std::string> reportedTexts;
    int popups = 0;
    int menuItemAtY = 0; // fileNameAt: the 1-based item under the pointer, 0 none
    Widget focused = nullptr;
    bool closedCalled = false;
    bool accepted = false;

    void setTitle(const char*) override {}
    void close() override { closedCalled = true; }
    bool isHidden() const override { return !isShown(); }
    bool notCreated() const override { return !created; }
    Widget widget() const override { return nullptr; }
    bool isShown() const override { return created && shown; }
    bool isCreated() const override { return created; }
    void setShown(bool on) override { shown = on; }
    void focusWidget(Widget w) override { focused = w; }
    bool askYesNo(Widget parent, const char* text) override {
        // Recorded before the answer is chosen, so unanswered questions are seen too. With answers
        // holding one true, the first question gets Yes and the second No.
        questions.push_back({parent, text});
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void showError(Widget parent, const char* text) override { errors.push_back({parent, text}); }
    // Copies the texts out of the process-wide message list and then empties it, so the next
    // report holds only newer messages. The parent is recorded even when the list is empty.
    void reportMessages(Widget parent) override {
        reports.push_back(parent);
        for (KtMessage* m = KtDefaultMessageList.first(); m; m = m->next())
            reportedTexts.push_back(m->text().charsOrEmpty());
        KtDefaultMessageList.clear();
    }
    void clearHistoryList() override {
        history.clear();
        historySelected = 0;
    }
    void addHistoryItem(const char* text, void*) override {
        history.push_back(text);
        if (history.size() == 1)
            historySelected = 1; // a combo box that is not editable shows its first item
    }
    // Text that is not found keeps the earlier selection. The loop does not stop at a match, so
    // the last of several equal items wins: /a, /b, /a gives 3 for /a.
    void selectHistoryItem(const char* text) override {
        for (size_t i = 0; i < history.size(); ++i)
            if (history[i] == text)
                historySelected = int(i) + 1;
    }
    bool historyListContains(const char* text) const override {
        for (const std::string& h : history)
            if (h == text)
                return true;
        return false;
    }
    bool historyListHasSelection() const override { return historySelected != 0; }
    // Returns a null string when nothing is selected; the selection is 1-based, as in the lists.
    KtStr selectedHistoryItem() const override {
        return historySelected ? KtStr(history[size_t(historySelected - 1)].c_str()) : KtStr();
    }
    void popdownHistoryList() override {}
    // Stores 1 or 0, so a test can tell an arrow set to ascending from one never set.
    void setSortArrow(bool descending) override { sortArrowDescending = descending ? 1 : 0; }
    KtStr dirPatternText() const override { return dirsField; }
    void setDirPatternText(const char* text) override { dirsField = text; }
    bool filterTextEditable() const override { return filterEditable; }
    void setFilterText(const char* text) override { filterField = text; }
    KtStr filterText() const override { return filterField; }
    bool selectionTextEditable() const override { return selectionEditable; }
    void setSelectionText(const char* text) override { selectionField = text; }
    void setSelectionEditable(bool on) override { selectionEditable = on; }
    KtStr selectionText() const override { return selectionField; }
    void setSortByNameToggle(bool on) override { nameToggle = on; }
    void setSortByTimeToggle(bool on) override { timeToggle = on; }
    bool showHidden() const override { return hiddenShown; }
    bool hiddenToggleState() const override { return hiddenToggle; }
    void setHiddenToggle(bool on) override { hiddenToggle = on; }
    void setHiddenToggleSensitive(bool on) override { hiddenToggleSensitive = on; }
    Widget filterTextWidget() const override { return tag(filterTextTag); }
    Widget filterForm() const override { return tag(filterFormTag); }
    Widget selectionTextWidget() const override { return tag(selectionTextTag); }
    Widget selectionForm() const override { return tag(selectionFormTag); }
    const KuList& fileList() const override { return files; }
    KuList& fileList() override { return files; }
    // The coordinate is ignored; the test names the item through `menuItemAtY`. When that is
    // outside the file list the result is false and `*name` is left untouched.
    bool fileNameAt(int, KtStr* name) override {
        if (menuItemAtY < 1 || menuItemAtY > int(files.items.size()))
            return false;
        *name = files.items[size_t(menuItemAtY - 1)].first;
        return true;
    }
    void popupHiddenMenu() override { ++popups; }
    const KuList& dirList() const override { return dirs; }
    KuList& dirList() override { return dirs; }
    // The pointer is valid before createNewDirDialog() too, since the dialog is a member. Whether
    // it counts as created is told only by its flag.
    KuStrDialog* newDirDialog() override { return &newDir; }
    bool newDirDialogCreated() const override { return newDir.created; }
    void createNewDirDialog() override { newDir.created = true; }
    bool wasAccepted() const override { return accepted; }
    void requestChildArea() override {}
};

} // namespace kwtest
