// Delete, Modify and Extend of the action menu, screen by screen. The writers are replaced by
// recorders: what matters here is what the screens do and what they hand over.
#include <gtest/gtest.h>

#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using testing::packRef;

// A script token, not a key. onRecord compares against it before it looks at the length; otherwise
// these six characters would be typed into the screen as text.
const std::string kIdle = "(idle)";

class RecordEdit : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        b.IXCAP = 1e9;  // no INDEX floppy needs splitting
        testing::FixtureItem it;
        it.subject = "LOVE";
        it.title = "Love";
        it.lines = {"Line one", "Line two"};
        // Two of the three subject fields and two of the three reference fields are filled, so the
        // form has a blank third field to land on. With LOVE these subjects also give the pick
        // list its order.
        it.alternates = {"CHARITY", "GRACE"};
        it.references = {packRef(43, 3, 16), packRef(62, 4, 8)};
        items = {it};
        record();
    }

    // The writers replaced by recorders that answer `answer`.
    void record() {
        // The lambdas read answer when they are called, so a test can set a refusal before
        // onRecord without installing the recorders again.
        s.writers.remove = [this](SharedBlock&, const store::ItemEdit& e, const store::OpenIndex&) {
            deleted.push_back(e);
            return answer;
        };
        s.writers.modify = [this](SharedBlock&, store::ItemEdit& e, const store::OpenIndex&) {
            // A copy is kept, so the checks see the edit as it was at the moment of the call,
            // whatever the screen does with its own object afterwards.
            modified.push_back(e);
            return answer;
        };
        s.writers.extend = [this](SharedBlock&, store::ItemEdit& e, const store::OpenIndex&) {
            extended.push_back(e);
            return answer;
        };
    }

    // A fresh run: the record on screen, then the keys, until they are used up.
    void onRecord(const std::vector<std::string>& keys) {
        files->closeAll();  // a run cut short keeps its files open, and the build replaces them
        s = {};
        record();
        deleted.clear();
        modified.clear();
        extended.clear();
        build();
        searchSubject("LOVE");
        for (const std::string& k : keys) {
            if (k == kIdle)
                console.idle(10);  // the pick list lists while no key is pressed
            else if (k.size() == 1 || k[0] == '\0')
                console.press(k);
            else
                console.type(k);
        }
        EXPECT_FALSE(run());
    }

    // The text at a place, or anywhere in the row when the column is 0.
    bool shows(int row, int col, const Str& what) {
        if (col == 0) return rowText(row).find(what) != std::string::npos;
        // The comparison covers exactly as many columns as the expected text has, so trailing
        // blanks count: "HOPE " proves that nothing is left of CHARITY behind the new value.
        return text(row, col, static_cast<int>(what.size())) == what;
    }

    // Every item of the action menu, however wide the gaps between them (one blank where the
    // items with Verses would not fit with two).
    bool fullMenu() {
        std::string bar;
        for (char c : rowText(24))
            if (c != ' ' || (!bar.empty() && bar.back() != ' ')) bar += c;
        return bar.find("Fwd Search Bkwd Search Print Delete Modify Extend ") != std::string::npos &&
               bar.find(" Quit") != std::string::npos;
    }
    bool criteriaScreen() { return rowText(25).find("Enter subject") != std::string::npos; }

    // Left at its default it stands for a successful write. A negative code with a message makes
    // the recorder refuse, though the call is still recorded.
    store::EditResult answer;
    std::vector<store::ItemEdit> deleted, modified, extended;
};

// ---------------------------------------------------------------- the questions

struct PromptCase {
    const char* what;
    std::vector<std::string> keys;  // from the record on screen
    // How many times each writer must have been called by the end of the script. Zero is as much a
    // check as one: a question answered with N or left by a key must not write.
    int deletes, modifies, extends;
    int row, col;                   // where to look afterwards
    const char* shown;
};

const std::string Down = key::Down, Up = key::Up, PgDn = key::PgDn, PgUp = key::PgUp, Esc = key::Esc,
                  Enter = key::Enter, F10 = key::F(10), Right = key::Right;

// GoogleTest finds this by argument lookup and names a failing case by its label; without it the
// parameter would be printed as raw bytes.
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.what; }

class Prompts : public RecordEdit, public ::testing::WithParamInterface<PromptCase> {};

// Plays one row of the table, then checks the three call counts and the place on the screen where
// the script must have ended. The whole row is printed on failure, because the expected text may
// stand elsewhere in it.
TEST_P(Prompts, AnswerAsTheirTableSays) {
    const PromptCase& c = GetParam();
    onRecord(c.keys);
    EXPECT_EQ(static_cast<int>(deleted.size()), c.deletes) << c.what;
    EXPECT_EQ(static_cast<int>(modified.size()), c.modifies) << c.what;
    EXPECT_EQ(static_cast<int>(extended.size()), c.extends) << c.what;
    EXPECT_TRUE(shows(c.row, c.col, c.shown)) << c.what << "\n" << rowText(c.row);
}

// Keys that take the first alternate subject as "HOPE" and end the Modify form.
std::vector<std::string> modifyHope() { return {"m", "HOPE", Enter, PgDn, PgDn, PgDn}; }
// The same for Extend: e opens the Extend-more menu, a picks the subjects, Enter takes HOPE and
// moves to field 2. The first Down goes to field 3, the second runs past the last field and so
// ends the form at its save question. In modifyHope the three PgDn go to the references, to the
// title and out of the form.
std::vector<std::string> extendHope() { return {"e", "a", "HOPE", Enter, Down, Down}; }
// Takes the keys by value and appends to that copy, so a base script can be extended differently
// in each table row.
std::vector<std::string> with(std::vector<std::string> keys, std::initializer_list<std::string> more) {
    keys.insert(keys.end(), more);
    return keys;
}

const char* const kSelection = "Selection: ";
const char* const kAsk = "Are you sure you want to delete this?";
// Forty blanks, compared from column 8 to column 47, show that a subject line is empty and not
// merely that its first letters changed.
const char* const kForty = "                                        ";

// Columns: label, keys, calls of remove, modify and extend, then row, column and text. In the
// labels exit 1 is PgUp, exit 2 Up, exit 3 Down and exit 4 PgDn. Row 4 holds the main subject, row
// 5 the first alternate, row 24 the menu or question. For example "modify N" types HOPE, declines,
// and must find CHARITY back in row 5 with no writer called. The same key can mean different
// things: PgDn at Modify's question goes to the menu, at Extend's it asks again.
INSTANTIATE_TEST_SUITE_P(
    Table, Prompts,
    ::testing::Values(
        // Delete's question.
        PromptCase{"delete Y", {"d", "y"}, 1, 0, 0, 24, 1, kSelection},
        PromptCase{"delete N", {"d", "n"}, 0, 0, 0, 4, 8, "LOVE"},
        PromptCase{"delete Esc", {"d", Esc}, 0, 0, 0, 4, 8, "LOVE"},
        PromptCase{"delete exit 4 asks again", {"d", PgDn}, 0, 0, 0, 24, 1, kAsk},
        PromptCase{"delete another letter asks again", {"d", "x"}, 0, 0, 0, 24, 1, kAsk},
        PromptCase{"delete exit 1 leaves the record", {"d", PgUp}, 0, 0, 0, 25, 0, "Enter subject"},
        // Modify's save question.
        PromptCase{"modify Y", with(modifyHope(), {"y"}), 0, 1, 0, 24, 1, kSelection},
        PromptCase{"modify N", with(modifyHope(), {"n"}), 0, 0, 0, 5, 8, "CHARITY"},
        PromptCase{"modify Esc", with(modifyHope(), {Esc}), 0, 0, 0, 5, 8, "CHARITY"},
        PromptCase{"modify exit 4", with(modifyHope(), {PgDn}), 0, 0, 0, 24, 1, kSelection},
        PromptCase{"modify exit 1 leaves the record", with(modifyHope(), {PgUp}), 0, 0, 0, 25, 0, "Enter subject"},
        // Extend's save question.
        PromptCase{"extend Y: the Extend-more menu again", with(extendHope(), {"y"}), 0, 0, 1, 24, 1, "Extend More: "},
        PromptCase{"extend N", with(extendHope(), {"n"}), 0, 0, 0, 24, 1, kSelection},
        PromptCase{"extend Esc", with(extendHope(), {Esc}), 0, 0, 0, 5, 8, "CHARITY"},
        PromptCase{"extend exit 4 asks again", with(extendHope(), {PgDn}), 0, 0, 0, 24, 1, "Save Changes?"},
        PromptCase{"extend exit 1 leaves the record", with(extendHope(), {PgUp}), 0, 0, 0, 25, 0, "Enter subject"},
        // The Extend-more menu.
        PromptCase{"extend-more Esc", {"e", Esc}, 0, 0, 0, 24, 1, "Extend More: "},
        PromptCase{"extend-more exit 4", {"e", PgDn}, 0, 0, 0, 24, 1, "Extend More: "},
        PromptCase{"extend-more N", {"e", "n"}, 0, 0, 0, 24, 1, kSelection},
        PromptCase{"extend-more exit 1 leaves the record", {"e", PgUp}, 0, 0, 0, 25, 0, "Enter subject"},
        PromptCase{"extend-more A empties the subjects", {"e", "a"}, 0, 0, 0, 5, 8, kForty}));

// ---------------------------------------------------------------- the edit form

struct FormCase {
    // Like PromptCase but without call counts: these scripts stop at or before the save question,
    // so no writer may be reached at all.
    const char* what;
    std::vector<std::string> keys;  // from the record on screen
    int row, col;
    const char* shown;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.what; }

class Form : public RecordEdit, public ::testing::WithParamInterface<FormCase> {};

// Most rows learn where a key led by typing there. With m, Down, Z, Enter the cursor goes from row
// 5 to row 6, so "Z" followed by blanks must stand in row 6 at column 8, where GRACE was. Rows
// about leaving the form look for the menu, the question or the criteria screen instead.
TEST_P(Form, MovesAsItsTableSays) {
    const FormCase& c = GetParam();
    onRecord(c.keys);
    EXPECT_TRUE(shows(c.row, c.col, c.shown)) << c.what << "\n" << rowText(c.row);
    // A writer called from a form move would mean that a change was saved without the user's yes.
    EXPECT_TRUE(modified.empty() && extended.empty()) << c.what;
}

// The field a key lands on is the one the next text goes into.
INSTANTIATE_TEST_SUITE_P(
    Table, Form,
    ::testing::Values(
        // Alternate subjects (rows 5 to 7, column 8).
        FormCase{"subject: exit 3 to the next", {"m", Down, "Z", Enter}, 6, 8, "Z    "},
        FormCase{"subject: exit 2 to the one before", {"m", Down, Up, "Z", Enter}, 5, 8, "Z    "},
        FormCase{"subject: Enter takes the value", {"m", "Z", Enter}, 5, 8, "Z      "},
        FormCase{"subject: exit 2 from the first leaves", {"m", Up}, 25, 0, "Enter subject"},
        FormCase{"subject: exit 4 to the first reference", {"m", PgDn, "GEN 1:1", Enter}, 5, 55, "GENESIS 1:1 "},
        FormCase{"subject: exit 1 leaves", {"m", Down, PgUp}, 25, 0, "Enter subject"},
        // References (rows 5 to 7, column 55).
        FormCase{"reference: exit 2 from the first to the third subject", {"m", PgDn, Up, "Z", Enter}, 7, 8, "Z "},
        FormCase{"reference: exit 4 to the title", {"m", PgDn, PgDn, "New", Enter}, 10, 0, "[New]"},
        FormCase{"reference: Enter takes and shows it", {"m", PgDn, "gen 3:16", Enter}, 5, 55, "GENESIS 3:16 "},
        FormCase{"reference: a wrong one is asked for again", {"m", PgDn, "GEN 51", Enter}, 25, 0, "There is no chapter 51 in GENESIS."},
        // Title (row 9, column 8; shown in the separator line).
        FormCase{"title: offered with its label", {"m", PgDn, PgDn}, 9, 1, "Title: Love"},
        FormCase{"title: exit 2 to the third reference", {"m", PgDn, PgDn, Up, "GEN 2:1", Enter}, 7, 55, "GENESIS 2:1"},
        FormCase{"title: exit 3 to line 1", {"m", PgDn, PgDn, Down, "Z", Enter}, 11, 11, "Z "},
        FormCase{"title: Esc to line 1, the title kept", {"m", PgDn, PgDn, "New", Esc}, 10, 0, "[Love]"},
        FormCase{"title: exit 4 with nothing changed: the menu", {"m", PgDn, PgDn, PgDn}, 24, 1, kSelection},
        // Text lines (rows 11 to 22, column 11).
        FormCase{"line: exit 2 from line 1 to the title", {"m", PgDn, PgDn, Down, Up}, 9, 1, "Title:"},
        FormCase{"line: exit 2 to the line before", {"m", PgDn, PgDn, Down, Down, Up, "Z", Enter}, 11, 11, "Z "},
        FormCase{"line: Enter takes it", {"m", PgDn, PgDn, Down, "Z", Enter}, 11, 11, "Z       "},
        FormCase{"line: Esc with a change asks to save", {"m", PgDn, PgDn, Down, "Z", Enter, Esc}, 24, 1, "Save Changes?"},
        FormCase{"line: exit 4 ends the form", {"m", PgDn, PgDn, Down, "Z", Enter, PgDn}, 24, 1, "Save Changes?"},
        FormCase{"line: exit 1 leaves", {"m", PgDn, PgDn, Down, PgUp}, 25, 0, "Enter subject"},
        // Extend: one group only.
        FormCase{"extend subject: exit 2 from the first leaves", {"e", "a", Up}, 25, 0, "Enter subject"},
        FormCase{"extend subject: exit 4 with nothing typed: the menu", {"e", "a", PgDn}, 24, 1, kSelection},
        FormCase{"extend subject: the last field ends it", {"e", "a", "Z", Enter, Down, Down}, 24, 1, "Save Changes?"},
        FormCase{"extend reference: exit 2 from the first leaves", {"e", "s", Up}, 25, 0, "Enter subject"},
        FormCase{"extend reference: exit 4 ends it", {"e", "s", "GEN 1:1", Enter, PgDn}, 24, 1, "Save Changes?"},
        FormCase{"extend text: exit 2 from line 1 leaves", {"e", "t", Up}, 25, 0, "Enter subject"},
        FormCase{"extend text: Esc back to the menu unasked", {"e", "t", "Z", Enter, Esc}, 24, 1, kSelection},
        FormCase{"extend text: the window emptied first", {"e", "t"}, 12, 11, "        "}));

// The message rows say what the keys do in the field being read, in the group's own key names.
TEST_F(RecordEdit, TheMessageRowsNameTheKeysOfTheFieldInTheGroupsOwnKeyNames) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        const char* row25;
    };
    const std::vector<Case> cases = {
        {"modify subject", {"m"}, "PgDn: on to the references   Esc: the list of subjects"},
        {"modify reference", {"m", PgDn}, "PgDn: on to the text   Esc: the list of references"},
        {"modify title", {"m", PgDn, PgDn}, "PgDn: done   Esc: the title as it was, on to the text"},
        {"modify line", {"m", PgDn, PgDn, Down}, "PgDn or Esc: done"},
        {"extend subject", {"e", "a"}, "PgDn: done   Esc: the list of subjects"},
        {"extend reference", {"e", "s"}, "PgDn: done   Esc: the list of references"},
        {"extend line", {"e", "t"}, "PgDn: done   Esc: back, nothing added"},
    };
    for (const Case& c : cases) {
        onRecord(c.keys);
        EXPECT_TRUE(shows(24, 0, "Enter: next field   Down, Up: move, keeping the old   Ctrl-Y then Enter: clear"))
            << c.what << "\n" << rowText(24);
        EXPECT_TRUE(shows(25, 0, c.row25)) << c.what << "\n" << rowText(25);
    }
    b.zkey[8] = "\x80\x43\x80\x51";  // action 9: F9 first, PgDn too (the search is started with it)
    b.zkey[10] = "\x05";      // action 11: Ctrl-E
    onRecord({"m"});
    EXPECT_TRUE(shows(24, 0, "Ctrl-E then Enter: clear")) << rowText(24);
    EXPECT_TRUE(shows(25, 0, "F9: on to the references")) << rowText(25);
}

// ---------------------------------------------------------------- Delete

TEST_F(RecordEdit, DeleteHandsTheItemOverAndLeavesTheAreaBlankWithThreeItems) {
    onRecord({"d", "y"});
    ASSERT_EQ(deleted.size(), 1u);
    // These are record numbers in the TEXT floppy. With the header as record 1, the item has its
    // title at 2, its two lines at 3 and 4, the alternates at 5 and the references at 6, so title,
    // firstAlternate and firstReference must be 2, 5 and 6.
    EXPECT_EQ(deleted[0].title, built[0].title);
    EXPECT_EQ(deleted[0].firstAlternate, built[0].firstAlternate);
    EXPECT_EQ(deleted[0].firstReference, built[0].firstReference);
    EXPECT_EQ(deleted[0].textFloppy, 1);
    EXPECT_EQ(text(4, 8, 40), Str(40, ' '));
    EXPECT_EQ(text(5, 8, 40), Str(40, ' '));
    EXPECT_EQ(text(5, 55, 25), Str(25, ' '));
    EXPECT_EQ(text(11, 11, 60), Str(60, ' '));
    // The commands that need a record are gone from the menu; the two searches and Quit remain.
    EXPECT_NE(rowText(24).find("Fwd Search  Bkwd Search  Quit"), std::string::npos);
    EXPECT_EQ(rowText(24).find("Print"), std::string::npos);
    EXPECT_NE(rowText(10).find("[Information]"), std::string::npos) << "no title of an item that is gone";
    EXPECT_TRUE(s.saving) << "the maintenance program tidies up after a deletion";
}

TEST_F(RecordEdit, AfterADeletionBothSearchesGoOn) {
    // Copies are taken before items[0] is changed, so the three items differ in subject and title
    // but share their lines, alternates and references.
    testing::FixtureItem a = items[0], c = items[0];
    a.subject = "LOVE A";
    a.title = "A";
    c.subject = "LOVE C";
    c.title = "C";
    items[0].subject = "LOVE B";
    items[0].title = "B";
    items = {a, items[0], c};
    // The search stops at LOVE A, f moves to LOVE B, d and y delete it, and the last key must
    // reach the neighbour. The recorder leaves the files as they were, so LOVE B is still on disk
    // and in the index; the search has to step past it from its own position.
    onRecord({"f", "d", "y", "f"});
    EXPECT_EQ(text(4, 8, 6), "LOVE C") << "Fwd Search after the deletion";
    EXPECT_TRUE(fullMenu());
    onRecord({"f", "d", "y", "b"});
    EXPECT_EQ(text(4, 8, 6), "LOVE A") << "Bkwd Search after the deletion";
    EXPECT_TRUE(fullMenu());
}

TEST_F(RecordEdit, ARefusalIsShownAndChangesNothing) {
    answer = {-1, "The library is in use by another program.", ""};
    onRecord({"d", "y"});
    EXPECT_TRUE(shows(25, 0, "The library is in use by another program."));
    onRecord({"d", "y", Enter});
    EXPECT_EQ(text(4, 8, 4), "LOVE");
    EXPECT_TRUE(fullMenu());

    onRecord(with(modifyHope(), {"y", Enter}));
    EXPECT_EQ(modified.size(), 1u);
    EXPECT_FALSE(s.saving);
    EXPECT_EQ(text(5, 8, 8), "CHARITY ") << "the record as it is stored";
    EXPECT_TRUE(fullMenu());
}

// ---------------------------------------------------------------- Modify

TEST_F(RecordEdit, ModifyHandsOverTheValuesAndTheValuesBefore) {
    onRecord(with(modifyHope(), {"y"}));
    ASSERT_EQ(modified.size(), 1u);
    const store::ItemEdit& e = modified[0];
    EXPECT_EQ(e.operation, store::EditOperation::Modify);
    // Fields count from 1 in alternates and references, as they do in the text lines; lines[0] is
    // the title.
    EXPECT_EQ(e.alternates[1], "HOPE");
    // The value before comes from the record, where it is padded to the subject width, so it is
    // trimmed before the comparison.
    EXPECT_EQ(TrimRight(e.alternatesBefore[1]), "CHARITY");
    EXPECT_EQ(e.alternateFloppy[1], 1);
    EXPECT_TRUE(e.alternatesChanged);
    EXPECT_FALSE(e.referencesChanged) << "the references were passed with exit code 4";
    EXPECT_FALSE(e.textChanged);
    // The record that holds the alternates, number 5 here, which is where a change of subject has
    // to be written.
    EXPECT_EQ(e.alternateBatch, built[0].firstAlternate);
    EXPECT_EQ(e.lastText, built[0].title + 2) << "the second line";
    EXPECT_EQ(e.pageStart, built[0].title) << "the first page: the writer starts at the title";
    EXPECT_TRUE(s.saving);
    // The files still say CHARITY, since the recorder writes nothing, so HOPE must come from the
    // values the form handed over.
    EXPECT_EQ(text(5, 8, 5), "HOPE ");
}

// Down leaves a field without taking what was typed; Enter is the key that takes it. HOPE is
// dropped, nothing counts as changed, and the last PgDn leads to the menu without a question.
TEST_F(RecordEdit, ExitCodeThreeKeepsTheOldValue) {
    onRecord({"m", "HOPE", Down, PgDn, PgDn, PgDn});
    EXPECT_TRUE(modified.empty()) << "nothing taken: no question";
    EXPECT_TRUE(fullMenu());
    EXPECT_EQ(text(5, 8, 8), "CHARITY ");
}

TEST_F(RecordEdit, OnlyTheTitleChangedBringsTheQuestionAndSavesIt) {
    onRecord({"m", PgDn, PgDn, "Hope", Enter, Esc, "y"});
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].lines[0], "Hope");
    // The title has no flag of its own among these checks: a changed title is reported through
    // textChanged, like a changed line.
    EXPECT_TRUE(modified[0].textChanged);
    EXPECT_FALSE(modified[0].alternatesChanged);
    EXPECT_NE(rowText(10).find("[Hope]"), std::string::npos);
}

// A title longer than the title field (written by another program, or before the field was
// the limit) is not cut when the field is passed with Enter: only typing changes it.
TEST_F(RecordEdit, ATitleLongerThanTheFieldIsKeptWholeWhenPassedWithEnter) {
    // 56 times T plus WIDE makes 60 characters, the full width W of the text in a record. A cut at
    // the end would lose part of WIDE and so show up in the comparison.
    const Str wide = Str(static_cast<std::size_t>(W - 4), 'T') + "WIDE";
    items[0].title = wide;
    onRecord({"m", PgDn, PgDn, Enter, "Line 1 again", Enter, Esc, "y"});
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(TrimRight(modified[0].lines[0]), wide);
    EXPECT_EQ(modified[0].lines[1], "Line 1 again");
    EXPECT_FALSE(s.view.titleChanged);
}

// The title field starts at column 8: with the widest text (78) it ends at column 80, not past
// the screen's edge.
TEST_F(RecordEdit, TheTitleFieldEndsAtTheScreensEdge) {
    // Set before onRecord, because build() writes the records and the block's text length from W.
    W = 78;
    onRecord({"m", PgDn, PgDn, Str(80, 'x'), Enter, Esc, "y"});
    ASSERT_EQ(modified.size(), 1u);
    // Columns 8 to 80 are 73 places, so of the 80 characters typed the last 7 are not taken.
    EXPECT_EQ(TrimRight(modified[0].lines[0]), Str(73, 'x'));
    EXPECT_LE(screen().cursor.col, 80);
}

TEST_F(RecordEdit, AReferenceClearedIsRemoved) {
    // The control character is one character long and so goes in as a key press. After the blank,
    // Enter takes the emptied field and moves to the second reference; two PgDn then pass the
    // title and end the form.
    onRecord({"m", PgDn, "\x19", " ", Enter, PgDn, PgDn, "y"});
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_TRUE(modified[0].references[1].empty());
    EXPECT_EQ(modified[0].referencesBefore[1], packRef(43, 3, 16));
    // The flag is kept per field: the second reference was passed untouched and must not be marked
    // for removal along with the first.
    EXPECT_TRUE(modified[0].referenceCleared[1]);
    EXPECT_FALSE(modified[0].referenceCleared[2]);
    EXPECT_TRUE(modified[0].referencesChanged);
}

// The clear key then Enter empties a field: the subject, the reference or the line is gone
// from what is saved, not brought back by the field's default. A title stays: an item keeps one.
TEST_F(RecordEdit, AFieldClearedWithTheClearKeyIsRemovedWhenSaved) {
    const std::string CtrlY = "\x19";
    onRecord({"m", CtrlY, Enter, PgDn, PgDn, PgDn, "y"});
    ASSERT_EQ(modified.size(), 1u) << "subject";
    EXPECT_EQ(modified[0].alternates[1], "");
    EXPECT_TRUE(modified[0].alternateCleared[1]);
    EXPECT_FALSE(modified[0].alternateCleared[2]);
    EXPECT_EQ(TrimRight(modified[0].alternates[2]), "GRACE");
    EXPECT_EQ(text(5, 8, 8), Str(8, ' '));

    onRecord({"m", PgDn, CtrlY, Enter, PgDn, PgDn, "y"});
    ASSERT_EQ(modified.size(), 1u) << "reference";
    EXPECT_EQ(modified[0].references[1], "");
    EXPECT_TRUE(modified[0].referenceCleared[1]);
    EXPECT_EQ(modified[0].references[2], packRef(62, 4, 8));
    EXPECT_EQ(text(5, 55, 25), Str(25, ' '));

    onRecord({"m", PgDn, PgDn, Down, CtrlY, Enter, PgDn, "y"});
    ASSERT_EQ(modified.size(), 1u) << "line";
    EXPECT_EQ(TrimRight(modified[0].lines[1]), "");
    EXPECT_EQ(TrimRight(modified[0].lines[2]), "Line two");
    EXPECT_TRUE(modified[0].textChanged);

    onRecord({"m", PgDn, PgDn, CtrlY, Enter, Esc});
    EXPECT_TRUE(modified.empty()) << "the title stays, nothing changed: no question";
    EXPECT_NE(rowText(10).find("[Love]"), std::string::npos);
    EXPECT_TRUE(fullMenu());
}

// The idle polls let the list come up before c is pressed. The chosen subject lands in the field
// but still needs Enter to be taken, then three PgDn lead out of the form.
TEST_F(RecordEdit, ASubjectChosenFromThePickListIsSaved) {
    // Esc lists from CHARITY: A CHARITY, B GRACE, C LOVE; the list ends and asks.
    onRecord({"m", Esc, kIdle, "c", Enter, PgDn, PgDn, PgDn, "y"});
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].alternates[1], "LOVE");
    EXPECT_TRUE(modified[0].alternatesChanged);
}

TEST_F(RecordEdit, TheSplitCheckAndAFullFloppyRefuse) {
    // With a limit of 1 the index of this single item already counts as due for a split. The check
    // stands before both forms, so neither Modify nor the Extend-more menu may open.
    b.IXCAP = 1;
    for (const char* command : {"m", "e"}) {
        onRecord({command});
        EXPECT_TRUE(shows(25, 0, "An INDEX Split is Needed First.")) << command;
        onRecord({command, Enter});
        EXPECT_TRUE(fullMenu()) << command;
        EXPECT_EQ(text(5, 8, 7), "CHARITY");
    }

    // Raised again, or the split message would come up first and hide the one about the TEXT
    // floppy.
    b.IXCAP = 1e9;
    b.CFREAL4 = 1;
    onRecord({"m"});
    EXPECT_TRUE(shows(25, 0, "TEXT floppy is full.  Unable to modify."));
    // Modify refuses at once, but Extend first shows its menu and checks when a group has been
    // picked. Enter therefore leads back to the Extend-more menu, with the old subjects still on
    // screen.
    onRecord({"e", "a"});
    EXPECT_TRUE(shows(25, 0, "TEXT floppy is full.  Unable to extend."));
    onRecord({"e", "a", Enter});
    EXPECT_TRUE(shows(24, 1, "Extend More:"));
    EXPECT_EQ(text(5, 8, 7), "CHARITY");
}

TEST_F(RecordEdit, OnALaterPageTheTitleIsNotOffered) {
    std::vector<Str> lines;
    for (int i = 1; i <= 15; ++i) lines.push_back("Line " + std::to_string(i));
    items[0].lines = lines;
    onRecord({"t", "m", PgDn, PgDn, "Z", Enter, Esc, "y"});
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].lines[1], "Z") << "the reference's exit code 4 went to line 1";
    EXPECT_EQ(modified[0].pageStart, built[0].title + 13);
    EXPECT_EQ(TrimRight(modified[0].lines[0]), "Love");
}

// ---------------------------------------------------------------- Extend

TEST_F(RecordEdit, ExtendingWithOneSubjectHandsOverOneAndModifyThenEditsIt) {
    // After y the Extend-more menu returns, n leaves it for the action menu, and m opens the
    // Modify form on the extended record.
    onRecord(with(extendHope(), {"y", "n", "m"}));
    ASSERT_EQ(extended.size(), 1u);
    const store::ItemEdit& e = extended[0];
    EXPECT_EQ(e.operation, store::EditOperation::Extend);
    EXPECT_EQ(e.alternates[1], "HOPE");
    EXPECT_TRUE(e.alternates[2].empty() && e.alternates[3].empty());
    // Extend starts from emptied fields, so there is no value before. The untouched fields 2 and 3
    // are handed over empty and must not pass for new subjects.
    EXPECT_TRUE(e.alternatesBefore[1].empty());
    EXPECT_TRUE(e.alternatesChanged);
    EXPECT_FALSE(e.referencesChanged || e.textChanged);
    EXPECT_TRUE(s.saving);
    EXPECT_EQ(text(5, 8, 5), "HOPE ") << "Modify offers the values just added";
    EXPECT_EQ(text(4, 73, 8), "Modify  ");
}

// Each item of the Extend-more menu, by its hot key and by the arrows and Enter, opens its own
// group, and what is typed there is handed over as that group's: a reference typed after S is
// a reference, not an alternate subject.
TEST_F(RecordEdit, EachExtendItemOpensItsOwnGroupAndSavesWhatWasTypedThere) {
    struct Case {
        const char* what;
        std::vector<std::string> choose;
        char group;  // a(lternate subjects), s(cripture), t(ext)
    };
    const std::vector<Case> cases = {
        {"A", {"e", "a"}, 'a'},
        {"Enter on the first item", {"e", Enter}, 'a'},
        {"S", {"e", "s"}, 's'},
        {"arrow to Scripture", {"e", Right, Enter}, 's'},
        {"T", {"e", "t"}, 't'},
        {"arrows to Text", {"e", Right, Right, Enter}, 't'},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys = c.choose;
        if (c.group == 'a') keys.insert(keys.end(), {"HOPE", Enter, PgDn});
        if (c.group == 's') keys.insert(keys.end(), {"HEB 11:8", Enter, PgDn});
        if (c.group == 't') keys.insert(keys.end(), {"A new line", Enter, PgDn});
        keys.insert(keys.end(), {"y", "n"});
        onRecord(keys);
        ASSERT_EQ(extended.size(), 1u) << c.what;
        const store::ItemEdit& e = extended[0];
        EXPECT_EQ(e.alternatesChanged, c.group == 'a') << c.what;
        EXPECT_EQ(e.referencesChanged, c.group == 's') << c.what;
        EXPECT_EQ(e.textChanged, c.group == 't') << c.what;
        // The groups not edited hand over what is on screen, which the flags leave unwritten.
        if (c.group == 'a') {
            EXPECT_EQ(e.alternates[1], "HOPE");
        }
        if (c.group == 's') {
            EXPECT_EQ(e.references[1], packRef(58, 11, 8));
        }
        if (c.group == 't') {
            EXPECT_EQ(e.lines[1], "A new line");
        }
        EXPECT_TRUE(fullMenu()) << c.what;
    }
}

// Alternate subjects or references beyond the batch on screen: extending that group waits
// until its last batch has been shown, as the text waits for its last page.
TEST_F(RecordEdit, ExtendingAGroupWithMoreWaitingIsRefused) {
    const std::vector<Str> fourAlternates = {"A1", "A2", "A3", "A4"}, twoAlternates = items[0].alternates;
    const std::vector<Str> fourReferences = {packRef(1, 1, 1), packRef(1, 1, 2), packRef(1, 1, 3), packRef(1, 1, 4)},
                           twoReferences = items[0].references;
    // Only the group chosen has more waiting: the other would be extended at once.
    for (const char* item : {"a", "s"}) {
        const bool alternates = item[0] == 'a';
        items[0].alternates = alternates ? fourAlternates : twoAlternates;
        items[0].references = alternates ? twoReferences : fourReferences;
        onRecord({"n", "e", item});
        EXPECT_NE(rowText(25).find("Cannot extend until last page displayed."), std::string::npos) << item;
        onRecord({"n", "e", item, Enter});
        EXPECT_NE(rowText(24).find("Display more:"), std::string::npos) << item;
        EXPECT_TRUE(extended.empty()) << item;
    }
}

TEST_F(RecordEdit, ExtendingTextBeforeTheLastPageIsRefused) {
    std::vector<Str> lines;
    for (int i = 1; i <= 15; ++i) lines.push_back("Line " + std::to_string(i));
    items[0].lines = lines;
    // n answers the Display more prompt while page 1 is still on screen. Extending the text would
    // then add lines after a page the user has not seen, so the choice is refused, and Enter
    // returns to the prompt.
    onRecord({"n", "e", "t"});
    EXPECT_NE(rowText(25).find("Cannot extend until last page displayed."), std::string::npos);
    onRecord({"n", "e", "t", Enter});
    EXPECT_NE(rowText(24).find("Display more:"), std::string::npos);
}

}  // namespace
}  // namespace lume
