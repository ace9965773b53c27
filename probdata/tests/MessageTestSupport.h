// Reading back what the code under test left on a message list.
#pragma once

#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"

// The list's texts, newest first; the list is cleared.
inline std::vector<std::string> takeMessages(KtMessageList& list = KtDefaultMessageList) {
    std::vector<std::string> texts;
    for (const KtMessage* m = list.first(); m; m = m->next())
        texts.push_back(m->text().isNull() ? std::string("<null>") : m->text().chars());
    list.clear();
    return texts;
}

inline std::string newestText(const KtMessageList& list = KtDefaultMessageList) {
    return list.first() ? list.first()->text().chars() : std::string();
}

inline bool newestIsError(const KtMessageList& list = KtDefaultMessageList) {
    return list.first() && list.first()->isError();
}
