// The short-cut file: the saved layout byte for byte, save and load round trips, tags and
// modifier words in any case, functions a file adds, keys taken from other short-cuts, the
// header with its version rule and second id, every message of a bad file with the table left
// unchanged, and saves that fail without touching the old file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <ostream>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwShortCut.h"
#include "widgets/KwShortCutFile.h"
#include "widgets/testsupport/KwShortCutTestSupport.h"

namespace {

// Writes short-cut files into a scratch directory, saves and loads them, and then looks at three
// things: the table, the messages and the bytes on disk. The table, the message list and the
// second file id are shared by the whole process, so the fixture resets them before and after each
// test and registers the same three functions. Most load tests write a text, load it and inspect a
// copy of the table. Faulty texts sit in a list that one parameterised test runs through,
// comparing the table before and after to show that a load takes effect as a whole or not at all.
const int S = KwShiftModifier, C = KwControlModifier, A = KwAltModifier;
// The two lines are 19 and 6 bytes long with their line feeds, 25 together, which is the length
// savingMakesTheParentDirectory cuts from a saved file.
const char* const header = "Kyn Short Cut File\nv1.00\n";

// Each test starts from an empty table with every switch off.
void clearTable() {
    kwtest::clearShortCutTable();
}

// Returns a copy, so a snapshot taken before a load stays as it was while the table changes. The
// entries come in the order they were registered, which tests rely on when they take index 0 for
// "Open" and 1 for "Plain".
std::vector<KwShortCut> table() {
    KtDArray<KwShortCut> all;
    KwGetShortCuts(all);
    return std::vector<KwShortCut>(all.items(), all.items() + all.count());
}

// The result points into the vector passed in, so that vector has to be kept in a variable for as
// long as the pointer is used. A name that is not there gives null.
const KwShortCut* find(const std::vector<KwShortCut>& all, const char* name) {
    for (const KwShortCut& s : all)
        if (s.functionName == name)
            return &s;
    return nullptr;
}

struct ShortCutFile : ::testing::Test {
    // The three entries cover a key with a modifier, a key alone and no key at all. Their order
    // matters to the saved layout and to the tests that use indexes.
    void SetUp() override {
        clearTable();
        KtDefaultMessageList.clear();
        KwSetShortCutFileId(KtStr(""));
        KwAddShortCut("Open", XK_O, C);
        KwAddShortCut("Plain", XK_F1, 0);
        KwAddShortCutFunction("Nothing");
    }
    // The shared state is cleared here too, so that other tests in the same program do not inherit
    // these short-cuts, messages or the second id.
    void TearDown() override {
        clearTable();
        KtDefaultMessageList.clear();
        KwSetShortCutFileId(KtStr(""));
    }
    // Returns the path for the load call that follows. A failed write is reported with EXPECT
    // because ASSERT needs a function that returns nothing. Writing again under the same name
    // replaces the earlier text.
    std::string write(const std::string& text, const char* name = "keys.cut") {
        std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::writeWhole(path, text));
        return path;
    }
    // GoogleTest builds a new fixture object for each test, so each one gets its own directory
    // object and the fixed file names do not collide.
    ScratchDir dir;
};

TEST_F(ShortCutFile, savesTheLayoutByteForByte) {
    // With the fixture's entries, these three cover the forms of a block. No modifier writes no
    // line, a single one writes a MODIFIER line, and two or more write a MODIFIERS section in the
    // order Shift, Control, Alt. Quotes and backslashes get a backslash in front, in function
    // names and in key names alike.
    KwAddShortCut("Two \"quoted\" \\ words", XK_KP_Add, S | A);
    KwAddShortCut("All", XK_backslash, S | C | A);
    KwAddShortCut("Quote key", XK_quotedbl, S);
    std::string path = dir.file("saved.cut");
    ASSERT_TRUE(KwSaveShortCuts(path.c_str())) << testsupport::messages();
    EXPECT_EQ(testsupport::readWhole(path),
              std::string(header) +
                  "SHORT_CUT {\n"
                  "  FUNCTION: \"Open\"\n"
                  "  KEY: \"O\"\n"
                  "  MODIFIER: \"Control\"\n"
                  "}\n"
                  "SHORT_CUT {\n"
                  "  FUNCTION: \"Plain\"\n"
                  "  KEY: \"F1\"\n"
                  "}\n"
                  "SHORT_CUT {\n"
                  "  FUNCTION: \"Nothing\"\n"
                  "}\n"
                  "SHORT_CUT {\n"
                  "  FUNCTION: \"Two \\\"quoted\\\" \\\\ words\"\n"
                  "  KEY: \"Keypad +\"\n"
                  "  MODIFIERS {\n"
                  "    KEY: \"Shift\"\n"
                  "    KEY: \"Alt\"\n"
                  "  }\n"
                  "}\n"
                  "SHORT_CUT {\n"
                  "  FUNCTION: \"All\"\n"
                  "  KEY: \"\\\\\"\n"
                  "  MODIFIERS {\n"
                  "    KEY: \"Shift\"\n"
                  "    KEY: \"Control\"\n"
                  "    KEY: \"Alt\"\n"
                  "  }\n"
                  "}\n"
                  "SHORT_CUT {\n"
                  "  FUNCTION: \"Quote key\"\n"
                  "  KEY: \"\\\"\"\n"
                  "  MODIFIER: \"Shift\"\n"
                  "}\n");
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

// Every key of the table (but the one whose display name another key has first) and every
// capital letter, under names full of quotes and backslashes, reads back as it was saved.
TEST_F(ShortCutFile, aSavedTableLoadsBackUnchanged) {
    // The fixture's entries go first, because "Open" and "Plain" already hold keys that the loops
    // below hand out again.
    clearTable();
    std::vector<KeySym> keys;
    // The file stores a key by its display name, so of two keys sharing a name only the first can
    // come back from a load. That is why the other one is left out.
    for (int i = 0; i < KwKeyTableSize(); ++i)
        if (KwKeyTable()[i].keysym != XK_ISO_Left_Tab)
            keys.push_back(KwKeyTable()[i].keysym);
    for (KeySym k = XK_A; k <= XK_Z; ++k)
        keys.push_back(k);
    const char* const pieces[] = {"\"", "\\", "\\\"", "\"\\", "\\\\", " x ", "{y", "}", "#"};
    for (size_t i = 0; i < keys.size(); ++i) {
        // The number keeps the names distinct, and the two indexes walk through the ordered pairs
        // of pieces: i = 10 gives pieces[1] twice, so the name is f10 and two backslashes. Pairs
        // matter because an escape may go wrong only where two special characters meet.
        std::string name = "f" + std::to_string(i) + pieces[i % 9] + pieces[(i / 9) % 9];
        // The low three bits of i choose the modifiers, so all eight combinations take turns: i =
        // 5 has bits 1 and 4 and gives Shift with Alt.
        KwAddShortCut(name.c_str(), keys[i], (i % 8 & 1 ? S : 0) | (i % 8 & 2 ? C : 0) |
                                                  (i % 8 & 4 ? A : 0));
    }
    KwAddExtraShortCutFunction("extra without key");
    std::vector<KwShortCut> before = table();
    std::string path = dir.file("all.cut");
    ASSERT_TRUE(KwSaveShortCuts(path.c_str())) << testsupport::messages();
    // Taking the keys away first makes the load do the work; otherwise a load that did nothing
    // would pass the comparison.
    for (const KwShortCut& s : before)
        KwClearShortCutKey(s.functionName.chars());
    ASSERT_TRUE(KwLoadShortCuts(path.c_str())) << testsupport::messages();
    std::vector<KwShortCut> after = table();
    // This has to stop the test on a mismatch, since the loop below indexes both vectors by the
    // size of the first.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(after[i] == before[i]) << before[i].functionName.chars();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

TEST_F(ShortCutFile, readsTagsAndModifierWordsInAnyCase) {
    std::string path = write(std::string(header) +
                             "short_cut {\n  function: \"Open\"\n  Key: \"F2\"\n"
                             "  modifiers {\n    key: \"shift\"\n    KEY: \"CONTROL\"\n  }\n}\n"
                             "Short_Cut {\n  Function: \"Plain\"\n  KEY: \"Escape\"\n"
                             "  modifier: \"aLT\"\n}\n");
    ASSERT_TRUE(KwLoadShortCuts(path.c_str())) << testsupport::messages();
    std::vector<KwShortCut> all = table();
    // Both the tags and the modifier words are in mixed case here, while the function names are
    // written exactly as registered.
    EXPECT_EQ(all[0].key, KeySym(XK_F2));
    EXPECT_EQ(all[0].modifiers, S | C);
    EXPECT_EQ(all[0].defaultKey, KeySym(XK_O)); // the defaults stay
    EXPECT_EQ(all[1].key, KeySym(XK_Escape));
    EXPECT_EQ(all[1].modifiers, A);
}

TEST_F(ShortCutFile, anUnknownFunctionIsAddedAndTakesTheKeyOfAnother) {
    // Control+E is taken on purpose, so that the block for "New" has a short-cut to take it from.
    KwAddShortCut("Export", XK_E, C);
    // A lower-case letter keeps its code, and still takes the key of the upper-case one.
    std::string path = write(std::string(header) +
                             "SHORT_CUT {\n  FUNCTION: \"New\"\n  KEY: \"e\"\n"
                             "  MODIFIER: \"Control\"\n}\n"
                             "SHORT_CUT {\n  FUNCTION: \"Plain\"\n}\n"
                             "SHORT_CUT {\n  FUNCTION: \"Nothing\"\n  KEY: \"Left Alt\"\n}\n");
    ASSERT_TRUE(KwLoadShortCuts(path.c_str())) << testsupport::messages();
    std::vector<KwShortCut> all = table();
    const KwShortCut* added = find(all, "New");
    ASSERT_NE(added, nullptr);
    // A function that comes from a file is not built in and has no default key, although it holds
    // a key now.
    EXPECT_FALSE(added->builtIn);
    EXPECT_TRUE(added->defaultNone);
    EXPECT_FALSE(added->none);
    EXPECT_EQ(added->key, KeySym(XK_e));
    EXPECT_EQ(added->modifiers, C);
    // The loser is left with no key and its modifiers are reset to 0, so no stray Control remains
    // on an entry without a key.
    EXPECT_TRUE(find(all, "Export")->none);
    EXPECT_EQ(find(all, "Export")->modifiers, 0);
    // A block without KEY takes the key away.
    EXPECT_TRUE(find(all, "Plain")->none);
    // A modifier key may be a short-cut's key, and shows without stopping the program.
    EXPECT_EQ(find(all, "Nothing")->key, KeySym(XK_Alt_L));
    // The seven letters of the name and 45 blanks put the key's name after 52 characters.
    EXPECT_STREQ(KwShortCutListText(*find(all, "Nothing")).chars(),
                 (std::string("Nothing") + std::string(45, ' ') + "Left Alt").c_str());
}

TEST_F(ShortCutFile, aBlockOfAnOldNameChangesItsAlias) {
    KwAddShortCutAlias("OldOpen", "Open");
    KwAddShortCutAlias("OldOpen", "Plain"); // the old name has its alias already
    std::string path =
        write(std::string(header) + "SHORT_CUT {\n  FUNCTION: \"OldOpen\"\n  KEY: \"F3\"\n}\n");
    ASSERT_TRUE(KwLoadShortCuts(path.c_str())) << testsupport::messages();
    std::vector<KwShortCut> all = table();
    // The block names OldOpen, yet the entry for "Open" changes. It also loses its Control,
    // because the block gives no modifier.
    EXPECT_EQ(find(all, "Open")->key, KeySym(XK_F3));
    EXPECT_EQ(find(all, "Open")->modifiers, 0);
    // Had the second alias replaced the first, F3 would have landed here.
    EXPECT_EQ(find(all, "Plain")->key, KeySym(XK_F1));
    // The old name is only a way to reach the entry and does not become an entry itself.
    EXPECT_EQ(find(all, "OldOpen"), nullptr);
}

TEST_F(ShortCutFile, acceptsTheSameWholeVersionAndTheSecondId) {
    const std::string block = "SHORT_CUT {\n  FUNCTION: \"Open\"\n  KEY: \"F4\"\n}\n";
    // The id line may go on after the id, and 1.50 passes against the program's 1.00 because the
    // whole numbers agree. The NewerVersion case below shows 2.00 refused.
    std::string path = write("Kyn Short Cut File and more\nv1.50\n" + block);
    EXPECT_TRUE(KwIsShortCutFile(path.c_str()));
    ASSERT_TRUE(KwLoadShortCuts(path.c_str())) << testsupport::messages();
    EXPECT_EQ(table()[0].key, KeySym(XK_F4));

    // Once a second id is set, files with either id load, but a save writes the second one.
    KwSetShortCutFileId(KtStr("My Keys"));
    path = write("My Keys\nv1.00\n" + block);
    EXPECT_TRUE(KwIsShortCutFile(path.c_str()));
    EXPECT_TRUE(KwLoadShortCuts(path.c_str())) << testsupport::messages();
    path = write("Kyn Short Cut File\nv1.00\n" + block);
    EXPECT_TRUE(KwLoadShortCuts(path.c_str())) << testsupport::messages();
    std::string saved = dir.file("mine.cut");
    ASSERT_TRUE(KwSaveShortCuts(saved.c_str()));
    EXPECT_EQ(testsupport::readWhole(saved).substr(0, 14), "My Keys\nv1.00\n");

    path = write("Your Keys\nv1.00\n" + block);
    EXPECT_FALSE(KwIsShortCutFile(path.c_str()));
    EXPECT_FALSE(KwLoadShortCuts(path.c_str()));
    // The list holds the messages of the load alone, so the check by KwIsShortCutFile just before
    // it left none. The message about validity names the second id, not the built-in one.
    EXPECT_EQ(takeInOrder(), (std::vector<std::string>{
                                 "Invalid datafile header id.", "Unable to validate datafile header.",
                                 "Not a valid My Keys.", "Unable to read \"" + path + "\"."}));
    EXPECT_FALSE(KwIsShortCutFile(dir.file("missing.cut").c_str()));
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
}

// One faulty text with the messages its load must leave. The label serves as the test's name, so
// it has to be unique and made of characters GoogleTest allows there.
struct BadFileCase {
    const char* label;
    std::string text;
    // Oldest first, before "Unable to read ..."; "@" stands for the file's path.
    std::vector<std::string> messages;
};

// GoogleTest finds this by its name and parameter type and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.label;
}

// A first block that would change the table, then the fault.
const std::string goodBlock = "SHORT_CUT {\n  FUNCTION: \"Open\"\n  KEY: \"F9\"\n}\n"
                              "SHORT_CUT {\n  FUNCTION: \"Brand new\"\n  KEY: \"F1\"\n}\n";
// Ten lines in all: two of header and two blocks of four. These strings are built in the order
// they are written in the file, so header and goodBlock have to stay above this line, and this
// line above badFiles.
const std::string withHeader = std::string(header) + goodBlock;
// These two follow whatever message names the actual fault in the header.
const std::vector<std::string> headerFailed = {"Unable to validate datafile header.",
                                               "Not a valid Kyn Short Cut File."};

// The first list is taken by value, so appending to it leaves a shared constant such as
// headerFailed unchanged.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const BadFileCase badFiles[] = {
    {"Empty", "", plus({"Error reading file."}, headerFailed)},
    {"HeaderLineTooLong", "Kyn Short Cut File" + std::string(63, ' ') + "\nv1.00\n" + goodBlock,
     plus({"Error reading file."}, headerFailed)},
    {"OtherId", "Kyn Short Cut Fil\nv1.00\n" + goodBlock,
     plus({"Invalid datafile header id."}, headerFailed)},
    {"NoVersionLine", "Kyn Short Cut File\n",
     plus({"Unable to read datafile version number."}, headerFailed)},
    {"VersionNotANumber", "Kyn Short Cut File\nvx.00\n" + goodBlock,
     plus({"Unable to read datafile version number."}, headerFailed)},
    {"HugeVersion", "Kyn Short Cut File\nv1e999\n" + goodBlock,
     plus({"Unable to read datafile version number."}, headerFailed)},
    {"NewerVersion", "Kyn Short Cut File\nv2.00\n" + goodBlock,
     plus({"Unsupported datafile version 2.00.  Application uses version 1.00."}, headerFailed)},
    {"UnknownTopTag", withHeader + "SHORTCUT {\n  FUNCTION: \"a\"\n}\n",
     {"Invalid keyword \"SHORTCUT\"."}},
    {"FunctionNotQuoted", withHeader + "SHORT_CUT {\n  FUNCTION: Open\n}\n",
     {"Unable to read value for FUNCTION.", "Unable to read SHORT_CUT section."}},
    {"KeyQuoteNotClosed", withHeader + "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEY: \"F1\n}\n",
     {"Unable to read value for KEY.", "Unable to read SHORT_CUT section."}},
    {"KeyNamesNoKey", withHeader + "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEY: \"F13\"\n}\n",
     {"Invalid value for KEY in SHORT_CUT section.", "Unable to read SHORT_CUT section."}},
    {"KeyIsAnEventName", withHeader + "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEY: \"KP_Add\"\n}\n",
     {"Invalid value for KEY in SHORT_CUT section.", "Unable to read SHORT_CUT section."}},
    {"ModifierNotQuoted",
     withHeader + "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEY: \"F1\"\n  MODIFIER: Shift\n}\n",
     {"Unable to read value for MODIFIER.", "Unable to read SHORT_CUT section."}},
    {"UnknownModifier",
     withHeader + "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEY: \"F1\"\n  MODIFIER: \"Super\"\n}\n",
     {"Unknown modifier \"Super\".", "Unable to read MODIFIER.", "Unable to read SHORT_CUT section."}},
    {"OtherTagInModifiers",
     withHeader +
         "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEY: \"F1\"\n  MODIFIERS {\n    MOD: \"Shift\"\n  }\n}\n",
     {"Invalid keyword \"MOD\".", "Unable to read MODIFIERS section.",
      "Unable to read SHORT_CUT section."}},
    {"ModifiersKeyNotQuoted",
     withHeader +
         "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEY: \"F1\"\n  MODIFIERS {\n    KEY: Shift\n  }\n}\n",
     {"Unable to read value for KEY.", "Unable to read MODIFIERS section.",
      "Unable to read SHORT_CUT section."}},
    {"UnknownModifierInModifiers",
     withHeader +
         "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEY: \"F1\"\n  MODIFIERS {\n    KEY: \"Meta\"\n  }\n}\n",
     {"Unknown modifier \"Meta\".", "Unable to read MODIFIER.\n", "Unable to read MODIFIERS section.",
      "Unable to read SHORT_CUT section."}},
    {"UnknownTagInBlock", withHeader + "SHORT_CUT {\n  FUNCTION: \"a\"\n  KEYS: \"F1\"\n}\n",
     {"Invalid keyword \"KEYS\".", "Unable to read SHORT_CUT section."}},
    {"NoFunction", withHeader + "SHORT_CUT {\n  KEY: \"F1\"\n}\n",
     {"No FUNCTION specified in SHORT_CUT section.", "Unable to read SHORT_CUT section."}},
    {"EmptyFunction", withHeader + "SHORT_CUT {\n  FUNCTION: \"\"\n}\n",
     {"No FUNCTION specified in SHORT_CUT section.", "Unable to read SHORT_CUT section."}},
    {"BlockNotClosed", withHeader + "SHORT_CUT {\n  FUNCTION: \"a\"\n",
     {"Hit end of file without reading '}' for tag SHORT_CUT"}},
    // The reader turns a backslash before a line feed into a line break, which the writer cannot
    // write: the name is refused on its line (after the comment and the blank line), so that no
    // loaded table fails to save.
    {"LineBreakInFunctionName",
     withHeader + "SHORT_CUT {\n  # a comment\n\n  FUNCTION: \"a\\\nb\"\n}\n",
     {"Line 14 of \"@\" names a short cut function that cannot be saved: it holds a line break.",
      "Unable to read SHORT_CUT section."}},
    {"MisspelledTagInLastBlock",
     withHeader + "SHORT_CUT {\n  FUNCTION: \"Plain\"\n  KEY: \"F2\"\n}\n"
                  "SHORT_CUT {\n  FUNCTON: \"Plain\"\n}\n",
     {"Invalid keyword \"FUNCTON\".", "Unable to read SHORT_CUT section."}},
};

// Inheriting from the fixture gives each bad file the same fresh three-entry table.
class BadShortCutFile : public ShortCutFile, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadShortCutFile, reportsItsMessagesAndLeavesTheTableUnchanged) {
    std::vector<KwShortCut> before = table();
    std::string path = write(GetParam().text);
    EXPECT_FALSE(KwLoadShortCuts(path.c_str()));
    std::vector<std::string> expected = GetParam().messages;
    // The path is known only at run time, so it is put in here. One "@" per message is replaced,
    // and messages without one stay as they are.
    for (std::string& text : expected)
        if (size_t at = text.find('@'); at != std::string::npos)
            text.replace(at, 1, path);
    // The message naming the file closes the list in each case, which is why the table of cases
    // leaves it out.
    EXPECT_EQ(takeInOrder(), plus(expected, {"Unable to read \"" + path + "\"."}));
    std::vector<KwShortCut> after = table();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(after[i] == before[i]) << before[i].functionName.chars();
}

INSTANTIATE_TEST_SUITE_P(Files, BadShortCutFile, ::testing::ValuesIn(badFiles),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                             // The label ends the test's full name, so a single case can be picked
                             // with a filter.
                             return std::string(info.param.label);
                         });

// The fuzzer's input: a block whose quoted name holds a backslash and a line feed. It is
// refused with its line and changes nothing, and the table still saves and loads back.
TEST_F(ShortCutFile, aNameWithALineBreakIsRefusedAndTheTableStillSaves) {
    const std::string input = testsupport::readWhole(
        VANDRA_SOURCE_DIR "/widgets/fuzz/corpus/KwShortCutFileFuzz/line_break_in_name.cut");
    // Stopping here keeps an empty text from being tested in place of the intended one, since an
    // empty file fails with header messages instead.
    ASSERT_FALSE(input.empty());
    const std::vector<KwShortCut> before = table();
    const std::string path = write(input);
    EXPECT_FALSE(KwLoadShortCuts(path.c_str()));
    EXPECT_EQ(takeInOrder(),
              (std::vector<std::string>{"Line 4 of \"" + path +
                                            "\" names a short cut function that cannot be saved: "
                                            "it holds a line break.",
                                        "Unable to read SHORT_CUT section.",
                                        "Unable to read \"" + path + "\"."}));
    // Comparing the vectors covers their sizes as well as their entries.
    EXPECT_TRUE(table() == before);

    const std::string saved = dir.file("saved.cut");
    // The writer refuses a name with a line break, so this save would fail if the refused load had
    // left the name in the table.
    ASSERT_TRUE(KwSaveShortCuts(saved.c_str())) << testsupport::messages();
    ASSERT_TRUE(KwLoadShortCuts(saved.c_str())) << testsupport::messages();
    EXPECT_TRUE(table() == before);
}

// A named pipe or a device in the file's place is refused without waiting for a writer.
TEST_F(ShortCutFile, aSpecialFileIsRefusedUnread) {
    const std::string pipe = dir.file("pipe.cut");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer, and /dev/zero has no end. Should a
    // load hang, the alarm signal ends the program after 20 seconds instead of letting it wait
    // forever.
    alarm(20);
    for (const std::string& path : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(KwLoadShortCuts(path.c_str()));
        // Other messages may surround this one, so the joined text is searched rather than
        // compared.
        EXPECT_NE(takeJoinedMessages().find("File is not a regular file."), std::string::npos);
        EXPECT_FALSE(KwIsShortCutFile(path.c_str()));
        EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    }
    // The alarm belongs to the process, so a pending one would end the program during a later
    // test.
    alarm(0);
}

TEST_F(ShortCutFile, aFileThatCannotBeReadChangesNothing) {
    std::vector<KwShortCut> before = table();
    EXPECT_FALSE(KwLoadShortCuts(dir.file("missing.cut").c_str()));
    EXPECT_TRUE(KtDefaultMessageList.newestIsError());
    // Without this, the error of the first load could satisfy the check after the second.
    KtDefaultMessageList.clear();
    // Here the path exists but is a directory, so the failure comes from its kind and not from its
    // absence.
    EXPECT_FALSE(KwLoadShortCuts(dir.path().c_str()));
    EXPECT_TRUE(KtDefaultMessageList.newestIsError());
    EXPECT_EQ(table().size(), before.size());
}

TEST_F(ShortCutFile, savingMakesTheParentDirectory) {
    // Neither "sub" nor "deeper" exists yet, so more than one level has to be made.
    std::string path = dir.file("sub/deeper/keys.cut");
    ASSERT_TRUE(KwSaveShortCuts(path.c_str())) << testsupport::messages();
    EXPECT_EQ(testsupport::readWhole(path).substr(0, 25), header);
}

TEST_F(ShortCutFile, aFailedSaveLeavesTheOldFile) {
    std::string path = write("old contents\n");
    // The table accepts such a name; it is the save that turns it down.
    KwAddExtraShortCutFunction("Two\nlines");
    EXPECT_FALSE(KwSaveShortCuts(path.c_str()));
    EXPECT_EQ(takeInOrder(),
              (std::vector<std::string>{
                  "The short cut function name \"Two\nlines\" cannot be written: it holds a line break.",
                  "Unable to save \"" + path + "\"."}));
    EXPECT_EQ(testsupport::readWhole(path), "old contents\n");
    // The old file is the sole entry, so a failed save leaves no partial or temporary file next to
    // it.
    EXPECT_EQ(directoryEntries(dir.path()), (std::vector<std::string>{"keys.cut"}));

    // A key without a name would make the whole file unreadable.
    KwRemoveExtraShortCutFunction("Two\nlines");
    // The name with the line break is gone by now, so this key is the one fault left in the table.
    KwAddShortCut("Odd key", 0x100abcd, 0);
    EXPECT_FALSE(KwSaveShortCuts(path.c_str()));
    EXPECT_EQ(takeInOrder(),
              (std::vector<std::string>{
                  "The key of the short cut function \"Odd key\" has no name and cannot be written.",
                  "Unable to save \"" + path + "\"."}));
    EXPECT_EQ(testsupport::readWhole(path), "old contents\n");
    // The table can be saved again from here on, so the failures below come from the path alone.
    KwRemoveShortCutFunction("Odd key");

    // The parent cannot be made where a file stands.
    std::string blocked = dir.file("keys.cut/sub/keys.cut");
    EXPECT_FALSE(KwSaveShortCuts(blocked.c_str()));
    EXPECT_EQ(testsupport::newestText(),
              "Unable to create parent directory for file \"" + blocked + "\".");
    KtDefaultMessageList.clear();

    // A directory that cannot be written.
    std::string locked = dir.file("locked");
    // Mode 0500 lets the owner list and enter the directory but not create files in it, so the
    // check for an empty directory can still read it.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    // Permission bits do not hold back root, for whom the save could succeed, so the check is left
    // out there.
    if (geteuid() != 0) {
        EXPECT_FALSE(KwSaveShortCuts((locked + "/keys.cut").c_str()));
        EXPECT_TRUE(KtDefaultMessageList.newestIsError());
        EXPECT_TRUE(directoryEntries(locked).empty());
    }
}

} // namespace
