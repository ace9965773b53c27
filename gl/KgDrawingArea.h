// The OpenGL drawing surface of a view and the process-wide notion of the current one. For now
// it holds what the GL layer reads of it: the depth-buffer bits of the area whose context is
// current, and the nested beginGL/endGL scope that makes an area current.
#pragma once

class KgDrawingArea {
public:
    KgDrawingArea() = default;
    virtual ~KgDrawingArea();
    KgDrawingArea(const KgDrawingArea&) = delete;
    KgDrawingArea& operator=(const KgDrawingArea&) = delete;

    // Makes this area's GL context current.
    virtual void makeCurrent() = 0;
    // Called before endGL switches away from this area.
    virtual void beforeContextSwitch() {}

    // Open and close a scope in which GL calls go to this area; scopes nest, also across areas.
    void beginGL();
    void endGL();

    // The area whose context the GL layer draws into; null outside every scope.
    static KgDrawingArea* current();

    // Depth-buffer bits of the visual, -1 until GL is initialised.
    int depthBits = -1;

private:
    KgDrawingArea* _previous = nullptr; // the area current at this area's latest beginGL
};
