/*
 * Loads light records into OpenGL's fixed-function lighting: a lighting model gives the global
 * ambient colour, and a light fills one of GL's numbered slots. Both write straight into GL state,
 * so a context must be current. A light walks its attribute list in order, sends the values to its
 * slot, and enables the slot last.
 */
#include "scene/KagLight.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

void KagLightingModel::apply() const {
    float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (const KaLightAmbientAttr* a = ambientAttr()) {
        colour[0] = a->r;
        colour[1] = a->g;
        colour[2] = a->b;
    }
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, colour);
}

void KagLight::apply(int index) {
    if (!on)
        return;
    // The slot's enum is GL_LIGHT0 plus the index, so index 3 gives GL_LIGHT3 and an index of 8
    // would run past the last slot. A light that is off has already returned and is not checked.
    if (index < 0 || index > 7) {
        std::fprintf(stderr, "GL light %d does not exist: GL has lights 0 to 7.\n", index);
        std::abort();
    }
    const GLenum light = GLenum(GL_LIGHT0 + index);
    auto colour = [&](GLenum what, const Ka_LightAttr* attr) {
        const auto* c = static_cast<const Ka_LightRGBAttr*>(attr);
        // The scaled channels are not clamped here: a red of 0.75 at intensity 2 is sent as 1.5.
        const float v[4] = {c->r * intensity, c->g * intensity, c->b * intensity, 1.0f};
        glLightfv(light, what, v);
    };
    KtDLListReadCursor cursor(attributes());
    for (int i = 0; i < attrCount() && !cursor.atEnd(); ++i, cursor.next()) {
        const Ka_LightAttr* attr = *static_cast<Ka_LightAttr* const*>(cursor.data());
        switch (attr->kind()) {
        case Ka_LightAttr::Diffuse:
            colour(GL_DIFFUSE, attr);
            break;
        case Ka_LightAttr::Ambient:
            colour(GL_AMBIENT, attr);
            break;
        case Ka_LightAttr::Specular:
            colour(GL_SPECULAR, attr);
            break;
        case Ka_LightAttr::Position: {
            const auto* p = static_cast<const KaLightPosAttr*>(attr);
            const float v[4] = {p->x, p->y, p->z, p->w};
            // GL transforms the position by the modelview matrix current at this call, so that
            // matrix must be set before apply. A w of 0 makes the light directional.
            glLightfv(light, GL_POSITION, v);
            break;
        }
        case Ka_LightAttr::LocalViewer:
            break; // an attribute of the lighting model
        case Ka_LightAttr::Attenuation: {
            const auto* a = static_cast<const KaLightAttenuationAttr*>(attr);
            glLightf(light, GL_CONSTANT_ATTENUATION, a->constant);
            glLightf(light, GL_LINEAR_ATTENUATION, a->linear);
            break;
        }
        case Ka_LightAttr::SpotDirection: {
            const auto* d = static_cast<const KaLightSpotDirectionAttr*>(attr);
            const float v[3] = {d->x, d->y, d->z};
            glLightfv(light, GL_SPOT_DIRECTION, v);
            break;
        }
        case Ka_LightAttr::SpotLight: {
            const auto* s = static_cast<const KaLightSpotLightAttr*>(attr);
            glLightf(light, GL_SPOT_EXPONENT, s->exponent);
            glLightf(light, GL_SPOT_CUTOFF, s->cutoff);
            break;
        }
        default:
            std::fprintf(stderr, "A light attribute of kind %d cannot be applied.\n", attr->kind());
            std::abort();
        }
    }
    glEnable(light);
    glLight = int(light);
}
