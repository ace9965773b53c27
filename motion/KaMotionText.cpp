// The system-variable file header shared by both forms, and the text form: frame, value and
// motion-tag lines, the frame-reading loop with its order checks and the thinning rule.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

#include "math/KtTimecode.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "motion/KaMotionLimits.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"

namespace {

// Writes and reads the text form line by line, with writer and readers tied by a fixed layout:
// magic line, version, two counts, then per frame an id line, a tag or column-header line and one
// line per variable, and at last the motion tags. readTextBody takes the counts and hands over to
// _readFrames, which alternates between readFrame for frames to keep and a skip function for
// frames to drop; the same loop serves the binary form. Skipping must consume exactly what reading
// would, or the next frame starts in the wrong place. Errors collect in a message list that
// callers compare with an earlier mark.
const char kColumnHeader[] = "    Value      #   Description";

void skipChars(std::istream& in, int n) {
    in.ignore(n);
}

// Discards up to 80 characters through the line end.
void discardLine(std::istream& in) {
    // When no line end comes within 80 characters the remainder stays in the stream and becomes
    // the start of the next read.
    in.ignore(80, '\n');
}

// The characters a stream's number extraction takes for a float: sign, digits with one decimal
// point, and an exponent after mantissa digits. The stream stays at the first character not
// taken, with eofbit set when the input ended there.
size_t collectFloat(std::streambuf& sb, std::istream& in, char* text, size_t room) {
    // n counts characters taken, not characters stored, so a result of room or more tells the
    // caller that the text was cut. With room 128, up to 127 characters fit beside the terminator.
    size_t n = 0;
    auto put = [&](int c) {
        if (n + 1 < room)
            text[n] = char(c);
        ++n;
    };
    const int eof = std::char_traits<char>::eof();
    int c = sb.sgetc();
    if (c == '+' || c == '-') {
        put(c);
        c = sb.snextc();
    }
    bool mantissa = false, point = false, exponent = false;
    while (c != eof) {
        if (c >= '0' && c <= '9') {
            // Only digits before the exponent count as mantissa. An 'e' is accepted after such a
            // digit alone: "1.5e+3x" is taken up to the x, while ".e5" stops at the e and leaves a
            // lone point that fails to convert.
            mantissa = mantissa || !exponent;
            put(c);
        } else if (c == '.' && !point && !exponent) {
            point = true;
            put(c);
        } else if ((c == 'e' || c == 'E') && mantissa && !exponent) {
            exponent = true;
            put(c);
            c = sb.snextc();
            if (c == '+' || c == '-') {
                put(c);
                c = sb.snextc();
            }
            // c already holds the character after the exponent mark or its sign, so the advance at
            // the bottom of the loop must be passed over or a digit would be lost.
            continue;
        } else
            break;
        c = sb.snextc();
    }
    // Reading through the stream buffer bypasses the stream's own state, so the end of input has
    // to be recorded by hand.
    if (c == eof)
        in.setstate(std::ios::eofbit);
    text[std::min(n, room - 1)] = '\0';
    return n;
}

// in >> value for a float, with the same acceptance: from_chars gives the correctly rounded
// value; what it does not take (a leading '+', values that underflow) goes through strtof as the
// stream does, where an overflow fails.
bool readFloat(std::istream& in, float& value) {
    // The sentry skips leading white space, line ends included, and sets failbit itself when
    // nothing is left to read. On each failing path value keeps what it held.
    std::istream::sentry sentry(in);
    if (!sentry)
        return false;
    char text[128];
    const size_t n = collectFloat(*in.rdbuf(), in, text, sizeof text);
    if (n == 0 || n >= sizeof text) {
        in.setstate(std::ios::failbit);
        return false;
    }
    // from_chars takes a minus sign but no plus, so a plus is stepped over here; strtof below gets
    // the text whole.
    const char* begin = text[0] == '+' ? text + 1 : text;
    const char* end = text + n;
    float v = 0;
    const std::from_chars_result r = std::from_chars(begin, end, v);
    // The whole text must be used up. For "1e" from_chars stops after the 1, so the text goes on
    // to strtof, which stops there too, and the read fails.
    if (r.ec == std::errc() && r.ptr == end) {
        value = v;
        return true;
    }
    char* stop = nullptr;
    // A value too small for a float, such as 1e-50, is out of range for from_chars but comes back
    // from strtof as zero and is accepted. 1e50 comes back as infinity and is refused.
    v = std::strtof(text, &stop);
    if (stop == text || *stop != '\0' || std::isinf(v)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = v;
    return true;
}

// in >> value for an int.
bool readInt(std::istream& in, int& value) {
    // Takes decimal digits with one optional sign, whatever number base the stream is set to. A
    // value beyond int, such as 2147483648, sets failbit and leaves the output unchanged.
    std::istream::sentry sentry(in);
    if (!sentry)
        return false;
    std::streambuf& sb = *in.rdbuf();
    const int eof = std::char_traits<char>::eof();
    char text[32];
    size_t n = 0;
    int c = sb.sgetc();
    if (c == '+' || c == '-') {
        text[n++] = char(c);
        c = sb.snextc();
    }
    while (c != eof && c >= '0' && c <= '9') {
        if (n + 1 < sizeof text)
            text[n] = char(c);
        ++n;
        c = sb.snextc();
    }
    if (c == eof)
        in.setstate(std::ios::eofbit);
    const char* begin = text[0] == '+' ? text + 1 : text;
    int v = 0;
    // A number of 32 characters or more was not stored in full, so it is not converted; the length
    // test below then rejects it. No terminator is needed, as from_chars is given the end.
    const std::from_chars_result r =
        n < sizeof text ? std::from_chars(begin, text + n, v) : std::from_chars_result{text, {}};
    if (n == 0 || n >= sizeof text || r.ec != std::errc() || r.ptr != text + n) {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = v;
    return true;
}

// The carriage return counts as blank because a file with CRLF line ends leaves one on the line.
// Without this the rest of a frame line that has no timecode would not be empty and would be
// parsed as one.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

} // namespace

bool KaWriteMotionHeader(std::ostream& out, int form, KtMessageList* list) {
    out << (form == 1 ? KaMotionTextMagic : KaMotionBinaryMagic) << '\n';
    if (!out) {
        KtError(list, "Unable to write data file id.");
        return false;
    }
    // Fixed notation and left adjustment stay set for the body; only the precision is restored.
    const std::streamsize precision = out.precision(2);
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.setf(std::ios::left, std::ios::adjustfield);
    // Fixed notation with precision 2 gives two decimals, so a version of 1 would be written as
    // "v1.00". Readers skip one character for the v.
    out << 'v' << double(KaMotionFileVersion) << '\n';
    out.precision(precision);
    if (!out) {
        KtError(list, "Unable to write data file version.");
        return false;
    }
    return true;
}

namespace {

// Appends text left-adjusted in a field of width columns (wider text widens the field).
char* padRight(char* p, const char* text, const char* end, int width) {
    // Writes no terminator and checks no size: the buffer needs room for the longer of the text
    // and width. The returned pointer is the end of the field.
    const long n = long(end - text);
    memcpy(p, text, size_t(n));
    p += n;
    for (long i = n; i < width; ++i)
        *p++ = ' ';
    return p;
}

} // namespace

bool KaVar::write(std::ostream& out, int id, KtMessageList* list) const {
    // The value reader refuses "inf" and "nan": such a value is not written.
    if (!std::isfinite(this->value)) {
        KtError(list, "The value of system variable %d is not a finite number.", id);
        return false;
    }
    // "    %-9.8g" and " %-3d\n": to_chars in general notation with a precision gives the digits
    // printf's %g gives, without its cost.
    char number[64];
    char buf[96];
    // Eight significant digits are kept and trailing zeros dropped, so 0.1f, which is about
    // 0.10000000149, is written as 0.1. The field has 9 columns but grows for a longer number such
    // as -1.2345678e-38, which has 14 characters.
    const std::to_chars_result value = std::to_chars(
        number, number + sizeof number, double(this->value), std::chars_format::general, 8);
    memcpy(buf, "    ", 4);
    char* p = padRight(buf + 4, number, value.ptr, 9);
    out.write(buf, p - buf);
    if (!out) {
        KtError(list, "Unable to write system variable value.");
        return false;
    }
    // The id is padded to three columns after one blank, so variable 7 ends its line with " 7  ".
    // An id of 1000 just makes the line longer; the reader splits at white space, not at columns.
    const std::to_chars_result digits = std::to_chars(number, number + sizeof number, id);
    buf[0] = ' ';
    p = padRight(buf + 1, number, digits.ptr, 3);
    *p++ = '\n';
    out.write(buf, p - buf);
    if (!out) {
        KtError(list, "Unable to write system variable id.");
        return false;
    }
    return true;
}

bool KaFrame::writeText(std::ostream& out, const KaTagList* tags, KtMessageList* list) const {
    char buf[64];
    // The text before the id is exactly 19 characters long, the number that readText,
    // KaSkipTextFrame and KaReadTextFrameId skip without looking. Changing the wording means
    // changing all of them, and readPrediction too.
    snprintf(buf, sizeof buf, " Results for frame %-4d", _id);
    out << buf;
    if (!out) {
        KtError(list, "Unable to write frame number.");
        return false;
    }
    // Without a master timecode nothing but the padding of the id follows on this line; readText
    // trims that to an empty string and leaves the timecode absent.
    if (!_masterAbsent) {
        KtStr text;
        KtPackedTimecodeToStr(text, _masterTimecode, false);
        out << ' ' << text.charsOrEmpty();
        if (!out) {
            KtError(list, "Unable to write timecode.");
            return false;
        }
    }
    out << '\n';
    // The tags take the place of the column header, so a frame has one line here either way.
    // readText tells the two apart by comparing the line with kColumnHeader.
    if (tags && tags->count() > 0)
        out << KaTagsToString(*tags, true).charsOrEmpty() << '\n';
    else
        out << kColumnHeader << '\n';
    if (!out) {
        KtError(list, "Unable to write system variable header.");
        return false;
    }
    for (int i = 0; i < _values.count(); ++i) {
        if (!_values[i].write(out, i + 1, list)) {
            KtError(list, "Unable to write system variable.");
            return false;
        }
    }
    return true;
}

// Writes bare frames, with no file header or counts. Null entries are passed over, and each frame
// is followed by a blank line, which writeTextBody does not write.
bool KaWriteTextFrames(std::ostream& out, const KtArray<KaFrame*>& frames) {
    for (int i = 0; i < frames.count(); ++i) {
        if (!frames[i])
            continue;
        if (!frames[i]->writeText(out, frames[i]->tags(), &KtDefaultMessageList))
            return false;
        out << '\n';
        if (!out) {
            KtReportError("Unable to write frame.");
            return false;
        }
    }
    return true;
}

void KaWriteMotionTags(std::ostream& out, const KaMotionTags& tags) {
    for (const auto& tag : tags)
        out << tag.first.charsOrEmpty() << ": " << tag.second.charsOrEmpty() << '\n';
}

// Goes through the whole motion before a line is written and stops at the first value that the
// text form could not give back. A line break in a tag value would split the tag line and shift
// the variable lines behind it, and the value reader takes no infinity or NaN. The message counts
// variables from 1, as the file does.
bool KaMotion::checkTextForm(KtMessageList* list) const {
    for (const auto& f : _frames) {
        for (int i = 0; i < f->numSysVars(); ++i)
            if (!std::isfinite(f->value(i))) {
                KtError(list, "Frame %d: the value of system variable %d is not a finite number.",
                        f->id(), i + 1);
                return false;
            }
        const KaTagList* tags = f->tags();
        if (!tags)
            continue;
        for (int i = 0; i < tags->count(); ++i) {
            const KtStr& v = tags->at(i).value;
            if (v.isNull() || !strpbrk(v.chars(), "\r\n"))
                continue;
            KtError(list, "Frame %d: the value of tag \"%s\" holds a line break.", f->id(),
                    tags->at(i).name.charsOrEmpty());
            return false;
        }
    }
    return true;
}

// The order of the parts is the one readTextBody expects. The check is repeated here because write
// can be called on a stream without going through save.
bool KaMotion::writeTextBody(std::ostream& out, KtMessageList* list) const {
    if (!checkTextForm(list))
        return false;
    out << numFrames() << '\n';
    if (!out) {
        KtError(list, "Unable to write number of frames.");
        return false;
    }
    out << _numSysVars << '\n';
    if (!out) {
        KtError(list, "Unable to write number of system variables.");
        return false;
    }
    for (const auto& f : _frames) {
        if (!f->writeText(out, f->tags(), list) || !out) {
            KtError(list, "Unable to write frame.");
            return false;
        }
    }
    // Tag lines report no failure themselves; the state of the stream, returned below, carries it.
    KaWriteMotionTags(out, _tags);
    return bool(out);
}

bool KaReadMotionHeader(std::istream& in, float* version, int* form) {
    char line[81];
    in.getline(line, sizeof line);
    if (in.fail()) {
        KtReportError("Error reading file.");
        return false;
    }
    int f;
    // The whole line must match, so even a trailing blank or carriage return makes the id invalid.
    if (strcmp(line, KaMotionBinaryMagic) == 0)
        f = 2;
    else if (strcmp(line, KaMotionTextMagic) == 0)
        f = 1;
    else {
        KtReportError("Invalid datafile header id.");
        return false;
    }
    // Steps over the v in front of the version number.
    in.ignore(1);
    float v = 0;
    in >> v;
    // The binary body starts directly after the line end, so that one character has to go. In the
    // text form it can stay, as the extraction of the frame count skips white space.
    if (f == 2)
        in.ignore(1);
    // One test covers the skipped characters and the number, since failbit stays set until it is
    // cleared. Both outputs are optional and are written only after the version was accepted.
    if (in.fail()) {
        KtReportError("Unable to read datafile version number.");
        return false;
    }
    if (std::floor(v) != std::floor(KaMotionFileVersion)) {
        KtReportError("Unsupported datafile version %.2f.  Application uses version %.2f.",
                      double(v), double(KaMotionFileVersion));
        return false;
    }
    if (version)
        *version = v;
    if (form)
        *form = f;
    return true;
}

// Passes the counts on as they stand in the file, negative or huge ones included; readTextBody
// checks the ranges.
bool KaReadTextMotionCounts(std::istream& in, int* frames, int* sysVars) {
    int nf = 0, nv = 0;
    if (!(in >> nf)) {
        KtReportError("Unable to read number of frames.");
        return false;
    }
    if (!(in >> nv)) {
        KtReportError("Unable to read number of variables.");
        return false;
    }
    // The stream must stand at the start of the first frame line, because the frame reader skips
    // 19 characters by count.
    discardLine(in);
    if (frames)
        *frames = nf;
    if (sysVars)
        *sysVars = nv;
    return true;
}

bool KaVar::read(std::istream& in, int expectedId) {
    float v = 0;
    int id = 0;
    if (!readFloat(in, v) || !readInt(in, id)) {
        KtReportError("Error reading file");
        return false;
    }
    // A wrong id is reported but does not end the read: the value is still stored and the result
    // is true. Callers therefore have to look at the message list.
    if (id != expectedId)
        KtReportError("Invalid id for system variable %d.", expectedId);
    // An id that ends exactly at the end of input has already set eofbit, so this call sets
    // failbit and the line is refused. The written form has a line end there.
    discardLine(in);
    if (in.fail()) {
        KtReportError("Error reading file");
        return false;
    }
    value = v;
    return true;
}

// Parses the line just as read does, so both leave the stream at the same place, but does not
// compare the id.
bool KaVar::skip(std::istream& in) {
    float v;
    int id;
    if (!readFloat(in, v) || !readInt(in, id)) {
        KtReportError("Error reading file");
        return false;
    }
    discardLine(in);
    if (in.fail()) {
        KtReportError("Error reading file");
        return false;
    }
    return true;
}

// Replaces the contents of this frame with the next one in the stream, which must stand at the
// start of a frame line. After a failure the values, tags and master timecode are gone, though _id
// may already be the new one.
bool KaFrame::readText(std::istream& in, int sysVars) {
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark mark = list.mark();
    _values.resize(0);
    _masterAbsent = true;
    _masterTimecode = 0;
    // _tags is owned by the frame. Setting it to null after the delete keeps a later delete from
    // freeing it twice.
    auto fail = [this]() {
        _values.resize(0);
        _masterAbsent = true;
        delete _tags;
        _tags = nullptr;
        return false;
    };
    skipChars(in, 19);
    int id = 0;
    if (!(in >> id)) {
        KtReportError("Error reading file.");
        return fail();
    }
    if (id < 1 || id > KaMaxFrameId) {
        KtReportError("Invalid frame id %d.", id);
        return fail();
    }
    _id = id;
    std::string rest;
    if (!KtGetLineCapped(in, rest)) {
        KtReportError("Error reading file.");
        return fail();
    }
    rest = trimmed(rest);
    // What is left of the line after the id is either blank or the master timecode; text that does
    // not parse as a timecode fails the frame.
    if (!rest.empty()) {
        int packed = 0;
        if (!KtParseTimecode(rest.c_str(), packed, false)) {
            KtReportError("Unable to convert \"%s\" to timecode.", rest.c_str());
            return fail();
        }
        setMasterTimecode(packed);
    }
    std::string tagLine;
    if (!KtGetLineCapped(in, tagLine)) {
        KtReportError("Unexpected end of file encountered.");
        return fail();
    }
    delete _tags;
    _tags = nullptr;
    // The carriage return of a CRLF file must go first, or the column header would not match below
    // and would be parsed as tags.
    if (!tagLine.empty() && tagLine.back() == '\r')
        tagLine.pop_back();
    // The tags are taken as a C string: a zero byte would drop the rest of the line unseen.
    if (tagLine.find('\0') != std::string::npos) {
        KtReportError("The tag line of frame %d holds a zero byte.", id);
        return fail();
    }
    // An exact match with the column header means that the frame has no tags, and _tags stays
    // null.
    if (tagLine != kColumnHeader) {
        KtStr text(tagLine.c_str());
        KaParseTags(text, _tags, true, &list);
        if (list.errorSince(mark))
            return fail();
    }
    if (in.fail()) {
        KtReportError("Error reading file.");
        return fail();
    }
    // Has to come before the resize below, which would otherwise be given a negative size.
    if (sysVars < 0 || sysVars > KaMaxMotionSysVarCount) {
        KtReportError("Invalid number of system variables %d.", sysVars);
        return fail();
    }
    // The values grow as their lines are read: a count from a damaged file never sizes the
    // frame ahead of the data.
    _values.resize(std::min(sysVars, 4096));
    for (int i = 0; i < sysVars; ++i) {
        // The array doubles when it is full, up to the count: for 10000 variables it goes 4096,
        // 8192, 10000. It therefore ends at exactly sysVars entries.
        if (i == _values.count())
            _values.resize(std::min(sysVars, 2 * i));
        _values[i].value = 0.0f;
        const KtMessageMark before = list.mark();
        _values[i].read(in, i + 1);
        if (list.errorSince(before)) {
            if (i == 0)
                KtReportError("Unable to read first system variable.");
            else
                KtReportError("Unable to the read system variable after system variable id %d.", i);
            return fail();
        }
    }
    return true;
}

// Consumes one frame without storing it. The timecode, tags, frame id range and variable ids are
// not checked, but each value line still has to parse as a float and an int.
bool KaSkipTextFrame(std::istream& in, int sysVars) {
    skipChars(in, 19);
    int id;
    if (!(in >> id)) {
        KtReportError("Error reading file.");
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) {
        KtReportError("Error reading file.");
        return false;
    }
    if (!std::getline(in, line)) {
        KtReportError("Unexpected end of file encountered.");
        return false;
    }
    for (int i = 0; i < sysVars; ++i) {
        if (!KaVar::skip(in)) {
            if (i == 0)
                KtReportError("Unable to read first system variable.");
            else
                KtReportError("Unable to the read system variable after system variable id %d.", i);
            return false;
        }
    }
    return true;
}

// Returns the frame id and leaves the stream after the frame's last value line. Zero can stand for
// failure because frame ids start at 1. The value lines are dropped unparsed.
int KaReadTextFrameId(std::istream& in, int sysVars) {
    skipChars(in, 19);
    int id = 0;
    if (!(in >> id)) {
        KtReportError("Unable to read frame number.");
        return 0;
    }
    // The frame line and the tag line are read whole, as the frame reader reads them, so a long
    // tag line cannot shift the lines that follow; value lines keep their 80-character rule.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    for (int i = 0; i < sysVars && !in.fail(); ++i)
        discardLine(in);
    if (in.fail()) {
        KtReportError("File read error.");
        return 0;
    }
    return id;
}

// Reads tags until one cannot be read or has no key. Messages go to a scratch list, so the failed
// attempt that ends the loop does not count as an error of the file. A key that appears twice
// keeps its later value, and the caller's tags are replaced even when none were found.
void KaReadMotionTags(KaMotionTags& tags, std::istream& in) {
    KaMotionTags result;
    KtMessageList scratch;
    while (in) {
        KtStr key, value;
        bool simple = true;
        if (!KtReadTag(in, &key, &value, &simple, &scratch) || key.isNull())
            break;
        result[key] = value.isNull() ? KtStr("") : value;
    }
    tags = result;
}

// Reads one frame into slot index, either replacing the frame there or adding one at the end.
// index may be at most the number of frames held, since the frame before it is looked up. The
// frame is stored only after it was read without error and its order was checked.
bool KaMotion::readFrame(std::istream& in, int index, bool hasTimecode, int recordSize,
                         KtMessageList* list) {
    KtMessageList& messages = *KtListOrDefault(list);
    const KtMessageMark mark = messages.mark();
    auto frame = std::make_unique<KaFrame>();
    if (_form == 2)
        frame->readBinary(in, _numSysVars, hasTimecode, recordSize);
    else
        frame->readText(in, _numSysVars);
    if (messages.errorSince(mark)) {
        if (index == 0)
            messages.error("Unable to read first frame.");
        else
            messages.error("Unable to read frame.  Last successfully read frame was %d.",
                           _frames[index - 1]->id());
        return false;
    }
    // Ids must rise strictly: after frame 12, another 12 is a duplicate and 11 is out of order,
    // while 15 is fine, so gaps are allowed.
    if (index > 0) {
        const int previous = _frames[index - 1]->id();
        if (frame->id() == previous) {
            messages.error("Duplicate frame #%d in file.", frame->id());
            return false;
        }
        if (frame->id() < previous) {
            messages.error("Frame %d comes after frame %d.", frame->id(), previous);
            return false;
        }
    }
    if (index < int(_frames.size()))
        _frames[index] = std::move(frame);
    else
        _frames.push_back(std::move(frame));
    return true;
}

// Gives the file position, counted from 0, of the frame to keep after m frames were kept: m / (1 -
// skipFraction), rounded to nearest. With 0.25 the results for m = 1, 2, 3 are 1, 3, 4, so
// positions 0, 1, 3, 4 are kept and 2 is dropped. With 0 the result is m as long as a float holds
// it exactly, and nothing is dropped.
int KaThinnedPosition(int m, float skipFraction) {
    const float keep = 1.0f - skipFraction;
    // A fraction of 1 or more would divide by zero or turn negative. The largest int instead makes
    // the caller skip all that follows the first frame.
    if (keep <= 0.0f)
        return std::numeric_limits<int>::max();
    const float q = float(m) / keep;
    const double p = std::floor(double(q) + 0.5);
    // The limit is applied before the cast, because converting a double beyond the range of int is
    // undefined.
    return p > double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(p);
}

// frameCount must not be negative, as it is converted to size_t for the reserve; readTextBody
// refuses such counts beforehand. _form and _numSysVars must be set already, since they choose and
// size the frame reader. A read error or a cancel clears the motion.
bool KaMotion::_readFrames(std::istream& in, float skipFraction, int frameCount, bool hasTimecode,
                           int recordSize) {
    KtMessageList& list = KtDefaultMessageList;
    // The table grows as frames arrive; an untrusted count only bounds the loop.
    _frames.reserve(size_t(std::min(frameCount, 4096)));
    // kept is the number of frames stored and the index of the next one; consumed also counts
    // skipped frames and is what frameCount limits.
    int kept = 0;
    long long consumed = 0;
    while (consumed < frameCount) {
        if (!readFrame(in, kept, hasTimecode, recordSize, &list)) {
            clear();
            return false;
        }
        ++kept;
        ++consumed;
        // Input that ends between frames ends the loop without an error, so a file may hold fewer
        // frames than it announces. peek() takes nothing from the stream.
        if (in.peek() == std::char_traits<char>::eof())
            break;
        if (KtPollCancelQuietly(kept, KtEveryNthRecord(20))) {
            clear();
            return false;
        }
        // With skipFraction 0.5 and six frames, position 0 is read, next is 2 and one frame is
        // skipped; then position 2 is read, next is 4 and one is skipped. Positions 0, 2 and 4 are
        // kept.
        const long long next = KaThinnedPosition(kept, skipFraction);
        while (consumed < next && consumed < frameCount) {
            if (in.peek() == std::char_traits<char>::eof())
                break;
            const KtMessageMark mark = list.mark();
            if (_form == 2)
                KaSkipBinaryFrame(in, _numSysVars, hasTimecode, recordSize);
            else
                KaSkipTextFrame(in, _numSysVars);
            if (list.errorSince(mark)) {
                if (_form == 2) {
                    list.error("Unable to skip sample.");
                    clear();
                    return false;
                }
                list.error("Unable to skip frame.");
                clear();
                return false;
            }
            ++consumed;
        }
        if (in.peek() == std::char_traits<char>::eof())
            break;
    }
    computeAllSubframes();
    return true;
}

// Clears the motion before the counts are read, so a failure leaves no old frames behind. load
// shields its target by calling this on a temporary motion.
bool KaMotion::readTextBody(std::istream& in, float skipFraction) {
    KtMessageList& list = KtDefaultMessageList;
    const KtMessageMark mark = list.mark();
    clear();
    int frames = 0, sysVars = 0;
    if (!KaReadTextMotionCounts(in, &frames, &sysVars))
        return false;
    if (frames < 0) {
        KtReportError("Invalid frame count");
        return false;
    }
    if (sysVars < 0 || sysVars > KaMaxMotionSysVarCount) {
        KtReportError("Invalid number of system variables %d.", sysVars);
        return false;
    }
    // Both members must be set before _readFrames, where readFrame uses them to pick the text
    // reader and to know how many value lines a frame has.
    _numSysVars = sysVars;
    _form = 1;
    // The timecode flag and record size concern binary frames; the text branch of readFrame does
    // not use them.
    if (!_readFrames(in, skipFraction, frames, false, 0))
        return false;
    KaMotionTags tags;
    KaReadMotionTags(tags, in);
    _tags = tags;
    // Errors are counted from the start of the method, so one that was reported without stopping
    // the read still makes the result false.
    return !list.errorSince(mark);
}
