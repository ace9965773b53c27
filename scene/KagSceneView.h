// The view through which a scene is picked and projected: its viewport in window pixels, the
// brackets that make its GL context current, and the scene whose tree is drawn. SceneView is the
// view of a scene that has no window of its own: its picks run under whatever GL state is
// current.
#pragma once

class KagScene;

class KagSceneViewInterface {
public:
    // Inclusive pixel bounds of the viewport.
    virtual void viewport(int& x0, int& x1, int& y0, int& y1) = 0;
    virtual void beginGL() = 0;
    virtual void endGL() = 0;
    virtual KagScene* scene() = 0;

protected:
    // Views are made on the stack around one pick; nothing deletes one through this base.
    KagSceneViewInterface() = default;
    KagSceneViewInterface(const KagSceneViewInterface&) = default;
    KagSceneViewInterface& operator=(const KagSceneViewInterface&) = default;
    ~KagSceneViewInterface() = default;
};

// Knows only its scene: the viewport outputs are left as they are and the GL brackets do
// nothing.
class SceneView final : public KagSceneViewInterface {
public:
    explicit SceneView(KagScene* scene) : _scene(scene) {}
    void viewport(int&, int&, int&, int&) override {}
    void beginGL() override {}
    void endGL() override {}
    KagScene* scene() override { return _scene; }

private:
    KagScene* _scene; // not owned
};
