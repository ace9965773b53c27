// The per-light half of stencil shadow volumes: which faces of every casting body face the
// light, which edges are silhouette edges, whether a mesh's volume may reach the near clip
// plane, and drawing the volume parts (sides, light cap, far cap) that the stencil sequences of
// the frame render count. All shadow geometry stays in each body's own coordinates; volumes are
// extruded to infinity with homogeneous vertices (w = 0).
#pragma once

#include <vector>

#include "math/KtCoordSystem.h"
#include "model/KaLightAttr.h"

class KaLight;
class KagSceneLights;
class KgGLConfig;
class KagBodyShadowData;
struct KagShadowFace;
struct KagShadowMesh;
struct KagShadowPass;

// What the pass needs of the scene it shadows: the placement that turns the scene in front of
// the camera, and a walk over the bodies that cast shadows. The walk visits each such body that
// has shadow data with the GL modelview set to the body's own coordinates and the pass's
// `culling` flag set to the back-face-removal flag of the body's animation.
class KagShadowCasters {
public:
    virtual ~KagShadowCasters() = default;
    virtual const KtCoordSystem& shadowPlacement() const = 0;
    using Visit = void (*)(KagShadowPass& pass, KagBodyShadowData& data);
    virtual void forEachShadowBody(KagShadowPass& pass, Visit visit) = 0;
    // Draws the bodies again, and nothing else, for the lit pass of one light.
    virtual void drawBodiesOnly() = 0;
    // The window rectangle (x, y, width, height in pixels, under the current matrices and
    // viewport) that holds every pixel drawBodiesOnly draws; false when that is not known.
    virtual bool bodiesWindowRect(int rect[4]) {
        (void)rect;
        return false;
    }
};

// The scene's settings the shadow passes of a frame read.
struct KagShadowSettings {
    int mode = 0;       // 2 darkens the volumes' inside, any other non-zero mode adds light
    float alpha = 0.5f; // of the darkening
    bool fogOn = false; // the lit pass fogs towards black
    float fogDensity = 0.01f;
};

struct KagShadowPass {
    KagShadowCasters* scene = nullptr; // not owned
    // The light in eye coordinates; set only while preparing, null while drawing.
    const KaLightPosAttr* lightPosition = nullptr;
    // The stored light position of the body being handled (points into its shadow data).
    KaLightPosAttr* bodyLightPosition = nullptr;
    const KaLightDiffuseAttr* lightColor = nullptr;  // the light's diffuse colour, or null
    const KtCoordSystem* inverseModelview = nullptr; // valid while preparing a body
    bool sides = false;
    bool depthPassGroup = false;
    bool bothGroups = false; // draws the meshes of both groups in one walk
    // Counts both faces of a volume in one draw where GL sets stencil operations per face;
    // false keeps to one face a draw, as contexts without them do.
    bool twoSidedStencil = true;
    bool farCap = false;
    bool lightCap = false;
    bool lightCapBias = false;
    bool showEdges = false;
    bool showVolumes = false;
    bool culling = false;
    // Adding light (mode 1) counts volumes only inside the window rectangle of the bodies the
    // light is added to, when the casters give one: the counts elsewhere are never read.
    bool countInBodiesRect = true;
    float left = 0, right = 0, bottom = 0, top = 0, nearZ = 0, farZ = 0; // eye-space frustum

    // Readies every casting body's volume for the light: its position in eye coordinates (an
    // eye-fixed light's as it is, any other's through the placement and the current modelview),
    // then lit flags, silhouettes and the near-plane test body by body.
    void prepare(const KaLight& light);
    // Draws the parts the flags ask for of every casting body's meshes in the current group
    // (in both groups with bothGroups).
    void drawVolumes();
    // Runs the stencil operations of one light for the shadow mode: the caller has set the
    // stencil function to always pass with all mask bits, face culling on, and the part flags
    // off; they are off again afterwards. Both ways of drawing (twoSidedStencil or not) leave
    // the same counts.
    void stencilSequence(int mode);

    // Takes the view's computed frustum (eye coordinates) for the near-plane test.
    void setFrustum(const KgGLConfig& view);

    // The shadow passes of a frame, after the contents: for every slot whose light is on and
    // casts shadows, its volumes counted into the stencil buffer, then its light added outside
    // them (mode 1) or their inside darkened (mode 2). The modelview is the eye's; lights that
    // are on are enabled again afterwards, blending and the stencil test are off.
    void renderLights(const KagSceneLights& lights, const KgGLConfig& view,
                      const KagShadowSettings& settings);

    // One body under the current modelview, as the walks call them.
    void prepareBody(KagBodyShadowData& data);
    void drawBody(KagBodyShadowData& data);
    // Draws one mesh's parts with the body light position.
    void drawMesh(const KagShadowMesh& mesh);
    // True when the mesh's volume may cut the near clip plane, so depth-pass counting is unsafe.
    bool nearPlaneTest(const KagShadowMesh& mesh) const;
    // Whether the face turns toward the light L (homogeneous, in the face's coordinates).
    static bool faceIsLit(const KagShadowFace& face, const KaLightPosAttr& light);

private:
    // Hands what was sent so far to GL's rasteriser.
    void flush();
    // stencilSequence with both faces of a volume in one draw, over a viewport of w x h.
    void twoSidedSequence(int mode, int64_t w, int64_t h);
    // The silhouette edges in magenta over everything, for showing them.
    void drawEdges(const KagShadowMesh& mesh);

    // Index count sent since the last flush; see drawMesh.
    size_t _sentSinceFlush = 0;
    KaLightPosAttr _eyeLight;
    KtCoordSystem _inverse;
    std::vector<KagShadowFace*> _changed; // faces whose lit flag changed, reused
};

// Pushes the projection stack and loads the view's frustum with its far plane at infinity, as
// shadowed frames need for volumes extruded with w = 0; returns the depth to pop back to. The
// modelview stays selected.
uint16_t KagPushInfiniteFarProjection(const KgGLConfig& view);

// Darkens every pixel whose stencil count is not zero with black at the given alpha, by one
// pixel-projected quad over the whole viewport; stencil writes, depth test and matrices are as
// they were afterwards, blending by source alpha stays on. An empty viewport is left alone.
void KagDarkenShadowedPixels(float alpha);
