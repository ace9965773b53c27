// Motions: frames (model/KaFrame.h) sorted by frame id, with the named motion tags that hold
// the frame and timecode rates.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "model/KaFrame.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KtMessageList;
class KaGraphicMapping;

// A record of analysed values: (id, value) pairs in system-variable order and a frame id.
struct KaAnalyzedFrame {
    KtDArray<std::pair<int, float>> values;
    int frameId = 0;
};

typedef std::map<KtStr, KtStr> KaMotionTags;

// True when the key is present with a finite value in [0.001, 3.4028235e38]; only then is *out
// set (when out is not null).
bool KaGetFloatTag(float* out, const char* key, const KaMotionTags& tags);

// Ids of the frames whose master timecodes lie in a timecode range.
struct KaFrameRange {
    int first = 0;
    int last = 0;
    bool invalid = true;
};

// A motion: owned frames ascending by id. The frame table grows geometrically so that
// appending frame after frame stays linear.
class KaMotion {
public:
    enum Direction { later = 0, earlier = 1 };
    static const int recordTag = 0x987654;

    KaMotion();
    KaMotion(int nvars, int n);
    explicit KaMotion(const KaAnalyzedFrame& record);
    KaMotion(const KaMotion& other);
    ~KaMotion();
    KaMotion& operator=(const KaMotion& other);

    int tag() const { return _tag; }
    int form() const { return _form; }
    void setForm(int form) { _form = form; }
    int numSysVars() const { return _numSysVars; }
    int numFrames() const { return int(_frames.size()); }
    KaFrame* frameAt(int index) { return _frames[index].get(); }
    const KaFrame* frameAt(int index) const { return _frames[index].get(); }
    // Sizes the frame table for n frames ahead of appending them.
    void reserveFrames(int n) { _frames.reserve(n > 0 ? size_t(n) : 0); }

    void clear();
    bool isEmpty() const { return _frames.empty(); }
    bool operator==(const KaMotion& other) const;
    bool operator!=(const KaMotion& other) const { return !(*this == other); }
    bool check() const;
    int frameBytes() const { return 4 * _numSysVars + 28; }
    std::pair<long long, long long> bytes() const { return bytes(_numSysVars, numFrames()); }
    static std::pair<long long, long long> bytes(int numSysVars, int numFrames);

    KaFrame* frame(int id);
    const KaFrame* frame(int id) const;
    int frameIndex(int id) const;
    int nextFrameId(int id, int n) const;
    int previousFrameId(int id, int n) const;
    int nearestFrameId(int id, Direction direction) const;
    int countFrames(int a, int b) const;
    int runEnd(int id) const;
    int nextFreeFrameId(int id) const;
    std::vector<KtStr> frameTagNames(bool skipInternal) const;
    void missingFrameIds(KtDArray<int>& out, int a, int b) const;

    KaFrame* appendFrame(const KaFrame& frame);
    KaFrame* insertFrame(const KaFrame& frame);
    KaFrame* setFrame(const KaFrame& frame);
    void copyFramesTo(int a, int b, KaMotion& dest) const;
    void changeFrameId(int oldId, int newId);
    void shiftFrameIds(int a, int b, int offset);
    void reverseFrames(int a, int b);
    void renumberFrames(int a, int b, const KtDArray<int>& ids, bool byPosition);
    int deleteFrames(const KtArray<int>& ids, bool closeGaps);
    int deleteFrame(int id, bool closeGaps);
    int deleteFrameRange(int a, int b, int step, bool closeGaps);
    int keepFrameRange(int a, int b, bool closeGaps);
    int deleteEvenFrames(int a, int b, bool closeGaps);
    int deleteOddFrames(int a, int b, bool closeGaps);
    // Appends copies of the source's frames with ids a ... b, in order.
    void appendFramesFrom(const KaMotion& source, int a, int b);
    void appendMotion(const KaMotion& other, int firstId);
    int appendMotionAtEnd(const KaMotion& other);
    void extractFrames(KaMotion& dest, int a, int b) const;
    void mergeMotion(KaMotion& other);
    void setAnalyzedFrame(const KaAnalyzedFrame& record);

    void setNumSysVars(int n);
    void remapSysVars(const KtArray<int>& ids);
    void removeFrameTag(const KtStr& name);
    KtStr tag(const KtStr& key) const;
    void setTag(const KtStr& key, const KtStr& value) { _tags[key] = value; }
    void setTags(const KaMotionTags& tags) { _tags = tags; }
    const KaMotionTags& tags() const { return _tags; }
    bool frameRate(float* out) const { return KaGetFloatTag(out, "FRAME_RATE", _tags); }
    bool timecodeRate(float* out) const { return KaGetFloatTag(out, "TIMECODE_RATE", _tags); }
    void setFrameRate(float rate);
    void setTimecodeRate(float rate);
    void removeFrameRate() { _tags.erase(KtStr("FRAME_RATE")); }
    void removeTimecodeRate() { _tags.erase(KtStr("TIMECODE_RATE")); }

    bool hasTimecodeGroup(const KtStr& group) const;
    void timecodeGroups(std::set<KtStr>& groups) const;
    KaFrameRange frameRangeForTimecodes(int start, int end) const;
    // Rebuilds the subframe fractions of a group from its runs of equal timecodes.
    void computeSubframes(const KtStr& group);
    void computeAllSubframes();
    // Gives every frame a master timecode from the timecode line fitted to the frames that
    // have one; tolerance >= 0 first checks the new timecodes against the old. frameRate 0
    // stands for the "FRAME_RATE" tag. The motion changes only on success.
    // Text body after the header; readers report on the default list.
    bool writeTextBody(std::ostream& out, KtMessageList* list) const;
    // False (an error naming the frame and tag) when a frame tag value holds a line break,
    // which the one-line tag form cannot carry, or (an error naming the frame and variable)
    // when a value is not a finite number, which the text reader refuses.
    bool checkTextForm(KtMessageList* list) const;
    bool readTextBody(std::istream& in, float skipFraction);
    bool writeBinaryBody(std::ostream& out, KtMessageList* list) const;
    bool readBinaryBody(std::istream& in, float skipFraction);
    // Saving by path (through a temporary file renamed on success) in the motion's form, and
    // loading in the form the header names; loaders report on the default list.
    bool save(const char* path, KtMessageList* list) const;
    bool write(std::ostream& out, KtMessageList* list) const;
    bool writeBody(std::ostream& out, int form, KtMessageList* list) const;
    bool load(const char* path, float skipFraction);
    bool read(std::istream& in, float skipFraction);
    bool readBody(std::istream& in, int form, float skipFraction);
    bool loadPrediction(const char* path);
    bool readPrediction(std::istream& in);
    bool readPredictionFrame(std::istream& in);
    bool readFrame(std::istream& in, int index, bool hasTimecode, int recordSize,
                   KtMessageList* list);
    bool restripeTimecode(int tolerance, KtMessageList* list, float timecodeRate, float frameRate);
    // True when a variable of the body's map takes, in some frame, a value other than in the
    // first frame; false without body map, variables or frames.
    bool bodyVaries(int bodyId, const KaGraphicMapping& mapping) const;

private:
    // Takes the other's frames, counts, form and tags; the other is left empty.
    void _takeContents(KaMotion& other);
    // The frame loop of both body readers with the thinning rule.
    bool _readFrames(std::istream& in, float skipFraction, int frameCount, bool hasTimecode,
                     int recordSize);
    int _findIndex(int id) const; // index of the frame with that id, -1 when none
    int _deleteIdList(const std::vector<int>& ids, bool closeGaps);
    void _deleteFrames();

    int _tag;
    int _form;
    std::vector<std::unique_ptr<KaFrame>> _frames;
    int _numSysVars;
    KaMotionTags _tags;
};
