// The body operations the scene model's build runs that the body does not offer yet, behind one
// set of calls: grouping elements by material, the recursive refresh of the element lists and
// translucency flags, and the geometry of one model-data record. Each is replaced by the body's
// own operation of the same name once the body has it.
#pragma once

#include "model/KaTextureCoords.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KagBody;
class KagBodyUpdateContext;
class KagMaterial;
class KagSliderGroup;
struct KaMDMaterialGroup;
struct KaMDVertices;

namespace KagBodySteps {

// Elements of one material made adjacent, then the render data.
void groupElementsByMaterial(KagBody& body, KagBodyUpdateContext& context);
// The element lists and the translucent-subtree flags of the body and its descendants.
void refreshTranslucency(KagBody& root, KagBodyUpdateContext& context);
// The elements, bones and vertices of one geometry record: its material groups over the vertex
// set (null when it names none) and its texture coordinates; materials found by name.
void buildGeometry(KagBody& body, const KtList<KaMDMaterialGroup*>& groups,
                   const KaMDVertices* vertexSet, const KtArray<KaTextureCoords>& textureCoords,
                   const KtArray<KagBody*>& bodies, const KtArray<KagMaterial*>& materials,
                   const KtArray<KagSliderGroup*>& sliderGroups);

} // namespace KagBodySteps
