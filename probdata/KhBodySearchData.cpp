// Reading and writing body search parameters files.
#include "probdata/KhBodySearchData.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "probdata/KhReadSection.h"

#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"

namespace {

// The members in file order, entry #1 first.
float* fileOrder(KhBodySearchData& d, int i) {
    float* members[] = {&d.entry1, &d.entry2, &d.entry3, &d.entry4};
    return members[i];
}

float fileOrder(const KhBodySearchData& d, int i) {
    const float members[] = {d.entry1, d.entry2, d.entry3, d.entry4};
    return members[i];
}

// At most this many characters after a number are skipped, up to and with the line feed.
const int kSkippedLength = 80;

} // namespace

void KhBodySearchData::readFile(const char* path) {
    readFile(path, &KtDefaultMessageList);
}

void KhBodySearchData::readFile(const char* path, KtMessageList* list) {
    list = KtListOrDefault(list);
    if (!KtCheckReadable(path, list))
        return;
    KtCompIFStream is;
    is.refuseZeroBytes();
    is.open(path, list);
    if (!is.good()) {
        KtError(list, "Unable to open \"%s\".", path);
        return;
    }
    const KtMessageMark before = list->mark();
    read(is, list);
    is.finish();
    if (list->errorSince(before))
        KtError(list, "Unable to read \"%s\".", path);
}

void KhBodySearchData::read(std::istream& is) {
    read(is, &KtDefaultMessageList);
}

void KhBodySearchData::read(std::istream& is, KtMessageList* list) {
    list = KtListOrDefault(list);
    KhStreamNumbers numbers(is);
    for (int i = 0; i < 4; ++i) {
        double value = 0;
        numbers.extract(&value);
        // Judged on the number alone: skipping the rest of a last line that has no line feed
        // meets the end of the file, which is no read error.
        if (numbers.fail()) {
            KtError(list, "Error reading file.");
            KtError(list, "Unable to read entry #%d.", i + 1);
            return;
        }
        numbers.ignoreLine(kSkippedLength);
        *fileOrder(*this, i) = float(value);
    }
}

bool KhBodySearchData::checkWritable() const {
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(fileOrder(*this, i))) {
            KtReportError("Entry #%d is not a finite number and cannot be written.", i + 1);
            return false;
        }
    }
    return true;
}

bool KhBodySearchData::writeFile(const char* path) const {
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    if (!checkWritable())
        return false;
    return KtSaveFile(path, &KtDefaultMessageList,
                      {"Unable to create \"%s\".", "Unable to save \"%s\"."},
                      [this](std::ostream& os) {
                          write(os);
                          return true;
                      });
}

void KhBodySearchData::write(std::ostream& os) const {
    if (!checkWritable())
        return;
    const KtMessageMark before = KtDefaultMessageList.mark();
    for (int i = 0; i < 4; ++i) {
        writeEntry(os, fileOrder(*this, i));
        if (KtDefaultMessageList.errorSince(before)) {
            KtReportError("Unable to write entry #%d.", i + 1);
            return;
        }
    }
    os.flush();
}

void KhBodySearchData::writeEntry(std::ostream& os, float value) const {
    if (os.fail()) {
        KtReportError("Error while writing.");
        return;
    }
    // "  %.6f" and a line feed, flushed so that a failing stream shows before the next entry.
    char line[kKhFixedTextSize + 3];
    line[0] = line[1] = ' ';
    char* end = KhFormatFixed(line + 2, double(value), 6);
    *end++ = '\n';
    // What os.write and os.flush do, without their sentries: a stream that is not good only
    // gets its fail bit, a short write or a failed flush the bad bit.
    if (!os.good()) {
        os.setstate(std::ios::failbit);
        return;
    }
    if (os.tie())
        os.tie()->flush();
    std::streambuf* buf = os.rdbuf();
    const std::streamsize n = end - line;
    if (buf->sputn(line, n) != n || buf->pubsync() == -1)
        os.setstate(std::ios::badbit);
}

void KhBodySearchData::readFiles(KtDArray<Entry>& out,
                                 const KtDArray<KhBodySearchParamsPaths::Entry>& paths,
                                 KtMessageList* list) {
    list = KtListOrDefault(list);
    KtDArray<Entry> collected;
    for (int i = 0; i < paths.count(); ++i) {
        KhBodySearchData data;
        const KtMessageMark before = list->mark();
        data.readFile(paths[i].searchParams.chars(), list);
        if (list->errorSince(before))
            return;
        collected.append(Entry{paths[i].bodyName, data});
    }
    out = collected;
}
