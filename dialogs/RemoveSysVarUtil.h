// Removing one system variable: the question its uses call for (type-one bodies tied to it,
// body-map transforms reading it), then the deletion, which drops its type-one records,
// detaches the transforms, removes its overrides and closes the ids up.
#pragma once

class ProbSpecModel;

class RemoveSysVarUtil {
public:
    // What the removal needs from its owner.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // The model changed: the lists are to be rebuilt.
        virtual void listsChanged() = 0;
        // A yes-or-no question; true for "Yes".
        virtual bool ask(const char* question) = 0;
        // Whether the 3D view's first animation holds a motion; the removal does not ask.
        virtual bool sceneHasMotion() = 0;
    };

    // The question for a variable with t type-one bodies and m transforms, or null when the
    // variable goes without one (no type-one body and at most one transform).
    static const char* question(int typeOneUses, int transformUses);

    // Asks the question the variable's uses call for and, unless refused, deletes it and tells
    // the delegate; true when the variable was deleted. Ids not in use change nothing.
    static bool remove(ProbSpecModel& model, int id, Delegate& delegate);
};
