// The body-pair dialog: two lists of bodies side by side, one body to pick in each (a
// position constraint's body and the body it is constrained to). OK goes through unchecked;
// the owner checks the choice.
#pragma once

#include "toolkit/KtList.h"
#include "widgets/KwDialog.h"
#include "widgets/KwList.h"

class KagBody;

class BodyPairDialog : public KwDialog<BodyPairDialog> {
public:
    BodyPairDialog();
    ~BodyPairDialog() override;

    // Whether the body of id 0 is listed as "GLOBAL" instead of by its name.
    void setShowGlobal(bool on) { _showGlobal = on; }
    bool showsGlobal() const { return _showGlobal; }

    void createContents(Widget contentForm) override;

    // Refills both lists, one item per body in list order; the bodies are not owned.
    void setBodies(const KtList<KagBody*>& left, const KtList<KagBody*>& right);
    // The selected body of each list, or null when nothing is selected there.
    KagBody* leftBody();
    KagBody* rightBody();

    // The lists, for their titles before create and for their items.
    KwList& leftList() { return _left; }
    KwList& rightList() { return _right; }

private:
    void _fill(KwList& list, const KtList<KagBody*>& bodies);

    KwList _left;
    KwList _right;
    bool _showGlobal;
};
