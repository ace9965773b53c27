// A small complete problem for the file-set and integration tests, written to real files with
// the data layer's writers: a graphic model of five bodies (root; Pelvis with Thigh and Arm;
// Shin under Thigh), a problem definition of eight system variables with real, double and
// artificial markers and a type-one Shin, its body definition, a scaling definition with one
// temporary marker and one body scaling, limits and body search parameters.
#pragma once

#include <string>

#include "editor/ProbSpecFileSet.h"
#include "model/KaGraphicModel.h"
#include "probdata/KhBodyDefData.h"
#include "probdata/KhBodySearchData.h"
#include "probdata/KhProbDefData.h"
#include "probdata/KhProbSpec.h"
#include "probdata/KhScaleDefData.h"
#include "probdata/KhSysVarLimits.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

#include <gtest/gtest.h>

namespace filesettest {

inline KtCoordSystem placedAt(float x, float y, float z) {
    KtCoordSystem m;
    m.setTranslation(KtPoint(x, y, z));
    return m;
}

// The members refer to each other by body name, variable id and marker id, so a change to one
// usually needs the same change in the others. Body names recur in the graphic model, both
// definitions and the scaling, and marker ids 1 to 6 mean the same markers in the problem
// definition and the body definition.
struct SmallProblem {
    KaGraphicModel graphic;
    KhProbDefData probDef;
    KhBodyDefData bodyDef;
    KhScaleDefData scaleDef;
    KhSysVarLimits limits;
    KhBodySearchData search;

    SmallProblem() {
        // This is body 0, the parent that Pelvis names, so it has to exist before the first
        // createBody. The other parents likewise come before their children.
        graphic.addReferenceSystemZero();
        graphic.createBody(1, 0, "Pelvis", placedAt(0, 0, 1));
        graphic.createBody(2, 1, "Thigh", placedAt(0.1f, 0, -0.1f));
        graphic.createBody(3, 2, "Shin", placedAt(0, 0, -0.4f));
        graphic.createBody(4, 1, "Arm", placedAt(0, 0.2f, 0.5f));

        const char* descriptions[] = {"Pelvis x", "Pelvis y", "Pelvis z", "Pelvis rz",
                                      "Thigh rx", "Shin rx",  "Arm rz",   "Shin twist"};
        KtDArray<KhPDDSysVar*> vars;
        for (int i = 0; i < 8; ++i)
            vars.append(new KhPDDSysVar(i + 1, descriptions[i]));
        probDef.setSysVars(vars);
        // The array's objects were made with new here and are freed here once they have been
        // handed over; the two arrays of double markers below follow the same pattern.
        vars.deleteAll();
        // Breadth-first order of the scene: Pelvis, Thigh, Arm, Shin. Mapping k drives
        // transform k + 1: translations X Y Z, then rotations X Y Z.
        KhPDDBodyMap* pelvis = probDef.addBodyMap("Pelvis", KhReferenceSystemZero, 1);
        pelvis->setMappingSysVar(0, 1);
        pelvis->setMappingSysVar(1, 2);
        pelvis->setMappingSysVar(2, 3);
        pelvis->setMappingSysVar(5, 4);
        probDef.addBodyMap("Thigh", "Pelvis", 2)->setMappingSysVar(3, 5);
        probDef.addBodyMap("Arm", "Pelvis", 4)->setMappingSysVar(5, 7);
        KhPDDBodyMap* shin = probDef.addBodyMap("Shin", "Thigh", 3);
        shin->setMappingSysVar(3, 6);
        shin->type = KhPDDBodyMap::kTypeOne;
        // Variable 8, "Shin twist", is tied to the body through this field and not through a
        // mapping, so no transform is driven by it.
        shin->typeOneSysVar = 8;

        const char* realBodies[] = {"Pelvis", "Thigh", "Shin"};
        for (int i = 0; i < 3; ++i) {
            KhPDDRealMarker m;
            m.id = i + 1;
            m.weight = 1.5f;
            m.body = realBodies[i];
            m.predictionType = 4;
            probDef.addRealMarker(m);
        }
        KtDArray<KhPDDDoubleMarker*> doubles;
        doubles.append(new KhPDDDoubleMarker);
        doubles[0]->id = 4;
        doubles[0]->weight = 2;
        doubles[0]->body = "Pelvis";
        // Marker 4 doubles real marker 1, which is on Pelvis as well.
        doubles[0]->doubleId = 1;
        probDef.setDoubleMarkers(doubles);
        doubles.deleteAll();
        // One artificial entry describes two markers on different bodies: 5 on Arm and 6 on Shin.
        KhPDDArtificialMarker pair;
        pair.id = 5;
        pair.weight = 3;
        pair.body = "Arm";
        pair.secondId = 6;
        pair.secondBody = "Shin";
        probDef.addArtificialMarker(pair);

        bodyDef.numCameras = 6;
        const char* bodyNames[] = {"Pelvis", "Thigh", "Arm", "Shin"};
        // In the order of bodyNames, with Arm ahead of Shin although its id is higher. The heights
        // equal the z values given to createBody, but the x and y offsets of Thigh and Arm are not
        // repeated here.
        const float heights[] = {1, -0.1f, 0.5f, -0.4f};
        for (int i = 0; i < 4; ++i) {
            KhBDBody b;
            b.name = bodyNames[i];
            b.base = placedAt(0, 0, heights[i]);
            // Index 3 is Shin, the type-one body. Its length of 0.4 along -z equals its offset
            // from Thigh in the graphic model.
            if (i == 3) {
                b.typeOneLength = 0.4f;
                b.typeOneDirection.z = -1;
            }
            bodyDef.addBody(b);
        }
        // Ids 1 to 3 belong to the real markers, 4 to the double and 5 and 6 to the artificial
        // pair, as in the problem definition.
        bodyDef.addRealMarker(KhBDMarker(1, 0.1f, 0, 0));
        bodyDef.addRealMarker(KhBDMarker(2, 0, 0.1f, -0.2f));
        bodyDef.addRealMarker(KhBDMarker(3, 0, 0.05f, -0.3f));
        KtDArray<KhBDMarker*> bdDoubles;
        bdDoubles.append(new KhBDMarker(4, -0.1f, 0, 0));
        bodyDef.setDoubleMarkers(bdDoubles);
        bdDoubles.deleteAll();
        bodyDef.addArtificialPair(KhBDMarker(5, 0, 0, 0.25f), KhBDMarker(6, 0, 0, -0.2f));

        // Equals the number of real markers added to the problem definition above.
        scaleDef.realCount = 3;
        scaleDef.defaultRealWeight = 1;
        KhScaleDefData::ScaleVar length;
        length.name = "thighLength";
        scaleDef.scalingVars.append(length);
        KhScaleDefData::BodyParams_t scaling;
        scaling.bodyName = "Thigh";
        scaling.firstAxis = KtPoint(1, 0, 0);
        scaling.secondAxis = KtPoint(0, 1, 0);
        scaling.thirdAxis = KtPoint(0, 0, 1);
        scaling.scalings[2].code = 1;
        scaleDef.bodyScalings.append(scaling);
        KhScaleDefData::TempData_t temp;
        // One past the three real markers. The double marker of the problem definition has the
        // number 4 too.
        temp.id = 4;
        temp.x = KhScaleDefData::ScaleFloat(0.02f);
        temp.y = KhScaleDefData::ScaleFloat(0.03f);
        temp.z = KhScaleDefData::ScaleFloat(-0.2f);
        temp.bodyName = "Thigh";
        temp.relativeBodyName = "Thigh";
        temp.weight = 2;
        scaleDef.addTemp(temp);

        KhSysVarLimit pelvisX(1);
        pelvisX.mode = KhSysVarLimit::kBoth;
        pelvisX.lower = -2;
        pelvisX.upper = 2;
        limits.addLimit(pelvisX);
        // Only variables 1 and 5 get a limit. This one sets no lower value, as its mode is kUpper.
        KhSysVarLimit thigh(5);
        thigh.mode = KhSysVarLimit::kUpper;
        thigh.upper = 1.5f;
        thigh.guideValue = 0.2f;
        thigh.guideWeight = 0.5f;
        limits.addLimit(thigh);

        search.entry1 = 1e-8f;
        search.entry2 = 1e-10f;
        search.entry3 = 0.03f;
        search.entry4 = 5e-5f;
    }
};

// The file names of the members in a scratch directory.
struct MemberPaths {
    std::string model, probDef, bodyDef, scaleDef, limits, search;

    // The default stem gives p.mdl, p.pdf and so on; another stem lets a second set of files share
    // the directory.
    explicit MemberPaths(const testsupport::ScratchDir& dir, const std::string& stem = "p")
        : model(dir.file(stem + ".mdl")), probDef(dir.file(stem + ".pdf")),
          bodyDef(dir.file(stem + ".bdf")), scaleDef(dir.file(stem + ".sdf")),
          limits(dir.file(stem + ".lmt")), search(dir.file(stem + ".sch")) {}
};

// Writes every member of the problem with the data layer's writers.
inline void writeProblem(const SmallProblem& p, const MemberPaths& paths) {
    p.graphic.writeV2File(paths.model.c_str());
    EXPECT_TRUE(p.probDef.writeFile(paths.probDef.c_str()));
    // The body definition and the scaling definition are written with the problem definition at
    // hand, so all three must come from the same problem.
    EXPECT_TRUE(p.bodyDef.writeFile(paths.bodyDef.c_str(), &p.probDef));
    EXPECT_TRUE(p.scaleDef.writeFile(paths.scaleDef.c_str(), p.probDef));
    EXPECT_TRUE(p.limits.writeFile(paths.limits.c_str()));
    EXPECT_TRUE(p.search.writeFile(paths.search.c_str()));
    // Catches anything the writers reported without returning false, and is the only check on
    // writeV2File, whose call tests no result. The joined text is made only when the check fails.
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << testsupport::takeJoinedMessages();
}

// A .psp naming the member files, with their modification times recorded.
inline KhProbSpec specFor(const MemberPaths& paths, int matchMode = KhProbSpec::kMatchBodyId) {
    KhProbSpec spec;
    spec.model = KtFileTimestamp(paths.model.c_str());
    spec.probDef = KtFileTimestamp(paths.probDef.c_str());
    spec.unscaledBodyDef = KtFileTimestamp(paths.bodyDef.c_str());
    spec.scaleDef = KtFileTimestamp(paths.scaleDef.c_str());
    spec.limits = KtFileTimestamp(paths.limits.c_str());
    spec.searchParameters = KtFileTimestamp(paths.search.c_str());
    spec.setMatchMode(matchMode);
    // Comes after all the names are set, since it takes the times of the files they name. Those
    // files should be written first, for example with writeProblem.
    spec.updateFileTimes();
    return spec;
}

// A file set holding the problem in memory, every member named as if it had been loaded.
inline ProbSpecFileSet setOf(const SmallProblem& p, int matchMode = KhProbSpec::kMatchBodyId) {
    // Works without any file on disk: the contents are assigned from p, and the bare names only
    // mark each member as present. Unlike specFor, it does not call updateFileTimes.
    ProbSpecFileSet set;
    set.graphicModel = p.graphic;
    set.probDef = p.probDef;
    set.bodyDef = p.bodyDef;
    set.scaleDef = p.scaleDef;
    set.limits = p.limits;
    set.searchData = p.search;
    set.probSpec.model = KtFileTimestamp("p.mdl");
    set.probSpec.probDef = KtFileTimestamp("p.pdf");
    set.probSpec.unscaledBodyDef = KtFileTimestamp("p.bdf");
    set.probSpec.scaleDef = KtFileTimestamp("p.sdf");
    set.probSpec.limits = KtFileTimestamp("p.lmt");
    set.probSpec.searchParameters = KtFileTimestamp("p.sch");
    set.probSpec.setMatchMode(matchMode);
    return set;
}

} // namespace filesettest
