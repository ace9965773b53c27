// Argument lists: pair order of the side-letter attachments, lookups, and the compound
// strings a list owns (a copy owns copies of its own).
#include <gtest/gtest.h>

#include <ostream>

#include <csignal>

#include <Xm/Xm.h>

#include <sstream>
#include <string>
#include <vector>

#include "widgets/KwArgList.h"
#include "widgets/KwXmStr.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Checks how an argument list orders its name and value pairs, finds them again, joins lists,
// prints them and owns compound strings. A table of attach calls feeds one parameterized test:
// each row's function fills a fresh list, whose names and values are then compared pair by pair
// with the row. The other tests stand alone: the abort on an unknown side letter, lookup with
// appending and printing, and copies that outlive the list they were made from. The copy test is
// the one that asks for an Xt application.
std::vector<std::string> names(const KwArgList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.args()[i].name);
    return out;
}

// The two vectors run in parallel: values[i] is expected under names[i], so a row must give both
// the same length. The build function is a plain pointer, which means that a row's lambda cannot
// capture anything.
struct AttachCase {
    const char* label;
    void (*build)(KwArgList&);
    std::vector<std::string> names;
    std::vector<long> values;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const AttachCase& c, std::ostream* os) {
    *os << c.label;
}

// It points to no widget, so the attach calls may store it but must not look behind it. The number
// comes back as 0x1234 in the value columns of the widget rows.
Widget const fakeWidget = reinterpret_cast<Widget>(0x1234);

// Pairs follow the order of the letters, and each letter's pairs stay together with the attachment
// first. A widget comes before its offset, but a position comes after it: "LR", 50, 1 gives
// attachment, 1, 50 for the left side and then the same for the right.
const AttachCase attachCases[] = {
    {"FormWithOffsetAllSides",
     [](KwArgList& l) { l.attachFormWithOffset("LRTB", 5); },
     {XmNleftAttachment, XmNleftOffset, XmNrightAttachment, XmNrightOffset, XmNtopAttachment,
      XmNtopOffset, XmNbottomAttachment, XmNbottomOffset},
     {XmATTACH_FORM, 5, XmATTACH_FORM, 5, XmATTACH_FORM, 5, XmATTACH_FORM, 5}},
    {"FormLowerCase",
     [](KwArgList& l) { l.attachForm("tb"); },
     {XmNtopAttachment, XmNbottomAttachment},
     {XmATTACH_FORM, XmATTACH_FORM}},
    {"OppositeFormWithOffset",
     [](KwArgList& l) { l.attachOppositeFormWithOffset("R", 3); },
     {XmNrightAttachment, XmNrightOffset},
     {XmATTACH_OPPOSITE_FORM, 3}},
    {"WidgetUsesFirstLetterOnly",
     [](KwArgList& l) { l.attachWidget("TB", fakeWidget, 7); },
     {XmNtopAttachment, XmNtopWidget, XmNtopOffset},
     {XmATTACH_WIDGET, 0x1234, 7}},
    {"WidgetNoOffset",
     [](KwArgList& l) { l.attachWidgetNoOffset("l", fakeWidget); },
     {XmNleftAttachment, XmNleftWidget},
     {XmATTACH_WIDGET, 0x1234}},
    {"OppositeWidget",
     [](KwArgList& l) { l.attachOppositeWidget("B", fakeWidget, 2); },
     {XmNbottomAttachment, XmNbottomWidget, XmNbottomOffset},
     {XmATTACH_OPPOSITE_WIDGET, 0x1234, 2}},
    {"PositionTwoSides",
     [](KwArgList& l) { l.attachPosition("LR", 50, 1); },
     {XmNleftAttachment, XmNleftOffset, XmNleftPosition, XmNrightAttachment, XmNrightOffset,
      XmNrightPosition},
     {XmATTACH_POSITION, 1, 50, XmATTACH_POSITION, 1, 50}},
    {"PositionNoOffset",
     [](KwArgList& l) { l.attachPositionNoOffset("T", 20); },
     {XmNtopAttachment, XmNtopPosition},
     {XmATTACH_POSITION, 20}},
    {"EmptySidesAppendNothing", [](KwArgList& l) { l.attachForm(""); }, {}, {}},
};

class AttachmentOrder : public ::testing::TestWithParam<AttachCase> {};

TEST_P(AttachmentOrder, appendsAttachmentThenItsDetailsPerLetter) {
    const AttachCase& c = GetParam();
    KwArgList list;
    c.build(list);
    EXPECT_EQ(names(list), c.names);
    // This has to stop the test on a mismatch, because the loop below indexes the row's values by
    // the list's count and would read past their end if the list were longer.
    ASSERT_EQ(list.count(), int(c.values.size()));
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(long(list.args()[i].value), c.values[i]) << "pair " << i;
}

INSTANTIATE_TEST_SUITE_P(SideLetters, AttachmentOrder, ::testing::ValuesIn(attachCases),
                         [](const ::testing::TestParamInfo<AttachCase>& info) {
                             return std::string(info.param.label);
                         });

// The block runs in a child process, so the abort does not end the test program. The first letter
// is a valid one; the abort is due to the X after it.
TEST(KwArgListDeathTest, anUnknownSideLetterAborts) {
    EXPECT_EXIT(
        {
            KwArgList list;
            list.attachForm("LX");
        },
        ::testing::KilledBySignal(SIGABRT), "invalid direction");
}

TEST(KwArgList, findsTheFirstPairOfANameAndAppendsOtherLists) {
    // A null name ends the pairs. Width is given twice, 10 and then 30, so that a lookup returning
    // 10 proves that the first pair wins.
    KwArgList list(XmNwidth, XtArgVal(10), XmNheight, XtArgVal(20), XmNwidth, XtArgVal(30),
                   static_cast<const char*>(nullptr));
    XtArgVal v = 0;
    EXPECT_TRUE(list.find(XmNwidth, &v));
    EXPECT_EQ(v, 10);
    EXPECT_EQ(list.value(XmNheight), 20);
    EXPECT_FALSE(list.find(XmNx, &v));
    // A missing name also yields 0, so value() cannot tell it from a stored 0; the result of
    // find() can.
    EXPECT_EQ(list.value(XmNx), 0);

    KwArgList empty;
    // Appending an empty list leaves the three pairs alone. Appending to an empty one brings over
    // both widths, since pairs of the same name are not merged.
    list.append(empty);
    EXPECT_EQ(list.count(), 3);
    empty.append(list);
    EXPECT_EQ(names(empty), names(list));

    std::ostringstream os;
    empty.printOn(os);
    // With a start position of 0, rfind can match nowhere but at the beginning, which makes this a
    // prefix test.
    EXPECT_EQ(os.str().rfind("KwArgList: [\n  width     10\n", 0), 0u) << os.str();
    EXPECT_EQ(os.str().substr(os.str().size() - 2), "]\n");
}

TEST(KwArgList, aCopyOwnsCopiesOfTheCompoundStrings) {
    VANDRA_REQUIRE_XT_APP();
    KwArgList* original = new KwArgList;
    // xmString() makes the string and enters it among those the list owns. Two such calls give a
    // count of 2, to which the plain width adds nothing.
    XmString a = original->xmString("first");
    original->add(XmNwidth, 5);
    original->add(XmNlabelString, XtArgVal(a));
    original->add(XmNtitle, XtArgVal(original->xmString("second")));
    EXPECT_EQ(original->ownedStringCount(), 2);

    KwArgList copy(*original);
    KwArgList assigned;
    assigned = *original;
    // With the source gone before the checks, a copy that merely shared its string pointers would
    // be reading freed memory below.
    delete original; // the copies must not point at its strings any more

    for (KwArgList* list : {&copy, &assigned}) {
        EXPECT_EQ(list->ownedStringCount(), 2);
        EXPECT_EQ(list->value(XmNwidth), 5);
        KwXmStr label(reinterpret_cast<XmString>(list->value(XmNlabelString)));
        EXPECT_STREQ(label.toKtStr().chars(), "first");
        KwXmStr title(reinterpret_cast<XmString>(list->value(XmNtitle)));
        EXPECT_STREQ(title.toKtStr().chars(), "second");
    }
}

} // namespace
