// An item added, modified and deleted from its typed fields on a copy of the sample library:
// found at once by lumen's search (subject, reference, word), the old item kept in the recycle
// file, every bad field named and nothing written, the group in use refused and left alone, an
// addition cut off at every disk step leaving the group whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "cli/commands.h"
#include "lib/store/group_lock.h"
#include "lib/store/group_place.h"
#include "lib/upkeep/item_requests.h"
#include "lib/words/group_files_open.h"
#include "tests/store/crash_child.h"
#include "tests/support/disk_platform.h"
#include "tests/support/sample_library.h"

namespace lume::testing {
namespace {

namespace fs = std::filesystem;
using upkeep::ChangeStatus;
using upkeep::ItemFields;

// The base item of the adding tests, and the one that the bad-field cases spoil. Its values are
// picked so that a change of form shows: mixed-case subjects come back in upper case, "luke 6:35"
// is typed in lower case without a capital, and the second text line begins with two spaces that
// must survive. There are two alternates and two references, so a case can spoil the second one
// and see it named as number 2.
ItemFields stranger() {
    ItemFields f;
    f.subject = "Kindness to strangers";
    f.title = "The Stranger at the Gate";
    f.alternates = {"Hospitality", "Angels unawares"};
    f.references = {"Heb. 13:2", "luke 6:35"};
    f.text = {"Be not forgetful to entertain strangers:", "  for thereby some have entertained angels.",
              "The porter opened the gate wider than usual."};
    return f;
}

// Changes go through b, while each search, show and check below opens the group through a
// SharedBlock of its own. What a helper finds therefore does not come from anything the change
// left in b. Every helper works on the group XR alone, so a derived fixture that builds another
// library must keep that abbreviation.
class ItemRequests : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        platform().noScreen = true;  // as lumen and the server run
        ASSERT_EQ(buildSampleLore(homePath()), "");
    }
    void TearDown() override {
        // The reverse order of SetUp: the files held through b are closed first, while the base
        // class's set-up still stands, and the base is taken down last.
        words::closeGroupFiles(b);
        platform().noScreen = false;
        DiskTest::TearDown();
    }

    // An empty string stands for a criterion that is not searched on, so a test can try the
    // subject, the reference or the word alone. Only the listing comes back; what runSearch writes
    // to the error stream is dropped, and a search that lists nothing gives an empty string.
    std::string search(const std::string& subject, const std::string& reference, const std::string& word = "") {
        cli::SearchOptions o;
        o.group = "XR";
        o.subject = subject;
        o.reference = reference;
        o.word = word;
        SharedBlock cb;
        std::ostringstream found, e;
        cli::runSearch(cb, o, found, e);
        return found.str();
    }
    // The item is known by its title in the listing, so the title passed in must be one that no
    // other item of the group has, and spelled exactly as it is stored.
    bool found(const std::string& title, const std::string& subject, const std::string& reference,
               const std::string& word = "") {
        return search(subject, reference, word).find(title) != std::string::npos;
    }
    // The item as JSON, in the form itemFieldsFromJson takes back. The tests also use it to ask
    // whether an id names an item at all: an empty result is read as no.
    std::string show(const words::ItemId& id) {
        SharedBlock cb;
        std::ostringstream o, e;
        cli::runShow(cb, "XR", u8text(id), cli::Format::Json, o, e);
        return o.str();
    }
    static std::string u8text(const words::ItemId& id) { return id.text(); }
    // Empty means the group checked whole. Otherwise the report and the errors come back together,
    // so that EXPECT_EQ(check(), "") prints what is wrong instead of a bare status.
    std::string check() {
        SharedBlock cb;
        std::ostringstream o, e;
        const int status = cli::runCheck(cb, "XR", false, o, e);
        return status == 0 ? std::string() : o.str() + e.str();
    }
    std::string recycled() const { return filetest::readFile(homePath() / "XRDELETED.TXT"); }
    // Every file of the library but the lock file, by name.
    std::map<std::string, std::string> libraryFiles() const {
        // Two of these maps are equal only when the same names hold the same bytes, so comparing
        // one taken before with one taken after catches a file that was added, removed or changed
        // by a single byte. Directories are passed over.
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(homePath()))
            if (e.is_regular_file() && e.path().filename().string().find("LOCK") == std::string::npos)
                out[e.path().filename().string()] = filetest::readFile(e.path());
        return out;
    }
    // The id the search lists first for a subject.
    words::ItemId firstHit(const std::string& subject) {
        // The id is whatever stands before the first tab or space of the listing. With no hit the
        // listing is empty, the parse fails and the test is marked failed, but it runs on with a
        // default id, since a function that returns a value cannot use ASSERT.
        const std::string hits = search(subject, "");
        words::ItemId id;
        EXPECT_TRUE(words::parseItemId(hits.substr(0, hits.find_first_of("\t ")), id)) << hits;
        return id;
    }

    // One block for all the changes of a test, so that a second change also meets whatever the
    // first one left open. Tests that copy or replace the library's files must close it first.
    SharedBlock b;
};

TEST_F(ItemRequests, AnAddedItemIsFoundAtOnceByItsSubjectsReferencesAndWords) {
    const upkeep::ChangeOutcome r = upkeep::addItem(b, "XR", stranger());
    ASSERT_EQ(r.status, ChangeStatus::Done) << r.message;
    EXPECT_EQ(r.message, "");
    const std::string title = "The Stranger at the Gate";
    // Each row sets one criterion and leaves two empty, so no row can pass on the strength of
    // another field. "kindness to" and "angels un" are only the beginnings of subjects, and "heb
    // 13:2" is typed without the capital and full stop of the field "Heb. 13:2".
    for (const auto& [subject, reference, word] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"kindness to", "", ""}, {"hospitality", "", ""}, {"angels un", "", ""},
             {"", "heb 13:2", ""}, {"", "Luke 6:35", ""}, {"", "", "porter"}})
        EXPECT_TRUE(found(title, subject, reference, word)) << subject << reference << word;
    // The subjects come back in upper case, while the text line keeps its case and its two leading
    // spaces.
    const nlohmann::json shown = nlohmann::json::parse(show(r.id));
    EXPECT_EQ(shown["subject"], "KINDNESS TO STRANGERS");
    EXPECT_EQ(shown["alternates"], nlohmann::json({"HOSPITALITY", "ANGELS UNAWARES"}));
    EXPECT_EQ(shown["text"][1], "  for thereby some have entertained angels.");
    EXPECT_EQ(check(), "");
}

TEST_F(ItemRequests, AModificationIsFoundByItsNewValuesAndNotItsOld) {
    // The fields to change are read from show, the way a caller would get them, so whatever is not
    // touched below goes back as it came. One value of each kind is altered: a subject replaced,
    // an alternate removed, a reference replaced, a text line reworded and another added.
    const words::ItemId id = firstHit("honesty");
    ItemFields f;
    std::string why;
    ASSERT_TRUE(upkeep::itemFieldsFromJson(nlohmann::json::parse(show(id)), f, why)) << why;
    ASSERT_EQ(f.title, "The Borrowed Umbrella");
    f.subject = "Truthfulness";
    f.alternates.erase(f.alternates.begin());  // INTEGRITY
    f.references[0] = "Eph 4:25";               // was PROV 11:3
    f.text[0] = "A young teller borrowed an umbrella from the stand in his";  // was a clerk
    f.text.push_back("The umbrella went back on a dry day, with a note.");
    const upkeep::ChangeOutcome r = upkeep::modifyItem(b, "XR", id, f);
    ASSERT_EQ(r.status, ChangeStatus::Done) << r.message;
    EXPECT_EQ(r.id, id) << "written over the old item, in its records";
    EXPECT_EQ(r.keptIn, "XRDELETED.TXT");
    const std::string title = "The Borrowed Umbrella";
    EXPECT_TRUE(found(title, "truthfulness", ""));
    EXPECT_TRUE(found(title, "", "eph 4:25"));
    EXPECT_TRUE(found(title, "", "", "dry day"));
    // The word searches come in a pair: "teller" took the place of "clerk" in the same line, so
    // the new word must lead to the item and the old one must not. A stale word entry would fail
    // the second.
    EXPECT_TRUE(found(title, "", "", "teller"));
    EXPECT_FALSE(found(title, "", "", "clerk"));
    EXPECT_TRUE(found(title, "conscience", ""));  // kept
    EXPECT_FALSE(found(title, "honesty", ""));
    EXPECT_FALSE(found(title, "integrity", ""));
    EXPECT_FALSE(found(title, "", "prov 11:3"));
    // The recycle file must hold both the heading with the item's id and the old subject. The
    // heading alone would not show that the values from before the change were kept.
    EXPECT_NE(recycled().find("Modified item " + id.text() + " of XR; as it was:"), std::string::npos);
    EXPECT_NE(recycled().find("subject = HONESTY"), std::string::npos) << recycled();
    const nlohmann::json now = nlohmann::json::parse(show(id));
    EXPECT_EQ(now["subject"], "TRUTHFULNESS");
    EXPECT_EQ(now["text"].size(), f.text.size());
    // Found once, under the subject it kept and the ones it took.
    const std::string hits = search("conscience", "");
    // First and last place of the title agree when it is listed once. They would agree too if it
    // were missing, as both are then npos, so this line leans on the "conscience" search above
    // having found it.
    EXPECT_EQ(hits.find(title), hits.rfind(title)) << hits;
    EXPECT_EQ(check(), "");
}

// Shorter and longer: the records an item no longer needs are given back by the maintenance,
// the ones it needs more are taken; the group checks whole after each, the item keeps its id.
TEST_F(ItemRequests, AModificationMayTakeAwayAndAddRecords) {
    const words::ItemId id = firstHit("honesty");
    // The order matters: down to 1 line, up to 40, then down to 3, each starting from the item the
    // round before left. Records are thus given back, taken and given back again under the same
    // id.
    for (const std::size_t lines : {std::size_t{1}, std::size_t{40}, std::size_t{3}}) {
        ItemFields f = stranger();
        f.text.assign(lines, "A line of the text.");
        // As many alternates as lines, but only the first seven are filled. With 40 lines there
        // are 7 subjects and 33 blanks, and show must give 7: blanks are dropped and do not count
        // as values. With 1 or 3 lines every alternate is filled.
        f.alternates.assign(lines, "");
        for (std::size_t i = 0; i < lines && i < 7; ++i) f.alternates[i] = "Subject number " + std::to_string(i);
        const upkeep::ChangeOutcome r = upkeep::modifyItem(b, "XR", id, f);
        ASSERT_EQ(r.status, ChangeStatus::Done) << r.message;
        EXPECT_EQ(r.id, id);
        const nlohmann::json now = nlohmann::json::parse(show(id));
        EXPECT_EQ(now["text"].size(), lines);
        EXPECT_EQ(now["alternates"].size(), std::min<std::size_t>(lines, 7));
        EXPECT_EQ(check(), "") << lines;
        EXPECT_TRUE(found("The Stranger at the Gate", "subject number 0", ""));
    }
}

// Subjects longer than the key go on in key-extension records: a modification writes the new
// ones there, and the old ones are given back by the maintenance (the group checks whole).
TEST_F(ItemRequests, AModificationOfLongSubjectsLeavesTheirContinuationsSound) {
    const words::ItemId id = firstHit("faithfulness in");
    ItemFields f;
    std::string why;
    ASSERT_TRUE(upkeep::itemFieldsFromJson(nlohmann::json::parse(show(id)), f, why)) << why;
    f.subject = "Faithfulness in the smallest things";
    f.alternates = {"Service, seen by no one at all", "Duty"};
    // The first round replaces the subjects the library was built with, the second replaces
    // continuations that a modification wrote itself. Both must leave the group checking whole.
    for (int round = 0; round < 2; ++round) {
        const upkeep::ChangeOutcome r = upkeep::modifyItem(b, "XR", id, f);
        ASSERT_EQ(r.status, ChangeStatus::Done) << r.message;
        EXPECT_EQ(r.id, id);
        EXPECT_EQ(check(), "") << "round " << round;
        // The new wording agrees with the old for its first 19 characters, "Service, seen by no",
        // and differs only after them, so the second round turns on the later part of the subject
        // being rewritten.
        f.alternates[0] = "Service, seen by nobody but God";
    }
    const nlohmann::json now = nlohmann::json::parse(show(id));
    EXPECT_EQ(now["subject"], "FAITHFULNESS IN THE SMALLEST THINGS");
    EXPECT_EQ(now["alternates"][0], "SERVICE, SEEN BY NOBODY BUT GOD");
    // The search reads the first K characters of a key: the rest is told apart by show alone.
    EXPECT_TRUE(found("The Lighthouse Keeper's Log", "service, seen by", ""));
    EXPECT_TRUE(found("The Lighthouse Keeper's Log", "faithfulness in", ""));
    // A subject that is not among the new fields must not lead to the item any longer.
    EXPECT_FALSE(found("The Lighthouse Keeper's Log", "perseverance", ""));
}

// An item that grows past the room its TEXT floppy has left is moved: deleted there, added
// where an addition puts it, under a new id; the old id names no item. Cut off at any disk
// step, the move is all or nothing.
class ItemRequestsMove : public ItemRequests {
protected:
    void SetUp() override {
        ItemRequests::SetUp();
        // The sample library built by the base is thrown away and a group of two short items put
        // in its place, with a text capacity of 3000. Room on the floppy is then small enough for
        // one item to outgrow it.
        for (const auto& e : fs::directory_iterator(homePath())) fs::remove_all(e.path());
        const std::string source = "[group]\nabbreviation = XR\nname = SMALL\ntext-capacity = 3000\n\n"
                                   "[item]\ntitle = One\nsubject = First\nref = JOHN 3:16\n[text]\nshort\n[end]\n\n"
                                   "[item]\ntitle = Two\nsubject = Second\nref = JOHN 3:17\n[text]\nshort\n[end]\n";
        const lumebuild::BuildResult built = lumebuild::buildGroups({{"small.txt", source}}, homePath(), {1, 1, 2026});
        ASSERT_TRUE(built.ok()) << (built.errors.empty() ? "" : built.errors[0]);
        // Taken from the new library; an id from the sample one would mean nothing here.
        id = firstHit("first");
        // Subject, title and reference stay as they were built, and the text alone grows: 40 lines
        // of 50 characters are 2,000 bytes before anything the records add. The same search
        // therefore finds the item before and after the move.
        grown.subject = "First";
        grown.title = "One";
        grown.references = {"John 3:16"};
        grown.text.assign(40, std::string(50, 'x'));  // some 3,500 bytes of records
    }
    words::ItemId id;
    ItemFields grown;
};

TEST_F(ItemRequestsMove, AModificationTheFloppyHasNoRoomForMovesTheItem) {
    const upkeep::ChangeOutcome r = upkeep::modifyItem(b, "XR", id, grown);
    ASSERT_EQ(r.status, ChangeStatus::Done) << r.message;
    // A modification normally keeps the id; the outcome's id is how the caller learns that the
    // item now lives elsewhere, so a caller must go on with r.id and not with the id it passed in.
    EXPECT_NE(r.id, id);
    EXPECT_TRUE(show(id).empty()) << "the old id names no item";
    EXPECT_EQ(nlohmann::json::parse(show(r.id))["text"].size(), 40u);
    EXPECT_TRUE(found("One", "first", ""));
    // The recycle file names the item by its old id, the one it had when it was as kept there.
    EXPECT_NE(recycled().find("Modified item " + id.text() + " of XR"), std::string::npos);
    EXPECT_EQ(check(), "");
}

TEST_F(ItemRequestsMove, AMoveCutOffAtAnyStepIsAllOrNothing) {
    filetest::TempDir pristine;
    // Closed before the copy is taken, so that the pristine files are not copied while b still has
    // them open. Each round starts again from this copy.
    words::closeGroupFiles(b);
    for (const auto& e : fs::directory_iterator(homePath())) fs::copy(e.path(), pristine.path() / e.path().filename());
    std::vector<int> states;  // 0 as it was, 1 moved, -1 neither
    endAtEveryStep(
        [&] {
            // Puts the library back before a round. Open files and remembered images go first,
            // then the files are swapped; otherwise a later read could meet what the round before
            // had left in memory and not the restored files.
            words::closeGroupFiles(b);
            files->closeAll();
            RecordFile::forgetImages();
            for (const auto& e : fs::directory_iterator(homePath())) fs::remove_all(e.path());
            for (const auto& e : fs::directory_iterator(pristine.path())) fs::copy(e.path(), homePath() / e.path().filename());
        },
        [&] {
            SharedBlock cb;
            // The outcome is not looked at, because the change is meant to be cut off. What counts
            // is the state of the files afterwards.
            upkeep::modifyItem(cb, "XR", id, grown);
        },
        [&](int step, bool) {
            // The order is that of a program started after the cut: nothing remembered, then the
            // group opened, which must succeed, then the check. The item and the recycle file are
            // looked at only after that opening.
            RecordFile::forgetImages();
            SharedBlock next;
            EXPECT_EQ(words::openGroupForReading(next, "XR"), "") << "step " << step;
            words::closeGroupFiles(next);
            EXPECT_EQ(check(), "") << "step " << step;
            const bool there = !show(id).empty(), kept = recycled().find("Modified item") != std::string::npos;
            // The item and the recycle file must agree. Old id there and nothing kept is 0, old id
            // gone and the old item kept is 1. The mixed cases are -1, for example the old id gone
            // with nothing in the recycle file, which would be an item lost.
            states.push_back(there && !kept ? 0 : !there && kept ? 1 : -1);
        });
    const auto first = std::find(states.begin(), states.end(), 1);
    // Cutting later and later may turn the result once, from old to new. States 0 0 0 1 1 pass; 0
    // 1 0 fails, and so does 0 -1 1, since the -1 stands before the first 1. The next line also
    // wants at least one of each, so a run where no cut ever kept the change, or none ever undid
    // it, fails.
    EXPECT_TRUE(std::all_of(states.begin(), first, [](int n) { return n == 0; }));
    EXPECT_TRUE(first != states.begin() && first != states.end() && std::all_of(first, states.end(), [](int n) { return n == 1; }));
}

TEST_F(ItemRequests, AModificationThatChangesNothingWritesNothing) {
    const words::ItemId id = firstHit("honesty");
    // The fields make the round trip through JSON untouched, so this also shows that show and
    // itemFieldsFromJson lose nothing that would count as a change.
    ItemFields f;
    std::string why;
    ASSERT_TRUE(upkeep::itemFieldsFromJson(nlohmann::json::parse(show(id)), f, why)) << why;
    const auto before = libraryFiles();
    const upkeep::ChangeOutcome r = upkeep::modifyItem(b, "XR", id, f);
    ASSERT_EQ(r.status, ChangeStatus::Done) << r.message;
    EXPECT_EQ(r.id, id);
    // Equal maps mean that no recycle file was started either: an item that stays as it is has no
    // old form to keep.
    EXPECT_EQ(libraryFiles(), before);
}

TEST_F(ItemRequests, ADeletedItemIsFoundNoMoreAndWaitsInTheRecycleFile) {
    const words::ItemId id = firstHit("honesty");
    const upkeep::ChangeOutcome r = upkeep::deleteItem(b, "XR", id);
    ASSERT_EQ(r.status, ChangeStatus::Done) << r.message;
    EXPECT_EQ(r.keptIn, "XRDELETED.TXT");
    EXPECT_FALSE(found("The Borrowed Umbrella", "honesty", ""));
    EXPECT_FALSE(found("The Borrowed Umbrella", "", "prov 11:3"));
    EXPECT_FALSE(found("The Borrowed Umbrella", "", "", "umbrella"));
    EXPECT_NE(recycled().find("Deleted item " + id.text() + " of XR; as it was:"), std::string::npos);
    EXPECT_NE(recycled().find("title = The Borrowed Umbrella"), std::string::npos);
    EXPECT_EQ(check(), "");
    // The id names nothing once the item is deleted, so a repeated delete is told NotFound and is
    // not taken for a success.
    EXPECT_EQ(upkeep::deleteItem(b, "XR", id).status, ChangeStatus::NotFound);
}

// A change the writing layer refuses (here the recycle file is no plain file, so the item as it
// was could not be kept) is Failed with the layer's reason, and nothing is written.
TEST_F(ItemRequests, AChangeTheWritingLayerRefusesFailsWithItsReason) {
    const words::ItemId id = firstHit("honesty");
    // A directory under the recycle file's name stops it from being written as a file. It is made
    // before the library is read, and libraryFiles passes over directories, so it does not disturb
    // the comparison.
    fs::create_directory(homePath() / "XRDELETED.TXT");
    const auto before = libraryFiles();
    // Deletion is tried first and modification second on the same id, which works only because the
    // refused deletion left the item in place.
    for (const bool modify : {false, true}) {
        const upkeep::ChangeOutcome r = modify ? upkeep::modifyItem(b, "XR", id, stranger()) : upkeep::deleteItem(b, "XR", id);
        EXPECT_EQ(r.status, ChangeStatus::Failed) << r.message;
        EXPECT_NE(r.message.find("XRDELETED.TXT"), std::string::npos) << r.message;
    }
    EXPECT_EQ(libraryFiles(), before);
    EXPECT_TRUE(found("The Borrowed Umbrella", "honesty", ""));
}

TEST_F(ItemRequests, EveryBadFieldIsNamedAndNothingIsWritten) {
    // Each case is the good item with one thing spoiled, so the message it brings can come only
    // from that. The lambda returns a changed copy, and the cases do not affect each other.
    auto with = [](auto change) {
        ItemFields f = stranger();
        change(f);
        return f;
    };
    // Numbers in the messages count from 1, so alternates[1] is "Alternate subject 2". The lengths
    // are one over what is allowed: 41 against 40, 57 against 56, 61 against 60. Repeats are found
    // in spite of case: "kindness TO strangers" equals the main subject, and "John 3:16" equals
    // "JOHN 3:16".
    const std::vector<std::pair<ItemFields, std::string>> cases = {
        {with([](ItemFields& f) { f.subject = "  "; }), "The item needs a main subject."},
        {with([](ItemFields& f) { f.title = ""; }), "The item needs a title."},
        {with([](ItemFields& f) { f.subject = std::string(41, 'a'); }),
         "Main subject: the subject is 41 characters; the subject fields take 40."},
        {with([](ItemFields& f) { f.alternates[1] = "\xC3\x89lan"; }),
         "Alternate subject 2: a subject begins with a letter, digit or sign of plain ASCII."},
        {with([](ItemFields& f) { f.alternates[1] = "kindness TO strangers"; }),
         "Alternate subject 2: the subject KINDNESS TO STRANGERS is given already as Main subject."},
        {with([](ItemFields& f) { f.title = std::string(57, 't'); }),
         "Title: the title is 57 characters; the group's text-width allows 56."},
        {with([](ItemFields& f) { f.text[1] = std::string(61, 'x'); }),
         "Text line 2: the text line is 61 characters; the group's text-width allows 60."},
        {with([](ItemFields& f) { f.references[1] = "Jhon 3:16"; }),
         "Reference JHON 3:16: Scripture error -- Invalid book: JHON. Did you mean JOHN?"},
        {with([](ItemFields& f) { f.references[0] = "John 3:99"; }), "There is no verse 99 in JOHN 3."},
        {with([](ItemFields& f) { f.references = {"JOHN 3:16", "John 3:16"}; }), "given already as Reference 1"},
        {with([](ItemFields& f) { f.title = "Ten \xE2\x82\xAC"; }), "Title: the character \"\xE2\x82\xAC\" is not in"},
        {with([](ItemFields& f) { f.text[0] = "one\ttwo"; }), "Text line 1: a control character"},
        {with([](ItemFields& f) { f.text.insert(f.text.begin(), "~T120 MN O3 XYZ"); }), "Text line 1:"},
        {with([](ItemFields& f) { f.text.assign(33000, "line"); }), "The item has more lines than a TEXT floppy can hold."},
    };
    const words::ItemId id = firstHit("honesty");
    const auto before = libraryFiles();
    for (const auto& [fields, reason] : cases) {
        // Adding and modifying must refuse the same fields with the same words. The id is a real
        // one, so a modification is refused for its fields and not for want of an item.
        for (const bool modify : {false, true}) {
            const upkeep::ChangeOutcome r = modify ? upkeep::modifyItem(b, "XR", id, fields) : upkeep::addItem(b, "XR", fields);
            EXPECT_EQ(r.status, ChangeStatus::BadInput) << reason;
            // Looked for inside the message, not compared with it, because several of the reasons
            // above give only the telling part of a longer sentence.
            EXPECT_NE(r.message.find(reason), std::string::npos) << r.message;
        }
    }
    // Several faults are all named, one a line.
    const upkeep::ChangeOutcome both = upkeep::addItem(b, "XR", with([](ItemFields& f) {
        f.title.clear();
        f.references[0] = "Jhon 3:16";
    }));
    EXPECT_EQ(both.message, "The item needs a title.\nReference JHON 3:16: Scripture error -- Invalid book: JHON. Did you mean JOHN?");
    // One comparison at the end covers all 29 refusals: 14 cases, each tried as an addition and a
    // modification, and the item with two faults.
    EXPECT_EQ(libraryFiles(), before);
}

TEST_F(ItemRequests, AnIdOrAGroupThatNamesNothingIsNotFound) {
    const words::ItemId id = firstHit("honesty");
    const auto before = libraryFiles();
    // Three ways to miss: floppy 9, a title number of 9999 on floppy 1, and the number just after
    // that of a real item. The last is the near miss, where the floppy is right and the number is
    // only one off.
    for (const words::ItemId& none : {words::ItemId{9, 2}, words::ItemId{1, 9999}, words::ItemId{id.floppy, static_cast<Int>(id.title + 1)}}) {
        const upkeep::ChangeOutcome d = upkeep::deleteItem(b, "XR", none);
        EXPECT_EQ(d.status, ChangeStatus::NotFound) << none.text() << d.message;
        EXPECT_EQ(d.message, "There is no item " + none.text() + " in XR.");
        EXPECT_EQ(upkeep::modifyItem(b, "XR", none, stranger()).status, ChangeStatus::NotFound) << none.text();
    }
    EXPECT_EQ(upkeep::addItem(b, "QQ", stranger()).status, ChangeStatus::NotFound);
    // A name with a path in it is refused as bad input and not looked up, unlike QQ, which is a
    // proper name that no group has.
    EXPECT_EQ(upkeep::addItem(b, "../XR", stranger()).status, ChangeStatus::BadInput);
    EXPECT_EQ(libraryFiles(), before);
}

TEST_F(ItemRequests, FieldsComeFromTheJsonOfAnItemAndNothingElse) {
    // Wrong types are refused and not converted: a lone string is not taken as a list of one, and
    // one number among strings spoils the whole array. An unknown key is refused by name, so a
    // misspelled field cannot pass unnoticed.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"([])", "must be a JSON object"},
        {R"({"subject": 7})", "\"subject\" must be a string."},
        {R"({"text": "one line"})", "\"text\" must be an array of strings."},
        {R"({"references": ["JOHN 3:16", 3]})", "\"references\" must be an array of strings."},
        {R"({"subject": "A", "colour": "red"})", "\"colour\" is not a field of an item"},
    };
    for (const auto& [text, reason] : refused) {
        ItemFields f;
        std::string why;
        EXPECT_FALSE(upkeep::itemFieldsFromJson(nlohmann::json::parse(text), f, why)) << text;
        EXPECT_NE(why.find(reason), std::string::npos) << why;
    }
    ItemFields f;
    std::string why;
    // One value more than kMaxFieldValues, the smallest list that is too long.
    EXPECT_FALSE(upkeep::itemFieldsFromJson({{"alternates", std::vector<std::string>(upkeep::kMaxFieldValues + 1, "A")}}, f, why));
    EXPECT_NE(why.find("at most"), std::string::npos) << why;
    // The keys id, floppy, record and problem are accepted and passed over, though they are not
    // fields to fill in, while "colour" above is refused. The modification tests rely on this when
    // they hand back the output of show.
    const nlohmann::json item = {{"id", "1.2"}, {"floppy", 1}, {"record", 2}, {"problem", "x"}, {"subject", "S"},
                                 {"title", "T"}, {"alternates", {"A"}}, {"references", {"JOHN 3:16"}}, {"text", {"l"}}};
    ASSERT_TRUE(upkeep::itemFieldsFromJson(item, f, why)) << why;
    EXPECT_EQ(f.subject, "S");
    EXPECT_EQ(f.references, std::vector<std::string>{"JOHN 3:16"});
    EXPECT_EQ(f.text, std::vector<std::string>{"l"});
}

// Another program saving changes to the group (it holds the Writing lock; the builder holds
// it with the Open lock while it replaces the group): every change is refused with the words
// the programs use, and nothing is written.
class ItemRequestsInUse : public ItemRequests, public ::testing::WithParamInterface<std::tuple<const char*, store::GroupLockKind>> {};

TEST_P(ItemRequestsInUse, IsRefusedAndWritesNothing) {
    const auto [change, kind] = GetParam();
    const words::ItemId id = firstHit("honesty");
    const auto before = libraryFiles();
    // It has to come before the lock is taken below, since the Replacing kind takes the Open lock
    // as well.
    store::releaseGroupOpen();  // the search above left the group open in this process
    store::GroupLock other;
    ASSERT_EQ(other.acquire(store::groupPlaceAt(homePath(), "XR"), kind), FileResult::Ok);
    // Made a std::string so that the comparisons below compare the text; two const char pointers
    // would be compared by address.
    const std::string what = change;
    const upkeep::ChangeOutcome r = what == "add"      ? upkeep::addItem(b, "XR", stranger())
                                    : what == "modify" ? upkeep::modifyItem(b, "XR", id, stranger())
                                                       : upkeep::deleteItem(b, "XR", id);
    EXPECT_EQ(r.status, ChangeStatus::InUse) << r.message;
    // The two kinds of lock are told apart in the message alone; the status is InUse for both.
    EXPECT_EQ(r.message, kind == store::GroupLockKind::Writing ? "Another program is saving changes to this File Group."
                                                              : "The File Group XR is being rebuilt; try again shortly.");
    other.release();
    EXPECT_EQ(libraryFiles(), before);
}

// All three changes meet the Writing lock. The Replacing lock is tried with an addition only.
INSTANTIATE_TEST_SUITE_P(Changes, ItemRequestsInUse,
                         ::testing::Values(std::make_tuple("add", store::GroupLockKind::Writing),
                                           std::make_tuple("modify", store::GroupLockKind::Writing),
                                           std::make_tuple("delete", store::GroupLockKind::Writing),
                                           std::make_tuple("add", store::GroupLockKind::Replacing)));

// A change ended at each of its disk steps: the next opener finds the group whole, and either
// as it was or as the change leaves it, the recycle file with it: an addition (the item there
// or not), a modification (the old item and nothing kept, or the new one under the same id and
// the old one kept), a deletion.
class ItemRequestsCutOff : public ItemRequests, public ::testing::WithParamInterface<const char*> {};

TEST_P(ItemRequestsCutOff, LeavesTheGroupWholeOldOrNew) {
    const std::string change = GetParam();
    const words::ItemId id = firstHit("honesty");
    filetest::TempDir pristine;
    words::closeGroupFiles(b);
    for (const auto& e : fs::directory_iterator(homePath())) fs::copy(e.path(), pristine.path() / e.path().filename());
    ItemFields modified = stranger();
    // The new subject tells the modified item from the old one: state() looks for TRUTHFULNESS in
    // what show gives under the same id.
    modified.subject = "Truthfulness";
    // What the group holds after a step: 0 as it was, 1 as the change leaves it, -1 neither.
    auto state = [&](int step) {
        RecordFile::forgetImages();
        SharedBlock next;  // opens the group as the next program does: a cut-off save rolled back
        EXPECT_EQ(words::openGroupForReading(next, "XR"), "") << "step " << step;
        words::closeGroupFiles(next);
        SharedBlock cb;
        std::ostringstream report, e;
        EXPECT_EQ(cli::runCheck(cb, "XR", false, report, e), 0) << "step " << step << "\n" << report.str();
        const std::string text = report.str();
        // The count is read from the check's report: "Items: " is 7 characters long, and the
        // number follows it. If the line is missing, items is -1, which fits none of the states
        // below.
        const std::size_t at = text.find("Items: ");
        const int items = at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 7);
        // The words "item", the id and "of XR" stand in the headings of both modified and deleted
        // items, so one search serves both changes.
        const bool there = !show(id).empty(), kept = recycled().find("item " + id.text() + " of XR") != std::string::npos;
        // The group starts with 69 items: an addition makes 70, a modification leaves 69 and a
        // deletion 68. For the last two the recycle file must agree as well: 68 items with the old
        // one not kept is -1, an item lost.
        if (change == "add") return items == 69 ? 0 : items == 70 ? 1 : -1;
        const bool changed = there && show(id).find("TRUTHFULNESS") != std::string::npos;
        if (change == "modify") return items == 69 && there && !changed && !kept ? 0 : items == 69 && changed && kept ? 1 : -1;
        return items == 69 && there && !kept ? 0 : items == 68 && !there && kept ? 1 : -1;
    };
    std::vector<int> states;
    const int steps = endAtEveryStep(
        [&] {
            words::closeGroupFiles(b);
            files->closeAll();
            RecordFile::forgetImages();
            for (const auto& e : fs::directory_iterator(homePath())) fs::remove_all(e.path());
            for (const auto& e : fs::directory_iterator(pristine.path())) fs::copy(e.path(), homePath() / e.path().filename());
        },
        [&] {
            SharedBlock cb;
            // A block of its own, not b, so the fixture's block holds nothing open when the
            // library is put back for the next round.
            if (change == "add") upkeep::addItem(cb, "XR", stranger());
            else if (change == "modify") upkeep::modifyItem(cb, "XR", id, modified);
            else upkeep::deleteItem(cb, "XR", id);
        },
        [&](int step, bool) { states.push_back(state(step)); });
    // Guards against a run with so few cuts that the checks below would show little.
    EXPECT_GT(steps, 10);
    const auto first = std::find(states.begin(), states.end(), 1);
    EXPECT_TRUE(std::all_of(states.begin(), first, [](int n) { return n == 0; }));
    EXPECT_TRUE(first != states.begin() && first != states.end() && std::all_of(first, states.end(), [](int n) { return n == 1; }));
    // The library is still as the last round left it, with the change made. The added and the
    // modified item both carry the stranger's title, under different subjects; after a deletion no
    // item has it.
    EXPECT_EQ(found("The Stranger at the Gate", change == "add" ? "kindness to" : "truthfulness", ""), change != "delete");
}

INSTANTIATE_TEST_SUITE_P(Changes, ItemRequestsCutOff, ::testing::Values("add", "modify", "delete"));

}  // namespace
}  // namespace lume::testing
