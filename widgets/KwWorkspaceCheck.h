// The start-up workspace check: when the data directory is missing the user is asked whether
// to create it, and the program ends when the user declines or creation fails. What the
// workspace is (policy) and how the user is asked and told (checker) are separate, so that
// either can be replaced.
#pragma once

#include <X11/Intrinsic.h>

#include "toolkit/KtStr.h"

class KwAbstractWorkspaceChecker {
public:
    // What the workspace is and how it is made.
    class WorkspacePolicy {
    public:
        virtual bool workspaceExists() = 0;
        // On failure the reason goes to `error`.
        virtual bool createWorkspace(KtStr& error) = 0;
        virtual KtStr workspaceDirectory() = 0;
        // Why no workspace can be offered at all (the user is told instead of asked), or a
        // null string when one can.
        virtual KtStr unavailableReason() { return KtStr(); }

    protected:
        ~WorkspacePolicy() = default;
    };

    explicit KwAbstractWorkspaceChecker(WorkspacePolicy* policy) : _policy(policy) {}

    // True when the workspace exists or was created with the user's consent. When none can
    // be offered, the reason is reported and nothing is asked.
    bool check();

    // True only when the user agrees to create the workspace in the directory.
    virtual bool askCreate(const KtStr& directory) = 0;
    virtual void reportError(const KtStr& message) = 0;

protected:
    ~KwAbstractWorkspaceChecker() = default;

private:
    WorkspacePolicy* _policy; // not owned
};

// The workspace is the data directory of the directory layout.
class StandardWorkspacePolicy : public KwAbstractWorkspaceChecker::WorkspacePolicy {
public:
    // A directory, links followed.
    bool workspaceExists() override;
    // The missing parents are made as usual; the workspace directory itself is made private
    // to the user (mode 0700), since it holds the user's data.
    bool createWorkspace(KtStr& error) override;
    KtStr workspaceDirectory() override;
    // The workspace lies under the home directory unless a variable names another place;
    // with HOME unset (or empty) that place would be "/Documents/...", outside any home, so
    // none is offered.
    KtStr unavailableReason() override;
};

// Asks and reports in message boxes on the parent widget.
class KwWorkspaceChecker : public KwAbstractWorkspaceChecker {
public:
    KwWorkspaceChecker(WorkspacePolicy* policy, Widget parent)
        : KwAbstractWorkspaceChecker(policy), _parent(parent) {}

    bool askCreate(const KtStr& directory) override;
    void reportError(const KtStr& message) override;

private:
    Widget _parent;
};

// The check with the standard policy, boxes on the parent; false when the program is to end.
bool KwCheckWorkspace(Widget parent);
