// The shadow-volume record of a body: its polygons and mesh triangles as faces with directed
// edges, edges linked to the face across them, and faces grouped into connected meshes. The
// stencil passes that use it belong to the scene renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/KaLightAttr.h"

class KagBody;
class KagVertex;
struct KagShadowFace;
struct KtPoint;

struct KagShadowEdge {
    KagShadowFace* face = nullptr;      // the face the edge belongs to
    KagShadowFace* neighbour = nullptr; // the face across the edge, null when none
    KagVertex* start = nullptr;
    KagVertex* end = nullptr;
    bool silhouette = true;
};

struct KagShadowFace {
    std::vector<KagShadowEdge> edges;   // edge j from vertex j to vertex j + 1 (the last closes)
    std::vector<KagVertex*> vertices;   // in the element's order
    const KtPoint* storedNormal = nullptr; // the element's normal; null when a vertex deforms
    bool lit = false;
};

// What the shadow pass draws a mesh's volume from: the mesh's vertices (w = 1) followed by
// their points at infinity away from the light (a single point for a light at infinity), and
// the triangle lists of the part combinations drawn since the light was last prepared. The
// pass fills and empties it; the lists keep their storage from frame to frame.
struct KagShadowArrays {
    struct Parts {
        unsigned key = 0;                 // which parts, culling and kind of light
        std::vector<uint32_t> biasedCap;  // drawn under the depth-shifted projection
        std::vector<uint32_t> triangles;  // everything else, in drawing order
        // The same lists in 16 bits, which GL takes in half the memory, when every position
        // has a 16-bit index (empty otherwise).
        std::vector<uint16_t> shortBiasedCap, shortTriangles;
    };
    std::vector<float> positions; // x, y, z, w
    float light[4] = {0, 0, 0, 0}; // the light the points at infinity were made for
    bool positionsValid = false;
    std::vector<Parts> parts; // the first `partsUsed` hold lists of the current light
    size_t partsUsed = 0;
};

struct KagShadowMesh {
    std::vector<KagShadowFace*> faces; // not owned: the record owns the faces
    // Every vertex of the faces once, in memory order: the points the near-plane test boxes
    // each frame, without visiting a shared vertex once per face.
    std::vector<KagVertex*> vertices;
    // Each face's corners as indices into `vertices`, face after face in the order of `faces`.
    std::vector<uint32_t> corners;
    KagShadowArrays arrays;
    bool allNormalsStored = true;
    bool depthFailNeeded = false;
    bool closed = true; // every edge of every face has a neighbour
};

class KagBodyShadowData {
public:
    // The light position starts at (0, 0, 0, -1) so the first comparison sees a change.
    KagBodyShadowData() : lightPosition(0, 0, 0, -1) {}

    // One face per polygon (kinds 0 and 4) and one per strip triangle of a mesh (kinds 5, 6).
    void addFacesFromElements(const KagBody& body);
    // Links every edge to the one face edge running the opposite way over the same vertices.
    void linkFaces();
    // Groups the faces into meshes connected through linked edges.
    void groupMeshes();

    std::vector<std::unique_ptr<KagShadowMesh>> meshes;
    std::vector<std::unique_ptr<KagShadowFace>> faces;
    KaLightPosAttr lightPosition;
};
