// KaLightingModel and KaLight: an id, an on/off flag and an owned list of light attributes
// each. The 3D scene derives its own classes from both and applies the attributes by kind.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "model/KaLightAttr.h"
#include "toolkit/KtList.h"

class KaLightingModel {
public:
    KaLightingModel() = default;
    // Copies id, on flag and the attributes of kinds ambient, local viewer and attenuation;
    // others are dropped.
    KaLightingModel(const KaLightingModel& other);
    KaLightingModel& operator=(const KaLightingModel& other);
    virtual ~KaLightingModel();

    // Appends a new attribute of the class a's kind names (kinds 0 to 7); others add nothing.
    void addAttr(const Ka_LightAttr& a);
    // The first ambient attribute, or null.
    KaLightAmbientAttr* ambientAttr() const;
    // Id 0, off, every attribute deleted.
    void clear();

    // Version-1 record (the letter is the reader's); errors go to the default list.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

    const KtList<Ka_LightAttr*>& attributes() const { return _attributes; }
    int attrCount() const { return _attributes.count(); }
    Ka_LightAttr* attrAt(int index) const;

    int32_t id = 0;
    bool on = false;

private:
    KtList<Ka_LightAttr*> _attributes; // owned, in insertion order
};

class KaLight {
public:
    KaLight() = default;
    // Copies id, on and shadow flags and every attribute of a kind a light accepts.
    KaLight(const KaLight& other);
    KaLight& operator=(const KaLight& other);
    virtual ~KaLight();

    // Appends a new attribute of the class a's kind names; a light accepts kinds 0 to 3 and 5
    // to 7 (not the local viewer), other kinds add nothing.
    void addAttr(const Ka_LightAttr& a);
    // The first attribute of the kind, or null.
    Ka_LightAttr* findAttr(int kind) const;
    KaLightPosAttr* positionAttr() const;
    KaLightSpotDirectionAttr* spotDirectionAttr() const;
    KaLightSpotLightAttr* spotLightAttr() const;
    KaLightDiffuseAttr* diffuseAttr() const;
    KaLightSpecularAttr* specularAttr() const;
    KaLightAttenuationAttr* attenuationAttr() const;
    // Id 0, off, no shadow, every attribute deleted.
    void clear();

    // Version-1 record (the letter is the reader's); errors go to the default list.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

    // Presets: append a full set of attributes (what the light has stays).
    void makeAmbientLight();
    void makeSpotLight();
    void makeDirectionalLight();
    void makePointLight();

    const KtList<Ka_LightAttr*>& attributes() const { return _attributes; }
    int attrCount() const { return _attributes.count(); }
    Ka_LightAttr* attrAt(int index) const;

    int32_t id = 0;
    bool on = false;
    // The shadow pass draws shadow volumes only for lights with this set.
    bool shadow = false;
    // Display aid: the shadow pass also draws this light's volumes in its colour. In memory only.
    bool showsVolumes = false;
    // Positioned in eye coordinates, so the light moves with the camera. In memory only.
    bool eyeFixed = false;

private:
    KtList<Ka_LightAttr*> _attributes; // owned, in insertion order
};
