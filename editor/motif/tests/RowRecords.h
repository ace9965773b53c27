// The shared records of every row kind wired to one model without menus, and small helpers
// for the row tests: subtrees that delete themselves, the texts of a row's children, padding.
#pragma once

#include <string>
#include <vector>

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifPoseItems.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace rowtest {

// Cuts or fills on the right so that the result has exactly the given width: pad("-1.00", 15) adds
// ten blanks, and a text longer than the width loses its end.
inline std::string pad(const std::string& s, size_t width) {
    return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

inline std::string textOf(const KwHListItem* row) {
    return testsupport::str(row->text());
}

// Takes the direct children in list order; for deeper rows a test calls it again on one of the
// children.
inline std::vector<std::string> childTexts(const KwHListItem* row) {
    std::vector<std::string> out;
    for (KwHListItem* child : row->childVector())
        out.push_back(textOf(child));
    return out;
}

// Every record the rows need, without menus, reading the fixture model.
struct Records {
    // The rows are built with the addresses of these members, so a Records object has to stay
    // alive and in place while rows built from it are in use.
    MotifBodyItemShared body;
    MotifMarkerGroupItemShared markerGroup;
    MotifMarkerItemShared marker;
    MotifMappingGroupItemShared mapping;
    MotifTFItemShared tf;
    MotifTFLinCombItemShared linComb;
    MotifTFCombSingleItemShared term;
    MotifTFConstItemShared constant;
    MotifSVItemShared sv;
    MotifSVLimitOverrideGroupItemShared limitGroup;
    MotifSVLimitOverrideItemShared limit;
    MotifPoseLimitAdjsGroupItemShared poseLimitGroup;
    MotifPoseLimitAdjsItemShared poseLimit;
    MotifScaleVarGroupItemShared scaleVarGroup;
    MotifScaleVarItemShared scaleVar;
    MotifMarkerWeightOverrideGroupItemShared weightGroup;
    MotifMarkerWeightOverrideItemShared weight;
    MotifBodyParamGroupItemShared bodyParamGroup;
    MotifBodyParamItemShared bodyParam;
    MotifBodyParamAxisItemShared axis;
    MotifBodyParamAxisLinCombItemShared axisLinComb;
    MotifScaleCoefItemShared coef;
    MotifScaleConstItemShared coefConst;
    MotifGlobalConstGroupItemShared vectorGroup;
    MotifGlobalConstItemShared vector;
    MotifPosConstGroupItemShared posGroup;
    MotifPosConstItemShared pos;
    MotifPosConstLocalItemShared local;
    MotifPosConstWeightItemShared posWeight;
    MotifPosConstBaseTItemShared baseT;
    MotifPosConstBaseRItemShared baseR;
    MotifPosConstMapGroupItemShared mapGroup;
    MotifPosConstTFItemShared posTF;
    MotifScaleLinCombItemShared scaleLinComb;
    MotifPosesGroupItemShared posesGroup;
    MotifPoseItemShared pose;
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

    explicit Records(ProbSpecModel* m) {
        // Each member above is given the same model pointer here, which Records does not own. A
        // record added to the struct needs its assignment here too, or its rows have no model to
        // read.
        body.model = markerGroup.model = marker.model = mapping.model = tf.model = m;
        linComb.model = term.model = constant.model = sv.model = limitGroup.model = m;
        limit.model = poseLimitGroup.model = poseLimit.model = scaleVarGroup.model = m;
        scaleVar.model = weightGroup.model = weight.model = bodyParamGroup.model = m;
        bodyParam.model = axis.model = axisLinComb.model = coef.model = coefConst.model = m;
        vectorGroup.model = vector.model = posGroup.model = pos.model = local.model = m;
        posWeight.model = baseT.model = baseR.model = mapGroup.model = posTF.model = m;
        scaleLinComb.model = posesGroup.model = pose.model = poseVectorGroup.model = m;
        poseVector.model = posePosGroup.model = posePos.model = poseLocal.model = m;
        poseWeight.model = poseBaseT.model = poseBaseR.model = poseMapGroup.model = m;
        poseTF.model = m;
    }

    // Bundles pointers into this object, so the result is usable only as long as the Records it
    // came from. The records of the poses group and of the pose itself are not in it; they are
    // passed separately.
    MotifPoseRowRecords poseRecords() {
        MotifPoseRowRecords r;
        r.limitGroups = &poseLimitGroup;
        r.limits = &poseLimit;
        r.vectorGroups = &poseVectorGroup;
        r.vectors = &poseVector;
        r.positionGroups = &posePosGroup;
        r.positions = &posePos;
        r.locals = &poseLocal;
        r.weights = &poseWeight;
        r.translations = &poseBaseT;
        r.rotations = &poseBaseR;
        r.mappings = &poseMapGroup;
        r.transforms = &poseTF;
        // Combinations, terms and constants have no pose variant: these are the same three records
        // that positions() hands to the ordinary position constraints.
        r.combinations = &scaleLinComb;
        r.terms = &coef;
        r.constants = &coefConst;
        return r;
    }
    // Builds a new body row with its subtree; the caller deletes it, normally by putting it into
    // an Owned.
    MotifBodyItem* bodyRow(KagBody* b) {
        return NewBodyRow(b, &body, &markerGroup, &marker, &mapping, &tf, &linComb, &term, &constant);
    }
    // Takes no constraints as arguments: the group is made from the model its record points to, so
    // a test changes the model before calling this.
    MotifPosConstGroupItem* positions() {
        return posGroup.newRow(&pos, &local, &posWeight, &baseT, &baseR, &mapGroup, &posTF,
                               &scaleLinComb, &coef, &coefConst);
    }
};

// A subtree that deletes itself.
template <class Row> struct Owned {
    Row* row;
    // Takes over a row made with new. The row must not be null or belong to another Owned, because
    // the destructor deletes it.
    explicit Owned(Row* r) : row(r) {}
    ~Owned() {
        // The children go first, while their parent still exists to reach them; then the row
        // itself is deleted.
        row->deleteChildren();
        delete row;
    }
    Row* operator->() const { return row; }
};

} // namespace rowtest
