// Shapes that yield triangle meshes: KtTMeshData, the placed shape Kt_GeoObj, the
// marker glyph KtPyramid, and the conversion of an object's meshes into world space.
#ifndef MATH_KTGEOOBJ_H
#define MATH_KTGEOOBJ_H

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

// One mesh: its vertices and one int per vertex, whose meaning is up to the
// code that draws the mesh. Copying is deep.
struct KtTMeshData {
    KtArray<KtPoint> vertices;
    KtDArray<int> intList;

    KtTMeshData() {}
    KtTMeshData(const KtTMeshData& other) = default;
    // The destination takes the source's counts and a copy of both arrays.
    KtTMeshData& operator=(const KtTMeshData& other) = default;
};

// A shape placed by a coordinate system (the identity when constructed). Its
// meshes are given in the object's own frame.
class Kt_GeoObj {
public:
    Kt_GeoObj() {}
    virtual ~Kt_GeoObj() {}

    virtual const KtArray<KtTMeshData>& meshes() const = 0;

    const KtCoordSystem& coordSystem() const { return _coordSystem; }
    KtCoordSystem& coordSystem() { return _coordSystem; }
    void setCoordSystem(const KtCoordSystem& cs) { _coordSystem = cs; }

private:
    KtCoordSystem _coordSystem;
};

// The double pyramid drawn for markers: two meshes of five vertices each,
// apex (0, 1, 0) first and last. All pyramids share one mesh array, built by
// the first pyramid constructed and freed at program exit.
class KtPyramid : public Kt_GeoObj {
public:
    KtPyramid();
    ~KtPyramid() override {}

    const KtArray<KtTMeshData>& meshes() const override;
};

// out becomes a copy of the object's meshes with every vertex transformed by
// the object's coordinate system (row vectors, with the division by w); the
// int lists are copied unchanged. Returns out.
KtArray<KtTMeshData>& KtGeoObjToTMeshData(KtArray<KtTMeshData>& out, const Kt_GeoObj& object);

#endif
