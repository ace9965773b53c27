// The "Scaling" tab on the loaded small problem with a limit override, a real-marker weight
// override and two poses of one name added: the seven groups, every find, select and expand
// operation with its message on the standard error stream, the four saved selections (a pose
// limit override under its own pose of two with one name), and the selection handler's order.
#include "ListTestSupport.h"

#include <functional>
#include <typeinfo>

#include "editor/motif/MotifScalingGroupList.h"

namespace {

typedef KhScaleDefData::ScaleFloat SF;

struct RecordingClient : MotifScalingGroupList::Client {
    // Not owned. It has to be set before the list can report a selection, as the handler uses it
    // without a check.
    rowtest::CallLog* log = nullptr;
    void selectionChanged() override { log->calls.push_back({"Client.selectionChanged"}); }
};

// The caller gets a bare pointer; the tests append it to the scaling definition's poses. The limit
// id is the only thing that tells apart two poses made here with one name.
KhScaleDefData::Pose_t* pose(const char* name, int limitId) {
    KhScaleDefData::Pose_t* p = new KhScaleDefData::Pose_t;
    p->name = name;
    KhScaleDefData::LimitOverride_t limit;
    limit.sysVarId = limitId;
    limit.lower = SF(-0.5f);
    limit.upper = SF(0.5f);
    p->limitOverrides.append(limit);
    return p;
}

// Searches depth first and tests a child before its descendants, so the result is the topmost
// match in display order. The starting row itself is not tested, and null means that no row below
// it matched.
KwHListItem* first(KwHListItem* under, const std::function<bool(KwHListItem*)>& test) {
    for (KwHListItem* child : under->childVector()) {
        if (test(child))
            return child;
        if (KwHListItem* found = first(child, test))
            return found;
    }
    return nullptr;
}

// The cast down is sound because the test has already accepted the row by dynamic_cast; a null
// result passes through. Rows of a class derived from Row match too.
template <class Row> Row* firstOf(KwHListItem* under) {
    return static_cast<Row*>(
        first(under, [](KwHListItem* r) { return dynamic_cast<Row*>(r) != nullptr; }));
}

// Each test starts from a list already built and shown over the model, with an empty log. A test
// that changes the model afterwards has to call rebuild() before it looks at rows, and row
// pointers should be looked up again after that. The list's client and the row callbacks write to
// one log, which is what lets a test check the order between them.
class ScalingList : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        // Without a shell there is no parent to create the list under, so the rest of the setup is
        // left out.
        if (!shell)
            return;
        listtest::loadSmallProblem(model);
        // Gives the limit override group the row with id 2 that the tests select.
        model.setLimitOverrideEnabled(2, true);
        KhScaleDefData::RealWeightOverride_t weight;
        weight.markerId = 1;
        weight.weight = 2.0f;
        model.addRealWeightOverride(weight);
        // Same name, different limit ids: 3 is found only under the first pose and 4 only under
        // the second, so an id shows which pose an operation reached.
        model.scaleDef().poses.append(pose("Standing", 3));
        model.scaleDef().poses.append(pose("Standing", 4));
        // The log is connected before the list is created and rebuilt, since either could already
        // notify the client.
        client.log = &fake.log;
        MotifScalingGroupList::Records& r = list.records();
        r.weight.callbacks = &fake.markerWeight;
        r.limit.callbacks = &fake.limit;
        list.create(shell, "scalingList", KwArgList());
        list.manage();
        list.setModel(&model);
        list.rebuild();
        popUp();
        // Drops whatever the setup logged, so that the tests can count calls from zero.
        fake.log.clear();
    }
    KwHListItem* root() { return &list.root(); }
    MotifProbSpecItem* selected() { return list.selectedItem(); }
    // The standard error output of the call.
    std::string stderrOf(const std::function<void()>& call) {
        // GoogleTest allows one capture of the stream at a time, so calls to this helper must not
        // be nested.
        testing::internal::CaptureStderr();
        call();
        return testing::internal::GetCapturedStderr();
    }

    // Declared before the list, which keeps its address from construction on; the client is
    // therefore also destroyed after the list.
    RecordingClient client;
    MotifScalingGroupList list{&client};
};

TEST_F(ScalingList, SevenGroupsInOrder) {
    std::vector<std::string> names;
    for (KwHListItem* row : root()->childVector()) {
        const KwHListItem& r = *row;
        // The name comes from the dynamic type and its form depends on the compiler: GCC gives
        // "22MotifScaleVarGroupItem", for example. That is why the check below looks for the class
        // name inside it instead of comparing for equality.
        names.push_back(typeid(r).name());
    }
    const char* wanted[] = {"MotifScaleVarGroupItem",     "MotifSVLimitOverrideGroupItem",
                            "MotifMarkerWeightOverrideGroupItem", "MotifBodyParamGroupItem",
                            "MotifGlobalConstGroupItem",  "MotifPosConstGroupItem",
                            "MotifPosesGroupItem"};
    // Stops the test on a wrong count, because the loop below indexes seven names.
    ASSERT_EQ(names.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NE(names[i].find(wanted[i]), std::string::npos) << names[i];
}

TEST_F(ScalingList, PoseOperationsActOnTheFirstPoseOfTheName) {
    list.selectPose("Standing");
    MotifPoseItem* standing = dynamic_cast<MotifPoseItem*>(selected());
    ASSERT_NE(standing, nullptr);
    EXPECT_EQ(standing, firstOf<MotifPoseItem>(root()));
    EXPECT_TRUE(standing->parent()->isExpanded()); // revealed
    EXPECT_EQ(fake.log.last().call, "Client.selectionChanged");

    list.selectPoseLimitOverride("Standing", 3);
    MotifPoseLimitAdjsItem* adjustment = dynamic_cast<MotifPoseLimitAdjsItem*>(selected());
    ASSERT_NE(adjustment, nullptr);
    EXPECT_EQ(adjustment->id(), 3);
    // Id 4 belongs to the second pose of that name only: nothing happens, nothing is said.
    EXPECT_EQ(stderrOf([&] { list.selectPoseLimitOverride("Standing", 4); }), "");
    EXPECT_EQ(selected(), adjustment);
    EXPECT_EQ(stderrOf([&] { list.selectPoseLimitOverride("Sitting", 3); }),
              "Couldn't find pose item: pose_name=Sitting\n");

    // Collapsed first, so that the expanded state checked below can only come from expandPose. The
    // limit group further down is treated the same way.
    list.tree().collapseItem(standing);
    list.expandPose("Standing");
    EXPECT_TRUE(standing->isExpanded());
    EXPECT_EQ(stderrOf([&] { list.expandPose("Sitting"); }), "Couldn't find pose: pose_name=Sitting\n");
    KwHListItem* group = firstOf<MotifPoseLimitAdjsGroupItem>(standing);
    list.tree().collapseItem(group);
    list.expandPoseLimitOverrides("Standing");
    EXPECT_TRUE(group->isExpanded());
}

TEST_F(ScalingList, LimitOverrideAndBodyScalingOperations) {
    KwHListItem* limits = firstOf<MotifSVLimitOverrideGroupItem>(root());
    list.expandLimitOverrides();
    EXPECT_TRUE(limits->isExpanded());
    // Closes the group again to show that selecting an override reveals it without a separate
    // expand call.
    list.tree().collapseItem(limits);
    list.selectLimitOverride(2);
    ASSERT_NE(dynamic_cast<MotifSVLimitOverrideItem*>(selected()), nullptr);
    EXPECT_TRUE(limits->isExpanded());

    KwHListItem* scalings = firstOf<MotifBodyParamGroupItem>(root());
    // The check that the row is not revealed would prove nothing if the group were already open.
    ASSERT_FALSE(scalings->isExpanded());
    // The second argument decides whether the selected row is revealed: with false the group stays
    // closed, with true the same selection opens it.
    list.selectBodyParams("Thigh", false);
    MotifBodyParamItem* thigh = dynamic_cast<MotifBodyParamItem*>(selected());
    ASSERT_NE(thigh, nullptr);
    EXPECT_FALSE(scalings->isExpanded()); // not revealed
    list.selectBodyParams("Thigh", true);
    EXPECT_TRUE(scalings->isExpanded());
    EXPECT_EQ(stderrOf([&] { list.selectBodyParams("Nobody", true); }),
              "Unable to find item to select\n");
    // A failed find leaves the earlier selection in place.
    EXPECT_EQ(selected(), thigh);
    list.expandBodyParams("Thigh");
    EXPECT_TRUE(thigh->isExpanded());
    list.tree().collapseItem(scalings);
    list.expandBodyParamsGroup();
    EXPECT_TRUE(scalings->isExpanded());

    // Collapsed so that the later check can show that selecting an axis leaves its body row
    // closed.
    list.tree().collapseItem(thigh);
    list.selectBodyParamsAxis("Thigh", 2);
    MotifBodyParamAxisItemBase* axis = dynamic_cast<MotifBodyParamAxisItemBase*>(selected());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->axis(), 2);
    EXPECT_EQ(list.bodyParamOfAxis(axis), thigh);
    EXPECT_FALSE(thigh->isExpanded());
    // An axis that the body lacks and a body that does not exist give the same message.
    EXPECT_EQ(stderrOf([&] { list.selectBodyParamsAxis("Thigh", 5); }),
              "Unable to find item to select\n");
    EXPECT_EQ(stderrOf([&] { list.selectBodyParamsAxis("Nobody", 0); }),
              "Unable to find item to select\n");
}

TEST_F(ScalingList, NothingIsFoundWithoutRows) {
    list.setModel(nullptr);
    list.rebuild();
    EXPECT_EQ(list.tree().rowCount(), 0);
    // Three calls but one line: the message belongs to selectBodyParams, while selectPose and
    // expandLimitOverrides stay silent when their group row is missing. With rows present,
    // selectBodyParams gives this same message for an unknown body.
    EXPECT_EQ(stderrOf([&] {
                  list.selectPose("Standing");
                  list.expandLimitOverrides();
                  list.selectBodyParams("Thigh", true);
              }),
              "Unable to find item to select\n");
    EXPECT_FALSE(list.hasSelection());
}

// Each case selects a row, rebuilds the list and recognises the row by its key. The pointer from
// before the rebuild is not compared, as the rebuild may have replaced the row.
TEST_F(ScalingList, SavedSelectionsSurviveARebuildByKey) {
    struct Case {
        const char* name;
        std::function<void(MotifScalingGroupList&)> select;
        // Also accepts null, for which dynamic_cast yields null and the answer is false.
        std::function<bool(MotifProbSpecItem*)> same;
    };
    const Case cases[] = {
        {"limit override", [](MotifScalingGroupList& l) { l.selectLimitOverride(2); },
         [](MotifProbSpecItem* r) {
             auto* row = dynamic_cast<MotifSVLimitOverrideItem*>(r);
             return row && row->id() == 2;
         }},
        {"pose limit override",
         [](MotifScalingGroupList& l) { l.selectPoseLimitOverride("Standing", 3); },
         [](MotifProbSpecItem* r) {
             auto* row = dynamic_cast<MotifPoseLimitAdjsItem*>(r);
             // The name alone would fit both poses called "Standing"; together with id 3 it fits
             // only the first.
             return row && row->id() == 3 && PoseNameOfLimitAdjsRow(row) == "Standing";
         }},
        {"body scaling", [](MotifScalingGroupList& l) { l.selectBodyParams("Thigh", true); },
         [](MotifProbSpecItem* r) {
             auto* row = dynamic_cast<MotifBodyParamItem*>(r);
             return row && row->scaling().bodyName == "Thigh";
         }},
        {"scaling axis", [](MotifScalingGroupList& l) { l.selectBodyParamsAxis("Thigh", 1); },
         [](MotifProbSpecItem* r) {
             auto* row = dynamic_cast<MotifBodyParamAxisItemBase*>(r);
             return row && row->axis() == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case selected, so that this case cannot pass on a leftover
        // selection.
        list.tree().deselectAll(false);
        c.select(list);
        MotifProbSpecItem* before = selected();
        ASSERT_TRUE(before && c.same(before));
        // Emptied after the selection, so that the notification checked below must come from the
        // rebuild.
        fake.log.clear();
        list.rebuild();
        ASSERT_NE(selected(), nullptr);
        EXPECT_TRUE(c.same(selected()));
        // The restore notifies: the client hears of the new selection.
        ASSERT_FALSE(fake.log.empty());
        EXPECT_EQ(fake.log.last().call, "Client.selectionChanged");
    }
}

// Two poses a file gives one name, alike down to their rows, appended after the others; the
// position of the second.
int appendTwinPoses(ProbSpecModel& model) {
    // Both twins carry limit id 3, the same vector constraint and the same position constraint, so
    // neither name nor content tells them apart, only their position. The caller has to rebuild
    // the list before their rows can be found.
    for (int i = 0; i < 2; ++i) {
        KhScaleDefData::Pose_t* twin = pose("Twin", 3);
        KhScaleDefData::GlobalConst_t vector;
        vector.bodyName = "Thigh";
        twin->globalConstraints.append(vector);
        KhScaleDefData::PositionConst_t position;
        position.bodyName = "Thigh";
        position.parentName = "GLOBAL";
        twin->positionConstraints.append(position);
        model.scaleDef().poses.append(twin);
    }
    // With two poses before the call there are four after it, and the second twin is at index 3.
    return model.scaleDef().poses.count() - 1;
}

// The pose row at a position among the pose rows.
MotifPoseItem* poseRowAt(KwHListItem* root, int position) {
    // Relies on the group having one child for each pose in the model's order, which makes an
    // index into the poses also a child index. Gives null when the group is missing or the child
    // is not a pose row.
    KwHListItem* poses = firstOf<MotifPosesGroupItem>(root);
    return poses ? dynamic_cast<MotifPoseItem*>(poses->childAt(position)) : nullptr;
}

// The second twin's rows are selected directly through the tree, because the list's own find by
// name would stop at the first twin.
TEST_F(ScalingList, ASelectionUnderThePoseOfTwoWithOneNameStaysWithThatPose) {
    const int second = appendTwinPoses(model);
    list.rebuild();
    struct Case {
        const char* name;
        std::function<KwHListItem*(MotifPoseItem*)> row;
        bool kept; // only the limit override is selected again; the others leave no selection
    };
    const Case cases[] = {
        {"pose limit override", [](MotifPoseItem* p) { return firstOf<MotifPoseLimitAdjsItem>(p); },
         true},
        {"pose", [](MotifPoseItem* p) -> KwHListItem* { return p; }, false},
        {"pose vector constraint",
         [](MotifPoseItem* p) { return firstOf<MotifPoseGlobalConstItem>(p); }, false},
        {"pose position constraint",
         [](MotifPoseItem* p) { return firstOf<MotifPosePosConstItem>(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.tree().deselectAll(false);
        KwHListItem* before = c.row(poseRowAt(root(), second));
        ASSERT_NE(before, nullptr);
        // Taken before the rebuild, after which the old row must not be used; type_info objects
        // themselves last until the program ends.
        const std::type_info& kind = typeid(*before);
        list.tree().selectItem(before, false);
        list.tree().revealSelectedItem();
        // No message is expected in any case, including those whose selection is dropped.
        EXPECT_EQ(stderrOf([&] { list.rebuild(); }), "");
        MotifProbSpecItem* after = selected();
        if (!c.kept) {
            EXPECT_EQ(after, nullptr);
            continue;
        }
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(typeid(*after), kind);
        // Type, name and id would all fit the first twin as well, so the position is what proves
        // the right pose was chosen.
        EXPECT_EQ(PoseKeyOfRow(after).position, second) << "not the first pose of the name";
        EXPECT_EQ(after, c.row(poseRowAt(root(), second)));
    }
}

// The pointer is fetched first because the array slot is gone after the removal, and the pose is
// then freed here. The list is not told, so the caller has to rebuild it.
void removePose(KtDArray<KhScaleDefData::Pose_t*>& poses, int position) {
    KhScaleDefData::Pose_t* gone = poses[position];
    poses.removeValue(gone);
    delete gone;
}

// The first pose of the name is no stand-in for the selected one.
TEST_F(ScalingList, APoseLimitOverrideOfAPoseGoneOrRenamedSelectsNothing) {
    typedef KtDArray<KhScaleDefData::Pose_t*> Poses;
    struct Case {
        const char* name;
        // Receives the poses and the index of the second twin.
        std::function<void(Poses&, int)> change;
    };
    const Case cases[] = {
        {"second of the name removed", [](Poses& poses, int second) { removePose(poses, second); }},
        {"second of the name renamed",
         [](Poses& poses, int second) { poses[second]->name = "Other"; }},
    };
    Poses& poses = model.scaleDef().poses;
    // Counted before any twins are added, as the mark to which each case returns. If it is 2, the
    // removal case ends with 3 poses and the next case first removes the one left over from the
    // end.
    const int fixturePoses = poses.count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (poses.count() > fixturePoses)
            removePose(poses, poses.count() - 1);
        const int second = appendTwinPoses(model);
        list.rebuild();
        list.tree().selectItem(firstOf<MotifPoseLimitAdjsItem>(poseRowAt(root(), second)), false);
        ASSERT_NE(dynamic_cast<MotifPoseLimitAdjsItem*>(selected()), nullptr);
        // The change falls between the selection and the rebuild, so the rebuild meets a saved key
        // whose pose no longer fits.
        c.change(poses, second);
        // A pose called "Twin" with limit id 3 still exists in both cases, yet the restore reports
        // a failure, since the position has to fit as well as the name.
        EXPECT_EQ(stderrOf([&] { list.rebuild(); }), "Couldn't find pose item: pose_name=Twin\n");
        EXPECT_EQ(selected(), nullptr);
    }
}

TEST_F(ScalingList, OtherRowsLeaveNoSelectionAndTheAxisParentStaysCollapsed) {
    list.tree().expandItem(firstOf<MotifScaleVarGroupItem>(root()));
    // A scale variable row is not among the kinds whose selection is saved, so the rebuild ends
    // without a selection.
    list.tree().selectItem(firstOf<MotifScaleVarItem>(root()), false);
    list.rebuild();
    EXPECT_FALSE(list.hasSelection());

    KwHListItem* scalings = firstOf<MotifBodyParamGroupItem>(root());
    list.tree().expandItem(scalings);
    MotifBodyParamItem* thigh = firstOf<MotifBodyParamItem>(root());
    list.tree().expandItem(thigh);
    list.selectBodyParamsAxis("Thigh", 0);
    // Closed after the selection, so the axis is selected but hidden when the rebuild saves the
    // state.
    list.tree().collapseItem(thigh);
    list.rebuild();
    MotifBodyParamAxisItemBase* axis = dynamic_cast<MotifBodyParamAxisItemBase*>(selected());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->axis(), 0);
    // The restore selects the axis without revealing it: the body row stays closed while the group
    // above it stays open.
    EXPECT_FALSE(axis->parent()->isExpanded());
    EXPECT_TRUE(axis->parent()->parent()->isExpanded());
}

TEST_F(ScalingList, SelectionRunsTheRowsSelectThenTheClient) {
    KwHListItem* weights = firstOf<MotifMarkerWeightOverrideGroupItem>(root());
    list.tree().expandItem(weights);
    // Lets the pending events of the expansion run before the row's place is looked up and
    // clicked.
    kwtest::waitIdle();
    MotifMarkerWeightOverrideItem* weight = firstOf<MotifMarkerWeightOverrideItem>(root());
    ASSERT_NE(weight, nullptr);
    clickRow(list.tree().tree(), list.tree().rowOf(weight));
    // Exactly two calls: the row's own callback, given the row as its argument, and then the
    // client.
    ASSERT_EQ(fake.log.calls.size(), 2u);
    EXPECT_EQ(fake.log.calls[0].call, "MarkerWeightOverride.selectMarker");
    EXPECT_EQ(fake.log.calls[0].arg, weight);
    EXPECT_EQ(fake.log.calls[1].call, "Client.selectionChanged");
    fake.log.clear();
    // Clearing the selection notifies the client once and calls no row callback.
    list.tree().deselectAll(true);
    ASSERT_EQ(fake.log.calls.size(), 1u);
    EXPECT_EQ(fake.log.last().call, "Client.selectionChanged");
    // The rebuild leaves no record pointing at the old row.
    list.rebuild();
    EXPECT_EQ(list.records().weight.current, nullptr);
}

} // namespace
