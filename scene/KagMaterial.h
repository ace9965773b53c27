// KagMaterial: a material of the scene model turned into OpenGL state. Its colour attributes are
// compiled into one display list and at most one of its cached textures is enabled; `apply` makes
// it the process-wide current material, which every plain-colour drawing path drops again
// (`KagSetColor`). Built from either form of model material and written back into both.
#pragma once

#include <cstdint>

#include "math/KtColor.h"
#include "model/KaMatAttr.h"
#include "scene/KagModelComponent.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaMaterial;
struct KaMDMaterial;
struct KaMDTexture;
struct KaTexture;
class KgTexture;

class KagMaterial : public Kag_ModelComponent {
public:
    static constexpr uint64_t kRecordTag = 0x12e2f1;

    KagMaterial();
    // From a version-1 material: its id, name, attributes and textures (the last one enabled);
    // transparent as the model material says.
    explicit KagMaterial(const KaMaterial& material);
    // From a version-2 MATERIAL record with the given id.
    KagMaterial(const KaMDMaterial& record, int materialIndex);
    ~KagMaterial() override;
    KagMaterial(const KagMaterial&) = delete;
    KagMaterial& operator=(const KagMaterial&) = delete;

    // New attributes (black, or 0), appended; the caller fills the values.
    KaMatEmissionAttr* addEmission();
    KaMatAmbientAttr* addAmbient();
    KaMatDiffuseAttr* addDiffuse();
    KaMatSpecularAttr* addSpecular();
    KaMatShininessAttr* addShininess();
    KaMatAlphaAttr* addAlpha();
    // Gives the first attribute of a's kind a's values, or appends a copy when there is none.
    void setAttr(const Ka_MatAttr& a);
    // Appends copies of every attribute of the list.
    void addAttrs(const KtList<Ka_MatAttr*>& list);
    // The first attribute of the kind, null when none.
    Ka_MatAttr* findAttr(int kind) const;
    void deleteAttrs();
    const KtDArray<Ka_MatAttr*>& attributes() const { return _attributes; }

    // The run-time alpha override: each returns whether anything changed.
    bool setAlpha(float a);
    bool clearAlphaOverride();
    // The tint mixed into the diffuse colour at the next compile.
    bool setBlend(float r, float g, float b, float factor);
    bool isTransparent() const;

    // Makes the record's texture through the texture cache and adds it; a texture that cannot be
    // made leaves its messages as warnings and "Could not read texture.", and is not added.
    void readTexture(const KaTexture& record, bool enable);
    void readTexture(const KaMDTexture& record, bool enable);
    void addTexture(KgTexture* texture, bool enable);
    void removeTexture(KgTexture* texture);
    void updateTextureTransparency();
    // Shows frame `frame` of the enabled texture; one must be enabled.
    void setTextureFrame(int frame);
    void clearTextures();
    // The enabled texture, null when none.
    KgTexture* enabledTexture() const;

    // Builds the display list (a GL context must be current) and prepares the enabled texture
    // on unit 0.
    void compile();
    // Calls the display list, makes this the current material and binds the enabled texture
    // when texturing.
    void apply();
    void deleteDisplayList();
    // Id 0, no attributes, no display list; drops the material state when this is current.
    void release();
    void rebindTextures();

    // Writes the material into a fresh MATERIAL record, or into a version-1 material.
    void toModelData(KaMDMaterial& record) const;
    void toModelMaterial(KaMaterial& material) const;

    uint64_t recordTag = kRecordTag;
    int index = 0; // the material's id in the model
    KtStr name;
    int displayList = 0;
    float alpha = 0.0f;
    bool opaque = true;
    KtFColor blendColor;
    float blendFactor = 0.0f;
    KtDArray<KgTexture*> textures; // not owned: the texture cache owns them
    KtDArray<bool> enabled;        // one per texture, at most one true
    bool texturing = true;
    bool textureTransparent = false;
    bool transparent = false; // isTransparent as of the last change

private:
    Ka_MatAttr* _append(Ka_MatAttr* a);
    void _readTexture(const KtStr& file, const KtStr& alphaFile, int kind, int unit, bool enable);
    void _enableLast();
    void _refresh() { transparent = isTransparent(); }

    KtDArray<Ka_MatAttr*> _attributes; // owned, in order
};

// The current material, null when none.
KagMaterial* KagCurrentMaterial();
// Drops the current material's state: textures unbound, lighting and 2D texturing off.
void KagReleaseMaterial();
// A plain colour (packed 0x00BBGGRR, alpha 0-255) with the material state dropped.
void KagSetColor(uint32_t packed, int alphaByte);
void KagSetColorF(float r, float g, float b, float alpha);
// A new material with one diffuse attribute of that colour and nothing else. The caller owns it.
KagMaterial* KagNewColourMaterial(float r, float g, float b);
// A copy of the source under a new name and id whose ambient colour, when it has one, is turned
// to its contrast (each channel below 0.5 becomes 1, the others 0). The caller owns it.
KagMaterial* KagMakeContrastMaterial(const KagMaterial& source, const KtStr& name, int index);
