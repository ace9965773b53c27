// Timecode groups of frames, subframe fractions of a motion and timecode restriping.
#include <cmath>
#include <cstring>

#include "math/KtTimecode.h"
#include "motion/KaMotion.h"
#include "toolkit/KtMessageList.h"

namespace {

const char kGroupPrefix[] = "$$tc_";
// Must equal the number of characters in kGroupPrefix, because collectTimecodeGroups compares this
// many and then skips as many to recover the group name: tag "$$tc_left" gives group "left".
const int kGroupPrefixLength = 5;

bool isMaster(const KtStr& group) {
    return group == KtStr("master");
}

KtStr groupTagName(const KtStr& group) {
    KtStr name(kGroupPrefix);
    name += group.chars();
    return name;
}

// The parsed timecode of a non-master group; false when the tag is missing or does not parse.
bool parseGroup(const KaFrame& frame, const KtStr& group, int& packed, float& fraction) {
    if (!frame.tags())
        return false;
    const KaTag* tag = frame.tags()->findPair(groupTagName(group));
    if (!tag || tag->value.isNull())
        return false;
    bool dropFrame = false;
    if (!KtParseTimecodeEx(tag->value.chars(), packed, fraction, dropFrame, false))
        return false;
    if (fraction < 0.0f)
        fraction = 0.0f;
    return true;
}

} // namespace

bool KaFrame::hasTimecode(const KtStr& group) const {
    if (isMaster(group))
        return !_masterAbsent;
    int packed;
    float fraction;
    return parseGroup(*this, group, packed, fraction);
}

int KaFrame::timecode(const KtStr& group) const {
    // The master value is returned without consulting _masterAbsent, and removeTimecode leaves the
    // number in place, so use getTimecode or hasTimecode where absence matters.
    if (isMaster(group))
        return _masterTimecode;
    int packed = 0;
    float fraction;
    // A group the frame lacks gives the all-zero timecode.
    if (!parseGroup(*this, group, packed, fraction))
        return 0;
    return packed;
}

bool KaFrame::getTimecode(const KtStr& group, int& packed, float& fraction) const {
    if (isMaster(group)) {
        if (_masterAbsent)
            return false;
        packed = _masterTimecode;
        fraction = _masterFraction;
        return true;
    }
    // Parsing goes into locals so that the caller's packed and fraction keep their values when
    // parseGroup fails.
    int p;
    float f;
    if (!parseGroup(*this, group, p, f))
        return false;
    packed = p;
    fraction = f;
    return true;
}

float KaFrame::timecodeFraction(const KtStr& group) const {
    int packed;
    float fraction;
    return getTimecode(group, packed, fraction) ? fraction : 0.0f;
}

void KaFrame::setTimecode(const KtStr& group, int packed, float fraction) {
    if (isMaster(group)) {
        _masterTimecode = packed;
        _masterFraction = fraction;
        _masterAbsent = false;
        return;
    }
    KtStr text;
    KtPackedTimecodeToStrEx(text, packed, false, false, fraction);
    KaSetTag(_tags, groupTagName(group), text);
}

void KaFrame::removeTimecode(const KtStr& group) {
    if (isMaster(group)) {
        _masterAbsent = true;
        return;
    }
    KaSetTag(_tags, groupTagName(group), KtStr());
}

// Adds to the set without clearing it, so timecodeGroups can gather many frames into one set.
// Master goes in even when its timecode is absent.
void KaFrame::collectTimecodeGroups(std::set<KtStr>& groups) const {
    groups.insert(KtStr("master"));
    if (!_tags)
        return;
    for (int i = 0; i < _tags->count(); ++i) {
        const KtStr& name = _tags->at(i).name;
        if (!name.isNull() && strncmp(name.chars(), kGroupPrefix, kGroupPrefixLength) == 0)
            groups.insert(KtStr(name.chars() + kGroupPrefixLength));
    }
}

// Uses the master values of both frames without checking their absent flags, so the caller has to
// know that both are present.
void KaFrame::interpolateTimecode(int& packed, float& fraction, const KaFrame& a, const KaFrame& b,
                                  float t) {
    KtFractionalTimecode ta, tb;
    ta.timecode = a._masterTimecode;
    ta.fraction = a._masterFraction;
    tb.timecode = b._masterTimecode;
    tb.fraction = b._masterFraction;
    KtInterpolateFractionalTimecode(packed, fraction, ta, tb, t);
}

bool KaMotion::hasTimecodeGroup(const KtStr& group) const {
    // Master needs its own scan because timecodeGroups inserts that name unconditionally, which
    // would make the lookup below succeed for a motion without timecode.
    if (isMaster(group)) {
        for (const auto& f : _frames)
            if (f->hasMasterTimecode())
                return true;
        return false;
    }
    std::set<KtStr> groups;
    timecodeGroups(groups);
    return groups.count(group) > 0;
}

void KaMotion::timecodeGroups(std::set<KtStr>& groups) const {
    groups.insert(KtStr("master"));
    for (const auto& f : _frames)
        f->collectTimecodeGroups(groups);
}

KaFrameRange KaMotion::frameRangeForTimecodes(int start, int end) const {
    KaFrameRange range;
    bool haveFirst = false, haveLast = false;
    // The last bound keeps moving, so the scan runs through the whole list. With timecodes 10, 10,
    // 11, 11, 12 on frames 1 to 5, a start and end of 11 give frames 3 to 4.
    for (const auto& f : _frames) {
        if (!f->hasMasterTimecode())
            continue;
        const int tc = f->masterTimecode();
        if (!haveFirst && KtCompareTimecodes(tc, start) >= 0) {
            range.first = f->id();
            haveFirst = true;
        }
        if (KtCompareTimecodes(tc, end) <= 0) {
            range.last = f->id();
            haveLast = true;
        }
    }
    range.invalid = !(haveFirst && haveLast);
    return range;
}

void KaMotion::computeSubframes(const KtStr& group) {
    // First pass: the mean length of the runs of equal timecodes, leaving out the first run
    // closed by a change and the run still open at the end (both may be cut short).
    const int n = numFrames();
    int start = -1, runs = 0;
    float total = 0.0f;
    bool firstRun = true;
    int startCode = 0;
    for (int i = 0; i < n; ++i) {
        int packed;
        float fraction;
        if (!_frames[i]->getTimecode(group, packed, fraction)) {
            if (start >= 0) {
                total += float(i - start);
                runs += 1;
                start = -1;
            }
            continue;
        }
        if (start < 0) {
            start = i;
            startCode = packed;
        } else if (packed != startCode) {
            // For timecodes 1 1 2 2 2 2 3 3 the two frames of 1 are dropped here, the four of 2
            // are counted and the open run of 3 is not added, giving a mean length of 4.
            if (firstRun)
                firstRun = false;
            else {
                total += float(i - start);
                runs += 1;
            }
            start = i;
            startCode = packed;
        }
    }
    // Without a counted run there is no length to divide by, and existing fractions stay as they
    // are. Otherwise each counted run has at least one frame, which keeps step at 1 or below.
    if (runs == 0)
        return;
    float step = 1.0f / (total / float(runs));
    // Starting half a step in centres the samples in the timecode: a mean length of 4 gives step
    // 0.25 and fractions 0.125, 0.375, 0.625, 0.875, and the following 1.125 becomes 0.125 when
    // the timecode changes.
    float pos = 0.5f * step;
    int previous = KtPackTimecode(0, 0, 0, 0, 0);
    bool first = true;
    for (int i = 0; i < n; ++i) {
        int packed;
        float fraction;
        if (!_frames[i]->getTimecode(group, packed, fraction))
            continue;
        if (!first && packed != previous)
            pos -= 1.0f;
        first = false;
        // A run shorter or longer than the mean pushes pos out of range; half the overshoot
        // corrects step and pos is put back inside. With step 0.25 and a run of 3, pos reaches
        // 0.875 - 1 = -0.125, so step grows to 0.3125 and pos becomes 0.01.
        if (pos <= 0.0f) {
            step -= 0.5f * pos;
            pos = 0.01f;
        } else if (pos >= 1.0f) {
            step -= (pos - 1.0f) * 0.5f;
            pos = 0.99f;
        }
        _frames[i]->setTimecode(group, packed, pos);
        previous = packed;
        pos += step;
    }
}

void KaMotion::computeAllSubframes() {
    std::set<KtStr> groups;
    timecodeGroups(groups);
    for (const KtStr& g : groups)
        computeSubframes(g);
}

bool KaMotion::restripeTimecode(int tolerance, KtMessageList* list, float timecodeRate,
                                float frameRate) {
    KtMessageList& messages = *KtListOrDefault(list);
    float rate = frameRate;
    if (rate == 0.0f && !this->frameRate(&rate)) {
        messages.addError("Unable to determine the frame rate of the motion.");
        return false;
    }
    KtDArray<KtTimecodeFrame> pairs;
    for (const auto& f : _frames) {
        if (!f->hasMasterTimecode())
            continue;
        KtTimecodeFrame p;
        p.timecode = f->masterTimecode();
        p.frame = f->id();
        pairs.append(p);
    }
    if (pairs.count() == 0) {
        messages.addError("At least one frame of the motion must have timecode.");
        return false;
    }
    KtFractionalTimecode reference = KtBestTimecodeReference(pairs, timecodeRate, rate);
    const int wholeRate = int(std::floor(double(timecodeRate) + 0.5));
    KtSetTimecodeRate(reference.timecode, wholeRate);
    const KtTimecodeMapper line(timecodeRate, rate, reference, 1);

    // The whole motion is checked before anything is written, so a failure leaves the timecodes
    // untouched. A negative tolerance skips the check, and frames without timecode are then
    // accepted.
    if (tolerance >= 0) {
        for (const auto& f : _frames) {
            if (!f->hasMasterTimecode()) {
                messages.error("Frame %d must already have timecode.", f->id());
            } else {
                KtTimecode computed, old;
                KtUnpackTimecode(line.timecodeAt(f->id()).timecode, computed);
                KtUnpackTimecode(f->masterTimecode(), old);
                // Both get the same rate so that the two frame counts share a unit and their
                // difference is a number of timecode frames.
                old.rate = wholeRate;
                computed.rate = wholeRate;
                const long long diff = (long long)computed.toFrames(wholeRate, false) -
                                       (long long)old.toFrames(wholeRate, false);
                // A frame without timecode or outside the tolerance falls through to the shared
                // error below, which ends the check at that frame.
                if (diff <= tolerance && diff >= -tolerance)
                    continue;
            }
            messages.error(
                "Restripe timecode failed closeness requirement of %d timecode frame(s).",
                tolerance);
            return false;
        }
    }
    for (const auto& f : _frames) {
        // The fraction is carried across the timecode change because computeSubframes returns
        // without writing when it finds no run to measure.
        const float keep = f->masterFraction();
        f->setMasterTimecode(line.timecodeAt(f->id()).timecode);
        f->setMasterFraction(keep);
    }
    computeSubframes(KtStr("master"));
    return true;
}
