// The small drawables the scene draws besides its animations: the red cross at the view centre
// while the camera turns, the floor surface with its grid (whose axis numbers also tell the
// scene which axis is up), and the global X, Y, Z arrows.
#pragma once

#include <iosfwd>
#include <memory>

#include "scene/KagDrawable.h"

class KagMaterial;

using KagDecorationBase = KagDrawable;

class KagRotationAxes : public KagDecorationBase {
public:
    KagRotationAxes();
    // Three red lines of width 2 and length 12 through the centre, along X, Y and Z.
    void draw(bool more = false) override;

    float center[3] = {0, 0, 0};
    int color = 0x0000FF; // packed 0x00BBGGRR
};

class KagFloor : public KagDecorationBase {
public:
    KagFloor();
    KagFloor(const KagFloor& other) = default;

    // Y up: up axis 1, plane axes X and Z. Z up: up axis 2, plane axes Y and X.
    void setYUp();
    void setZUp();
    // A vertex at plane-axis-1 coordinate a, up coordinate b and plane-axis-2 coordinate c.
    void vertex(float a, float b, float c) const;
    void printOn(std::ostream& os) const;
    // The surface and grid; with saveMatrix the modelview is restored afterwards. Culling
    // stays on.
    void draw(bool saveMatrix) override;

    int upAxis = 1;
    int planeAxis1 = 0;
    int planeAxis2 = 2;
    float offset1 = 0, offset2 = 0;
    float upOffset = 0;
    float min1 = -450, min2 = -450;
    float max1 = 450, max2 = 450;
    bool drawSurface = true;
    int surfaceColor = 0x5F5F5F;
    bool drawGrid = true;
    int gridColor = 0;
    float gridSpacing = 12;
};

class KagAxes : public KagDecorationBase {
public:
    KagAxes();
    // A copy has its own three materials.
    KagAxes(const KagAxes& other);
    // Copies the hidden flag, the name and the label flag; each keeps its materials.
    KagAxes& operator=(const KagAxes& other);
    ~KagAxes() override;

    // Lit arrows of length 12 from the origin along X, Y and Z, labelled when asked.
    void draw(bool more = false) override;

    std::unique_ptr<KagMaterial> xMaterial;
    std::unique_ptr<KagMaterial> yMaterial;
    std::unique_ptr<KagMaterial> zMaterial;
    bool showLabels = true;

private:
    void makeMaterials();
};
