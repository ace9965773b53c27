// The scaling axes of a body-scaling item, drawn on its body: three arrows 10 long along the
// item's axes in red, green and blue, the selected axis (when there is one) in yellow.
#pragma once

#include "math/KtRotation.h"
#include "scene/KagDrawable.h"

class ScalingAxesDrawable : public KagDrawable {
public:
    static constexpr uint32_t kAxisColours[3] = {0x0000E3, 0x00E300, 0xE30000}; // 0x00BBGGRR
    static constexpr uint32_t kSelectedColour = 0x00E3E3;

    ScalingAxesDrawable() { name = "Scaling Axes"; }
    void draw(bool more = false) override;
    bool isPickable() override { return false; }

    int shownBodyId = -1;       // the body it was put on; -1 when on none
    KtMatrix3 rotation;         // columns: the item's three axes in the body's frame
    int selectedAxis = 0;
    bool noSelectedAxis = true; // all three in their own colours
};
