// The item and selection bookkeeping between a list view and its list box: converts the
// toolkit's arrays and lists of texts and closures into the list box's C arrays, maps closures
// to 1-based positions (0 for a closure no item holds) and keeps the selection when texts are
// replaced.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"
#include "widgets/KwListBox.h"

class KwListHandler {
public:
    // A pending text change of the item at a position.
    struct PositionText {
        int position = 0;
        KtStr text;
        PositionText() = default;
        PositionText(int p, const KtStr& t) : position(p), text(t) {}
    };
    // A pending text change of the item holding a closure.
    struct ClosureText {
        void* closure = nullptr;
        KtStr text;
        ClosureText() = default;
        ClosureText(void* c, const KtStr& t) : closure(c), text(t) {}
    };

    KwListHandler();
    virtual ~KwListHandler();
    KwListHandler(const KwListHandler&) = delete;
    KwListHandler& operator=(const KwListHandler&) = delete;

    virtual void insertItem(const KtStr& text, void* closure, int position);

    // Gives the handler a list box over the widget, owned by the handler; a former owned one
    // is released first. The stored selection policy is applied to the widget.
    void adoptListBox(Widget list);
    KwListBox* listBox() const { return _listBox; }
    bool ownsListBox() const { return _owned != 0; }

    // Motif "selectionPolicy" values (0 single, 1 multiple, 2 extended, 3 browse).
    void setSelectionPolicy(int policy);
    int selectionPolicy() const { return _policy; }

    // Texts and closures must come in equal numbers (a programming error otherwise).
    void insertItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures, int position);
    // Replaces the whole contents in place; leaves nothing selected.
    void setItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures);
    void deleteClosures(const KtArray<void*>& closures);
    void deleteClosures(const KtList<void*>& closures);
    void deletePositions(const KtArray<int>& positions);
    KtArray<void*> allClosures() const;
    KtList<void*> allClosureList() const;

    int selectedItemCount() const;
    KtDArray<int> selectedPositions() const;
    KtDArray<void*> selectedClosures() const;
    KtDArray<KtStr> selectedTexts() const;
    // False when some position lies outside 1 to the item count.
    bool selectPositions(const KtArray<int>& positions, bool notify);
    bool selectClosures(const KtArray<void*>& closures, bool notify);
    bool selectClosures(const KtList<void*>& closures, bool notify);

    void replaceItemText(void* closure, const KtStr& text, bool reselect);
    // Only texts change; the selected positions stay selected and nothing is notified.
    void replaceItems(const KtArray<PositionText>& items);
    void replaceItems(const KtList<PositionText>& items);
    // Entries whose closure no item holds are skipped.
    void replaceClosureItems(const KtArray<ClosureText>& items);
    void replaceClosureItems(const KtList<ClosureText>& items);

    void manage();
    void unmanage();

private:
    void _requireListBox(const char* operation) const;
    void _releaseOwned();

    int _owned;
    int _policy;
    KwListBox* _listBox;
};

// Prints "<what>: <counts> differ." and aborts when the two counts are unequal.
void KwRequireEqualCounts(int texts, int closures, const char* what);
