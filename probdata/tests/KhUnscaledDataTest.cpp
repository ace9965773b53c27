// The unscaled body data model: mode objects, markers, scaling bodies, data-set equality and
// the consistency checks.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "probdata/KhUnscaledData.h"

namespace {

// Taking a const reference lets the tables below pass temporaries such as KhUDLocals(0). What
// comes back is exactly the text that print wrote, with nothing trimmed or added.
template <class T> std::string printed(const T& object) {
    std::ostringstream os;
    object.print(os);
    return os.str();
}

// The result is a bare heap object that nothing here deletes: callers put it in a unique_ptr or
// append it to a data set. No scale factors are set, and a null orient stands for a new
// KhUDSOUnscaled, so a plain call makes a body that the weighted-body check skips.
KhUDScalingBody* body(int number, const char* name, KhUDScaleOrient* orient = nullptr) {
    KhUDScalingBody* b = new KhUDScalingBody;
    b->number = number;
    b->name = name;
    b->setOrientation(orient ? orient : new KhUDSOUnscaled);
    b->setLocals(new KhUDLFromModels);
    return b;
}

// Only the two names are set; axes and weights keep their constructed values, so a test that needs
// a particular weight must assign it afterwards.
KhUDSFTwoWeightedBodies* weighted(const char* body1, const char* body2) {
    KhUDSFTwoWeightedBodies* f = new KhUDSFTwoWeightedBodies;
    f->body1 = body1;
    f->body2 = body2;
    return f;
}

// A body scaled along its local axes whose Z factor blends two other bodies.
KhUDScalingBody* blended(int number, const char* name, const char* body1, const char* body2) {
    // An orientation other than KhUDSOUnscaled is needed here, because weightedBodiesPrecede
    // passes over unscaled bodies and would never look at the names in the Z factor.
    KhUDScalingBody* b = body(number, name, new KhUDSOBodyLocalAxes);
    b->setFactorX(new KhUDSFPrescribed);
    b->setFactorY(new KhUDSFPrescribed);
    b->setFactorZ(weighted(body1, body2));
    return b;
}

// A frame of 0 selects a KhUDTempMarker, which is built from the id alone. For example {2, 0}
// appends a temporary marker with id 2, while {2, 3} appends a plain marker with id 2 and frame 3.
// The new markers are left to the data set.
void addMarkers(KhUnscaledData& data, std::vector<std::pair<int, int>> idAndFrame) {
    for (auto& m : idAndFrame)
        data.markers.append(m.second == 0 ? new KhUDTempMarker(m.first)
                                          : new KhUDMarker(m.first, m.second));
}

TEST(KhUDModeNames, NamesByModeWithEmptyOrNullForUnknownModes) {
    // The function pointer lets one table drive all three name lookups, since each takes an int
    // and returns a KtStr.
    struct Case {
        KtStr (*name)(int);
        int mode;
        const char* expected; // null: a null string
    };
    // The rows sit at and just past the ends of the mode ranges: orientations stop at 4, factors
    // run from 1 to 6, and locals from 0 to 6. Unknown orientations give an empty string, whereas
    // unknown factors and locals give a null one.
    const Case cases[] = {
        {KhUDScaleOrientName, 0, "Unscaled"},
        {KhUDScaleOrientName, 3, "Origin To Child Dir"},
        {KhUDScaleOrientName, 4, "Axes"},
        {KhUDScaleOrientName, 5, ""},
        {KhUDScaleOrientName, -1, ""},
        {KhUDScaleFactorName, 1, "Prescribed"},
        {KhUDScaleFactorName, 6, "TwoWeightedBodies"},
        {KhUDScaleFactorName, 0, nullptr},
        {KhUDScaleFactorName, 7, nullptr},
        {KhUDLocalsName, 0, "FromModels"},
        {KhUDLocalsName, 2, "TwoOrMorePlusBody"},
        {KhUDLocalsName, 6, "ChildZeroSysVar"},
        {KhUDLocalsName, 7, nullptr},
        {KhUDLocalsName, -1, nullptr},
    };
    for (const Case& c : cases) {
        KtStr name = c.name(c.mode);
        // Null and empty are different results, so they are tested apart: a row expecting "" must
        // return a string that is not null.
        if (!c.expected) {
            EXPECT_TRUE(name.isNull()) << c.mode;
        } else {
            // ASSERT leaves the test at once, so chars() is not compared for a null string.
            ASSERT_FALSE(name.isNull()) << c.mode;
            EXPECT_STREQ(name.chars(), c.expected);
        }
    }
}

TEST(KhUDModes, PrintedForms) {
    KhUDSOAxes axes;
    KhUDSOOriginToChildDir dir(KtStr("Hand"));
    KhUDSFPrescribed prescribed;
    // Fractions such as 1.5, 0.25 and 0.5 are exact in binary, so default stream formatting prints
    // them without rounding digits.
    prescribed.value = 1.5f;
    KhUDSFMeasured measured;
    measured.unscaledValue = 0.25f;
    measured.measuredFilePosition = 3;
    KhUDSFCamera camera;
    camera.markers.append(4);
    camera.markers.append(9);
    KhUDSFSameBodyAxis same;
    same.axis = 2;
    KhUDSFBodyAxis other;
    other.otherBody = "Thigh";
    other.otherAxis = 3;
    KhUDSFTwoWeightedBodies two;
    two.axis1 = 1;
    two.body1 = "A";
    two.weight1 = 0.5f;
    two.axis2 = 2;
    two.body2 = "B";
    two.weight2 = 2;
    KhUDLThreeOrMore three;
    three.markers.append(1);
    three.markers.append(2);
    three.markers.append(3);
    KhUDLFiveDegrees five;
    KhUDLRefOrient ref;
    ref.translationMarker = 7;
    KhUDLChildZeroSysVar child(KtStr("Foot"));

    // Every string is built before the loop starts. Orientations print the base-class text
    // whatever their class, while the derived factors and locals print their own mode name and
    // fields; an empty marker list still prints its brackets, as the KhUDLFiveDegrees row shows.
    const std::pair<std::string, std::string> cases[] = {
        {printed(axes), "KhUDScaleOrient (Base Class)"},
        {printed(dir), "KhUDScaleOrient (Base Class)"},
        {printed(KhUDScaleFactor(1)), "KhUDScaleFactor (Base Class)"},
        {printed(KhUDLocals(0)), "KhUDLocals (Base Class)"},
        {printed(prescribed), "Prescribed 1.5"},
        {printed(measured), "Measured Unscaled value:0.25 Measured file Pos:3"},
        {printed(camera), "Camera [  4  9  ]"},
        {printed(same), "SameBodyAxis 2"},
        {printed(other), "BodyAxis Other Body Name:Thigh Other Body Axis:3"},
        {printed(two), "TwoWeightedBodies Body 1 Name:A Body 1 Axis:1 Body 1 Weighting:0.5 "
                       "Body 2 Name:B Body 2 Axis:2 Body 2 Weighting:2"},
        {printed(KhUDLFromModels()), "FromModels"},
        {printed(three), "ThreeOrMore [  1  2  3  ]"},
        {printed(five), "FiveDegrees [  ]"},
        {printed(KhUDLZeroSysVar()), "ZeroSysVar"},
        {printed(ref), "RefOrient Translation Marker: 7"},
        {printed(child), "ChildZeroSysVar Child Body: Foot"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.first, c.second);

    // The casts leave only the base type visible to the stream operator, yet the derived text must
    // appear, so the operator has to reach the print of the object's real class.
    std::ostringstream os;
    os << static_cast<const KhUDScaleFactor&>(same) << "|" << static_cast<const KhUDLocals&>(ref);
    EXPECT_EQ(os.str(), "SameBodyAxis 2|RefOrient Translation Marker: 7");
}

TEST(KhUDModes, CloneKeepsTheClassAndFields) {
    KhUDSOOriginToChildDir dir(KtStr("Hand"));
    dir.x = 1;
    dir.y = 2;
    dir.z = 3;
    // Cloning through the base reference is the case that matters: a clone that built a plain
    // KhUDScaleOrient would lose the name and the coordinates. The unique_ptr owns the new object.
    std::unique_ptr<KhUDScaleOrient> orientClone(static_cast<KhUDScaleOrient&>(dir).clone());
    const auto& orientCopy = *orientClone;
    // Applied to a reference to a polymorphic object, typeid gives the run-time class, so this
    // fails if the copy was sliced to the base.
    EXPECT_EQ(typeid(orientCopy), typeid(KhUDSOOriginToChildDir));
    EXPECT_TRUE(orientClone->equals(dir));
    // Reading z directly confirms the copy without relying on equals.
    EXPECT_EQ(static_cast<KhUDSOOriginToChildDir&>(*orientClone).z, 3);

    KhUDLTwoOrMorePlusBody plus;
    plus.markers.append(5);
    std::unique_ptr<KhUDLocals> localsClone(static_cast<KhUDLocals&>(plus).clone());
    const auto& localsCopy = *localsClone;
    EXPECT_EQ(typeid(localsCopy), typeid(KhUDLTwoOrMorePlusBody));
    EXPECT_TRUE(localsClone->equals(plus));

    KhUDSFTwoWeightedBodies two;
    two.body2 = "B";
    two.weight2 = 0.75f;
    std::unique_ptr<KhUDScaleFactor> factorClone(static_cast<KhUDScaleFactor&>(two).clone());
    const auto& factorCopy = *factorClone;
    EXPECT_EQ(typeid(factorCopy), typeid(KhUDSFTwoWeightedBodies));
    EXPECT_TRUE(factorClone->equals(two));

    KhUDTempMarker temp(4);
    temp.name = "T";
    temp.y = -1;
    // Name and y exist to be lost if the clone were made as a plain KhUDMarker, so equality is
    // checked as well as the class.
    std::unique_ptr<KhUDMarker> markerClone(static_cast<KhUDMarker&>(temp).clone());
    const auto& markerCopy = *markerClone;
    EXPECT_EQ(typeid(markerCopy), typeid(KhUDTempMarker));
    EXPECT_TRUE(markerClone->equals(temp));
}

TEST(KhUDModes, Equality) {
    // Objects of different modes are never equal, whatever their fields.
    KhUDSOOriginToChild toChild(KtStr("Hand"));
    // Both objects carry the same name, so the mode is what tells them apart; the check is made
    // from each side.
    KhUDSOOriginToChildDir toChildDir(KtStr("Hand"));
    EXPECT_FALSE(toChild.equals(toChildDir));
    EXPECT_FALSE(toChildDir.equals(toChild));
    KhUDLThreeOrMore three;
    KhUDLFiveDegrees five;
    EXPECT_FALSE(three.equals(five));
    EXPECT_FALSE(KhUDSOUnscaled().equals(KhUDSOBodyLocalAxes()));

    // Fields of the class take part, except the reference orientation's translation marker.
    KhUDLRefOrient a, b;
    a.translationMarker = 1;
    b.translationMarker = 2;
    EXPECT_TRUE(a.equals(b));
    KhUDSOAxes axes1, axes2;
    axes2.planeZ = 1;
    EXPECT_FALSE(axes1 == axes2);
    KhUDSFCamera cam1, cam2;
    // Lists of equal content match even though they are separate objects; one extra entry on
    // either list is enough to make the factors differ.
    cam1.markers.append(1);
    cam2.markers.append(1);
    EXPECT_TRUE(cam1 == cam2);
    cam2.markers.append(2);
    EXPECT_FALSE(cam1 == cam2);
    // NaN is unequal to itself, so this object is not equal even to itself. An early return on
    // identical addresses would change that result.
    KhUDSFPrescribed nan1;
    nan1.value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nan1.equals(nan1));

    // Temporary markers compare position and name; plain markers only id and frame.
    KhUDTempMarker t1(3), t2(3);
    t1.name = "P";
    t2.name = "P";
    EXPECT_TRUE(t1.equals(t2));
    t2.x = 0.5f;
    EXPECT_FALSE(t1.equals(t2));
    EXPECT_FALSE(KhUDMarker(3, 1).equals(t1));
}

// A base-class object and one of a derived class with the same mode (or id and frame) differ,
// whichever side is asked.
TEST(KhUDModes, EqualityIsSymmetricAcrossClassesOfOneMode) {
    // The generic parameters keep each argument's own class, so the two calls enter equals from
    // the base side and from the derived side. A check that looked only at the mode, or only at
    // its own fields, would pass one direction and fail the other.
    auto bothWays = [](const auto& a, const auto& b) {
        EXPECT_FALSE(a.equals(b));
        EXPECT_FALSE(b.equals(a));
    };
    // The number given to each base object is the mode of the derived object beside it, for
    // example 2 for KhUDSOOriginToChild, which leaves the class as the difference to detect.
    bothWays(KhUDScaleOrient(2), KhUDSOOriginToChild(KtStr("Hand")));
    bothWays(KhUDScaleOrient(4), KhUDSOAxes());
    bothWays(KhUDScaleFactor(1), KhUDSFPrescribed());
    bothWays(KhUDScaleFactor(3), KhUDSFCamera());
    bothWays(KhUDLocals(1), KhUDLThreeOrMore());
    bothWays(KhUDLocals(6), KhUDLChildZeroSysVar());
    bothWays(KhUDMarker(3, 0), KhUDTempMarker(3));
    // Two base objects of one mode are still equal.
    EXPECT_TRUE(KhUDScaleOrient(2).equals(KhUDScaleOrient(2)));
}

TEST(KhUDScalingBody, EqualityIgnoresScaleTypeAndLocals) {
    // Each variant below starts as a fresh copy of this body and changes one aspect, so a failure
    // points to that aspect.
    std::unique_ptr<KhUDScalingBody> a(blended(1, "Arm", "X", "Y"));
    KhUDScalingBody b(*a);
    b.scaleType = 4;
    b.setLocals(new KhUDLRefOrient);
    EXPECT_TRUE(*a == b);

    KhUDScalingBody c(*a);
    c.children.append(3);
    EXPECT_FALSE(*a == c);

    KhUDScalingBody d(*a);
    // A missing factor on one side must compare as unequal without being dereferenced, whichever
    // operand has it; hence both orders.
    d.setFactorY(nullptr);
    EXPECT_FALSE(*a == d);
    EXPECT_FALSE(d == *a);

    KhUDScalingBody e(*a);
    e.setOrientation(nullptr);
    EXPECT_FALSE(*a == e);

    KhUDScalingBody f(*a);
    // The cast is valid because blended always puts a KhUDSFTwoWeightedBodies in the Z factor.
    // Changing the weight in place reaches only this copy, and shows that equality goes into the
    // factor's fields rather than stopping at its mode.
    static_cast<KhUDSFTwoWeightedBodies*>(f.factorZ)->weight1 = 3;
    EXPECT_FALSE(*a == f);
}

TEST(KhUDScalingBody, CopiesAreDeep) {
    std::unique_ptr<KhUDScalingBody> a(blended(2, "Arm", "X", "Y"));
    KhUDScalingBody copy(*a);
    // Different addresses show that the copy has its own factor and locals, so neither body's
    // changes or destruction touch the other's.
    EXPECT_NE(copy.factorZ, a->factorZ);
    EXPECT_NE(copy.locals, a->locals);
    KhUDScalingBody assigned;
    assigned = *a;
    // Assigning through this alias is a self-assignment. If the operator released its old parts
    // before copying, the body would lose its factor, which the later check for "X" would reveal.
    auto& same = assigned;
    assigned = same;
    // The source is changed after both copies exist, so any sharing would show up as "Changed" in
    // them.
    static_cast<KhUDSFTwoWeightedBodies*>(a->factorZ)->body1 = "Changed";
    EXPECT_EQ(static_cast<KhUDSFTwoWeightedBodies*>(copy.factorZ)->body1, "X");
    EXPECT_EQ(static_cast<KhUDSFTwoWeightedBodies*>(assigned.factorZ)->body1, "X");
    EXPECT_EQ(assigned.number, 2);
}

TEST(KhUnscaledData, MarkerListsCompareByContainment) {
    // Left [1, 1] against right [1, 2]: every left marker is found on the right.
    KhUnscaledData twice, mixed;
    addMarkers(twice, {{1, 1}, {1, 1}});
    addMarkers(mixed, {{1, 1}, {2, 2}});
    EXPECT_TRUE(twice == mixed);
    // In this direction the marker with id 2 has no match in the other list, so the result is
    // false.
    EXPECT_FALSE(mixed == twice);

    KhUnscaledData shorter;
    // The one marker here does occur in the longer list, so containment alone would accept it; the
    // differing counts are what make the sets unequal.
    addMarkers(shorter, {{1, 1}});
    EXPECT_FALSE(shorter == mixed);
}

TEST(KhUnscaledData, CopyAndAssignmentAreDeep) {
    KhUnscaledData data;
    // The second marker has frame 0 and is therefore temporary, which lets the typeid check below
    // prove that copying a list keeps each marker's class.
    addMarkers(data, {{1, 1}, {2, 0}});
    data.bodies.append(blended(1, "Arm", "X", "Y"));
    KhUnscaledData copy(data);
    EXPECT_TRUE(copy == data);
    EXPECT_NE(copy.markers[1], data.markers[1]);
    const KhUDMarker& copiedMarker = *copy.markers[1];
    EXPECT_EQ(typeid(copiedMarker), typeid(KhUDTempMarker));

    KhUnscaledData assigned;
    // This marker must be gone after the assignment: the old contents are replaced, not extended.
    addMarkers(assigned, {{9, 9}});
    assigned = data;
    auto& same = assigned;
    assigned = same;
    EXPECT_TRUE(assigned == data);
    // The edits go to the source only. A body list node's data is the address of a stored pointer,
    // hence the cast to a pointer to pointer before the body can be reached.
    data.markers[0]->id = 5;
    (*static_cast<KhUDScalingBody**>(data.bodies.head()->data))->name = "Leg";
    EXPECT_EQ(copy.markers[0]->id, 1);
    EXPECT_EQ((*static_cast<KhUDScalingBody**>(copy.bodies.head()->data))->name, "Arm");
    EXPECT_FALSE(assigned == data);

    KhUnscaledData markersOnly;
    // setMarkers takes a whole data set but copies only its markers, so the bodies stay empty
    // until setBodies is given the list.
    markersOnly.setMarkers(copy);
    EXPECT_EQ(markersOnly.markers.count(), 2);
    EXPECT_EQ(markersOnly.bodies.count(), 0);
    markersOnly.setBodies(copy.bodies);
    EXPECT_TRUE(markersOnly == copy);
}

TEST(KhUnscaledData, MarkerAndFrameChecks) {
    struct Case {
        std::vector<std::pair<int, int>> markers; // (id, firstFrame); frame 0 is a temp
        bool duplicateIds, idsStartAtOne, idsConsecutive;
        bool duplicateFrames, framesStartAtOne, framesConsecutive;
    };
    // An empty set counts as consecutive but not as starting at one. Order does not matter: frames
    // 5, 4, 6 are consecutive. Duplicates break a sequence, as ids 1, 1 show. Temporary markers
    // take part in the id checks but not the frame checks, so three of them give no duplicate
    // frames and the same frame results as an empty set.
    const Case cases[] = {
        {{}, false, false, true, false, false, true},
        {{{1, 1}, {2, 2}, {3, 0}}, false, true, true, false, true, true},
        {{{2, 1}, {3, 3}}, false, false, true, false, true, false},
        {{{1, 2}, {1, 2}}, true, true, false, true, false, false},
        {{{3, 0}, {1, 0}, {2, 0}}, false, true, true, false, false, true},
        {{{1, 5}, {2, 4}, {3, 6}}, false, true, true, false, false, true},
    };
    for (const Case& c : cases) {
        KhUnscaledData data;
        addMarkers(data, c.markers);
        // The id check writes to standard error when it finds a gap. The capture keeps that out of
        // the test output and must be ended before the next row, since the framework allows one
        // such capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(data.hasDuplicateMarkerIds(), c.duplicateIds);
        EXPECT_EQ(data.markerIdsStartAtOne(), c.idsStartAtOne);
        EXPECT_EQ(data.markerIdsConsecutive(), c.idsConsecutive);
        EXPECT_EQ(data.hasDuplicateFrameIds(), c.duplicateFrames);
        EXPECT_EQ(data.frameIdsStartAtOne(), c.framesStartAtOne);
        EXPECT_EQ(data.frameIdsConsecutive(), c.framesConsecutive);
        testing::internal::GetCapturedStderr();
    }
}

TEST(KhUnscaledData, MarkerIdGapIsReportedOnStandardError) {
    KhUnscaledData data;
    // Ids 1, 2 and 4 leave out 3. The message names the id found after the gap and then the
    // missing one, not the neighbour 2.
    addMarkers(data, {{4, 1}, {1, 2}, {2, 3}});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(data.markerIdsConsecutive());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Gap between ids 4 and 3\n");
    // A gap between frames gives no message.
    KhUnscaledData frames;
    addMarkers(frames, {{1, 1}, {2, 3}});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(frames.frameIdsConsecutive());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(KhUnscaledData, BodyChecksAndSorting) {
    KhUnscaledData data;
    // With no bodies the results match those for empty marker lists: not starting at one, yet
    // consecutive.
    EXPECT_FALSE(data.bodyNumbersStartAtOne());
    EXPECT_TRUE(data.bodyNumbersConsecutive());
    EXPECT_FALSE(data.hasDuplicateBodyNames());

    // Appending out of order shows that the number checks do not need sorted bodies. The names
    // follow the numbers, so the joined string "ABC" later proves the sort order.
    data.bodies.append(body(3, "C"));
    data.bodies.append(body(1, "A"));
    data.bodies.append(body(2, "B"));
    EXPECT_TRUE(data.bodyNumbersStartAtOne());
    EXPECT_TRUE(data.bodyNumbersConsecutive());
    EXPECT_FALSE(data.hasDuplicateBodyNames());
    data.sortBodies();
    std::string order;
    // The cursor also yields the address of a stored pointer, here through a const view of the
    // list.
    for (KtDLListReadCursor c(data.bodies); !c.atEnd(); c.next())
        order += (*static_cast<KhUDScalingBody* const*>(c.data()))->name.chars();
    EXPECT_EQ(order, "ABC");

    // One body triggers both failures: number 5 leaves 4 missing, and its name repeats "B".
    data.bodies.append(body(5, "B"));
    EXPECT_FALSE(data.bodyNumbersConsecutive());
    EXPECT_TRUE(data.hasDuplicateBodyNames());
}

TEST(KhUnscaledData, WeightedBodiesMustPrecede) {
    struct Case {
        std::vector<const char*> earlier; // names of the bodies before the blended one
        const char* body1;
        const char* body2;
        bool expected;
    };
    const Case cases[] = {
        {{"A", "B"}, "A", "B", true},
        {{"B", "A"}, "A", "B", true},
        {{"A"}, "A", "B", false},
        {{"B"}, "A", "B", false},
        {{}, "A", "B", false},
        // One body cannot stand for both sides; two of that name can.
        {{"A"}, "A", "A", false},
        {{"A", "A"}, "A", "A", true},
    };
    for (const Case& c : cases) {
        KhUnscaledData data;
        // Numbers run on from 1, and after the loop n is the next free one. With earlier bodies A
        // and B numbered 1 and 2, the blended body gets 3 and comes last.
        int n = 1;
        for (const char* name : c.earlier)
            data.bodies.append(body(n++, name));
        data.bodies.append(blended(n, "Z", c.body1, c.body2));
        EXPECT_EQ(data.weightedBodiesPrecede(), c.expected) << c.body1 << c.body2;
    }

    // A body that follows the blended one does not count; unscaled bodies are not tested.
    KhUnscaledData later;
    // B exists but stands after the body that needs it, so finding A alone is not enough.
    later.bodies.append(body(1, "A"));
    later.bodies.append(blended(2, "Z", "A", "B"));
    later.bodies.append(body(3, "B"));
    EXPECT_FALSE(later.weightedBodiesPrecede());
    // Neither Q nor R exists, so the check would fail if it read this body's Z factor. Replacing
    // the orientation with KhUDSOUnscaled makes it pass although the factor is still set.
    KhUDScalingBody* unscaled = blended(4, "U", "Q", "R");
    unscaled->setOrientation(new KhUDSOUnscaled);
    KhUnscaledData skipped;
    skipped.bodies.append(unscaled);
    EXPECT_TRUE(skipped.weightedBodiesPrecede());
}

} // namespace
