// KagDrawable: whatever is drawn inside the 3D scene. It adds to the GL layer's drawable an
// attachment to one animation and one body of that animation's model, set and cleared by the
// animation's drawable lists, and the rotation that relates a reference body's orientation to
// the attached body's frame.
#pragma once

#include <cstdint>

#include "gl/KgDrawable.h"
#include "math/KtCoordSystem.h"

class KagAnim;
class KagBody;

class KagDrawable : public KgDrawable {
public:
    // Unattached, no reference body, rotation mode 2.
    KagDrawable() = default;
    // Copies the name, hidden flag, reference body and rotation mode; the copy is unattached.
    KagDrawable(const KagDrawable& other);
    KagDrawable& operator=(const KagDrawable&) = delete;
    // Does not take the drawable out of any list: whoever owns the lists removes it first.
    ~KagDrawable() override = default;

    virtual bool isPickable() { return false; }
    // Stores the animation and the body's id (-1 for a null body). Lists call it after
    // inserting the drawable.
    virtual void attach(KagAnim* anim, KagBody* body);
    virtual void detach();
    // A rotation-only transform: the inverse rotation of the attached body, preceded by the
    // reference body's rotation and, in rotation mode 1, by the inverse of the reference body's
    // animated rotation at the animation's current frame.
    virtual void referenceRotation(KtCoordSystem& out);

    // The attached body of the attached animation's model; null when unattached, attached to
    // no body, or the animation has no model or no such body.
    KagBody* attachedBody() const;
    void setReferenceBody(KagBody* body) { referenceBody = body; }

    KagAnim* anim = nullptr; // not owned
    int32_t bodyId = -1;     // -1: the animation's world frame
    KagBody* referenceBody = nullptr; // not owned
    int32_t rotationMode = 2; // 1: also remove the reference body's animated rotation
};
