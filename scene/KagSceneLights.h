// The light slots of a scene (slot i is GL light i, at most eight), with the operations the
// scene performs on them, and the process-wide lights and lighting model that every scene
// shares until it is given lights of its own.
#pragma once

#include "scene/KagLight.h"
#include "toolkit/KtArray.h"

// A null entry is a free slot. The array owns the lights in it.
class KagSceneLights : public KtArray<KagLight*> {
public:
    explicit KagSceneLights(int slots = 0);
    ~KagSceneLights() override;
    KagSceneLights(const KagSceneLights&) = delete;
    KagSceneLights& operator=(const KagSceneLights&) = delete;

    // The first free slot gets the light and its id becomes slot + 1; -1 when none is free.
    int addLight(KagLight* light);
    // The slot gets the light with id slot + 1; a light it displaces is destroyed. A slot
    // outside the array changes nothing.
    void setLight(KagLight* light, int slot);
    // Empties the slot and returns its light; null for a free slot or one outside the array.
    KagLight* takeLight(int slot);
    // Empties the slot and destroys its light.
    void deleteLight(int slot);
    KagLight* light(int slot) const;
    int lastLightSlot() const { return count() - 1; }
    // True when no slot is free, also for an array without slots.
    bool lightsFull() const;
    void setLightCastsShadows(int slot, bool on);
    void setLightShowsVolumes(int slot, bool on);
    // A white directional light along the view axis, fixed to the eye, in the first free slot;
    // returns the slot or -1.
    int addDefaultLight();
    void ensureDefaultLight();
    // The lighting model's ambient colour, then every light whose eye-fixed flag equals
    // eyeFixed as GL light slot, leaving out the lights that cast shadows when asked.
    void applyLights(const KagLightingModel& model, bool eyeFixed, bool skipShadowCasters) const;
    // Every position attribute becomes the direction (x, y, z, 0).
    void aimLights(float x, float y, float z);
};

// The lights every scene starts with: eight free slots, made on first use.
KagSceneLights& KagDefaultSceneLights();
// The lighting model of all scenes, empty until the first scene fills it.
KagLightingModel& KagDefaultLightingModel();
// Gives an empty process-wide lighting model its standard attributes (ambient 0.2, local
// viewer 0, attenuation (1, 0, 0)), id 1 and the on flag; a filled one is left as it is.
void KagFillDefaultLightingModel();
