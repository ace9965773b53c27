// Compound strings, widget names made from labels, widget paths and the vararg list.
#include <gtest/gtest.h>

#include <ostream>

#include <Xm/Form.h>
#include <Xm/PushB.h>

#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "widgets/KwXmStr.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

struct NameCase {
    const char* label;
    const char* name;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

const NameCase nameCases[] = {
    {"Show Details", "showDetails"},
    {"Allow partial matches", "allowPartialMatches"},
    {"Re-read", "reRead"},
    {"OK", "oK"},
    {"Help...", "help"},
    {"...", ""},
    {"", ""},
    {"Selected Body", "selectedBody"},
    {"  leading  blanks", "LeadingBlanks"},
    {"Tab\tand\nbreak", "tabandbreak"},
    {"No To All", "noToAll"},
    {"x2 y3", "x2Y3"},
};

class LabelToWidgetName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LabelToWidgetName, makesTheCamelCaseName) {
    EXPECT_STREQ(KwLabelToWidgetName(GetParam().label).chars(), GetParam().name);
    EXPECT_STREQ(KwLabelToWidgetName(KtStr(GetParam().label)).chars(), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelToWidgetName, ::testing::ValuesIn(nameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string n = "case" + std::to_string(info.index) + "_";
                             for (const char* p = info.param.name; *p; ++p)
                                 n += *p;
                             return n;
                         });

TEST(KwXmStr, keepsLinesEmptyLinesAndOwnsCopies) {
    VANDRA_REQUIRE_XT_APP();
    KwXmStr empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(empty.toKtStr().isNull());
    EXPECT_TRUE(KwXmStr(static_cast<const char*>(nullptr)).isNull());

    KwXmStr text("one\n\nthree");
    EXPECT_STREQ(text.toKtStr().chars(), "one\n\nthree");
    KwXmStr copy(text);
    text.assign("changed");
    EXPECT_STREQ(copy.toKtStr().chars(), "one\n\nthree");
    copy = text;
    EXPECT_STREQ(copy.toKtStr().chars(), "changed");
    KwXmStr fromString(text.xmString());
    text.clear();
    EXPECT_TRUE(text.isNull());
    EXPECT_STREQ(fromString.toKtStr().chars(), "changed");
}

TEST(KwWidgetPath, joinsNamesBelowTheAncestorOrUpToTheRoot) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("pathForm"), nullptr, 0);
    Widget inner = XmCreateForm(form, const_cast<char*>("inner"), nullptr, 0);
    Widget button = XmCreatePushButton(inner, const_cast<char*>("okBtn"), nullptr, 0);
    EXPECT_STREQ(KwWidgetPath(button, form).chars(), "inner.okBtn");
    EXPECT_STREQ(KwWidgetPath(button, button).chars(), "");
    Widget unrelated = XmCreateForm(kwtest::topLevel(), const_cast<char*>("other"), nullptr, 0);
    EXPECT_STREQ(KwWidgetPath(button, unrelated).chars(), "vandraTest.pathForm.inner.okBtn");
    XtDestroyWidget(form);
    XtDestroyWidget(unrelated);
}

TEST(KwVaArgList, collectsPairsAndAppendsItself) {
    KwVaArgList list;
    list.init();
    list.add("a", 1);
    list.add("b", 2);
    list.appendList(list);
    ASSERT_EQ(list.count(), 4);
    EXPECT_STREQ(list.args()[2].name, "a");
    EXPECT_EQ(list.args()[3].value, 2);
    Arg more[1];
    XtSetArg(more[0], const_cast<char*>("c"), 3);
    list.appendArgs(more, 1);
    EXPECT_EQ(list.count(), 5);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    list.destroy();
    EXPECT_EQ(list.magic, 0u);
}

TEST(KwVaArgListDeathTest, aWrongMagicPrintsOnTheStandardOutputAndAborts) {
    EXPECT_EXIT(
        {
            KwVaArgList list;
            list.init();
            list.destroy();
            list.add("a", 1);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    kwtest::ChildOutcome child = kwtest::runInChild([] {
        KwVaArgList list;
        list.magic = 7;
        list.count();
    });
    EXPECT_TRUE(child.aborted);
    EXPECT_EQ(child.out, "ArgList has invalid magic number\n");
}

} // namespace
