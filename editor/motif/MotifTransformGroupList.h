// The "Transform" tab of the problem-specification editor: the driven transforms of every
// problem-definition body except the root, body by body in map order. A transform driven by
// one variable is one row; a combination is a row with its terms and its constant below.
// No selection is saved; the expansion of the combination rows follows their position.
#pragma once

#include "editor/motif/MotifMappingItems.h"
#include "editor/motif/MotifProbSpecLists.h"

class MotifTransformGroupList : public MotifProbSpecHList2 {
public:
    MotifTransformGroupList() = default;
    ~MotifTransformGroupList() override = default;

    void setTFItemCallbacks(MotifTFItemMenuCallbacks* callbacks) { _tf.callbacks = callbacks; }
    void setTFLinCombItemCallbacks(MotifTFLinCombItemMenuCallbacks* callbacks) {
        _linComb.callbacks = callbacks;
    }
    void setTFCombSingleItemCallbacks(MotifTFCombSingleItemMenuCallbacks* callbacks) {
        _term.callbacks = callbacks;
    }
    void setTFConstItemCallbacks(MotifTFConstItemMenuCallbacks* callbacks) {
        _constant.callbacks = callbacks;
    }

    void create(Widget parent, const char* name, const KwArgList& args);
    void setModel(ProbSpecModel* model) override;
    KtList<MotifProbSpecItem*> _buildItems() override;
    void _saveSelection(KtUniquePtr<SavedSelection>&) override {}
    void _forgetCurrentRows() override;

    MotifTFItemShared& tfShared() { return _tf; }
    MotifTFLinCombItemShared& linCombShared() { return _linComb; }
    MotifTFCombSingleItemShared& termShared() { return _term; }
    MotifTFConstItemShared& constantShared() { return _constant; }

private:
    MotifTFItemShared _tf;
    MotifTFLinCombItemShared _linComb;
    MotifTFCombSingleItemShared _term;
    MotifTFConstItemShared _constant;
};
