/*
 * Keeps a list of manipulators and channels a press, its motions and its release to one of them.
 * buttonPress polls the enabled ones for a depth and stores the nearest in _grabbed, which
 * pointerMotion and buttonRelease consult. A routed step ends in notifyChanged, which calls the
 * callback or, without one, changed().
 */
#include "gl/KgManipHandler.h"

#include <iostream>

#include "gl/KgManipulator.h"

void KgManipHandler::addManipulator(KgManipulator* manipulator) {
    _manipulators.append(manipulator);
    manipulator->attach();
}

void KgManipHandler::removeManipulator(KgManipulator* manipulator) {
    // The list entries are heap cells holding a pointer; delete frees the cell, not the
    // manipulator.
    for (KtDLListCursor cursor(_manipulators); !cursor.atEnd(); cursor.next())
        if (*static_cast<KgManipulator**>(cursor.data()) == manipulator)
            delete static_cast<KgManipulator**>(cursor.remove());
    if (_grabbed == manipulator)
        _grabbed = nullptr;
    manipulator->detach();
}

bool KgManipHandler::contains(KgManipulator* manipulator) const {
    for (KtDLListReadCursor cursor(_manipulators); !cursor.atEnd(); cursor.next())
        if (*static_cast<KgManipulator* const*>(cursor.data()) == manipulator)
            return true;
    return false;
}

void KgManipHandler::setChangeCallback(ChangeCallback function, void* userData) {
    _changeCallback = function;
    _userData = userData;
}

void KgManipHandler::notifyChanged() {
    if (_changeCallback)
        _changeCallback(this, _userData);
    else
        changed();
}

void KgManipHandler::buttonPress(KgDrawingArea* view, int x, int y, int mask) {
    const bool tracing = clickObserver && clickObserver->tracePress(view, x, mask);
    if (tracing)
        std::cerr << "click_debugging: ManipHandler::buttonPressEvent():\n";
    if (_grabbed) {
        KgManipulator* old = _grabbed;
        // Cleared before the call, so grabbed() is already null while the old manipulator handles
        // its release.
        _grabbed = nullptr;
        old->buttonRelease(view);
    }
    // A manipulator has to answer less than 2 to be chosen, and on equal depths the earlier one in
    // the list wins.
    float best = 2.0f;
    KgManipulator* chosen = nullptr;
    for (KtDLListReadCursor cursor(_manipulators); !cursor.atEnd(); cursor.next()) {
        KgManipulator* manipulator = *static_cast<KgManipulator* const*>(cursor.data());
        if (!manipulator->enabled)
            continue;
        const float depth = manipulator->pickIfAccepted(view, x, y, mask);
        if (tracing) {
            const KtStr name = clickObserver->manipulatorName(manipulator);
            std::cerr << "click_debugging: manip_name=" << (name.isNull() ? "" : name.chars())
                      << ": depth: " << depth << "\n";
        }
        if (depth < best) {
            chosen = manipulator;
            best = depth;
        }
    }
    if (tracing)
        std::cerr << "click_debugging: min_manip: " << static_cast<const void*>(chosen) << "\n";
    if (chosen) {
        chosen->buttonPress(view);
        _grabbed = chosen;
    }
    // Runs for a press that hit nothing, too.
    notifyChanged();
}

void KgManipHandler::pointerMotion(KgDrawingArea* view, int x, int y) {
    if (!_grabbed)
        return;
    _grabbed->motion(view, x, y);
    notifyChanged();
}

void KgManipHandler::buttonRelease(KgDrawingArea* view) {
    if (!_grabbed)
        return;
    _grabbed->buttonRelease(view);
    // The grab is cleared last, so the callback can still ask grabbed() which manipulator was
    // released.
    notifyChanged();
    _grabbed = nullptr;
}
