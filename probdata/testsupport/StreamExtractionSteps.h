// The stream number helpers side by side with the stream extractions they stand for: a stream
// buffer that hands its text over in chunks (or without a get area) and logs where it was
// asked for more, and one step of a reading by either side, as text, so that the two can be
// compared to the bit and to the moment the buffer is asked.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "probdata/KhReadSection.h"
#include "toolkit/testsupport/ChunkStreamBuf.h"

// A chunked stream buffer (testsupport::ChunkStreamBuf) that also logs where characters were
// asked for and taken (an underflow repeated at the same position, which changes nothing, only
// once), so that two readers of the same text can be shown to ask for more at the same moments.
class LoggingChunkBuf : public testsupport::ChunkStreamBuf {
public:
    using ChunkStreamBuf::ChunkStreamBuf;
    const std::string& log() const { return _log; }

protected:
    int_type underflow() override {
        if (given() != _asked || _log.empty())
            _log += "u" + std::to_string(given()) + " ";
        _asked = given();
        return ChunkStreamBuf::underflow();
    }
    int_type uflow() override {
        if (chunk() == 0)
            _log += "f" + std::to_string(given()) + " ";
        return ChunkStreamBuf::uflow();
    }

private:
    size_t _asked = 0;
    std::string _log;
};

// Takes 1 to 4 numbers of the types `types` ('d' double, 'f' float, 'i' int) through a
// KhNumberWindow over `text`, padded so that the window has its room, and, when the window
// takes and converts them all, reads the same numbers with stream extractions: the values
// must be the same to the bit and the stream must stand where the window stands, also after
// the rest of the line is skipped. The window classifies `width` characters first and more
// as it needs them, which must make no difference. What differs, empty when nothing does;
// *taken tells whether the window took the numbers.
inline std::string windowAgainstStream(const std::string& text, const std::string& types,
                                       bool* taken, int width = 64) {
    *taken = false;
    const std::string padded = text + std::string(KhNumberWindow::kRoom, 'x');
    KhNumberWindow window(padded.data(), width);
    std::vector<KhNumberWindow::Number> numbers(types.size());
    if (!window.take(int(types.size()), numbers.data()))
        return window.position() == padded.data() ? "" : "a refused take moved the window";
    std::istringstream is(padded);
    for (size_t i = 0; i < types.size(); ++i) {
        // A number the window cannot convert exactly is left to the general way.
        char mine[64], theirs[64];
        bool read = false;
        if (types[i] == 'i') {
            int m = 0, t = 0;
            if (!KhNumberWindow::convert(numbers[i], &m))
                return "";
            read = bool(is >> t);
            std::snprintf(mine, sizeof mine, "%d", m);
            std::snprintf(theirs, sizeof theirs, "%d", t);
        } else {
            // A float or a double, compared to the bit in hexadecimal.
            const auto readReal = [&](auto m) {
                decltype(m) t = 0;
                if (!KhNumberWindow::convert(numbers[i], &m))
                    return false;
                read = bool(is >> t);
                std::snprintf(mine, sizeof mine, "%a", double(m));
                std::snprintf(theirs, sizeof theirs, "%a", double(t));
                return true;
            };
            if (!(types[i] == 'f' ? readReal(0.0f) : readReal(0.0)))
                return "";
        }
        if (!read || std::strcmp(mine, theirs) != 0)
            return "number " + std::to_string(i) + ": " + mine + " but the stream " +
                   (read ? theirs : "fails");
    }
    *taken = true;
    const long stands = long(window.position() - padded.data());
    if (long(is.tellg()) != stands)
        return "the window stands at " + std::to_string(stands) + ", the stream at " +
               std::to_string(long(is.tellg()));
    if (window.skipLine()) {
        is.ignore(64, '\n');
        if (long(is.tellg()) != long(window.position() - padded.data()))
            return "the rest of the line ends elsewhere";
    } else if (std::string(window.position(), padded.data() + 64).find('\n') != std::string::npos) {
        return "a line feed in the window was not found";
    }
    return "";
}

// One step of a sequence, by the helper or by the extraction it stands for: 'd' a double,
// 'f' a float, 'i' an int, 'w' white space, 'l' the rest of a line of at most 8 characters. The
// outcome as text: success, the value's bits (a double as the float it becomes, which is how every
// caller uses it) and the state.
inline std::string stepByHelper(std::istream& is, char step) {
    std::string out;
    char bits[64];
    if (step == 'd') {
        double d = 0;
        const bool ok = KhExtractDouble(is, &d);
        std::snprintf(bits, sizeof bits, "%a", double(float(d)));
        out = ok ? std::string("ok ") + bits : "no";
    } else if (step == 'f') {
        float f = 0;
        const bool ok = KhExtractFloat(is, &f);
        std::snprintf(bits, sizeof bits, "%a", double(f));
        out = ok ? std::string("ok ") + bits : "no";
    } else if (step == 'i') {
        int i = 0;
        const bool ok = KhExtractInt(is, &i);
        out = ok ? "ok " + std::to_string(i) : "no";
    } else if (step == 'l') {
        KhIgnoreLine(is, 8);
        out = "line";
    } else {
        KhSkipSpace(is);
        out = "ws";
    }
    return out + " state " + std::to_string(int(is.rdstate())) + "; ";
}

inline std::string stepByStream(std::istream& is, char step) {
    std::string out;
    char bits[64];
    if (step == 'd') {
        double d = 0;
        is >> d;
        std::snprintf(bits, sizeof bits, "%a", double(float(d)));
        out = !is.fail() ? std::string("ok ") + bits : "no";
    } else if (step == 'f') {
        float f = 0;
        is >> f;
        std::snprintf(bits, sizeof bits, "%a", double(f));
        out = !is.fail() ? std::string("ok ") + bits : "no";
    } else if (step == 'i') {
        int i = 0;
        is >> i;
        out = !is.fail() ? "ok " + std::to_string(i) : "no";
    } else if (step == 'l') {
        // Up to 8 characters and a line feed among them or right after them, taken one at a
        // time: the helper looks at the character after the eighth, which the stream's own
        // ignore(8, '\n') leaves alone.
        for (int n = 0; n <= 8; ++n) {
            const int c = is.peek();
            if (c == std::char_traits<char>::eof() || (n == 8 && c != '\n'))
                break;
            is.ignore(1);
            if (c == '\n')
                break;
        }
        out = "line";
    } else {
        is >> std::ws;
        out = "ws";
    }
    return out + " state " + std::to_string(int(is.rdstate())) + "; ";
}
