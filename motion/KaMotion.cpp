/*
 * Keeps a motion as a vector of owned frames and edits it by id, by position or motion by motion.
 * Lookup by id is a binary search, so the table has to stay ascending. insertFrame finds the place
 * for a frame itself, while appendFrame, appendMotion, shiftFrameIds and renumberFrames rely on
 * the ids they are given. The deletions by id hand a list to _deleteIdList, which can also close
 * the gaps. The rates are kept as text in the motion tags and parsed anew at each reading.
 */
#include "motion/KaMotion.h"

#include <algorithm>
#include <cmath>

#include "model/KaGraphicMapping.h"
#include "toolkit/KtMessageList.h"

// ---- motion tags --------------------------------------------------------------------------

bool KaGetFloatTag(float* out, const char* key, const KaMotionTags& tags) {
    auto it = tags.find(KtStr(key));
    if (it == tags.end() || it->second.isNull())
        return false;
    float v;
    if (!it->second.toFloat(&v) || !std::isfinite(v))
        return false;
    // A rate of 0 or below counts as not set, just like a missing tag, and *out keeps its old
    // value.
    if (v < 0.001f || v > 3.4028235e38f)
        return false;
    if (out)
        *out = v;
    return true;
}

// ---- KaMotion -----------------------------------------------------------------------------

KaMotion::KaMotion() : _tag(recordTag), _form(1), _numSysVars(0) {}

KaMotion::KaMotion(int nvars, int n) : KaMotion() {
    _numSysVars = nvars;
    reserveFrames(n);
    for (int i = 1; i <= n; ++i)
        _frames.push_back(std::make_unique<KaFrame>(i, nvars));
}

KaMotion::KaMotion(const KaAnalyzedFrame& record) : KaMotion() {
    auto f = std::make_unique<KaFrame>(0, record.values.count());
    f->setValuesFromPairs(record.values);
    _frames.push_back(std::move(f));
    _numSysVars = record.values.count();
}

KaMotion::KaMotion(const KaMotion& other) : KaMotion() {
    *this = other;
}

KaMotion::~KaMotion() {
    _deleteFrames();
}

void KaMotion::_deleteFrames() {
    _frames.clear();
}

KaMotion& KaMotion::operator=(const KaMotion& other) {
    // Without this test a motion assigned to itself would drop its frames before copying them.
    if (&other == this)
        return *this;
    _deleteFrames();
    _numSysVars = other._numSysVars;
    _form = other._form;
    _tags = other._tags;
    _frames.reserve(other._frames.size());
    for (const auto& f : other._frames)
        _frames.push_back(std::make_unique<KaFrame>(*f));
    return *this;
}

void KaMotion::clear() {
    _deleteFrames();
    _numSysVars = 0;
}

namespace {

bool ratesEqual(const KaMotionTags& a, const KaMotionTags& b, const char* key) {
    float x = 0, y = 0;
    bool hasX = KaGetFloatTag(&x, key, a);
    bool hasY = KaGetFloatTag(&y, key, b);
    // A rate missing on both sides counts as equal, on one side as different. The tolerance
    // absorbs the rounding of rates kept as text with six decimals.
    if (hasX != hasY)
        return false;
    return !hasX || std::fabs(x - y) <= 0.0001f;
}

} // namespace

void KaMotion::_takeContents(KaMotion& other) {
    _frames.swap(other._frames);
    std::swap(_numSysVars, other._numSysVars);
    std::swap(_form, other._form);
    _tags.swap(other._tags);
    other.clear();
}

bool KaMotion::operator==(const KaMotion& other) const {
    if (numFrames() != other.numFrames() || _numSysVars != other._numSysVars)
        return false;
    if (!ratesEqual(_tags, other._tags, "FRAME_RATE") ||
        !ratesEqual(_tags, other._tags, "TIMECODE_RATE"))
        return false;
    for (int i = 0; i < numFrames(); ++i)
        if (!(*_frames[i] == *other._frames[i]))
            return false;
    return true;
}

bool KaMotion::check() const {
    for (const auto& f : _frames)
        f->check();
    return true;
}

std::pair<long long, long long> KaMotion::bytes(int numSysVars, int numFrames) {
    return {4LL * (numSysVars + 7) * numFrames, 4LL * numFrames};
}

// Lower bound: the index of the first frame whose id is not below the given one, or numFrames()
// when there is none. With ids 1, 3, 5 the ids 3, 4 and 6 give 1, 2 and 3.
int KaMotion::frameIndex(int id) const {
    int lo = 0, hi = numFrames();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (_frames[mid]->id() >= id)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int KaMotion::_findIndex(int id) const {
    int i = frameIndex(id);
    return i < numFrames() && _frames[i]->id() == id ? i : -1;
}

KaFrame* KaMotion::frame(int id) {
    int i = _findIndex(id);
    return i < 0 ? nullptr : _frames[i].get();
}

const KaFrame* KaMotion::frame(int id) const {
    int i = _findIndex(id);
    return i < 0 ? nullptr : _frames[i].get();
}

int KaMotion::nextFrameId(int id, int n) const {
    if (n == 0)
        return id;
    int lo = frameIndex(id);
    bool present = lo < numFrames() && _frames[lo]->id() == id;
    // An absent id already has its next frame at lo, so one step less is taken. With ids 1, 3, 5
    // and n = 1, id 3 gives index 1 + 1 = 2 (frame 5) and id 2 gives 1 + 1 - 1 = 1 (frame 3).
    long long i = (long long)lo + n - (present ? 0 : 1);
    return i >= 0 && i < numFrames() ? _frames[i]->id() : -1;
}

int KaMotion::previousFrameId(int id, int n) const {
    if (n == 0)
        return id;
    // No correction for an absent id is needed: frameIndex lies just past the smaller ids either
    // way.
    long long i = (long long)frameIndex(id) - n;
    return i >= 0 && i < numFrames() ? _frames[i]->id() : -1;
}

int KaMotion::nearestFrameId(int id, Direction direction) const {
    if (_findIndex(id) >= 0)
        return id;
    int p = previousFrameId(id, 1);
    int q = nextFrameId(id, 1);
    if (p == -1)
        return q;
    if (q == -1)
        return p;
    long long dp = (long long)id - p, dq = (long long)q - id;
    if (dp < dq)
        return p;
    if (dq < dp)
        return q;
    // Both are equally far: with ids 2 and 6, id 4 gives 6 for later and 2 for earlier.
    return direction == later ? q : p;
}

int KaMotion::countFrames(int a, int b) const {
    if (b < a)
        return 0;
    int first = frameIndex(a);
    // b itself counts, so the search is for b + 1, which would overflow for the largest int.
    int end = b == 2147483647 ? numFrames() : frameIndex(b + 1);
    return end > first ? end - first : 0;
}

int KaMotion::runEnd(int id) const {
    int i = _findIndex(id);
    if (i < 0)
        return id;
    while (i + 1 < numFrames() && _frames[i + 1]->id() == _frames[i]->id() + 1)
        ++i;
    return _frames[i]->id();
}

// With ids 1, 2, 3, 7, id 1 runs through 2 and 3 to give 4, id 3 gives 4 at once, and id 6 gives
// 8.
int KaMotion::nextFreeFrameId(int id) const {
    int q = nextFrameId(id, 1);
    if (q == -1 || q > id + 1)
        return id + 1;
    return runEnd(q) + 1;
}

std::vector<KtStr> KaMotion::frameTagNames(bool skipInternal) const {
    std::set<KtStr> names;
    for (const auto& f : _frames) {
        const KaTagList* tags = f->tags();
        if (!tags)
            continue;
        for (int i = 0; i < tags->count(); ++i) {
            const KtStr& name = tags->at(i).name;
            if (skipInternal && name.comparePrefix("$$") == 0)
                continue;
            names.insert(name);
        }
    }
    return std::vector<KtStr>(names.begin(), names.end());
}

void KaMotion::missingFrameIds(KtDArray<int>& out, int a, int b) const {
    int i = _findIndex(a);
    int j = _findIndex(b);
    if (i < 0 || j < 0)
        return;
    for (int k = i; k < j; ++k)
        for (int id = _frames[k]->id() + 1; id < _frames[k + 1]->id(); ++id)
            out.append(id);
}

// The copy goes last whatever its id, so the id must not be below the last one. The first frame
// decides the motion's variable count; later ones leave it alone.
KaFrame* KaMotion::appendFrame(const KaFrame& frame) {
    std::unique_ptr<KaFrame> stored;
    if (_frames.empty()) {
        stored = std::make_unique<KaFrame>();
        *stored = frame;
        _numSysVars = frame.numSysVars();
    } else {
        stored = std::make_unique<KaFrame>(frame);
    }
    _frames.push_back(std::move(stored));
    return _frames.back().get();
}

KaFrame* KaMotion::insertFrame(const KaFrame& frame) {
    int i = frameIndex(frame.id());
    // Steps past equal ids, so a duplicate lands behind the frames already there: 3 put into 1, 3,
    // 5 goes to index 2.
    while (i < numFrames() && _frames[i]->id() == frame.id())
        ++i;
    if (i >= numFrames())
        return appendFrame(frame);
    return _frames.insert(_frames.begin() + i, std::make_unique<KaFrame>(frame))->get();
}

KaFrame* KaMotion::setFrame(const KaFrame& frame) {
    KaFrame* target = this->frame(frame.id());
    if (!target)
        return nullptr;
    *target = frame;
    return target;
}

void KaMotion::copyFramesTo(int a, int b, KaMotion& dest) const {
    if (&dest == this)
        return;
    for (int i = frameIndex(a); i < numFrames() && _frames[i]->id() <= b; ++i) {
        const KaFrame& f = *_frames[i];
        if (KaFrame* existing = dest.frame(f.id()))
            *existing = f;
        else
            dest.insertFrame(f);
    }
}

void KaMotion::changeFrameId(int oldId, int newId) {
    const KaFrame* f = frame(oldId);
    if (!f)
        return;
    // Copied first, since the deletion frees the frame f points to. Inserting it again keeps the
    // ids ascending; a newId already in use leaves two frames with that id.
    KaFrame copy(*f);
    deleteFrame(oldId, false);
    copy.setId(newId);
    insertFrame(copy);
}

void KaMotion::shiftFrameIds(int a, int b, int offset) {
    if (offset == 0)
        return;
    int i = _findIndex(a);
    int j = _findIndex(b);
    if (i < 0 || j < 0)
        return;
    // Ids change in place without sorting, so the block must not reach its neighbours: with ids 1,
    // 5, 6, 10, moving 5 and 6 by 3 keeps the order, by 5 it would not.
    for (int k = i; k <= j; ++k)
        _frames[k]->setId(_frames[k]->id() + offset);
}

void KaMotion::reverseFrames(int a, int b) {
    int first = _findIndex(a) >= 0 ? a : nextFrameId(a, 1);
    int last = _findIndex(b) >= 0 ? b : previousFrameId(b, 1);
    if (first == -1 || last == -1 || last < first)
        return;
    int i = _findIndex(first), j = _findIndex(last);
    // Mirroring each id to a + b - id turns the order round, and swapping the frames turns it back
    // to ascending. Ids 1, 2, 5 with a = 1, b = 5 become 1, 4, 5; the middle frame has no partner
    // and is mirrored after the loop.
    while (i < j) {
        std::swap(_frames[i], _frames[j]);
        _frames[i]->setId(a + b - _frames[i]->id());
        _frames[j]->setId(a + b - _frames[j]->id());
        ++i;
        --j;
    }
    if (i == j)
        _frames[i]->setId(a + b - _frames[i]->id());
}

void KaMotion::renumberFrames(int a, int b, const KtDArray<int>& ids, bool byPosition) {
    // By position the n-th frame takes the n-th id; otherwise ids is indexed by the old id less a,
    // and a frame without an entry keeps its id. Frames 10 and 12 with a = 10 and ids 20, 21, 22
    // become 20, 21 or 20, 22.
    if (byPosition) {
        int i = _findIndex(a), j = _findIndex(b);
        if (i < 0 || j < 0)
            return;
        for (int k = i; k <= j && k - i < ids.count(); ++k)
            _frames[k]->setId(ids[k - i]);
        return;
    }
    int first = _findIndex(a) >= 0 ? a : nextFrameId(a, 1);
    if (first == -1 || b < first)
        return;
    int last = _findIndex(b) >= 0 ? b : previousFrameId(b, 1);
    if (last == -1)
        return;
    int i = _findIndex(first), j = _findIndex(last);
    for (int k = i; k <= j; ++k) {
        long long slot = (long long)_frames[k]->id() - a;
        if (slot >= 0 && slot < ids.count())
            _frames[k]->setId(ids[int(slot)]);
    }
}

// Walks the frames and the ascending list side by side. k counts the listed ids passed, whether or
// not a frame had them; it is both the result and the amount by which later ids drop when gaps
// close. Frames 1, 2, 3, 5 with the list 2, 4 lose frame 2 and are renumbered 1, 2, 3, and the
// result is 2 though one frame went.
int KaMotion::_deleteIdList(const std::vector<int>& ids, bool closeGaps) {
    if (ids.empty())
        return 0;
    int r = nearestFrameId(ids[0], later);
    if (r == -1)
        return 0;
    int start = _findIndex(r);
    size_t k = 0;
    int removed = 0;
    int count = numFrames();
    for (int i = start; i < count;) {
        KaFrame* f = _frames[i].get();
        if (k == ids.size()) {
            if (closeGaps)
                for (int m = i; m < count; ++m)
                    _frames[m]->setId(_frames[m]->id() - int(k));
            break;
        }
        int c = ids[k];
        if (f->id() < c) {
            if (closeGaps)
                f->setId(f->id() - int(k));
            ++i;
            continue;
        }
        ++k;
        if (f->id() == c) {
            // The slot is only emptied, so the indices stay good during the walk; one pass at the
            // end closes the table.
            _frames[i].reset();
            ++removed;
            ++i;
        }
    }
    if (removed)
        _frames.erase(std::remove(_frames.begin() + start, _frames.end(), nullptr), _frames.end());
    return int(k);
}

// The ids must come in ascending order, as they are not sorted here.
int KaMotion::deleteFrames(const KtArray<int>& ids, bool closeGaps) {
    std::vector<int> list(ids.items(), ids.items() + ids.count());
    return _deleteIdList(list, closeGaps);
}

int KaMotion::deleteFrame(int id, bool closeGaps) {
    return _deleteIdList({id}, closeGaps);
}

int KaMotion::deleteFrameRange(int a, int b, int step, bool closeGaps) {
    if (step < 1)
        step = 1;
    std::vector<int> list;
    long long hi = std::max(a, b);
    // The long long counter can go past hi even when hi is the largest int.
    for (long long id = std::min(a, b); id <= hi; id += step)
        list.push_back(int(id));
    return _deleteIdList(list, closeGaps);
}

int KaMotion::keepFrameRange(int a, int b, bool closeGaps) {
    if (_frames.empty())
        return 0;
    if (b < a)
        std::swap(a, b);
    std::vector<int> list;
    // The ids below a are listed from 1, present or not, so with closeGaps a kept range 5 to 8
    // becomes 1 to 4.
    for (int id = 1; id < a; ++id)
        list.push_back(id);
    int lastId = _frames.back()->id();
    for (long long id = (long long)b + 1; id <= lastId; ++id)
        list.push_back(int(id));
    return _deleteIdList(list, closeGaps);
}

int KaMotion::deleteEvenFrames(int a, int b, bool closeGaps) {
    std::vector<int> list;
    long long first = a % 2 == 0 ? a : (long long)a + 1;
    for (long long id = first; id <= b; id += 2)
        list.push_back(int(id));
    return _deleteIdList(list, closeGaps);
}

int KaMotion::deleteOddFrames(int a, int b, bool closeGaps) {
    std::vector<int> list;
    long long first = a % 2 != 0 ? a : (long long)a + 1;
    for (long long id = first; id <= b; id += 2)
        list.push_back(int(id));
    return _deleteIdList(list, closeGaps);
}

void KaMotion::appendMotion(const KaMotion& other, int firstId) {
    if (&other == this) {
        // The reserve below may move the table while the loop runs over it, so a motion appended
        // to itself is copied first.
        KaMotion copy(other);
        appendMotion(copy, firstId);
        return;
    }
    if (_frames.empty())
        _numSysVars = other._numSysVars;
    if (other._frames.empty())
        return;
    int otherFirst = other._frames.front()->id();
    _frames.reserve(_frames.size() + other._frames.size());
    for (const auto& f : other._frames) {
        auto copy = std::make_unique<KaFrame>(*f);
        // Spacing is kept: ids 10 and 12 with firstId 5 become 5 and 7. firstId must lie above the
        // last id already here.
        copy->setId(firstId + (f->id() - otherFirst));
        _frames.push_back(std::move(copy));
    }
}

int KaMotion::appendMotionAtEnd(const KaMotion& other) {
    int firstId = _frames.empty() ? 1 : _frames.back()->id() + 1;
    appendMotion(other, firstId);
    return firstId;
}

void KaMotion::extractFrames(KaMotion& dest, int a, int b) const {
    if (&dest == this)
        return;
    int first = _findIndex(a) >= 0 ? a : nextFrameId(a, 1);
    if (first == -1)
        return;
    int last = _findIndex(b) >= 0 ? b : previousFrameId(b, 1);
    if (last == -1 || last < first)
        return;
    // dest is not cleared: its variable count is replaced and the copies go behind its own frames.
    dest._numSysVars = _numSysVars;
    for (int k = _findIndex(first); k <= _findIndex(last); ++k)
        dest._frames.push_back(std::make_unique<KaFrame>(*_frames[k]));
}

void KaMotion::mergeMotion(KaMotion& other) {
    if (&other == this)
        return;
    std::vector<std::unique_ptr<KaFrame>> merged;
    merged.reserve(_frames.size() + other._frames.size());
    size_t i = 0, j = 0;
    while (i < _frames.size() && j < other._frames.size()) {
        // On equal ids the other's frame comes first and both stay.
        if (_frames[i]->id() < other._frames[j]->id())
            merged.push_back(std::move(_frames[i++]));
        else
            merged.push_back(std::move(other._frames[j++]));
    }
    for (; i < _frames.size(); ++i)
        merged.push_back(std::move(_frames[i]));
    for (; j < other._frames.size(); ++j)
        merged.push_back(std::move(other._frames[j]));
    _frames.swap(merged);
    other._frames.clear();
    if (!_frames.empty())
        _numSysVars = _frames.front()->numSysVars();
}

void KaMotion::setAnalyzedFrame(const KaAnalyzedFrame& record) {
    int n = record.values.count();
    if (_frames.empty()) {
        auto f = std::make_unique<KaFrame>(record.frameId, n);
        f->setValuesFromPairs(record.values);
        _frames.push_back(std::move(f));
        _numSysVars = n;
        return;
    }
    // Once there are frames, a record with another count is reported and changes nothing.
    if (n != _numSysVars) {
        KtReportError("The shipped analyzed frame's number of system variables (%d) does not "
                      "match the current motion's number of system variables (%d).",
                      n, _numSysVars);
        return;
    }
    if (KaFrame* f = frame(record.frameId)) {
        f->setNumSysVars(std::max(f->numSysVars(), n));
        f->setValuesFromPairs(record.values);
        return;
    }
    KaFrame f(record.frameId, n);
    f.setValuesFromPairs(record.values);
    insertFrame(f);
}

void KaMotion::setNumSysVars(int n) {
    for (const auto& f : _frames)
        f->setNumSysVars(n);
    _numSysVars = n;
}

void KaMotion::remapSysVars(const KtArray<int>& ids) {
    for (const auto& f : _frames)
        f->remapSysVars(ids);
    setNumSysVars(ids.count());
}

void KaMotion::removeFrameTag(const KtStr& name) {
    for (const auto& f : _frames)
        KaSetTag(f->tags(), name, KtStr());
}

KtStr KaMotion::tag(const KtStr& key) const {
    auto it = _tags.find(key);
    return it == _tags.end() ? KtStr("") : it->second;
}

void KaMotion::setFrameRate(float rate) {
    if (rate <= 0) {
        removeFrameRate();
        return;
    }
    KtStr text;
    text.format("%f", double(rate));
    _tags[KtStr("FRAME_RATE")] = text;
}

// Unlike setFrameRate, this stores a rate of 0 or below, which timecodeRate then reports as
// absent.
void KaMotion::setTimecodeRate(float rate) {
    KtStr text;
    text.format("%f", double(rate));
    _tags[KtStr("TIMECODE_RATE")] = text;
}

bool KaMotion::bodyVaries(int bodyId, const KaGraphicMapping& mapping) const {
    const KaUnlockedBodyMap* map = mapping.bodyMap(bodyId);
    if (!map || _frames.empty())
        return false;
    KtDArray<int> ids;
    map->sysVarIds(ids);
    // Comparing with the first frame is enough: if two frames differ in a variable, at least one
    // of them differs from the first.
    const KaFrame& first = *_frames.front();
    for (const auto& f : _frames)
        for (int i = 0; i < ids.count(); ++i) {
            int id = ids[i];
            // A variable beyond either frame's values has no value there to compare.
            if (first.holdsId(id) && f->holdsId(id) && f->value(id - 1) != first.value(id - 1))
                return true;
        }
    return false;
}
