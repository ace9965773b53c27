// Cheap queries on system-variable files by path: the header, the counts, whether a frame id
// is present and the list of frame ids, read without loading the values; and the test for a
// prediction file.
#include <istream>

#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "motion/KaMotionLimits.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"

namespace {

// Opens the path for reading; "Unable to open file '%s'." when that fails.
bool openFile(KtCompIFStream& in, const char* path) {
    in.open(path, &KtDefaultMessageList, std::ios::in | std::ios::binary);
    if (in.fail() || !in.is_open()) {
        KtReportError("Unable to open file '%s'.", path);
        return false;
    }
    return true;
}

// Where the frames of a file begin, and how to step over them.
struct FrameLayout {
    int form = 0;
    int frames = 0;
    int sysVars = 0;
    int recordSize = 0;
};

// The header, the counts and (binary) the info block, leaving the stream at the first frame.
bool readLayout(std::istream& in, FrameLayout& layout) {
    if (!KaReadMotionHeader(in, nullptr, &layout.form)) {
        KtReportError("Unable to validate datafile header.");
        KtReportError("Invalid Kyn System Variable File.");
        return false;
    }
    const KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KaReadMotionCounts(in, &layout.frames, &layout.sysVars, layout.form) ||
        KtDefaultMessageList.errorSince(mark))
        return false;
    if (layout.sysVars < 0 || layout.sysVars > KaMaxMotionSysVarCount) {
        KtReportError("Invalid number of system variables %d.", layout.sysVars);
        return false;
    }
    if (layout.form == 2) {
        char flag = 0;
        KaMotionTags scratch;
        if (!KaReadBinaryInfo(in, &flag, &layout.recordSize, scratch))
            return false;
    }
    return true;
}

// The id of the next frame; 0 after an error (reported by the id readers).
int nextFrameId(std::istream& in, const FrameLayout& layout) {
    const KtMessageMark mark = KtDefaultMessageList.mark();
    const int id = layout.form == 2 ? KaReadFrameId(in, layout.recordSize)
                                    : KaReadTextFrameId(in, layout.sysVars);
    return KtDefaultMessageList.errorSince(mark) ? 0 : id;
}

} // namespace

bool KaReadMotionFileHeader(const char* path, float* version, int* form) {
    KtCompIFStream in;
    if (!openFile(in, path))
        return false;
    const bool ok = KaReadMotionHeader(in, version, form);
    // A filter is read to its end so that it finishes and its status is checked.
    if (in.isCompressed())
        in.finish();
    return ok;
}

bool KaReadMotionFileCounts(const char* path, int* frames, int* sysVars) {
    if (!path || !KtFileExists(KtStr(path), true)) {
        KtReportError("Unable to open file '%s'.", path ? path : "");
        return false;
    }
    KtCompIFStream in;
    if (!openFile(in, path))
        return false;
    int form = 0;
    if (!KaReadMotionHeader(in, nullptr, &form)) {
        KtReportError("Unable to validate datafile header.");
        KtReportError("Not a valid Kyn System Variable File.");
        KtReportError("Unable to read file '%s'.", path);
        return false;
    }
    const KtMessageMark mark = KtDefaultMessageList.mark();
    const bool ok =
        KaReadMotionCounts(in, frames, sysVars, form) && !KtDefaultMessageList.errorSince(mark);
    in.finish();
    return ok && !KtDefaultMessageList.errorSince(mark);
}

bool KaMotionFileHasFrame(const char* path, int id) {
    KtCompIFStream in;
    if (!openFile(in, path))
        return false;
    FrameLayout layout;
    if (!readLayout(in, layout))
        return false;
    for (int i = 0; i < layout.frames; ++i) {
        const int found = nextFrameId(in, layout);
        if (found == 0 || found > id)
            return false;
        if (found == id)
            return true;
    }
    return false;
}

bool KaMotionFileFrameIds(const char* path, KtDArray<int>& ids) {
    ids.resize(0);
    KtCompIFStream in;
    if (!openFile(in, path))
        return false;
    FrameLayout layout;
    if (!readLayout(in, layout))
        return false;
    // Ids lie in 1 ... 10,000,000 and ascend, so no file holds more frames than that.
    if (layout.frames < 0 || layout.frames > KaMaxMotionFrameCount) {
        KtReportError("Invalid number of frames (%d) in the motion.", layout.frames);
        return false;
    }
    // The table grows as ids arrive; the entries a damaged file does not deliver are 0.
    bool ok = true;
    for (int i = 0; i < layout.frames; ++i) {
        const int found = nextFrameId(in, layout);
        if (found == 0) {
            ok = false;
            break;
        }
        ids.append(found);
    }
    ids.resize(layout.frames); // new entries are 0
    return ok;
}

bool KaIsPredictionFile(const char* path) {
    KtCompIFStream in;
    if (!openFile(in, path))
        return false;
    return KaReadPredictionHeader(in, nullptr);
}
