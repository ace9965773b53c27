// The scene model services the animation calls, gathered in one place: the body table and its
// edits, the model's slider groups and materials, and the body transforms and material modes
// the animation relies on.
#pragma once

#include <vector>

#include "toolkit/KtArray.h"

class KagBody;
class KagMaterial;
class KagModel;
class KagSliderGroup;
struct KtCoordSystem;

namespace kaganim {

// The number of occupied slots of the body table.
int presentBodyCount(const KagModel& model);
// The model's slider groups.
const KtArray<KagSliderGroup*>& sliderGroups(const KagModel& model);
// The model's non-null materials.
void modelMaterials(const KagModel& model, std::vector<KagMaterial*>& out);
void compileMaterials(KagModel& model);
void releaseDisplayLists(KagModel& model);
bool hasTranslucentMaterial(const KagModel& model);
// The bodies' record of which of them hold translucent content, after materials changed.
void updateTranslucentContent(KagModel& model);

// Body table edits.
KagBody* addChildBody(KagModel& model, KagBody* parent, int id);
void deleteBody(KagModel& model, int id);
void renumberBody(KagModel& model, int oldId, int newId);

// Body services.
void globalTransform(const KagBody& body, KtCoordSystem& out);
void clearOverrideMaterial(KagBody& body);
void resetFlexedVertices(KagBody& body);

} // namespace kaganim
