// SMPTE-style timecode and the frame-rate table.
#include "math/KtTimecode.h"

#include "toolkit/KtMessageList.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Place values for packing hour, minute, second and frame as digits of one number, the rate being
// the lowest digit. A second holds 157 frame values (0 to 156) and the rate digit holds 0 to 157.
// The largest in-range value, 23:59:59:156 at rate 157, packs to 2143238399, just below INT_MAX,
// so widening any radix would overflow an int.
const int kHourRadix = 565200; // 60 * 9420
const int kMinuteRadix = 9420; // 60 * 157
const int kSecondRadix = 157;
const int kRateRadix = 158;

// Reached for part code 0, which gets a message before the abort; other bad codes abort without
// one.
[[noreturn]] void invalidPart() {
    fputs("Invalid timecode part.\n", stderr);
    abort();
}

// Returns a reference so that the parser can store through it and fieldValue can read through it.
// An index outside 0 to 3 aborts.
int& field(KtTimecode& tc, int index) {
    switch (index) {
    case 0:
        return tc.hour;
    case 1:
        return tc.minute;
    case 2:
        return tc.second;
    case 3:
        return tc.frame;
    }
    abort();
}

// The cast lets one switch serve const records too; the reference is read at once and nothing is
// written through it.
int fieldValue(const KtTimecode& tc, int index) {
    return field(const_cast<KtTimecode&>(tc), index);
}

// Floor division for a positive divisor.
int64_t floorDiv(int64_t a, int64_t b) {
    // Integer division truncates toward zero, so a remainder with unlike signs means the quotient
    // is one too high: -7 / 2 gives -3 with a remainder, and the floor is -4.
    int64_t q = a / b;
    if ((a % b) != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

double KtTimecode::seconds(int r) const {
    double s = hour * 3600.0 + minute * 60.0 + second;
    // A missing rate gives the frame no duration rather than a division by zero.
    if (r != 0)
        s += double(frame) / double(r);
    return s;
}

// Stores r as the record's rate and splits the count into fields. With dropFrame the count is
// first raised by the labels that were skipped, so that the plain division below yields drop-frame
// digits; toFrames takes them off again.
void KtTimecode::setFromFrames(int n, int r, bool dropFrame) {
    if (r <= 0) {
        // Without a rate a frame count has no meaning; keep the record well defined.
        hour = minute = second = frame = 0;
        rate = r;
        return;
    }
    // Any count wraps into the one day (for counts within a day either side this is the
    // single wrap each way; farther counts would otherwise give hours that cannot be packed).
    const long long day = static_cast<long long>(r) * 86400;
    // The remainder keeps the sign of n, hence the day added back: -1 at 30 becomes 2591999, which
    // is 23:59:59:29.
    long long within = n % day;
    if (within < 0)
        within += day;
    // For rates up to 157 a day has at most 13564800 frames and the clamp changes nothing; it
    // matters for huge rates, where a day exceeds the int range.
    n = static_cast<int>(std::min<long long>(within, INT_MAX));
    if (dropFrame) {
        // These constants assume 30 labels a second. Ten minutes hold 17982 real frames: 1800 in
        // the first minute and 1798 in the other nine. So 18 labels are added per full ten minutes
        // and 2 per later minute begun. Frame 1799 gains nothing and stays 00:00:59:29; frame 1800
        // gives (1800 - 2) / 1798 = 1, becomes 1802 and reads 00:01:00:02.
        const int d = n / 17982;
        const int m = n - d * 17982;
        n += 18 * d + 2 * ((m - 2) / 1798);
    }
    rate = r;
    frame = n % r;
    const int s = n / r;
    hour = s / 3600;
    minute = (s % 3600) / 60;
    second = (s % 3600) % 60;
}

// Uses the rate passed in, not the field, and does no range check or day wrap.
int KtTimecode::toFrames(int r, bool dropFrame) const {
    int t = ((hour * 60 + minute) * 60 + second) * r + frame;
    // t / 1800 counts the minutes passed and t / 18000 the tens of minutes, which skip no labels.
    // 00:01:00:02 is label 1802, one skipping minute, so 2 come off and the result is 1800, the
    // inverse of setFromFrames.
    if (dropFrame)
        t -= 2 * (t / 1800 - t / 18000);
    return t;
}

// The floor keeps the frame already begun: 1.99 seconds at 30 is 59.7, so frame 59, or
// 00:00:01:29. Flooring also sends a small negative time to the last frame of the day, where a
// cast alone would give frame 0. Labels are non-drop.
void KtTimecode::setFromSeconds(int r, double secs) {
    setFromFrames(int(std::floor(secs * r)), r, false);
}

// Steps one label without going through a frame count: the first field with room takes the step
// and ends the carry, and those below it have been zeroed. 23:59:59 plus its last frame goes to
// all zeros. No drop-frame labels are skipped, and the rate field is neither read nor changed.
void KtTimecode::increment(int r) {
    if (frame + 1 < r) {
        ++frame;
        return;
    }
    frame = 0;
    if (second + 1 <= 59) {
        ++second;
        return;
    }
    second = 0;
    if (minute + 1 <= 59) {
        ++minute;
        return;
    }
    minute = 0;
    ++hour;
    if (hour > 23)
        hour = 0;
}

// Mirror of increment, borrowing upward. The rate matters when frame is 0, where the frame becomes
// r - 1; all zeros at 30 goes to 23:59:59:29.
void KtTimecode::decrement(int r) {
    if (frame - 1 >= 0) {
        --frame;
        return;
    }
    frame = r - 1;
    if (second - 1 >= 0) {
        --second;
        return;
    }
    second = 59;
    if (minute - 1 >= 0) {
        --minute;
        return;
    }
    minute = 59;
    --hour;
    if (hour < 0)
        hour = 23;
}

void KtTimecode::pack(int& out) const {
    out = KtPackTimecode(hour, minute, second, frame, rate);
}

// Nests the fields by the radixes above, without checking ranges. For 01:02:03:04 at 30: 565200 +
// 2 * 9420 + 3 * 157 + 4 = 584515, times 158 plus 30 gives 92353400. For in-range fields, integer
// order is time order first and rate last, which the ordering of KtFractionalTimecode builds on.
int KtPackTimecode(int hour, int minute, int second, int frame, int rate) {
    // Fields that do not fit (an unpacked value given another rate, say) wrap in unsigned
    // arithmetic instead of overflowing a signed int.
    const unsigned packed = (unsigned(hour) * kHourRadix + unsigned(minute) * kMinuteRadix +
                             unsigned(second) * kSecondRadix + unsigned(frame)) *
                                kRateRadix +
                            unsigned(rate);
    return static_cast<int>(packed);
}

// Undoes KtPackTimecode by peeling the rate off first. 92353400 leaves rate 30 and q = 584515;
// that holds 1 hour with 19315 over, then 2 minutes with 475 over, then 3 seconds and 4 frames. A
// negative input yields fields that are zero or negative, as % follows the dividend's sign.
void KtUnpackTimecode(const int& packed, KtTimecode& out) {
    // Copied before out is written, so the result holds even if packed refers to one of out's own
    // fields.
    const int value = packed;
    out.rate = value % kRateRadix;
    const int q = value / kRateRadix;
    out.hour = q / kHourRadix;
    const int r = q - out.hour * kHourRadix;
    out.minute = r / kMinuteRadix;
    out.second = (r % kMinuteRadix) / kSecondRadix;
    out.frame = (r % kMinuteRadix) % kSecondRadix;
}

int KtTimecodeRate(const int& packed) {
    return packed % kRateRadix;
}

int KtTimecodePartIndex(int code) {
    if (code == 0)
        invalidPart();
    if (code < 1 || code > 4)
        abort();
    return code - 1;
}

int KtTimecodePartAt(int index) {
    if (index < 0 || index > 3)
        abort();
    return index + 1;
}

int KtTimecodePartMax(int code, int rate) {
    switch (code) {
    case 0:
        invalidPart();
    case KT_TC_HOUR:
        return 23;
    case KT_TC_MINUTE:
    case KT_TC_SECOND:
        return 59;
    case KT_TC_FRAME:
        // With no rate known, any frame the packing can hold is accepted, up to 156.
        return rate == 0 ? 156 : rate - 1;
    }
    return 0;
}

// The index lookup runs first, so a code outside 1 to 4 aborts here instead of reaching the
// maximum of 0 that KtTimecodePartMax gives for unknown codes.
bool KtTimecodePartValid(const KtTimecode& tc, int code) {
    const int v = fieldValue(tc, KtTimecodePartIndex(code));
    return v >= 0 && v <= KtTimecodePartMax(code, tc.rate);
}

bool KtTimecodeValid(const KtTimecode& tc) {
    return KtTimecodePartValid(tc, KT_TC_HOUR) && KtTimecodePartValid(tc, KT_TC_MINUTE) &&
           KtTimecodePartValid(tc, KT_TC_SECOND) && KtTimecodePartValid(tc, KT_TC_FRAME);
}

void KtNormalizeTimecode(KtTimecode& tc, int rate) {
    // Frame, second, minute, hour: one carry pass, one overflow absorbed per field.
    int* fields[4] = {&tc.frame, &tc.second, &tc.minute, &tc.hour};
    // Ordered like the fields so the carry climbs from frame to hour. At rate 30, 00:00:59:30
    // turns into 00:01:00:00. A carry out of the hour is discarded, which wraps midnight; negative
    // fields are not borrowed for, and tc.rate is left as it was.
    const int maxima[4] = {rate - 1, 59, 59, 23};
    int carry = 0;
    for (int i = 0; i < 4; ++i) {
        int value = *fields[i] + carry;
        carry = 0;
        if (value > maxima[i]) {
            value -= maxima[i] + 1;
            carry = 1;
        }
        *fields[i] = value;
    }
}

const char* KtTimecodePartName(int code) {
    static KtStr name;
    if (code == 0)
        invalidPart();
    static const char* const names[4] = {"hour", "minute", "second", "frame"};
    name = names[KtTimecodePartIndex(code)];
    return name.chars();
}

// Builds text such as 01:02:03;04.2500/30. The semicolon marks drop frame, and the fraction
// precedes the rate, which is the order KtParseTimecodeFields reads.
KtStr& KtTimecodeToStr(KtStr& out, const KtTimecode& tc, bool dropFrame, bool withRate,
                       float fraction) {
    out = "";
    out.format("%02d:%02d:%02d%c%02d", tc.hour, tc.minute, tc.second, dropFrame ? ';' : ':',
               tc.frame);
    // Exactly -1 means that no fraction was given, the same marker the parser sets.
    if (fraction != -1.0f) {
        char buf[64];
        snprintf(buf, sizeof buf, "%.4f", fraction);
        // Keeps the text from the decimal point on, so 0.25 is printed as 0.2500 and appended as
        // .2500.
        const char* dot = strchr(buf, '.');
        if (dot)
            out += dot;
    }
    if (withRate && tc.rate > 0)
        out.appendFormat("/%d", tc.rate);
    return out;
}

KtStr& KtTimecodeToStr(KtStr& out, const KtTimecode& tc, bool withRate) {
    return KtTimecodeToStr(out, tc, false, withRate, -1.0f);
}

KtStr& KtPackedTimecodeToStrEx(KtStr& out, const int& packed, bool dropFrame, bool withRate,
                               float fraction) {
    KtTimecode tc;
    KtUnpackTimecode(packed, tc);
    return KtTimecodeToStr(out, tc, dropFrame, withRate, fraction);
}

KtStr& KtPackedTimecodeToStr(KtStr& out, const int& packed, bool withRate) {
    return KtPackedTimecodeToStrEx(out, packed, false, withRate, -1.0f);
}

// Reads four required fields, then an optional fraction, with an optional rate after a slash.
// Fields go into tc as they are read, even one that then fails its range test, while tc.rate is
// set on success alone. A failed call can therefore leave tc partly changed, which
// KtTimecodeAtFrame makes use of.
bool KtParseTimecodeFields(const char* text, KtTimecode& tc, float& fraction, bool& dropFrame,
                           bool report) {
    fraction = -1.0f;
    dropFrame = false;
    int rate = 0;
    KtStr s(text ? text : "");

    int slash;
    // The rate is cut off the end and read before the fields because the highest legal frame
    // depends on it: 29 at rate 30, but 156 when no rate is given.
    if (s.findChar('/', &slash)) {
        if (slash == s.length() - 1) {
            if (report)
                KtReportError("No value given for timecode frame rate.");
            return false;
        }
        KtStr rateText = s.dropLeft(slash + 1);
        long value = 0;
        if (!rateText.toLong(&value) || value < 1) {
            if (report)
                KtReportError("Invalid value \"%s\" given for timecode frame rate.",
                              rateText.chars());
            return false;
        }
        if (value > KT_TIMECODE_MAX_RATE) {
            if (report)
                KtReportError("The timecode frame rate cannot be greater than %d.",
                              KT_TIMECODE_MAX_RATE);
            return false;
        }
        rate = int(value);
        s = s.left(slash);
    }

    for (int code = KT_TC_HOUR; code <= KT_TC_FRAME; ++code) {
        const char* name = KtTimecodePartName(code);
        if (s.length() == 0) {
            if (report)
                KtReportError("No value given for %s.", name);
            return false;
        }
        // strtol would skip leading white space, so it has to be refused beforehand; otherwise a
        // blank after a separator would pass.
        if (isspace((unsigned char)s.chars()[0])) {
            if (report)
                KtReportError("Invalid character ' ' in timecode.");
            return false;
        }
        const char* start = s.chars();
        char* end = nullptr;
        long lvalue = strtol(start, &end, 10);
        if (end == start) {
            // Takes the text up to the next colon for the message. When that is empty, as in
            // 01::03:04, the field is reported as missing instead of invalid.
            KtStr rest = s;
            int colon;
            if (rest.findChar(':', &colon))
                rest = rest.left(colon);
            if (rest.length() == 0) {
                if (report)
                    KtReportError("No value given for %s.", name);
            } else if (report) {
                KtReportError("Invalid value (%s) for %s.", rest.chars(), name);
            }
            return false;
        }
        // Numbers beyond the int range are held at its ends so that the range test rejects them.
        if (lvalue > INT_MAX)
            lvalue = INT_MAX;
        if (lvalue < INT_MIN)
            lvalue = INT_MIN;
        const int value = int(lvalue);
        s = s.dropLeft(int(end - start));
        field(tc, KtTimecodePartIndex(code)) = value;
        const int maxValue = KtTimecodePartMax(code, rate);
        if (value < 0 || value > maxValue) {
            if (report)
                KtReportError("Invalid value (%d) for %s.  Valid range of value is 0-%d.", value,
                              name, maxValue);
            return false;
        }
        if (code == KT_TC_FRAME)
            break;
        // The text ended before the frame field. The next round finds it empty and reports the
        // field that is missing, so short forms such as 01:02 fail.
        if (s.length() == 0)
            continue;
        const char sep = s.chars()[0];
        // A semicolon counts as a separator between second and frame and nowhere else, and it is
        // what turns drop frame on.
        if (sep == ';' && code == KT_TC_SECOND) {
            dropFrame = true;
        } else if (sep != ':') {
            if (report)
                KtReportError("Expecting separator character '%c' after %s.", sep, name);
            return false;
        }
        s = s.dropLeft(1);
    }

    if (s.length() > 0 && s.chars()[0] == '.') {
        // What is left starts at the point, so a zero in front makes .25 read as the number 0.25.
        KtStr number = KtStr("0") + s;
        float value = 0.0f;
        if (!number.toFloat(&value, false)) {
            if (report)
                KtReportError("Invalid value \"%s\" for timecode fraction.", s.chars());
            return false;
        }
        fraction = value;
        // Cleared because toFloat has consumed the rest; the test for extra characters below would
        // otherwise reject it.
        s = "";
    }
    if (s.length() > 0) {
        if (report)
            KtReportError("Unexpected extra characters \"%s\" in timecode.", s.chars());
        return false;
    }
    tc.rate = rate;
    return true;
}

bool KtParseTimecode(const char* text, KtTimecode& out, bool report) {
    float fraction;
    bool dropFrame;
    return KtParseTimecodeFields(text, out, fraction, dropFrame, report);
}

bool KtParseTimecode(const char* text, int& packed, bool report) {
    float fraction;
    bool dropFrame;
    return KtParseTimecodeEx(text, packed, fraction, dropFrame, report);
}

// packed is written on success alone, so a caller's earlier value survives a failed parse.
bool KtParseTimecodeEx(const char* text, int& packed, float& fraction, bool& dropFrame,
                       bool report) {
    KtTimecode tc;
    if (!KtParseTimecodeFields(text, tc, fraction, dropFrame, report))
        return false;
    tc.pack(packed);
    return true;
}

// Offsets non-drop labels and wraps at midnight: 23:59:59:29 at 30 plus 1 frame is 00:00:00:00,
// still at rate 30.
int KtAddTimecodeFrames(const int& packed, int frames) {
    KtTimecode tc;
    KtUnpackTimecode(packed, tc);
    if (tc.rate <= 0)
        return packed; // no rate, no frame arithmetic
    // Added in 64 bits and taken into the day, so that no frame offset overflows.
    const long long day = static_cast<long long>(tc.rate) * 86400;
    long long n = (static_cast<long long>(tc.toFrames(tc.rate, false)) + frames) % day;
    if (n < 0)
        n += day;
    tc.setFromFrames(static_cast<int>(n), tc.rate, false);
    int out;
    tc.pack(out);
    return out;
}

// Swaps the rate and keeps the digits; nothing is re-timed. 00:00:01:10 at 30 set to 25 stays
// 00:00:01:10, a different moment in seconds. Setting 0 lets two packed values be compared by
// their digits alone.
void KtSetTimecodeRate(int& packed, int rate) {
    KtTimecode tc;
    KtUnpackTimecode(packed, tc);
    tc.rate = rate;
    tc.pack(packed);
}

// The rates are left out, so equal digits at different rates compare as 0, though the packed ints
// differ.
int KtCompareTimecodes(int a, int b) {
    KtTimecode x, y;
    KtUnpackTimecode(a, x);
    KtUnpackTimecode(b, y);
    const int xs[4] = {x.hour, x.minute, x.second, x.frame};
    const int ys[4] = {y.hour, y.minute, y.second, y.frame};
    for (int i = 0; i < 4; ++i) {
        if (xs[i] < ys[i])
            return -1;
        if (xs[i] > ys[i])
            return 1;
    }
    return 0;
}

namespace {
// Picks the shorter way around midnight: 23:59:59 minus 00:00:01 is 86398 seconds and folds to -2.
// One step suffices for two times within a day, whose difference stays under 86400; a gap of
// exactly half a day keeps its sign.
double foldDay(double d) {
    if (d > 43200.0)
        d -= 86400.0;
    else if (d < -43200.0)
        d += 86400.0;
    return d;
}
} // namespace

double KtTimecodeDifference(const int& a, const int& b, int rate) {
    KtTimecode x, y;
    KtUnpackTimecode(a, x);
    KtUnpackTimecode(b, y);
    return foldDay(x.seconds(rate) - y.seconds(rate));
}

// Takes each frame term at that value's own rate, so timecodes of different rates can be
// subtracted; the overload above applies one rate to both.
double KtTimecodeDifference(const int& a, const int& b) {
    KtTimecode x, y;
    KtUnpackTimecode(a, x);
    KtUnpackTimecode(b, y);
    return foldDay(x.seconds(x.rate) - y.seconds(y.rate));
}

void KtInterpolateFractionalTimecode(int& outTimecode, float& outFraction,
                                     const KtFractionalTimecode& a, const KtFractionalTimecode& b,
                                     float t) {
    // Differing timecodes are treated as neighbours, b one frame after a, however far apart they
    // are. With both fractions 0.5 and t = 0.75, v = 0.5 * 0.25 + 1.5 * 0.75 = 1.25, which gives
    // b's timecode and fraction 0.25.
    const float fb = a.timecode != b.timecode ? b.fraction + 1.0f : b.fraction;
    const float v = a.fraction * (1.0f - t) + fb * t;
    if (v >= 1.0f) {
        outTimecode = b.timecode;
        outFraction = v - 1.0f;
    } else {
        outTimecode = a.timecode;
        outFraction = v;
    }
}

KtTimecodeMapper::KtTimecodeMapper(float tcRate, float fRate, const KtFractionalTimecode& ref,
                                   int refFrame)
    : timecodeRate(tcRate), frameRate(fRate), reference(ref), referenceFrame(refFrame) {}

namespace {

// A mapper's rates scaled by 1001, so that 29.97 and its kin become whole numbers: the timecode
// advances by timecode / frame timecode frames a motion frame.
struct ScaledRates {
    int64_t timecode;
    int64_t frame;
};

// Rounding to the nearest integer removes the float error: both 29.97 and 30 / 1.001 become 30000,
// and 24 becomes 24024. The mapping can then run in exact integers.
ScaledRates scaledRates(float timecodeRate, float frameRate) {
    const float scaledTc = timecodeRate * 1001.0f;
    const float scaledFrame = frameRate * 1001.0f;
    return {int64_t(std::floor(double(scaledTc) + 0.5)),
            int64_t(std::floor(double(scaledFrame) + 0.5))};
}

// The reference fraction in units of 1/frame of a timecode frame.
int64_t fractionUnits(float fraction, int64_t frame) {
    const float start = fraction * float(frame);
    return int64_t(std::trunc(start));
}

} // namespace

// Works in units of 1 / s.frame of a timecode frame, starting from the reference's own fraction.
// At 30 timecode and 120 motion frames a second, the scaled rates are 30030 and 120120; five
// frames past a reference with fraction 0, f = 150150, so the result is one timecode frame on with
// fraction 0.25.
KtFractionalTimecode KtTimecodeMapper::timecodeAt(int frame) const {
    const ScaledRates s = scaledRates(timecodeRate, frameRate);
    if (s.frame <= 0)
        return reference; // no motion frame rate: nothing to map
    const int64_t f =
        (int64_t(frame) - referenceFrame) * s.timecode + fractionUnits(reference.fraction, s.frame);
    // Flooring keeps the remainder non-negative for frames before the reference: one frame back in
    // that example is f = -30030, giving q = -1 and fraction 0.75.
    const int64_t q = floorDiv(f, s.frame);
    const int64_t r = f - q * s.frame;
    KtFractionalTimecode out;
    // The reference must carry a rate. Without one KtAddTimecodeFrames returns it unchanged, and
    // just the fraction would move.
    out.timecode = KtAddTimecodeFrames(reference.timecode, int(q));
    out.fraction = float(r) / float(s.frame);
    return out;
}

int KtCountTimecodeMismatches(const KtDArray<KtTimecodeFrame>& samples,
                              const KtTimecodeMapper& mapper) {
    int mismatches = 0;
    for (int i = 0; i < samples.count(); ++i) {
        int mapped = mapper.timecodeAt(samples[i].frame).timecode;
        int seen = samples[i].timecode;
        // Both rates are zeroed so that a sample stored with another rate, or none, still matches
        // on its digits.
        KtSetTimecodeRate(mapped, 0);
        KtSetTimecodeRate(seen, 0);
        if (mapped != seen)
            ++mismatches;
    }
    return mismatches;
}

// Takes each sample in turn as the truth and maps it back to motion frame 1, so every candidate
// refers to the same frame. The set removes duplicates and hands them back in ascending order,
// which countMismatchesByRuns requires and the tie rule in KtBestTimecodeReference counts on.
KtDArray<KtFractionalTimecode>
KtTimecodeReferenceCandidates(const KtDArray<KtTimecodeFrame>& samples, float timecodeRate,
                              float frameRate) {
    // The label rate is the nearest whole number, so 29.97 counts in labels of 30.
    const int rate = int(std::floor(double(timecodeRate) + 0.5));
    std::set<KtFractionalTimecode> found;
    for (int i = 0; i < samples.count(); ++i) {
        KtFractionalTimecode ref;
        ref.timecode = samples[i].timecode;
        KtSetTimecodeRate(ref.timecode, rate);
        ref.fraction = 0.0f;
        KtTimecodeMapper mapper(timecodeRate, frameRate, ref, samples[i].frame);
        KtFractionalTimecode c = mapper.timecodeAt(1);
        const float hundredths = 100.0f * c.fraction;
        // Rounding up to hundredths merges candidates that differ by less. It can reach a full
        // 1.0: 0.995 becomes 99.5, then 100, then 1.0.
        c.fraction = float(std::ceil(double(hundredths)) / 100.0);
        found.insert(c);
    }
    KtDArray<KtFractionalTimecode> out;
    for (const KtFractionalTimecode& c : found)
        out.append(c);
    return out;
}

namespace {

// Unlike KtTimecodePartValid, this takes the rate from the caller and has no allowance for a rate
// of 0.
bool validAtRate(const KtTimecode& tc, int rate) {
    return tc.hour >= 0 && tc.hour <= 23 && tc.minute >= 0 && tc.minute <= 59 && tc.second >= 0 &&
           tc.second <= 59 && tc.frame >= 0 && tc.frame < rate;
}

// Mismatch counts of every candidate over the samples, without testing every candidate against
// every sample. Under the conditions checked below, a reference mapped to sample frame f gives the
// frame count g = n + floor(((f - 1)*A + u) / B), n the reference's frame count and u its fraction
// in units of 1/B with 0 <= u <= B (a fraction rounded up to hundredths can be a whole frame).
// Candidates in ascending order have ascending n, and equal n ascending u, so g never falls from
// one candidate to the next; g stays within one wrap of the day either way. A sample is then
// matched by the candidates whose g lies on its own frame count or a day either side: at most
// three runs of the candidate list, found by binary search and summed through a difference array.
// Returns false, leaving the counting to the caller, when the candidates do not meet the
// conditions; a sample frame too far from frame 1 is tested against every candidate on its own.
bool countMismatchesByRuns(const KtDArray<KtTimecodeFrame>& samples,
                           const KtDArray<KtFractionalTimecode>& candidates, float timecodeRate,
                           float frameRate, std::vector<int>& mismatches) {
    const int k = candidates.count();
    const ScaledRates s = scaledRates(timecodeRate, frameRate);
    // The bounds keep the arithmetic exact: a sample frame offset times a timecode rate of at most
    // 2^31 stays near 2^62, inside 64 bits, and a frame rate up to 2^24 converts to float without
    // loss.
    const int64_t limit = int64_t(1) << 31;
    if (k == 0 || s.frame <= 0 || s.frame > (1 << 24) || s.timecode < -limit || s.timecode > limit)
        return false;
    KtTimecode first;
    KtUnpackTimecode(candidates[0].timecode, first);
    const int rate = first.rate;
    if (rate < 1 || rate > KT_TIMECODE_MAX_RATE)
        return false;
    const int64_t day = int64_t(rate) * 86400;
    std::vector<int64_t> frames(static_cast<size_t>(k)), units(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
        KtTimecode tc;
        KtUnpackTimecode(candidates[i].timecode, tc);
        if (tc.rate != rate || !validAtRate(tc, rate) ||
            (i > 0 && candidates[i] < candidates[i - 1]))
            return false;
        frames[size_t(i)] = tc.toFrames(rate, false);
        units[size_t(i)] = fractionUnits(candidates[i].fraction, s.frame);
        if (units[size_t(i)] < 0 || units[size_t(i)] > s.frame)
            return false;
    }

    // A run of matching candidates is noted as +1 at its start and -1 just past its end, and the
    // final pass sums them. A run over candidates 1 and 2 adds at 1 and subtracts at 3, so the
    // sums read 0, 1, 1, 0. The extra slot takes the end of a run that reaches the last candidate.
    std::vector<int> runs(size_t(k) + 1, 0);
    for (int j = 0; j < samples.count(); ++j) {
        const KtTimecodeFrame& sample = samples[j];
        const int64_t offset = (int64_t(sample.frame) - 1) * s.timecode;
        const int64_t whole = floorDiv(offset, s.frame); // g is n + whole or n + whole + 1
        // Within this range, and with n inside the day, g lies from -day up to 2 * day - 1, which
        // is what makes the three values tried below enough.
        if (whole < -day || whole >= day) {
            int seen = sample.timecode;
            KtSetTimecodeRate(seen, 0);
            for (int i = 0; i < k; ++i) {
                const KtTimecodeMapper mapper(timecodeRate, frameRate, candidates[i], 1);
                int mapped = mapper.timecodeAt(sample.frame).timecode;
                KtSetTimecodeRate(mapped, 0);
                if (mapped == seen) {
                    ++runs[size_t(i)];
                    --runs[size_t(i) + 1];
                }
            }
            continue;
        }
        // The one frame count of the day that prints as the sample's timecode, if any.
        int seen = sample.timecode;
        KtSetTimecodeRate(seen, 0);
        KtTimecode tc;
        KtUnpackTimecode(seen, tc);
        // Mapped timecodes come out with fields valid at this rate, so such a sample matches no
        // candidate. Skipping it leaves it counted as a mismatch for all of them.
        if (!validAtRate(tc, rate))
            continue;
        const int target = tc.toFrames(rate, false);
        // Matches are decided on packed ints, so the fields must pack back to exactly the sample's
        // value.
        int printed;
        tc.rate = 0;
        tc.pack(printed);
        if (printed != seen)
            continue;
        auto countAt = [&](int i) {
            return frames[size_t(i)] + floorDiv(offset + units[size_t(i)], s.frame);
        };
        // First candidate whose frame count is at least (or above) the value.
        auto search = [&](int64_t value, bool above) {
            int lo = 0, hi = k;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                const int64_t g = countAt(mid);
                if (g < value || (above && g == value))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        };
        // The neighbours cover a wrap at midnight. At 30, a candidate at count 2591999 moved one
        // frame on has g = 2592000, which matches a sample of 00:00:00:00 through target + day.
        for (int64_t wanted : {target - day, int64_t(target), target + day}) {
            const int begin = search(wanted, false);
            const int end = search(wanted, true);
            if (begin < end) {
                ++runs[size_t(begin)];
                --runs[size_t(end)];
            }
        }
    }
    mismatches.assign(size_t(k), 0);
    int matches = 0;
    for (int i = 0; i < k; ++i) {
        matches += runs[size_t(i)];
        mismatches[size_t(i)] = samples.count() - matches;
    }
    return true;
}

} // namespace

KtDArray<int> KtCountReferenceMismatches(const KtDArray<KtTimecodeFrame>& samples,
                                         const KtDArray<KtFractionalTimecode>& candidates,
                                         float timecodeRate, float frameRate) {
    std::vector<int> mismatches;
    // When the shortcut declines, each candidate is tested against each sample, with the same
    // meaning but a cost of candidates times samples.
    if (!countMismatchesByRuns(samples, candidates, timecodeRate, frameRate, mismatches)) {
        mismatches.resize(size_t(candidates.count()));
        for (int i = 0; i < candidates.count(); ++i) {
            const KtTimecodeMapper mapper(timecodeRate, frameRate, candidates[i], 1);
            mismatches[size_t(i)] = KtCountTimecodeMismatches(samples, mapper);
        }
    }
    KtDArray<int> out;
    for (int count : mismatches)
        out.append(count);
    return out;
}

KtFractionalTimecode KtBestTimecodeReference(const KtDArray<KtTimecodeFrame>& samples,
                                             float timecodeRate, float frameRate) {
    const KtDArray<KtFractionalTimecode> candidates =
        KtTimecodeReferenceCandidates(samples, timecodeRate, frameRate);
    const KtDArray<int> mismatches =
        KtCountReferenceMismatches(samples, candidates, timecodeRate, frameRate);
    // With no samples there are no candidates, and this zero timecode with fraction 0 is what is
    // returned.
    KtFractionalTimecode best;
    int bestCount = 0;
    // Candidates come in ascending order, so an equal count always means a greater candidate.
    for (int i = 0; i < candidates.count(); ++i) {
        if (i == 0 || mismatches[i] <= bestCount) {
            best = candidates[i];
            bestCount = mismatches[i];
        }
    }
    return best;
}

int KtTimecodeAtFrame(const char* text, bool dropFrame, int textFrame, int frame, float* fraction,
                      float timecodeRate, float frameRate) {
    const float offset = (timecodeRate / frameRate) * float(frame - textFrame);
    // Floor, not truncation, so frames before textFrame work: an offset of -0.25 gives -1 whole
    // frame and a fraction of 0.75.
    const float whole = std::floor(offset);
    const int k = int(whole);
    KtTimecode tc;
    KtParseTimecode(text, tc, false); // a failed parse leaves the zeroed fields it did not reach
    // The rounded timecodeRate replaces any rate written in the text while the digits stay. If it
    // is not positive, the frame offset is not applied and the parsed digits are packed as they
    // are.
    const int rate = int(std::floor(double(timecodeRate) + 0.5));
    tc.rate = rate;
    if (rate > 0) {
        const int n = tc.toFrames(rate, dropFrame) + k;
        tc.setFromFrames(n, rate, dropFrame);
    }
    if (fraction)
        *fraction = offset - whole;
    int out;
    tc.pack(out);
    return out;
}

namespace {

struct FrameRateEntry {
    const char* name;
    float fps;
};

const FrameRateEntry* frameRateTable() {
    // The fractional rates are the whole rate divided by the single-precision 1.001.
    static const FrameRateEntry table[KT_FRAME_RATE_COUNT] = {
        {"23.976", 24.0f / 1.001f},
        {"24", 24.0f},
        {"25", 25.0f},
        {"29.97", 30.0f / 1.001f},
        {"29.97df", 30.0f / 1.001f},
        {"30", 30.0f},
        {"47.952", 48.0f / 1.001f},
        {"48", 48.0f},
        {"59.94", 60.0f / 1.001f},
        {"60", 60.0f},
    };
    return table;
}

const float kRateTolerance = 1e-4f;

} // namespace

// The reserved index and negative ones abort, while anything higher, such as the not-found index,
// gives an empty name. KtFrameRateValue follows the same rule with 0.
KtStr KtFrameRateName(int index) {
    if (index == KT_FRAME_RATE_RESERVED || index < 0)
        abort();
    if (index > KT_FRAME_RATE_RESERVED)
        return KtStr();
    return KtStr(frameRateTable()[index].name);
}

float KtFrameRateValue(int index) {
    if (index == KT_FRAME_RATE_RESERVED || index < 0)
        abort();
    if (index > KT_FRAME_RATE_RESERVED)
        return 0.0f;
    return frameRateTable()[index].fps;
}

void KtFrameRateInfo(float& fps, bool& dropFrame, int index) {
    fps = KtFrameRateValue(index);
    dropFrame = index == KT_FRAME_RATE_DROP_FRAME;
}

// Returns the entry within tolerance or, if exact is false, the last entry below fps, which is the
// nearest lower one because the table ascends. 27 finds 25 at index 2; a rate below 23.976 finds
// nothing either way.
int KtFindFrameRate(bool dropFrame, bool exact, float fps) {
    int result = KT_FRAME_RATE_NOT_FOUND;
    for (int i = 0; i < KT_FRAME_RATE_COUNT; ++i) {
        // Drop frame is only ever the 29.97df entry; without it that entry is skipped.
        if ((i == KT_FRAME_RATE_DROP_FRAME) != dropFrame)
            continue;
        const float value = KtFrameRateValue(i);
        if (std::fabs(value - fps) <= kRateTolerance)
            return i;
        if (fps > value)
            result = i;
    }
    return exact ? KT_FRAME_RATE_NOT_FOUND : result;
}

// An unlisted name gives the not-found index, which KtFrameRateValue accepts and turns into 0.
int KtFrameRateFromName(const KtStr& name) {
    for (int i = 0; i < KT_FRAME_RATE_COUNT; ++i) {
        if (name == frameRateTable()[i].name)
            return i;
    }
    return KT_FRAME_RATE_NOT_FOUND;
}

// A rate that matches an entry is returned as passed in, not replaced by the table's value. Others
// go up to the next entry: 26 gives 29.97, and 29.98 gives 30. Rates below the table give its
// first entry and rates above it give 60.
float KtSnapFrameRate(bool dropFrame, float fps) {
    if (KtFindFrameRate(dropFrame, true, fps) != KT_FRAME_RATE_NOT_FOUND)
        return fps;
    // Entry 3 holds the same value as the drop-frame entry, so any unmatched drop-frame rate
    // becomes 30 / 1.001.
    if (dropFrame)
        return KtFrameRateValue(3);
    if (fps > 60.0f && std::fabs(fps - 60.0f) > kRateTolerance)
        return 60.0f;
    const int i = KtFindFrameRate(false, false, fps);
    if (i == KT_FRAME_RATE_NOT_FOUND)
        return KtFrameRateValue(0);
    // The next rate up; the drop-frame entry is skipped.
    const int next = i == 3 ? 5 : i + 1;
    return KtFrameRateValue(next < KT_FRAME_RATE_COUNT ? next : KT_FRAME_RATE_COUNT - 1);
}
