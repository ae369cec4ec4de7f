// KTX300's screens, headless: an item typed field by field, saved at the question and handed
// over to KTX110, then found by each of its subjects and references once the index
// maintenance ran; pages of text and of subjects; a wrong reference and a wrong tune line
// asked again with the reason, a right tune line saved; an item given up leaves the group as
// it was.
#include <cstdlib>

#include "addnew/add_program.h"
#include "lib/index_table.h"
#include "lib/record_formats.h"
#include "lib/scripture_refs.h"
#include "platform/files/record_file.h"
#include "tests/store/maintenance_fixture.h"

namespace lume::testing {
namespace {

class AddScreen : public MaintenanceTest {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        drives->setProgramDirectory(homePath());
        setenv("XDG_RUNTIME_DIR", homePath().c_str(), 1);
        filetest::writeScript(homePath() / "KTX110", "exit 0");
        filetest::writeScript(homePath() / "KTX000", "exit 0");
        b.GRNAM = "LORE";
        // The index floppy table as the menu program leaves it in the session.
        std::vector<IndexFloppyEntry> t = table();
        b.IXCNT = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            Int entry = static_cast<Int>(i + 1), vol = static_cast<Int>(t[i].volume);
            X4400(b, entry, t[i].name, vol, t[i].low, t[i].high, t[i].count1, t[i].count2);
            b.IXCNT = entry;
        }
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        MaintenanceTest::TearDown();
    }
    bool runProgram() {
        files->closeAll();
        try {
            ktx300::runSteps(b, s, ktx300::Step::StartUp);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    // Goes on with the form where a run that used up its script stopped.
    bool resumeForm() {
        try {
            ktx300::runSteps(b, s, ktx300::Step::Form);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    void field(const std::string& text) {
        console.type(text);
        console.press(key::Enter);
    }
    // Saved at the question, no other item: the hand-over follows.
    void saveAndLeave() {
        console.press(key::F(10));
        console.type("Y");          // the menu bar takes its letter at once
        console.press(key::Enter);  // the message box: where the item went
        console.type("N");
    }
    std::vector<SeenEntry> found(const Str& keyText) const {
        std::vector<SeenEntry> out;
        for (const SeenEntry& e : index())
            if (e.keyText == keyText) out.push_back(e);
        return out;
    }
    Str packed(const Str& typed) {
        Str p;
        EXPECT_EQ(parseReference(b, typed, p), 0);
        return p;
    }
    // The title record of the item, found after the maintenance by its main subject.
    SeenEntry bySubject(const Str& subject) const {
        const auto all = found(subjectKeyText(subject, K));
        return all.empty() ? SeenEntry{} : all.front();
    }

    ktx300::AddState s;
};

TEST_F(AddScreen, AnItemTypedAndSavedIsFoundByEachSubjectAndReferenceAfterKTX110) {
    field("kindness");
    field("hospitality");
    field("strangers");
    field("");
    field("heb 13:2");
    field("luke 6:35");
    field("");
    field("Entertaining angels");
    field("Be not forgetful to entertain strangers.");
    saveAndLeave();
    EXPECT_FALSE(runProgram());
    EXPECT_NE(row(1).find("Add New Items"), std::string::npos);
    EXPECT_NE(row(1).find("[LORE]"), std::string::npos);
    EXPECT_EQ(s.saved, 1);
    EXPECT_EQ(started(), "KTX110");

    ASSERT_TRUE(store::maintainIndex(b).problem.empty());
    const SeenEntry main = bySubject("KINDNESS");
    ASSERT_GT(main.title, 0);
    for (const Str& k : {subjectKeyText("HOSPITALITY", K), subjectKeyText("STRANGERS", K),
                         referenceKeyText(packed("HEB 13:2"), K), referenceKeyText(packed("LUKE 6:35"), K)}) {
        const auto e = found(k);
        ASSERT_FALSE(e.empty()) << k;
        bool ours = false;
        for (const SeenEntry& x : e) ours = ours || (x.title == main.title && x.textFloppy == main.textFloppy);
        EXPECT_TRUE(ours) << k;
    }
}

// A subject or a reference typed and then emptied with the clear key is not saved: the field
// does not give its old value back.
TEST_F(AddScreen, AFieldEmptiedWithTheClearKeyIsNotSaved) {
    field("kindness");
    field("hospitality");
    console.press(key::Up);  // back to the alternate subject just typed
    console.press("\x19");
    console.press(key::Enter);
    field("");
    field("");
    field("heb 13:2");
    console.press(key::Up);
    console.press("\x19");
    console.press(key::Enter);
    field("luke 6:35");
    field("");
    field("Entertaining angels");
    field("Be not forgetful to entertain strangers.");
    saveAndLeave();
    EXPECT_FALSE(runProgram());
    EXPECT_EQ(s.saved, 1);

    ASSERT_TRUE(store::maintainIndex(b).problem.empty());
    ASSERT_GT(bySubject("KINDNESS").title, 0);
    EXPECT_TRUE(found(subjectKeyText("HOSPITALITY", K)).empty());
    EXPECT_TRUE(found(referenceKeyText(packed("HEB 13:2"), K)).empty());
    EXPECT_FALSE(found(referenceKeyText(packed("LUKE 6:35"), K)).empty());
}

TEST_F(AddScreen, AnItemForWhichNoTextFloppyHasRoomGoesOnANewOne) {
    b.CFREAL4 = 100;  // bytes: every TEXT floppy of the fixture holds more
    field("kindness");
    for (int i = 0; i < 6; ++i) field("");
    field("A title");
    saveAndLeave();
    EXPECT_FALSE(runProgram());
    ASSERT_EQ(s.saved, 1);
    EXPECT_TRUE(s.last.newFloppy);
    EXPECT_EQ(s.last.textFloppy, 3);
    EXPECT_TRUE(fs::exists(file("TEXT.003")));
    ASSERT_TRUE(store::maintainIndex(b).problem.empty());
    EXPECT_EQ(bySubject("KINDNESS").textFloppy, 3);
}

TEST_F(AddScreen, AnItemWithoutATitleIsNotSavedAndTheReasonShown) {
    const auto before = filetest::readFile(file("KEYS.TMP"));
    field("kindness");
    console.press(key::F(10));
    console.type("Y");
    EXPECT_FALSE(runProgram());  // the reason waits in its message box
    EXPECT_TRUE(shows("The item needs a title."));
    EXPECT_EQ(s.saved, 0);
    EXPECT_EQ(filetest::readFile(file("KEYS.TMP")), before);
}

// The title field is as wide as the search program's Modify offers it (the text width less 4),
// so a title typed here is never cut by a later Modify.
TEST_F(AddScreen, TheTitleFieldHoldsTheTextWidthLessFour) {
    field("kindness");
    for (int i = 0; i < 6; ++i) field("");
    field(Str(40, 't'));
    field("A line.");
    saveAndLeave();
    EXPECT_FALSE(runProgram());
    ASSERT_EQ(s.saved, 1) << screen().text();
    EXPECT_EQ(ktx300::newItemOf(s.entry).title, Str(36, 't'));
}

TEST_F(AddScreen, ThePromptsNameTheKeysOfTheGroupsOwnKeyTable) {
    b.zkey[9] = "\x80\x43";  // action 10, the end of the form: F9
    field("kindness");
    EXPECT_FALSE(runProgram());
    EXPECT_TRUE(shows("Type an alternate subject; PgDn for three more")) << screen().text();
    for (int i = 0; i < 6; ++i) field("");
    EXPECT_FALSE(resumeForm());
    EXPECT_NE(row(25).find("Type the title of the item"), std::string::npos) << row(25);
    EXPECT_EQ(row(25).find("three more"), std::string::npos) << "nothing left of the longer prompt before it";
    field("A title");
    EXPECT_FALSE(resumeForm());
    EXPECT_TRUE(shows("Type the text; PgDn and PgUp turn the page; F9 when the item is complete")) << screen().text();
    EXPECT_NE(row(24).find("Enter: next field   Up: the one before   Ctrl-Y then Enter: clear"), std::string::npos)
        << row(24);
    console.press(key::F(9));
    console.type("Y");
    EXPECT_FALSE(resumeForm());
    EXPECT_EQ(s.saved, 1) << "F9 ends the form, as the prompt says";
}

TEST_F(AddScreen, AWrongReferenceIsAskedAgainWithTheReason) {
    field("kindness");
    field("");
    field("");
    field("");
    field("john 99:1");          // no such chapter
    console.press(key::Enter);   // the reason's message box
    field("john 3:16");          // the field again
    field("");
    field("");
    field("A title");
    console.press(key::F(10));
    console.type("N");  // not saved
    console.type("N");  // no other item
    EXPECT_FALSE(runProgram());
    ASSERT_FALSE(s.entry.references.empty());
    EXPECT_EQ(s.entry.references[0], packed("JOHN 3:16"));
    EXPECT_EQ(s.entry.referenceText[0], "JOHN 3:16");
    EXPECT_EQ(s.saved, 0);
    EXPECT_EQ(started(), "KTX000");  // nothing saved: back to the menu
}

TEST_F(AddScreen, PagesOfTextAndOfSubjectsGoIntoOneItem) {
    field("patience");
    field("a1");
    field("a2");
    console.type("a3");
    console.press(key::PgDn);  // three more subjects
    field("a4");
    field("");
    field("");
    field("");
    field("");
    field("");
    field("Waiting");
    for (int i = 1; i <= 30; ++i) field("Line " + std::to_string(i));  // Enter on the last line turns the page
    saveAndLeave();
    EXPECT_FALSE(runProgram());
    ASSERT_EQ(s.saved, 1);
    const store::NewItem it = ktx300::newItemOf(s.entry);
    EXPECT_EQ(it.alternates, (std::vector<Str>{"A1", "A2", "A3", "A4"}));
    ASSERT_EQ(it.lines.size(), 30u);
    EXPECT_EQ(it.lines[29], "Line 30");
    ASSERT_TRUE(store::maintainIndex(b).problem.empty());
    const SeenEntry main = bySubject("PATIENCE");
    EXPECT_EQ(main.title, s.last.title);
    EXPECT_FALSE(found(subjectKeyText("A4", K)).empty());
}

TEST_F(AddScreen, EscInASubjectOrReferenceFieldOpensThePickListOfTheIndexKeys) {
    field("kindness");
    console.type("GRA");
    console.press(key::Esc);   // the pick list from GRA
    console.idle(20);          // the list is drawn
    console.type("A");         // its first entry
    console.press(key::Enter); // the field, filled from the list
    field("");
    field("");
    console.type("JOHN");
    console.press(key::Esc);   // the references from JOHN
    console.idle(20);
    console.type("A");
    console.press(key::Enter);
    console.press(key::F(10));
    console.press(key::Esc);   // the save question left: back into the form
    EXPECT_FALSE(runProgram());
    ASSERT_FALSE(s.entry.alternates.empty());
    EXPECT_EQ(s.entry.alternates[0], "GRACE");
    ASSERT_FALSE(s.entry.references.empty());
    EXPECT_EQ(s.entry.references[0], packed("JOHN 3:16"));  // the only JOHN of the fixture
    EXPECT_EQ(s.entry.referenceText[0], "JOHN 3:16");
}

// The fixture's index is cut at M: a list from J runs from the first INDEX floppy into the
// second, and an entry of the second is chosen.
TEST_F(AddScreen, ThePickListRunsOnFromOneIndexFloppyIntoTheNext) {
    field("kindness");
    console.type("J");
    console.press(key::Esc);
    console.idle(20);
    EXPECT_FALSE(runProgram());
    EXPECT_EQ(text(6, 11, 9), "A. JOY   ");
    EXPECT_EQ(text(7, 11, 9), "B. MERCY ") << "the first key of the second INDEX floppy";
    EXPECT_EQ(text(12, 11, 9), "G. ZEAL  ");
    EXPECT_EQ(text(13, 11, 9), Str(9, ' ')) << "no reference key in a list of subjects";
    EXPECT_EQ(s.picks.indexFloppy, 2);
    s = {};
    field("kindness");
    console.type("J");
    console.press(key::Esc);
    console.idle(20);
    console.type("B");
    EXPECT_FALSE(runProgram());
    ASSERT_FALSE(s.entry.alternates.empty());
    EXPECT_EQ(s.entry.alternates[0], "MERCY");
}

// The INDEX floppy's diskette is asked for as the search asks for it; given up, the list is not
// opened and the field keeps what was typed.
TEST_F(AddScreen, ThePickListAsksForAMissingIndexDisketteAndGivingUpKeepsTheField) {
    drives->setDirectory('D', homePath() / "driveD");  // a diskette drive with no diskette in
    b.IXDR = "D:";
    field("kindness");
    console.type("GR");
    console.press(key::Esc);
    EXPECT_FALSE(runProgram());
    EXPECT_NE(row(25).find("[ Please insert INDEX floppy 1 in drive D:.  Press"), std::string::npos) << row(25);
    EXPECT_EQ(text(4, 73, 8), "Message ");
    s = {};
    b.IXDR = "D:";
    field("kindness");
    console.type("GR");
    console.press(key::Esc);
    console.press(key::PgUp);  // exit code 1: given up
    EXPECT_FALSE(runProgram());
    EXPECT_EQ(row(25).find("INDEX floppy"), std::string::npos) << row(25);
    EXPECT_EQ(text(6, 10, 3), "   ") << "no list drawn";
    ASSERT_FALSE(s.entry.alternates.empty());
    EXPECT_EQ(s.entry.alternates[0], "GR");
}

TEST(AddTuneLines, ALineIsJudgedByItsOwnFaultAsTheItemWillBeSaved) {
    struct Case {
        std::vector<Str> lines;
        std::size_t at;
        const char* reason;  // part of it; "" for none
    };
    const Case cases[] = {
        {{"~T120 MN O3 C D E"}, 0, ""},
        {{"~T120 MN O3 C D XQ"}, 0, "\"XQ\" is not music the player can play"},
        {{"~C D E"}, 0, "The first music line begins with the tune header"},
        {{"Some text", "~T120 MN O3 C"}, 1, "Music lines come before the text of the item, right after the title."},
        {{"", " ", "~T120 MN O3 C"}, 2, ""},        // blank lines before the first line are not saved
        {{"~T120 MN O3 C", "Text"}, 1, ""},
        {{"~C D E", "~F G"}, 1, ""},                // the fault is the first line's, asked there
        {{"Plain text"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[c.at]);
        const Str why = ktx300::tuneLineProblem(c.lines, c.at);
        if (*c.reason == '\0')
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST_F(AddScreen, AReasonLongerThanTheBoxIsShownWordForWord) {
    field("joy");
    for (int i = 0; i < 6; ++i) field("");
    field("Singing");
    field("~C D E");            // no tune header: a reason of three boxes
    console.press(key::Enter);  // past the first
    EXPECT_FALSE(runProgram());
    EXPECT_TRUE(shows("[ and the tempo, MN, ML or MS, and O and the octave,")) << screen().text();
}

TEST_F(AddScreen, AWrongTuneLineIsAskedAgainWithTheReasonAndAGoodOneSaved) {
    field("joy");
    for (int i = 0; i < 6; ++i) field("");
    field("Singing");
    field("~C D E");  // no tune header
    EXPECT_FALSE(runProgram());  // the reason waits in its message box
    EXPECT_TRUE(shows("The first music line begins with the tune header")) << screen().text();
    // On from the same form, without the rest of the reason's boxes: the line is read again.
    field("~T120 MN O3 C D XQ");  // now with a group the player would skip
    EXPECT_FALSE(resumeForm());
    EXPECT_TRUE(shows("\"XQ\" is not music the player can play")) << screen().text();
    EXPECT_EQ(s.saved, 0);
    field("~T120 MN O3 C D E");  // right
    field("Sing to the Lord a new song.");
    saveAndLeave();
    EXPECT_FALSE(resumeForm());
    ASSERT_EQ(s.saved, 1);
    EXPECT_EQ(ktx300::newItemOf(s.entry).lines,
              (std::vector<Str>{"~T120 MN O3 C D E", "Sing to the Lord a new song."}));

    // On disk the tune line follows the title, as typed.
    files->closeAll();
    RecordFile text;
    RecordOpenOptions o;
    o.access = RecordAccess::ReadOnly;
    o.create = false;
    const RecordWidths w = recordWidths(b);
    ASSERT_EQ(text.open(file("TEXT." + PadZero(s.last.textFloppy, 3)), textRecordLength(w), o), FileResult::Ok);
    const ChainWalk chain = walkTextLines(text, w, s.last.title);
    ASSERT_EQ(chain.problem, "");
    ASSERT_EQ(chain.records.size(), 3u);
    EXPECT_EQ(TrimRight(chain.records[0].record.text), "Singing");
    EXPECT_EQ(TrimRight(chain.records[1].record.text), "~T120 MN O3 C D E");
}

}  // namespace
}  // namespace lume::testing
