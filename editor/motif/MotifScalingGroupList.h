// The "Scaling" tab of the problem-specification editor: the scaling definition of the edited
// model as a tree of seven groups (scaling variables, limit overrides, marker weight
// overrides, body scaling parameters, vector constraints, position constraints, poses). One
// shared menu record per row kind and place; a client hears of every selection change; the
// selection of a limit override, a pose limit override, a body scaling or one of its axes
// survives rebuilds by id and name (a pose by its position and name); and the editor finds,
// selects and expands rows after an edit. Rows that cannot be found are reported on the
// standard error stream.
#pragma once

#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/motif/MotifProbSpecLists.h"
#include "editor/motif/MotifScalingItems.h"
#include "editor/motif/MotifSysVarItems.h"
#include "toolkit/KtStr.h"

class MotifScalingGroupList : public MotifProbSpecHList2 {
public:
    class Client {
    public:
        // After every selection change of the tree.
        virtual void selectionChanged() = 0;

    protected:
        ~Client() = default;
    };

    // The shared records, one per row kind and place; the editor sets their callbacks
    // before create.
    struct Records {
        MotifScaleVarGroupItemShared scaleVarGroup;
        MotifScaleVarItemShared scaleVar;
        MotifSVLimitOverrideGroupItemShared limitGroup;
        MotifSVLimitOverrideItemShared limit;
        MotifMarkerWeightOverrideGroupItemShared weightGroup;
        MotifMarkerWeightOverrideItemShared weight;
        MotifBodyParamGroupItemShared bodyParamGroup;
        MotifBodyParamItemShared bodyParam;
        MotifBodyParamAxisItemShared axis;
        MotifBodyParamAxisLinCombItemShared axisLinComb;
        MotifScaleCoefItemShared bodyParamCoef;
        MotifScaleConstItemShared bodyParamConst;
        MotifGlobalConstGroupItemShared vectorGroup;
        MotifGlobalConstItemShared vector;
        MotifPosConstGroupItemShared posGroup;
        MotifPosConstItemShared pos;
        MotifPosConstLocalItemShared posLocal;
        MotifPosConstWeightItemShared posWeight;
        MotifPosConstBaseTItemShared posBaseT;
        MotifPosConstBaseRItemShared posBaseR;
        MotifPosConstMapGroupItemShared posMapGroup;
        MotifPosConstTFItemShared posTF;
        MotifScaleLinCombItemShared posLinComb;
        MotifScaleCoefItemShared posCoef;
        MotifScaleConstItemShared posConst;
        MotifPosesGroupItemShared posesGroup;
        MotifPoseItemShared pose;
        MotifPoseLimitAdjsGroupItemShared poseLimitGroup;
        MotifPoseLimitAdjsItemShared poseLimit;
        MotifPoseGlobalConstGroupItemShared poseVectorGroup;
        MotifPoseGlobalConstItemShared poseVector;
        MotifPosePosConstGroupItemShared posePosGroup;
        MotifPosePosConstItemShared posePos;
        MotifPosePosConstLocalItemShared poseLocal;
        MotifPosePosConstWeightItemShared poseWeight;
        MotifPosePosConstBaseTItemShared poseBaseT;
        MotifPosePosConstBaseRItemShared poseBaseR;
        MotifPosePosConstMapGroupItemShared poseMapGroup;
        MotifPosePosConstTFItemShared poseTF;
        MotifScaleLinCombItemShared poseLinComb;
        MotifScaleCoefItemShared poseCoef;
        MotifScaleConstItemShared poseConst;

        // Applies the function to every record, in the order above.
        template <class F> void forEach(F f);
    };

    explicit MotifScalingGroupList(Client* client);
    ~MotifScalingGroupList() override = default;

    void create(Widget parent, const char* name, const KwArgList& args);
    void setModel(ProbSpecModel* model) override;
    KtList<MotifProbSpecItem*> _buildItems() override;
    void _saveSelection(KtUniquePtr<SavedSelection>& holder) override;
    void _forgetCurrentRows() override;

    // Find, select and expand, searching from the displayed root.
    void selectPose(const KtStr& poseName);
    void selectPoseLimitOverride(const KtStr& poseName, int sysVarId);
    // As above, for the pose the key names (not the first of its name); the restore of a
    // selected pose limit override uses it.
    void selectPoseLimitOverride(const PoseKey& pose, int sysVarId);
    void expandPoseLimitOverrides(const KtStr& poseName);
    void expandLimitOverrides();
    void selectLimitOverride(int sysVarId);
    void expandPose(const KtStr& poseName);
    void expandBodyParams(const KtStr& bodyName);
    void expandBodyParamsGroup();
    void selectBodyParams(const KtStr& bodyName, bool reveal);
    void selectBodyParamsAxis(const KtStr& bodyName, int axis);
    // The axis row's body scaling; null (with a message) when its parent is not one.
    MotifBodyParamItem* bodyParamOfAxis(MotifBodyParamAxisItemBase* axisRow);

    Records& records() { return _records; }

private:
    void _select(KwHListItem* row, bool reveal);
    // Selects and reveals the pose row's limit override of the id; without a pose row, says so.
    void _selectPoseLimitOverride(KwHListItem* pose, const KtStr& poseName, int sysVarId);
    static void _selectionChanged(KwHList2*, void* list);

    Records _records;
    Client* _client;
};

template <class F> void MotifScalingGroupList::Records::forEach(F f) {
    f(scaleVarGroup), f(scaleVar), f(limitGroup), f(limit), f(weightGroup), f(weight);
    f(bodyParamGroup), f(bodyParam), f(axis), f(axisLinComb), f(bodyParamCoef), f(bodyParamConst);
    f(vectorGroup), f(vector), f(posGroup), f(pos), f(posLocal), f(posWeight), f(posBaseT);
    f(posBaseR), f(posMapGroup), f(posTF), f(posLinComb), f(posCoef), f(posConst);
    f(posesGroup), f(pose), f(poseLimitGroup), f(poseLimit), f(poseVectorGroup), f(poseVector);
    f(posePosGroup), f(posePos), f(poseLocal), f(poseWeight), f(poseBaseT), f(poseBaseR);
    f(poseMapGroup), f(poseTF), f(poseLinComb), f(poseCoef), f(poseConst);
}
