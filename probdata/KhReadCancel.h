// The cancel poll of the long data-file reads: how often a reader asks the cancel check while
// it stores records, and what it leaves on the list when the user cancels.
#pragma once

class KtMessageList;

// Records stored before the first poll and between two polls.
struct KhCancelCadence {
    long first;
    long step;
};

// The cadence of the problem definition, body definition and unscaled data readers: after the
// 4th record of a section and after every 3rd from then on (records 4, 7, 10, ...).
const KhCancelCadence KhRecordCancelCadence = {4, 3};

// Asks KtCheckCanceled when `stored` records are stored and the cadence calls for a poll. On a
// cancel pushes the warning "Read aborted." onto the list (the default list when null), so
// that it stands above the error "Canceled.", and returns true.
bool KhPollCancel(long stored, KtMessageList* list = nullptr,
                  KhCancelCadence cadence = KhRecordCancelCadence);
