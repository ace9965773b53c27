// Reading back what the code under test left on a message list.
#pragma once

#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"

// A message's text; "<null>" for a message pushed without one.
inline std::string messageText(const KtMessage& m) {
    return m.text().isNull() ? std::string("<null>") : std::string(m.text().chars());
}

// The list's texts, newest first; the list is cleared.
inline std::vector<std::string> takeMessages(KtMessageList& list = KtDefaultMessageList) {
    std::vector<std::string> texts;
    for (const KtMessage* m = list.first(); m; m = m->next())
        texts.push_back(messageText(*m));
    list.clear();
    return texts;
}

// The newest message's text; empty for an empty list.
inline std::string newestText(const KtMessageList& list = KtDefaultMessageList) {
    return list.first() ? messageText(*list.first()) : std::string();
}

inline bool newestIsError(const KtMessageList& list = KtDefaultMessageList) {
    return list.first() && list.first()->isError();
}

// The list's texts, newest first, joined by " | " into one line; the list is cleared.
inline std::string takeJoinedMessages(KtMessageList& list = KtDefaultMessageList) {
    std::string out;
    for (const std::string& text : takeMessages(list)) {
        if (!out.empty())
            out += " | ";
        out += text;
    }
    return out;
}
