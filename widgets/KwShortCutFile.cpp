#include "widgets/KwShortCutFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/KtDataFileHeader.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtFileDescriptor.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtTagValueRule.h"
#include "widgets/KwShortCut.h"

namespace {

const char* const defaultFileId = "Kyn Short Cut File";
const double fileVersion = 1.00;
// The header line is read into a buffer of this many characters.
const size_t headerLineLimit = 80;

// The id a caller set, accepted besides the default one and written instead of it.
KtStr& secondFileId() {
    static KtStr id("");
    return id;
}

bool hasSecondId() {
    return secondFileId().length() > 0;
}

const char* writtenFileId() {
    return hasSecondId() ? secondFileId().chars() : defaultFileId;
}

// An input stream buffer over bytes held in memory (zero bytes included); it tells its read
// position, so that an entry can be traced back to its line.
class MemoryBuf : public std::streambuf {
public:
    MemoryBuf(const char* data, size_t size) {
        char* begin = const_cast<char*>(data);
        setg(begin, begin, begin + size);
    }

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (off != 0 || dir != std::ios_base::cur)
            return pos_type(off_type(-1));
        return pos_type(off_type(gptr() - eback()));
    }
};

// The line (counted from 1) on which the entry read from `offset` on begins: the first line
// there that is neither blank nor a comment.
int entryLine(const char* data, size_t size, size_t offset) {
    int line = 1 + int(std::count(data, data + std::min(offset, size), '\n'));
    bool lineStart = offset == 0 || data[offset - 1] == '\n';
    for (size_t i = offset; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            continue;
        } else if (c == '#' && lineStart) {
            // A comment runs to the end of its line.
            while (i + 1 < size && data[i + 1] != '\n')
                ++i;
        } else {
            break;
        }
    }
    return line;
}

// One block as read: the function and its key, collected before anything is applied.
struct Block {
    KtStr name;
    int nameLine = 0; // the FUNCTION line, counted within the block's text
    bool hasKey = false;
    KeySym key = 0;
    int modifiers = 0;
};

// Appends the text in double quotes, a double quote and a backslash protected by a backslash.
void appendQuoted(std::string& out, const char* text) {
    out += '"';
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    out += '"';
}

// Why a function name would not read back as the writer writes it (a phrase after "it"), or
// null when it does: the one rule of the reader and the writer.
const char* nameProblem(const KtStr& name) {
    std::string quoted;
    appendQuoted(quoted, name.charsOrEmpty());
    return KtTagValueProblem(KtStr(quoted.c_str()), KtTagValuePlace::LineInBlock);
}

bool startsWith(const char* line, size_t length, const char* id) {
    size_t n = std::strlen(id);
    return n <= length && std::memcmp(line, id, n) == 0;
}

// Checks the header at the front of the bytes; on success `pos` is the start of the line
// after the version line.
bool readHeader(const char* data, size_t size, size_t* pos, KtMessageList* list) {
    const char* end = data + size;
    const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', size));
    size_t lineLength = lineEnd ? size_t(lineEnd - data) : size;
    if (size == 0 || lineLength > headerLineLimit) {
        list->error("Error reading file.");
        return false;
    }
    if (!startsWith(data, lineLength, defaultFileId) &&
        !(hasSecondId() && startsWith(data, lineLength, secondFileId().chars()))) {
        list->error("Invalid datafile header id.");
        return false;
    }
    const char* p = lineEnd ? lineEnd + 1 : end;
    // The version marker ("v") is skipped unread.
    if (p != end)
        ++p;
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' ||
                        *p == '\f'))
        ++p;
    if (p != end && *p == '+')
        ++p;
    double version = 0;
    std::from_chars_result parsed = std::from_chars(p, end, version);
    if (p == end || parsed.ec != std::errc()) {
        list->error("Unable to read datafile version number.");
        return false;
    }
    if (!(std::floor(version) == std::floor(fileVersion))) {
        list->error("Unsupported datafile version %.2f.  Application uses version %.2f.", version,
                    fileVersion);
        return false;
    }
    const char* next = static_cast<const char*>(std::memchr(parsed.ptr, '\n', size_t(end - parsed.ptr)));
    *pos = next ? size_t(next + 1 - data) : size;
    return true;
}

// The modifier bit of a word, 0 for none of the three.
int modifierOfWord(const KtStr& word) {
    if (word.compareNoCase("SHIFT") == 0)
        return KwShiftModifier;
    if (word.compareNoCase("CONTROL") == 0)
        return KwControlModifier;
    if (word.compareNoCase("ALT") == 0)
        return KwAltModifier;
    return 0;
}

bool quotedValue(const KtStr& value, KtStr* out) {
    KtStr rest(value);
    KtMessageList quiet;
    return !rest.isNull() && rest.readQuoted(out, &quiet);
}

// The line of the text on which an entry begins (counted from 1).
using EntryVisitor = std::function<bool(const KtStr& tag, const KtStr& value, int line)>;

// Reads the entries of the text one by one and hands each to `each`; true when the end was
// reached without a syntax error and without `each` refusing an entry.
bool readEntries(const char* data, size_t size, KtMessageList* list, const EntryVisitor& each) {
    MemoryBuf buf(data, size);
    std::istream is(&buf);
    for (;;) {
        const std::streamoff at = is.tellg();
        KtStr tag, value;
        if (!KtReadTag(is, &tag, &value, nullptr, list))
            return false;
        if (tag.isNull())
            return true;
        if (!each(tag, value, entryLine(data, size, at < 0 ? 0 : size_t(at))))
            return false;
    }
}

bool readEntries(const KtStr& text, KtMessageList* list, const EntryVisitor& each) {
    return readEntries(text.charsOrEmpty(), size_t(text.length()), list, each);
}

// Adds the modifier a quoted word names; the two texts are the entry's own reports of a value
// that is no quoted word and of a word that names no modifier.
bool addModifier(const KtStr& value, int* modifiers, const char* notQuoted, const char* notKnown,
                 KtMessageList* list) {
    KtStr word;
    if (!quotedValue(value, &word)) {
        list->error("%s", notQuoted);
        return false;
    }
    int bit = modifierOfWord(word);
    if (!bit) {
        list->error("Unknown modifier \"%s\".", KtQuoteForMessage(word).chars());
        list->error("%s", notKnown);
        return false;
    }
    *modifiers |= bit;
    return true;
}

bool readModifiers(const KtStr& text, int* modifiers, KtMessageList* list) {
    return readEntries(text, list, [modifiers, list](const KtStr& tag, const KtStr& value, int) {
        if (tag.compareNoCase("KEY") != 0) {
            list->error("Invalid keyword \"%s\".", KtQuoteForMessage(tag).chars());
            return false;
        }
        return addModifier(value, modifiers, "Unable to read value for KEY.",
                           "Unable to read MODIFIER.\n", list);
    });
}

bool readBlock(const KtStr& text, Block* block, KtMessageList* list) {
    bool read = readEntries(text, list, [block, list](const KtStr& tag, const KtStr& value,
                                                      int line) {
        if (tag.compareNoCase("FUNCTION") == 0) {
            if (!quotedValue(value, &block->name)) {
                list->error("Unable to read value for FUNCTION.");
                return false;
            }
            block->nameLine = line;
        } else if (tag.compareNoCase("KEY") == 0) {
            KtStr name;
            if (!quotedValue(value, &name)) {
                list->error("Unable to read value for KEY.");
                return false;
            }
            if (!KwKeysymFromDisplayName(name.chars(), &block->key)) {
                list->error("Invalid value for KEY in SHORT_CUT section.");
                return false;
            }
            block->hasKey = true;
        } else if (tag.compareNoCase("MODIFIER") == 0) {
            if (!addModifier(value, &block->modifiers, "Unable to read value for MODIFIER.",
                             "Unable to read MODIFIER.", list))
                return false;
        } else if (tag.compareNoCase("MODIFIERS") == 0) {
            if (!readModifiers(value, &block->modifiers, list)) {
                list->error("Unable to read MODIFIERS section.");
                return false;
            }
        } else {
            list->error("Invalid keyword \"%s\".", KtQuoteForMessage(tag).chars());
            return false;
        }
        return true;
    });
    if (!read)
        return false;
    if (block->name.isNull() || block->name.length() == 0) {
        list->error("No FUNCTION specified in SHORT_CUT section.");
        return false;
    }
    if (!block->hasKey)
        block->modifiers = 0;
    return true;
}

// Applies the blocks in file order. The functions are found by name, and the short-cuts that
// hold a key by key and modifiers, through indexes made once, so that a long file costs no
// pass over the table per block.
class BlockApplier {
public:
    BlockApplier() : _table(KwShortCutTable()) {
        for (int i = 0; i < _table.count(); ++i) {
            _byName.emplace(_table[i].functionName.charsOrEmpty(), i);
            if (!_table[i].none)
                _byKey[{_table[i].key, _table[i].modifiers}].push_back(i);
        }
    }

    void apply(const Block& block) {
        int at = indexOf(block.name);
        if (at < 0) {
            KtStr alias = KwShortCutAliasOf(block.name);
            if (!alias.isNull())
                at = indexOf(alias);
        }
        if (at < 0) {
            KwAddExtraShortCutFunction(block.name.chars());
            at = _table.count() - 1;
            if (at < 0 || _table[at].functionName != block.name)
                return;
            _byName.emplace(block.name.chars(), at);
        }
        const KwWidgetShortCut& found = _table[at];
        bool sameKey = found.none ? !block.hasKey : block.hasKey && found.key == block.key;
        if (found.functionName == block.name && sameKey && found.modifiers == block.modifiers)
            return;
        if (block.hasKey) {
            // Every short-cut on the same key (upper-cased) and modifiers loses it; the index
            // may still list one whose key changed since, which is passed over.
            auto holders = _byKey.find({KwUpperKeysym(block.key), block.modifiers});
            if (holders != _byKey.end()) {
                for (int i : holders->second) {
                    KwWidgetShortCut& s = _table[i];
                    if (!s.none && s.key == holders->first.first &&
                        s.modifiers == holders->first.second) {
                        s.none = true;
                        s.modifiers = 0;
                    }
                }
                holders->second.clear();
            }
        }
        KwWidgetShortCut& target = _table[at];
        target.none = !block.hasKey;
        target.key = block.hasKey ? block.key : 0;
        target.modifiers = block.hasKey ? block.modifiers : 0;
        if (block.hasKey)
            _byKey[{target.key, target.modifiers}].push_back(at);
    }

private:
    int indexOf(const KtStr& name) const {
        auto it = _byName.find(name.charsOrEmpty());
        return it == _byName.end() ? -1 : it->second;
    }

    KtDArray<KwWidgetShortCut>& _table;
    // The first function of each name (names are unique in the table).
    std::unordered_map<std::string, int> _byName;
    std::map<std::pair<KeySym, int>, std::vector<int>> _byKey;
};

// Reads the blocks after the header, whose lines come after `linesBefore` lines of the file; true
// when the end was reached without an error. A function name that the writer could not write
// back is refused with its line, so that a loaded table always saves.
bool readBlocks(const char* data, size_t size, int linesBefore, const char* path,
                std::vector<Block>* blocks, KtMessageList* list) {
    return readEntries(data, size, list, [=](const KtStr& tag, const KtStr& value, int line) {
        if (tag.compareNoCase("SHORT_CUT") != 0) {
            list->error("Invalid keyword \"%s\".", KtQuoteForMessage(tag).chars());
            return false;
        }
        Block block;
        bool read = readBlock(value, &block, list);
        if (read) {
            if (const char* why = nameProblem(block.name)) {
                // The block's text starts on the line after its "SHORT_CUT {" line.
                list->error("Line %d of \"%s\" names a short cut function that cannot be saved: "
                            "it %s.",
                            linesBefore + line + block.nameLine, path, why);
                read = false;
            }
        }
        if (!read) {
            list->error("Unable to read SHORT_CUT section.");
            return false;
        }
        blocks->push_back(block);
        return true;
    });
}

// Reads the whole file, never waiting on a named pipe: only a regular file is read (the reason
// for refusing anything else goes onto the list).
bool readFileBytes(const char* path, std::string* bytes, KtMessageList* list) {
    KtFileDescriptor file(KtOpenRegularFile(path, list));
    return file.isOpen() && KtReadAll(file.get(), bytes);
}

const char* const modifierWords[] = {"Shift", "Control", "Alt"};
const int modifierBits[] = {KwShiftModifier, KwControlModifier, KwAltModifier};

// The blocks of the whole table; false (with the reason on the list) when a function name
// would not read back as it was written or a key has no name.
bool formatBlocks(std::string& out, KtMessageList* list) {
    const KtDArray<KwWidgetShortCut>& table = KwShortCutTable();
    for (int i = 0; i < table.count(); ++i) {
        const KwShortCut& s = table[i];
        std::string name;
        appendQuoted(name, s.functionName.charsOrEmpty());
        if (const char* why = nameProblem(s.functionName)) {
            list->error("The short cut function name \"%s\" cannot be written: it %s.",
                        KtQuoteForMessage(s.functionName).chars(), why);
            return false;
        }
        // A key outside the table and the letters would be written by its digits, which no
        // reader takes: the whole file would then fail to load.
        if (!s.none && KwKeyEventName(s.key).isNull()) {
            list->error("The key of the short cut function \"%s\" has no name and cannot be written.",
                        KtQuoteForMessage(s.functionName).chars());
            return false;
        }
        out += "SHORT_CUT {\n  FUNCTION: ";
        out += name;
        out += '\n';
        if (!s.none) {
            out += "  KEY: ";
            appendQuoted(out, KwKeyDisplayName(s.key, true).chars());
            out += '\n';
            int count = 0;
            for (int bit : modifierBits)
                count += (s.modifiers & bit) ? 1 : 0;
            if (count == 1) {
                for (int m = 0; m < 3; ++m)
                    if (s.modifiers & modifierBits[m]) {
                        out += "  MODIFIER: \"";
                        out += modifierWords[m];
                        out += "\"\n";
                    }
            } else if (count > 1) {
                out += "  MODIFIERS {\n";
                for (int m = 0; m < 3; ++m)
                    if (s.modifiers & modifierBits[m]) {
                        out += "    KEY: \"";
                        out += modifierWords[m];
                        out += "\"\n";
                    }
                out += "  }\n";
            }
        }
        out += "}\n";
    }
    return true;
}

bool writeFile(std::ostream& os, KtMessageList* list) {
    KtWriteDataFileHeader(os, writtenFileId(), float(fileVersion));
    if (!os) {
        list->error("Unable to write data file id.");
        return false;
    }
    std::string text;
    if (!formatBlocks(text, list))
        return false;
    os.write(text.data(), std::streamsize(text.size()));
    return bool(os);
}

} // namespace

void KwSetShortCutFileId(const KtStr& text) {
    secondFileId() = text.isNull() ? KtStr("") : text;
}

bool KwSaveShortCuts(const char* path) {
    KtMessageList* list = &KtDefaultMessageList;
    KtStr directory = KtDirName(path);
    if (!directory.isNull() && directory.length() > 0 && !KtIsDirectory(directory.chars())) {
        KtStr reason;
        if (!KtMakeDirectories(directory, &reason)) {
            if (!reason.isNull() && reason.length() > 0)
                list->addError(reason);
            list->error("Unable to create parent directory for file \"%s\".", path);
            return false;
        }
    }
    if (!KtCheckWritable(path, list))
        return false;
    return KtSaveFile(path, list, {"Unable to create \"%s\".", "Unable to save \"%s\"."},
                      [list](std::ostream& os) { return writeFile(os, list); });
}

bool KwLoadShortCuts(const char* path) {
    KtMessageList* list = &KtDefaultMessageList;
    if (!KtCheckReadable(path, list))
        return false;
    std::string bytes;
    if (!readFileBytes(path, &bytes, list)) {
        list->error("Unable to open \"%s\".", path);
        return false;
    }
    KtMessageMark mark = list->mark();
    std::vector<Block> blocks;
    size_t pos = 0;
    if (!readHeader(bytes.data(), bytes.size(), &pos, list)) {
        list->error("Unable to validate datafile header.");
        list->error("Not a valid %s.", writtenFileId());
    } else if (readBlocks(bytes.data() + pos, bytes.size() - pos,
                          int(std::count(bytes.data(), bytes.data() + pos, '\n')), path, &blocks,
                          list) &&
               !list->anyErrorSince(mark)) {
        BlockApplier applier;
        for (const Block& block : blocks)
            applier.apply(block);
        return true;
    }
    if (list->anyErrorSince(mark))
        list->error("Unable to read \"%s\".", path);
    return false;
}

bool KwIsShortCutFile(const char* path) {
    // The same checks as loading (a pipe or a device is refused before it is opened), without
    // any message.
    KtMessageList quiet;
    if (!path || !KtCheckReadable(path, &quiet))
        return false;
    std::string bytes;
    if (!readFileBytes(path, &bytes, &quiet))
        return false;
    size_t pos = 0;
    return readHeader(bytes.data(), bytes.size(), &pos, &quiet);
}
