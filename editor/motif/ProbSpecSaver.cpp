#include "editor/motif/ProbSpecSaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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
#include "toolkit/KtStringStream.h"
#include "widgets/KwFSDialog.h"
#include "widgets/KwMessageBox.h"

namespace {

// What the savers say about each member.
struct MemberTexts {
    const char* noPath;
    const char* question;
    const char* dialogTitle;
    const char* saveError;
    const char* saveWarning;
    const char* kindName; // in the question about INCLUDE entries
};

const MemberTexts memberTexts[ProbSpecSaver::MemberCount] = {
    {"The probdef has changed, but it has no filename.",
     "The data in the Problem Definition file has been changed.  Do you wish to save it?",
     "Save Problem Definition file", "Error while saving Problem Definition file.",
     "Warning while saving Problem Definition file.", "problem definition"},
    {"The unscaled bodydef has changed, but it has no filename.",
     "The data in the Body Definition file has changed.  Do you wish to save it?",
     "Save Body Definition file", "Error while saving Body Definition file.",
     "Warning while saving Body Definition file.", "body definition"},
    {"The scaledef has changed, but it has no filename.",
     "The data in the Scaledef file has changed.  Do you wish to save it?", "Save Scaledef file",
     "Error while saving Scaledef file.", "Warning while saving Scaledef file.",
     "scaling definition"},
    {"The limits have changed, but there is no limits filename.",
     "The data in the Limits file has changed.  Do you wish to save it?", "Save Limits file",
     "Error while saving Limits file.", "Warning while saving Limits file.", "limits"},
};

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

// The text a scaling definition writes, or false when it refuses to be written.
bool scaleDefText(const KhScaleDefData& scaleDef, const KhProbDefData& probDef, KtStr* text) {
    KtOSStream out;
    if (!scaleDef.write(out, probDef))
        return false;
    *text = KtStr(out.text());
    return true;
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

KuFSDialogSettings& FileChooserDefaults::record(int index) {
    KuFSDialogSettings* groups[kCount] = {&searchParameters, &probDef, &bodyDef, &scaleDef, &limits};
    return *groups[index];
}

const KuFSDialogSettings& FileChooserDefaults::record(int index) const {
    return const_cast<FileChooserDefaults*>(this)->record(index);
}

bool ScaleDefTextsDiffer(const KhScaleDefData& generated, const KhScaleDefData& readBack,
                         const KhProbDefData& probDef) {
    // Writing to memory only compares: whatever a refusing writer reports is not kept.
    KtMessageList kept(KtDefaultMessageList);
    KtStr a, b;
    const bool written =
        scaleDefText(generated, probDef, &a) && scaleDefText(readBack, probDef, &b);
    KtDefaultMessageList = kept;
    return !written || a != b;
}

void GenerateMemberData(const ProbSpecModel& model, ProbSpecFileSet& into, KtMessageList& list) {
    const KtMessageMark before = list.mark();
    std::unique_ptr<KhProbDefData> probDef(model.buildProblemDefinition(list));
    into.probDef = *probDef;
    if (!list.errorSince(before)) {
        std::unique_ptr<KhBodyDefData> bodyDef(model.buildBodyDefinition(into.probDef, list));
        into.bodyDef = *bodyDef;
    }
    if (!list.errorSince(before)) {
        into.scaleDef = model.scaleDef();
        std::unique_ptr<KhSysVarLimits> limits(model.sysVars.limitsList());
        into.limits = *limits;
    }
}

// ---- What the member files held when they were loaded or saved ----

namespace {

const KtFileTimestamp& entryOf(const KhProbSpec& spec, int member) {
    switch (member) {
    case ProbSpecSaver::ProbDef:
        return spec.probDef;
    case ProbSpecSaver::BodyDef:
        return spec.unscaledBodyDef;
    case ProbSpecSaver::ScaleDef:
        return spec.scaleDef;
    default:
        return spec.limits;
    }
}

} // namespace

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
    for (int m = 0; m < ProbSpecSaver::MemberCount; ++m) {
        const KtStr& path = entryOf(spec, m).path;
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
        _stamps[m] = stamp;
    }
}

void MemberBaseline::recordWritten(int member, const ProbSpecFileSet& members, const char* path) {
    FileStamp stamp;
    stamp.path = path;
    if (!_stampOf(path, stamp)) {
        _stamps[member] = FileStamp();
        return;
    }
    stamp.recorded = true;
    _stamps[member] = stamp;
    switch (member) {
    case ProbSpecSaver::ProbDef:
        _data->probDef = members.probDef;
        break;
    case ProbSpecSaver::BodyDef:
        _data->bodyDef = members.bodyDef;
        break;
    case ProbSpecSaver::ScaleDef:
        _data->scaleDef = members.scaleDef;
        break;
    default:
        _data->limits = members.limits;
        break;
    }
}

bool MemberBaseline::changedOnDisk(int member, const char* path) const {
    const FileStamp& was = _stamps[member];
    if (!was.recorded || !path || std::strcmp(was.path.charsOrEmpty(), path) != 0)
        return false;
    FileStamp now;
    if (!_stampOf(path, now))
        return false;
    return now.seconds != was.seconds || now.nanoseconds != was.nanoseconds ||
           now.device != was.device || now.inode != was.inode || now.size != was.size;
}

bool MemberBaseline::edited(int member, const ProbSpecFileSet& members) const {
    if (!_stamps[member].recorded)
        return true;
    switch (member) {
    case ProbSpecSaver::ProbDef:
        return !(members.probDef == _data->probDef);
    case ProbSpecSaver::BodyDef:
        return !(members.bodyDef == _data->bodyDef);
    case ProbSpecSaver::ScaleDef:
        return ScaleDefTextsDiffer(members.scaleDef, _data->scaleDef, members.probDef);
    default:
        return !(members.limits == _data->limits);
    }
}

// ---- The saving procedure ----

const KtStr& ProbSpecSaver::_path(Member member) const {
    switch (member) {
    case ProbDef:
        return _spec->probDef.path;
    case BodyDef:
        return _spec->unscaledBodyDef.path;
    case ScaleDef:
        return _spec->scaleDef.path;
    default:
        return _spec->limits.path;
    }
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

bool ProbSpecSaver::_changed(Member member, const ProbSpecFileSet& members) {
    _needsBackup[member] = false;
    _changedOnDisk[member] = false;
    _plans[member] = IncludePlan();
    const KtStr& path = _path(member);
    const KhProbDefData& probDef = members.probDef;
    if (!hasPath(path)) {
        switch (member) {
        case ProbDef:
            return !(probDef == KhProbDefData());
        case BodyDef:
            // Without a file the number of cameras has nowhere to go: only records count.
            return !(members.bodyDef == KhBodyDefData());
        case ScaleDef:
            return ScaleDefTextsDiffer(members.scaleDef, KhScaleDefData(), probDef);
        default:
            return !(members.limits == KhSysVarLimits());
        }
    }
    if (!KtFileExists(path.chars()) || isSpecialFile(path.chars()))
        return true;

    // The file read back; every message of the read is dropped, and a file that does not
    // read back (a newer version, a syntax error, no read access) counts as changed.
    const KtMessageMark before = KtDefaultMessageList.mark();
    bool changed = true;
    bool readFailed = false;
    if (member == ScaleDef) {
        KhScaleDefData readBack;
        readBack.readFile(probDef, path.chars(), true);
        readFailed = KtDefaultMessageList.errorSince(before);
        if (!readFailed)
            changed = ScaleDefTextsDiffer(members.scaleDef, readBack, probDef);
    } else {
        IncludePlan plan = member == ProbDef ? PlanProbDefSave(path.chars(), probDef)
                           : member == BodyDef
                               ? PlanBodyDefSave(path.chars(), members.bodyDef, probDef)
                               : PlanLimitsSave(path.chars(), members.limits);
        readFailed = plan.readFailed;
        changed = plan.outcome != IncludePlan::Unchanged;
        _plans[member] = std::move(plan);
    }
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
    for (int m = ProbDef; m < MemberCount; ++m) {
        const Member member = Member(m);
        if (!_changed(member, members))
            continue;
        if (!hasPath(_path(member)) && !_asksForMissingPaths) {
            KtReportError("%s", memberTexts[member].noPath);
            _reportDefaultMessages();
            return false;
        }
        bool goOn = true;
        switch (member) {
        case ProbDef:
            goOn = saveProbDef(members);
            break;
        case BodyDef:
            goOn = saveBodyDef(members);
            break;
        case ScaleDef:
            goOn = saveScaleDef(members);
            break;
        default:
            goOn = saveLimits(members);
            break;
        }
        if (!goOn)
            return false;
    }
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
MotifProbSpecSaver::_write(Member member, const ProbSpecFileSet& members, const char* path) {
    const MemberTexts& texts = memberTexts[member];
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
    if (written && _needsBackup[member] && ownPath) {
        KtStr backup;
        written = keepBackupCopy(path, &backup);
        // The usual name needs no word; another one is named, since no one would look there.
        const KtStr usual = KtStr(path) + ".bak";
        if (written && backup != usual)
            KtReportWarning("\"%s\" is taken: the copy of the %s file \"%s\", which did not "
                            "read back, was kept as \"%s\".",
                            usual.chars(), texts.kindName, path, backup.chars());
    }
    if (written) {
        switch (member) {
        case ProbDef:
            written = (keep ? *plan.keepProbDef : members.probDef).writeFile(path);
            break;
        case BodyDef:
            written =
                (keep ? *plan.keepBodyDef : members.bodyDef).writeFile(path, &members.probDef);
            break;
        case ScaleDef:
            written = members.scaleDef.writeFile(path, members.probDef);
            break;
        default:
            written = (keep ? *plan.keepLimits : members.limits).writeFile(path);
            break;
        }
    }
    if (!written || KtDefaultMessageList.errorSince(before)) {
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

bool NonPromptingProbSpecSaver::_save(Member member, const ProbSpecFileSet& members) {
    return _write(member, members, _path(member).chars()) != WriteFailed;
}

// ---- Prompting saves ----

PromptingProbSpecSaver::PromptingProbSpecSaver(Widget parent, ProbSpecModel* model,
                                               KhProbSpec* spec, FileChooserDefaults* defaults,
                                               KwFSDialog* fileDialog)
    : MotifProbSpecSaver(parent, model, spec), _defaults(defaults), _fileDialog(fileDialog) {
    _asksForMissingPaths = true;
}

bool PromptingProbSpecSaver::_save(Member member, const ProbSpecFileSet& members) {
    const MemberTexts& texts = memberTexts[member];
    const KwAnswer answer = KwAskYesNoCancel(_parent, texts.question);
    if (answer == KwAnswerNo)
        return true;
    if (answer != KwAnswerYes)
        return false;

    KuFSDialogSettings* group = member == ProbDef    ? &_defaults->probDef
                                : member == BodyDef  ? &_defaults->bodyDef
                                : member == ScaleDef ? &_defaults->scaleDef
                                                     : &_defaults->limits;
    _fileDialog->setTitle(texts.dialogTitle);
    // The user asked for the member to be saved: leaving the file dialog without a file
    // stops the save, so that what follows it does not discard the member.
    if (_fileDialog->runModalWithSettings(*group) != KwResultOk || !hasPath(group->path))
        return false;
    const KtStr chosen = group->path;
    const WriteResult result = _write(member, members, chosen.chars());
    if (result != Written)
        return result == Skipped;

    KtFileTimestamp entry(chosen, 0);
    switch (member) {
    case ProbDef:
        _spec->probDef = entry;
        break;
    case BodyDef:
        _spec->unscaledBodyDef = entry;
        break;
    case ScaleDef:
        _spec->scaleDef = entry;
        break;
    default:
        _spec->limits = entry;
        break;
    }
    return true;
}
