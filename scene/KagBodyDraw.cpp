// Drawing a body tree in one render pass: each body's placement, pick names, callbacks, vertex
// effects, bones, geometry in the way of drawing the pass selects (opaque or translucent, own
// materials, an override or a plain colour, smooth, flat, wireframe or as its box), axes and
// selection box; then the per-pass render flags are reset.
#include <algorithm>
#include <utility>

#include "gl/KgGL.h"
#include "scene/KagBody.h"
#include "scene/KagBodyElement.h"
#include "scene/KagMaterial.h"
#include "scene/KagPickContext.h"
#include "scene/KagRenderElement.h"

namespace {

bool hasPickableContent(const KagBody& b) { return b.elementCount > 0 || b.bones.count() > 0; }

void loadPickName(KagBody* b) {
    KgLoadName(unsigned(KagPickContext::instance().registerPickBody(b)));
}

// The colour of colour mode after the process-wide colour override.
uint32_t overriddenColour(const KagBody& b) { return KgApplyColorOverride(b.colour); }

// Sorts a copy of the list back to front and draws it; the body's list keeps its order.
void drawSorted(const KtArray<Kag_BodyElement*>& list, bool elementMaterials, bool flat) {
    if (list.count() == 0)
        return;
    KtDArray<Kag_BodyElement*> sorted;
    sorted.resize(list.count());
    for (int i = 0; i < list.count(); ++i)
        sorted[i] = list[i];
    KagSortByEyeDepth(sorted);
    KagDrawElementList(sorted, elementMaterials, flat);
}

} // namespace

bool KagBody::hasTranslucentColour() const {
    return !useMaterials && !overrideMaterial && elementCount > 0 &&
           (overriddenColour(*this) >> 24) < 255;
}

bool KagBody::shouldDrawGeometry(const KagBodyDrawPass& pass) {
    if (!drawGeometry)
        return false;
    if (!pass.cullOutsideView || deformsShape)
        return true;
    return isInView();
}

void KagBody::drawHierarchy(const KagBodyDrawPass& pass, bool saveMatrix) {
    if (pass.translucent && !pass.ghost && !translucentSubtree)
        return;
    uint16_t depth = 0;
    if (saveMatrix)
        depth = KgPushMatrix();
    KgMultMatrix(baseTransform.m);
    // The flags still hold their defaults here, so this name serves every pass but a ghost one.
    if (KagPicking() && ghosted == pass.ghost && hasPickableContent(*this))
        loadPickName(this);
    if (pass.beforeBody) {
        KtCoordSystem motion;
        motion.setScaledIdentity(1.0f);
        const bool hasMotion = pass.beforeBody(this, pass, motion, pass.beforeBodyData);
        if (ghosted == pass.ghost && !boxStyle && drawGeometry && effectVertices.count() > 0) {
            applyVertexEffectsRange(0, effectVertices.count(), hasMotion ? &motion : nullptr);
            if (pass.dynamicNormals && vertices.count() > 0)
                recomputeNormals();
        }
    }
    const float s = scale();
    KgScale(s, s, s);
    if (pass.ghost || !pass.translucent || translucentElements.count() > 0 ||
        hasTranslucentColour() || hasTranslucentBones())
        draw(pass);
    if (pass.afterBody)
        pass.afterBody(this, pass, children.count() > 0, pass.afterBodyData);
    // The last child draws on this body's matrix level: long chains keep the stack shallow.
    const int n = children.count();
    for (int i = 0; i < n; ++i)
        children[i]->drawHierarchy(pass, i + 1 < n);
    boxStyle = false;
    wireframe = false;
    flatShaded = false;
    drawBones = false;
    drawGeometry = false;
    showSelectionBox = false;
    ghosted = false;
    xRay = false;
    effectsOff = false;
    axesMode = 0;
    if (saveMatrix)
        KgPopMatrix(depth);
}

void KagBody::draw(const KagBodyDrawPass& pass) {
    const bool picking = KagPicking();
    if (ghosted == pass.ghost) {
        // The callback may have ghosted the body: name it again as it is drawn now.
        if (picking && hasPickableContent(*this))
            loadPickName(this);
        if (wireframe && !boxStyle) {
            KgPolygonMode(1);
            KgLineWidth(1);
        }
        if (drawBones && (picking || !xRay)) {
            KagMaterial* m = overrideAppliesToBones && overrideMaterial ? overrideMaterial
                                                                         : pass.boneMaterial;
            drawSelectedBones(false, pass.translucent, pass.boneStyle, wireframe, m);
        }
        if (elementCount > 0 && shouldDrawGeometry(pass)) {
            if (boxStyle)
                _drawBoxGeometry(pass);
            else if (pass.translucent)
                _drawTranslucentGeometry(pass);
            else
                _drawOpaqueGeometry(pass);
        }
        if (wireframe)
            KgPolygonMode(2);
    }
    if (axesMode != 0) {
        if (pass.translucent)
            return;
        if (ghosted && !pass.axesOfGhosted) {
            if (showSelectionBox)
                drawSelectionBox();
            return;
        }
        drawAxes(axesMode == 2);
    }
    if (showSelectionBox && !pass.translucent)
        drawSelectionBox();
}

void KagBody::_drawBoxGeometry(const KagBodyDrawPass& pass) {
    auto drawBox = [&] {
        if (wireframe) {
            KgLineWidth(1);
            drawCornerBox(0.0f);
        } else {
            drawBoundingBox();
        }
    };
    KagMaterial* m = overrideMaterial ? overrideMaterial : dominantMaterial;
    if (!m) {
        // No material to take the steps with: unlit opaque white, as outlines are.
        if (!pass.translucent) {
            KagSetColor(0x00ffffff, 255);
            drawBox();
        }
        return;
    }
    // The box shows the material's colour, not its texture.
    m->texturing = false;
    m->transparent = m->isTransparent();
    if (useMaterials) {
        if (m->transparent == pass.translucent) {
            KagApplyMaterial(m);
            drawBox();
        }
    } else if (!pass.translucent) {
        KagSetColor(colour & 0x00ffffff, 255);
        drawBox();
    }
    m->texturing = true;
    m->transparent = m->isTransparent();
}

bool KagBody::_selectColourSource(const KagBodyDrawPass& pass, bool& elementMaterials) {
    elementMaterials = false;
    if (overrideMaterial) {
        // An opaque override shows in translucent passes only on a ghosted body of a ghost pass.
        if (overrideMaterial->transparent != pass.translucent &&
            !(pass.translucent && ghosted && pass.ghost))
            return false;
        KagApplyMaterial(overrideMaterial);
        return true;
    }
    if (useMaterials) {
        elementMaterials = true;
        return true;
    }
    const uint32_t c = overriddenColour(*this);
    const int alpha = int(c >> 24);
    if ((alpha < 255) != pass.translucent)
        return false;
    KagSetColor(c & 0x00ffffff, pass.translucent ? alpha : 255);
    return true;
}

void KagBody::_drawOpaqueGeometry(const KagBodyDrawPass& pass) {
    bool elementMaterials;
    if (!_selectColourSource(pass, elementMaterials))
        return;
    if (!flatShaded) {
        if (!effectsOff)
            replaySmoothUpdates();
        if (vertices.count() > 0)
            drawRenderElementsSmooth(elementMaterials);
    } else if (elementMaterials) {
        if (!effectsOff)
            replayFlatUpdates();
        if (vertices.count() > 0)
            drawRenderElementsFlat(true);
    } else {
        for (int i = 0; i < elementCount; ++i)
            if (elements[i])
                elements[i]->drawFlat();
    }
}

void KagBody::_drawTranslucentGeometry(const KagBodyDrawPass& pass) {
    bool elementMaterials;
    if (!_selectColourSource(pass, elementMaterials))
        return;
    // Colour mode keeps every element in the opaque list; a translucent colour draws them all.
    const bool colourMode = !overrideMaterial && !useMaterials;
    if ((pass.ghost && ghosted) || colourMode)
        drawSorted(opaqueElements, elementMaterials, flatShaded);
    drawSorted(translucentElements, elementMaterials, flatShaded);
}

void KagBody::drawAlone() {
    const uint16_t depth = KgPushMatrix();
    KgMultMatrix(baseTransform.m);
    const KagBodyDrawPass pass;
    draw(pass);
    KgPopMatrix(depth);
}

// ---- back-to-front order ----

void KagSortByEyeDepth(KtArray<Kag_BodyElement*>& elements) {
    const int n = elements.count();
    if (n < 2)
        return;
    float m[16];
    KgGetModelviewMatrix(m);
    KtDArray<float> keys;
    keys.resize(n);
    for (int i = 0; i < n; ++i) {
        const Kag_BodyElement* e = elements[i];
        if (!e) {
            keys[i] = 0.0f;
            continue;
        }
        const float x = (e->minX() + e->maxX()) * 0.5f;
        const float y = (e->minY() + e->maxY()) * 0.5f;
        const float z = (e->minZ() + e->maxZ()) * 0.5f;
        keys[i] = x * m[2] + y * m[6] + z * m[10] + m[14];
    }
    KagQuickSortByKey(keys, elements, 0, n - 1);
}

void KagQuickSortByKey(KtArray<float>& keys, KtArray<Kag_BodyElement*>& elements, int first,
                       int last) {
    last = std::min(last, std::min(keys.count(), elements.count()) - 1);
    if (first < 0)
        first = 0;
    auto swapAt = [&](int a, int b) {
        std::swap(keys[a], keys[b]);
        std::swap(elements[a], elements[b]);
    };
    while (first < last) {
        swapAt(first, (first + last) / 2);
        int left = first;
        for (int i = first + 1; i <= last; ++i)
            if (keys[i] < keys[first])
                swapAt(++left, i);
        swapAt(first, left);
        // The smaller part recursively, the larger in this call: the depth stays logarithmic.
        if (left - first < last - left) {
            KagQuickSortByKey(keys, elements, first, left - 1);
            first = left + 1;
        } else {
            KagQuickSortByKey(keys, elements, left + 1, last);
            last = left - 1;
        }
    }
}
