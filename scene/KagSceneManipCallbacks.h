// The record of client callbacks of the interactive scene: fourteen pairs of a plain function and
// its user data, each empty until the client installs it, the owner that every callback gets
// first, and the modifier masks for which the client wants finished rubber-band rectangles.
#pragma once

#include "math/KtPoint.h"

template <class T> struct KagSceneManipCallbacks {
    // One callback: the function (null: no notification) and the data passed back to it.
    template <class F> struct Pair {
        F function = nullptr;
        void* data = nullptr;
        bool installed() const { return function != nullptr; }
        void set(F f, void* d) { function = f, data = d; }
    };
    using Notify = void (*)(T* owner, void* data);
    using BeforeRedraw = bool (*)(T* owner, void* data);
    using KeyState = void (*)(T* owner, bool pressed, void* data);
    using PointPlaced = void (*)(T* owner, void* data, const KtPoint* point, bool flag);
    using SurfacePointPlaced = void (*)(T* owner, void* data, const KtPoint* point,
                                        const KtPoint* normal, bool flag);
    using Rectangle = void (*)(T* owner, int x0, int y0, int x1, int y1, int mask, void* data);

    explicit KagSceneManipCallbacks(T* self) : owner(self) {}

    // Each call does nothing when the callback is not installed.
    bool callBeforeRedraw() {
        return !beforeRedraw.function || beforeRedraw.function(owner, beforeRedraw.data);
    }
    void callAltKey(bool pressed) { callKey(altKey, pressed); }
    void callControlKey(bool pressed) { callKey(controlKey, pressed); }
    void callPointPlaced(const KtPoint& p, bool flag) {
        if (pointPlaced.function)
            pointPlaced.function(owner, pointPlaced.data, &p, flag);
    }
    void callSurfacePointPlaced(const KtPoint& p, const KtPoint& n, bool flag) {
        if (surfacePointPlaced.function)
            surfacePointPlaced.function(owner, surfacePointPlaced.data, &p, &n, flag);
    }
    void callRectangle(int x0, int y0, int x1, int y1, int mask) {
        if (rectangle.function)
            rectangle.function(owner, x0, y0, x1, y1, mask, rectangle.data);
    }
    void call(const Pair<Notify>& pair) {
        if (pair.function)
            pair.function(owner, pair.data);
    }

    T* owner; // not owned: the scene itself
    Pair<BeforeRedraw> beforeRedraw;
    Pair<KeyState> altKey;
    Pair<KeyState> controlKey;
    Pair<PointPlaced> pointPlaced;
    Pair<SurfacePointPlaced> surfacePointPlaced;
    Pair<Notify> placementFailed;
    Pair<Notify> beforePick;
    Pair<Notify> afterPick;
    Pair<Notify> modeChanged;
    Pair<Notify> cameraPress;
    Pair<Notify> cameraRelease;
    Pair<Notify> placementStarted;
    Pair<Notify> placementEnded;
    Pair<Rectangle> rectangle;
    // Modifier masks (besides the empty one) for which the rectangle callback is wanted.
    int rectangleMask = 0;

private:
    void callKey(const Pair<KeyState>& pair, bool pressed) {
        if (pair.function)
            pair.function(owner, pressed, pair.data);
    }
};
