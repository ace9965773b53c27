// KagDisplayOptions: the block of display settings an animation holds for all of its bodies and
// each of its body records holds again as that body's override (the style and the seven flags
// count in a record only when their set flags are on).
#pragma once

class KagMaterial;

struct KagDisplayOptions {
    bool styleSet = false;
    int style = 0; // 0 smooth shaded, 1 flat shaded, 2 bounding box
    bool flagsSet = false;
    bool wireframe = false;
    bool flexiblePolygons = true;
    bool dynamicNormals = false;
    bool backfaceRemoval = false;
    bool viewCulling = false;
    bool castsShadow = true;
    bool xRay = false;
    float tintWeight = 0.5f;
    int colour = 0;           // packed 0x00BBGGRR, drawn with when useMaterial is false
    bool useMaterial = true;  // in a body record: true inherits the animation's choice
    KagMaterial* material = nullptr; // replaces the model's materials; not owned

    // The seven option flags (wireframe to x-ray) taken from another block.
    void copyOptionFlags(const KagDisplayOptions& from) {
        wireframe = from.wireframe;
        flexiblePolygons = from.flexiblePolygons;
        dynamicNormals = from.dynamicNormals;
        backfaceRemoval = from.backfaceRemoval;
        viewCulling = from.viewCulling;
        castsShadow = from.castsShadow;
        xRay = from.xRay;
    }

    // The settings of a new body record: as the animation's, with back faces culled.
    static KagDisplayOptions bodyDefaults() {
        KagDisplayOptions o;
        o.backfaceRemoval = true;
        return o;
    }
};
