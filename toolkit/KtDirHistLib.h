// The directory history of the file selection dialogs (KtDirHistLib: recently chosen folders
// per context, kept in the workspace) and the per-directory configuration of hidden names.
#ifndef TOOLKIT_KTDIRHISTLIB_H
#define TOOLKIT_KTDIRHISTLIB_H

#include "toolkit/KtDirectories.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

#include <iosfwd>

// One context of the history: its name (null when a file block had none) and its folders,
// newest first.
struct KtDirHistContext {
    KtStr name;
    KtList<KtStr> entries;
};

class KtDirHistLib : public KtWorkspaceHandler::Client {
public:
    // Only the newest this many entries of a context are written.
    static constexpr int MaxSavedEntries = 20;

    // The process-wide history, created empty on first call and never destroyed.
    static KtDirHistLib& instance();

    // An empty history with null paths; registers with the workspace handler when one exists.
    KtDirHistLib();
    ~KtDirHistLib() override;
    KtDirHistLib(const KtDirHistLib&) = delete;
    KtDirHistLib& operator=(const KtDirHistLib&) = delete;

    // A null file path disables loading and saving.
    void setFilePath(const KtStr& path) { _filePath = path; }
    KtStr filePath() const { return _filePath; }
    // The variable whose value is written as $NAME; null for no abbreviation.
    void setPathVariable(const KtStr& name) { _pathVariable = name; }
    KtStr pathVariable() const { return _pathVariable; }

    // Replaces the contexts by the file's; a file with any error gives an empty history and
    // leaves its messages on the default list.
    void load();
    // Writes the file; problems never stop the caller.
    void save();

    // Copies of the context's entries, newest first; empty for an unknown context.
    void entries(const KtStr& context, KtList<KtStr>& out) const;
    // Makes dir the newest entry (dropping its other spellings) and saves when a file is set.
    void addEntry(const KtStr& context, const KtStr& dir);
    // Replaces the context's entries by copies of the list; does not save.
    void setEntries(const KtStr& context, const KtList<KtStr>& list);
    bool hasEntry(const KtStr& context, const KtStr& dir) const;
    void clear();
    const KtList<KtDirHistContext>& contexts() const { return _contexts; }

    // Moves a file path inside the old data directory to the new one and loads it.
    void workspaceChanged(const KtStr& oldDataDir) override;

    bool readHeader(std::istream& is);
    bool writeHeader(std::ostream& os);
    bool readContexts(std::istream& is);
    void writeContexts(std::ostream& os) const;

private:
    KtDirHistContext* _find(const KtStr& name) const;

    KtStr _filePath;
    KtStr _pathVariable;
    KtList<KtDirHistContext> _contexts; // in the order created or read
};

// ".tovak_dir_config"
KtStr KtDirConfigFileName();
// dir, a '/' when missing, and ".tovak_dir_config"
KtStr KtDirConfigPath(const KtStr& dir);
// Empties the list and fills it from the directory's configuration file; a missing or
// unreadable file gives an empty list silently. Other problems are printed at once.
void KtLoadHiddenFiles(KtList<KtStr>& list, const KtStr& dir);
// Writes the list to the directory's configuration file; problems are printed at once.
void KtSaveHiddenFiles(const KtList<KtStr>& list, const KtStr& dir);
bool KtHiddenFilesContain(const KtList<KtStr>& list, const KtStr& name);
// Hiding appends the name's last path component unless the name is listed; showing removes
// every entry equal to the name.
void KtSetHidden(KtList<KtStr>& list, const KtStr& name, bool hide);
// The configuration file's header and body on an open stream; messages go to the default list.
bool KtReadDirConfig(std::istream& is, KtList<KtStr>& list);
bool KtWriteDirConfig(std::ostream& os, const KtList<KtStr>& list);

#endif
