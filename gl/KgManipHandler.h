// Routes the pointer events of one GL view to its manipulators: a press lets the enabled
// manipulator with the smallest pick depth grab the pointer; motion and release go to it alone
// until the release. After every routed event the owner is told, so the view is redrawn.
#pragma once

#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KgDrawingArea;
class KgManipulator;

class KgManipHandler {
public:
    // Traces chosen presses on the standard error stream.
    class ClickObserver {
    public:
        virtual ~ClickObserver() = default;
        virtual KtStr manipulatorName(KgManipulator* manipulator) = 0;
        virtual bool tracePress(KgDrawingArea* view, int x, int mask) = 0;
    };
    typedef void (*ChangeCallback)(KgManipHandler* handler, void* userData);

    KgManipHandler() = default;
    // Empties the list; the manipulators are neither detached nor deleted.
    virtual ~KgManipHandler() = default;
    KgManipHandler(const KgManipHandler&) = delete;
    KgManipHandler& operator=(const KgManipHandler&) = delete;

    virtual void addManipulator(KgManipulator* manipulator);
    // Told after every routed event unless a change callback is set.
    virtual void changed() {}

    // Removes every entry of the manipulator; a grab of it ends without a release.
    void removeManipulator(KgManipulator* manipulator);
    bool contains(KgManipulator* manipulator) const;
    void setChangeCallback(ChangeCallback function, void* userData);
    void notifyChanged();
    // A press during a grab releases the grabbed manipulator first, so starts and ends pair.
    void buttonPress(KgDrawingArea* view, int x, int y, int mask);
    void pointerMotion(KgDrawingArea* view, int x, int y);
    void buttonRelease(KgDrawingArea* view);
    KgManipulator* grabbed() const { return _grabbed; }

    ClickObserver* clickObserver = nullptr; // not owned

private:
    KtList<KgManipulator*> _manipulators; // not owned
    ChangeCallback _changeCallback = nullptr;
    void* _userData = nullptr;
    KgManipulator* _grabbed = nullptr;
};
