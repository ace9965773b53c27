#include "editor/motif/ProbSpecSaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editor/motif/HListDialog.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/StrTree.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwMessageBox.h"

namespace {

bool hasPath(const KtStr& path) {
    return !path.isNull() && path.length() > 0;
}

bool isRegularFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Something other than a regular file stands at the path (a directory, a pipe, a device):
// it is neither read, which could wait for ever, nor replaced.
bool isSpecialFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

bool writeAllOf(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies the file to a new file beside it, "<path>.bak" or, when that name is taken by
// anything (a file, a directory, a link), the first free "<path>.bak.N". The copy is created
// exclusively and never through a link, so nothing planted at the name is followed or
// replaced; it keeps the file's permissions. The copy's path comes back in `made`; false,
// with an error on the default list and nothing left behind, when no copy could be made.
bool keepBackupCopy(const char* path, KtStr* made) {
    const int in = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0)
            close(in);
        KtReportError("Unable to read \"%s\" to keep a copy of it.", path);
        return false;
    }
    const int kTries = 1000;
    KtStr name;
    int out = -1;
    for (int n = 0; n < kTries && out < 0; ++n) {
        name = KtStr(path) + ".bak";
        if (n > 0)
            name += KtStr().format(".%d", n);
        out = open(name.chars(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   st.st_mode & 0666);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        close(in);
        KtReportError("Unable to create a copy of \"%s\" beside it (as \"%s\": %s).", path,
                      name.chars(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    std::vector<char> block(65536);
    for (;;) {
        const ssize_t n = read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeAllOf(out, block.data(), size_t(n))) {
            ok = false;
            break;
        }
    }
    close(in);
    if (close(out) != 0)
        ok = false;
    if (!ok) {
        unlink(name.chars());
        KtReportError("Unable to keep a copy of \"%s\" in \"%s\".", path, name.chars());
        return false;
    }
    *made = name;
    return true;
}

// The whole contents of a regular file, in `bytes`; false when it cannot be read.
bool readRegularFile(const char* path, std::string* bytes) {
    const int in = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0)
            close(in);
        return false;
    }
    const bool ok = KtReadAll(in, bytes);
    close(in);
    return ok;
}

// After a write that failed: the copy kept for it is removed when the file is still byte for
// byte what was copied (the writers replace a file only once the new one is complete), so
// that a failed attempt leaves nothing behind and the next one takes the usual name again.
// A copy of a file that is no longer whole stays, and a warning says where it is.
void dropBackupOfWholeFile(const char* path, const KtStr& backup) {
    std::string original, copy;
    if (readRegularFile(path, &original) && readRegularFile(backup.chars(), &copy) &&
        original == copy) {
        unlink(backup.chars());
        return;
    }
    KtReportWarning("The copy of \"%s\" made before the failed save was kept as \"%s\".", path,
                    backup.chars());
}

} // namespace

FileChooserDefaults::FileChooserDefaults() {
    const KtStr folder = KtProbSpecDir();
    for (KuFSDialogSettings* group : {&searchParameters, &probDef, &bodyDef, &scaleDef, &limits}) {
        group->directory = folder;
        group->filter = "*";
        group->path = folder;
        group->historyKey = "default";
    }
}

KuFSDialogSettings& FileChooserDefaults::record(MemberKind member) {
    KuFSDialogSettings* groups[kMemberKindCount] = {&probDef, &bodyDef, &scaleDef, &limits};
    return *groups[member];
}

const KuFSDialogSettings& FileChooserDefaults::record(MemberKind member) const {
    return const_cast<FileChooserDefaults*>(this)->record(member);
}

// ---- What the member files held when they were loaded or saved ----

MemberBaseline::MemberBaseline() : _data(std::make_unique<ProbSpecFileSet>()) {}
MemberBaseline::~MemberBaseline() = default;

bool MemberBaseline::_stampOf(const char* path, FileStamp& stamp) {
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return false;
    stamp.seconds = st.st_mtim.tv_sec;
    stamp.nanoseconds = st.st_mtim.tv_nsec;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    return true;
}

void MemberBaseline::clear() {
    for (FileStamp& stamp : _stamps)
        stamp = FileStamp();
    *_data = ProbSpecFileSet();
}

void MemberBaseline::record(const ProbSpecModel& model, const KhProbSpec& spec) {
    clear();
    // The generation's messages are the save's to show, not the load's.
    KtMessageList scratch;
    GenerateMemberData(model, *_data, scratch);
    const bool failed = scratch.newestIsError();
    for (const MemberFile& member : MemberFiles()) {
        const KtStr& path = (spec.*member.entry).path;
        // After a failed generation only the members before the failure are whole; none is
        // relied on.
        if (failed || !hasPath(path))
            continue;
        FileStamp stamp;
        stamp.path = path;
        // A file that is missing now is recorded as missing: one that appears later is
        // another program's.
        _stampOf(path.chars(), stamp);
        stamp.recorded = true;
        _stamps[member.kind] = stamp;
    }
}

void MemberBaseline::recordWritten(MemberKind member, const ProbSpecFileSet& members,
                                   const char* path) {
    FileStamp stamp;
    stamp.path = path;
    if (!_stampOf(path, stamp)) {
        _stamps[member] = FileStamp();
        return;
    }
    stamp.recorded = true;
    _stamps[member] = stamp;
    MemberFileOf(member).copy(members, *_data);
}

bool MemberBaseline::changedOnDisk(MemberKind member, const char* path) const {
    const FileStamp& was = _stamps[member];
    if (!was.recorded || !path || std::strcmp(was.path.charsOrEmpty(), path) != 0)
        return false;
    FileStamp now;
    if (!_stampOf(path, now))
        return false;
    return now.seconds != was.seconds || now.nanoseconds != was.nanoseconds ||
           now.device != was.device || now.inode != was.inode || now.size != was.size;
}

bool MemberBaseline::edited(MemberKind member, const ProbSpecFileSet& members) const {
    if (!_stamps[member].recorded)
        return true;
    return MemberFileOf(member).differs(members, *_data);
}

// ---- The saving procedure ----

const KtStr& ProbSpecSaver::_path(MemberKind member) const {
    return (_spec->*MemberFileOf(member).entry).path;
}

void ProbSpecSaver::_reportDefaultMessages() {
    if (!KtDefaultMessageList.hasMessages())
        return;
    KtMessageList shown(KtDefaultMessageList);
    KtDefaultMessageList.clear();
    reportMessages(shown);
    KtDefaultMessageList.clear();
}

bool ProbSpecSaver::_acceptGeneration() {
    if (!KtDefaultMessageList.hasMessages())
        return true;
    const bool failed = KtDefaultMessageList.newestIsError();
    _reportDefaultMessages();
    return !failed;
}

bool ProbSpecSaver::saveGenerated(const ProbSpecFileSet& members, const StrTree& errors) {
    if (!_acceptGeneration())
        return false;
    if (!errors.isEmpty() && !confirmErrors(errors))
        return false;
    return saveChanged(members);
}

bool ProbSpecSaver::saveAll() {
    ProbSpecFileSet set;
    GenerateMemberData(*_model, set, KtDefaultMessageList);
    if (!_acceptGeneration())
        return false;
    const StrTree errors = set.checkErrors();
    if (!errors.isEmpty() && !confirmErrors(errors))
        return false;
    return saveChanged(set);
}

bool SaveProbSpecFiles(Widget parent, ProbSpecModel* model, KhProbSpec* spec,
                       FileChooserDefaults* defaults, KwFSDialog* fileDialog, bool prompt,
                       MemberBaseline* baseline) {
    if (prompt) {
        PromptingProbSpecSaver saver(parent, model, spec, defaults, fileDialog);
        saver.setBaseline(baseline);
        return saver.saveAll();
    }
    NonPromptingProbSpecSaver saver(parent, model, spec);
    saver.setBaseline(baseline);
    return saver.saveAll();
}

bool ProbSpecSaver::_changed(MemberKind member, const ProbSpecFileSet& members) {
    _needsBackup[member] = false;
    _changedOnDisk[member] = false;
    _plans[member] = IncludePlan();
    const MemberFile& file = MemberFileOf(member);
    const KtStr& path = _path(member);
    if (!hasPath(path))
        return file.differs(members, ProbSpecFileSet());
    if (!KtFileExists(path.chars()) || isSpecialFile(path.chars()))
        return true;

    // The file read back; every message of the read is dropped, and a file that does not
    // read back (a newer version, a syntax error, no read access) counts as changed.
    IncludePlan plan = file.compareWithFile(path.chars(), members);
    const bool readFailed = plan.readFailed;
    const bool changed = plan.outcome != IncludePlan::Unchanged;
    _plans[member] = std::move(plan);
    if (readFailed)
        _needsBackup[member] = isRegularFile(path.chars());
    KtDefaultMessageList.clear();
    // A file another program changed since it was loaded or saved differs from the member
    // for that reason alone when the member was not edited here: it is left as that program
    // wrote it. An edited one is written over only when the user agrees.
    if (changed && _baseline && _baseline->changedOnDisk(member, path.chars())) {
        if (!_baseline->edited(member, members))
            return false;
        _changedOnDisk[member] = true;
    }
    return changed;
}

bool ProbSpecSaver::saveChanged(const ProbSpecFileSet& members) {
    // The save operation of each member, in the order of the member table.
    static constexpr bool (ProbSpecSaver::*saves[kMemberKindCount])(const ProbSpecFileSet&) = {
        &ProbSpecSaver::saveProbDef, &ProbSpecSaver::saveBodyDef, &ProbSpecSaver::saveScaleDef,
        &ProbSpecSaver::saveLimits};
    // Every changed member is told and written into memory before any file is written: a
    // member without a path or one its writer refuses stops the save with every file as it
    // was, so that the files never hold half of an edit (a body renamed in the problem
    // definition and not in the body definition).
    bool changed[kMemberKindCount] = {};
    for (const MemberFile& file : MemberFiles()) {
        const MemberKind member = file.kind;
        changed[member] = _changed(member, members);
        if (!changed[member])
            continue;
        if (!hasPath(_path(member)) && !_asksForMissingPaths) {
            KtReportError("%s", file.texts.noPath);
            _reportDefaultMessages();
            return false;
        }
        // The writing itself gives the warnings again.
        const KtMessageList kept(KtDefaultMessageList);
        const KtMessageMark before = KtDefaultMessageList.mark();
        if (!file.writesInMemory(_plans[member], members) ||
            KtDefaultMessageList.errorSince(before)) {
            KtReportError("%s", file.texts.saveError);
            _reportDefaultMessages();
            return false;
        }
        KtDefaultMessageList = kept;
    }
    for (const MemberFile& file : MemberFiles())
        if (changed[file.kind] && !(this->*saves[file.kind])(members))
            return false;
    return true;
}

// ---- The Motif side ----

void MotifProbSpecSaver::reportMessages(const KtMessageList& messages) {
    KwShowMessageDialog(_parent, messages.first());
}

bool MotifProbSpecSaver::confirmErrors(const StrTree& errors) {
    MotifStrTreeItem root(errors);
    int result = KwResultWaiting;
    {
        HListDialog dialog;
        dialog.create(_parent, "HListDialog");
        dialog.setTitle("Errors in the Current Files");
        result = dialog.setTree(&root);
    }
    return result != KwResultCancel;
}

MotifProbSpecSaver::WriteResult
MotifProbSpecSaver::_write(MemberKind member, const ProbSpecFileSet& members, const char* path) {
    const MemberFile& file = MemberFileOf(member);
    const MemberFile::Texts& texts = file.texts;
    const IncludePlan& plan = _plans[member];
    const bool ownPath = std::strcmp(path, _path(member).charsOrEmpty()) == 0;
    if (_changedOnDisk[member] && ownPath) {
        KtStr question;
        question.format("The %s file \"%s\" was changed by another program after it was "
                        "loaded, and its data were also edited here.  Write the edited data "
                        "over the other program's changes?",
                        texts.kindName, path);
        const KwAnswer answer = KwAskYesNoCancel(_parent, question.chars());
        if (answer == KwAnswerNo)
            return Skipped;
        if (answer != KwAnswerYes)
            return WriteFailed;
    }
    if (plan.outcome == IncludePlan::AskToFlatten) {
        KtStr question;
        question.format("The %s file \"%s\" includes \"%s\", whose records were changed.  "
                        "Write every record into \"%s\" without its INCLUDE entries?",
                        texts.kindName, path, plan.changedInclude.charsOrEmpty(), path);
        const KwAnswer answer = KwAskYesNoCancel(_parent, question.chars());
        if (answer == KwAnswerNo)
            return Skipped;
        if (answer != KwAnswerYes)
            return WriteFailed;
    }
    const bool keep = plan.outcome == IncludePlan::KeepIncludes;
    const KtMessageMark before = KtDefaultMessageList.mark();
    if (keep)
        for (const KtStr& include : plan.stillSupplied)
            KtReportWarning("Records removed in the editor are still supplied by the INCLUDE "
                            "file \"%s\".",
                            include.charsOrEmpty());
    bool written = true;
    if (isSpecialFile(path)) {
        KtReportError("\"%s\" is not a regular file.", path);
        written = false;
    }
    // A file that did not read back is kept beside the new one: it may be a newer version's
    // file or one the user still wants to repair.
    KtStr backup;
    if (written && _needsBackup[member] && ownPath) {
        written = keepBackupCopy(path, &backup);
        if (!written)
            backup = KtStr();
        // The usual name needs no word; another one is named, since no one would look there.
        const KtStr usual = KtStr(path) + ".bak";
        if (written && backup != usual)
            KtReportWarning("\"%s\" is taken: the copy of the %s file \"%s\", which did not "
                            "read back, was kept as \"%s\".",
                            usual.chars(), texts.kindName, path, backup.chars());
    }
    if (written)
        written = keep ? file.writeKeepingIncludes(plan, members, path) : file.write(members, path);
    if (!written || KtDefaultMessageList.errorSince(before)) {
        if (hasPath(backup))
            dropBackupOfWholeFile(path, backup);
        KtReportError("%s", texts.saveError);
        _reportDefaultMessages();
        return WriteFailed;
    }
    if (KtDefaultMessageList.hasMessagesSince(before)) {
        KtReportWarning("%s", texts.saveWarning);
        _reportDefaultMessages();
    }
    _needsBackup[member] = false;
    _changedOnDisk[member] = false;
    if (_baseline)
        _baseline->recordWritten(member, members, path);
    return Written;
}

// ---- Direct saves ----

bool NonPromptingProbSpecSaver::_save(MemberKind member, const ProbSpecFileSet& members) {
    return _write(member, members, _path(member).chars()) != WriteFailed;
}

// ---- Prompting saves ----

PromptingProbSpecSaver::PromptingProbSpecSaver(Widget parent, ProbSpecModel* model,
                                               KhProbSpec* spec, FileChooserDefaults* defaults,
                                               KwFSDialog* fileDialog)
    : MotifProbSpecSaver(parent, model, spec), _defaults(defaults), _fileDialog(fileDialog) {
    _asksForMissingPaths = true;
}

bool PromptingProbSpecSaver::_save(MemberKind member, const ProbSpecFileSet& members) {
    const MemberFile& file = MemberFileOf(member);
    const KwAnswer answer = KwAskYesNoCancel(_parent, file.texts.saveQuestion);
    if (answer == KwAnswerNo)
        return true;
    if (answer != KwAnswerYes)
        return false;

    KuFSDialogSettings& group = _defaults->record(member);
    _fileDialog->setTitle(file.texts.saveDialogTitle);
    // The user asked for the member to be saved: leaving the file dialog without a file
    // stops the save, so that what follows it does not discard the member. Another file of
    // the problem is refused and the dialog comes back, so that two members never end up
    // in one file.
    KtStr chosen;
    for (;;) {
        if (_fileDialog->runModalWithSettings(group) != KwResultOk || !hasPath(group.path))
            return false;
        chosen = group.path;
        const char* taken = DescriptorFileAt(*_spec, chosen, file.entry);
        if (!taken)
            break;
        KtStr refusal;
        refusal.format("\"%s\" is the %s file of the open problem specification; choose "
                       "another file.",
                       chosen.chars(), taken);
        // The file dialog is down by now: the box comes up over the window.
        KwReportError(_parent, refusal.chars());
    }
    const WriteResult result = _write(member, members, chosen.chars());
    if (result != Written)
        return result == Skipped;
    _spec->*file.entry = KtFileTimestamp(chosen, 0);
    return true;
}
