// Body-map transforms: translations along and rotations about a body's local axes, each driven
// by one system variable or by a linear combination of them, the degree-of-freedom codes that
// name them, the marks that hold system variables fixed, and the process-wide drawing hooks.
#pragma once

#include <ostream>
#include <set>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KaFrame;
struct KtCoordSystem;
class KaUnlockedTransform;
class KaTranslation;
class KaRotation;
class KaCombTranslation;
class KaCombRotation;
struct KaMarkedTransform;

// A set of held system-variable ids with a flag telling whether the marks apply.
struct KaSysVarMarks {
    bool marksInForce = false;
    std::set<int> markedSysVars;

    bool isMarked(int id) const { return marksInForce && markedSysVars.count(id) != 0; }
};

// True when the marks (possibly null) hold the id.
inline bool KaIsMarked(const KaSysVarMarks* marks, int id) {
    return marks && marks->isMarked(id);
}

// A linear combination of system variables: constant + sum of coefficient x value.
class KaSysVarComb {
public:
    KaSysVarComb() : _constant(0.0f) {}
    KaSysVarComb(const KtArray<float>& coefficients, const KtArray<int>& ids, float constant);
    KaSysVarComb(const KaSysVarComb& other) = default;
    KaSysVarComb& operator=(const KaSysVarComb& other) = default;
    ~KaSysVarComb() = default;

    float constant() const { return _constant; }
    void setConstant(float c) { _constant = c; }
    int numTerms() const { return _ids.count(); }
    int termId(int i) const { return _ids[i]; }
    float termCoefficient(int i) const { return _coefficients[i]; }
    const KtDArray<int>& ids() const { return _ids; }
    const KtDArray<float>& coefficients() const { return _coefficients; }

    float value(const KaFrame& frame) const;
    // Spreads the change over the variables in proportion to their coefficients.
    void setValue(KaFrame& frame, float target) const;
    void print(std::ostream& os) const;
    bool operator==(const KaSysVarComb& other) const;
    bool operator!=(const KaSysVarComb& other) const { return !(*this == other); }
    void addTerm(int id, float coefficient);
    // Removes the term at a 0-based position; other positions do nothing.
    void removeTerm(int position);
    // The combination of source with every marked variable folded into the constant at its
    // value in the frame.
    static KaSysVarComb foldMarked(const KaMarkedTransform& view, const KaSysVarComb& source,
                                   const KaFrame& frame);

private:
    float _constant;
    KtDArray<float> _coefficients;
    KtDArray<int> _ids;
};

// Drawing hooks, one per concrete class; null until the scene model installs them.
typedef void (*KaTranslationGLHook)(const KaTranslation&, const KaFrame&);
typedef void (*KaRotationGLHook)(const KaRotation&, const KaFrame&);
typedef void (*KaCombTranslationGLHook)(const KaCombTranslation&, const KaFrame&);
typedef void (*KaCombRotationGLHook)(const KaCombRotation&, const KaFrame&);
extern KaTranslationGLHook KaTranslationHook;
extern KaRotationGLHook KaRotationHook;
extern KaCombTranslationGLHook KaCombTranslationHook;
extern KaCombRotationGLHook KaCombRotationHook;

// The abstract transform: a type code (0 translation, 1 combination translation, 2 rotation,
// 3 combination rotation) and a local axis (0 X, 1 Y, 2 Z).
class KaUnlockedTransform {
public:
    enum TypeCode { translation = 0, combTranslation = 1, rotation = 2, combRotation = 3 };

    KaUnlockedTransform(int typeCode, int axis) : _typeCode(typeCode), _axis(axis) {}
    virtual ~KaUnlockedTransform() = default;

    // Multiplies the current drawing matrix through the installed hook; nothing without one.
    virtual void applyGL(const KaFrame& frame) const = 0;
    // Moves or turns cs in its own local frame by the transform's value.
    virtual void apply(const KaFrame& frame, KtCoordSystem& cs) const = 0;
    virtual float value(const KaFrame& frame) const = 0;
    virtual void setValue(KaFrame& frame, float v) const = 0;
    virtual void print(std::ostream& os) const = 0;
    virtual bool equals(const KaUnlockedTransform& other) const;

    int typeCode() const { return _typeCode; }
    int axis() const { return _axis; }
    bool isTranslation() const { return _typeCode == translation || _typeCode == combTranslation; }
    bool isRotation() const { return _typeCode == rotation || _typeCode == combRotation; }
    bool isSimple() const { return _typeCode == translation || _typeCode == rotation; }
    bool isComb() const { return _typeCode == combTranslation || _typeCode == combRotation; }
    // A simple transform with an id other than 0, or any combination.
    bool isDriven() const;

    static KaUnlockedTransform* createSimple(int dofCode, int sysVarId);
    static KaUnlockedTransform* createComb(int dofCode, const KtArray<int>& ids,
                                           const KtArray<float>& coefficients, float constant);
    KaUnlockedTransform* clone() const;

    static void decodeDof(int code, int& axis, int& kind);
    int dofCode() const;
    int poseSlot() const;
    static KtStr typeNameOf(int typeCode, bool shortForm);
    KtStr typeName(bool shortForm) const { return typeNameOf(_typeCode, shortForm); }
    KtStr axisName(bool bare) const;

    KtDArray<int> sysVarIds() const;
    bool usesSysVar(int id) const;
    void setSysVarId(int id);
    // The id of a simple transform (0 for a combination).
    int sysVarId() const;
    // The combination of a combination transform, null for a simple one.
    KaSysVarComb* sysVarComb();
    const KaSysVarComb* sysVarComb() const;

protected:
    KaUnlockedTransform(const KaUnlockedTransform&) = default;
    KaUnlockedTransform& operator=(const KaUnlockedTransform&) = default;

private:
    int _typeCode;
    int _axis;
};

// Shared part of the two simple transforms: one system-variable id (0 undriven).
class KaSimpleTransform : public KaUnlockedTransform {
public:
    int sysVarId() const { return _sysVarId; }
    void setSysVarId(int id) { _sysVarId = id; }

    // The frame's value of the id; an id beyond the frame's values reads 0 and writes nothing.
    float value(const KaFrame& frame) const override;
    void setValue(KaFrame& frame, float v) const override;
    bool equals(const KaUnlockedTransform& other) const override;

protected:
    KaSimpleTransform(int typeCode, int axis, int id)
        : KaUnlockedTransform(typeCode, axis), _sysVarId(id) {}
    KaSimpleTransform(const KaSimpleTransform&) = default;

private:
    int _sysVarId;
};

class KaTranslation : public KaSimpleTransform {
public:
    explicit KaTranslation(int axis, int sysVarId = 0)
        : KaSimpleTransform(translation, axis, sysVarId) {}
    KaTranslation(const KaTranslation& other) = default;

    void applyGL(const KaFrame& frame) const override;
    void apply(const KaFrame& frame, KtCoordSystem& cs) const override;
    void print(std::ostream& os) const override;
};

class KaRotation : public KaSimpleTransform {
public:
    KaRotation(int axis, int sysVarId) : KaSimpleTransform(rotation, axis, sysVarId) {}
    KaRotation(const KaRotation& other) = default;

    void applyGL(const KaFrame& frame) const override;
    void apply(const KaFrame& frame, KtCoordSystem& cs) const override;
    void print(std::ostream& os) const override;
};

class KaCombTranslation : public KaUnlockedTransform, public KaSysVarComb {
public:
    KaCombTranslation(int axis, const KtArray<float>& coefficients, const KtArray<int>& ids,
                      float constant)
        : KaUnlockedTransform(combTranslation, axis), KaSysVarComb(coefficients, ids, constant) {}
    KaCombTranslation(const KaCombTranslation& other) = default;

    void applyGL(const KaFrame& frame) const override;
    void apply(const KaFrame& frame, KtCoordSystem& cs) const override;
    float value(const KaFrame& frame) const override { return KaSysVarComb::value(frame); }
    void setValue(KaFrame& frame, float v) const override { KaSysVarComb::setValue(frame, v); }
    void print(std::ostream& os) const override;
    bool equals(const KaUnlockedTransform& other) const override;
};

class KaCombRotation : public KaUnlockedTransform, public KaSysVarComb {
public:
    KaCombRotation(int axis, const KtArray<float>& coefficients, const KtArray<int>& ids,
                   float constant)
        : KaUnlockedTransform(combRotation, axis), KaSysVarComb(coefficients, ids, constant) {}
    KaCombRotation(const KaCombRotation& other) = default;

    void applyGL(const KaFrame& frame) const override;
    void apply(const KaFrame& frame, KtCoordSystem& cs) const override;
    float value(const KaFrame& frame) const override { return KaSysVarComb::value(frame); }
    void setValue(KaFrame& frame, float v) const override { KaSysVarComb::setValue(frame, v); }
    void print(std::ostream& os) const override;
    bool equals(const KaUnlockedTransform& other) const override;
};

// A transform seen with the marks that apply (marks may be null).
struct KaMarkedTransform {
    static const int recordTag = 0xfdca9;

    KaMarkedTransform(const KaUnlockedTransform* t, const KaSysVarMarks* m)
        : tag(recordTag), transform(t), marks(m) {}

    bool unmarkedSimpleSysVarId(int& id) const;
    KtStr typeName(bool shortForm) const;
    KtDArray<int> unmarkedSysVarIds() const;
    bool usesUnmarkedSysVar(int id) const;
    // Sets the transform's value in the frame, leaving marked variables unchanged: a marked
    // simple transform keeps its value, a combination spreads the change over its unmarked terms.
    void setValue(KaFrame& frame, float value) const;

    int tag;
    const KaUnlockedTransform* transform; // not owned
    const KaSysVarMarks* marks;           // not owned, may be null
};

KtStr KaDofName(int code);
int KaDofCodeFromName(const char* name);
