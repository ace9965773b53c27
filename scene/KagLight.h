// The scene's forms of the model's lights and lighting models: the same records, loaded into
// OpenGL's fixed-function lighting.
#pragma once

#include "model/KaLight.h"

class KagLightingModel : public KaLightingModel {
public:
    KagLightingModel() = default;
    explicit KagLightingModel(const KaLightingModel& model) : KaLightingModel(model) {}
    ~KagLightingModel() override { clear(); }

    // GL's light-model ambient colour: the ambient attribute's colour, black without one.
    void apply() const;
};

class KagLight : public KaLight {
public:
    KagLight() = default;
    explicit KagLight(const KaLight& light) : KaLight(light) {}
    KagLight(const KagLight& other) = default;
    ~KagLight() override {}

    // For a light that is on: every attribute loaded into GL light `index` (colours times the
    // intensity; of the attenuation the constant and linear factors), then the light enabled.
    // GL has eight lights: an index outside 0 to 7 ends the program.
    void apply(int index);

    int glLight = -1; // the GL light enum last enabled for this light
    float intensity = 1.0f;
};
