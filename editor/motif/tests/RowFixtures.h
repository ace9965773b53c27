// A small problem specification for the row tests, built through the model's own operations:
// a scene of five bodies (three in the problem definition), a mapping with simple and
// combination transforms, system variables with limits, markers of every kind, and a scale
// definition with scaling variables, overrides, constraints, body scalings and two poses.
#pragma once

#include <memory>

#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicMapping.h"

#include "editor/tests/BodyMapTestSupport.h"
#include "editor/tests/EditorTestSupport.h"

namespace rowtest {

using editortest::comb;
using editortest::makeScene;

// The number type of the scale definition's limits and factors, built below from one or from three
// arguments.
typedef KhScaleDefData::ScaleFloat SF;

using editortest::scaleMapping;

// Bodies: 0 root "ReferenceSystemZero", 1 "Pelvis" (PD "Hips"), 2 "LeftThigh" (PD "LThigh"),
// 3 "RightThigh" (not in the problem definition), 4 "LeftShin" (PD "LShin", no children).
struct RowModel {
    ProbSpecModel model;
    // The marker pointers are kept so that tests can compare them with what a row reports.
    // RowModel hands the markers to the model and deletes none itself.
    RealMarker* real = nullptr;      // on the pelvis, Scale ID 1
    DoubleMarker* dbl = nullptr;     // on the left thigh, Scale ID 2
    ArtificialMarker* art = nullptr; // global, Scale ID 3
    TempMarker* temp = nullptr;      // on the root, Scale ID 4

    // The order matters: body() looks into the scene, so the scene is adopted first, and the scale
    // definition at the end refers to bodies by the problem definition names given here, such as
    // "LThigh" and not "LeftThigh".
    RowModel() {
        // The second number is the parent's id, with -1 for the root: the shin 4 hangs on the left
        // thigh 2, and both thighs on the pelvis 1.
        model.adoptSceneModel(makeScene({{0, -1, "ReferenceSystemZero", KtCoordSystem()},
                                         {1, 0, "Pelvis", KtCoordSystem()},
                                         {2, 1, "LeftThigh", KtCoordSystem()},
                                         {3, 1, "RightThigh", KtCoordSystem()},
                                         {4, 2, "LeftShin", KtCoordSystem()}}));
        // Body 3 is passed over on purpose of the list above: without a name it stays out of the
        // problem definition.
        model.setProbDefBodyName(body(0), "ReferenceSystemZero");
        model.setProbDefBodyName(body(1), "Hips");
        model.setProbDefBodyName(body(2), "LThigh");
        model.setProbDefBodyName(body(4), "LShin");

        KaGraphicMapping* mapping = new KaGraphicMapping;
        mapping->addBodyMap(editortest::bodyMap(1, {{1, 1}, {4, 2}, {6, 0}}));
        // Includes a combination of two terms and one with no terms, only 1.5; the shin's map
        // after it is empty.
        mapping->addBodyMap(editortest::bodyMap(
            2, {comb(5, {{3, 0.5f}, {1, -2.0f}}, 0.25f), comb(1, {}, 1.5f), {2, -1}}));
        mapping->addBodyMap(editortest::bodyMap(4, {}));
        model.setMapping(mapping);

        addSysVar(1, "Pelvis tx", 3, -5.0f, 5.0f, 0.5f);
        addSysVar(2, "Pelvis rx", 0, 0, 0, 0);
        addSysVar(3, "Thigh ry", 2, -1.0f, 0, 0);
        addSysVar(5, "", 1, 0, 2.0f, 0); // id 4 is a gap
        // Set directly, because addSysVar has no parameter for it.
        model.sysVars[1].upperWeightGiven = true;

        real = new RealMarker;
        real->setScaleId(1);
        real->setFirstFieldId(7);
        real->body = body(1);
        model.addMarker(real, 1.5f);
        dbl = new DoubleMarker;
        dbl->setScaleId(2);
        dbl->setFirstFieldId(8);
        dbl->body = body(2);
        model.addMarker(dbl);
        // Gets no body, which is what makes it the global marker.
        art = new ArtificialMarker;
        art->setScaleId(3);
        art->setFirstFieldId(9);
        model.addMarker(art);
        temp = new TempMarker;
        temp->setScaleId(4);
        temp->body = body(0);
        model.addMarker(temp);

        // A reference, so the appends below change the model itself.
        KhScaleDefData& def = model.scaleDef();
        def.defaultRealWeight = 2.5f;
        KhScaleDefData::ScaleVar length;
        length.name = "length";
        length.description = "Leg length";
        length.lower = SF(0.25f);
        length.upper = SF(3, 0, 2);
        KhScaleDefData::ScaleVar w;
        w.name = "w";
        def.scalingVars.append(length);
        def.scalingVars.append(w);

        KhScaleDefData::LimitOverride_t limit;
        limit.sysVarId = 1;
        limit.lower = SF(-1.0f);
        // Open at the top only; the limit in the Standing pose is open at the bottom instead.
        limit.upper = SF(KhScaleDefData::kUnbounded);
        def.limitOverrides.append(limit);
        KhScaleDefData::SysVarGuideOverride guide;
        guide.sysVarId = 3;
        guide.value = 0.1f;
        guide.weight = 2.0f;
        def.guideOverrides.append(guide);
        // Copied from the limit above, so the variable id is the only difference between the two.
        KhScaleDefData::LimitOverride_t unused = limit;
        unused.sysVarId = 4; // not in use: no row
        def.limitOverrides.append(unused);

        KhScaleDefData::BodyParams_t scaling;
        scaling.bodyName = "LThigh";
        scaling.firstAxis = KtPoint(1, 0, 0);
        scaling.secondAxis = KtPoint(0, 1, 0);
        scaling.thirdAxis = KtPoint(0, 0, 1);
        scaling.scalings[0] = scaleMapping(1);
        scaling.scalings[1] = scaleMapping(0);
        scaling.scalings[2] = scaleMapping(-3, SF(0.5f), {{1, SF(0.5f)}, {2, SF(1, 0, 3)}});
        def.bodyScalings.append(scaling);

        // Appended again to the Standing pose below, as is the position constraint, so a change to
        // either shows in both places.
        KhScaleDefData::GlobalConst_t vector;
        vector.bodyName = "Hips";
        vector.local = KtPoint(0, 0, 2);
        vector.global = KtPoint(3, 0, 0);
        def.globalConstraints.append(vector);

        KhScaleDefData::PositionConst_t position;
        position.bodyName = "LShin";
        position.parentName = "Hips";
        position.weight = 0.5f;
        position.localPosition = KtPoint(1, 2, 3);
        position.baseTranslation = KtPoint(0.5f, 0, -1);
        // The numbers 1 to 6 with 4 moved to the front, so that a row showing the plain order
        // would be noticed.
        const int order[6] = {4, 1, 2, 3, 5, 6};
        for (int i = 0; i < 6; ++i)
            position.transformOrder[i] = order[i];
        // Entries 0 and 3 are filled, one without terms and one with a term; the others keep their
        // defaults.
        position.mappings[0] = scaleMapping(2);                              // tx
        position.mappings[3] = scaleMapping(-2, SF(1.0f), {{1, SF(0.25f)}}); // rx
        def.positionConstraints.append(position);

        KhScaleDefData::Pose_t* standing = new KhScaleDefData::Pose_t;
        standing->name = "Standing";
        KhScaleDefData::LimitOverride_t poseLimit;
        poseLimit.sysVarId = 3;
        poseLimit.lower = SF(-KhScaleDefData::kUnbounded);
        poseLimit.upper = SF(0.75f);
        standing->limitOverrides.append(poseLimit);
        // Only the id is set, so value and weight stay at their defaults, unlike the guide
        // override of the definition.
        KhScaleDefData::SysVarGuideOverride poseGuide;
        poseGuide.sysVarId = 5;
        standing->guideOverrides.append(poseGuide);
        standing->globalConstraints.append(vector);
        standing->positionConstraints.append(position);
        def.poses.append(standing);
        // Has a name and nothing else, the case of a pose without overrides or constraints.
        KhScaleDefData::Pose_t* empty = new KhScaleDefData::Pose_t;
        empty->name = "Empty";
        def.poses.append(empty);
    }

    // Takes the scene id, not a problem definition name, and needs the scene to be adopted
    // already.
    KagBody* body(int id) { return model.sceneModel()->body(id); }

    void addSysVar(int id, const char* description, int mode, float lower, float upper,
                   float guideWeight) {
        // Makes room for the id before it is used as an index. A second call with the same id
        // overwrites the five fields below and leaves the rest, such as upperWeightGiven.
        model.sysVars.ensure(id);
        SysVar& v = model.sysVars[id];
        v.description = description;
        v.mode = mode;
        v.lower = lower;
        v.upper = upper;
        v.guideWeight = guideWeight;
    }
};

} // namespace rowtest
