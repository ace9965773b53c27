/*
 * Decides at start-up whether the program has a workspace to run in, creating one if the user
 * agrees. The check asks the policy for facts and for the creation, and the checker's own virtual
 * methods for the dialogue with the user. The standard policy works on the data directory.
 */
#include "widgets/KwWorkspaceCheck.h"

#include <sys/stat.h>

#include <cstdlib>

#include <string>

#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtUserTempDir.h"
#include "widgets/KwMessageBox.h"

// Existence is tested first, so a workspace already in place is accepted even when the policy
// could not offer a new one. Declining ends the check without an error box, since the user chose
// it.
bool KwAbstractWorkspaceChecker::check() {
    if (_policy->workspaceExists())
        return true;
    const KtStr unavailable = _policy->unavailableReason();
    if (!unavailable.isNull()) {
        reportError(unavailable);
        return false;
    }
    if (!askCreate(_policy->workspaceDirectory()))
        return false;
    KtStr error("");
    if (_policy->createWorkspace(error))
        return true;
    reportError(KtStr("Failed to create workspace: ") + error);
    return false;
}

bool StandardWorkspacePolicy::workspaceExists() {
    return KtIsDirectory(KtDataDir().charsOrEmpty(), true);
}

bool StandardWorkspacePolicy::createWorkspace(KtStr& error) {
    // The layout's directories end in '/'; the checks below must see the name itself, so that
    // a link in its place is not followed.
    std::string path = KtDataDir().charsOrEmpty();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // An empty name is passed on so that KtMakeDirectories supplies the error text.
    if (path.empty())
        return KtMakeDirectories(KtStr(""), &error);
    // The parents come first, because the last step makes just the workspace directory itself.
    const KtStr parent = KtDirName(path.c_str());
    if (!parent.isNull() && parent.length() > 0 && !KtMakeDirectories(parent, &error))
        return false;
    struct stat st;
    // With lstat a dangling link counts as present; stat would follow it and report nothing there.
    if (lstat(path.c_str(), &st) == 0) {
        // Something already has the name (a plain file, a dangling link): its own reason.
        return KtMakeDirectories(KtStr(path.c_str()), &error);
    }
    const KtPrivateDirStatus status = KtEnsurePrivateDir(path.c_str(), true);
    if (status == KtPrivateDirOk)
        return true;
    error = KtStr(path.c_str()) + " " + KtPrivateDirProblem(status) + ".";
    return false;
}

KtStr StandardWorkspacePolicy::workspaceDirectory() {
    return KtDataDir();
}

// A null result means a workspace can be offered. A non-empty HOME or a set base directory
// variable settles that at once.
KtStr StandardWorkspacePolicy::unavailableReason() {
    const char* home = std::getenv("HOME");
    if ((home && *home) || KtBaseDirVarIsSet())
        return KtStr();
    // Only the data directory the layout derives from the home directory is refused; one a
    // variable names is offered as usual.
    const KtStr derived = KtJoinPath(KtJoinPath(KtBaseDir(), "workspace"), "default");
    // Trailing slashes are dropped before the comparison, so "/a/default/" and "/a/default" count
    // as the same place.
    std::string dataDir = KtDataDir().charsOrEmpty();
    while (dataDir.size() > 1 && dataDir.back() == '/')
        dataDir.pop_back();
    if (dataDir != derived.charsOrEmpty())
        return KtStr();
    return KtStr("HOME is not set, so there is no home directory to keep the workspace in. "
                 "Set HOME, or set ") +
           KtDataDirVarName() + " to the workspace's directory, and start the program again.";
}

bool KwWorkspaceChecker::askCreate(const KtStr& directory) {
    const KtStr question =
        KtStr("This application needs a workspace. Do you want to create a workspace in ") +
        directory + "?";
    // An answer other than 1 counts as declining.
    return KwAskQuestion(_parent, question.chars(), "Create Workspace", "Exit", 50) == 1;
}

void KwWorkspaceChecker::reportError(const KtStr& message) {
    KwReportError(_parent, message.charsOrEmpty());
}

// The policy is declared before the checker, which keeps a pointer to it, so it outlives the
// checker.
bool KwCheckWorkspace(Widget parent) {
    StandardWorkspacePolicy policy;
    KwWorkspaceChecker checker(&policy, parent);
    return checker.check();
}
