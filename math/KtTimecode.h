// SMPTE-style timecode: the broken-down record, its packing into one int, frame counts with the
// 29.97 drop-frame rule, text form, packed arithmetic, fractional timecodes and the frame-rate
// table.
#ifndef MATH_KTTIMECODE_H
#define MATH_KTTIMECODE_H

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

// Part codes of a timecode.
enum {
    KT_TC_HOUR = 1,
    KT_TC_MINUTE = 2,
    KT_TC_SECOND = 3,
    KT_TC_FRAME = 4,
};

// Frame-rate table indexes: 0 to 9 are the supported rates, 10 is reserved, 11 means not found.
enum {
    KT_FRAME_RATE_COUNT = 10,
    KT_FRAME_RATE_RESERVED = 10,
    KT_FRAME_RATE_NOT_FOUND = 11,
    KT_FRAME_RATE_DROP_FRAME = 4,
};

// The largest frames-per-second a timecode can carry (the packing keeps 0..157 for the rate).
const int KT_TIMECODE_MAX_RATE = 157;

struct KtTimecode {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int frame = 0;
    int rate = 0; // whole frames per second; 0 when no rate is given

    // Seconds since midnight, the frame term taken at the given rate (not the field).
    double seconds(int rate) const;
    void setFromFrames(int frames, int rate, bool dropFrame);
    int toFrames(int rate, bool dropFrame) const;
    void setFromSeconds(int rate, double seconds);
    void increment(int rate);
    void decrement(int rate);
    void pack(int& out) const;
};

int KtPackTimecode(int hour, int minute, int second, int frame, int rate);
void KtUnpackTimecode(const int& packed, KtTimecode& out);
int KtTimecodeRate(const int& packed);

// Part code 1..4 to field index 0..3 and back; anything else aborts.
int KtTimecodePartIndex(int code);
int KtTimecodePartAt(int index);
int KtTimecodePartMax(int code, int rate);
bool KtTimecodePartValid(const KtTimecode& tc, int code);
bool KtTimecodeValid(const KtTimecode& tc);
void KtNormalizeTimecode(KtTimecode& tc, int rate);
// The part's name; the text stays valid until the next call.
const char* KtTimecodePartName(int code);

KtStr& KtTimecodeToStr(KtStr& out, const KtTimecode& tc, bool dropFrame, bool withRate,
                       float fraction);
KtStr& KtTimecodeToStr(KtStr& out, const KtTimecode& tc, bool withRate);
KtStr& KtPackedTimecodeToStrEx(KtStr& out, const int& packed, bool dropFrame, bool withRate,
                               float fraction);
KtStr& KtPackedTimecodeToStr(KtStr& out, const int& packed, bool withRate);

// Parsers; messages go to the default message list when report is true.
bool KtParseTimecodeFields(const char* text, KtTimecode& out, float& fraction, bool& dropFrame,
                           bool report);
bool KtParseTimecode(const char* text, KtTimecode& out, bool report);
bool KtParseTimecode(const char* text, int& packed, bool report);
bool KtParseTimecodeEx(const char* text, int& packed, float& fraction, bool& dropFrame,
                       bool report);

int KtAddTimecodeFrames(const int& packed, int frames);
void KtSetTimecodeRate(int& packed, int rate);
int KtCompareTimecodes(int a, int b);
double KtTimecodeDifference(const int& a, const int& b, int rate);
double KtTimecodeDifference(const int& a, const int& b);

// A timecode plus a fraction (0 <= fraction < 1) of one timecode frame beyond it.
struct KtFractionalTimecode {
    int timecode = 0;
    float fraction = 0.0f;

    bool operator<(const KtFractionalTimecode& o) const {
        return timecode < o.timecode || (timecode == o.timecode && fraction < o.fraction);
    }
    bool operator>(const KtFractionalTimecode& o) const { return o < *this; }
    bool operator==(const KtFractionalTimecode& o) const {
        return timecode == o.timecode && fraction == o.fraction;
    }
    bool operator!=(const KtFractionalTimecode& o) const { return !(*this == o); }
};

// A packed timecode and the motion frame number that carries it.
struct KtTimecodeFrame {
    int timecode = 0;
    int frame = 0;
};

void KtInterpolateFractionalTimecode(int& outTimecode, float& outFraction,
                                     const KtFractionalTimecode& a, const KtFractionalTimecode& b,
                                     float t);

// Maps motion frame numbers to timecodes given the timecode at one reference frame.
struct KtTimecodeMapper {
    float timecodeRate;
    float frameRate;
    KtFractionalTimecode reference;
    int referenceFrame;

    KtTimecodeMapper(float timecodeRate, float frameRate, const KtFractionalTimecode& reference,
                     int referenceFrame);
    KtFractionalTimecode timecodeAt(int frame) const;
};

int KtCountTimecodeMismatches(const KtDArray<KtTimecodeFrame>& samples,
                              const KtTimecodeMapper& mapper);
KtDArray<KtFractionalTimecode>
KtTimecodeReferenceCandidates(const KtDArray<KtTimecodeFrame>& samples, float timecodeRate,
                              float frameRate);
// The mismatches of every candidate as the reference at motion frame 1 (a mapper
// {timecodeRate, frameRate, candidate, 1}), index for index; what KtBestTimecodeReference weighs.
KtDArray<int> KtCountReferenceMismatches(const KtDArray<KtTimecodeFrame>& samples,
                                         const KtDArray<KtFractionalTimecode>& candidates,
                                         float timecodeRate, float frameRate);
KtFractionalTimecode KtBestTimecodeReference(const KtDArray<KtTimecodeFrame>& samples,
                                             float timecodeRate, float frameRate);
int KtTimecodeAtFrame(const char* text, bool dropFrame, int textFrame, int frame, float* fraction,
                      float timecodeRate, float frameRate);

// Frame-rate table.
KtStr KtFrameRateName(int index);
float KtFrameRateValue(int index);
void KtFrameRateInfo(float& fps, bool& dropFrame, int index);
int KtFindFrameRate(bool dropFrame, bool exact, float fps);
int KtFrameRateFromName(const KtStr& name);
float KtSnapFrameRate(bool dropFrame, float fps);

#endif
