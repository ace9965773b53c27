// Frame numbering: an animation's own frames through its frame index (constant time), the
// searches over an animation and its sub-animations through a range finder, and frame numbers
// converted between the animations of one tree.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "motion/KaMotion.h"
#include "scene/KagAnim.h"

// Own frames.

int KagAnim::nextFrame(int f) const {
    if (!_motion || _motion->numFrames() < firstFrameNumber)
        return -1;
    // Starting one below firstFrameNumber keeps results from falling under it, yet still lets that
    // frame itself be found, as the search is for ids above f.
    if (f < firstFrameNumber)
        f = firstFrameNumber - 1;
    // The index has one entry per frame number, so its count is the last number and nothing
    // follows it.
    if (f >= frameIndex.count())
        return -1;
    // The frame after the one at or before f (from the motion's first frame when f is below 1);
    // frames with ids below 1 have no index entry and are stepped over.
    int p = f >= 1 ? frameIndex[f - 1] + 1 : 0;
    // With frames 1, 4 and 9, f = 5 reads entry 4, which holds position 1 (frame 4); the search
    // starts at position 2 and returns 9.
    while (p < _motion->numFrames() && _motion->frameAt(p)->id() <= f)
        ++p;
    return p < _motion->numFrames() ? _motion->frameAt(p)->id() : -1;
}

int KagAnim::previousFrame(int f) const {
    if (!_motion || _motion->numFrames() == 0 || _motion->numFrames() < firstFrameNumber)
        return -1;
    if (f <= _motion->frameAt(0)->id())
        return -1;
    const int last = _motion->frameAt(_motion->numFrames() - 1)->id();
    // Beyond the last frame the index has no entry to ask, so the last record answers directly.
    if (f > last)
        return last;
    if (f - 1 < 1 || f - 1 > frameIndex.count())
        return -1;
    // Entry f - 2 belongs to number f - 1, which keeps a frame at f itself out of the answer: with
    // frames 1, 4 and 9, f = 4 reads entry 2, position 0, and gives 1.
    const int p = frameIndex[f - 2];
    if (p < 0)
        return -1;
    const int id = _motion->frameAt(p)->id();
    return id < firstFrameNumber ? -1 : id;
}

int KagAnim::firstFrame() { return nextFrame(firstFrameNumber - 1); }

int KagAnim::lastFrame() { return ownLastFrame(); }

int KagAnim::ownLastFrame() const {
    return frameIndex.count() < firstFrameNumber ? -1 : frameIndex.count();
}

const KaFrame* KagAnim::frameRecord(int f) const {
    if (!_motion || f < 1 || f > frameIndex.count())
        return nullptr;
    const int p = frameIndex[f - 1];
    if (p < 0 || p >= _motion->numFrames())
        return nullptr;
    const KaFrame* frame = _motion->frameAt(p);
    // Between two frames the index still gives the earlier one, so the id has to match: with
    // frames 1, 4 and 9, asking for 5 finds frame 4 and returns null.
    return frame->id() == f ? frame : nullptr;
}

bool KagAnim::hasFrame(int f) const { return frameRecord(f) != nullptr; }

bool KagAnim::hasOwnFrames() const {
    return _motion && _motion->numFrames() >= firstFrameNumber;
}

void KagAnim::updateFrameRate() {
    float rate = 0.0f;
    // A stored rate is either positive or -1, also when the motion reports zero or less.
    frameRate = _motion && _motion->frameRate(&rate) && rate > 0.0f ? rate : -1.0f;
}

int KagDefaultRangeFinder::firstFrame(KagAnim* anim) {
    // nextFrame excludes its argument, so the search starts one lower to include firstFrameNumber
    // itself.
    return nextFrame(anim, anim->firstFrameNumber - 1);
}

// Tree-wide searches.

int rangeNext(KagRangeFinder& finder, KagAnim* anim, int f) {
    const int g = f < anim->firstFrameNumber ? anim->firstFrameNumber - 1 : f;
    int result = finder.nextFrame(anim, g);
    for (KagAnim* s : anim->subAnimations) {
        // Frame r of a sub-animation is r + frameOffset here, so the start is shifted down for the
        // recursive search and the answer back up. With offset 10, f = 12 searches after 2; a hit
        // at 5 becomes 15 and wins over an own frame 20.
        const int r = rangeNext(finder, s, g - s->frameOffset);
        // Tested before the offset is added, or "none" would turn into a frame number.
        if (r == -1)
            continue;
        const int k = r + s->frameOffset;
        if (k >= anim->firstFrameNumber && (result == -1 || k < result))
            result = k;
    }
    return result;
}

int rangePrevious(KagRangeFinder& finder, KagAnim* anim, int f) {
    int result = finder.previousFrame(anim, f);
    for (KagAnim* s : anim->subAnimations) {
        const int r = rangePrevious(finder, s, f - s->frameOffset);
        if (r == -1)
            continue;
        const int k = r + s->frameOffset;
        // A negative offset can put a frame before this animation's numbering: frame 3 at offset
        // -5 is -2, which is dropped when firstFrameNumber is 1. Of the rest, the highest is
        // nearest to f.
        if (k >= anim->firstFrameNumber && (result == -1 || k > result))
            result = k;
    }
    return result;
}

int rangeFirst(KagRangeFinder& finder, KagAnim* anim) {
    return rangeNext(finder, anim, anim->firstFrameNumber - 1);
}

int rangeLast(KagRangeFinder& finder, KagAnim* anim) {
    if (rangeFirst(finder, anim) == -1)
        return -1;
    int result = 0;
    if (finder.hasFrames(anim))
        result = finder.lastOwnFrame(anim);
    for (KagAnim* s : anim->subAnimations)
        if (rangeFirst(finder, s) != -1) {
            const int k = rangeLast(finder, s) + s->frameOffset;
            if (k > result)
                result = k;
        }
    return result;
}

int rangeStep(KagRangeFinder& finder, KagAnim* anim, int f, int count) {
    if (f == -1)
        return -1;
    if (count > 0) {
        int r = f;
        for (int i = 0; i < count; ++i)
            r = rangeNext(finder, anim, r);
        if (r != f)
            return r;
    }
    return finder.nextFrame(anim, f - 1) == f ? f : -1;
}

int rangeStepOwn(KagRangeFinder& finder, KagAnim* anim, int f, int count) {
    if (f == -1)
        return -1;
    if (count > 0) {
        int r = f;
        for (int i = 0; i < count; ++i)
            r = finder.nextFrame(anim, r);
        if (r != f)
            return r;
    }
    return finder.nextFrame(anim, f - 1) == f ? f : -1;
}

int rangeCount(KagRangeFinder& finder, KagAnim* anim, int a, int b) {
    if (a == -1 || b == -1 || rangeFirst(finder, anim) == -1)
        return 0;
    int count = 0;
    // One below the start, so a frame at a itself is counted; b is included too. With frames 1, 4
    // and 9, counting from 4 to 9 starts at 3, visits 4 and 9 and returns 2.
    int k = (a > anim->firstFrameNumber ? a : anim->firstFrameNumber) - 1;
    while (k < b) {
        k = rangeNext(finder, anim, k);
        if (k == -1 || k > b)
            break;
        ++count;
    }
    return count;
}

// -1, the answer "none" of the searches, is never a frame, also when the tree has none.
bool rangeIsFrame(KagRangeFinder& finder, KagAnim* anim, int f) {
    return f >= anim->firstFrameNumber && rangeNext(finder, anim, f - 1) == f;
}

bool rangeIsOwnFrame(KagRangeFinder& finder, KagAnim* anim, int f) {
    return f >= anim->firstFrameNumber && finder.nextFrame(anim, f - 1) == f;
}

namespace {

// The nearer of the frames before and after f; a tie goes by the direction.
int nearestOf(int f, int previous, int next, int direction) {
    if (previous == -1)
        return next;
    if (next == -1)
        return previous;
    if (f - previous != next - f)
        return f - previous < next - f ? previous : next;
    // Reached at equal distances only, as for f = 5 between 3 and 7: 0 takes the later frame 7, 1
    // the earlier 3. A wrong direction therefore goes unnoticed until there is a tie.
    if (direction == 0)
        return next;
    if (direction == 1)
        return previous;
    std::fputs("Invalid search direction.\n", stderr);
    std::abort();
}

} // namespace

int rangeNearest(KagRangeFinder& finder, KagAnim* anim, int f, int direction) {
    // A frame at f has to be asked for separately, since both neighbour searches leave f out.
    if (rangeNext(finder, anim, f - 1) == f)
        return f;
    return nearestOf(f, rangePrevious(finder, anim, f), rangeNext(finder, anim, f), direction);
}

int rangeNearestOwn(KagRangeFinder& finder, KagAnim* anim, int f, int direction) {
    if (finder.nextFrame(anim, f - 1) == f)
        return f;
    return nearestOf(f, finder.previousFrame(anim, f), finder.nextFrame(anim, f), direction);
}

void frameRangeTable(KagRangeFinder& finder, std::map<KagAnim*, std::pair<int, int>>& table,
                     KagAnim* anim) {
    int first = finder.nextFrame(anim, anim->firstFrameNumber - 1);
    int last = finder.lastOwnFrame(anim);
    for (KagAnim* s : anim->subAnimations) {
        frameRangeTable(finder, table, s);
        // The recursive call has already entered s, so insert hands back that range and the zeros
        // are not stored.
        const std::pair<int, int> range = table.insert({s, {0, 0}}).first->second;
        if (range.first == -1)
            continue;
        // last is set before first because both tests use first == -1 to take over the first range
        // found among the sub-animations; the other way round, the second test would no longer see
        // it.
        if (first == -1 || last < range.second + s->frameOffset)
            last = range.second + s->frameOffset;
        if (first == -1 || range.first + s->frameOffset < first)
            first = range.first + s->frameOffset;
    }
    // insert keeps an existing entry, so ranges from an earlier run over the same table are not
    // refreshed. Start with an empty table once frames or offsets have changed.
    table.insert({anim, {first, last}});
}

// Convenience forms with the default finder.

bool KagAnim::isTreeFrame(int f) {
    KagDefaultRangeFinder finder;
    return rangeIsFrame(finder, this, f);
}

int KagAnim::countTreeFrames(int a, int b) {
    KagDefaultRangeFinder finder;
    if (a == -1 || b == -1 || rangeFirst(finder, this) == -1)
        return 0;
    int count = 0;
    int c = (a > firstFrameNumber ? a : firstFrameNumber) - 1;
    while (c < b) {
        c = rangeStep(finder, this, c, 1);
        if (c == -1 || c > b)
            break;
        ++count;
    }
    return count;
}

bool KagAnim::hasTreeFrameIn(int a, int b) {
    KagDefaultRangeFinder finder;
    if (rangeFirst(finder, this) == -1)
        return false;
    // The first tree frame at or after a decides alone: if it lies beyond b, so do all later ones.
    const int r = rangeStep(finder, this, (a > firstFrameNumber ? a : firstFrameNumber) - 1, 1);
    return r != -1 && r <= b;
}

int KagAnim::treeFirstFrame() {
    KagDefaultRangeFinder finder;
    return rangeFirst(finder, this);
}

int KagAnim::treeLastFrame() {
    KagDefaultRangeFinder finder;
    return rangeLast(finder, this);
}

int KagAnim::treePreviousFrame(int f) {
    KagDefaultRangeFinder finder;
    return rangePrevious(finder, this, f);
}

int KagAnim::treeStep(int f, int count) {
    KagDefaultRangeFinder finder;
    return rangeStep(finder, this, f, count);
}

int KagAnim::nearestTreeFrame(int f, int direction) {
    KagDefaultRangeFinder finder;
    return rangeNearest(finder, this, f, direction);
}

int KagAnim::nearestOwnFrame(int f, int direction) {
    KagDefaultRangeFinder finder;
    return rangeNearestOwn(finder, this, f, direction);
}

int KagAnim::treeLowestFrame() {
    KagDefaultRangeFinder finder;
    // Frame 1 counts even if no frame is there. A sub-animation whose own lowest is 1, at offset
    // -4, lowers the result to -3, as far as firstFrameNumber allows.
    int lowest = 1;
    for (KagAnim* s : subAnimations)
        if (rangeFirst(finder, s) != -1) {
            const int k = s->treeLowestFrame() + s->frameOffset;
            if (k < lowest)
                lowest = k;
        }
    return lowest > firstFrameNumber ? lowest : firstFrameNumber;
}

// Conversions.

namespace {

int offsetsUpTo(const KagAnim* ancestor, const KagAnim* anim) {
    int sum = 0;
    // Stops below the ancestor, whose own offset is not part of the sum. A null ancestor, or one
    // that is not above anim, lets the sum run up to the root.
    for (const KagAnim* a = anim; a && a != ancestor; a = a->parent)
        sum += a->frameOffset;
    return sum;
}

} // namespace

int toAncestorFrame(const KagAnim* ancestor, const KagAnim* anim, int f) {
    return f + offsetsUpTo(ancestor, anim);
}

int fromAncestorFrame(const KagAnim* ancestor, const KagAnim* anim, int f) {
    return f - offsetsUpTo(ancestor, anim);
}

int convertFrame(const KagAnim* ancestor, const KagAnim* from, int f, const KagAnim* to) {
    // Up to the ancestor and down again: with offsets 10 and 4 directly below it, frame 3 becomes
    // 13 and then 9.
    return f + offsetsUpTo(ancestor, from) - offsetsUpTo(ancestor, to);
}

float toAncestorTime(const KagAnim* ancestor, const KagAnim* anim, float t) {
    return t + float(offsetsUpTo(ancestor, anim));
}

float fromAncestorTime(const KagAnim* ancestor, const KagAnim* anim, float t) {
    return t - float(offsetsUpTo(ancestor, anim));
}

float convertTime(const KagAnim* ancestor, const KagAnim* from, const KagAnim* to, float t) {
    // floor keeps the fraction in [0, 1) for negative times as well: -0.25 is frame -1 plus 0.75.
    const float whole = std::floor(t);
    return float(convertFrame(ancestor, from, int(whole), to)) + (t - whole);
}

int frameInDescendant(const KagAnim* from, const KagAnim* to, int f) {
    if (from == to)
        return f;
    const int g = f - from->frameOffset;
    for (const KagAnim* s : from->subAnimations) {
        const int r = frameInDescendant(s, to, g);
        if (r != -1)
            return r;
    }
    return -1;
}

// Climbs from anim, so true means that other lies above anim; an animation is not above itself.
bool isAncestorOf(const KagAnim* anim, const KagAnim* other) {
    for (const KagAnim* p = anim->parent; p; p = p->parent)
        if (p == other)
            return true;
    return false;
}
