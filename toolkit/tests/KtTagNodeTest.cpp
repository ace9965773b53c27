/*
 * Checks that trees of tagged entries can be read from text, addressed by path, changed, compared
 * and written back, and that the tag writer lays out its entries correctly. The tree cases build a
 * root with readTree() or setValue(), then look at it through find() and count() or turn it back
 * into text with written(). Paths join tags with dots, and a number at the end of a component
 * picks one of several equal tags, counted from 1. An entry with neither value nor children is
 * dropped on reading, and setting an empty value removes a node. The writer cases work on a stream
 * directly and compare the whole output.
 */
#include "toolkit/KtTagNode.h"

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagWriter.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// A syntax error is not signalled here: the caller gets the part of the tree read so far and has
// to look at the messages.
KtTagNode readTree(const char* text) {
    KtTagNode root;
    KtISStream is(text);
    root.read(is);
    return root;
}

std::string written(const KtTagNode& root, const KtStr* indent = nullptr) {
    std::ostringstream os;
    root.write(os, indent);
    return os.str();
}

TEST(KtTagNode, ReadsAndWritesBackTheSameText) {
    const char* text = "A: 1\nB {\n  C: 2\n}\n";
    KtTagNode root = readTree(text);
    ASSERT_EQ(root.children().size(), 2u);
    EXPECT_STREQ(root.children()[0].tag().chars(), "A");
    EXPECT_STREQ(root.children()[0].value().chars(), "1");
    const KtTagNode& b = root.children()[1];
    // A block has a null value, which tells it apart from an entry with text.
    EXPECT_TRUE(b.value().isNull());
    ASSERT_EQ(b.children().size(), 1u);
    EXPECT_STREQ(b.children()[0].value().chars(), "2");
    EXPECT_EQ(written(root), text);
    EXPECT_EQ(takeJoinedMessages(), "");

    // A deeper file, with comments and odd spacing, settles after one read and write.
    const char* messy = "# settings\nX :  a b  \n\nOUTER {\n    INNER {\n  Y: 3\n    }\n"
                        "  # note\n  Z: first \\\n    continued\n}\nX: again\n";
    // Reading drops comments, empty lines and blanks around values, and writing indents by two
    // blanks per level. The continued value keeps its line break, written as a backslash with the
    // next line indented further. The two X entries stay separate and in their places.
    const std::string once = written(readTree(messy));
    EXPECT_EQ(once, "X: a b\nOUTER {\n  INNER {\n    Y: 3\n  }\n  Z: first \\\n    continued\n}\n"
                    "X: again\n");
    EXPECT_EQ(written(readTree(once.c_str())), once);
    EXPECT_TRUE(readTree(once.c_str()) == readTree(messy));

    // Written at an indentation: two blanks for every two characters given.
    const KtStr three("   ");
    // Three characters make one full pair, so the text moves in by two blanks.
    EXPECT_EQ(written(root, &three), "  A: 1\n  B {\n    C: 2\n  }\n");
    std::ostringstream node;
    // writeTo() includes the node's own tag and braces, whereas write() on the root puts out only
    // its children.
    root.children()[1].writeTo(node, nullptr);
    EXPECT_EQ(node.str(), "B {\n  C: 2\n}\n");
}

TEST(KtTagNode, EmptyEntriesAndBlocksAreDropped) {
    // The dropping works from the inside out: D is empty, which leaves C with nothing but a
    // comment, so C goes as well.
    KtTagNode root = readTree("A:\nB {\n}\nC {\n  D {\n  }\n  # only a comment\n}\nE: 5\n");
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_STREQ(root.children()[0].tag().chars(), "E");
}

TEST(KtTagNode, ReadStopsAtASyntaxErrorKeepingWhatCameBefore) {
    KtTagNode root = readTree("A: 1\nnot an entry\nB: 2\n");
    // Reading does not resume after the bad line, so B is missing although it is well formed.
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(takeJoinedMessages(), "No ':' or '{' following tag 'not an entry'.");
}

TEST(KtTagNode, Paths) {
    KtTagNode root = readTree("A: 1\nB {\n  C: 2\n}\nK1: x\nK1: y\n");
    // B1.C is the same as B.C, and B2.C fails because there is only one B. K1 is not found
    // although two entries have that tag: find() takes it as the first K, and no entry is called
    // K.
    struct Find {
        const char* path;
        const char* value; // null: not found
    } finds[] = {
        {"B.C", "2"},  {"B2.C", nullptr}, {"B1.C", "2"},   {"A", "1"},
        {"", nullptr}, {"X", nullptr},    {"K1", nullptr}, {"K12", nullptr},
    };
    for (const Find& f : finds) {
        const KtTagNode* n = root.find(KtStr(f.path));
        if (!f.value) {
            EXPECT_TRUE(n == nullptr) << f.path;
            continue;
        }
        ASSERT_TRUE(n != nullptr) << f.path;
        EXPECT_STREQ(n->value().chars(), f.value) << f.path;
    }
    EXPECT_TRUE(root.find(KtStr()) == nullptr);
    EXPECT_EQ(root.count(KtStr("B.C")), 1);
    // count() does not split the last component, so here K1 does match the two entries.
    EXPECT_EQ(root.count(KtStr("K1")), 2); // counted by the whole tag
    EXPECT_EQ(root.count(KtStr("Q.C")), 0);
    EXPECT_EQ(root.count(KtStr("")), 0);

    // Asking for the second B adds the missing one next to the existing block, along with its C.
    KtTagNode* made = root.findOrCreate(KtStr("B2.C"));
    ASSERT_TRUE(made != nullptr);
    EXPECT_EQ(root.count(KtStr("B")), 2);
    EXPECT_TRUE(root.find(KtStr("B2.C")) != nullptr);

    // append() adds a further C even though B.C already exists, and for NEW.LEAF it creates the
    // missing parent too.
    KtTagNode* appended = root.append(KtStr("B.C"));
    ASSERT_TRUE(appended != nullptr);
    EXPECT_EQ(root.count(KtStr("B.C")), 2);
    root.append(KtStr("NEW.LEAF"));
    EXPECT_TRUE(root.find(KtStr("NEW.LEAF")) != nullptr);
    root.append(KtStr("TOP"));
    EXPECT_EQ(root.count(KtStr("TOP")), 1);

    EXPECT_STREQ(KtTagParentPath(KtStr("A.B.C")).chars(), "A.B");
    EXPECT_STREQ(KtTagParentPath(KtStr("A")).chars(), "");
    EXPECT_STREQ(KtTagParentPath(KtStr(".A")).chars(), "");

    // The index is zero-based while the path counts from 1, so KEY3 gives 2 and K10 gives 9. KEY0
    // stays whole because no entry has number 0, and 123 stays whole because no tag would be left.
    struct Split {
        const char* component;
        const char* tag;
        int index;
    } splits[] = {{"KEY3", "KEY", 2}, {"KEY", "KEY", 0}, {"KEY0", "KEY0", 0},
                  {"123", "123", 0},  {"K10", "K", 9},   {"", "", 0}};
    for (const Split& s : splits) {
        // Starting at -1 shows that an index of 0 was really stored.
        int index = -1;
        KtStr tag;
        KtTagSplitIndex(KtStr(s.component), index, tag);
        EXPECT_STREQ(tag.chars(), s.tag) << s.component;
        EXPECT_EQ(index, s.index) << s.component;
    }
}

TEST(KtTagNode, SetValueAndRemove) {
    KtTagNode root;
    // Setting something in the second KEY of an empty tree also creates the first one, hence the
    // count of 2.
    root.setValue(KtStr("CURVE.KEY2.TIME"), KtStr("4"));
    EXPECT_EQ(root.count(KtStr("CURVE.KEY")), 2);
    EXPECT_STREQ(root.find(KtStr("CURVE.KEY2.TIME"))->value().chars(), "4");
    root.setValueF(KtStr("CURVE.NAME"), "%s-%d", "c", 7);
    EXPECT_STREQ(root.find(KtStr("CURVE.NAME"))->value().chars(), "c-7");

    // A value replaces the children of a block node.
    root.setValue(KtStr("CURVE.KEY2"), KtStr("flat"));
    EXPECT_TRUE(root.find(KtStr("CURVE.KEY2.TIME")) == nullptr);
    EXPECT_STREQ(root.find(KtStr("CURVE.KEY2"))->value().chars(), "flat");

    // An empty value removes the node and every parent left empty.
    KtTagNode other;
    other.setValue(KtStr("A.B.C"), KtStr("1"));
    other.setValue(KtStr("D"), KtStr("2"));
    // C goes, then B and A because nothing is left in them; D is not affected.
    other.setValue(KtStr("A.B.C"), KtStr(""));
    EXPECT_TRUE(other.find(KtStr("A")) == nullptr);
    ASSERT_EQ(other.children().size(), 1u);
    // An empty value for a path that does not exist must not create the node.
    other.setValue(KtStr("NEVER"), KtStr(""));
    EXPECT_EQ(other.children().size(), 1u);

    KtTagNode tree = readTree("A {\n  B: 1\n  C: 2\n}\n");
    tree.remove(KtStr("A.B"));
    EXPECT_EQ(tree.count(KtStr("A.C")), 1);
    // C was the last child, so its parent A is removed with it.
    tree.remove(KtStr("A.C"));
    EXPECT_TRUE(tree.children().empty());

    KtTagNode withChild = readTree("A: 1\nB: 2\n");
    KtTagNode* b = withChild.find(KtStr("B"));
    KtTagNode stranger;
    KtTagNode* outside = &stranger;
    // A node that is not a child leaves both the tree and the pointer as they were. For a real
    // child, below, the pointer is taken by reference and set to null, since the node it pointed
    // to is gone.
    withChild.removeChild(outside);
    EXPECT_TRUE(outside == &stranger);
    withChild.removeChild(b);
    EXPECT_TRUE(b == nullptr);
    EXPECT_EQ(withChild.children().size(), 1u);

    KtTagNode node = readTree("A {\n  B: 1\n}\n");
    // clear() empties a node but leaves it in its parent with its tag, unlike remove().
    node.find(KtStr("A"))->clear();
    EXPECT_TRUE(node.find(KtStr("A"))->children().empty());
    EXPECT_STREQ(node.find(KtStr("A"))->tag().chars(), "A");
}

TEST(KtTagNode, SetSubtreeCopiesBlocks) {
    KtTagNode source = readTree("S {\n  X: 1\n  Y: 2\n}\n");
    KtTagNode target;
    // Only the content of S is copied; the node takes its tag from the path, here U.
    target.setSubtree(KtStr("T.U"), *source.find(KtStr("S")));
    EXPECT_EQ(written(target), "T {\n  U {\n    X: 1\n    Y: 2\n  }\n}\n");
    KtTagNode value = readTree("V: 3\n");
    // A source with a value replaces the block, so the children X and Y disappear.
    target.setSubtree(KtStr("T.U"), *value.find(KtStr("V")));
    EXPECT_EQ(written(target), "T {\n  U: 3\n}\n");
    // The source may be part of the target tree itself.
    target.setSubtree(KtStr("COPY"), *target.find(KtStr("T")));
    EXPECT_EQ(written(target), "T {\n  U: 3\n}\nCOPY {\n  U: 3\n}\n");
}

TEST(KtTagNode, EqualityIsDeepAndOrdered) {
    KtTagNode a = readTree("A: 1\nB: 2\n");
    KtTagNode b = readTree("B: 2\nA: 1\n");
    KtTagNode c(a);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == c);
    c.setValue(KtStr("B"), KtStr("3"));
    EXPECT_FALSE(a == c);
    EXPECT_STREQ(a.find(KtStr("B"))->value().chars(), "2"); // the copy is deep
    KtTagNode d;
    d = a;
    EXPECT_TRUE(d == a);
    // A block A holding an X and an entry A whose value is the text X must not be taken as equal.
    KtTagNode e = readTree("A {\n  X: 1\n}\n");
    KtTagNode f;
    f.setValue(KtStr("A"), KtStr("X"));
    EXPECT_FALSE(e == f);
}

TEST(KtTagNode, ValuesSurviveTheRoundTrip) {
    // Not every value comes back exactly. Empty lines inside a value collapse into one break and
    // breaks at its edges are lost, but a backslash at the end of a line survives without being
    // mistaken for a continuation mark.
    struct Case {
        const char* value;
        const char* readBack;
    } cases[] = {
        {"ends in \\", "ends in \\"}, {"two\nlines", "two\nlines"}, {"gap\n\nbelow", "gap\nbelow"},
        {"\nedges\n", "edges"},       {"a \\\nb", "a \\\nb"},
    };
    for (const Case& c : cases) {
        KtTagNode root;
        root.setValue(KtStr("V"), KtStr(c.value));
        const std::string text = written(root);
        KtTagNode back = readTree(text.c_str());
        ASSERT_TRUE(back.find(KtStr("V")) != nullptr) << text;
        EXPECT_STREQ(back.find(KtStr("V"))->value().chars(), c.readBack) << text;
    }
    EXPECT_EQ(takeJoinedMessages(), "");
}

TEST(KtTagWriter, WritesEntriesAndBlocks) {
    std::ostringstream os;
    KtTagWriter w(os);
    // The writer does put out an entry without a value, although the tree reader would drop it.
    w.writeValue(KtStr("EMPTY"), "");
    w.writeValue(KtStr("LINES"), "one\n\ntwo\n");
    w.beginBlock(KtStr("BLOCK"));
    w.writeQuoted(KtStr("Q"), "say \"hi\" \\ bye");
    // The flag decides about the 0x prefix; 255 without it is written as ff.
    w.writeHex(KtStr("H"), 0xBEEFul, true);
    w.writeHex(KtStr("H"), 255ul, false);
    // Each line of the text is indented to the block's level and the empty line is left out.
    w.writeBlock(KtStr("INNER"), KtStr("x: 1\n\ny: 2"));
    w.endBlock();
    w.writeLines(KtStr());
    os << 42 << "\n"; // the integer base is back to decimal
    EXPECT_EQ(os.str(), "EMPTY: \nLINES: one\\\ntwo\nBLOCK {\n  Q: \"say \\\"hi\\\" \\\\ bye\"\n"
                        "  H: 0xbeef\n  H: ff\n  INNER {\n    x: 1\n    y: 2\n  }\n}\n42\n");

    // The quoted text reads back unchanged.
    std::ostringstream q;
    KtTagWriter::writeQuotedText(q, "a\"b\\c\\\"");
    KtStr text(q.str().c_str()), out;
    ASSERT_TRUE(text.readQuoted(&out, &KtDefaultMessageList));
    EXPECT_STREQ(out.chars(), "a\"b\\c\\\"");

    std::ostringstream bad;
    // A null tag writes no entry but marks the stream as bad, so the caller can find the error
    // there.
    KtTagWriter nullTag(bad);
    nullTag.writeValue(KtStr(), "x");
    EXPECT_TRUE(bad.bad());
}

TEST(KtTagWriter, PathsInsideTheDataDirectoryAreAbbreviated) {
    // The directory is replaced by the variable's name only at the front of paths that lie inside
    // it. A null path still writes its tag, with an empty value.
    setenv("TOVAK_DATA_DIR", "/work/space/default", 1);
    std::ostringstream os;
    KtTagWriter w(os);
    w.writePath(KtStr("FILE"), KtStr("/work/space/default/probspec/a.psp"));
    w.writePath(KtStr("FILE"), KtStr("/elsewhere/b.psp"));
    w.writePath(KtStr("FILE"), KtStr());
    unsetenv("TOVAK_DATA_DIR");
    EXPECT_EQ(os.str(), "FILE: $TOVAK_DATA_DIR/probspec/a.psp\nFILE: /elsewhere/b.psp\nFILE: \n");
}

TEST(KtTagWriter, TangentLines) {
    std::ostringstream os;
    KtTagWriter w(os, KtStr("  "));
    // Only type 2 writes a VALUE line, so the 9 passed with the other types does not appear. Type
    // 7 writes nothing at all, and type 0 ends the process.
    w.writeTangent(1, 9);
    w.writeTangent(3, 9);
    w.writeTangent(4, 9);
    w.writeTangent(2, 0.5f);
    w.writeTangent(7, 9);
    EXPECT_EQ(os.str(), "  TYPE: spline\n  TYPE: flat\n  TYPE: linear\n  TYPE: fixed\n"
                        "  VALUE: 0.5\n");
    EXPECT_DEATH(w.writeTangent(0, 0), "");
}

} // namespace
