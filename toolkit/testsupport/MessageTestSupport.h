// Reading back what the code under test left on a message list, and a cancel hook that counts
// its calls.
#pragma once

#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

namespace testsupport {

// A string's text, or "<null>" for a null string.
inline std::string str(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.chars());
}

// A message's text; "<null>" for a message pushed without one.
inline std::string messageText(const KtMessage& m) {
    return str(m.text());
}

// The list's texts, newest first; the list is left as it is.
inline std::vector<std::string> messageTexts(const KtMessageList& list = KtDefaultMessageList) {
    std::vector<std::string> texts;
    for (const KtMessage* m = list.first(); m; m = m->next())
        texts.push_back(messageText(*m));
    return texts;
}

// The list's texts, newest first, joined by " | " into one line; the list is left as it is.
inline std::string messages(const KtMessageList& list = KtDefaultMessageList) {
    std::string out;
    for (const std::string& text : messageTexts(list)) {
        if (!out.empty())
            out += " | ";
        out += text;
    }
    return out;
}

// The list's texts, newest first; the list is cleared.
inline std::vector<std::string> takeMessages(KtMessageList& list = KtDefaultMessageList) {
    std::vector<std::string> texts = messageTexts(list);
    list.clear();
    return texts;
}

// The list's texts oldest first, the way they were pushed; the list is cleared.
inline std::vector<std::string> takeInOrder(KtMessageList& list = KtDefaultMessageList) {
    std::vector<std::string> texts = takeMessages(list);
    return std::vector<std::string>(texts.rbegin(), texts.rend());
}

// The list's texts joined as messages() gives them; the list is cleared.
inline std::string takeJoinedMessages(KtMessageList& list = KtDefaultMessageList) {
    std::string out = messages(list);
    list.clear();
    return out;
}

// The newest message's text; empty for an empty list.
inline std::string newestText(const KtMessageList& list = KtDefaultMessageList) {
    return list.first() ? messageText(*list.first()) : std::string();
}

inline bool newestIsError(const KtMessageList& list = KtDefaultMessageList) {
    return list.newestIsError();
}
inline bool lastIsError(const KtMessageList& list) {
    return list.newestIsError();
}

// Installs a cancel hook that counts its calls and cancels on call number `cancelAt` (never
// when 0); the hook is removed with the object.
class CountingCancelHook {
public:
    explicit CountingCancelHook(int cancelAt = 0) : _cancelAt(cancelAt) {
        KtCancelHook = &CountingCancelHook::hook;
        KtCancelHookData = this;
    }
    ~CountingCancelHook() {
        KtCancelHook = nullptr;
        KtCancelHookData = nullptr;
    }
    CountingCancelHook(const CountingCancelHook&) = delete;
    CountingCancelHook& operator=(const CountingCancelHook&) = delete;
    int calls() const { return _calls; }

private:
    static bool hook(void* data) {
        CountingCancelHook* self = static_cast<CountingCancelHook*>(data);
        ++self->_calls;
        return self->_calls == self->_cancelAt;
    }
    int _cancelAt;
    int _calls = 0;
};

} // namespace testsupport

using testsupport::CountingCancelHook;
using testsupport::messageText;
using testsupport::messageTexts;
using testsupport::newestIsError;
using testsupport::newestText;
using testsupport::takeInOrder;
using testsupport::takeJoinedMessages;
using testsupport::takeMessages;
