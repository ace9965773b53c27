// The "Kyn Graphic Mapping File": header check, body records, tagged sections, include
// resolution, and the writer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits.h>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtFileDescriptor.h"
#include "toolkit/KtIncludeChain.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"

const char* const KaGraphicMappingMagic = "Kyn Graphic Mapping File";

namespace {

bool newestIsError() {
    const KtMessage* m = KtDefaultMessageList.first();
    return m && m->isError();
}

KaUnlockedBodyMap* mapOf(Kt_DLListNode* node) {
    return *static_cast<KaUnlockedBodyMap**>(node->data);
}

// The mapping files being read with their includes resolved.
KtIncludeChain& includeChain() {
    static KtIncludeChain chain;
    return chain;
}

// A whole number at the start of a token, 0 when there is none.
int leadingInt(const std::string& token) {
    long v = std::strtol(token.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

void reportUnrecognized(const KtStr& tag, const char* tail) {
    KtStr text("Unrecognized key word \"");
    text += tag;
    text += "\"";
    text += tail;
    KtReportErrorStr(text);
}

// A stream buffer over another that can give back the line last taken from it: that line is
// served again before the rest. The tagged part of a mapping file is read through it, so that a
// bare "END" line can be looked for without taking the rest of the file into memory.
class LineReturnBuf : public std::streambuf {
public:
    explicit LineReturnBuf(std::streambuf* source) : _source(source) {}

    // Serves the line (and its line feed, when it had one) next, then whatever was still unread.
    void giveBack(const std::string& line, bool lineFeed) {
        std::string again = line;
        if (lineFeed)
            again.push_back('\n');
        if (_servingLine) {
            // The earlier given-back line may not be used up yet: its rest follows this one.
            again.append(gptr(), size_t(egptr() - gptr()));
        } else if (eback()) {
            _savedNext = gptr();
            _savedEnd = egptr();
        }
        _line = again;
        _servingLine = true;
        setg(&_line[0], &_line[0], &_line[0] + _line.size());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (_servingLine) {
            _servingLine = false;
            if (_savedNext < _savedEnd) {
                setg(_chunk, _savedNext, _savedEnd);
                _savedNext = _savedEnd = nullptr;
                return traits_type::to_int_type(*gptr());
            }
        }
        const std::streamsize n = _source->sgetn(_chunk, sizeof _chunk);
        if (n <= 0)
            return traits_type::eof();
        setg(_chunk, _chunk, _chunk + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::streambuf* _source;
    std::string _line;
    bool _servingLine = false;
    char* _savedNext = nullptr; // the unread part of the chunk while a line is served again
    char* _savedEnd = nullptr;
    char _chunk[4096];
};

// True when the next line that is neither blank nor a comment holds only "END"; otherwise that
// line is given back to be read again (blank and comment lines before it, which the tag reader
// skips, are dropped).
bool atBareEnd(std::istream& is, LineReturnBuf& buf) {
    std::string line;
    while (KtGetLineCapped(is, line)) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        size_t last = line.find_last_not_of(" \t\r");
        if (line.compare(first, last + 1 - first, "END") == 0)
            return true;
        buf.giveBack(line, true);
        return false;
    }
    // At the end, or a line beyond the cap: its start is given back as it was, for the tag
    // reader to meet the cap and report it.
    const bool overLong = !is.eof();
    is.clear();
    if (overLong)
        buf.giveBack(line, false);
    return false;
}

bool hasBlankOrTab(const KtStr& s) {
    return !s.isNull() && (s.findChar(' ') || s.findChar('\t'));
}

} // namespace

bool KaGraphicMapping::readHeader(std::istream& is) {
    std::string line;
    int c;
    bool gotLine = false;
    while ((c = is.get()) != EOF) {
        gotLine = true;
        if (c == '\n')
            break;
        line += char(c);
        if (line.size() > 80) {
            KtReportError("Error reading file.");
            return false;
        }
    }
    if (!gotLine) {
        KtReportError("Error reading file.");
        return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.compare(0, std::strlen(KaGraphicMappingMagic), KaGraphicMappingMagic) != 0) {
        KtReportError("Invalid datafile header id.");
        return false;
    }
    is.get();
    double version;
    if (!(is >> version)) {
        KtReportError("Unable to read datafile version number.");
        return false;
    }
    if (std::floor(version) != 1.0) {
        KtReportError("Unsupported datafile version %.2f.  Application uses version %.2f.", version,
                      1.0);
        return false;
    }
    return true;
}

void KaGraphicMapping::read(std::istream& is, bool resolve) {
    if (!is) {
        KtReportError("Unable to open file.");
        return;
    }
    if (!readHeader(is)) {
        KtReportError("Unable to validate datafile header.");
        KtReportError("Invalid datafile.");
        KtReportError("Unable to read file.");
        return;
    }
    clear();
    if (!(is >> numSysVars)) {
        KtReportError("Error reading number of variables\n");
        return;
    }
    int declared = numSysVars;
    int numBodies;
    if (!(is >> numBodies)) {
        KtReportError("Error reading number of bodies\n");
        return;
    }
    std::set<int> seen;
    int lastStored = 0;
    // The count is only a loop bound: nothing is sized by it, and a short file ends the loop.
    for (int b = 0; b < numBodies; ++b) {
        KaUnlockedBodyMap* map = KaUnlockedBodyMap::read(is);
        if (map && (map->bodyId() < 0 || map->bodyId() > KaMaxBodyId)) {
            KtReportError("Invalid body id %d.", map->bodyId());
            delete map;
            map = nullptr;
        }
        if (!map) {
            clear();
            KtReportError("Unable to read Body Map.  Last successfully read body map was for "
                          "body %d.",
                          lastStored);
            KtReportError("Unable to read file.");
            return;
        }
        if (!seen.insert(map->bodyId()).second) {
            KtReportError("The mapping for body %d is specified multiple times.", map->bodyId());
            delete map;
            return;
        }
        lastStored = map->bodyId();
        adoptBodyMap(map);
    }

    // The tagged part is read through a buffer that gives a line back, so that a bare "END"
    // line (the end mark of the combined model file, which has neither ':' nor '{') can be seen
    // before the tag reader.
    LineReturnBuf sectionBuf(is.rdbuf());
    std::istream sections(&sectionBuf);
    bool includeSeen = false;
    for (;;) {
        if (atBareEnd(sections, sectionBuf))
            break;
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(sections, &tag, &value, &simple, &KtDefaultMessageList))
            break;
        if (tag.isNull())
            break;
        KtISStream section(value.isNull() ? "" : value.chars());
        if (tag == "MATERIAL_TEXTURE_INDEX_MAPS" || tag == "BLEND_EFFECT_MAP") {
            if (includeSeen) {
                KtReportError("%s must be specified before IMPORT.", tag.chars());
                return;
            }
            KtMessageMark mark = KtDefaultMessageList.mark();
            if (tag == "MATERIAL_TEXTURE_INDEX_MAPS") {
                readTextureIndexMaps(section);
                if (KtDefaultMessageList.errorSince(mark)) {
                    KtReportError("Unable to read material texture index maps.");
                    return;
                }
            } else {
                readBlendEffectMap(section);
                if (KtDefaultMessageList.errorSince(mark)) {
                    KtReportError("Unable to blend effect map.");
                    return;
                }
            }
        } else if (tag == "INCLUDE") {
            includeSeen = true;
            KtMessageMark mark = KtDefaultMessageList.mark();
            readInclude(section);
            if (KtDefaultMessageList.errorSince(mark)) {
                KtReportError("Unable to read include.");
                return;
            }
        } else if (tag == "END") {
            break;
        } else {
            KtStr text("Invalid tag '");
            text += tag;
            text += "' in mapping file.";
            KtReportErrorStr(text);
            break;
        }
    }
    if (newestIsError()) {
        KtReportError("Unable to read file.");
        return;
    }
    updateNumSysVars();
    if (numSysVars != declared)
        KtReportWarning("Mapping file specifies %d variables, but actually uses %d variables.",
                        declared, numSysVars);
    if (resolve)
        resolveIncludes();
}

void KaGraphicMapping::readTextureIndexMaps(std::istream& is) {
    std::string a, b;
    while (is >> a && is >> b) {
        int material = leadingInt(a);
        int sysVar = leadingInt(b);
        if (material <= 0) {
            KtReportError("Invalid material id '%d' specified.", material);
            return;
        }
        if (sysVar <= 0) {
            KtReportError("Invalid sysvar id '%d' specified.", sysVar);
            return;
        }
        textureIndexMaps.append(KaTextureIndexMap{material, sysVar});
    }
}

void KaGraphicMapping::readBlendEffectMap(std::istream& is) {
    KtStr groupName;
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, &KtDefaultMessageList) || tag.isNull())
            return;
        if (tag.compareNoCase("SLIDER_GROUP") == 0) {
            if (!simple) {
                KtReportError("Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.");
                return;
            }
            if (hasBlankOrTab(value)) {
                KtReportError("Slider group names cannot contain spaces.");
                KtReportError("Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.");
            }
            groupName = value.isNull() ? KtStr("") : value;
        } else if (tag.compareNoCase("SLIDERS") == 0) {
            std::istringstream list(value.isNull() ? "" : value.chars());
            std::vector<KaSlider> sliders;
            for (;;) {
                std::string name;
                if (!(list >> name)) {
                    if (!list.eof()) {
                        KtReportError("Unable to read slider name from SLIDERS section.");
                        return;
                    }
                    break;
                }
                int id;
                if (!(list >> id)) {
                    KtReportError("Unable to read sysvar id from SLIDERS section.");
                    return;
                }
                if (id <= 0) {
                    KtReportError("Invalid sysvar id '%d' specified.", id);
                    return;
                }
                sliders.push_back(KaSlider{KtStr(name.c_str()), id});
            }
            std::vector<std::string> names;
            for (const KaSlider& s : sliders)
                names.push_back(s.name.chars());
            std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
                return std::strcmp(x.c_str(), y.c_str()) < 0;
            });
            for (size_t i = 1; i < names.size(); ++i)
                if (names[i] == names[i - 1]) {
                    KtStr text("Slider ");
                    text += names[i].c_str();
                    text += " appears multiple times with different mappings.";
                    KtReportErrorStr(text);
                    return;
                }
            if (groupName.isNull()) {
                KtReportError("No SLIDER_GROUP specified in BLEND_EFFECT_MAP section.");
                return;
            }
            sliderGroups.push_back(KaSliderGroup{groupName, sliders});
        } else {
            reportUnrecognized(tag, " in BLEND_EFFECT_MAP section.");
            return;
        }
    }
}

void KaGraphicMapping::readInclude(std::istream& is) {
    KaMappingInclude entry;
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(is, &tag, &value, &simple, &KtDefaultMessageList))
            return;
        if (tag.isNull())
            break;
        if (tag.compareNoCase("FILE_NAME") == 0) {
            entry.fileName = value.isNull() ? KtStr("") : value.expandedEnvPath();
        } else if (tag.compareNoCase("BODY_ID_OFFSET") == 0 ||
                   tag.compareNoCase("SYSTEM_VARIABLE_ID_OFFSET") == 0) {
            KtStr text = value.isNull() ? KtStr("") : value;
            int v;
            if (!text.readInt(&v, &KtDefaultMessageList)) {
                KtReportError("Invalid value for %s.", tag.chars());
                return;
            }
            if (tag.compareNoCase("BODY_ID_OFFSET") == 0)
                entry.bodyIdOffset = v;
            else
                entry.sysVarIdOffset = v;
        } else {
            reportUnrecognized(tag, ".");
            return;
        }
    }
    if (entry.fileName.isNull()) {
        KtReportError("No FILE_NAME specified.");
        return;
    }
    includes.append(new KaMappingInclude(entry));
}

void KaGraphicMapping::resolveIncludes() {
    if (includes.count() == 0)
        return;
    std::vector<std::unique_ptr<KaSubMapping>> subs;
    for (int i = 0; i < numIncludes(); ++i) {
        const KaMappingInclude* entry = includeAt(i);
        if (!entry)
            continue;
        std::unique_ptr<KaSubMapping> sub(new KaSubMapping);
        sub->mapping._readFileAt(entry->fileName, true);
        if (newestIsError()) {
            KtReportError("Unable to include sub-mapping.");
            return;
        }
        sub->bodyIdOffset = entry->bodyIdOffset;
        sub->sysVarIdOffset = entry->sysVarIdOffset;
        subs.push_back(std::move(sub));
    }
    for (const auto& sub : subs) {
        merge(sub->mapping, sub->bodyIdOffset, sub->sysVarIdOffset);
        if (newestIsError()) {
            KtReportError("Unable to include sub-mapping.");
            return;
        }
    }
    clearIncludes();
    updateNumSysVars();
}

bool KaGraphicMapping::readFile(const KtStr& path, bool resolve) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    // The file is read into a mapping of its own, which takes this one's place only when the
    // whole file (with its includes) was read: a failed read keeps the mapping as it was.
    try {
        KaGraphicMapping loaded;
        loaded._readFileAt(path, resolve);
        if (!KtDefaultMessageList.errorSince(mark))
            _swapContents(loaded);
    } catch (const std::bad_alloc&) {
        KtReportError("Insufficient memory.");
        KtReportError("Unable to read file '%s'.", path.isNull() ? "" : path.chars());
    }
    return !KtDefaultMessageList.errorSince(mark);
}

void KaGraphicMapping::_swapContents(KaGraphicMapping& other) noexcept {
    bodyMaps.swapWith(other.bodyMaps);
    bodyMapIndex.swapWith(other.bodyMapIndex);
    std::swap(numSysVars, other.numSysVars);
    sliderGroups.swap(other.sliderGroups);
    textureIndexMaps.swapWith(other.textureIndexMaps);
    includes.swapWith(other.includes);
}

void KaGraphicMapping::_readFileAt(const KtStr& path, bool resolve) {
    const char* name = path.isNull() ? "" : path.chars();
    const KtStr refusal =
        includeChain().refusal(name, {"The mapping file '%s' includes itself.",
                                      "Mapping includes are nested too deeply at '%s'."});
    if (!refusal.isNull()) {
        KtReportErrorStr(refusal);
        return;
    }
    KtCompIFStream is;
    KtMessageMark mark = KtDefaultMessageList.mark();
    is.refuseZeroBytes(); // a text file: a zero byte would cut a name short
    is.open(name, &KtDefaultMessageList);
    if (KtDefaultMessageList.errorSince(mark))
        return;
    if (!is.is_open() || !is) {
        KtReportError("Unable to open file '%s'.", name);
        return;
    }
    {
        KtIncludeChain::Entry reading(includeChain(), name);
        read(is, resolve);
    }
    if (newestIsError()) {
        KtReportError("Unable to read file '%s'.", name);
        return;
    }
    if (!is.finish() && newestIsError())
        KtReportError("Unable to read file '%s'.", name);
}

bool KaGraphicMapping::checkFile(const char* path) {
    // A named pipe, a device or a directory is refused unread, its reason before the open
    // failure; a missing or unreadable file gives the open failure alone.
    KtFileDescriptor descriptor(KtOpenRegularFile(path, &KtDefaultMessageList));
    FILE* file = descriptor.isOpen() ? fdopen(descriptor.get(), "r") : nullptr;
    if (file)
        descriptor.release();
    if (!file) {
        KtReportError("Unable to open file '%s'.", path);
        return false;
    }
    char line[32];
    bool ok = false;
    if (!std::fgets(line, 31, file)) {
        KtReportError("Unable to read file.");
    } else if (std::strncmp(line, KaGraphicMappingMagic, std::strlen(KaGraphicMappingMagic)) != 0) {
        KtReportError("Invalid datafile header id.");
    } else {
        // A first line longer than the buffer is taken up to its end first.
        while (!std::strchr(line, '\n') && std::fgets(line, 31, file)) {
        }
        float version;
        if (std::fgetc(file) == EOF || std::fscanf(file, "%f", &version) != 1) {
            KtReportError("Unable to read datafile version number.");
        } else if (std::floor(version) != 1.0f) {
            KtReportError("Unsupported datafile version %.2f.  Application uses version %.2f.",
                          double(version), 1.0);
        } else {
            ok = true;
        }
    }
    if (!ok) {
        KtReportError("Unable to validate datafile header.");
        KtReportError("Invalid datafile.");
    }
    std::fclose(file);
    return ok;
}

namespace {

// True when the map holds exactly one transform for each of the six degrees of freedom.
bool isComplete(const KaUnlockedBodyMap& map) {
    if (map.count() != 6)
        return false;
    bool seen[7] = {false, false, false, false, false, false, false};
    for (int i = 0; i < 6; ++i) {
        int code = map[i]->dofCode();
        if (seen[code])
            return false;
        seen[code] = true;
    }
    return true;
}

// True when a text written at `place` reads back as itself through the tag reader
// (KtTagValueProblem) and, unless allowBlanks, holds no blank or tab (the mapping's names
// are read as words).
bool readsBackAsValue(const KtStr& text, KtTagValuePlace place, bool allowBlanks) {
    if (KtTagValueProblem(text, place))
        return false;
    if (allowBlanks || text.isNull())
        return true;
    const char* s = text.chars();
    for (int i = 0; i < text.length(); ++i)
        if (s[i] == ' ' || s[i] == '\t')
            return false;
    return true;
}

// The first text of the mapping that would not read back, reported; true when there is none.
bool valuesReadBack(const KaGraphicMapping& m) {
    for (const KaSliderGroup& group : m.sliderGroups) {
        if (!readsBackAsValue(group.name, KtTagValuePlace::LineInBlock, false)) {
            KtReportError("The slider group name \"%s\" cannot be written.", group.name.chars());
            return false;
        }
        // Each slider is a line of the SLIDERS block that its name begins, so the name must
        // also read back at the start of a block line (not taken for the block's end or a
        // comment).
        for (const KaSlider& slider : group.sliders)
            if (slider.name.isNull() || slider.name.length() == 0 ||
                !readsBackAsValue(slider.name, KtTagValuePlace::WithinBlockLine, false) ||
                KtTagValueProblem(slider.name + " 1\n", KtTagValuePlace::BlockText)) {
                KtReportError("The slider name \"%s\" cannot be written.",
                              slider.name.isNull() ? "" : slider.name.chars());
                return false;
            }
    }
    for (int i = 0; i < m.numIncludes(); ++i) {
        const KaMappingInclude* inc = m.includeAt(i);
        if (inc && (inc->fileName.isNull() || inc->fileName.length() == 0 ||
                    !readsBackAsValue(inc->fileName, KtTagValuePlace::LineInBlock, true))) {
            KtReportError("The include file name \"%s\" cannot be written.",
                          inc->fileName.isNull() ? "" : inc->fileName.chars());
            return false;
        }
    }
    return true;
}

// The first constant or coefficient that is not a finite number (the body record reader
// refuses it), reported; true when there is none.
bool numbersReadBack(const KaGraphicMapping& m) {
    for (int b = 0; b < m.numBodyMaps(); ++b) {
        const KaUnlockedBodyMap& map = *m.bodyMapAt(b);
        for (int code = 1; code <= 6; ++code) {
            const KaUnlockedTransform* t = map.transformForDof(code);
            const KaSysVarComb* comb = t ? t->sysVarComb() : nullptr;
            if (!comb)
                continue;
            const char* what = std::isfinite(comb->constant()) ? nullptr : "constant";
            for (int k = 0; !what && k < comb->numTerms(); ++k)
                if (!std::isfinite(comb->termCoefficient(k)))
                    what = "coefficient";
            if (what) {
                KtReportError("The %s of the linear combination for transform #%d, body %d "
                              "cannot be written: it is not a finite number.",
                              what, code, map.bodyId());
                return false;
            }
        }
    }
    return true;
}

} // namespace

void KaGraphicMapping::writeBodyMap(std::ostream& os, const KaUnlockedBodyMap& map) {
    os << map.bodyId() << '\n';
    for (int i = 0; i < map.count(); ++i) {
        if (i)
            os << ' ';
        os << map[i]->dofCode();
    }
    os << '\n';
    for (int code = 1; code <= 6; ++code) {
        const KaUnlockedTransform* t = map.transformForDof(code);
        if (!t) {
            os << 0 << '\n';
            continue;
        }
        if (const KaSysVarComb* comb = t->sysVarComb()) {
            os << -(comb->numTerms() + 1) << ' ' << double(comb->constant()) << ' ';
            for (int k = 0; k < comb->numTerms(); ++k)
                os << comb->termId(k) << ' ' << double(comb->termCoefficient(k)) << ' ';
            os << '\n';
        } else {
            os << t->sysVarId() << '\n';
        }
    }
}

void KaGraphicMapping::write(std::ostream& os) const {
    // A map that does not hold one transform per degree of freedom cannot be written in this
    // format: nothing is written then, so that no file is produced that would not read back.
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next)
        if (!isComplete(*mapOf(n))) {
            KtReportError("The mapping for body %d does not hold one transformation for each "
                          "degree of freedom.",
                          mapOf(n)->bodyId());
            os.setstate(std::ios::failbit);
            return;
        }
    if (!valuesReadBack(*this) || !numbersReadBack(*this)) {
        os.setstate(std::ios::failbit);
        return;
    }
    char version[16];
    std::snprintf(version, sizeof version, "v%.1f", 1.0);
    os << KaGraphicMappingMagic << '\n' << version << '\n';
    os << numSysVars << '\n' << bodyMaps.count() << '\n';
    for (Kt_DLListNode* n = bodyMaps.head(); n; n = n->next)
        writeBodyMap(os, *mapOf(n));
    if (numTextureIndexMaps() != 0) {
        os << "MATERIAL_TEXTURE_INDEX_MAPS {\n";
        for (int i = 0; i < numTextureIndexMaps(); ++i)
            os << "  " << textureIndexMapAt(i).materialId << ' ' << textureIndexMapAt(i).sysVarId
               << '\n';
        os << "}\n";
    }
    for (const KaSliderGroup& group : sliderGroups) {
        os << "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: " << group.name << "\n  SLIDERS {\n";
        for (const KaSlider& s : group.sliders)
            os << "    " << s.name << ' ' << s.sysVarId << '\n';
        os << "  }\n}\n";
    }
    KtStr dataVar = KtDataDirVarName();
    for (int i = 0; i < numIncludes(); ++i) {
        const KaMappingInclude* inc = includeAt(i);
        if (!inc)
            continue;
        KtStr name = inc->fileName.isNull() ? KtStr("") : inc->fileName;
        if (!dataVar.isNull() && dataVar.length() != 0)
            name.abbreviateEnvPath(dataVar);
        os << "INCLUDE {\n  FILE_NAME: " << name << "\n  BODY_ID_OFFSET: " << inc->bodyIdOffset
           << '\n';
        if (inc->sysVarIdOffset != -1)
            os << "  SYSTEM_VARIABLE_ID_OFFSET: " << inc->sysVarIdOffset << '\n';
        os << "}\n";
    }
}

std::ostream& operator<<(std::ostream& os, const KaGraphicMapping& mapping) {
    mapping.write(os);
    return os;
}

void KaGraphicMapping::writeFile(const char* path) const {
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KtCheckWritable(path, &KtDefaultMessageList))
        return;
    // Nothing is opened for a mapping that cannot be written, so the old file stays.
    {
        KtOSStream discard;
        write(discard);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to write '%s'.", path);
            return;
        }
    }
    KtSaveFile(path, &KtDefaultMessageList, {"Unable to open '%s'.", "Unable to write '%s'."},
               [&](std::ostream& os) {
                   write(os);
                   return true;
               });
}
