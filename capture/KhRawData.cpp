// The in-memory raw capture data: copying, comparing, sorting globs, and the frame operations
// of a take (adding, appending, adding cameras, stepping between stored frames).
#include "capture/KhRawData.h"

#include <memory>
#include <utility>

#include "toolkit/KtMessageList.h"

// The number travels with a copy even though operator== ignores it, so two cameras that compare
// equal can still carry different numbers.
KhRDCamera::KhRDCamera(const KhRDCamera& other) : number(other.number), globs(other.globs) {}

KhRDCamera& KhRDCamera::operator=(const KhRDCamera& other) {
    if (this != &other) {
        number = other.number;
        globs = other.globs;
    }
    return *this;
}

bool KhRDCamera::operator==(const KhRDCamera& other) const {
    // Equal counts are settled first because the loop uses one index for both arrays.
    if (globs.count() != other.globs.count())
        return false;
    for (int i = 0; i < globs.count(); ++i) {
        const KhRDGlob& a = globs[i];
        const KhRDGlob& b = other.globs[i];
        // Coordinates are compared exactly, with no tolerance, so a glob with a NaN coordinate
        // makes a camera unequal even to its own copy.
        if (a.pixelCount != b.pixelCount || !(a.x == b.x) || !(a.y == b.y))
            return false;
    }
    return true;
}

void KhRDCamera::setGlobs(const KtList<KhRDGlob>& list) {
    globs.resize(0);
    globs.resize(list.count());
    KtDLListReadCursor cursor(list);
    for (int i = 0; i < globs.count() && !cursor.atEnd(); ++i, cursor.next())
        globs[i] = *static_cast<const KhRDGlob*>(cursor.data());
}

namespace {

// Quicksort by y with the middle element as the pivot; equal keys go to the high part. The
// smaller part is sorted by recursion and the larger one by the loop, which bounds the depth
// without changing the result.
void sortByY(KhRDGlob* a, int start, int end) {
    using std::swap;
    // For y values 3, 1, 2 the first pass picks 1 and leaves 1, 3, 2 with an empty low part, so
    // the loop goes on with 3, 2. The second pass picks 3, moves 2 before it and ends with 1, 2,
    // 3.
    while (end > start) {
        swap(a[start], a[(start + end) / 2]);
        const float pivot = a[start].y;
        int last = start;
        for (int i = start + 1; i <= end; ++i)
            if (a[i].y < pivot)
                swap(a[++last], a[i]);
        // The pivot waited at start during the scan; this puts it between the parts, at its final
        // place, so both later ranges leave it out.
        swap(a[start], a[last]);
        if (last - start < end - last) {
            sortByY(a, start, last - 1);
            start = last + 1;
        } else {
            sortByY(a, last + 1, end);
            end = last - 1;
        }
    }
}

} // namespace

void KhRDCamera::sortGlobs() {
    if (globs.count() > 1)
        sortByY(globs.items(), 0, globs.count() - 1);
}

// The member defaults run first, so the assignment finds no cameras to delete and allocates each
// one it needs.
KhRDFrame::KhRDFrame(const KhRDFrame& other) {
    *this = other;
}

KhRDFrame& KhRDFrame::operator=(const KhRDFrame& other) {
    if (this == &other)
        return *this;
    number = other.number;
    timecode = other.timecode;
    noTimecode = other.noTimecode;
    // Surplus cameras are deleted here and missing slots added as null, so the loop below can pair
    // the slots by index. Where both frames have a camera, the existing object is reused and
    // pointers to it stay valid.
    setCameraCount(other.cameraCount());
    for (int i = 0; i < cameras.count(); ++i) {
        const KhRDCamera* from = other.cameras[i];
        if (!from) {
            // A null slot must stay null in the copy, since operator== tells it apart from a
            // camera without globs.
            delete cameras[i];
            cameras[i] = nullptr;
        } else if (cameras[i]) {
            *cameras[i] = *from;
        } else {
            cameras[i] = new KhRDCamera(*from);
        }
    }
    return *this;
}

bool KhRDFrame::operator==(const KhRDFrame& other) const {
    if (cameraCount() != other.cameraCount() || noTimecode != other.noTimecode)
        return false;
    // When neither frame has a timecode, whatever value is left in the field does not count.
    if (!noTimecode && timecode != other.timecode)
        return false;
    for (int i = 0; i < cameras.count(); ++i) {
        const KhRDCamera* a = cameras[i];
        const KhRDCamera* b = other.cameras[i];
        if (!a || !b) {
            if (a != b)
                return false;
        } else if (!(*a == *b)) {
            return false;
        }
    }
    return true;
}

void KhRDFrame::setCameraCount(int n) {
    if (n < 0)
        n = 0;
    if (n == cameras.count())
        return;
    // The slots hold owning pointers, so the cameras must be deleted before the resize drops the
    // pointers.
    for (int i = n; i < cameras.count(); ++i)
        delete cameras[i];
    cameras.resize(n);
}

int KhRDFrame::globCount() const {
    int total = 0;
    for (int i = 0; i < cameras.count(); ++i)
        if (cameras[i])
            total += cameras[i]->globs.count();
    return total;
}

KhRawData::KhRawData(const KhRawData& other)
    : frameCount(other.frameCount), cameraCount(other.cameraCount), form(other.form) {
    // Frames are owned through raw pointers, so each take needs its own copies; sharing them would
    // delete every frame twice.
    frames.copyDeep(other.frames);
}

KhRawData& KhRawData::operator=(const KhRawData& other) {
    // Without this check, clear would delete the very frames about to be copied.
    if (this == &other)
        return *this;
    clear();
    frameCount = other.frameCount;
    cameraCount = other.cameraCount;
    form = other.form;
    frames.copyDeep(other.frames);
    return *this;
}

// The form and the two counts are not compared, so a text take can equal a binary one.
bool KhRawData::operator==(const KhRawData& other) const {
    if (frames.count() != other.frames.count())
        return false;
    for (int i = 0; i < frames.count(); ++i) {
        const KhRDFrame* a = frames[i];
        const KhRDFrame* b = other.frames[i];
        if (!a || !b) {
            if (a != b)
                return false;
        } else if (!(*a == *b)) {
            return false;
        }
    }
    return true;
}

// The form is kept, so a cleared take still writes in the form it had.
void KhRawData::clear() {
    frames.deleteAll();
    frameCount = 0;
    cameraCount = 0;
}

void KhRawData::addFrame(const KhRDFrame& frame) {
    // The number becomes the array length below, so its range is checked before anything is
    // allocated. Adding frame 5 to an empty take makes five slots, four of them null, and a frame
    // count of 1.
    if (frame.number < 1 || frame.number > KhRDMaxFrameNumber) {
        KtReportError("Invalid frame number.");
        return;
    }
    if (frames.count() < frame.number)
        frames.resize(frame.number);
    KhRDFrame*& slot = frames[frame.number - 1];
    // The copy is made before the old frame is deleted, because the argument may be that stored
    // frame itself.
    auto copy = std::make_unique<KhRDFrame>(frame);
    if (slot) {
        delete slot;
    } else {
        // The first frame stored sets the camera count of the take; later ones leave it alone.
        if (frameCount == 0)
            cameraCount = frame.cameraCount();
        ++frameCount;
    }
    slot = copy.release();
}

bool KhRawData::setFrame(const KhRDFrame& frame) {
    if (frame.number < 1 || frame.number > frames.count() || !frames[frame.number - 1])
        return false;
    *frames[frame.number - 1] = frame;
    return true;
}

void KhRawData::append(const KhRawData& other) {
    if (other.frameCount == 0 || this == &other)
        return;
    if (frames.count() != 0 && cameraCount != other.cameraCount) {
        KtReportError("Cannot append raw data with differing number of cameras.");
        return;
    }
    if (frameCount == 0) {
        *this = other;
        return;
    }
    const KhRDFrame* last = frames.count() ? frames[frames.count() - 1] : nullptr;
    // Numbering goes on from the last frame's own number, or from the array length when the last
    // slot is null. After a last frame 10, the other take's frame 3 becomes 13 and goes to index
    // 12.
    const int offset = last ? last->number : frames.count();
    frames.resize(frames.count() + other.frames.count());
    for (int i = 0; i < other.frames.count(); ++i) {
        const KhRDFrame* from = other.frames[i];
        if (!from)
            continue;
        auto copy = std::make_unique<KhRDFrame>(*from);
        copy->number += offset;
        const int index = copy->number - 1;
        if (index < 0)
            continue;
        // The index comes from the frame's number, not from its slot in the other take, so it can
        // lie beyond the length set above.
        if (index >= frames.count())
            frames.resize(index + 1);
        delete frames[index];
        frames[index] = copy.release();
    }
    frameCount += other.frameCount;
}

void KhRawData::addCameras(int n) {
    if (n <= 0)
        return;
    for (int i = 0; i < frames.count(); ++i) {
        KhRDFrame* frame = frames[i];
        if (!frame)
            continue;
        // Numbering starts from this frame's own camera count: with two cameras and n = 3, it
        // gains cameras 3, 4 and 5.
        const int first = frame->cameraCount() + 1;
        for (int k = first; k < first + n; ++k) {
            frame->setCameraCount(k);
            frame->cameras[k - 1] = new KhRDCamera(k);
        }
    }
    cameraCount += n;
}

int KhRawData::firstFrameNumber() const {
    for (int i = 0; i < frames.count(); ++i)
        if (frames[i])
            return frames[i]->number;
    return 0;
}

int KhRawData::previousFrameNumber(int f) const {
    if (f - 1 < 1 || f == firstFrameNumber())
        return 0;
    // Index f - 2 is the slot of number f - 1. An f far past the end is pulled back to the last
    // slot, so the search then finds the last stored frame.
    int i = f - 2;
    if (i >= frames.count())
        i = frames.count() - 1;
    for (; i >= 0; --i)
        if (frames[i])
            return frames[i]->number;
    return 0;
}

int KhRawData::nextFrameNumber(int f) const {
    const int n = frames.count();
    if (n == 0 || f < 0)
        return 0;
    if ((frames[n - 1] && f == frames[n - 1]->number) || f + 1 > n)
        return 0;
    // Index f is the slot of number f + 1, so 0 finds the first stored frame. With only frames 1
    // and 4 stored, f = 1 passes two null slots and gives 4.
    for (int i = f; i < n; ++i)
        if (frames[i])
            return frames[i]->number;
    return 0;
}
