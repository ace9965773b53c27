// Saving the member files of the edited problem specification: the member data generated from
// the model is compared with what each member file reads back as, and only the members that
// differ are written, in the order problem definition, body definition, scaling definition,
// limits. One procedure serves two behaviours: the non-prompting saver writes every changed
// member to the path the .psp names; the prompting saver asks about each one and
// lets the user choose its file. A baseline of what each member file held at the load keeps
// a save from writing over a file another program changed since.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "editor/MemberFiles.h"
#include "editor/ProbSpecIncludes.h"
#include "widgets/KuFSDialogBase.h"

class KhProbSpec;
class KtMessageList;
class KwFSDialog;
class ProbSpecFileSet;
class ProbSpecModel;
class StrTree;

// The file dialog's settings for each member file: the search parameters and one group per
// member file, which the savers use.
struct FileChooserDefaults {
    // Every group starts in the data directory's problem-specification folder, which is also
    // its file name, with the pattern "*" and the history key "default".
    FileChooserDefaults();

    // The group of a member file.
    KuFSDialogSettings& record(MemberKind member);
    const KuFSDialogSettings& record(MemberKind member) const;

    KuFSDialogSettings searchParameters;
    KuFSDialogSettings probDef;
    KuFSDialogSettings bodyDef;
    KuFSDialogSettings scaleDef;
    KuFSDialogSettings limits;
};

// What the editor last had in step with each member file: the member data generated from the
// model when the file was loaded or written by a save, and the file as it was on disk then
// (its modification time to the nanosecond, inode and size). A save holds it against the file
// to tell an edit made here from a change another program made to the file since.
class MemberBaseline {
public:
    MemberBaseline();
    ~MemberBaseline();
    MemberBaseline(const MemberBaseline&) = delete;
    MemberBaseline& operator=(const MemberBaseline&) = delete;

    // The members of the model, as generated now, for the member files the .psp names as they
    // are on disk now; nothing is recorded when the generation fails. Nothing is reported.
    void record(const ProbSpecModel& model, const KhProbSpec& spec);
    // One member as generated in `members`, just written to `path`.
    void recordWritten(MemberKind member, const ProbSpecFileSet& members, const char* path);
    // Nothing recorded.
    void clear();

    // Whether the member's file at the path is not the one recorded for that path (another
    // program wrote, replaced or created it); false when nothing was recorded for the path or
    // no file is there.
    bool changedOnDisk(MemberKind member, const char* path) const;
    // Whether the generated member differs from the recorded one (true when none is recorded).
    bool edited(MemberKind member, const ProbSpecFileSet& members) const;

private:
    struct FileStamp {
        bool recorded = false;
        KtStr path;
        long long seconds = 0, nanoseconds = 0;
        unsigned long long device = 0, inode = 0;
        long long size = 0;
    };
    static bool _stampOf(const char* path, FileStamp& stamp);

    FileStamp _stamps[kMemberKindCount];
    std::unique_ptr<ProbSpecFileSet> _data;
};

// Saves the changed member files of the model to the paths of the .psp: asking about
// each and choosing its file with the file dialog when `prompt` is set (before the model is
// discarded), silently otherwise. False when the user cancelled or an error stopped the save.
// With a baseline, a member file another program changed since it was loaded is left alone
// when the member was not edited here, and written over only when the user agrees; the
// baseline follows every member written.
bool SaveProbSpecFiles(Widget parent, ProbSpecModel* model, KhProbSpec* spec,
                       FileChooserDefaults* defaults, KwFSDialog* fileDialog, bool prompt,
                       MemberBaseline* baseline = nullptr);

// The interface of a save. The save operations return false to stop the whole save.
class ProbSpecSaver {
public:
    virtual void reportMessages(const KtMessageList& messages) = 0;
    // False when the user chose not to save with these errors.
    virtual bool confirmErrors(const StrTree& errors) = 0;
    virtual bool saveProbDef(const ProbSpecFileSet& members) = 0;
    virtual bool saveBodyDef(const ProbSpecFileSet& members) = 0;
    virtual bool saveScaleDef(const ProbSpecFileSet& members) = 0;
    virtual bool saveLimits(const ProbSpecFileSet& members) = 0;

    // Generates the member data from the model, shows what the generation reported (an error
    // stops the save), asks about the errors the checks find, then saves the changed members.
    // False when the user cancelled or an error stopped the save. The graphic model is
    // neither generated nor written here.
    bool saveAll();
    // Shows the messages the generation of the file set left on the default list (an error
    // stops the save), asks about the errors its checks found, then saves the changed members.
    bool saveGenerated(const ProbSpecFileSet& members, const StrTree& errors);
    // Compares each member with its file and saves the changed ones; false when the user
    // cancelled or an error stopped the save.
    bool saveChanged(const ProbSpecFileSet& members);

    // What the member files held when they were loaded or last saved (not owned; none by
    // default, and then every changed member is written as before).
    void setBaseline(MemberBaseline* baseline) { _baseline = baseline; }

protected:
    ProbSpecSaver(ProbSpecModel* model, KhProbSpec* spec) : _model(model), _spec(spec) {}
    ~ProbSpecSaver() = default;
    ProbSpecSaver(const ProbSpecSaver&) = delete;
    ProbSpecSaver& operator=(const ProbSpecSaver&) = delete;

    // Whether the member differs from what its file reads back as. A file that exists but
    // does not read back is noted for a backup copy before it is overwritten.
    bool _changed(MemberKind member, const ProbSpecFileSet& members);
    // Moves the default list's messages to a copy, shows it and clears the list.
    void _reportDefaultMessages();
    // Shows the generation's messages; false when the newest was an error.
    bool _acceptGeneration();
    // The member's path in the .psp (null when none).
    const KtStr& _path(MemberKind member) const;

    ProbSpecModel* _model; // not owned
    KhProbSpec* _spec;     // not owned
    // Set by the saver that asks for a file: a changed member without a path is asked about.
    bool _asksForMissingPaths = false;
    bool _needsBackup[kMemberKindCount] = {false, false, false, false};
    // Set by the change test: the member was edited here and its file was changed by another
    // program since; the user is asked before it is written over.
    bool _changedOnDisk[kMemberKindCount] = {false, false, false, false};
    MemberBaseline* _baseline = nullptr; // not owned
    // How a changed member whose file includes sub-files is written (from the change test).
    IncludePlan _plans[kMemberKindCount];
};

// The Motif side shared by both savers: messages and reports shown under the parent widget,
// and the writing of one member with its messages.
class MotifProbSpecSaver : public ProbSpecSaver {
public:
    void reportMessages(const KtMessageList& messages) override;
    bool confirmErrors(const StrTree& errors) override;
    // Each saves its member the way of the saver (_save).
    bool saveProbDef(const ProbSpecFileSet& members) override {
        return _save(kProbDefMember, members);
    }
    bool saveBodyDef(const ProbSpecFileSet& members) override {
        return _save(kBodyDefMember, members);
    }
    bool saveScaleDef(const ProbSpecFileSet& members) override {
        return _save(kScaleDefMember, members);
    }
    bool saveLimits(const ProbSpecFileSet& members) override {
        return _save(kLimitsMember, members);
    }

protected:
    MotifProbSpecSaver(Widget parent, ProbSpecModel* model, KhProbSpec* spec)
        : ProbSpecSaver(model, spec), _parent(parent) {}
    ~MotifProbSpecSaver() = default;

    enum WriteResult { WriteFailed, Written, Skipped };
    // Writes the member to the path; an error adds the member's save error and shows the
    // list; a warning adds the member's save warning and shows the list. A member whose
    // INCLUDE entries cannot be kept is written without them only when the user agrees.
    WriteResult _write(MemberKind member, const ProbSpecFileSet& members, const char* path);
    virtual bool _save(MemberKind member, const ProbSpecFileSet& members) = 0;

    Widget _parent;
};

// Writes every changed member to the path its entry names.
class NonPromptingProbSpecSaver : public MotifProbSpecSaver {
public:
    NonPromptingProbSpecSaver(Widget parent, ProbSpecModel* model, KhProbSpec* spec)
        : MotifProbSpecSaver(parent, model, spec) {}

private:
    bool _save(MemberKind member, const ProbSpecFileSet& members) override;
};

// Asks for every changed member whether to save it, lets the user choose its file and stores
// the chosen path in the .psp.
class PromptingProbSpecSaver : public MotifProbSpecSaver {
public:
    PromptingProbSpecSaver(Widget parent, ProbSpecModel* model, KhProbSpec* spec,
                           FileChooserDefaults* defaults, KwFSDialog* fileDialog);

private:
    bool _save(MemberKind member, const ProbSpecFileSet& members) override;

    FileChooserDefaults* _defaults; // not owned
    KwFSDialog* _fileDialog;        // not owned
};
