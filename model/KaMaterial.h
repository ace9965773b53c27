// KaMaterial: a numbered, named material with its owned attributes, its texture references and
// a transparency flag; elements of the graphic model refer to it by id.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "model/KaMatAttr.h"
#include "model/KaTexture.h"
#include "model/KaTextureCoords.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaMaterial {
public:
    static const uint64_t kRecordTag = 0xff0972;

    KaMaterial() = default;
    KaMaterial(const KaMaterial& other);
    // Safe on self-assignment: the source's attributes are copied before the target's are
    // deleted.
    KaMaterial& operator=(const KaMaterial& other);
    ~KaMaterial();

    // Appends a new attribute of the class a's kind names, with a's values, and returns it. An
    // attribute of an unknown kind adds nothing; the result is then the last attribute, or
    // null when there is none.
    Ka_MatAttr* addAttr(const Ka_MatAttr& a);
    // Adds the six attributes of "default_material" (or of "bone_material") and sets the id
    // and that name.
    void setDefault(int materialId);
    void setBone(int materialId);
    // Append a black colour, or a value of 0, for the caller to fill.
    KaMatEmissionAttr* addEmission();
    KaMatAmbientAttr* addAmbient();
    KaMatDiffuseAttr* addDiffuse();
    KaMatSpecularAttr* addSpecular();
    KaMatShininessAttr* addShininess();
    KaMatAlphaAttr* addAlpha();

    // Same transparent flag and, pairwise in list order, attributes of the same kinds with
    // exactly equal values. Names, ids and textures are not compared.
    bool sameAttributes(const KaMaterial& other) const;

    const KtList<Ka_MatAttr*>& attributes() const { return _attributes; }
    // The attributes in list order (index 0 first); null past the end.
    Ka_MatAttr* attrAt(int index) const;
    int attrCount() const { return _attributes.count(); }
    // Deletes every attribute.
    void clearAttributes();

    // Version-1 record (the letter is the reader's); errors go to the default list.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

    uint64_t recordTag = kRecordTag;
    // Version of the version-1 file being read (it decides whether textures are allowed); 0
    // otherwise.
    float fileVersion = 0.0f;
    int32_t id = 0;
    KtStr name;
    KtDArray<KaTexture> textures;
    bool transparent = false;

private:
    Ka_MatAttr* _append(Ka_MatAttr* a);

    KtList<Ka_MatAttr*> _attributes; // owned, in insertion order
};

// The first material of the list whose attributes are the same as m's and, with
// compareTextures, whose textures equal m's one by one in order; null when none.
KaMaterial* KaFindEqualMaterial(const KtList<KaMaterial*>& list, const KaMaterial& m,
                                bool compareTextures);

// "default_material" and "bone_material".
KtStr KaDefaultMaterialName();
KtStr KaBoneMaterialName();
