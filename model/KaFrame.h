// Frames of system-variable values: one float per system variable (the value of id n at index
// n - 1) with a frame id, frame tags and timecodes. Body maps and body evaluation read frames;
// motions (the motion library) hold them in order of id. The frame's text, binary and
// prediction forms, its timecode groups and the blend of two frames are defined with the motion
// files and the interpolation of the motion library, which alone calls them.
#pragma once

#include <iosfwd>
#include <set>
#include <utility>

#include "model/KaTag.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KtMessageList;
class KaGraphicMapping;

// One system-variable value.
struct KaVar {
    KaVar() : value(0.0f) {}
    KaVar(float v) : value(v) {}
    // One value line of the text form: the value and its system-variable id.
    bool write(std::ostream& out, int id, KtMessageList* list) const;
    bool read(std::istream& in, int expectedId);
    static bool skip(std::istream& in);
    float value;
};

// One frame: the value of system variable id n is at index n - 1.
class KaFrame {
public:
    KaFrame();
    KaFrame(int id, int numValues);
    KaFrame(int id, const KtArray<KaVar>& values);
    KaFrame(int id, const KtArray<float>& values);
    KaFrame(const KaFrame& other);
    ~KaFrame();
    KaFrame& operator=(const KaFrame& other);

    int id() const { return _id; }
    void setId(int id) { _id = id; }
    int numSysVars() const { return _values.count(); }
    // True when the frame holds a value for system variable id (1 ... numSysVars()).
    bool holdsId(int id) const { return id >= 1 && id <= numSysVars(); }
    const KtDArray<KaVar>& values() const { return _values; }
    float value(int index) const { return _values[index].value; }
    void setValueAt(int index, float v) { _values[index].value = v; }

    // Owning pointer to the tags, null when the frame has none.
    KaTagList*& tags() { return _tags; }
    const KaTagList* tags() const { return _tags; }

    bool hasMasterTimecode() const { return !_masterAbsent; }
    int masterTimecode() const { return _masterTimecode; }
    void setMasterTimecode(int packed) {
        _masterTimecode = packed;
        _masterAbsent = false;
    }
    void clearMasterTimecode() { _masterAbsent = true; }
    float masterFraction() const { return _masterFraction; }
    void setMasterFraction(float f) { _masterFraction = f; }

    void setValues(const KtArray<KaVar>& values);
    void setNumSysVars(int n);
    void fill(float v);
    void clear();
    bool isEmpty() const;
    bool operator==(const KaFrame& other) const;
    bool operator!=(const KaFrame& other) const { return !(*this == other); }
    void remapSysVars(const KtArray<int>& ids);
    void setValuesFromPairs(const KtArray<std::pair<int, float>>& pairs);
    bool check() const { return true; }
    void mergeTags(const KaFrame& other, const std::set<KtStr>* exclude);

    // Timecode groups: "master" lives in the master fields, any other group g in the tag
    // "$$tc_" + g holding its timecode text with the fraction.
    bool hasTimecode(const KtStr& group) const;
    int timecode(const KtStr& group) const;
    bool getTimecode(const KtStr& group, int& packed, float& fraction) const;
    float timecodeFraction(const KtStr& group) const;
    void setTimecode(const KtStr& group, int packed, float fraction);
    void removeTimecode(const KtStr& group);
    void collectTimecodeGroups(std::set<KtStr>& groups) const;
    // Text form of one frame: frame line, tag line and value lines.
    bool writeText(std::ostream& out, const KaTagList* tags, KtMessageList* list) const;
    bool readText(std::istream& in, int sysVars);
    // Binary form of one frame: a zero-filled record of recordSize bytes.
    bool writeBinary(std::ostream& out, int recordSize, bool withTimecodeFlag) const;
    bool readBinary(std::istream& in, int sysVars, bool timecodeFlag, int recordSize);
    // The single frame of a prediction file: values up to the end of the file.
    bool readPrediction(std::istream& in);
    static void interpolateTimecode(int& packed, float& fraction, const KaFrame& a,
                                    const KaFrame& b, float t);
    // This frame becomes the blend of a (t = 0) and b (t = 1), body map by body map; with
    // mergeTags the tags of both are merged in, otherwise tags and master timecode are those of
    // a below t = 0.5 and of b from there. The id is kept.
    void interpolate(const KaFrame& a, const KaFrame& b, const KaGraphicMapping& mapping,
                     bool mergeTags, float t);

private:
    KtDArray<KaVar> _values;
    int _id;
    KaTagList* _tags;
    int _masterTimecode;
    bool _masterAbsent;
    float _masterFraction;
};
