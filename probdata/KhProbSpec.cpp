// Reading, writing and comparing problem specification files.
#include "probdata/KhProbSpec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "toolkit/KtCompStream.h"
#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtEnvPath.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"

const char* const KhProbSpec::kMagic = "Kyn Problem Specification File";

namespace {

const char* const kModelKey = "MODEL";
const char* const kProbDefKey = "PROBDEF";
const char* const kUnscaledModelsKey = "UNSCALEDMODELS";
const char* const kUnscaledBodyDefKey = "UNSCALEDBODYDEF";
const char* const kScaleDefKey = "SCALEDEF";
const char* const kLimitsKey = "LIMITS";
const char* const kSearchParametersKey = "SEARCHPARAMETERS";
const char* const kMatchKey = "Match";
const char* const kBodyIdWord = "BodyID";
const char* const kBodyNameWord = "BodyName";

const double kVersion = 1.0;

bool isKeyword(const KtStr& tag) {
    static const char* const keys[] = {
        kModelKey,    kProbDefKey, kUnscaledModelsKey,   kUnscaledBodyDefKey,
        kScaleDefKey, kLimitsKey,  kSearchParametersKey, kMatchKey};
    // The first character rules out most tags before the whole key is compared.
    const char first = tag.charsOrEmpty()[0];
    for (const char* key : keys)
        if (first == key[0] && tag == key)
            return true;
    return false;
}

// True when the text holds a zero byte: the bytes after it would be hidden from comparisons
// (which stop at the first zero byte) and yet be written out.
bool holdsZeroByte(const KtStr& text) {
    return !text.isNull() && int(std::strlen(text.chars())) != text.length();
}

// Calls `visit(tag, value)` for the lines of the file that follow the header and come before
// the user values, in file order: the member files and the match mode.
template <class Visit> bool visitMemberEntries(const KhProbSpec& spec, Visit visit) {
    const KtStr modelPath =
        spec.model.path.isNull() ? KtStr("") : KhAbbreviateDataPath(spec.model.path);
    if (!visit(KtStr(kModelKey), modelPath))
        return false;
    const struct {
        const char* key;
        const KtFileTimestamp* member;
    } members[] = {{kProbDefKey, &spec.probDef},
                   {kUnscaledBodyDefKey, &spec.unscaledBodyDef},
                   {kScaleDefKey, &spec.scaleDef},
                   {kLimitsKey, &spec.limits},
                   {kSearchParametersKey, &spec.searchParameters}};
    for (const auto& m : members)
        if (!m.member->path.isNull() && !visit(KtStr(m.key), KhAbbreviateDataPath(m.member->path)))
            return false;
    if (!spec.probDef.path.isNull() &&
        !visit(KtStr(kMatchKey),
               KtStr(spec.matchMode() == KhProbSpec::kMatchBodyName ? kBodyNameWord : kBodyIdWord)))
        return false;
    return true;
}

// Writes the line "tag: value" to a sink with put(text, size) and put(char); a line feed inside
// the value is written as a backslash that continues the value on the next line, which is how
// the tag reader joins it again. A value known to hold none is written as it stands.
template <class Sink>
void putEntryLine(Sink& out, const KtStr& tag, const KtStr& value, bool oneLine) {
    if (!tag.isNull())
        out.put(tag.chars(), size_t(tag.length()));
    out.put(": ", 2);
    if (oneLine) {
        out.put(value.chars(), size_t(value.length()));
        out.put('\n');
        return;
    }
    const char* text = value.chars();
    const char* end = text + value.length();
    while (text != end) {
        const char* lineFeed =
            static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        if (!lineFeed) {
            out.put(text, size_t(end - text));
            break;
        }
        out.put(text, size_t(lineFeed - text));
        out.put("\\\n", 2);
        text = lineFeed + 1;
    }
    out.put('\n');
}

// The same line appended to a string.
void appendEntryLine(std::string& out, const KtStr& tag, const KtStr& value) {
    struct StringSink {
        std::string& text;
        void put(const char* chars, size_t n) { text.append(chars, n); }
        void put(char c) { text += c; }
    } sink{out};
    putEntryLine(sink, tag, value, false);
}

bool isTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A tag the tag reader gives back as it stands in front of the ':': no ':', line break or zero
// byte, no white space at either end (the reader trims both), and no '#' first (a comment).
bool isPlainTag(const KtStr& tag) {
    const char* text = tag.chars();
    const size_t length = size_t(tag.length());
    if (length == 0 || isTagBlank(text[0]) || isTagBlank(text[length - 1]) || text[0] == '#')
        return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == ':' || c == '\n' || c == '\r' || c == '\0')
            return false;
    }
    return true;
}

// Lines up to this length are far below the tag reader's line cap.
const int kPlainLineLength = 1 << 20;

// Whether the tag reader takes the written line back as exactly this entry and nothing else.
// A plain tag with a one-line value that the toolkit's read-back rule accepts always does, and
// *oneLine is left as it is then; anything else (continued values, odd tags, very long lines)
// is written into `line` and read back through the tag reader from `is`, both reused from
// entry to entry, and *oneLine becomes false.
bool readsBack(const KtStr& tag, const KtStr& value, bool isUserValue, std::string& line,
               std::istringstream& is, bool* oneLine) {
    if (tag.isNull())
        return false;
    if (isUserValue && isKeyword(tag))
        return false;
    // A plain tag holds no zero byte, and neither does a value the rule accepts (nor a line
    // break).
    if (value.length() > 0 && tag.length() + value.length() < kPlainLineLength && isPlainTag(tag) &&
        !KtTagValueProblem(value, KtTagValuePlace::SimpleLine))
        return true;
    *oneLine = false;
    if (holdsZeroByte(tag) || holdsZeroByte(value))
        return false;
    line.clear();
    appendEntryLine(line, tag, value);
    is.clear();
    is.str(line);
    KtMessageList quiet;
    KtStr readTag, readValue;
    bool simple = false;
    if (!KtReadTag(is, &readTag, &readValue, &simple, &quiet) || !simple)
        return false;
    if (readTag != tag || readValue != value)
        return false;
    KtStr rest;
    return KtReadTag(is, &rest, &readValue, nullptr, &quiet) && rest.isNull();
}

// The member file a keyword stands for, with the compressed-variant rule of its time stamp.
struct MemberKey {
    const char* key;
    KtFileTimestamp KhProbSpec::*member;
    const char* duplicateMessage;
    bool tryCompressed;
};

const MemberKey kMemberKeys[] = {
    {kModelKey, &KhProbSpec::model, "There can only be one MODEL.", true},
    {kProbDefKey, &KhProbSpec::probDef, "There can only be one PROBDEF.", false},
    {kUnscaledBodyDefKey, &KhProbSpec::unscaledBodyDef, "There can only be one UNSCALEDBODYDEF.",
     false},
    {kUnscaledModelsKey, &KhProbSpec::unscaledBodyDef, "There can only be one UNSCALEDBODYDEF.",
     false},
    {kScaleDefKey, &KhProbSpec::scaleDef, "There can only be one SCALEDEF.", false},
    {kLimitsKey, &KhProbSpec::limits, "There can only be one LIMITS.", false},
    {kSearchParametersKey, &KhProbSpec::searchParameters, "There can only be one SEARCHPARAMETERS.",
     false},
};

// Whether a tag that begins with `first` may be a member key or "Match": the first characters
// of the keys, looked up in one table, rule out nearly every user value's tag.
bool mayBeReservedKey(char first) {
    static const struct Initials {
        bool of[256] = {};
        Initials() {
            for (const MemberKey& m : kMemberKeys)
                of[static_cast<unsigned char>(m.key[0])] = true;
            of[static_cast<unsigned char>(kMatchKey[0])] = true;
        }
    } initials;
    return initials.of[static_cast<unsigned char>(first)];
}

// About how many lines the rest of the stream holds, from what it can hand over without
// waiting (the whole rest of an in-memory text, a buffer's worth of a file): room for the user
// values is made for that many, and more as they come.
size_t expectedLines(std::istream& is) {
    const std::streamsize available = is.rdbuf() ? is.rdbuf()->in_avail() : 0;
    // A line of a user value takes at least a few bytes; the estimate stays within a bound.
    const std::streamsize kBytesPerLine = 16, kMostLines = std::streamsize(1) << 18;
    return available > 0 ? size_t(std::min(available / kBytesPerLine + 1, kMostLines)) : 0;
}

// The user values that are written (the non-empty ones), in file order, as checkEntries
// found them, and whether all of them are known to hold no line feed.
struct UserLines {
    std::vector<const KhProbSpec::UserValueMap::value_type*> entries;
    bool oneLine = true;
};

void reportUnwritable(const KtStr& tag, const KtStr& value, bool isUserValue, KtMessageList* list) {
    if (isUserValue)
        KtError(list, "The user value '%s' cannot be written to a problem specification file.",
                tag.chars() ? tag.chars() : "");
    else
        KtError(list, "The %s path '%s' cannot be written to a problem specification file.",
                tag.chars(), value.chars());
}

// Checks every line the writer makes, as checkWritable describes, and collects the user
// values to write into `users` unless it is null.
bool checkEntries(const KhProbSpec& spec, KtMessageList* list, UserLines* users) {
    // The path written is an abbreviated copy, which ends at a zero byte of the path.
    for (const MemberKey& m : kMemberKeys) {
        const KtStr& path = (spec.*(m.member)).path;
        if (holdsZeroByte(path)) {
            KtError(list, "The %s path '%s' cannot be written to a problem specification file.",
                    m.key, path.chars());
            return false;
        }
    }
    std::istringstream is;
    std::string line;
    bool oneLine = true;
    if (!visitMemberEntries(spec, [&](const KtStr& tag, const KtStr& value) {
            if (readsBack(tag, value, false, line, is, &oneLine))
                return true;
            reportUnwritable(tag, value, false, list);
            return false;
        }))
        return false;
    oneLine = true;
    if (users)
        users->entries.reserve(spec.userValues.size());
    for (const auto& kv : spec.userValues) {
        if (kv.second.length() == 0)
            continue;
        if (!readsBack(kv.first, kv.second, true, line, is, &oneLine)) {
            reportUnwritable(kv.first, kv.second, true, list);
            return false;
        }
        if (users)
            users->entries.push_back(&kv);
    }
    if (users)
        users->oneLine = oneLine;
    return true;
}

// Collects the text for a stream in one buffer of a fixed size, so that the stream is written
// in large pieces without the whole text being held.
class ChunkWriter {
public:
    // `expected` is about how much text will come; the buffer holds no more than that and at
    // most 64 KiB.
    ChunkWriter(std::ostream& os, size_t expected)
        : _os(os), _size(std::min(expected, kMaxSize)), _buffer(new char[_size]), _used(0) {}

    void put(const char* text, size_t count) {
        char* const to = _buffer.get() + _used;
        if (count <= 32 && count >= 4 && _size - _used >= 32) {
            // A short piece (a tag, a value) is copied as two overlapping blocks of fixed
            // size, which the compiler copies inline, instead of through a library call.
            copyShort(to, text, count);
            _used += count;
            return;
        }
        if (count > _size - _used) {
            drain();
            if (count >= _size) {
                _os.write(text, std::streamsize(count));
                return;
            }
        }
        std::memcpy(_buffer.get() + _used, text, count);
        _used += count;
    }
    void put(char c) {
        if (_used == _size)
            drain();
        _buffer[_used++] = c;
    }
    void drain() {
        if (_used > 0)
            _os.write(_buffer.get(), std::streamsize(_used));
        _used = 0;
    }
    void flush() {
        drain();
        _os.flush();
    }

private:
    static constexpr size_t kMaxSize = size_t(64) << 10;

    // Copies 4 to 32 bytes: the first and the last block of the largest fixed size that fits,
    // which together cover every byte.
    static void copyShort(char* to, const char* from, size_t count) {
        if (count >= 16) {
            std::memcpy(to, from, 16);
            std::memcpy(to + count - 16, from + count - 16, 16);
        } else if (count >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + count - 8, from + count - 8, 8);
        } else {
            std::memcpy(to, from, 4);
            std::memcpy(to + count - 4, from + count - 4, 4);
        }
    }

    std::ostream& _os;
    const size_t _size;
    std::unique_ptr<char[]> _buffer;
    size_t _used;
};

// Writes the lines after the header of contents that checkEntries accepted, with the user
// values it collected; each member line is flushed as soon as it is written, the rest at the
// end.
void writeEntryLines(std::ostream& os, const KhProbSpec& spec, const UserLines& users) {
    // Room for the member lines and for user lines of some 64 bytes each.
    ChunkWriter out(os, 1024 + 64 * users.entries.size());
    visitMemberEntries(spec, [&](const KtStr& tag, const KtStr& value) {
        putEntryLine(out, tag, value, false);
        out.flush();
        return true;
    });
    for (const auto* kv : users.entries)
        putEntryLine(out, kv->first, kv->second, users.oneLine);
    out.flush();
}

} // namespace

KtStr KhAbbreviateDataPath(const KtStr& path) {
    KtStr copy(path);
    if (!copy.isNull())
        copy.abbreviateEnvPath(KtDataDirVarName());
    return copy;
}

KtStr KhExpandPath(const KtStr& path) {
    KtStr copy(path);
    if (!copy.isNull())
        copy.expandEnvPath();
    return copy;
}

KhProbSpec::KhProbSpec() : _matchMode(kMatchBodyId) {}

bool KhProbSpec::operator==(const KhProbSpec& other) const {
    const KtFileTimestamp KhProbSpec::*members[] = {
        &KhProbSpec::model,    &KhProbSpec::probDef, &KhProbSpec::unscaledBodyDef,
        &KhProbSpec::scaleDef, &KhProbSpec::limits,  &KhProbSpec::searchParameters};
    for (auto member : members) {
        const KtFileTimestamp& a = this->*member;
        const KtFileTimestamp& b = other.*member;
        if (a.path != b.path || a.modTime != b.modTime)
            return false;
    }
    if (_matchMode != other._matchMode || userValues.size() != other.userValues.size())
        return false;
    auto a = userValues.begin();
    for (auto b = other.userValues.begin(); b != other.userValues.end(); ++a, ++b)
        if (a->first != b->first || a->second != b->second)
            return false;
    return true;
}

bool KhProbSpec::isEmpty() const {
    return model.path.isNull() && probDef.path.isNull() && unscaledBodyDef.path.isNull() &&
           scaleDef.path.isNull() && limits.path.isNull() && searchParameters.path.isNull();
}

void KhProbSpec::updateFileTimes() {
    if (!model.path.isNull())
        model.update(true);
    KtFileTimestamp* others[] = {&probDef, &unscaledBodyDef, &scaleDef, &limits, &searchParameters};
    for (KtFileTimestamp* member : others)
        if (!member->path.isNull())
            member->update(false);
}

void KhProbSpec::readFile(const char* path, KtMessageList* list) {
    list = KtListOrDefault(list);
    if (!KtCheckReadable(path, list))
        return;
    KtCompIFStream is;
    is.open(path, nullptr);
    if (!is.good()) {
        KtError(list, "Unable to open '%s'.", path);
        return;
    }
    read(is, list);
}

void KhProbSpec::read(std::istream& is, KtMessageList* list) {
    list = KtListOrDefault(list);
    KtFileTimestamp* members[] = {&model,    &probDef, &unscaledBodyDef,
                                  &scaleDef, &limits,  &searchParameters};
    for (KtFileTimestamp* member : members)
        *member = KtFileTimestamp();
    if (!readHeader(is, nullptr, list)) {
        KtError(list, "File is not a valid problem specification file.");
        return;
    }
    readEntries(is, list);
}

bool KhProbSpec::readHeader(std::istream& is, float* version, KtMessageList* list) {
    list = KtListOrDefault(list);
    const KtMessage* before = list->first();
    readMagic(is, list);
    if (list->first() != before)
        return false;
    readVersion(is, version, list);
    return list->first() == before;
}

bool KhProbSpec::readMagic(std::istream& is, KtMessageList* list) {
    list = KtListOrDefault(list);
    char line[80];
    is.getline(line, sizeof line);
    if (is.fail()) {
        KtError(list, "Unable to read from file.");
        return false;
    }
    KtStr text(line);
    if (text.compare(kMagic, int(strlen(kMagic))) != 0) {
        KtError(list, "Invalid datafile type.");
        return false;
    }
    return true;
}

bool KhProbSpec::readVersion(std::istream& is, float* version, KtMessageList* list) {
    list = KtListOrDefault(list);
    char marker = 0;
    is >> marker;
    if (is.fail()) {
        KtError(list, "Unable to read version identifier.");
        return false;
    }
    if (marker != 'v') {
        KtError(list, "Version identifier not found.");
        return false;
    }
    double value = 0;
    is >> value;
    if (is.fail()) {
        KtError(list, "Unable to read datafile version number.");
        return false;
    }
    is.ignore(80, '\n');
    if (!(value <= kVersion && std::floor(value) == kVersion)) {
        KtError(list, "Unsupported datafile version %.2f.  Application supports version %.2f.",
                value, kVersion);
        return false;
    }
    if (version)
        *version = float(value);
    return true;
}

void KhProbSpec::readEntries(std::istream& is, KtMessageList* list) {
    list = KtListOrDefault(list);
    bool matchSeen = false;
    // An empty MODEL value is how a specification without a model is written; it reads back
    // as no model, and a second MODEL line is still a duplicate.
    bool modelSeen = false;
    // The entries are read as views on the line; only the strings kept are made, each once
    // and in its place.
    KtTagView entry;
    // The user values are appended as they come and put in key order once, on every way out.
    // A written file holds them in key order, so that each costs one comparison with the one
    // before.
    KhProbSpec::UserValueMap::Appender users(userValues);
    users.reserve(userValues.size() + expectedLines(is));
    for (;;) {
        if (!KtReadTagView(is, &entry, &KtDefaultMessageList))
            return;
        if (entry.kind == KtTagView::End) {
            if (!probDef.path.isNull() && !matchSeen)
                KtError(list,
                        "There MUST ba a Match: identifier if there is a problem definition.");
            if (probDef.path.isNull() && matchSeen)
                KtError(list, "There MUST be a problem definition in order for there to be a "
                              "Match: identifier.");
            return;
        }
        if (entry.kind != KtTagView::Simple) {
            KtError(list, "Multi-line user values are not supported.");
            return;
        }
        // The tag ends before the line's first zero byte: only the value can hold one.
        const char* const tag = entry.tag;
        const int tagLength = int(entry.tagLength);
        if (entry.valueHoldsZeroByte) {
            KtError(list, "The line of '%s' holds a zero byte.", KtStr(tag, tagLength).chars());
            return;
        }
        const int valueLength = int(entry.valueLength);
        auto isKey = [&](const char* key) {
            return tagLength > 0 && tag[0] == key[0] && std::strlen(key) == size_t(tagLength) &&
                   std::memcmp(tag, key, size_t(tagLength)) == 0;
        };
        const MemberKey* memberKey = nullptr;
        bool isMatch = false;
        if (tagLength > 0 && mayBeReservedKey(tag[0])) {
            for (const MemberKey& m : kMemberKeys)
                if (isKey(m.key))
                    memberKey = &m;
            isMatch = !memberKey && isKey(kMatchKey);
        }
        if (memberKey) {
            KtFileTimestamp& member = this->*(memberKey->member);
            bool isModel = memberKey->member == &KhProbSpec::model;
            if (!member.path.isNull() || (isModel && modelSeen)) {
                KtError(list, "%s", memberKey->duplicateMessage);
                return;
            }
            if (isModel) {
                modelSeen = true;
                if (valueLength == 0)
                    continue;
            }
            member = KtFileTimestamp(KhExpandPath(KtStr(entry.value, valueLength)), 0);
            if (KtFileExists(member.path, memberKey->tryCompressed))
                member.update(memberKey->tryCompressed);
        } else if (isMatch) {
            if (matchSeen) {
                KtError(list, "Match: identifier found twice.");
                return;
            }
            const KtStr value(entry.value, valueLength);
            if (value.comparePrefix(kBodyIdWord) == 0) {
                _matchMode = kMatchBodyId;
            } else if (value.comparePrefix(kBodyNameWord) == 0) {
                _matchMode = kMatchBodyName;
            } else {
                KtError(list, "Invalid identifier after Match: encountered.");
                return;
            }
            matchSeen = true;
        } else {
            // The key and the value are made in the new entry itself, at their known lengths
            // (neither holds a zero byte).
            users.append(std::piecewise_construct,
                         std::forward_as_tuple(tag, tagLength, KtStr::knownLength),
                         std::forward_as_tuple(entry.value, valueLength, KtStr::knownLength));
        }
    }
}

bool KhProbSpec::checkWritable(KtMessageList* list) const {
    return checkEntries(*this, KtListOrDefault(list), nullptr);
}

bool KhProbSpec::writeFile(const char* path, KtMessageList* list) const {
    list = KtListOrDefault(list);
    if (!KtCheckWritable(path, list))
        return false;
    if (!checkWritable(list))
        return false;
    return KtSaveFile(path, list, {"Unable to open '%s'.", nullptr},
                      [this](std::ostream& os) { return write(os); });
}

bool KhProbSpec::write(std::ostream& os) const {
    UserLines users;
    if (!checkEntries(*this, &KtDefaultMessageList, &users))
        return false;
    KtWriteDataFileHeader(os, kMagic, float(kVersion));
    writeEntryLines(os, *this, users);
    return true;
}

bool KhProbSpec::writeEntries(std::ostream& os) const {
    UserLines users;
    if (!checkEntries(*this, &KtDefaultMessageList, &users))
        return false;
    writeEntryLines(os, *this, users);
    return true;
}
