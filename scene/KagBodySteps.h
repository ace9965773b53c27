// The body operations that the scene model's build, clean-up, scaling and hierarchy edits run
// on its bodies, gathered behind one set of calls: element management, vertex take-over,
// detaching children, the inverse of a scaling, the refreshes after a change, the integrity
// check and the geometry of one model-data record. The model calls these and nothing else of the
// body for those steps.
#pragma once

#include <iosfwd>

#include "model/KaTextureCoords.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"

class KaBodyScaling;
class KaFlexPolygon;
class KaPolygon;
class KaTMesh;
class KaTexturedPolygon;
class KaTexturedTMesh;
class KagBody;
class KagMaterial;
class KagPolygon;
class KagSliderGroup;
class KagTMesh;
class KagTexturedPolygon;
class KagTexturedTMesh;
class Kag_BodyElement;
struct KaMDMaterialGroup;
struct KaMDVertices;

namespace KagBodySteps {

// Appends an element the body then owns.
void appendElement(KagBody& body, Kag_BodyElement* e);
// The element array sized to the element count.
void trimElements(KagBody& body);
// Takes the element out of the body's lists and deletes it; false (nothing deleted) when the
// body does not hold it.
bool removeElement(KagBody& body, Kag_BodyElement* e);

// Elements made from model records over the body's vertex set, with the material, appended.
KagPolygon* addPolygon(KagBody& body, const KaPolygon& record, KagMaterial* material,
                       const KtArray<KagSliderGroup*>& sliderGroups);
KagTexturedPolygon* addTexturedPolygon(KagBody& body, const KaTexturedPolygon& record,
                                       KagMaterial* material,
                                       const KtArray<KagSliderGroup*>& sliderGroups);
KagPolygon* addFlexiblePolygon(KagBody& body, const KaFlexPolygon& record, KagMaterial* material,
                               const KtArray<KagSliderGroup*>& sliderGroups);
KagTMesh* addTMesh(KagBody& body, const KaTMesh& record, KagMaterial* material,
                   const KtArray<KagSliderGroup*>& sliderGroups);
KagTexturedTMesh* addTexturedTMesh(KagBody& body, const KaTexturedTMesh& record,
                                   KagMaterial* material,
                                   const KtArray<KagSliderGroup*>& sliderGroups);

// The vertices of the body's vertex set join its vertex list in set order; the set is emptied,
// the element array trimmed and the effect vertices rebuilt.
void adoptBuildVertices(KagBody& body);
// Detaches the child with the id: no parent, rest transforms recomputed, parent id -1.
void removeChildWithId(KagBody& body, int id);
// The scaling that undoes `scaling` for the body.
void makeInverseScaling(const KagBody& body, const KaBodyScaling& scaling, KaBodyScaling& out);

// Bounding box, then render data.
void geometryChanged(KagBody& body);
// Elements of one material made adjacent, then render data.
void groupElementsByMaterial(KagBody& body);
// The element lists and the translucent-subtree flags of the body and its descendants.
void refreshTranslucency(KagBody& root);
void updateDominantMaterial(KagBody& body);
// The record tags of the body, its elements, vertices, effects, materials and descendants.
bool isValid(const KagBody& body);
// "name (id): minX maxX, minY maxY, minZ maxZ" and a line break.
void printOn(KagBody& body, std::ostream& out);

// Every element and vertex of the body deleted; its bones stay.
void deleteElementsAndVertices(KagBody& body);
// Every bone deleted, the bounding box recomputed.
void deleteBones(KagBody& body);
void setBoneSideCount(KagBody& body, int sides);

// The elements, bones and vertices of one geometry record: its material groups over the vertex
// set (null when it names none) and its texture coordinates; materials found by name.
void buildGeometry(KagBody& body, const KtList<KaMDMaterialGroup*>& groups,
                   const KaMDVertices* vertexSet, const KtArray<KaTextureCoords>& textureCoords,
                   const KtArray<KagBody*>& bodies, const KtArray<KagMaterial*>& materials,
                   const KtArray<KagSliderGroup*>& sliderGroups);

} // namespace KagBodySteps
