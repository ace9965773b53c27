// The GL side of body-map transforms: hooks that multiply the current GL matrix by one
// system-variable-driven translation or rotation, and their installation into the model layer's
// hook slots (combined transforms get none).
#pragma once

class KaTranslation;
class KaRotation;
class KaFrame;

// Translates along the transform's local axis by its value (model length units).
void KagTranslationHook(const KaTranslation& transform, const KaFrame& frame);
// Rotates about the transform's local axis by its value (radians), as glRotatef would.
void KagRotationHook(const KaRotation& transform, const KaFrame& frame);
// Fills the translation and rotation hook slots; called once at start-up.
void KagInstallTransformHooks();
