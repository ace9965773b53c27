// Casts of a body element to a class that settle the four classes elements are mostly made of
// (polygon, textured polygon, triangle mesh, textured triangle mesh) with type comparisons,
// without a walk of the class tree: a large build casts every element a few times.
#pragma once

#include <type_traits>
#include <typeinfo>

#include "scene/KagBodyElement.h"
#include "scene/KagPolygon.h"
#include "scene/KagTMesh.h"

// e as a T, null when it is none: what dynamic_cast<T*>(e) gives.
template <class T> T* KagElementAs(Kag_BodyElement* e) {
    if (!e)
        return nullptr;
    const std::type_info& type = typeid(*e);
    auto exact = [e](auto* kind) -> T* {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        if constexpr (std::is_base_of_v<T, Kind>)
            return static_cast<T*>(static_cast<Kind*>(e));
        else
            return nullptr;
    };
    if (type == typeid(KagPolygon))
        return exact(static_cast<KagPolygon*>(nullptr));
    if (type == typeid(KagTexturedPolygon))
        return exact(static_cast<KagTexturedPolygon*>(nullptr));
    if (type == typeid(KagTMesh))
        return exact(static_cast<KagTMesh*>(nullptr));
    if (type == typeid(KagTexturedTMesh))
        return exact(static_cast<KagTexturedTMesh*>(nullptr));
    return dynamic_cast<T*>(e);
}

template <class T> const T* KagElementAs(const Kag_BodyElement* e) {
    return KagElementAs<T>(const_cast<Kag_BodyElement*>(e));
}
