#include "gl/KgDrawingArea.h"

namespace {
KgDrawingArea* currentArea = nullptr;
int nestingLevel = 0;
} // namespace

KgDrawingArea::~KgDrawingArea() {
    if (currentArea == this)
        currentArea = nullptr;
}

KgDrawingArea* KgDrawingArea::current() {
    return currentArea;
}

void KgDrawingArea::beginGL() {
    _previous = currentArea;
    if (currentArea != this) {
        makeCurrent();
        currentArea = this;
    }
    ++nestingLevel;
}

void KgDrawingArea::endGL() {
    const int level = --nestingLevel;
    if (level > 0) {
        if (_previous && _previous != currentArea) {
            beforeContextSwitch();
            _previous->makeCurrent();
            currentArea = _previous;
        }
    } else {
        // The context stays current in GLX; the next beginGL of this area makes it current again.
        nestingLevel = 0;
        currentArea = nullptr;
    }
}
