/*
 * Keeps a fixed row of slots, each holding an owned light or null, and sends the lights to GL by
 * slot number. addLight and setLight put a light in and number it slot + 1; takeLight hands
 * ownership back to the caller, while deleteLight, a replacement in setLight and the destructor
 * destroy the light. The functions at the end build the shared slots and lighting model on first
 * use.
 */
#include "scene/KagSceneLights.h"

#include "model/KaLightAttr.h"

KagSceneLights::KagSceneLights(int slots) {
    resize(slots, nullptr);
}

KagSceneLights::~KagSceneLights() {
    for (int i = 0; i < count(); ++i)
        delete (*this)[i];
}

// A null light is accepted: the free slot's index comes back and the slot stays free.
int KagSceneLights::addLight(KagLight* light) {
    for (int i = 0; i < count(); ++i)
        if (!(*this)[i]) {
            (*this)[i] = light;
            if (light)
                light->id = i + 1;
            return i;
        }
    return -1;
}

void KagSceneLights::setLight(KagLight* light, int slot) {
    if (slot < 0 || slot >= count())
        return;
    KagLight*& at = (*this)[slot];
    // Setting the light a slot already holds must not delete it, or the slot would keep a
    // destroyed light.
    if (at != light)
        delete at;
    at = light;
    if (light)
        light->id = slot + 1;
}

KagLight* KagSceneLights::takeLight(int slot) {
    if (slot < 0 || slot >= count())
        return nullptr;
    KagLight* light = (*this)[slot];
    (*this)[slot] = nullptr;
    return light;
}

void KagSceneLights::deleteLight(int slot) {
    delete takeLight(slot);
}

KagLight* KagSceneLights::light(int slot) const {
    return slot < 0 || slot >= count() ? nullptr : (*this)[slot];
}

bool KagSceneLights::lightsFull() const {
    for (int i = 0; i < count(); ++i)
        if (!(*this)[i])
            return false;
    return true;
}

void KagSceneLights::setLightCastsShadows(int slot, bool on) {
    if (KagLight* l = light(slot))
        l->shadow = on;
}

void KagSceneLights::setLightShowsVolumes(int slot, bool on) {
    if (KagLight* l = light(slot))
        l->showsVolumes = on;
}

int KagSceneLights::addDefaultLight() {
    // Tested before the light is made, because addLight would return -1 and leave a new light
    // without an owner.
    if (lightsFull())
        return -1;
    auto* light = new KagLight();
    light->on = true;
    light->eyeFixed = true;
    light->addAttr(KaLightAmbientAttr(0, 0, 0));
    light->addAttr(KaLightDiffuseAttr(1, 1, 1));
    light->addAttr(KaLightSpecularAttr(1, 1, 1));
    // The last 0 makes this a direction in GL, not a place.
    light->addAttr(KaLightPosAttr(0, 0, 1, 0));
    light->addAttr(KaLightSpotDirectionAttr(0, 0, -1));
    light->addAttr(KaLightSpotLightAttr(0, 180));
    light->addAttr(KaLightAttenuationAttr(1, 0, 0));
    return addLight(light);
}

void KagSceneLights::ensureDefaultLight() {
    // With slot 0 empty, the first free slot that addDefaultLight finds is slot 0.
    if (count() > 0 && !(*this)[0])
        addDefaultLight();
}

void KagSceneLights::applyLights(const KagLightingModel& model, bool eyeFixed,
                                 bool skipShadowCasters) const {
    model.apply();
    // Slot i is GL light i: a light beyond GL's eight is a programming error the light's own
    // apply stops at.
    for (int i = 0; i < count(); ++i) {
        KagLight* l = (*this)[i];
        // GL transforms a light's position by the modelview matrix in force when it is set, so
        // each call handles one kind of light.
        if (!l || l->eyeFixed != eyeFixed)
            continue;
        if (skipShadowCasters && l->shadow)
            continue;
        l->apply(i);
    }
}

void KagSceneLights::aimLights(float x, float y, float z) {
    for (int i = 0; i < count(); ++i)
        if (KagLight* l = (*this)[i])
            if (KaLightPosAttr* p = l->positionAttr())
                p->set(x, y, z, 0);
}

KagSceneLights& KagDefaultSceneLights() {
    static KagSceneLights* lights = new KagSceneLights(8); // lives for the whole process
    return *lights;
}

KagLightingModel& KagDefaultLightingModel() {
    static KagLightingModel* model = new KagLightingModel(); // lives for the whole process
    return *model;
}

void KagFillDefaultLightingModel() {
    KagLightingModel& model = KagDefaultLightingModel();
    if (model.attrCount() > 0)
        return;
    model.addAttr(KaLightAmbientAttr(0.2f, 0.2f, 0.2f));
    model.addAttr(KaLightLocalViewerAttr(0));
    model.addAttr(KaLightAttenuationAttr(1, 0, 0));
    model.id = 1;
    model.on = true;
}
