// KagModel: the drawable form of one graphic model. The table of scene bodies indexed by body
// id with the root "ReferenceSystemZero" at id 0, the scene materials by material index, three
// built-in colour materials, slider groups, lights, lighting models and muscles. It is built from
// model data, read from and written to graphic model files, exported back into both model forms,
// scaled by a graphic scaling (and unscaled), and edited body by body.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <vector>

#include "math/KtCoordSystem.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaBodyHierarchy;
class KaGraphicModel;
class KaGraphicScaling;
class KaMaterial;
class KaModelData;
class KaMuscle;
class KaVertexVisitor;
class KagBody;
class KagBodyUpdateContext;
struct KagBodyDrawPass;
class KagLight;
class KagLightingModel;
class KagMaterial;
class KagSliderGroup;
struct KaMDSliderGroup;

class KagModel {
public:
    static constexpr uint64_t kRecordTag = 0x661774a;

    // Empty: no root body and no built-in materials yet.
    KagModel();
    KagModel(const KagModel&) = delete;
    KagModel& operator=(const KagModel&) = delete;
    ~KagModel();

    // Everything the model holds deleted; the combine flag stays.
    void clear();
    // The root body alone in a table of 101 slots, and the red, green and blue materials.
    void createDefaults();

    // Queries.
    bool isEmpty() const { return empty; }
    // The body with that id; null for an id outside the table or a free id.
    KagBody* body(int id) const { return id >= 0 && id < bodies.count() ? bodies[id] : nullptr; }
    // The first body in id order with exactly that name.
    KagBody* findBody(const char* name) const;
    // The material with that index (1-based); null outside the table.
    KagMaterial* material(int index) const {
        return index >= 1 && index <= materials.count() ? materials[index - 1] : nullptr;
    }
    int materialCount() const;
    int highestMaterialIndex() const;
    bool isMaterialUsed(int index) const;
    bool hasGeometry() const;
    bool hasBones() const;
    bool hasTranslucentContent() const;
    bool materialsValid() const;
    bool bodiesValid() const;
    bool allBodiesValid() const;
    // Appends the bodies whose parent is the root, in id order.
    void topLevelBodies(KtDArray<KagBody*>& out) const;
    // The smallest free id from 1 on; the table size when none is free.
    int firstFreeBodyId() const;
    // The names of every body but the root.
    void bodyNames(std::set<KtStr>& out) const;
    void materialsNamed(const KtStr& name, KtList<KagMaterial*>& out) const;
    // The index of the first material equal to m in its model form; 0 when none.
    int findEqualMaterial(const KaMaterial& m, bool compareTextures) const;
    void printOn(std::ostream& out) const;
    // False (with a note on the standard error stream) at the first flex2 effect that names a
    // body the table does not hold.
    bool flexReferencesValid() const;

    // Materials and lights for drawing; a GL context must be current.
    // The lights that are on become GL lights 0 to 6; more is a warning and they stay off.
    void applyLights();
    int countLightsOn() const;
    void compileMaterials();
    void prepareForDrawing();
    void releaseDisplayLists();
    // The run-time alpha of every material not yet compiled; true when any changed.
    bool setAlpha(float alpha);
    void clearOverrideMaterials();
    bool restoreOpacity();
    bool hasTranslucentMaterial() const;
    bool anyTextureFileChanged() const;
    void recordTextureTimestamps();

    // Material table.
    // A material made from m in the first free slot; returns its index.
    int addMaterial(const KaMaterial& m);
    void deleteMaterial(int index);
    void deleteUnusedMaterials();

    void buildSliderGroups(const KtArray<KaMDSliderGroup*>& groups);

    // Services over the bodies (every body there is, in id order).
    // The body tree from the root in one render pass, the matrix saved around it; without a
    // pass record, with an empty one.
    void drawBodies(const KagBodyDrawPass& pass);
    void drawBodies();
    // Bounding box and render data of every body but the root, through the context or a
    // fresh one.
    void refreshBodies(KagBodyUpdateContext& context);
    void refreshBodies();
    void normalizeVertices();
    void attachBuiltInMaterials();
    void refreshTranslucency(KagBodyUpdateContext& context);
    void refreshTranslucency();
    // Every body classifies its textured elements, sharing one table per texture image.
    void prepareTexturedElements();
    void loadRootMatrix(const float m[16]);
    void setBoneSideCount(int sides);
    void resetBones();
    void deleteElements();
    void deleteElementsAndBones();
    // The vertices of the body tree from the root, each body before its children.
    void visitVertices(KaVertexVisitor& visitor);

    // Building from model data.
    // The whole model from the data, the bodies' render data rebuilt once at the end through
    // the context; refused for a skin definition (the model then stays as it was); a material,
    // body or parent the model cannot take leaves it cleared.
    void build(const KaModelData& data, KagBodyUpdateContext& context);
    void build(const KaModelData& data);
    // Through its model data form.
    void build(const KaGraphicModel& model);
    // The data's materials after the ones in use and its geometry into the existing bodies.
    void addModelData(const KaModelData& data);
    // The data's geometry into the existing bodies.
    void addGeometry(const KaModelData& data);
    // The graphic model's materials after the ones in use and its elements into the existing
    // bodies.
    void addGraphicModel(const KaGraphicModel& model);
    void finishBuild(KagBodyUpdateContext& context);
    void finishBuild();
    // Normals of vertices that coincide in space but belong to different bodies are summed.
    void mergeVertexNormals();
    void mergeAndNormalize();

    // Files and exports.
    // A graphic model file of either version from the stream; messages on the default list.
    void read(std::istream& in, const KtStr& directory, const KtStr& path);
    void read(std::istream& in, const KtStr& directory) { read(in, directory, KtStr()); }
    // A plain or compressed file; a failure leaves the model cleared.
    void load(const char* path);
    void exportTo(KaGraphicModel& out) const;
    void exportModelData(KaModelData& out, bool bodiesOnly) const;
    // Replaces the hierarchy's contents with one record per body of the table.
    void exportBodies(KaBodyHierarchy& out) const;
    void exportBodyGeometry(KaModelData& out, const KtArray<KagBody*>& bodies) const;
    // The version-2 file of the model.
    void write(std::ostream& out) const;
    // Written through a temporary file, so that a failed save keeps the old file.
    bool save(const char* path) const;

    // Scaling.
    // Undoes the current scaling, then applies s, keeping its undo.
    void setScaling(const KaGraphicScaling& s);
    void removeScaling();
    // The scaling applied to the bodies, without undo and without refreshing them.
    void applyScaling(const KaGraphicScaling& s);
    // The same, then the bodies refreshed through the context.
    void applyScaling(const KaGraphicScaling& s, KagBodyUpdateContext& context);
    void computeUndoScaling(const KaGraphicScaling& s, KaGraphicScaling& undo) const;

    // Editing the body hierarchy. Ids outside the table, ids in use and the root's id change
    // nothing (the operations that make a body then return null).
    void renumberBody(int oldId, int newId);
    KagBody* addChildBody(KagBody* parent, int id);
    KagBody* insertParentBody(KagBody* child, int id);
    void deleteBody(int id);
    void rebindVertexEffects(int oldParentId, int movedId, int newParentId, int changedId);

    uint64_t tag = kRecordTag;
    KtDArray<KagMaterial*> builtInMaterials; // red, green, blue
    KtDArray<KagMaterial*> materials;        // index n in slot n - 1; slots may be null
    KtList<KagLight*> lights;
    KtList<KagLightingModel*> lightingModels;
    KtDArray<KagBody*> bodies; // by body id; free ids are null
    KtList<KaMuscle*> muscles;
    KtDArray<KagSliderGroup*> sliderGroups; // the group at position i has id i + 1
    int bodyCount = 0;
    bool combineVertexNormals = true;
    KaGraphicScaling* undoScaling = nullptr;
    bool empty = true;

private:
    void _createRootBody();
    // The rest transform of every slot into the model frame, each body's local transform
    // times its parent's; the root and free slots the identity.
    void _globalTransforms(std::vector<KtCoordSystem>& out) const;
    // Links body b under parent p: owner, rest transforms, parent id, children.
    void _link(KagBody* b, KagBody* p);
    // The materials, bodies, slider groups and geometry of the data; false (the model cleared
    // or, for a skin definition, left as it was) when the model cannot take them.
    bool _buildFromRecords(const KaModelData& data);
    // The whole model from a graphic model's data form, which goes before the finishing
    // passes add the bodies' arrays.
    void _buildFromConverted(std::unique_ptr<KaModelData> data);
    // The finishing passes and the bodies' render data after _buildFromRecords.
    void _finishBuildFromRecords(KagBodyUpdateContext& context);
    void _buildBodies(const KaModelData& data);
    void _addGeometryRecords(const KaModelData& data);
    // The finishing passes and the refresh that adding to a built model ends with.
    void _finish();
    void _clearBodies();
};
