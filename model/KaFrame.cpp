// Frames: construction, copying, values and the merge of frame tags.
#include "model/KaFrame.h"

#include <algorithm>

// The other constructors delegate here first, so _tags is already null and the master timecode
// marked absent when they fill in their part.
KaFrame::KaFrame()
    : _id(0), _tags(nullptr), _masterTimecode(0), _masterAbsent(true), _masterFraction(0.0f) {}

KaFrame::KaFrame(int id, int numValues) : KaFrame() {
    _id = id;
    _values.resize(numValues);
}

KaFrame::KaFrame(int id, const KtArray<KaVar>& values) : KaFrame() {
    _id = id;
    setValues(values);
}

KaFrame::KaFrame(int id, const KtArray<float>& values) : KaFrame() {
    _id = id;
    _values.resize(values.count());
    for (int i = 0; i < values.count(); ++i)
        _values[i].value = values[i];
}

// _tags must be null before KaTagList::assign gets it, which the delegated constructor sees to. An
// absent master timecode is copied as 0, whatever number other still carries.
KaFrame::KaFrame(const KaFrame& other) : KaFrame() {
    _values.resize(other._values.count());
    for (int i = 0; i < _values.count(); ++i)
        _values[i] = other._values[i];
    _id = other._id;
    KaTagList::assign(_tags, other._tags, true);
    _masterAbsent = other._masterAbsent;
    _masterTimecode = other._masterAbsent ? 0 : other._masterTimecode;
    _masterFraction = other._masterFraction;
}

// The frame owns its tag list, so it is deleted here; anyone who takes the pointer through tags()
// must not keep it beyond the frame.
KaFrame::~KaFrame() {
    _values.resize(0);
    _masterAbsent = true;
    _id = -1;
    delete _tags;
    _tags = nullptr;
}

KaFrame& KaFrame::operator=(const KaFrame& other) {
    if (&other == this)
        return *this;
    _id = other._id;
    setValues(other._values);
    KaTagList::assign(_tags, other._tags, true);
    // With other's timecode absent only the flag is taken over. The old number stays in
    // _masterTimecode but has no meaning while the flag is set, and operator== skips it then.
    if (other._masterAbsent)
        _masterAbsent = true;
    else
        setMasterTimecode(other._masterTimecode);
    _masterFraction = other._masterFraction;
    return *this;
}

void KaFrame::setValues(const KtArray<KaVar>& values) {
    if (&values == &_values)
        return;
    _values.resize(values.count());
    for (int i = 0; i < values.count(); ++i)
        _values[i] = values[i];
}

void KaFrame::setNumSysVars(int n) {
    _values.resize(n);
}

void KaFrame::fill(float v) {
    for (int i = 0; i < _values.count(); ++i)
        _values[i].value = v;
}

// The id and the tags stay; only the values and the master timecode go.
void KaFrame::clear() {
    _values.resize(0);
    _masterAbsent = true;
}

bool KaFrame::isEmpty() const {
    return _masterAbsent && _values.count() == 0;
}

// The cheap tests come before the loop over the values. Values are compared exactly, without
// tolerance, so a frame holding a NaN is unequal even to itself.
bool KaFrame::operator==(const KaFrame& other) const {
    if (_id != other._id || !KaTagsEqual(_tags, other._tags))
        return false;
    if (_masterAbsent != other._masterAbsent)
        return false;
    if (!_masterAbsent && _masterTimecode != other._masterTimecode)
        return false;
    if (_values.count() != other._values.count())
        return false;
    for (int i = 0; i < _values.count(); ++i)
        if (!(_values[i].value == other._values[i].value))
            return false;
    return true;
}

// Entry i of ids names the old system variable whose value becomes that of id i + 1. Values 10,
// 20, 30 with ids 3, 1 become 30, 10.
void KaFrame::remapSysVars(const KtArray<int>& ids) {
    // Built in a separate array because an old value may be needed after its place has been taken.
    KtDArray<KaVar> values;
    values.resize(ids.count());
    for (int i = 0; i < ids.count(); ++i) {
        int index = ids[i] - 1;
        // An id outside the frame's values gives 0 rather than reading past them.
        values[i] = index >= 0 && index < _values.count() ? _values[index] : KaVar();
    }
    _values = values;
}

// Pairs are matched by position; their first members are not read. Surplus pairs are ignored and
// values without a pair stay.
void KaFrame::setValuesFromPairs(const KtArray<std::pair<int, float>>& pairs) {
    int n = std::min(pairs.count(), _values.count());
    for (int i = 0; i < n; ++i)
        _values[i].value = pairs[i].second;
}

// Adds other's tags without overwriting any here: a name already taken gets the first free number
// from 2 up. If "a" and "a2" exist, an incoming "a" becomes "a3". The exclusion looks at the
// original name, before any number is added.
void KaFrame::mergeTags(const KaFrame& other, const std::set<KtStr>* exclude) {
    if (!other._tags || &other == this)
        return;
    KaTagList source(*other._tags);
    for (int i = 0; i < source.count(); ++i) {
        const KaTag& tag = source.at(i);
        if (exclude && exclude->count(tag.name))
            continue;
        KtStr name = tag.name;
        if (_tags && _tags->findPair(name)) {
            for (int k = 2;; ++k) {
                KtStr candidate;
                candidate.format("%s%d", tag.name.chars(), k);
                if (!_tags->findPair(candidate)) {
                    name = candidate;
                    break;
                }
            }
        }
        KaSetTag(_tags, name, tag.value);
    }
}
