// The glyphs markers and measured points are drawn with: a sphere, a three-bar cross, a square
// frame around a cube, a double pyramid and the grey outline box of a point marked as partner.
// Each places a unit shape at a spot and scales it by the spot's radius. The sphere, cross and
// frame are drawn from vertex arrays laid out once (the sphere's once per radius), with one
// draw call a glyph; the pyramid's scene meshes are built once per process and shared.
// A glyph leaves the client vertex and normal arrays switched off.
#pragma once

#include <vector>

#include "gl/KgGL.h"
#include "toolkit/KtArray.h"

class KagTMesh;
class KagVertex;
class Kt_GeoObj;

// Centre and radius of a glyph: the record the GL layer's sphere takes.
using GlyphSpot = KgSphere;

// A sphere of the radius (not twice it) at the centre.
void DrawSphereGlyph(const GlyphSpot& spot);
// Three crossed square bars along X, Y and Z, 1 long and 0.25 thick, scaled by 2 x radius.
void DrawCrossGlyph(const GlyphSpot& spot);
// A flat square ring in the XY plane around a small cube, scaled by 2 x radius.
void DrawFrameGlyph(const GlyphSpot& spot);
// The shared pyramid meshes, scaled by 2 x radius; nothing before they are built.
void DrawPyramidGlyph(const GlyphSpot& spot);
// Sphere glyphs gathered and drawn together: the sphere's corners placed at each spot (the
// same corners, normals and triangle order as DrawSphereGlyph at that spot) in one array, drawn
// with one call, so that a frame of many markers pays the draw-call and state cost once. Spots
// of another radius than those gathered draw what was gathered first; a negative radius draws
// nothing. Where GL culls, the triangles it would cull are not sent. The arrays are kept for
// the next frame.
class SphereGlyphBatch {
public:
    void add(const GlyphSpot& spot);
    // Draws the gathered spheres in the order they were added and empties the batch; leaves
    // the client vertex and normal arrays switched off.
    void draw();
    bool empty() const { return _count == 0; }

private:
    std::vector<float> _corners; // position and normal side by side, as the single glyph's
    std::vector<unsigned> _triangles;
    std::vector<float> _centres;     // 3 per sphere
    std::vector<unsigned> _facing;   // the triangles sent where GL culls
    float _radius = -1;
    int _count = 0;
};

// The outline of the cube with corners at the centre plus and minus 2 x radius, in opaque grey
// 0x777777 with the current material released; drawn in the current coordinates.
void DrawPointBox(const GlyphSpot& spot);

// The shared pyramid meshes (empty until built).
KtDArray<KagTMesh>& MarkerPyramidMeshes();
// Builds the shared pyramid meshes on the first call; later calls return at once.
void InitMarkerPyramidMeshes();
// Replaces both outputs with the object's triangle strips as scene meshes (in the object's
// coordinate system) and the distinct vertices they share, which the vertex array then owns.
void BuildTMeshesFromGeoObj(KtDArray<KagTMesh>& meshes, KtDArray<KagVertex*>& vertices,
                            const Kt_GeoObj& object);
