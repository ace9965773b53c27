// The cancel poll of long reads: how often a reader asks the cancel check while it stores
// records, and what it leaves on the list when the user cancels.
#pragma once

#include "toolkit/KtMessageList.h"

// Records stored before the first poll and between two polls.
struct KtCancelCadence {
    long first;
    long step;
};

// The cadence of the problem definition, body definition and unscaled data readers: after the
// 4th record of a section and after every 3rd from then on (records 4, 7, 10, ...).
const KtCancelCadence KtRecordCancelCadence = {4, 3};

// A poll after every n-th record (records n, 2n, 3n, ...).
constexpr KtCancelCadence KtEveryNthRecord(long n) {
    return {n, n};
}

// Whether the cadence calls for a poll once `stored` records are stored.
inline bool KtCancelDue(long stored, KtCancelCadence cadence) {
    return stored >= cadence.first && (stored - cadence.first) % cadence.step == 0;
}

// Asks KtCheckCanceled; on a cancel pushes the warning "Read aborted." onto the list (the
// default list when null), so that it stands above the error "Canceled.", and returns true.
bool KtAskCancel(KtMessageList* list);

// Asks KtAskCancel when `stored` records are stored and the cadence calls for a poll; the count
// is judged inline, so that a poll between two polls costs a comparison.
inline bool KtPollCancel(long stored, KtMessageList* list = nullptr,
                         KtCancelCadence cadence = KtRecordCancelCadence) {
    return KtCancelDue(stored, cadence) && KtAskCancel(list);
}

// As KtPollCancel for the readers whose cancel leaves only the error "Canceled." of the check
// (what the read did then is theirs to say).
inline bool KtPollCancelQuietly(long stored, KtCancelCadence cadence) {
    return KtCancelDue(stored, cadence) && KtCheckCanceled();
}
