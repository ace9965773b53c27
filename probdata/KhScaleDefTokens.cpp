// Token reading of the scale definition and measured data files.
#include "probdata/KhScaleDefTokens.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "probdata/KhReadSection.h"
#include "toolkit/KtCompStream.h"

namespace {

typedef std::char_traits<char> Traits;

bool isBlank(int c) {
    return c != '\n' && std::isspace(static_cast<unsigned char>(c));
}

bool isSpace(int c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A double that rounds to a finite float: the float; otherwise false. Values just above the
// largest float that still round to it are accepted.
bool toFiniteFloat(double d, float* out) {
    const double limit = double(FLT_MAX) + std::ldexp(1.0, 103); // half a unit in the last place
    if (!std::isfinite(d) || std::fabs(d) >= limit)
        return false;
    if (std::fabs(d) > double(FLT_MAX))
        *out = d < 0 ? -FLT_MAX : FLT_MAX;
    else
        *out = static_cast<float>(d);
    return true;
}

} // namespace

void KhScaleReport(bool error, const std::string& text) {
    if (error)
        KtReportErrorStr(KtStr(text.c_str()));
    else
        KtReportWarningStr(KtStr(text.c_str()));
}

bool KhReadScaleFileHeader(std::istream& in, const char* magic, KtMessageList* list) {
    char line[81]; // 80 characters and the terminating zero
    in.getline(line, sizeof line);
    if (in.fail()) {
        list->error("Error reading file.");
        return false;
    }
    if (std::strncmp(line, magic, std::strlen(magic)) != 0) {
        list->error("Invalid datafile header id.");
        return false;
    }
    // The marker character ("v" as written) is skipped unread.
    in.get();
    double version = 0;
    in >> version;
    if (in.fail()) {
        list->error("Unable to read datafile version number.");
        return false;
    }
    if (std::floor(version) != 1.0) {
        list->error("Unsupported datafile version %.2f.  Application uses version %.2f.", version,
                    1.0);
        return false;
    }
    return true;
}

bool KhIsScaleFile(const char* path, const char* magic) {
    KtMessageList reasons;
    if (!KtCheckReadableCompressed(path, &reasons)) {
        KtReportError("Unable to open \"%s\".", path);
        return false;
    }
    KtCompIFStream in;
    in.open(path, &reasons);
    if (!in.is_open() || !in) {
        KtReportError("Couldn't open \"%s\".", path);
        return false;
    }
    return KhReadScaleFileHeader(in, magic, &reasons);
}

bool KhParseWholeInt(const KtStr& text, int* value) {
    if (text.isNull() || text.length() == 0)
        return false;
    const char* s = text.chars();
    const char* digits = (*s == '+' || *s == '-') ? s + 1 : s;
    if (*digits < '0' || *digits > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno == ERANGE || *end != '\0' || end != s + text.length() || v < INT_MIN || v > INT_MAX)
        return false;
    *value = int(v);
    return true;
}

int KhScaleTokens::_peek() {
    // The buffer is read directly: the stream's sentry on every character costs more than the
    // scan. The stream's state is kept as peek() would leave it.
    if (!_in.good())
        return _in.peek();
    int c = _in.rdbuf()->sgetc();
    if (c == Traits::eof())
        _in.setstate(std::ios::eofbit);
    return c;
}

int KhScaleTokens::_get() {
    if (!_in.good())
        return _in.get();
    int c = _in.rdbuf()->sbumpc();
    if (c == Traits::eof())
        _in.setstate(std::ios::eofbit | std::ios::failbit);
    return c;
}

bool KhScaleTokens::atToken() {
    for (;;) {
        int c = _peek();
        if (c == Traits::eof())
            return false;
        if (c == '#') {
            while ((c = _peek()) != Traits::eof() && c != '\n')
                _get();
        } else if (isSpace(c)) {
            _get();
        } else {
            return true;
        }
    }
}

int KhScaleTokens::skipBlanksOnLine() {
    int c;
    while ((c = _peek()) != Traits::eof() && isBlank(c))
        _get();
    if (c == '#') {
        while ((c = _peek()) != Traits::eof() && c != '\n')
            _get();
    }
    return c;
}

void KhScaleTokens::skipRestOfLine() {
    int c;
    while ((c = _get()) != Traits::eof() && c != '\n') {
    }
    // Reaching the end of the text is not a failure of the following reads' own making.
    if (_in.eof())
        _in.clear(std::ios::eofbit);
}

bool KhScaleTokens::_fail(const std::string& what) {
    // Later reads (a lenient reader goes on) start from a usable stream.
    _in.clear(_in.rdstate() & std::ios::eofbit);
    KhScaleError("Error reading " + what + ".");
    return false;
}

bool KhScaleTokens::readInt(int& value, const std::string& what) {
    if (!atToken())
        return _fail(what);
    int v = 0;
    _in >> v;
    if (_in.fail())
        return _fail(what);
    value = v;
    return true;
}

bool KhScaleTokens::readReal(float& value, const std::string& what) {
    if (!atToken())
        return _fail(what);
    double d = 0;
    float f = 0;
    if (!KhExtractDouble(_in, &d) || !toFiniteFloat(d, &f))
        return _fail(what);
    value = f;
    return true;
}

bool KhScaleTokens::readPoint(KtPoint& point, const std::string& what) {
    KtPoint p;
    if (!readReal(p.x, what) || !readReal(p.y, what) || !readReal(p.z, what))
        return false;
    point = p;
    return true;
}

bool KhScaleTokens::readString(KtStr& text, const std::string& what) {
    if (!atToken())
        return _fail(what);
    std::string s;
    int c = _peek();
    if (c == '"') {
        _get();
        for (;;) {
            c = _peek();
            if (c == Traits::eof() || c == '\n') {
                text = KtStr();
                KhScaleError("Hit end of line in string reading " + what);
                return false;
            }
            _get();
            if (c == '"')
                break;
            s += char(c);
        }
    } else {
        while ((c = _peek()) != Traits::eof() && !isSpace(c)) {
            _get();
            s += char(c);
        }
    }
    text = KtStr(s.data(), int(s.size()));
    return true;
}

bool KhScaleTokens::readNumber(ScaleFloat& number, const std::string& what, Star star) {
    number = ScaleFloat();
    if (!atToken())
        return _fail(what);
    int c = _peek();
    if (c == '*') {
        _get();
        if (star == kNoStar) {
            KhScaleError("Cannot specify an infinite value for " + what + ".");
            return false;
        }
        number.value =
            star == kLowerStar ? -KhScaleDefData::kUnbounded : KhScaleDefData::kUnbounded;
        return true;
    }
    if (c != '[') {
        float v = 0;
        if (!readReal(v, what))
            return false;
        number.value = v;
        return true;
    }
    _get();
    if (!atToken() || _peek() != 'm') {
        KtReportError("Invalid measured constant name.");
        return false;
    }
    _get();
    int id = 0;
    if (!readInt(id, "measured constant number"))
        return false;
    if (id <= 0) {
        KtReportError("Invalid measured constant %d.", id);
        return false;
    }
    ScaleFloat result;
    result.measuredId = id;
    if (atToken() && _peek() == '+') {
        _get();
        if (!readReal(result.offset, "measured constant offset"))
            return false;
    } else if (!readReal(result.value, "measured constant scale factor")) {
        return false;
    }
    if (!atToken() || _peek() != ']') {
        KtReportError("No ']' after measured constant specification.");
        return false;
    }
    _get();
    number = result;
    return true;
}
