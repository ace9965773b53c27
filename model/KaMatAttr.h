// The material attribute family: emission, ambient, diffuse and specular colours, shininess and
// alpha. Each attribute carries its kind (what operations switch on) and reports the type code
// used in version-1 files and in the packed float form handed to OpenGL; the two numberings
// differ.
#pragma once

#include "math/KtColor.h"

class Ka_MatAttr {
public:
    enum Kind { Emission = 0, Ambient = 1, Diffuse = 2, Specular = 3, Shininess = 4, Alpha = 5 };

    explicit Ka_MatAttr(int kind) : _kind(kind) {}
    Ka_MatAttr(const Ka_MatAttr&) = default;
    virtual ~Ka_MatAttr() {}

    // The number of the class in version-1 files and in the packed form (1 to 5 and 7).
    virtual int typeCode() const = 0;
    // Writes the type code as a float and then the values; returns the position after the last
    // float written.
    virtual float* pack(float* out) const = 0;
    // A new attribute of the same class, kind and values; the caller owns it.
    virtual Ka_MatAttr* clone() const = 0;
    // Copies the values of another attribute of the same class; the kind stays. An attribute
    // of another value class changes nothing.
    virtual void assign(const Ka_MatAttr& other) = 0;

    int kind() const { return _kind; }

protected:
    Ka_MatAttr& operator=(const Ka_MatAttr&) = default;

private:
    int _kind;
};

// A colour attribute: r, g, b.
class Ka_MatRGBAttr : public Ka_MatAttr, public KtFColor {
public:
    Ka_MatRGBAttr(int kind, float red, float green, float blue)
        : Ka_MatAttr(kind), KtFColor(red, green, blue) {}
    Ka_MatRGBAttr(int kind, const KtFColor& color) : Ka_MatAttr(kind), KtFColor(color) {}
    explicit Ka_MatRGBAttr(int kind) : Ka_MatAttr(kind) {}

    float* pack(float* out) const override;
    void assign(const Ka_MatAttr& other) override;
};

// A one-number attribute.
class Ka_MatFAttr : public Ka_MatAttr {
public:
    Ka_MatFAttr(int kind, float v) : Ka_MatAttr(kind), value(v) {}

    float* pack(float* out) const override;
    void assign(const Ka_MatAttr& other) override;

    float value;
};

#define KA_MAT_RGB_ATTR(Class, KindValue, Code)                                                    \
    class Class : public Ka_MatRGBAttr {                                                           \
    public:                                                                                        \
        Class() : Ka_MatRGBAttr(KindValue) {}                                                      \
        Class(float red, float green, float blue) : Ka_MatRGBAttr(KindValue, red, green, blue) {}  \
        explicit Class(const KtFColor& color) : Ka_MatRGBAttr(KindValue, color) {}                 \
        int typeCode() const override { return Code; }                                             \
        Ka_MatAttr* clone() const override { return new Class(*this); }                            \
    };

KA_MAT_RGB_ATTR(KaMatEmissionAttr, Emission, 1)
KA_MAT_RGB_ATTR(KaMatAmbientAttr, Ambient, 2)
KA_MAT_RGB_ATTR(KaMatDiffuseAttr, Diffuse, 3)
KA_MAT_RGB_ATTR(KaMatSpecularAttr, Specular, 4)
#undef KA_MAT_RGB_ATTR

// Shininess has type code 5, alpha 7 (there is no 6).
class KaMatShininessAttr : public Ka_MatFAttr {
public:
    explicit KaMatShininessAttr(float v = 0.0f) : Ka_MatFAttr(Shininess, v) {}
    int typeCode() const override { return 5; }
    Ka_MatAttr* clone() const override { return new KaMatShininessAttr(*this); }
};

class KaMatAlphaAttr : public Ka_MatFAttr {
public:
    explicit KaMatAlphaAttr(float v = 0.0f) : Ka_MatFAttr(Alpha, v) {}
    int typeCode() const override { return 7; }
    Ka_MatAttr* clone() const override { return new KaMatAlphaAttr(*this); }
};
