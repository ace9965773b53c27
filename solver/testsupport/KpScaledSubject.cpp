// The scaled synthetic subject.
#include "solver/testsupport/KpScaledSubject.h"

#include "model/KaGraphicScaling.h"
#include "solver/KhapScaleManager.h"
#include "solver/KpBone.h"
#include "solver/KpChain.h"
#include "solver/KpKernels.h"
#include "solver/KpMarker.h"
#include "solver/KpSysVarDesc.h"
#include "toolkit/KtMessageList.h"

namespace solvertest {

ScaledSubject::ScaledSubject() {
    struct Scaled {
        const char* body;
        int direction;
    };
    const Scaled scaled[] = {
        {"Spine", 1}, {"LThigh", 1}, {"RThigh", 1}, {"LUpperArm", 0}, {"RUpperArm", 0}};
    for (int k = 0; k < 5; ++k) {
        KhScaleDefData::ScaleVar v;
        v.name = KtStr(("s" + std::to_string(k + 1)).c_str());
        v.lower = KhScaleDefData::ScaleFloat(-0.4f);
        v.upper = KhScaleDefData::ScaleFloat(0.4f);
        scaleDef.scalingVars.append(v);
        KhScaleDefData::BodyParams_t p;
        p.bodyName = KtStr(scaled[k].body);
        p.firstAxis = KtPoint(1, 0, 0);
        p.secondAxis = KtPoint(0, 1, 0);
        p.thirdAxis = KtPoint(0, 0, 1);
        p.scalings[scaled[k].direction].code = k + 1;
        scaleDef.bodyScalings.append(p);
    }
    scaleDef.realCount = body.realMarkerCount();
    scaleDef.defaultRealWeight = 1.0f;
}

std::vector<double> ScaledSubject::pose(std::mt19937& random, double spread) const {
    std::vector<double> values = body.randomPose(random, spread);
    body.clampToLimits(values, 0.05);
    for (int id : body.twistAndStretchVars())
        values[id - 1] = 0;
    return values;
}

std::vector<Point3> ScaledSubject::targets(const KhapScaleManager& manager,
                                           const std::vector<double>& pose,
                                           const std::vector<float>& scaling) const {
    KaGraphicScaling graphic;
    KhBodyDefData scaledBodies;
    manager.computeBodyScalings(scaling.data(), static_cast<int>(scaling.size()), graphic,
                                scaledBodies);
    KtMessageList list;
    KpBone* root = KpBuildModel(body.probDef, scaledBodies, &list);
    std::vector<Point3> out;
    if (!root)
        return out;
    KpChainRelink(root);
    KpMarkerTable table;
    KpMarkerCounts counts;
    KpBuildMarkers(body.probDef, root, counts, table);
    KpSetMarkerPositions(scaledBodies, table);
    KpSysVarDesc desc;
    desc.setUp(body.probDef, body.limits);
    KpChainSetUp(root, desc);
    KpDoubleVector x(static_cast<int>(pose.size()));
    for (size_t i = 0; i < pose.size(); ++i)
        x[static_cast<int>(i)] = pose[i];
    KpMeanSquareError(root, x, desc, nullptr, 0, 0);
    for (int id = 1; id <= body.realMarkerCount(); ++id) {
        const KpPosVector& p = table.byId(id)->predicted;
        out.push_back({p.x, p.y, p.z});
    }
    KpChainTearDown(root, desc);
    KpFreeBoneTree(root);
    table.clear();
    return out;
}

KhScaleDefData::Pose_t* newPose(const char* name) {
    auto* p = new KhScaleDefData::Pose_t;
    p->name = KtStr(name);
    return p;
}

} // namespace solvertest
