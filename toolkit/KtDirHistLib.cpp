// The directory history and the directory configuration files. Both are tagged text with a
// datafile header of their own. Names are written between double quotes with quotes and
// backslashes escaped, the form the quoted-string reader undoes, so every name reads back as
// it was written.
#include "toolkit/KtDirHistLib.h"

#include "toolkit/KtFile.h"
#include "toolkit/KtFileDescriptor.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

const KtStr kHistoryMagic("Tovak Foundry Directory History File");
const KtStr kConfigMagic("Tovak Foundry Directory Configuration File");
const float kHistoryVersion = 1.00f;
const double kConfigVersion = 1;
const int kHeaderLineLimit = 80;

// Reads the whole file when it is a regular file, without waiting on a named pipe; the reason
// for refusing anything else goes onto the list.
bool readRegularFile(const char* path, std::string* bytes, KtMessageList* list) {
    KtFileDescriptor file(KtOpenRegularFile(path, list));
    return file.isOpen() && KtReadAll(file.get(), bytes);
}

bool newestIsError() {
    return KtDefaultMessageList.hasMessages() && !KtDefaultMessageList.lastIsWarning();
}

bool readDataHeader(std::istream& is, const KtStr& magic, double appVersion) {
    char line[kHeaderLineLimit + 1];
    if (!is.getline(line, sizeof line)) {
        KtReportError("Error reading file.");
        return false;
    }
    if (std::strncmp(line, magic.chars(), static_cast<size_t>(magic.length())) != 0) {
        KtReportError("Invalid datafile header id.");
        return false;
    }
    double version = 0;
    is.get();
    if (!(is >> version)) {
        KtReportError("Unable to read datafile version number.");
        return false;
    }
    if (std::floor(version) != std::floor(appVersion)) {
        KtReportError("Unsupported datafile version %.2f.  Application uses version %.2f.", version,
                      appVersion);
        return false;
    }
    return true;
}

bool writeDataHeader(std::ostream& os, const KtStr& magic, double version) {
    os << magic << "\n" << std::flush;
    if (!os) {
        KtReportError("Unable to write data file id.");
        return false;
    }
    os << "v" << std::fixed << std::setprecision(2) << version << "\n" << std::flush;
    if (!os) {
        KtReportError("Unable to write data file version.");
        return false;
    }
    return true;
}

// The name between double quotes, with '\' and '"' escaped by a backslash.
std::string quoted(const KtStr& name) {
    std::string out = "\"";
    for (const char* p = name.chars(); p && *p; ++p) {
        if (*p == '\\' || *p == '"')
            out += '\\';
        out += *p;
    }
    out += '"';
    return out;
}

// Reads the next tag; false at the end of the input, on an error, or when the stream has
// reached its end with this read.
bool nextTag(std::istream& is, KtStr* tag, KtStr* value) {
    *tag = KtStr();
    *value = KtStr();
    bool simple = false;
    if (!KtReadTag(is, tag, value, &simple, &KtDefaultMessageList))
        return false;
    return !tag->isNull() && !is.eof();
}

template <class T>
void removeIf(KtList<T>& list, bool (*match)(const T&, const void*), const void* arg) {
    KtDLListCursor cursor(list);
    for (cursor.first(); !cursor.atEnd(); cursor.next()) {
        if (match(*static_cast<T*>(cursor.data()), arg))
            delete static_cast<T*>(cursor.remove());
    }
}

// The entries of an ENTRIES block: every line that ends in a line break, trimmed and with
// $NAME expanded; the text after the last line break is the closing brace's indentation.
void readEntryLines(const KtStr& text, KtList<KtStr>& out) {
    const char* p = text.chars();
    if (!p)
        return;
    for (const char* end = std::strchr(p, '\n'); end; p = end + 1, end = std::strchr(p, '\n')) {
        KtStr line(p, static_cast<int>(end - p));
        line.trimLeading().trimTrailing();
        line.expandEnvPath();
        out.append(line);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// KtDirHistLib

KtDirHistLib& KtDirHistLib::instance() {
    static KtDirHistLib* history = new KtDirHistLib;
    return *history;
}

KtDirHistLib::KtDirHistLib() {
    if (KtWorkspaceHandler* handler = KtWorkspaceHandler::instance())
        handler->addClient(this);
}

KtDirHistLib::~KtDirHistLib() {
    if (KtWorkspaceHandler* handler = KtWorkspaceHandler::instance())
        handler->removeClient(this);
}

KtDirHistContext* KtDirHistLib::_find(const KtStr& name) const {
    KtDLListReadCursor cursor(_contexts);
    for (; !cursor.atEnd(); cursor.next()) {
        KtDirHistContext* context = static_cast<KtDirHistContext*>(cursor.data());
        if (!context->name.isNull() && context->name == name)
            return context;
    }
    return nullptr;
}

void KtDirHistLib::clear() {
    _contexts.clear();
}

void KtDirHistLib::entries(const KtStr& context, KtList<KtStr>& out) const {
    out.clear();
    if (const KtDirHistContext* found = _find(context))
        out.appendCopies(found->entries);
}

bool KtDirHistLib::hasEntry(const KtStr& context, const KtStr& dir) const {
    const KtDirHistContext* found = _find(context);
    if (!found)
        return false;
    KtDLListReadCursor cursor(found->entries);
    for (; !cursor.atEnd(); cursor.next())
        if (*static_cast<KtStr*>(cursor.data()) == dir)
            return true;
    return false;
}

void KtDirHistLib::setEntries(const KtStr& context, const KtList<KtStr>& list) {
    KtDirHistContext* found = _find(context);
    if (!found) {
        KtDirHistContext fresh;
        fresh.name = context;
        _contexts.append(fresh);
        found = _find(context);
    }
    found->entries = list;
}

namespace {

struct Spellings {
    KtStr forms[2];    // the alternate form and dir itself
    KtStr expanded[2]; // the same with $NAME expanded
};

bool isSpellingOf(const KtStr& entry, const void* arg) {
    const Spellings& s = *static_cast<const Spellings*>(arg);
    if (entry == s.forms[0] || entry == s.forms[1])
        return true;
    const KtStr expandedEntry = entry.expandedEnvPath();
    return expandedEntry == s.expanded[0] || expandedEntry == s.expanded[1];
}

} // namespace

void KtDirHistLib::addEntry(const KtStr& context, const KtStr& dir) {
    KtDirHistContext* found = _find(context);
    KtDirHistContext fresh;
    KtDirHistContext* target = found ? found : &fresh;

    Spellings spellings;
    const int n = dir.length();
    spellings.forms[0] = (n > 0 && dir.chars()[n - 1] == '/') ? dir.dropRight(1) : dir + "/";
    spellings.forms[1] = dir;
    spellings.expanded[0] = spellings.forms[0].expandedEnvPath();
    spellings.expanded[1] = dir.expandedEnvPath();
    removeIf<KtStr>(target->entries, isSpellingOf, &spellings);
    target->entries.prepend(dir);

    if (!found) {
        fresh.name = context;
        _contexts.append(fresh);
    }
    if (!_filePath.isNull())
        save();
}

void KtDirHistLib::workspaceChanged(const KtStr& oldDataDir) {
    if (_filePath.isNull() || oldDataDir.isNull() ||
        _filePath.compare(oldDataDir.chars(), oldDataDir.length()) != 0)
        return;
    _filePath = KtDataDir() + _filePath.dropLeft(oldDataDir.length());
    load();
}

bool KtDirHistLib::readHeader(std::istream& is) {
    return readDataHeader(is, kHistoryMagic, kHistoryVersion);
}

bool KtDirHistLib::writeHeader(std::ostream& os) {
    return writeDataHeader(os, kHistoryMagic, kHistoryVersion);
}

bool KtDirHistLib::readContexts(std::istream& is) {
    clear();
    KtStr tag, value;
    while (nextTag(is, &tag, &value)) {
        if (tag != "CONTEXT")
            continue;
        KtDirHistContext context;
        KtISStream block(value.chars());
        KtStr innerTag, innerValue;
        while (nextTag(block, &innerTag, &innerValue)) {
            if (innerTag == "NAME") {
                KtStr name;
                if (!innerValue.readQuoted(&name, &KtDefaultMessageList)) {
                    KtReportError("Unable to read value for NAME.");
                    break;
                }
                context.name = name;
            } else if (innerTag == "ENTRIES") {
                KtList<KtStr> lines;
                readEntryLines(innerValue, lines);
                if (newestIsError()) {
                    KtReportError("Unable to read ENTRIES section.");
                    break;
                }
                context.entries = lines;
            }
        }
        if (newestIsError()) {
            KtReportError("Unable to read entry from CONTEXT section.");
            return false;
        }
        _contexts.append(context);
    }
    return !newestIsError();
}

void KtDirHistLib::writeContexts(std::ostream& os) const {
    KtDLListReadCursor cursor(_contexts);
    for (; !cursor.atEnd(); cursor.next()) {
        const KtDirHistContext* context = static_cast<KtDirHistContext*>(cursor.data());
        os << "CONTEXT {\n";
        // A context read without a name is written back without one.
        if (!context->name.isNull())
            os << "  NAME: " << quoted(context->name) << "\n";
        os << "  ENTRIES {\n";
        KtDLListReadCursor entry(context->entries);
        for (int i = 0; i < MaxSavedEntries && !entry.atEnd(); ++i, entry.next()) {
            KtStr text = *static_cast<KtStr*>(entry.data());
            if (!_pathVariable.isNull())
                text.abbreviateEnvPath(_pathVariable);
            os << "    " << text << "\n";
        }
        os << "  }\n";
        os << "}\n";
    }
}

void KtDirHistLib::load() {
    if (_filePath.isNull())
        return;
    const char* path = _filePath.chars();
    if (!KtFileExists(path) || !KtFileReadable(path)) {
        clear();
        return;
    }
    // Read whole and only when it is a regular file: a named pipe in its place would otherwise
    // hold the program up before any window appears.
    std::string bytes;
    if (!readRegularFile(path, &bytes, &KtDefaultMessageList)) {
        KtReportError("Unable to open \"%s\".", path);
        clear();
        return;
    }
    std::istringstream in(bytes);
    if (readHeader(in))
        readContexts(in);
    if (newestIsError()) {
        KtReportError("Unable to read \"%s\".", path);
        clear();
    }
}

void KtDirHistLib::save() {
    if (_filePath.isNull())
        return;
    const char* path = _filePath.chars();
    const KtStr dataDir = KtDataDir();
    if (!dataDir.isNull() && _filePath.compare(dataDir.chars(), dataDir.length()) == 0) {
        if (!KtIsDirectory(dataDir.chars(), true))
            return;
        const KtStr folder = KtDirName(path);
        if (!folder.isNull() && !KtFileExists(folder.chars()))
            KtMakeDirectories(folder);
    }
    if (KtFileExists(path) && !KtFileWritable(path))
        return;
    // Written beside the file and put in its place only when complete (a link is kept and the
    // file it leads to replaced); anything but a regular file in its place is left alone.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    const bool saved = KtSaveFile(
        path, &KtDefaultMessageList, {"Unable to save file \"%s\".", "Unable to save file \"%s\"."},
        [this](std::ostream& out) {
            writeHeader(out);
            if (!newestIsError())
                writeContexts(out);
            return bool(out);
        },
        KtSavePlain);
    if (!saved) {
        // A history that cannot be saved never stops the caller: the reasons are shown at once.
        KtDefaultMessageList.demoteNewestSince(mark);
        KtFlushDefaultMessages();
    }
}

// ---------------------------------------------------------------------------------------
// Directory configuration

KtStr KtDirConfigFileName() {
    return ".tovak_dir_config";
}

KtStr KtDirConfigPath(const KtStr& dir) {
    KtStr path = dir.isNull() ? KtStr("") : dir;
    const int n = path.length();
    if (n == 0 || path.chars()[n - 1] != '/')
        path += "/";
    return path + KtDirConfigFileName();
}

bool KtHiddenFilesContain(const KtList<KtStr>& list, const KtStr& name) {
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next())
        if (*static_cast<KtStr*>(cursor.data()) == name)
            return true;
    return false;
}

namespace {

bool equalsName(const KtStr& entry, const void* name) {
    return entry == *static_cast<const KtStr*>(name);
}

} // namespace

void KtSetHidden(KtList<KtStr>& list, const KtStr& name, bool hide) {
    if (hide) {
        if (!KtHiddenFilesContain(list, name))
            list.append(KtBaseName(name.chars()));
    } else {
        removeIf<KtStr>(list, equalsName, &name);
    }
}

bool KtReadDirConfig(std::istream& is, KtList<KtStr>& list) {
    list.clear();
    if (!readDataHeader(is, kConfigMagic, kConfigVersion)) {
        KtReportError("Unable to validate datafile header.");
        KtReportError("Not a valid %s.", kConfigMagic.chars());
        return false;
    }
    // Every HIDDEN_FILES block replaces the names of the one before; a bad name ends the
    // reading with the names read so far.
    KtStr tag, value;
    while (nextTag(is, &tag, &value)) {
        if (tag != "HIDDEN_FILES")
            continue;
        list.clear();
        value.trimLeading();
        while (value.length() > 0) {
            KtStr name;
            if (!value.readQuoted(&name, &KtDefaultMessageList))
                return false;
            value.trimLeading();
            list.append(name);
        }
    }
    return !newestIsError();
}

bool KtWriteDirConfig(std::ostream& os, const KtList<KtStr>& list) {
    if (!writeDataHeader(os, kConfigMagic, kConfigVersion))
        return false;
    os << "HIDDEN_FILES {\n";
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next())
        os << "  " << quoted(*static_cast<KtStr*>(cursor.data())) << "\n";
    os << "}\n";
    return bool(os.flush());
}

void KtLoadHiddenFiles(KtList<KtStr>& list, const KtStr& dir) {
    list.clear();
    const KtStr path = KtDirConfigPath(dir);
    // A missing file is the normal case: the check's reasons are not shown.
    KtMessageList check;
    if (!KtCheckReadable(path.chars(), &check))
        return;
    std::string bytes;
    if (!readRegularFile(path.chars(), &bytes, &check))
        return;
    std::istringstream in(bytes);
    KtReadDirConfig(in, list);
    KtFlushDefaultMessages();
}

void KtSaveHiddenFiles(const KtList<KtStr>& list, const KtStr& dir) {
    const KtStr path = KtDirConfigPath(dir);
    if (!KtCheckWritable(path.chars(), &KtDefaultMessageList)) {
        KtFlushDefaultMessages();
        return;
    }
    // Written beside the file and put in its place only when complete; anything but a regular
    // file in its place is left alone.
    KtSaveFile(path.chars(), &KtDefaultMessageList,
               {"Unable to save file \"%s\".", "Unable to save file \"%s\"."},
               [&list](std::ostream& out) { return KtWriteDirConfig(out, list); }, KtSavePlain);
    KtFlushDefaultMessages();
}
