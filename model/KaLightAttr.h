// The light attribute family: one OpenGL lighting parameter each (colours, a homogeneous
// position, a spot direction, spot exponent and cut-off, attenuation, local viewer). Each
// carries its kind and reports the type code of version-1 files and of the packed float form.
#pragma once

#include "math/KtColor.h"
#include "math/KtHomogenCoord.h"
#include "math/KtPoint.h"

class Ka_LightAttr {
public:
    enum Kind {
        Diffuse = 0,
        Ambient = 1,
        Specular = 2,
        Position = 3,
        LocalViewer = 4,
        Attenuation = 5,
        SpotDirection = 6,
        SpotLight = 7
    };

    explicit Ka_LightAttr(int kind) : _kind(kind) {}
    Ka_LightAttr(const Ka_LightAttr&) = default;
    virtual ~Ka_LightAttr() {}

    virtual int typeCode() const = 0;
    // Writes the type code as a float and then the values; returns the position after them.
    virtual float* pack(float* out) const = 0;

    int kind() const { return _kind; }

protected:
    Ka_LightAttr& operator=(const Ka_LightAttr&) = default;

private:
    int _kind;
};

// A colour: r, g, b.
class Ka_LightRGBAttr : public Ka_LightAttr, public KtFColor {
public:
    Ka_LightRGBAttr(int kind, float red, float green, float blue)
        : Ka_LightAttr(kind), KtFColor(red, green, blue) {}
    float* pack(float* out) const override;
};

// A direction: x, y, z.
class Ka_LightVectorAttr : public Ka_LightAttr, public KtPoint {
public:
    Ka_LightVectorAttr(int kind, float px, float py, float pz)
        : Ka_LightAttr(kind), KtPoint(px, py, pz) {}
    float* pack(float* out) const override;
};

// Diffuse and specular share type code 101; version-1 files have no specular attribute.
class KaLightDiffuseAttr : public Ka_LightRGBAttr {
public:
    KaLightDiffuseAttr(float red = 0, float green = 0, float blue = 0)
        : Ka_LightRGBAttr(Diffuse, red, green, blue) {}
    int typeCode() const override { return 101; }
};

class KaLightAmbientAttr : public Ka_LightRGBAttr {
public:
    KaLightAmbientAttr(float red = 0, float green = 0, float blue = 0)
        : Ka_LightRGBAttr(Ambient, red, green, blue) {}
    int typeCode() const override { return 2; }
};

class KaLightSpecularAttr : public Ka_LightRGBAttr {
public:
    KaLightSpecularAttr(float red = 0, float green = 0, float blue = 0)
        : Ka_LightRGBAttr(Specular, red, green, blue) {}
    int typeCode() const override { return 101; }
};

// The light's position; w = 0 makes it a direction (the light is at infinity).
class KaLightPosAttr : public Ka_LightAttr, public KtHomogenCoord {
public:
    KaLightPosAttr(float px = 0, float py = 0, float pz = 0, float pw = 0)
        : Ka_LightAttr(Position), KtHomogenCoord(px, py, pz, pw) {}
    int typeCode() const override { return 102; }
    float* pack(float* out) const override;
};

class KaLightLocalViewerAttr : public Ka_LightAttr {
public:
    explicit KaLightLocalViewerAttr(float v = 0) : Ka_LightAttr(LocalViewer), value(v) {}
    int typeCode() const override { return 201; }
    float* pack(float* out) const override;

    float value;
};

class KaLightAttenuationAttr : public Ka_LightAttr {
public:
    KaLightAttenuationAttr(float c = 0, float l = 0, float q = 0)
        : Ka_LightAttr(Attenuation), constant(c), linear(l), quadratic(q) {}
    int typeCode() const override { return 202; }
    // The constant and the linear coefficient only.
    float* pack(float* out) const override;

    float constant;
    float linear;
    // Carried along and copied, but never packed, written or applied.
    float quadratic;
};

class KaLightSpotDirectionAttr : public Ka_LightVectorAttr {
public:
    KaLightSpotDirectionAttr(float px = 0, float py = 0, float pz = 0)
        : Ka_LightVectorAttr(SpotDirection, px, py, pz) {}
    int typeCode() const override { return 103; }
};

class KaLightSpotLightAttr : public Ka_LightAttr {
public:
    KaLightSpotLightAttr(float e = 0, float c = 0)
        : Ka_LightAttr(SpotLight), exponent(e), cutoff(c) {}
    int typeCode() const override { return 104; }
    float* pack(float* out) const override;

    float exponent;
    float cutoff; // degrees
};
