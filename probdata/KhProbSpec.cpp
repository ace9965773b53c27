// Reading, writing and comparing problem specification files.
#include "probdata/KhProbSpec.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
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
    for (const char* key : keys)
        if (tag == key)
            return true;
    return false;
}

// True when the text holds a zero byte: the bytes after it would be hidden from comparisons
// (which stop at the first zero byte) and yet be written out.
bool holdsZeroByte(const KtStr& text) {
    return !text.isNull() && int(std::strlen(text.chars())) != text.length();
}

// One line of the file after the header: the tag and the value as the reader gives them back.
struct Entry {
    KtStr tag;
    KtStr value;
    bool isUserValue;
    bool flushAfter;
};

// The entries written after the header, in file order.
std::vector<Entry> entriesOf(const KhProbSpec& spec) {
    std::vector<Entry> entries;
    KtStr modelPath = spec.model.path.isNull() ? KtStr("") : KhAbbreviateDataPath(spec.model.path);
    entries.push_back({kModelKey, modelPath, false, true});
    const struct {
        const char* key;
        const KtFileTimestamp* member;
    } members[] = {{kProbDefKey, &spec.probDef},
                   {kUnscaledBodyDefKey, &spec.unscaledBodyDef},
                   {kScaleDefKey, &spec.scaleDef},
                   {kLimitsKey, &spec.limits},
                   {kSearchParametersKey, &spec.searchParameters}};
    for (const auto& m : members)
        if (!m.member->path.isNull())
            entries.push_back({m.key, KhAbbreviateDataPath(m.member->path), false, true});
    if (!spec.probDef.path.isNull())
        entries.push_back(
            {kMatchKey,
             spec.matchMode() == KhProbSpec::kMatchBodyName ? kBodyNameWord : kBodyIdWord, false,
             true});
    for (const auto& kv : spec.userValues)
        if (kv.second.length() > 0)
            entries.push_back({kv.first, kv.second, true, false});
    return entries;
}

// The line "tag: value"; a line feed inside the value is written as a backslash that continues
// the value on the next line, which is how the tag reader joins it again.
std::string entryLine(const Entry& entry) {
    std::string line;
    if (!entry.tag.isNull())
        line.append(entry.tag.chars(), size_t(entry.tag.length()));
    line += ": ";
    const char* text = entry.value.chars();
    for (int i = 0; i < entry.value.length(); ++i) {
        if (text[i] == '\n')
            line += '\\';
        line += text[i];
    }
    line += '\n';
    return line;
}

void writeEntry(std::ostream& os, const Entry& entry) {
    const std::string line = entryLine(entry);
    os.write(line.data(), std::streamsize(line.size()));
    if (entry.flushAfter)
        os.flush();
}

void writeEntryLines(std::ostream& os, const KhProbSpec& spec) {
    for (const Entry& entry : entriesOf(spec))
        writeEntry(os, entry);
    os.flush();
}

// Whether the tag reader takes the written line back as exactly this entry and nothing else.
// `is` is reused from entry to entry.
bool readsBack(const Entry& entry, std::istringstream& is) {
    if (entry.tag.isNull())
        return false;
    if (entry.isUserValue && isKeyword(entry.tag))
        return false;
    if (holdsZeroByte(entry.tag) || holdsZeroByte(entry.value))
        return false;
    is.clear();
    is.str(entryLine(entry));
    KtMessageList quiet;
    KtStr tag, value;
    bool simple = false;
    if (!KtReadTag(is, &tag, &value, &simple, &quiet) || !simple)
        return false;
    if (tag != entry.tag || value != entry.value)
        return false;
    KtStr rest;
    return KtReadTag(is, &rest, &value, nullptr, &quiet) && rest.isNull();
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
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, &KtDefaultMessageList))
            return;
        if (tag.isNull()) {
            if (!probDef.path.isNull() && !matchSeen)
                KtError(list,
                        "There MUST ba a Match: identifier if there is a problem definition.");
            if (probDef.path.isNull() && matchSeen)
                KtError(list, "There MUST be a problem definition in order for there to be a "
                              "Match: identifier.");
            return;
        }
        if (!simple) {
            KtError(list, "Multi-line user values are not supported.");
            return;
        }
        if (holdsZeroByte(tag) || holdsZeroByte(value)) {
            KtError(list, "The line of '%s' holds a zero byte.", tag.chars());
            return;
        }
        const MemberKey* memberKey = nullptr;
        for (const MemberKey& m : kMemberKeys)
            if (tag == m.key)
                memberKey = &m;
        if (memberKey) {
            KtFileTimestamp& member = this->*(memberKey->member);
            bool isModel = memberKey->member == &KhProbSpec::model;
            if (!member.path.isNull() || (isModel && modelSeen)) {
                KtError(list, "%s", memberKey->duplicateMessage);
                return;
            }
            if (isModel) {
                modelSeen = true;
                if (value.length() == 0)
                    continue;
            }
            member = KtFileTimestamp(KhExpandPath(value), 0);
            if (KtFileExists(member.path, memberKey->tryCompressed))
                member.update(memberKey->tryCompressed);
        } else if (tag == kMatchKey) {
            if (matchSeen) {
                KtError(list, "Match: identifier found twice.");
                return;
            }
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
            userValues[tag] = value;
        }
    }
}

bool KhProbSpec::checkWritable(KtMessageList* list) const {
    list = KtListOrDefault(list);
    // The path written is an abbreviated copy, which ends at a zero byte of the path.
    for (const MemberKey& m : kMemberKeys) {
        const KtStr& path = (this->*(m.member)).path;
        if (holdsZeroByte(path)) {
            KtError(list, "The %s path '%s' cannot be written to a problem specification file.",
                    m.key, path.chars());
            return false;
        }
    }
    std::istringstream is;
    for (const Entry& entry : entriesOf(*this)) {
        if (readsBack(entry, is))
            continue;
        if (entry.isUserValue)
            KtError(list, "The user value '%s' cannot be written to a problem specification file.",
                    entry.tag.chars() ? entry.tag.chars() : "");
        else
            KtError(list, "The %s path '%s' cannot be written to a problem specification file.",
                    entry.tag.chars(), entry.value.chars());
        return false;
    }
    return true;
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
    if (!checkWritable(&KtDefaultMessageList))
        return false;
    KtWriteDataFileHeader(os, kMagic, float(kVersion));
    // Checked once: the entries are the ones just checked.
    writeEntryLines(os, *this);
    return true;
}

bool KhProbSpec::writeEntries(std::ostream& os) const {
    if (!checkWritable(&KtDefaultMessageList))
        return false;
    writeEntryLines(os, *this);
    return true;
}
