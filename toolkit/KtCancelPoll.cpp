// Asking the cancel check from long reads.
#include "toolkit/KtCancelPoll.h"

#include "toolkit/KtMessageList.h"

bool KtAskCancel(KtMessageList* list) {
    if (!KtCheckCanceled())
        return false;
    KtWarning(KtListOrDefault(list), "Read aborted.");
    return true;
}
