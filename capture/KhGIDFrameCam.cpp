// Glob-id records, their arrays and the glob-id file. The reading steps are written once over
// a character source: whole files are read from memory, single frames from the stream.
#include "capture/KhGIDFrameCam.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capture/KhInputFile.h"
#include "capture/KhRDSource.h"
#include "capture/KhRawData.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"

namespace {

// The 3-character form of an ids line holds at most this many characters.
const int kMaxFixedLine = 29999;
// Passed to khrd::ignore as a count no line reaches, so a line is skipped whatever its length.
const long long kNoLimit = 1LL << 62;

const char kThreeCharacterMessage[] =
    "This line must contain sets of three characters that indicate glob ids.  For example '  1 "
    "54128' means glob 1,54, and 128.  The number of characters in this line is not divisible "
    "by three, which indicates that possibly a glob id greater than 999 has been saved in the "
    "glob id data file which is invalid.";

// Keeps the low 16 bits, so an id outside the range of short wraps round instead of being refused:
// 70000 becomes 4464.
short toShort(long long v) {
    return static_cast<short>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xffffu));
}

// The order of the record arrays: by frame, then by camera within a frame, so frame 3 camera 9
// comes before frame 4 camera 1.
bool keyLess(const KhGIDFrameCam& a, const KhGIDFrameCam& b) {
    return a.frame < b.frame || (a.frame == b.frame && a.camera < b.camera);
}

bool keyEqual(const KhGIDFrameCam& a, const KhGIDFrameCam& b) {
    return a.frame == b.frame && a.camera == b.camera;
}

// Appending a null pointer makes room, then the records from at onwards move up by one, last
// first, so that none is overwritten. at must lie between 0 and the old count.
void insertAt(KhGIDRecords& records, int at, KhGIDFrameCam* record) {
    records.append(nullptr);
    for (int i = records.count() - 1; i > at; --i)
        records[i] = records[i - 1];
    records[at] = record;
}

// Parses the "!" form: decimal ids separated by white space.
bool parseFreeIds(const std::string& line, KhGIDFrameCam& record) {
    // The ids are gathered apart from the record, so a line with a bad id returns false and leaves
    // the record's ids as they were. A line with nothing after the "!" gives an empty list.
    khrd::MemorySource s(line.data(), line.data() + line.size());
    std::vector<short> ids;
    for (;;) {
        int c = s.peek();
        while (c >= 0 && khrd::isSpace(c)) {
            s.bump();
            c = s.peek();
        }
        if (c < 0)
            break;
        int value;
        if (!khrd::readInt(s, value))
            return false;
        ids.push_back(toShort(value));
    }
    record.globIds.resize(0);
    record.globIds.resize(int(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        record.globIds[int(i)] = ids[i];
    return true;
}

// Parses the 3-character form after the trailing blanks were stripped.
void parseFixedIds(const std::string& line, KhGIDFrameCam& record) {
    // The caller has checked that the length is a multiple of three; an empty line gives no ids.
    const int n = int(line.size()) / 3;
    record.globIds.resize(0);
    record.globIds.resize(n, 0);
    for (int i = 0; i < n; ++i) {
        const char c0 = line[3 * i], c1 = line[3 * i + 1], c2 = line[3 * i + 2];
        int value = -1;
        // Ids are right-aligned, so the last character must be a digit and blanks may stand only
        // in front. "  1", " 54" and "128" give 1, 54 and 128, while "12 " and "1 2" leave value
        // at -1 and are refused.
        if (khrd::isDigit(c2)) {
            if (khrd::isDigit(c1)) {
                if (khrd::isDigit(c0))
                    value = 100 * (c0 - '0') + 10 * (c1 - '0') + (c2 - '0');
                else if (c0 == ' ')
                    value = 10 * (c1 - '0') + (c2 - '0');
            } else if (c1 == ' ' && c0 == ' ') {
                value = c2 - '0';
            }
        }
        if (value < 0) {
            // This failure goes only to the message list and the stream is not marked failed, so a
            // caller has to look at the list as well as at the source.
            KtReportError("Invalid glob id.");
            return;
        }
        record.globIds[i] = short(value);
    }
}

template <class S> void readRecordText(S& s, KhGIDFrameCam& record) {
    // The frame number has been consumed by the caller or set beforehand; reading starts at the
    // camera number. record.frame is used here only for the messages.
    int camera;
    if (!khrd::readInt(s, camera)) {
        KtReportError("Frame %d:  Error reading camera ID.", record.frame);
        return;
    }
    // Stored before the range test, so after a refusal the record still shows the number found in
    // the file.
    record.camera = camera;
    if (camera < 1 || camera > KhRDMaxCameras) {
        KtReportError("Frame %d:  Invalid camera ID.", record.frame);
        return;
    }
    // Skips what is left of the first line, so that the next character read belongs to the ids
    // line.
    khrd::ignore(s, 80);
    if (s.failed()) {
        KtReportError("Read Error.");
        return;
    }
    std::string line;
    // A leading "!" marks the free form, which writeText uses for ids above 999 or lists too long
    // for the fixed form. Anything else is read as groups of three characters.
    if (s.peek() == '!') {
        s.bump();
        // The whole line first, so that the ids never run into the next record.
        if (!khrd::readLine(s, line, KtMaxTagLineLength) || !parseFreeIds(line, record)) {
            s.setFailed();
            KtReportError("Frame %d, Camera %d:  Error reading glob ids.", record.frame,
                          record.camera);
            return;
        }
        record.flag = false;
        return;
    }
    // One character more than allowed is asked for, so that a line that is too long can be told
    // from one of exactly the greatest length.
    if (!khrd::readLine(s, line, size_t(kMaxFixedLine) + 1) || int(line.size()) > kMaxFixedLine) {
        s.setFailed();
        KtReportError("Frame %d, Camera %d:  Error reading glob ids.", record.frame, record.camera);
        return;
    }
    // Trailing blanks and a carriage return would spoil the division by three. A well-formed last
    // group ends in a digit, so stripping cannot shorten it.
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    line.resize(end);
    if (line.size() % 3 != 0) {
        KtReportError("%s", kThreeCharacterMessage);
        KtReportError("Frame %d, Camera %d: Invalid data file formatting.", record.frame,
                      record.camera);
        return;
    }
    parseFixedIds(line, record);
    record.flag = false;
}

// Records are collected in file order and sorted once at the end, so that any order of the
// file reads in n log n time (inserting each into the sorted list would be quadratic for
// records in descending order). A frame and camera given twice is an error.
template <class S> void readAllRecords(S& s, KhGIDRecords& records) {
    // Only errors reported after this mark stop the read, so messages already in the list do no
    // harm.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhGIDFrameCam::clearAll(records);
    // The records stay owned here until the whole input has passed, so each early return below
    // frees them and leaves the output array empty.
    std::vector<std::unique_ptr<KhGIDFrameCam>> read;
    for (long long count = 1;; ++count) {
        int frame;
        // The loop ends at the first place where no frame number can be read, which is how the end
        // of the input is noticed.
        if (!khrd::readInt(s, frame))
            break;
        auto record = std::make_unique<KhGIDFrameCam>(frame, 0);
        readRecordText(s, *record);
        if (KtPollCancelQuietly(long(count), KtEveryNthRecord(50)))
            return;
        // Both tests are needed: a camera number out of range or a bad three-character group
        // reports an error without failing the source.
        if (s.failed() || KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to read frame.");
            return;
        }
        read.push_back(std::move(record));
    }
    std::stable_sort(read.begin(), read.end(),
                     [](const std::unique_ptr<KhGIDFrameCam>& a,
                        const std::unique_ptr<KhGIDFrameCam>& b) { return keyLess(*a, *b); });
    // After sorting, records with the same frame and camera are neighbours, so comparing each with
    // the one before finds all duplicates.
    for (size_t i = 1; i < read.size(); ++i)
        if (keyEqual(*read[i - 1], *read[i])) {
            KtReportError("Frame %d, camera %d is duplicated.", read[i]->frame, read[i]->camera);
            KtReportError("Unable to read frame.");
            return;
        }
    // Nothing below returns early, so ownership can now pass to the array one record at a time.
    records.reallocate(int(read.size()));
    for (size_t i = 0; i < read.size(); ++i)
        records[int(i)] = read[i].release();
}

// Unlike readAllRecords, this places each record at index camera - 1, so cameras without data
// leave null entries. The array should come in empty, as a record already in a slot counts as a
// duplicate.
template <class S> void readFrameRecords(S& s, int wanted, KhGIDRecords& records) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    bool found = false;
    for (;;) {
        int frame;
        // Running out of input is no error here, even if the wanted frame never appeared; the
        // array then simply gains nothing.
        if (!khrd::readInt(s, frame))
            return;
        if (frame == wanted) {
            auto record = std::make_unique<KhGIDFrameCam>(frame, 0);
            readRecordText(s, *record);
            if (s.failed()) {
                KtReportError("Unable to read frame.");
                return;
            }
            const int camera = record->camera;
            // Tested again because readRecordText reports a bad camera number without failing the
            // source, and the number is about to be used as an index.
            if (camera < 1 || camera > KhRDMaxCameras) {
                KtReportError("Invalid camera id (%d)", camera);
                return;
            }
            // Grows only. If cameras 3 and 1 arrive in that order, the array gets three entries at
            // once and the second record goes into the first slot.
            if (records.count() < camera)
                records.resize(camera);
            if (records[camera - 1]) {
                KtReportError("Duplicate data for camera %d, frame %d.", camera, frame);
                return;
            }
            records[camera - 1] = record.release();
            found = true;
            continue;
        }
        // The records of a frame are taken to stand together: the first other frame after a match
        // ends the search, and the rest of the input is not read.
        if (found)
            return;
        // The rest of the first line and the ids line, whatever their length.
        khrd::ignore(s, kNoLimit);
        khrd::ignore(s, kNoLimit);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to read frame/camera data.");
            return;
        }
    }
}

// Reads just the two numbers of each record and skips the ids unparsed, so bad ids go unnoticed
// and camera numbers are not checked against a range.
template <class S> bool statistics(S& s, int& frames, int& maxCamera) {
    int previous = 0, count = 0, highest = 0;
    for (;;) {
        int frame, camera;
        if (!khrd::readInt(s, frame))
            break;
        // Counts changes of the frame number, not distinct numbers: 1, 1, 2 gives 2, but 1, 2, 1
        // gives 3. The count is right only if the records of a frame stand together.
        if (frame != previous)
            ++count;
        previous = frame;
        if (!khrd::readInt(s, camera))
            break;
        highest = std::max(highest, camera);
        khrd::ignore(s, kNoLimit);
        khrd::ignore(s, kNoLimit);
    }
    frames = count;
    maxCamera = highest;
    return true;
}

bool openForReading(KhInputFile& file, const char* path) {
    if (!KtCheckReadable(path, &KtDefaultMessageList))
        return false;
    if (!file.open(path)) {
        KtReportError("Unable to open \"%s\".", path);
        return false;
    }
    return true;
}

} // namespace

// Replaces the ids with those of the list in list order. Each goes through toShort, so large
// values wrap.
void KhGIDFrameCam::setGlobIds(const KtList<int>& ids) {
    globIds.resize(0);
    globIds.resize(ids.count(), 0);
    KtDLListReadCursor cursor(ids);
    for (int i = 0; i < globIds.count() && !cursor.atEnd(); ++i, cursor.next())
        globIds[i] = toShort(*static_cast<const int*>(cursor.data()));
}

// An id counts as identified when it is above zero; zero marks a glob without one. A record with
// no globs gives false.
bool KhGIDFrameCam::hasIdentifiedGlob() const {
    for (int i = 0; i < globIds.count(); ++i)
        if (globIds[i] > 0)
            return true;
    return false;
}

// Finds the first match only. position may be null, and it is left untouched when the id is
// absent.
bool KhGIDFrameCam::indexOfGlobId(int id, int* position) const {
    for (int i = 0; i < globIds.count(); ++i)
        if (globIds[i] == id) {
            if (position)
                *position = i;
            return true;
        }
    return false;
}

// Starting from 0 means that a record with no globs, or with no positive id, gives 0.
int KhGIDFrameCam::maxGlobId() const {
    int highest = 0;
    for (int i = 0; i < globIds.count(); ++i)
        highest = std::max(highest, int(globIds[i]));
    return highest;
}

bool KhGIDFrameCam::writeText(std::ostream& os) const {
    // At three characters an id, 9999 ids take 29997 characters and still fit the fixed form;
    // 10000 would take 30000, so the free form is used.
    bool fixed = globIds.count() * 3 <= kMaxFixedLine;
    for (int i = 0; i < globIds.count(); ++i) {
        // The loop runs before any output, so a record with a negative id leaves nothing in the
        // stream. The fail bit lets a caller that looks only at the stream notice the refusal.
        if (globIds[i] < 0) {
            KtReportError("Frame %d, Camera %d:  The glob id %d cannot be saved.", frame, camera,
                          int(globIds[i]));
            os.setstate(std::ios::failbit);
            return false;
        }
        // Four digits would overrun the three columns and shift each later group, so one such id
        // switches the whole line to the free form.
        if (globIds[i] > 999)
            fixed = false;
    }
    std::string line;
    char t[32];
    int n = std::snprintf(t, sizeof t, "  %3d %3d\n", frame, camera);
    line.append(t, size_t(n));
    // Ids 1, 54 and 128 become "  1 54128" here; with 1280 in place of 128 the other branch writes
    // "!1 54 1280".
    if (fixed) {
        for (int i = 0; i < globIds.count(); ++i) {
            n = std::snprintf(t, sizeof t, "%3d", int(globIds[i]));
            line.append(t, size_t(n));
        }
    } else {
        line.push_back('!');
        for (int i = 0; i < globIds.count(); ++i) {
            if (i > 0)
                line.push_back(' ');
            auto r = std::to_chars(t, t + sizeof t, int(globIds[i]));
            line.append(t, size_t(r.ptr - t));
        }
    }
    line.push_back('\n');
    // The record goes out in one write after both its lines have been put together.
    os.write(line.data(), std::streamsize(line.size()));
    return bool(os);
}

// Reads from the camera number onwards; the caller must have consumed the frame number and set
// frame.
void KhGIDFrameCam::readText(std::istream& is) {
    khrd::StreamSource s(is);
    readRecordText(s, *this);
}

// A plain scan that skips null entries, so it works on unsorted arrays and on those filled by
// readFrame. The array keeps ownership of the record returned.
KhGIDFrameCam* KhGIDFrameCam::find(const KhGIDRecords& records, int frame, int camera) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i] && records[i]->frame == frame && records[i]->camera == camera)
            return records[i];
    return nullptr;
}

bool KhGIDFrameCam::hasFrame(const KhGIDRecords& records, int frame) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i] && records[i]->frame == frame)
            return true;
    return false;
}

// Appends to out without emptying it first. The pointers are shared with the array and are valid
// only as long as its records live.
void KhGIDFrameCam::recordsOfFrame(const KhGIDRecords& records, int frame,
                                   KtList<KhGIDFrameCam*>& out) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i] && records[i]->frame == frame)
            out.append(records[i]);
}

bool KhGIDFrameCam::anyFlagged(const KhGIDRecords& records) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i] && records[i]->flag)
            return true;
    return false;
}

void KhGIDFrameCam::clearFlags(KhGIDRecords& records) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i])
            records[i]->flag = false;
}

bool KhGIDFrameCam::anyIdentified(const KhGIDRecords& records) {
    return firstIdentified(records) != nullptr;
}

// First means first in array order, which is the lowest frame and camera only if the array is
// sorted.
KhGIDFrameCam* KhGIDFrameCam::firstIdentified(const KhGIDRecords& records) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i] && records[i]->hasIdentifiedGlob())
            return records[i];
    return nullptr;
}

int KhGIDFrameCam::maxGlobIdOf(const KhGIDRecords& records) {
    int highest = 0;
    for (int i = 0; i < records.count(); ++i)
        if (records[i])
            highest = std::max(highest, records[i]->maxGlobId());
    return highest;
}

int KhGIDFrameCam::maxFrame(const KhGIDRecords& records) {
    int highest = 0;
    for (int i = 0; i < records.count(); ++i)
        if (records[i])
            highest = std::max(highest, records[i]->frame);
    return highest;
}

int KhGIDFrameCam::maxCamera(const KhGIDRecords& records) {
    int highest = 0;
    for (int i = 0; i < records.count(); ++i)
        if (records[i])
            highest = std::max(highest, records[i]->camera);
    return highest;
}

// Compares position by position, so the same records in another order are unequal. Null entries
// match only null entries, and flag is left out of the comparison.
bool KhGIDFrameCam::equal(const KhGIDRecords& a, const KhGIDRecords& b) {
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        const KhGIDFrameCam* x = a[i];
        const KhGIDFrameCam* y = b[i];
        if (!x || !y) {
            if (x != y)
                return false;
            continue;
        }
        if (!keyEqual(*x, *y) || x->globIds.count() != y->globIds.count())
            return false;
        for (int k = 0; k < x->globIds.count(); ++k)
            if (x->globIds[k] != y->globIds[k])
                return false;
    }
    return true;
}

void KhGIDFrameCam::copyAll(KhGIDRecords& out, const KhGIDRecords& other) {
    // Clearing first would delete the source when both are the same array, so only the flags are
    // reset in that case.
    if (&out == &other) {
        clearFlags(out);
        return;
    }
    clearAll(out);
    out.copyDeep(other);
    clearFlags(out);
}

// Deletes the records themselves as well as emptying the array, so pointers handed out by find or
// create become invalid.
void KhGIDFrameCam::clearAll(KhGIDRecords& records) {
    records.deleteAll();
}

// The array takes ownership of the record and must already be in keyLess order. Equal keys are
// accepted, and the new record goes behind those already there.
void KhGIDFrameCam::insertSorted(KhGIDRecords& records, KhGIDFrameCam* record) {
    const int n = records.count();
    // Records mostly arriving in ascending order need no search: comparing with the last one is
    // enough to append.
    if (n == 0 || !records[n - 1] || keyLess(*records[n - 1], *record)) {
        records.append(record);
        return;
    }
    for (int i = 0; i < n; ++i)
        if (records[i] && keyLess(*record, *records[i])) {
            insertAt(records, i, record);
            return;
        }
    // Reached when the last record has the same key as the new one, so nothing greater was found.
    records.append(record);
}

// Works like insertSorted but refuses a frame and camera already present. On false the array is
// unchanged and the record still belongs to the caller, who has to free it.
bool KhGIDFrameCam::insertUnique(KhGIDRecords& records, KhGIDFrameCam* record) {
    const int n = records.count();
    if (n == 0 || !records[n - 1] || keyLess(*records[n - 1], *record)) {
        records.append(record);
        return true;
    }
    for (int i = 0; i < n; ++i) {
        if (!records[i])
            continue;
        if (keyEqual(*records[i], *record)) {
            KtReportError("Frame %d, camera %d is duplicated.", record->frame, record->camera);
            return false;
        }
        // In a sorted array no equal key can follow the first greater one, so the duplicate search
        // may end here.
        if (keyLess(*record, *records[i])) {
            insertAt(records, i, record);
            return true;
        }
    }
    records.append(record);
    return true;
}

// The new record starts with idCount zero ids, that is, globs not yet identified; a negative count
// is taken as 0. The pointer returned is for filling it in, while the array owns it.
KhGIDFrameCam* KhGIDFrameCam::create(KhGIDRecords& records, int frame, int camera, int idCount) {
    auto record = std::make_unique<KhGIDFrameCam>(frame, camera);
    record->globIds.resize(std::max(idCount, 0), 0);
    KhGIDFrameCam* made = record.release();
    insertSorted(records, made);
    return made;
}

// Takes over frame, camera and ids but not flag. An existing record with the same key is kept, and
// the copy goes behind it.
KhGIDFrameCam* KhGIDFrameCam::addCopy(KhGIDRecords& records, const KhGIDFrameCam& record) {
    KhGIDFrameCam* made = create(records, record.frame, record.camera, 0);
    made->globIds = record.globIds;
    return made;
}

void KhGIDFrameCam::addCopies(KhGIDRecords& records, const KhGIDRecords& other) {
    // Adding to the array being walked would raise its count with each step and never end. The
    // loop therefore runs over a separate deep copy, which is deleted afterwards because addCopy
    // makes its own records.
    if (&records == &other) {
        KhGIDRecords copies;
        copies.copyDeep(other);
        addCopies(records, copies);
        clearAll(copies);
        return;
    }
    for (int i = 0; i < other.count(); ++i)
        if (other[i])
            addCopy(records, *other[i]);
}

// Hands over the records themselves without copying, so pointers to them stay valid. Null entries
// are dropped.
void KhGIDFrameCam::moveAll(KhGIDRecords& records, KhGIDRecords& other) {
    if (&records == &other || other.count() == 0)
        return;
    for (int i = 0; i < other.count(); ++i)
        if (other[i])
            insertSorted(records, other[i]);
    // Only the pointers are removed, as the records now belong to the other array; clearAll here
    // would delete them.
    other.resize(0);
}

// Inverts the records into tables by glob id, where index g - 1 stands for id g. A record of
// camera 2 with ids 5, 0, 7 gives globIndices[4][0] = 0 and globIndices[6][0] = 2, with camera 2
// in both matching entries.
void KhGIDFrameCam::buildGlobTables(const KhGIDRecords& records, KtDArray<int>& counts,
                                    KtDArray<KtDArray<int>>& globIndices,
                                    KtDArray<KtDArray<int>>& cameras) {
    for (int g = 0; g < counts.count(); ++g)
        counts[g] = 0;
    // The caller's sizes set the range of ids covered, and the smallest of the three arrays
    // decides; higher ids are skipped.
    const int ids = std::min(counts.count(), std::min(globIndices.count(), cameras.count()));
    for (int r = 0; r < records.count(); ++r) {
        const KhGIDFrameCam* record = records[r];
        if (!record)
            continue;
        for (int j = 0; j < record->globIds.count(); ++j) {
            const int g = record->globIds[j];
            if (g <= 0 || g > ids)
                continue;
            const int k = counts[g - 1];
            KtDArray<int>& positions = globIndices[g - 1];
            KtDArray<int>& cams = cameras[g - 1];
            // The inner arrays grow but never shrink, so they may hold entries from an earlier
            // call. Only the first counts[g - 1] entries are valid.
            if (positions.count() <= k)
                positions.resize(k + 1);
            if (cams.count() <= k)
                cams.resize(k + 1);
            positions[k] = j;
            cams[k] = record->camera;
            counts[g - 1] = k + 1;
        }
    }
}

// Records without a positive id are left out, so they are missing when the file is read back. The
// first record that cannot be written ends the output.
bool KhGIDFrameCam::writeAll(std::ostream& os, const KhGIDRecords& records) {
    for (int i = 0; i < records.count(); ++i)
        if (records[i] && records[i]->hasIdentifiedGlob() && !records[i]->writeText(os))
            return false;
    return bool(os);
}

// The lambda's result carries a failed writeAll, such as a negative id, to KtSaveFile.
bool KhGIDFrameCam::save(const char* path, const KhGIDRecords& records) {
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return false;
    return KtSaveFile(
        path, &KtDefaultMessageList, {"Unable to create \"%s\".", "Unable to save \"%s\"."},
        [&](std::ostream& os) { return writeAll(os, records); }, KtSaveWithStreamNotes);
}

// The given records are deleted before reading begins, and an error leaves the array empty;
// readFile avoids this by passing an array of its own.
void KhGIDFrameCam::readAll(std::istream& is, KhGIDRecords& records) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    khrd::ChunkedSource s(is);
    readAllRecords(s, records);
    s.drain();
    if (KtDefaultMessageList.errorSince(mark))
        clearAll(records);
}

void KhGIDFrameCam::readFile(const char* path, KhGIDRecords& records) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    // The records are read into an array of their own, which takes the place of the given
    // records only when the whole file was read: a failed read keeps them as they were.
    KhGIDRecords read;
    try {
        if (!KtCheckReadable(path, &KtDefaultMessageList))
            return;
        KhInputFile file;
        // Set before open, so that it is in force from the start of the file.
        file.refuseZeroBytes();
        if (!file.open(path))
            return;
        readAll(file.stream(), read);
        file.finish();
    } catch (const std::bad_alloc&) {
        // Reported as an error rather than passed on, so the test below treats it like any other
        // failed read.
        KtReportError("Insufficient memory.");
    }
    if (KtDefaultMessageList.errorSince(mark)) {
        clearAll(read);
        KtReportError("Unable to read \"%s\".", path);
        return;
    }
    // After the swap, read holds the caller's former records, and clearing it deletes those.
    records.swapWith(read);
    clearAll(read);
}

void KhGIDFrameCam::readFrame(std::istream& is, int frame, KhGIDRecords& records) {
    khrd::StreamSource s(is);
    readFrameRecords(s, frame, records);
}

// Fills the given array directly, so unlike readFile it may leave records in it that were read
// before an error.
void KhGIDFrameCam::readFrame(const char* path, int frame, KhGIDRecords& records) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhInputFile file;
    file.refuseZeroBytes();
    if (!openForReading(file, path))
        return;
    readFrame(file.stream(), frame, records);
    file.finish();
    if (KtDefaultMessageList.errorSince(mark))
        KtReportError("Unable to read \"%s\".", path);
}

// The results are stored only if no error was reported, so the caller's variables otherwise keep
// their values.
void KhGIDFrameCam::fileStatistics(std::istream& is, int& frames, int& maxCamera) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    khrd::StreamSource s(is);
    int f = 0, c = 0;
    statistics(s, f, c);
    if (KtDefaultMessageList.errorSince(mark))
        return;
    frames = f;
    maxCamera = c;
}

void KhGIDFrameCam::fileStatistics(const char* path, int& frames, int& maxCamera) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    KhInputFile file;
    if (!openForReading(file, path))
        return;
    int f = 0, c = 0;
    fileStatistics(file.stream(), f, c);
    file.finish();
    // Checked again after finish, so an error reported while closing the file also leaves the
    // outputs unchanged.
    if (KtDefaultMessageList.errorSince(mark))
        return;
    frames = f;
    maxCamera = c;
}
