// Saving and loading motions by path in the form their header names, the count reader of
// both forms, and the single-frame prediction file.
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>

#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "motion/KaMotionLimits.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"

namespace {
// Picks the text code for form 1 and the binary code for form 2, on the way out through save,
// write and writeBody and on the way in through load or read and then readBody. A prediction file
// takes its own path: header, one frame, then a motion built around that frame. Readers report
// into KtDefaultMessageList, and callers compare it with a mark taken at the start, because a
// reader can report an error and still return true. load works on a separate motion, while read
// and the prediction readers change this one directly.
const char kPredictionMagic[] = "Kyn System Variable Prediction File";
} // namespace

// A form other than 1 or 2 reads nothing, leaves both outputs as the caller set them and still
// returns true, so the counts need a starting value. KaReadMotionHeader yields just 1 or 2.
bool KaReadMotionCounts(std::istream& in, int* frames, int* sysVars, int form) {
    if (form == 1)
        return KaReadTextMotionCounts(in, frames, sysVars);
    if (form == 2)
        return KaReadBinaryMotionCounts(in, frames, sysVars);
    return true;
}

bool KaMotion::writeBody(std::ostream& out, int form, KtMessageList* list) const {
    if (form == 1)
        return writeTextBody(out, list);
    if (form == 2)
        return writeBinaryBody(out, list);
    return true;
}

bool KaMotion::write(std::ostream& out, KtMessageList* list) const {
    if (!KaWriteMotionHeader(out, _form, list))
        return false;
    return writeBody(out, _form, list);
}

bool KaMotion::save(const char* path, KtMessageList* list) const {
    KtMessageList& messages = *KtListOrDefault(list);
    if (!KtCheckWritable(path, &messages))
        return false;
    // Refuse what the text form cannot carry before the file is touched.
    if (_form == 1 && !checkTextForm(&messages))
        return false;
    // write reaches checkTextForm a second time through writeTextBody; the call above is the one
    // that happens before KtSaveFile is entered.
    return KtSaveFile(
        path, &messages, {"Unable to save file \"%s\".", "Unable to save file \"%s\"."},
        [&](std::ostream& out) { return write(out, &messages); }, KtSaveWithStreamNotes);
}

bool KaMotion::readBody(std::istream& in, int form, float skipFraction) {
    if (form == 1)
        return readTextBody(in, skipFraction);
    if (form == 2)
        return readBinaryBody(in, skipFraction);
    return true;
}

// Reads straight into this motion. A bad header leaves it untouched, but once the header is
// accepted _form changes, and the text reader clears the old frames before it looks at the counts.
bool KaMotion::read(std::istream& in, float skipFraction) {
    int form = 0;
    if (!KaReadMotionHeader(in, nullptr, &form)) {
        KtReportError("Unable to validate datafile header.");
        KtReportError("Not a valid Kyn System Variable File.");
        return false;
    }
    _form = form;
    return readBody(in, form, skipFraction);
}

bool KaMotion::load(const char* path, float skipFraction) {
    KtMessageList& list = KtDefaultMessageList;
    // Success is judged by errors added after this mark, so messages already in the shared list do
    // not make the load fail.
    const KtMessageMark mark = list.mark();
    // The file is read into a motion of its own, which replaces this one only when the whole
    // file was read: a failed load keeps the motion as it was.
    KaMotion loaded;
    try {
        KtCompIFStream in;
        // The form is known only after the header is read, so the file is opened in binary mode,
        // without line-end translation that could alter binary records.
        in.open(path, &list, std::ios::in | std::ios::binary);
        if (list.errorSince(mark))
            return false;
        if (in.fail()) {
            KtReportError("Unable to open file '%s'.", path);
            return false;
        }
        int form = 0;
        if (!KaReadMotionHeader(in, nullptr, &form)) {
            KtReportError("Unable to validate datafile header.");
            KtReportError("Not a valid Kyn System Variable File.");
        } else {
            // The text form holds no zero byte; the binary form's records may.
            if (form == 1)
                in.refuseZeroBytesFromHere();
            loaded._form = form;
            loaded.readBody(in, form, skipFraction);
        }
        // The order of the tests matters: finish() runs only when reading added no error, and the
        // message is added only when finish() failed without reporting. The check after the catch
        // block then sees the failure either way.
        if (!list.errorSince(mark) && !in.finish() && !list.errorSince(mark))
            KtReportError("Unable to read file '%s'.", path);
    } catch (const std::bad_alloc&) {
        KtReportError("Insufficient memory.");
    }
    if (list.errorSince(mark)) {
        KtReportError("Unable to read file '%s'.", path);
        return false;
    }
    _takeContents(loaded);
    return true;
}

bool KaReadPredictionHeader(std::istream& in, float* version) {
    char line[81];
    // getline also fails when the line has more than 80 characters, because the 81-byte buffer
    // needs room for the terminator.
    in.getline(line, sizeof line);
    if (in.fail()) {
        KtReportError("Error reading file.");
        return false;
    }
    // Only the start of the line is compared, so text after the id, such as a carriage return, is
    // accepted. KaReadMotionHeader compares the whole line instead.
    if (strncmp(line, kPredictionMagic, strlen(kPredictionMagic)) != 0) {
        KtReportError("Invalid datafile header id.");
        return false;
    }
    in.ignore(1);
    float v = 0;
    if (!(in >> v)) {
        KtReportError("Unable to read datafile version number.");
        return false;
    }
    // Only the whole part of the version has to agree: if the application were at 2.0, a file with
    // 2.75 would pass and one with 3.0 would not.
    if (std::floor(v) != std::floor(KaMotionFileVersion)) {
        KtReportError("Unsupported datafile version %.2f.  Application uses version %.2f.",
                      double(v), double(KaMotionFileVersion));
        return false;
    }
    if (version)
        *version = v;
    return true;
}

// Reads values until the input ends, as no count precedes them; the expected id k simply runs up
// from 1. They gather in a local array, so _values stays empty until the whole list has been read.
bool KaFrame::readPrediction(std::istream& in) {
    KtMessageList& list = KtDefaultMessageList;
    _values.resize(0);
    _masterAbsent = true;
    auto fail = [this]() {
        _values.resize(0);
        _masterAbsent = true;
        return false;
    };
    // The version read stopped before its line end. With a frame line as KaFrame::writeText lays
    // it out, the 19 characters are that line end plus the 18 of " Results for frame", and the
    // extraction below skips the blank before the id.
    in.ignore(19);
    int id = 0;
    if (!(in >> id)) {
        KtReportError("Error reading file.");
        return fail();
    }
    if (id < 1 || id > KaMaxFrameId) {
        KtReportError("Invalid frame id %d.", id);
        return fail();
    }
    _id = id;
    in.ignore(80, '\n');
    in.ignore(80, '\n');
    // ignore() that meets the end of input sets only eofbit. If the first call did so, the second
    // finds the stream no longer good and sets failbit, which is what this test sees.
    if (in.fail()) {
        KtReportError("Unexpected end of file encountered.");
        return fail();
    }
    KtDArray<KaVar> values;
    for (int k = 1;; ++k) {
        // Only a true end of file after white space ends the list successfully.
        in >> std::ws;
        if (in.eof()) {
            _values = values;
            return true;
        }
        if (k > KaMaxFrameId) {
            KtReportError("Too many system variables.");
            return fail();
        }
        const KtMessageMark mark = list.mark();
        KaVar v;
        v.read(in, k);
        // KaVar::read returns true after reporting a wrong id, so the list is checked here and not
        // its result.
        if (list.errorSince(mark) || in.fail()) {
            if (!list.errorSince(mark))
                KtReportError("Error reading file");
            if (k == 1)
                KtReportError("Unable to read first system variable.");
            else
                KtReportError("Unable to the read system variable after system variable id %d.",
                              k - 1);
            return fail();
        }
        values.append(v);
    }
}

bool KaMotion::readPredictionFrame(std::istream& in) {
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark mark = list.mark();
    clear();
    KaFrame frame;
    frame.readPrediction(in);
    if (list.errorSince(mark)) {
        KtReportError("Unable to read frame.");
        return false;
    }
    // The count comes from the frame itself, since the file does not state one.
    _numSysVars = frame.numSysVars();
    appendFrame(frame);
    return true;
}

bool KaMotion::readPrediction(std::istream& in) {
    if (!KaReadPredictionHeader(in, nullptr)) {
        KtReportError("Unable to validate datafile header.");
        KtReportError("Not a valid Kyn System Variable Prediction File.");
        return false;
    }
    return readPredictionFrame(in);
}

// Unlike load, this fills the motion directly: once the header is accepted the old contents are
// cleared, and they do not come back if the frame then fails.
bool KaMotion::loadPrediction(const char* path) {
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark mark = list.mark();
    try {
        KtCompIFStream in;
        in.refuseZeroBytes(); // a text file: a zero byte would cut a line short
        in.open(path, &list);
        if (list.errorSince(mark))
            return false;
        if (in.fail()) {
            KtReportError("Unable to open file '%s'.", path);
            return false;
        }
        return readPrediction(in) && !list.errorSince(mark);
    } catch (const std::bad_alloc&) {
        KtReportError("Insufficient memory.");
        return false;
    }
}
