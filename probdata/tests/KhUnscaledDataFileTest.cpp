// The unscaled body data file: layout written, reading back, and the messages of bad input.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "probdata/KhUnscaledData.h"
#include "probdata/testsupport/UnscaledSample.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ChunkStreamBuf.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

// The default list's texts, newest first, each marked "W:" or "E:"; the list is cleared.
std::vector<std::string> takeMarkedMessages() {
    // Each text is copied out before the list is cleared. The newest message comes first, so the
    // cause of a failure, which is reported before the messages that wrap it, ends up last in the
    // vector.
    std::vector<std::string> texts;
    for (const KtMessage* m = KtDefaultMessageList.first(); m; m = m->next())
        texts.push_back((m->isWarning() ? "W:" : "E:") + messageText(*m));
    KtDefaultMessageList.clear();
    return texts;
}

// The result of write() is ignored here; for a set the writer refuses, the text is empty.
std::string written(const KhUnscaledData& data) {
    std::ostringstream os;
    data.write(os);
    return os.str();
}

void readText(KhUnscaledData& data, const std::string& text) {
    std::istringstream is(text);
    data.read(is);
}

// The pointers lead to the bodies held by the data set and are valid only while it lives and keeps
// them. An expression such as bodiesOf(d)[0]->name therefore reaches into the set itself and can
// be used to change it.
std::vector<KhUDScalingBody*> bodiesOf(const KhUnscaledData& data) {
    std::vector<KhUDScalingBody*> out;
    for (KtDLListReadCursor c(data.bodies); !c.atEnd(); c.next())
        out.push_back(*static_cast<KhUDScalingBody* const*>(c.data()));
    return out;
}

// The orientation and the locals are handed to the body through its setters, and no test here
// deletes them afterwards. Scale factors are left for the caller to set.
KhUDScalingBody* newBody(int number, const char* name, KhUDScaleOrient* orient,
                         KhUDLocals* locals) {
    KhUDScalingBody* b = new KhUDScalingBody;
    b->number = number;
    b->name = name;
    b->setOrientation(orient);
    b->setLocals(locals);
    return b;
}

KhUDSFPrescribed* prescribed(float value) {
    KhUDSFPrescribed* f = new KhUDSFPrescribed;
    f->value = value;
    return f;
}

// The ids keep the order given, which matters because the first pair and the second pair of a
// four-marker camera are written differently.
KhUDSFCamera* camera(std::vector<int> markers) {
    KhUDSFCamera* f = new KhUDSFCamera;
    for (int m : markers)
        f->markers.append(m);
    return f;
}

// T can be a locals class of any mode that has a markers array, so one helper serves all the list
// modes.
template <class T> T* markerList(std::vector<int> ids) {
    T* l = new T;
    for (int id : ids)
        l->markers.append(id);
    return l;
}

// A data set with every orientation, factor and locals mode.
KhUnscaledData fullSet() {
    // The refusal tests start from this set too and address its parts by index: markers[2] is the
    // temporary marker, bodies 0 to 3 have scale factors, and the unscaled bodies 4 to 6 have
    // none. Reordering anything here makes the casts in those tests wrong.
    KhUnscaledData d;
    d.markers.append(new KhUDMarker(1, 1));
    d.markers.append(new KhUDMarker(2, 3));
    // A temporary marker is written with first frame 0, and that 0 tells the reader that a line
    // with x, y, z and a name follows.
    KhUDTempMarker* t = new KhUDTempMarker(3);
    t->x = 1.5f;
    t->y = -2;
    t->z = 0.125f;
    t->name = "Temp Hip";
    d.markers.append(t);

    KhUDScalingBody* pelvis =
        newBody(1, "Pelvis", new KhUDSOBodyLocalAxes, markerList<KhUDLThreeOrMore>({1, 2, 3}));
    pelvis->children.append(2);
    pelvis->setFactorX(prescribed(0.5f));
    KhUDSFMeasured* measured = new KhUDSFMeasured;
    measured->measuredFilePosition = 4;
    measured->unscaledValue = 12.25f;
    pelvis->setFactorY(measured);
    pelvis->setFactorZ(camera({5, 7, 9, 11}));
    d.bodies.append(pelvis);

    KhUDLRefOrient* ref = new KhUDLRefOrient;
    ref->translationMarker = 7;
    KhUDScalingBody* thigh = newBody(2, "Thigh", new KhUDSOOriginToChild(KtStr("Shank")), ref);
    thigh->scaleType = 2;
    thigh->setFactorX(camera({4, 6}));
    KhUDSFSameBodyAxis* same = new KhUDSFSameBodyAxis;
    same->axis = 1;
    thigh->setFactorY(same);
    KhUDSFBodyAxis* other = new KhUDSFBodyAxis;
    other->otherAxis = 2;
    other->otherBody = "Pelvis";
    thigh->setFactorZ(other);
    d.bodies.append(thigh);

    KhUDSOOriginToChildDir* dir = new KhUDSOOriginToChildDir(KtStr("Foot"));
    dir->y = -1;
    KhUDScalingBody* shank = newBody(3, "Shank", dir, new KhUDLChildZeroSysVar(KtStr("Foot")));
    // The three factors differ just in axis2, which is 1, 2 and 3, so a factor written or read
    // under the wrong axis is noticed.
    for (int i = 0; i < 3; ++i) {
        KhUDSFTwoWeightedBodies* w = new KhUDSFTwoWeightedBodies;
        w->axis1 = 1;
        w->body1 = "Pelvis";
        w->weight1 = 0.25f;
        w->axis2 = i + 1;
        w->body2 = "Thigh";
        w->weight2 = 0.125f;
        if (i == 0)
            shank->setFactorX(w);
        else if (i == 1)
            shank->setFactorY(w);
        else
            shank->setFactorZ(w);
    }
    d.bodies.append(shank);

    KhUDSOAxes* axes = new KhUDSOAxes;
    axes->axisX = 1;
    axes->planeZ = 1;
    KhUDScalingBody* foot = newBody(4, "Foot", axes, markerList<KhUDLFiveDegrees>({4, 5}));
    foot->setFactorX(prescribed(1));
    foot->setFactorY(prescribed(2));
    foot->setFactorZ(prescribed(3));
    d.bodies.append(foot);

    // An unscaled body goes without scale factors, so they stay null here. For a scaled body a
    // null factor makes the writer refuse the whole set.
    d.bodies.append(newBody(5, "Head", new KhUDSOUnscaled, new KhUDLZeroSysVar));
    d.bodies.append(
        newBody(6, "Neck", new KhUDSOUnscaled, markerList<KhUDLTwoOrMorePlusBody>({8, 9})));
    d.bodies.append(newBody(7, "Tail", new KhUDSOUnscaled, new KhUDLFromModels));
    return d;
}

// This text has to agree with fullSet() down to the blanks: three markers, the last followed by
// its coordinate line, then the bodies from the shared sample. A change to a body in fullSet()
// needs the same change in the shared text.
const std::string kFullSetText = std::string("    3\n"
                                             "    1    1\n"
                                             "    2    3\n"
                                             "    3    0\n"
                                             "     1.5000       -2.0000      0.1250   Temp Hip\n") +
                                 probdatatest::kUnscaledSampleBodies;

TEST(KhUnscaledDataFile, WritesTheLayoutAndReadsItBack) {
    KtDefaultMessageList.clear();
    // Comparing with a fixed text catches what the round trip alone cannot: a writer and a reader
    // that changed in the same way would still agree with each other.
    KhUnscaledData data = fullSet();
    EXPECT_EQ(written(data), kFullSetText);

    KhUnscaledData back;
    readText(back, kFullSetText);
    EXPECT_TRUE(takeMarkedMessages().empty());
    EXPECT_TRUE(back == data);
    EXPECT_EQ(written(back), kFullSetText);

    // What equality leaves out came back too.
    std::vector<KhUDScalingBody*> bodies = bodiesOf(back);
    // This is an ASSERT because the indexes below would run past the end of the vector if a body
    // were missing.
    ASSERT_EQ(bodies.size(), 7u);
    EXPECT_EQ(bodies[1]->scaleType, 2);
    EXPECT_EQ(static_cast<KhUDLRefOrient*>(bodies[1]->locals)->translationMarker, 7);
    EXPECT_EQ(bodies[2]->locals->mode, 6);
    EXPECT_EQ(static_cast<KhUDLChildZeroSysVar*>(bodies[2]->locals)->childBody, "Foot");
    EXPECT_EQ(static_cast<KhUDLThreeOrMore*>(bodies[5]->locals)->markers.count(), 2);
    EXPECT_EQ(bodies[4]->factorX, nullptr);
    EXPECT_STREQ(static_cast<KhUDTempMarker*>(back.markers[2])->name.chars(), "Temp Hip");
}

TEST(KhUnscaledDataFile, ReadEdgeCases) {
    KtDefaultMessageList.clear();
    {
        // Only the marker count: an empty data set, no message.
        KhUnscaledData data;
        readText(data, "0\n");
        EXPECT_TRUE(takeMarkedMessages().empty());
        EXPECT_EQ(data.markers.count(), 0);
        EXPECT_EQ(data.bodies.count(), 0);
    }
    {
        // A temporary marker without a name gets an empty, non-null name.
        KhUnscaledData data;
        readText(data, "1\n7 0\n1 2 3\n");
        EXPECT_TRUE(takeMarkedMessages().empty());
        ASSERT_EQ(data.markers.count(), 1);
        KhUDTempMarker* t = dynamic_cast<KhUDTempMarker*>(data.markers[0]);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->name.isNull());
        EXPECT_EQ(t->name, "");
        EXPECT_EQ(t->z, 3);
    }
    {
        // Body numbers of 0 or below are kept as 0; an unscaled body's locals follow its
        // children directly.
        KhUnscaledData data;
        // Body A has number -4, orientation mode 0 and locals mode 0, then comes a 0, a child
        // count of 1 and the child 12. No scale factors are expected for it, so the next line
        // already starts body B, which has locals mode 3.
        readText(data, "0\n-4 A\n0 0\n0\n1\n12\n0 B\n0 3\n0\n0\n");
        EXPECT_TRUE(takeMarkedMessages().empty());
        std::vector<KhUDScalingBody*> bodies = bodiesOf(data);
        ASSERT_EQ(bodies.size(), 2u);
        EXPECT_EQ(bodies[0]->number, 0);
        EXPECT_EQ(bodies[0]->children[0], 12);
        EXPECT_EQ(bodies[1]->locals->mode, 3);
        // The first six characters are the line with the marker count, the next eight the body
        // number and the blanks before the name. They show that the -4 is written back as 0.
        EXPECT_EQ(written(data).substr(0, 14), "    0\n    0   ");
    }
    {
        // Reading twice replaces the markers and appends the bodies.
        KhUnscaledData data;
        const char* text = "1\n1 1\n1 A\n0 0\n0\n0\n";
        readText(data, text);
        readText(data, text);
        EXPECT_TRUE(takeMarkedMessages().empty());
        EXPECT_EQ(data.markers.count(), 1);
        EXPECT_EQ(data.bodies.count(), 2);
    }
    {
        // The last number without a line break: an unlabelled read takes it ...
        KhUnscaledData data;
        // Locals mode 5 takes one marker number, and here it is the last thing in the text, so
        // reaching the end of the file while reading the 9 is no failure.
        readText(data, "0\n1 A\n0 5\n0\n0\n9");
        EXPECT_TRUE(takeMarkedMessages().empty());
        ASSERT_EQ(data.bodies.count(), 1);
        EXPECT_EQ(static_cast<KhUDLRefOrient*>(bodiesOf(data)[0]->locals)->translationMarker, 9);
    }
    {
        // ... a labelled one fails on the end-of-file state.
        KhUnscaledData data;
        readText(data, "0\n1 A\n0 0\n0\n0");
        std::vector<std::string> m = takeMarkedMessages();
        ASSERT_FALSE(m.empty());
        // The oldest message is last in the vector, so back() is the innermost cause.
        EXPECT_EQ(m.back(), "E:Unable to read the number of children for body 'A'");
        EXPECT_EQ(data.bodies.count(), 0);
    }
}

// What a read leaves: its messages, its markers, the stream's state and the unread rest.
std::string readOutcome(std::istream& is) {
    KhUnscaledData data;
    data.read(is);
    std::string out;
    for (const std::string& m : takeMarkedMessages())
        out += m + "\n";
    for (int i = 0; i < data.markers.count(); ++i) {
        const KhUDMarker* m = data.markers[i];
        // The name of the dynamic type tells temporary markers from ordinary ones. Its spelling
        // depends on the compiler, so it is compared just with names produced by the same build.
        out += std::string(typeid(*m).name()) + " " + std::to_string(m->id) + " " +
               std::to_string(m->firstFrame) + "\n";
    }
    // The state has to be recorded before clear() resets it.
    out += "state " + std::to_string(int(is.rdstate())) + " rest \"";
    is.clear();
    // The rest is taken directly from the stream's buffer, so blanks, line breaks and zero bytes
    // are all kept. The variable is an int so that EOF stays distinct from every character.
    for (int c = is.rdbuf()->sbumpc(); c != EOF; c = is.rdbuf()->sbumpc())
        out += char(c);
    return out + "\"";
}

// Marker lines of every shape are read alike whether the whole line is held at once or the
// buffer holds one character at a time: the same markers, messages, state and rest.
TEST(KhUnscaledDataFile, MarkerLinesReadAlikeHeldWholeOrOneCharacterAtATime) {
    // The shapes include signs, tabs, carriage returns, trailing junk, a marker split over two
    // lines and lines cut short. 2147483648 and -2147483649 lie one outside the range of a 32-bit
    // int. The strings with a zero byte need an explicit length, since building them from the
    // literal alone would stop at that byte.
    const std::string lines[] = {
        "    1    1\n",
        "1 1\n",
        "-5 -7\n",
        "+5 7\n",
        "5 +7\n",
        "1\t1\n",
        "1 1 \n",
        "1 1\r\n",
        "1 1x\n",
        "1\n1\n",
        "123456789 987654321\n",
        "1234567890 1\n",
        "1 1234567890\n",
        "2147483648 1\n",
        "1 -2147483649\n",
        "- 1\n",
        "1 -\n",
        "-0 -0\n",
        "1  \n",
        "1 1",
        "1 ",
        "",
        "x 1\n",
        std::string("1 1\0\n", 5),
        std::string("1\0 1\n", 5),
        "    3    0\n 1.5 -2 0.125  Temp\n",
        "    3    0 \n 1.5 -2 0.125  Temp\n",
    };
    KtDefaultMessageList.clear();
    // Each shape runs twice: once with a count of 2 and another marker line after it, and once
    // with a count of 1 as the last thing in the text, where the reader meets the end of the file.
    for (const std::string& line : lines)
        for (const std::string& text : {"2\n" + line + "    4    9\n", "1\n" + line}) {
            std::istringstream whole(text);
            testsupport::ChunkStreamBuf buf(text, 1); // no line is ever held whole
            std::istream single(&buf);
            EXPECT_EQ(readOutcome(whole), readOutcome(single)) << "\"" << text << "\"";
        }
    // The common line itself.
    std::istringstream is("1\n   12  -34\n");
    // State 6 is eofbit (2) plus failbit (4) in libstdc++ and libc++. A successful read leaves it
    // too, because the reader looks for another body and finds the end of the text.
    EXPECT_EQ(readOutcome(is),
              std::string(typeid(KhUDMarker).name()) + " 12 -34\nstate 6 rest \"\"");
}

TEST(KhUnscaledDataFile, NamesAreTheirLineTrimmedOfBlanksUpToAZeroByte) {
    // The text after the values on a name line, and the name read from it; an empty name is
    // the empty string, never null.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"   Pelvis", "Pelvis"},
        {" \t\v\fLeft  Foot \t\r", "Left  Foot"},
        {"\r", ""},
        {"", ""},
        {"  \t ", ""},
        {std::string(" Head\0Tail", 10), "Head"},
        {std::string("\0Tail", 5), ""},
        {std::string(" A") + std::string(76, 'x'), "A" + std::string(76, 'x')},
    };
    KtDefaultMessageList.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The same text names a temporary marker, a body, a child body and a weighted body.
        const std::string text = "1\n5 0\n1 2 3" + c.first + "\n1" + c.first + "\n2 6\n0\n0\n" +
                                 c.first + "\n6\n1" + c.first + "\n0.5\n1" + c.first +
                                 "\n0.5\n1\n1\n2\n2\n3\n3\n";
        KhUnscaledData data;
        readText(data, text);
        EXPECT_TRUE(takeMarkedMessages().empty());
        ASSERT_EQ(data.markers.count(), 1);
        const KhUDTempMarker* t = dynamic_cast<const KhUDTempMarker*>(data.markers[0]);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->name.isNull());
        EXPECT_EQ(std::string(t->name.charsOrEmpty()), c.second);
        std::vector<KhUDScalingBody*> bodies = bodiesOf(data);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(std::string(bodies[0]->name.charsOrEmpty()), c.second);
        const auto* o = dynamic_cast<const KhUDSOOriginToChild*>(bodies[0]->orientation);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(std::string(o->childBody.charsOrEmpty()), c.second);
        const auto* w = dynamic_cast<const KhUDSFTwoWeightedBodies*>(bodies[0]->factorX);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(std::string(w->body1.charsOrEmpty()), c.second);
        EXPECT_EQ(std::string(w->body2.charsOrEmpty()), c.second);
    }
}

TEST(KhUnscaledDataFile, LongListsReadInTimeLinearInTheirLength) {
    // 80,000 markers, children and local marker ids: appending one element at a time to an
    // exact-fit array copies it each time, which takes seconds under the sanitizers.
    const int n = 80000;
    // The values are chosen so that the end of each list can be checked: marker i has id i, child
    // i is i + 1, and local marker i is i. Locals mode 1 makes the last list a ThreeOrMore list,
    // and orientation mode 0 means that no scale factors stand between the lists.
    std::string text = std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i) + " 1\n";
    text += "1 A\n0 1\n0\n" + std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i + 1) + "\n";
    text += std::to_string(n) + "\n";
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i) + "\n";
    KtDefaultMessageList.clear();
    KhUnscaledData data;
    auto start = std::chrono::steady_clock::now();
    readText(data, text);
    // Well under a second when linear; the quadratic growth took over a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(takeMarkedMessages().empty());
    ASSERT_EQ(n, data.markers.count());
    EXPECT_EQ(n, data.markers[n - 1]->id);
    std::vector<KhUDScalingBody*> bodies = bodiesOf(data);
    ASSERT_EQ(1u, bodies.size());
    // The counts alone would not show a shifted or badly copied list, so the first and last
    // children are compared as well.
    ASSERT_EQ(n, bodies[0]->children.count());
    EXPECT_EQ(2, bodies[0]->children[0]);
    EXPECT_EQ(n + 1, bodies[0]->children[n - 1]);
    const KhUDLThreeOrMore* locals = dynamic_cast<const KhUDLThreeOrMore*>(bodies[0]->locals);
    ASSERT_NE(nullptr, locals);
    ASSERT_EQ(n, locals->markers.count());
    EXPECT_EQ(n, locals->markers[n - 1]);
}

TEST(KhUnscaledDataFile, WeightsUseSixDigitsUntilTheFirstFixedValue) {
    KhUnscaledData data;
    KhUDScalingBody* b = newBody(1, "A", new KhUDSOBodyLocalAxes, new KhUDLFromModels);
    KhUDSFTwoWeightedBodies* w = new KhUDSFTwoWeightedBodies;
    // X is written before any value with four fixed decimals, so 0.123456 appears with six
    // significant digits. The prescribed Y value leaves the stream at precision 4, and the same
    // weight in Z becomes 0.1235. The weight 2 is written as a plain 2 both times, so the
    // precision carries over but the fixed format does not.
    w->weight1 = 0.123456f;
    w->weight2 = 2;
    b->setFactorX(w);
    b->setFactorY(prescribed(1));
    // Z gets a clone, since otherwise the body would hold one and the same object under two axes.
    b->setFactorZ(w->clone());
    data.bodies.append(b);
    std::ostringstream os;
    data.write(os);
    const char* expected = "    0\n"
                           "    1   A\n"
                           "     1      0\n"
                           "     0\n"
                           "     0\n"
                           "     6\n"
                           "    0   \n"
                           " 0.123456\n"
                           "    0   \n"
                           "        2\n"
                           "     1\n"
                           " 1.0000  \n"
                           "     6\n"
                           "    0   \n"
                           "   0.1235\n"
                           "    0   \n"
                           "        2\n";
    EXPECT_EQ(os.str(), expected);
}

TEST(KhUnscaledDataFile, BareModeObjectsAreWrittenAsDefaultsOfTheirMode) {
    KtDefaultMessageList.clear();
    KhUnscaledData data;
    // These are objects of the base classes that carry just a mode number, so the fields of the
    // matching derived class do not exist. The writer must not cast by the mode alone; it has to
    // write the defaults of that class, which the reader then turns into a derived object: mode 4
    // comes back as KhUDSOAxes.
    KhUDScalingBody* b = newBody(1, "A", new KhUDScaleOrient(4), new KhUDLocals(6));
    b->setFactorX(new KhUDScaleFactor(6));
    b->setFactorY(new KhUDScaleFactor(3));
    b->setFactorZ(new KhUDScaleFactor(1));
    data.bodies.append(b);
    KhUnscaledData back;
    readText(back, written(data));
    EXPECT_TRUE(takeMarkedMessages().empty());
    ASSERT_EQ(back.bodies.count(), 1);
    KhUDScalingBody* read = bodiesOf(back)[0];
    // Applied to the object behind the pointer, typeid gives the class that was really created,
    // not the declared base class.
    EXPECT_EQ(typeid(*read->orientation), typeid(KhUDSOAxes));
    EXPECT_EQ(typeid(*read->factorX), typeid(KhUDSFTwoWeightedBodies));
    EXPECT_EQ(typeid(*read->locals), typeid(KhUDLChildZeroSysVar));
}

TEST(KhUnscaledDataFile, CameraMarkersOfBothForms) {
    KtDefaultMessageList.clear();
    KhUnscaledData data;
    // A negative number in the first pair announces four markers, and both numbers of that pair
    // are negated on reading: -5 and 7 become 5 and -7, while the second pair, 9 and 11, is taken
    // as it stands. The Y camera's pair, 5 and 6, has no negative number, so it stays a two-marker
    // camera with the ids unchanged.
    readText(data, "0\n1 A\n1 0\n0\n0\n3\n-5 7\n9 11\n3\n5 6\n1\n2.5\n");
    EXPECT_TRUE(takeMarkedMessages().empty());
    ASSERT_EQ(data.bodies.count(), 1);
    KhUDScalingBody* body = bodiesOf(data)[0];
    KhUDSFCamera* four = static_cast<KhUDSFCamera*>(body->factorX);
    ASSERT_EQ(four->markers.count(), 4);
    EXPECT_EQ(four->markers[0], 5);
    EXPECT_EQ(four->markers[1], -7);
    EXPECT_EQ(four->markers[3], 11);
    KhUDSFCamera* two = static_cast<KhUDSFCamera*>(body->factorY);
    ASSERT_EQ(two->markers.count(), 2);
    EXPECT_EQ(two->markers[1], 6);
    EXPECT_EQ(static_cast<KhUDSFPrescribed*>(body->factorZ)->value, 2.5f);
    // Writing negates the first pair again, so 5 and -7 go out as the -5 and 7 that were read.
    std::string text = written(data);
    EXPECT_NE(text.find("     3\n    -5     7\n     9    11\n     3\n     5     6\n"),
              std::string::npos);
}

TEST(KhUnscaledDataFile, WideValuesStaySeparatedAndReadBack) {
    KtDefaultMessageList.clear();
    KhUnscaledData data;
    // The marker columns are five characters wide. 10000 and -1000 fill theirs completely and
    // would run into the id before them, so a blank has to be kept in between; 123456 is wider
    // than its column.
    data.markers.append(new KhUDMarker(12, 10000));
    data.markers.append(new KhUDMarker(13, -1000));
    data.markers.append(new KhUDMarker(123456, 2));
    KhUDScalingBody* b = newBody(1, "A", new KhUDSOBodyLocalAxes, new KhUDLFromModels);
    // Camera ids go in columns of six characters, which 123456 fills and -100000 exceeds. In Z the
    // first pair is written negated as 123456 and -100000, so it is the second number whose sign
    // announces four markers.
    b->setFactorX(camera({3, 123456}));
    b->setFactorY(camera({1, 2, 3, -100000}));
    b->setFactorZ(camera({-123456, 100000, 1, 2}));
    data.bodies.append(b);
    std::string text = written(data);
    EXPECT_NE(text.find("   12 10000\n   13 -1000\n123456    2\n"), std::string::npos) << text;

    KhUnscaledData back;
    readText(back, text);
    EXPECT_TRUE(takeMarkedMessages().empty());
    EXPECT_TRUE(back == data);
    KhUDSFCamera* z = static_cast<KhUDSFCamera*>(bodiesOf(back)[0]->factorZ);
    ASSERT_EQ(z->markers.count(), 4);
    EXPECT_EQ(z->markers[0], -123456);
    EXPECT_EQ(z->markers[1], 100000);
}

TEST(KhUnscaledDataFile, FailuresLeaveTheirMessagesInnermostFirst) {
    // Each text is damaged or cut off at one place. The counts are the records completed before
    // it: these are kept, while the damaged one is dropped. In the text with a count of 3, marker
    // 1 stays and marker 2 lacks its first frame, which leaves one marker.
    struct Case {
        const char* text;
        std::vector<std::string> messages; // newest first
        int markers, bodies;
    };
    const std::string a80(80, 'a');
    // The table below stores the c_str() of this string, so it has to outlive the table. The 80
    // characters of the name do not fit the line the reader accepts.
    const std::string longName = "0\n1 " + a80 + "\n0 0\n0\n0\n";
    // Read from the end, each list goes from the cause outwards. A bad scale factor gives up to
    // five messages: the value, the factor mode, the axis, the body and the list of bodies.
    const Case cases[] = {
        {"",
         {"E:Error while reading the list of markers.", "E:Couldn't read number of markers."},
         0,
         0},
        {"-2\n",
         {"E:Error while reading the list of markers.",
          "E:A negative integer was read for the number of markers."},
         0,
         0},
        {"3\n1 1\n2\n",
         {"E:Error while reading the list of markers.", "E:Couldn't read first frame ID."},
         1,
         0},
        {"2\n1 1\nx 1\n",
         {"E:Error while reading the list of markers.", "E:Couldn't read the scaling ID."},
         1,
         0},
        {"1\n4 0\n1 2\n",
         {"E:Error while reading the list of markers.",
          "E:Couldn't read Temporary marker #4 Z coordinate."},
         0,
         0},
        {"1\n4 0\n1 2 3",
         {"E:Error while reading the list of markers.", "E:Last successfully read marker was #4."},
         0,
         0},
        {longName.c_str(),
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read body name for body #1 in the scaling sequence."},
         0,
         0},
        {"0\n1 A\n0 0\n0\n0\nx B\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Unable to read body scaling number"},
         0,
         1},
        {"0\n2  A \n5 0\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Invalid scale orient mode read"},
         0,
         0},
        {"0\n2  A \n-1 0\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Invalid scale orient mode read"},
         0,
         0},
        {"0\n2  A \n0 7\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Invalid local coordinate determination mode read for body '  A '\n\n"
          "The scaling sequence number is 2"},
         0,
         0},
        {"0\n3 A\n0 x\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Unable to read local coordinate determination mode number for body ' A'\n\n"
          "The scaling sequence number is 3"},
         0,
         0},
        {"0\n1 A\n0 0\n0\n-1\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:A negative integer was read for the number of children for body 'A'"},
         0,
         0},
        {"0\n1 A\n0 0\n0\n2\n5\nq\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Unable to read child #1 for body 'A'"},
         0,
         0},
        {"0\n1 A\n1 0\n0\n0\n4\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read X axis Scale Factor", "E:Couldn't read scale factor mode: SameBodyAxis",
          "E:Cannot copy the previous axis value into this axis"},
         0,
         0},
        {"0\n1 A\n1 0\n0\n0\n1\n1\n9\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read Y axis Scale Factor",
          "E:Invalid scale factor indicator number.  Valid numbers are in the range 1-6.  The "
          "number read was 9"},
         0,
         0},
        {"0\n1 A\n1 0\n0\n0\n1\n1\n1\n1\n6\n1 B\nw\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read Z axis Scale Factor",
          "E:Couldn't read scale factor mode: TwoWeightedBodies",
          "E:Couldn't read the first body weighting factor."},
         0,
         0},
        {"0\n1 A\n3 0\n0\n0\nB\n1 x\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read scale orientation mode: Origin To Child Dir, for body 'A'.",
          "E:Unable to read Y component"},
         0,
         0},
        {"0\n1 A\n4 0\n0\n0\n1 0 0\n0 x\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read scale orientation mode Axes, for body 'A'.",
          "E:Unable to read Y component of XZ plane axis vector"},
         0,
         0},
        {"0\n1 A\n0 1\n0\n0\n2\n4\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read Locals mode for body ' A'",
          "E:Couldn't read the next marker number.\nThe last successfully read marker number "
          "was 4."},
         0,
         0},
        {"0\n1 A\n0 4\n0\n0\n-3\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read Locals mode for body ' A'",
          "E:A negative integer was read for the number of markers for body ' A'"},
         0,
         0},
        {"0\n1 A\n0 6\n0\n0\n",
         {"E:Error while reading the list of scaling bodies.", "E:Couldn't read body.",
          "E:Couldn't read Locals mode for body ' A'",
          "E:Couldn't read child body name for body ' A'."},
         0,
         0},
    };
    for (const Case& c : cases) {
        KtDefaultMessageList.clear();
        KhUnscaledData data;
        readText(data, c.text);
        EXPECT_EQ(takeMarkedMessages(), c.messages) << c.text;
        EXPECT_EQ(data.markers.count(), c.markers) << c.text;
        EXPECT_EQ(data.bodies.count(), c.bodies) << c.text;
    }
}

TEST(KhUnscaledDataFile, EarlierMessagesNeitherFailTheReadNorAreLost) {
    KtDefaultMessageList.clear();
    // The reader has to judge its success by what it read and not by what the message list holds:
    // both bodies are read to the end although an error is already there.
    KtReportWarning("earlier warning");
    KtReportError("earlier error");
    KhUnscaledData data;
    readText(data, "1\n1 1\n1 A\n0 0\n0\n0\n2 B\n0 0\n0\n0\n");
    EXPECT_EQ(data.markers.count(), 1);
    EXPECT_EQ(data.bodies.count(), 2);
    EXPECT_EQ(takeMarkedMessages(),
              (std::vector<std::string>{"E:earlier error", "W:earlier warning"}));

    // A failure adds its messages on top of the earlier ones.
    KtReportWarning("earlier warning");
    // The set still holds the marker of the first read. The count is checked before the old
    // markers are dropped, so an unreadable or negative count keeps them, while 0 is a valid count
    // and empties the list.
    readText(data, "x");
    EXPECT_EQ(
        takeMarkedMessages(),
        (std::vector<std::string>{"E:Error while reading the list of markers.",
                                  "E:Couldn't read number of markers.", "W:earlier warning"}));
    // A count that cannot be read leaves the markers held as they were.
    EXPECT_EQ(data.markers.count(), 1);
    readText(data, "-1\n");
    EXPECT_EQ(data.markers.count(), 1);
    readText(data, "0\n");
    EXPECT_EQ(data.markers.count(), 0);
    KtDefaultMessageList.clear();
}

bool cancelAlways(void*) {
    return true;
}

TEST(KhUnscaledDataFile, CanceledReads) {
    KtDefaultMessageList.clear();
    // The hook is global and has to be reset below; left in place it would cancel the reads of
    // later tests.
    KtCancelHook = cancelAlways;
    KhUnscaledData markers;
    // Six records are offered, but the first question about a cancel comes after the fourth. The
    // four records read by then are kept.
    readText(markers, "6\n1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n");
    EXPECT_EQ(markers.markers.count(), 4);
    std::vector<std::string> m1 = takeMarkedMessages();

    std::string text = "0\n";
    for (int i = 1; i <= 6; ++i)
        text += std::to_string(i) + " B\n0 0\n0\n0\n";
    KhUnscaledData bodies;
    readText(bodies, text);
    EXPECT_EQ(bodies.bodies.count(), 4);
    std::vector<std::string> m2 = takeMarkedMessages();
    KtCancelHook = nullptr;

    // A cancel is reported as an error, then as a warning, and finally passes through the same
    // closing message as any other failure of that list.
    EXPECT_EQ(m1, (std::vector<std::string>{"E:Error while reading the list of markers.",
                                            "W:Read aborted.", "E:Canceled."}));
    EXPECT_EQ(m2, (std::vector<std::string>{"E:Error while reading the list of scaling bodies.",
                                            "W:Read aborted.", "E:Canceled."}));
}

int cancelCalls = 0;
int cancelOnCall = 0;

// The counter is raised before the comparison, so the first poll is call 1 and a cancelOnCall of 0
// does not match any poll. With 0 the hook just counts.
bool cancelOnTheGivenCall(void*) {
    return ++cancelCalls == cancelOnCall;
}

TEST(KhUnscaledDataFile, ReadsAskForACancelAfterTheFourthRecordAndEveryThirdFromThen) {
    std::string markerText = "20\n", bodyText = "0\n";
    for (int i = 1; i <= 20; ++i) {
        markerText += std::to_string(i) + " 1\n";
        bodyText += std::to_string(i) + " B\n0 0\n0\n0\n";
    }
    KtDefaultMessageList.clear();
    KtCancelHook = cancelOnTheGivenCall;
    // The records kept when the poll on the given call cancels (0: none does), and the polls.
    struct Case {
        int cancelOn;
        int kept;
        int polls;
    };
    // The polls come after records 4, 7, 10, 13, 16 and 19, so a cancel on poll c keeps 4 + 3 * (c
    // - 1) records: poll 3 keeps 10 and poll 6 keeps 19. Without a cancel all 20 are read with the
    // same six polls.
    for (const Case& c :
         {Case{1, 4, 1}, Case{2, 7, 2}, Case{3, 10, 3}, Case{6, 19, 6}, Case{0, 20, 6}}) {
        SCOPED_TRACE(c.cancelOn);
        cancelOnCall = c.cancelOn;
        cancelCalls = 0;
        KhUnscaledData markers;
        readText(markers, markerText);
        EXPECT_EQ(markers.markers.count(), c.kept);
        EXPECT_EQ(cancelCalls, c.polls);
        EXPECT_EQ(takeMarkedMessages().size(), c.cancelOn ? 3u : 0u);

        // The bodies are polled on a count of their own, so the counter starts again and the same
        // numbers are expected as for the markers.
        cancelCalls = 0;
        KhUnscaledData bodies;
        readText(bodies, bodyText);
        EXPECT_EQ(bodies.bodies.count(), c.kept);
        EXPECT_EQ(cancelCalls, c.polls);
        EXPECT_EQ(takeMarkedMessages().size(), c.cancelOn ? 3u : 0u);
    }
    KtCancelHook = nullptr;
}

TEST(KhUnscaledDataFile, FilesAreSavedWholeAndReadBack) {
    KtDefaultMessageList.clear();
    ScratchDir dir;
    std::string path = dir.file("body.usd");
    KhUnscaledData data = fullSet();
    // The target exists before the save, so the new text has to replace the old contents
    // completely.
    writeWhole(path, "old contents\n");
    EXPECT_TRUE(data.writeFile(path.c_str()));
    EXPECT_TRUE(takeMarkedMessages().empty());
    EXPECT_EQ(readWhole(path), kFullSetText);
    // Nothing but the saved file is left in the directory.
    EXPECT_EQ(directoryEntries(dir.path()).size(), 1u);

    KhUnscaledData back;
    back.readFile(path.c_str());
    EXPECT_TRUE(takeMarkedMessages().empty());
    EXPECT_TRUE(back == data);

    // A file saved compressed reads back through the same call.
    std::string gz = dir.file("body.usd.gz");
    EXPECT_TRUE(data.writeFile(gz.c_str()));
    KhUnscaledData fromGz;
    fromGz.readFile(gz.c_str());
    EXPECT_TRUE(takeMarkedMessages().empty());
    EXPECT_TRUE(fromGz == data);

    // Unreadable and unwritable paths leave the data set untouched.
    back.readFile(dir.file("missing.usd").c_str());
    EXPECT_FALSE(takeMarkedMessages().empty());
    EXPECT_TRUE(back == data);
    EXPECT_FALSE(data.writeFile(dir.file("no/such/dir.usd").c_str()));
    EXPECT_FALSE(takeMarkedMessages().empty());
}

// A set the writer refuses: an error on the list, no text on the stream, and a save that
// leaves the old file as it was with nothing else in its directory.
void expectRefused(const KhUnscaledData& data, const char* what) {
    // The trace adds the name of the case to failures in this helper, which would otherwise look
    // alike for all its callers.
    SCOPED_TRACE(what);
    KtDefaultMessageList.clear();
    std::ostringstream os;
    EXPECT_FALSE(data.write(os));
    // Empty output means that the whole set is checked before the first character is written. A
    // check made along the way would leave the beginning of the text on the stream.
    EXPECT_EQ(os.str(), "");
    const KtMessage* newest = KtDefaultMessageList.first();
    // A failing ASSERT leaves just this helper; the calling test goes on with its next case.
    ASSERT_NE(newest, nullptr);
    EXPECT_TRUE(newest->isError());
    KtDefaultMessageList.clear();

    ScratchDir dir;
    std::string path = dir.file("body.usd");
    writeWhole(path, "old contents\n");
    EXPECT_FALSE(data.writeFile(path.c_str()));
    EXPECT_FALSE(takeMarkedMessages().empty());
    EXPECT_EQ(readWhole(path), "old contents\n");
    EXPECT_EQ(directoryEntries(dir.path()).size(), 1u);
}

TEST(KhUnscaledDataFile, ALongNameReadIsRefusedByTheWriter) {
    // The name fits the line it was read from but not the wider one the writer lays out.
    KtDefaultMessageList.clear();
    KhUnscaledData data;
    // The reader finds one blank and 77 characters after the body number, 78 in all. The writer
    // puts three blanks in front of the name, which would make 80; with 76 characters it is 79,
    // the longest it accepts for a body.
    readText(data, "1\n1 1\n1 " + std::string(77, 'N') + "\n0 0\n0\n0\n");
    EXPECT_TRUE(takeMarkedMessages().empty());
    ASSERT_EQ(data.bodies.count(), 1);
    expectRefused(data, "77-character body name");
}

TEST(KhUnscaledDataFile, NamesUpToTheirLineLimitAreWrittenLongerOnesRefused) {
    struct Case {
        const char* what;
        int longest; // characters the name line leaves for the name
        // The function returns a reference to the field itself, so the same entry sets the name in
        // the sample and later finds it in the set read back. The casts inside rely on the order
        // and the modes of fullSet().
        KtStr& (*field)(KhUnscaledData&);
    };
    const Case cases[] = {
        // After z (0.1250, padded by two blanks to its field) and one blank.
        {"temporary marker", 76,
         [](KhUnscaledData& d) -> KtStr& {
             return static_cast<KhUDTempMarker*>(d.markers[2])->name;
         }},
        {"body", 76, [](KhUnscaledData& d) -> KtStr& { return bodiesOf(d)[0]->name; }},
        {"orientation child", 78,
         [](KhUnscaledData& d) -> KtStr& {
             return static_cast<KhUDSOOriginToChild*>(bodiesOf(d)[1]->orientation)->childBody;
         }},
        {"direction child", 78,
         [](KhUnscaledData& d) -> KtStr& {
             return static_cast<KhUDSOOriginToChild*>(bodiesOf(d)[2]->orientation)->childBody;
         }},
        {"locals child", 78,
         [](KhUnscaledData& d) -> KtStr& {
             return static_cast<KhUDLChildZeroSysVar*>(bodiesOf(d)[2]->locals)->childBody;
         }},
        {"other body", 76,
         [](KhUnscaledData& d) -> KtStr& {
             return static_cast<KhUDSFBodyAxis*>(bodiesOf(d)[1]->factorZ)->otherBody;
         }},
        {"first weighted body", 76,
         [](KhUnscaledData& d) -> KtStr& {
             return static_cast<KhUDSFTwoWeightedBodies*>(bodiesOf(d)[2]->factorY)->body1;
         }},
        {"second weighted body", 76,
         [](KhUnscaledData& d) -> KtStr& {
             return static_cast<KhUDSFTwoWeightedBodies*>(bodiesOf(d)[2]->factorZ)->body2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KtDefaultMessageList.clear();
        KhUnscaledData data = fullSet();
        // The last character differs from the others, so a name with a wrong end is noticed as
        // well as one that is too short.
        std::string longest(c.longest - 1, 'x');
        longest += 'y';
        c.field(data) = longest.c_str();
        KhUnscaledData back;
        readText(back, written(data));
        EXPECT_TRUE(takeMarkedMessages().empty());
        EXPECT_TRUE(back == data);
        EXPECT_EQ(std::string(c.field(back).chars()), longest);

        // Refusing one character more fixes the limit from both sides, since the longest name has
        // just been written and read back.
        c.field(data) = (longest + "z").c_str();
        expectRefused(data, "one character more");
        // A line break inside a name would turn its second half into a line of its own and shift
        // everything the reader expects after it.
        c.field(data) = "two\nlines";
        expectRefused(data, "line break");
    }
}

TEST(KhUnscaledDataFile, ValuesThatWouldNotReadBackAreRefused) {
    struct Case {
        const char* what;
        // Each change damages one place in a set that is otherwise written without complaint, so
        // the refusal can be put down to that place.
        void (*change)(KhUnscaledData&);
    };
    // Infinities and NaN are printed as words, which the standard stream input does not take as
    // numbers. Other entries have no matching text at all, such as a missing factor or an unknown
    // mode, or would be read back as something different.
    const Case cases[] = {
        {"infinite marker coordinate",
         [](KhUnscaledData& d) { static_cast<KhUDTempMarker*>(d.markers[2])->y = INFINITY; }},
        {"NaN prescribed value",
         [](KhUnscaledData& d) { bodiesOf(d)[0]->setFactorX(prescribed(NAN)); }},
        {"infinite unscaled value",
         [](KhUnscaledData& d) {
             static_cast<KhUDSFMeasured*>(bodiesOf(d)[0]->factorY)->unscaledValue = -INFINITY;
         }},
        {"infinite weight",
         [](KhUnscaledData& d) {
             static_cast<KhUDSFTwoWeightedBodies*>(bodiesOf(d)[2]->factorY)->weight2 = INFINITY;
         }},
        {"infinite direction",
         [](KhUnscaledData& d) {
             static_cast<KhUDSOOriginToChildDir*>(bodiesOf(d)[2]->orientation)->z = INFINITY;
         }},
        {"infinite axis",
         [](KhUnscaledData& d) {
             KhUDSOAxes* axes = new KhUDSOAxes;
             axes->planeY = NAN;
             bodiesOf(d)[0]->setOrientation(axes);
         }},
        {"missing factor", [](KhUnscaledData& d) { bodiesOf(d)[0]->setFactorZ(nullptr); }},
        {"same-axis factor for X",
         [](KhUnscaledData& d) { bodiesOf(d)[1]->setFactorX(new KhUDSFSameBodyAxis); }},
        {"unknown factor mode", [](KhUnscaledData& d) { bodiesOf(d)[1]->factorY->mode = 7; }},
        {"unknown orientation mode",
         [](KhUnscaledData& d) { bodiesOf(d)[0]->orientation->mode = 5; }},
        {"unknown locals mode", [](KhUnscaledData& d) { bodiesOf(d)[0]->locals->mode = -1; }},
        {"four camera markers read as two",
         [](KhUnscaledData& d) {
             // The first pair is written negated, as 0 and 3. Neither is negative, so the reader
             // would take it for a two-marker camera and read the 9 and 11 as whatever comes next.
             bodiesOf(d)[0]->setFactorZ(camera({0, -3, 9, 11}));
         }},
        {"two camera markers read as four",
         [](KhUnscaledData& d) {
             // Two markers are written without negation, so the -6 would make the reader expect a
             // second pair that is not there.
             bodiesOf(d)[1]->setFactorX(camera({4, -6}));
         }},
        {"camera marker without a negation",
         [](KhUnscaledData& d) {
             // INT_MIN has no positive counterpart in an int, so it cannot be written negated as
             // part of the first pair.
             bodiesOf(d)[0]->setFactorZ(camera({INT_MIN, 7, 9, 11}));
         }},
    };
    for (const Case& c : cases) {
        KhUnscaledData data = fullSet();
        c.change(data);
        expectRefused(data, c.what);
    }
}

TEST(KhUnscaledDataFile, ACameraMarkerWithoutANegationFailsTheRead) {
    KtDefaultMessageList.clear();
    KhUnscaledData data;
    // -2147483648 is itself a valid 32-bit int, but as part of the first pair it would have to
    // become 2147483648, one above the largest. The read has to fail here rather than negate it.
    readText(data, "0\n1 A\n1 0\n0\n0\n3\n-2147483648 7\n9 11\n1\n1\n1\n1\n");
    std::vector<std::string> messages = takeMarkedMessages();
    ASSERT_GE(messages.size(), 3u);
    // Counted from the end, the first message is the cause and the next one names the factor mode.
    // The body that was being read is dropped, although the rest of its text would have been
    // valid.
    EXPECT_EQ(messages.back(), "E:Unable to read marker number one");
    EXPECT_EQ(messages[messages.size() - 2], "E:Couldn't read scale factor mode: Camera");
    EXPECT_EQ(data.bodies.count(), 0);
}

} // namespace
