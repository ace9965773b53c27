// The binary form of the system-variable file: two length-prefixed blocks (counts; timecode
// flag, record size and motion tags) and one fixed-size big-endian record per frame.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "math/KtTimecode.h"
#include "motion/KaMotion.h"
#include "motion/KaMotionFile.h"
#include "motion/KaMotionLimits.h"
#include "toolkit/KtMessageList.h"

namespace {

// Shifts make the bytes the same whatever the host's byte order: 258 is written as 0, 0, 1, 2.
void putInt(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

uint32_t getInt(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Sum over a frame's tags of name length + 1 + value length + 1.
size_t tagBytes(const KaTagList* tags) {
    // The ones are for the closing zero bytes: a name of 2 and a value of 3 characters take 3 + 4
    // = 7.
    size_t n = 0;
    if (tags)
        for (int i = 0; i < tags->count(); ++i)
            n += size_t(tags->at(i).name.length()) + 1 + size_t(tags->at(i).value.length()) + 1;
    return n;
}

// The checks of one record, storing into frame when it is not null.
bool parseRecord(const KaByteBuffer& buf, int sysVars, bool timecodeFlag, KaFrame* frame) {
    // pos walks the record: id, timecode when flagged, sysVars values, then an optional tag area.
    // It stays at or below size, so size - pos cannot wrap round. The checks run without a frame
    // too, so a skipped record is refused for the same reasons as one that is read.
    const size_t size = buf.size();
    const unsigned char* p = buf.data();
    if (size < 4) {
        KtReportError("Unable to read frame id.");
        return false;
    }
    // An id of 2^31 or more turns negative here and fails the test below.
    const int id = int(getInt(p));
    if (id < 1 || id > KaMaxFrameId) {
        KtReportError("Invalid frame id %d.", id);
        return false;
    }
    if (frame)
        frame->setId(id);
    size_t pos = 4;
    if (timecodeFlag) {
        if (pos >= size) {
            KtReportError("Unable to read existence of timecode.");
            return false;
        }
        // A zero byte means no timecode and the values follow at once; otherwise five single bytes
        // come first. The values thus start at byte 5 or at byte 10.
        if (p[pos++] != 0) {
            static const char* const parts[] = {"hour", "minute", "second", "frame", "frame_rate"};
            int fields[5];
            for (int i = 0; i < 5; ++i) {
                if (pos >= size) {
                    KtReportError("Unable to read timecode (%s).", parts[i]);
                    return false;
                }
                fields[i] = p[pos++];
            }
            // Fields beyond what a packed timecode holds would overflow the packing.
            if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59 ||
                fields[3] >= KT_TIMECODE_MAX_RATE || fields[4] > KT_TIMECODE_MAX_RATE) {
                KtReportError("Invalid timecode in frame %d.", id);
                return false;
            }
            if (frame) {
                KtTimecode tc;
                tc.hour = fields[0];
                tc.minute = fields[1];
                tc.second = fields[2];
                tc.frame = fields[3];
                tc.rate = fields[4];
                int packed = 0;
                tc.pack(packed);
                frame->setMasterTimecode(packed);
            }
        }
    }
    if (frame)
        frame->setNumSysVars(sysVars);
    for (int i = 0; i < sysVars; ++i) {
        if (size - pos < 4) {
            KtReportError("Unable to read sys var value.");
            return false;
        }
        if (frame) {
            // The bits go unchanged into the float, so no value is refused here, not even one that
            // is not finite.
            const uint32_t bits = getInt(p + pos);
            float v;
            memcpy(&v, &bits, 4);
            frame->setValueAt(i, v);
        }
        pos += 4;
    }
    // Fewer than two bytes left means a record that ends after its values; it is accepted without
    // tags.
    if (size - pos < 2)
        return true;
    const size_t length = (size_t(p[pos]) << 8) | p[pos + 1];
    pos += 2;
    if (size - pos < length)
        return true; // an area longer than the record: no tags, no message
    // The length includes the count byte, so even an area without tags has length 1, as
    // writeBinary stores it.
    if (length == 0) {
        KtReportError("Unable to read the number of tag values.");
        return false;
    }
    // end bounds each search for a closing zero, so a tag cannot run on into the padding. One tag
    // with a name of 2 and a value of 3 characters needs length 1 + 3 + 4 = 8.
    const size_t end = pos + length;
    const int count = p[pos++];
    for (int i = 0; i < count; ++i) {
        const unsigned char* z = static_cast<const unsigned char*>(memchr(p + pos, 0, end - pos));
        if (!z) {
            KtReportError("Unable to read the tag.");
            return false;
        }
        const std::string name(reinterpret_cast<const char*>(p + pos), size_t(z - (p + pos)));
        pos = size_t(z - p) + 1;
        z = static_cast<const unsigned char*>(memchr(p + pos, 0, end - pos));
        if (!z) {
            KtReportError("Unable to read the tag value.");
            return false;
        }
        const std::string value(reinterpret_cast<const char*>(p + pos), size_t(z - (p + pos)));
        pos = size_t(z - p) + 1;
        if (frame)
            KaSetTag(frame->tags(), KtStr(name.c_str()), KtStr(value.c_str()));
    }
    return true;
}

} // namespace

bool KaWriteBlock(std::ostream& out, const KaByteBuffer& buffer) {
    unsigned char len[4];
    // The prefix counts the data alone, not its own four bytes; an empty buffer is written as a
    // bare length of 0.
    putInt(len, uint32_t(buffer.size()));
    out.write(reinterpret_cast<const char*>(len), 4);
    if (!buffer.empty())
        out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(buffer.size()));
    return bool(out);
}

bool KaReadBytes(std::istream& in, KaByteBuffer& buffer, int n) {
    buffer.clear();
    if (n < 0) {
        KtReportError("Error reading %d bytes.", n);
        return false;
    }
    // Read in steps so that a length from a damaged file never allocates ahead of the data.
    const size_t step = size_t(1) << 20;
    size_t done = 0;
    while (done < size_t(n)) {
        const size_t chunk = std::min(step, size_t(n) - done);
        buffer.resize(done + chunk);
        in.read(reinterpret_cast<char*>(buffer.data() + done), std::streamsize(chunk));
        // A short read empties the buffer, so the caller is not left with part of the data.
        if (size_t(in.gcount()) != chunk) {
            buffer.clear();
            KtReportError("Error reading %d bytes.", n);
            return false;
        }
        done += chunk;
    }
    return true;
}

bool KaReadBlock(std::istream& in, KaByteBuffer& buffer) {
    unsigned char len[4];
    in.read(reinterpret_cast<char*>(len), 4);
    // No message here: the header readers below compare the list with a mark taken before the call
    // and report the end of file only if no error was added.
    if (in.gcount() != 4)
        return false;
    const uint32_t n = getInt(len);
    // KaReadBytes takes an int, so a larger length is refused before the conversion.
    if (n > uint32_t(INT32_MAX)) {
        KtReportError("Error reading %u bytes.", n);
        return false;
    }
    if (n == 0) {
        buffer.clear();
        return true;
    }
    return KaReadBytes(in, buffer, int(n));
}

bool KaReadBinaryMotionCounts(std::istream& in, int* frames, int* sysVars) {
    KaByteBuffer block;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KaReadBlock(in, block)) {
        if (!KtDefaultMessageList.errorSince(mark))
            KtReportError("Unexpected end of file.");
        return false;
    }
    if (block.size() < 4) {
        KtReportError("Unable to read number of frames.");
        return false;
    }
    if (block.size() < 8) {
        KtReportError("Unable to read number of system variables.");
        return false;
    }
    // The counts are passed on unchecked; readBinaryBody tests their range. Bytes after the first
    // eight are ignored.
    if (frames)
        *frames = int(getInt(block.data()));
    if (sysVars)
        *sysVars = int(getInt(block.data() + 4));
    return true;
}

bool KaReadBinaryInfo(std::istream& in, char* timecodeFlag, int* recordSize, KaMotionTags& tags) {
    KaByteBuffer block;
    const KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KaReadBlock(in, block)) {
        if (!KtDefaultMessageList.errorSince(mark))
            KtReportError("Unexpected end of file.");
        return false;
    }
    if (block.empty()) {
        KtReportError("Unable to read existence of timecode.");
        return false;
    }
    if (block.size() < 5) {
        KtReportError("Unable to read frame size.");
        return false;
    }
    if (timecodeFlag)
        *timecodeFlag = char(block[0]);
    if (recordSize)
        *recordSize = int(getInt(block.data() + 1));
    const unsigned char* text = block.data() + 5;
    // The tag text ends at the first zero byte after the five header bytes. Without one, tags is
    // left as it came in.
    const void* zero = memchr(text, 0, block.size() - 5);
    if (zero) {
        std::istringstream tagIn(
            std::string(reinterpret_cast<const char*>(text),
                        size_t(static_cast<const unsigned char*>(zero) - text)));
        KaReadMotionTags(tags, tagIn);
    }
    return true;
}

bool KaFrame::writeBinary(std::ostream& out, int recordSize, bool withTimecodeFlag) const {
    // The buffer starts as zeros, so whatever no field fills is zero padding.
    KaByteBuffer buf(size_t(recordSize > 0 ? recordSize : 0), 0);
    size_t pos = 0;
    // pos moves on even when a field has no room. After the first that does not fit, pos lies
    // beyond the end, so nothing later is written and the record keeps its size.
    auto room = [&](size_t n) { return pos + n <= buf.size(); };
    if (room(4))
        putInt(buf.data(), uint32_t(_id));
    pos = 4;
    if (withTimecodeFlag) {
        // A frame without timecode writes only the 0; one with a timecode writes 1 and five bytes
        // more.
        if (room(1))
            buf[pos] = _masterAbsent ? 0 : 1;
        ++pos;
        if (!_masterAbsent) {
            KtTimecode tc;
            KtUnpackTimecode(_masterTimecode, tc);
            const int fields[5] = {tc.hour, tc.minute, tc.second, tc.frame, tc.rate};
            for (int f : fields) {
                if (room(1))
                    buf[pos] = (unsigned char)f;
                ++pos;
            }
        }
    }
    // The reader takes the variable count from the file's header, so the frame must hold just that
    // many values for the tag area to be found.
    for (int i = 0; i < _values.count(); ++i) {
        uint32_t bits;
        memcpy(&bits, &_values[i].value, 4);
        if (room(4))
            putInt(buf.data() + pos, bits);
        pos += 4;
    }
    const size_t length = 1 + tagBytes(_tags);
    if (room(2)) {
        buf[pos] = (unsigned char)(length >> 8);
        buf[pos + 1] = (unsigned char)length;
    }
    pos += 2;
    if (room(1))
        buf[pos] = (unsigned char)(_tags ? _tags->count() : 0);
    ++pos;
    if (_tags) {
        for (int i = 0; i < _tags->count(); ++i) {
            for (const KtStr* s : {&_tags->at(i).name, &_tags->at(i).value}) {
                const size_t n = size_t(s->length()) + 1;
                if (room(n))
                    memcpy(buf.data() + pos, s->charsOrEmpty(), n);
                pos += n;
            }
        }
    }
    out.write(reinterpret_cast<const char*>(buf.data()), std::streamsize(buf.size()));
    return bool(out);
}

bool KaFrame::readBinary(std::istream& in, int sysVars, bool timecodeFlag, int recordSize) {
    // Old contents go before reading, and again after a failed parse, which may have stored part
    // of a record. The id is not put back.
    _values.resize(0);
    _masterAbsent = true;
    delete _tags;
    _tags = nullptr;
    KaByteBuffer buf;
    if (!KaReadBytes(in, buf, recordSize))
        return false;
    if (!parseRecord(buf, sysVars, timecodeFlag, this)) {
        _values.resize(0);
        _masterAbsent = true;
        delete _tags;
        _tags = nullptr;
        return false;
    }
    return true;
}

bool KaSkipBinaryFrame(std::istream& in, int sysVars, bool timecodeFlag, int recordSize) {
    // Reading the whole record moves the stream to the next one, just as readBinary does.
    KaByteBuffer buf;
    if (!KaReadBytes(in, buf, recordSize))
        return false;
    return parseRecord(buf, sysVars, timecodeFlag, nullptr);
}

// 0 marks a failure, as parseRecord accepts ids from 1 only; the id is returned without a range
// check. The stream moves on by the whole record.
int KaReadFrameId(std::istream& in, int recordSize) {
    KaByteBuffer buf;
    if (!KaReadBytes(in, buf, recordSize))
        return 0;
    if (buf.size() < 4) {
        KtReportError("Unable to read frame id.");
        return 0;
    }
    return int(getInt(buf.data()));
}

bool KaMotion::writeBinaryBody(std::ostream& out, KtMessageList* list) const {
    const bool withTimecode = hasTimecodeGroup(KtStr("master"));
    size_t largest = 0;
    for (const auto& f : _frames)
        largest = std::max(largest, tagBytes(f->tags()));
    // All records get the size the largest tag area needs: id, flag and timecode, values, 3 bytes
    // for tag length and count, then the tags and one more byte. 10 variables with a timecode and
    // at most 7 tag bytes give 4 + 6 + 40 + 3 + 8 = 61; without tags it is 53.
    const size_t record =
        4 + (withTimecode ? 6 : 0) + 4 * size_t(_numSysVars) + 3 + (largest > 0 ? largest + 1 : 0);
    unsigned char counts[8];
    putInt(counts, uint32_t(numFrames()));
    putInt(counts + 4, uint32_t(_numSysVars));
    KaWriteBlock(out, KaByteBuffer(counts, counts + 8));

    std::string text;
    // Each tag becomes a line such as FRAME_RATE:30.000000.
    for (const auto& tag : _tags) {
        text += tag.first.charsOrEmpty();
        text += ':';
        text += tag.second.charsOrEmpty();
        text += '\n';
    }
    // The last byte stays zero and ends the text; KaReadBinaryInfo needs it to find the tags.
    KaByteBuffer info(5 + text.size() + 1, 0);
    info[0] = withTimecode ? 1 : 0;
    putInt(info.data() + 1, uint32_t(record));
    memcpy(info.data() + 5, text.data(), text.size());
    KaWriteBlock(out, info);

    for (const auto& f : _frames) {
        if (!f->writeBinary(out, int(record), withTimecode)) {
            KtError(list, "Unable to write frame %d.", f->id());
            return false;
        }
    }
    return true;
}

bool KaMotion::readBinaryBody(std::istream& in, float skipFraction) {
    // The frames go first, so the old ones are lost after a failure; tags and form are replaced
    // only once the header has passed.
    clear();
    int frames = 0, sysVars = 0;
    if (!KaReadBinaryMotionCounts(in, &frames, &sysVars)) {
        KtReportError("Unable to read stats.");
        return false;
    }
    if (frames < 0 || sysVars < 0 || sysVars > KaMaxMotionSysVarCount) {
        KtReportError("Invalid counts %d and %d.", frames, sysVars);
        KtReportError("Unable to read stats.");
        return false;
    }
    _numSysVars = sysVars;
    char flag = 0;
    int record = 0;
    KaMotionTags tags;
    if (!KaReadBinaryInfo(in, &flag, &record, tags)) {
        KtReportError("Unable to read extra stats.");
        return false;
    }
    // The tag area may be missing, so the least size is id, flag byte and values: 10 variables
    // with the flag need 4 + 1 + 40 = 45.
    const long long minimum = 4 + (flag ? 1 : 0) + 4LL * sysVars;
    if (record < minimum) {
        KtReportError("Invalid frame size %d.", record);
        KtReportError("Unable to read extra stats.");
        return false;
    }
    _tags = tags;
    _form = 2;
    if (!_readFrames(in, skipFraction, frames, flag != 0, record))
        return false;
    return true;
}
