// Saving a data file through the safe output stream.
#include "toolkit/KtSaveFile.h"

#include <string>
#include <vector>

#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

namespace {

// Pushes the messages of `from` onto `to`, oldest first, and clears `from`.
void passOn(KtMessageList& from, KtMessageList* to) {
    std::vector<const KtMessage*> chain;
    for (const KtMessage* m = from.first(); m; m = m->next())
        chain.push_back(m);
    for (auto m = chain.rbegin(); m != chain.rend(); ++m) {
        if ((*m)->isError())
            to->addError((*m)->text());
        else
            to->addWarning((*m)->text());
    }
    from.clear();
}

void summary(KtMessageList* list, const char* text, const char* path) {
    if (!text)
        return;
    std::string out(text);
    size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, path);
    list->addError(KtStr(out.c_str()));
}

} // namespace

bool KtSaveFile(const char* path, KtMessageList* list, const KtSaveTexts& texts,
                const std::function<bool(std::ostream&)>& write, const KtSaveOptions& options) {
    if (!list)
        list = &KtDefaultMessageList;
    // The stream reports on a list of its own, so that its reasons can be left out when the
    // writer already said why the save was abandoned.
    KtMessageList streamMessages;
    KtCompOFStream os;
    os.open(path, &streamMessages, std::ios::out,
            options.plain ? KtCompOFStream::Plain : KtCompOFStream::BySuffix);
    if (!os.is_open() || !os) {
        passOn(streamMessages, list);
        summary(list, texts.notCreated, path);
        return false;
    }
    KtMessageMark mark = list->mark();
    bool written = write(os) && !list->anyErrorSince(mark);
    if (written)
        os.flush();
    // A stream that failed while the content was written has a reason of its own (a full
    // disk, a file-size limit), which is passed on even when the writer noticed the failure.
    const bool streamFailed = !os.good();
    written = written && !streamFailed;
    // A failed stream makes close() remove the temporary file and keep the old one.
    if (!written)
        os.setstate(std::ios::failbit);
    bool saved = os.close();
    if (!saved && (written || streamFailed || options.streamNotesAfterRefusal ||
                   !list->anyErrorSince(mark)))
        passOn(streamMessages, list);
    if (!saved) {
        summary(list, texts.notSaved, path);
        return false;
    }
    passOn(streamMessages, list);
    return true;
}
