// A Motif list with a parallel array of item closures (one client pointer per item, in item
// order), so that callers address items by what they stand for. Positions are 1-based;
// position 0 addresses the last item. A closure that is not in the list makes the
// operations that look it up do nothing and answer false.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <cstdint>

#include "toolkit/KtStr.h"

struct KwListBox {
    static const uint32_t validMagic = 0x918273;

    uint32_t magic;
    Widget list;
    void** closures;
    int count;
};

void KwListBoxInit(KwListBox* box, Widget list);
void KwListBoxRelease(KwListBox* box);
bool KwListBoxIsInvalid(const KwListBox* box);
Widget KwListBoxWidget(const KwListBox* box);

// Adding and removing.
void KwListBoxAddItem(KwListBox* box, const char* text, void* closure);
void KwListBoxInsertItem(KwListBox* box, const char* text, void* closure, int position);
void KwListBoxInsertItems(KwListBox* box, const char* const* texts, void* const* closures, int n,
                          int position);
// Inserts before the item holding `before`; appends when it is absent.
void KwListBoxInsertBeforeClosure(KwListBox* box, const char* text, void* closure, void* before);
void KwListBoxDeletePos(KwListBox* box, int position);
bool KwListBoxDeleteClosure(KwListBox* box, void* closure);
// Duplicate and out-of-range positions are skipped.
void KwListBoxDeletePositions(KwListBox* box, const int* positions, int n);
void KwListBoxDeleteClosures(KwListBox* box, void* const* closures, int n);
void KwListBoxDeleteSelected(KwListBox* box);
// Deletes n consecutive items from the position (cut at the end of the list) with their
// closures.
void KwListBoxDeleteItemsPos(KwListBox* box, int n, int position);
void KwListBoxDeleteAllItems(KwListBox* box);

// Replacing and moving.
void KwListBoxReplaceItems(KwListBox* box, const char* const* texts, void* const* closures, int n,
                           int position);
void KwListBoxSetText(KwListBox* box, int position, const char* text);
bool KwListBoxSetClosureText(KwListBox* box, void* closure, const char* text);
bool KwListBoxSetClosureTextKeepPositions(KwListBox* box, void* closure, const char* text);
bool KwListBoxReplaceClosure(KwListBox* box, void* oldClosure, void* newClosure);
void KwListBoxSetClosureAt(KwListBox* box, int position, void* closure);
void KwListBoxSwapPositions(KwListBox* box, int a, int b);
bool KwListBoxSwapClosures(KwListBox* box, void* a, void* b);
bool KwListBoxMoveClosure(KwListBox* box, void* closure, int position);
bool KwListBoxMoveClosureAfter(KwListBox* box, void* closure, void* after);
bool KwListBoxMoveToFront(KwListBox* box, void* closure);

// Queries.
int KwListBoxGetItemCount(const KwListBox* box);
int KwListBoxGetVisibleItemCount(const KwListBox* box);
bool KwListBoxContainsText(const KwListBox* box, const char* text);
int KwListBoxTextPos(const KwListBox* box, const char* text);
bool KwListBoxContainsClosure(const KwListBox* box, void* closure);
int KwListBoxFindClosure(const KwListBox* box, void* closure);
void* KwListBoxClosureAt(const KwListBox* box, int position);
void* KwListBoxFirstClosure(const KwListBox* box);
void* KwListBoxLastClosure(const KwListBox* box);
void** KwListBoxClosures(const KwListBox* box, int* count);
// Owned texts: one result stays valid after the next call.
KtStr KwListBoxTextAt(const KwListBox* box, int position);
KtStr KwListBoxTextOfClosure(const KwListBox* box, void* closure);
int KwListBoxTopPos(const KwListBox* box);
int KwListBoxBottomPos(const KwListBox* box);

// Selection.
bool KwListBoxHasSelection(const KwListBox* box);
int KwListBoxGetSelectedPos(const KwListBox* box);
void* KwListBoxGetSelectedClosure(const KwListBox* box);
KtStr KwListBoxGetSelectedText(const KwListBox* box);
// New arrays (freed with free); null and 0 without a selection.
void KwListBoxSelectedPositions(const KwListBox* box, int** positions, int* count);
void KwListBoxSelectedClosures(const KwListBox* box, void*** closures, int* count);
bool KwListBoxIsPosSelected(const KwListBox* box, int position);
bool KwListBoxIsClosureSelected(const KwListBox* box, void* closure);
void KwListBoxSelectPos(KwListBox* box, int position, bool notify);
bool KwListBoxSelectClosure(KwListBox* box, void* closure, bool notify);
void KwListBoxSelectClosures(KwListBox* box, void* const* closures, int n, bool notify);
// Selects the first item with the text and scrolls it to the bottom of the visible area.
bool KwListBoxSelectText(KwListBox* box, const char* text, bool notify);
bool KwListBoxSelectPositions(KwListBox* box, const int* positions, int n, bool callCallback);
bool KwListBoxDeselectClosure(KwListBox* box, void* closure);
void KwListBoxDeselectAll(KwListBox* box);

// Scrolling.
void KwListBoxSetTopPos(KwListBox* box, int position);
void KwListBoxSetBottomPos(KwListBox* box, int position);
bool KwListBoxSetTopClosure(KwListBox* box, void* closure);
bool KwListBoxSetBottomClosure(KwListBox* box, void* closure);

// Arrays of compound strings for the multi-item list calls.
XmString* KwMakeXmStringArray(const char* const* texts, int n);
void KwFreeXmStringArray(XmString* strings, int n);
