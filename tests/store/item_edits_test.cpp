// The Modify and Extend saves: the bytes on disk after each kind of save (slots, links,
// key-extension records, reference packing, inserted text lines, headers, pending entries and
// their counters), the changed TEXT floppies list, and the refusals that leave every file as
// it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "lib/store/group_lock.h"
#include "lib/store/group_place.h"
#include "tests/store/item_edits_fixture.h"

namespace lume::testing {
namespace {

using store::EditOperation;
using store::ItemEdit;

// Another program reading a file: a child process holding it open read-only (a shared lock)
// until it is let go.
class OtherReader {
public:
    // Two pipes tie the processes together: the child reports on one whether its open worked, and
    // waits on the other to be let go. The constructor returns only after that report or the end
    // of the pipe, so when the open succeeds the file is already held before the test goes on.
    OtherReader(const std::filesystem::path& path, int length) {
        int ready[2], stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
        pid_ = ::fork();
        // The child has to drop its own copy of the stop pipe's write end. While any copy is open,
        // its read further down can't see end of file, and the parent's close would not wake it.
        if (pid_ == 0) {
            ::close(stop[1]);
            ::close(ready[0]);
            RecordFile f;
            RecordOpenOptions o;
            o.access = RecordAccess::ReadOnly;
            o.create = false;
            const char c = f.open(path, length, o) == FileResult::Ok ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            // Nothing is ever sent here: the read returns when the parent closes its end.
            // RecordFile stays open until then, and _exit leaves without running destructors or
            // the test program's exit handlers, so the system closes the file.
            char x;
            (void)!::read(stop[0], &x, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        // Starts as a failure, so a child that dies before reporting is caught by the check below:
        // the read then meets end of file and leaves the value alone.
        char c = 'n';
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        stop_ = stop[1];
        EXPECT_EQ(c, 'y');
    }
    // The pipe must be closed before the wait, since the child ends only on that close; the other
    // order would hang. Both members keep -1 when the pipes could not be made, and then nothing is
    // done.
    ~OtherReader() {
        if (stop_ >= 0) ::close(stop_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
};

// Three items chosen for their record counts. The saves take their ItemEdit by reference because a
// successful save moves its record numbers on to the new records, so tests copy the old numbers
// first.
class ItemSaveTest : public ItemEditsTest {
protected:
    void SetUp() override {
        ItemEditsTest::SetUp();
        // Item 0 has three lines, one alternate record with its third slot empty and one
        // reference, which makes six records from title to reference record. Item 1 has no lines,
        // so its first alternate follows the title directly.
        items = {
            {"GRACE", "Amazing", {"line one", "line two", "line three"}, {"MERCY", "LOVE"}, {packRef(43, 3, 16)}},
            {"HOPE", "Anchor", {}, {"FAITH"}, {}},
            {"PEACE", "Still", {"only"}, {"REST"}, {}},
        };
        items[1].references = {};
        // Twelve packed references exactly fill one reference record, so item 1 has no room left,
        // while the fourteen of item 2 spill two into a second record.
        for (int v = 1; v <= 12; ++v) items[1].references.push_back(packRef(45, 5, v));
        for (int v = 1; v <= 14; ++v) items[2].references.push_back(packRef(19, 23, v));
    }

    store::EditResult modify(ItemEdit& e) { return store::saveModification(b, e, openIndex()); }
    store::EditResult extend(ItemEdit& e) { return store::saveExtension(b, e, openIndex()); }
    Str blanks(int n) const { return Str(static_cast<std::size_t>(n), ' '); }
    // Slots count from 0 and the edit's fields from 1, so field 2 of an ItemEdit is found in slot
    // 1.
    AlternateSlot slot(Int record, int i) const { return alternateSlot(textRecord(record).text, K, i); }
};

TEST_F(ItemSaveTest, ASubjectOfKPlusOneCharactersGetsOneKeyExtensionRecord) {
    make();
    ItemEdit e = itemOf(0);
    // Field 2 held LOVE. The first 15 characters stay in the slot and in the index key, and the
    // final D goes to the key-extension record.
    e.alternates[2] = "FORGIVENESS ABCD";  // K + 1 characters
    e.alternatesChanged = true;
    e.alternateFloppy[2] = 1;
    const Int ixn2 = b.IXN2[1];
    const Int extNew = extHeader().nextNew;
    ASSERT_TRUE(modify(e).saved());

    EXPECT_EQ(extHeader().nextNew, extNew + 1);
    const KeyExtRecord rest = extRecord(extNew);
    EXPECT_EQ(rest.next, 0);
    EXPECT_EQ(rest.data, "D" + blanks(X - 1));
    EXPECT_EQ(slot(e.alternateBatch, 1).subject, "FORGIVENESS ABC");
    EXPECT_EQ(slot(e.alternateBatch, 1).extLink, extNew);
    EXPECT_EQ(slot(e.alternateBatch, 0).subject, PadRight("MERCY", K));  // untouched

    // The new key waits in the pending-changes index, with the same extension link in pointer3 as
    // the slot holds.
    const auto added = entriesOf("KEYS.TMP", "FORGIVENESS ABC");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].entry.indexFloppy, 1);
    EXPECT_EQ(added[0].entry.textFloppy, 1);
    EXPECT_EQ(added[0].entry.pointer1, e.title);
    EXPECT_EQ(added[0].entry.pointer2, e.firstAlternate);
    EXPECT_EQ(added[0].entry.pointer3, extNew);
    EXPECT_EQ(b.IXN2[1], ixn2 + 1);

    // The replaced subject's entry is not taken out of the index file: it stays in its place with
    // pointer1 set to the deleted mark, so one entry is still found.
    const auto replaced = entriesOf("KEYS.001", "LOVE");
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].entry.pointer1, kDeletedEntry);
    EXPECT_EQ(entriesOf("KEYS.001", "MERCY")[0].entry.pointer1, e.title);
}

TEST_F(ItemSaveTest, ExtendingWithThreeSubjectsAddsOneRecordBeforeTheReferences) {
    make();
    ItemEdit e = itemOf(0, EditOperation::Extend);
    // Copied before the save, which changes alternateBatch and previousBatch in the edit. Element
    // 0 of the field arrays is not a window field and stays empty.
    const Int firstAlternate = e.firstAlternate, firstReference = e.firstReference;
    e.alternates = {"", "HOPE", "FAITH", "PEACE AND JOY FOREVER"};
    e.alternateFloppy = {0, 1, 1, 1};
    e.alternatesChanged = true;
    const Int fresh = textHeader().nextNew;
    ASSERT_TRUE(extend(e).saved());

    // One new record is used although the old batch still had an empty third slot: an Extend
    // starts a fresh record and does not fill up the last one.
    EXPECT_EQ(textHeader().nextNew, fresh + 1);
    EXPECT_EQ(e.alternateBatch, fresh);
    EXPECT_EQ(e.previousBatch, firstAlternate);
    // The new record is linked in between its two neighbours, so four links must agree: forward
    // and back in the new record, forward in the old batch and back in the first reference record.
    EXPECT_EQ(textRecord(firstAlternate).forward, fresh);
    EXPECT_EQ(textRecord(firstReference).back, fresh);
    const TextRecord added = textRecord(fresh);
    EXPECT_EQ(added.status, kAlternates);
    EXPECT_EQ(added.key, PadRight("GRACE", K));
    EXPECT_EQ(added.lineNumber, 0);
    EXPECT_EQ(added.back, firstAlternate);
    EXPECT_EQ(added.forward, firstReference);
    EXPECT_EQ(slot(fresh, 0).subject, PadRight("HOPE", K));
    EXPECT_EQ(slot(fresh, 2).subject, "PEACE AND JOY F");
    EXPECT_EQ(extRecord(slot(fresh, 2).extLink).data, PadRight("OREVER", X));
    EXPECT_EQ(entries("KEYS.TMP").size(), 3u);
    EXPECT_EQ(b.IXN2[1], 3);
}

TEST_F(ItemSaveTest, ExtendingWithOnlyTheFirstFieldLeavesTwoEmptySlots) {
    make();
    ItemEdit e = itemOf(0, EditOperation::Extend);
    e.alternates[1] = "HOPE";
    e.alternatesChanged = true;
    ASSERT_TRUE(extend(e).saved());
    EXPECT_EQ(entries("KEYS.TMP").size(), 1u);
    // An unused slot is written as blanks with link 0 and gets no index entry, which is why one
    // pending entry is expected and not three.
    for (int i : {1, 2}) {
        EXPECT_EQ(slot(e.alternateBatch, i).subject, blanks(K));
        EXPECT_EQ(slot(e.alternateBatch, i).extLink, 0);
    }
    EXPECT_EQ(b.IXN2[1], 1);  // the floppy selected when the field left it 0
}

TEST_F(ItemSaveTest, AReferenceAddedToAFullRecordGoesIntoANewLinkedRecord) {
    make();
    ItemEdit e = itemOf(1, EditOperation::Extend);
    const Int last = e.firstReference;
    e.references[1] = packRef(1, 1, 1);
    e.referencesChanged = true;
    const Int fresh = textHeader().nextNew;
    ASSERT_TRUE(extend(e).saved());

    EXPECT_EQ(textHeader().nextNew, fresh + 1);
    // The full record changes only in its forward link; its twelve references stay as they were,
    // and the thirteenth becomes the sole content of the new last record.
    EXPECT_EQ(textRecord(last).forward, fresh);
    EXPECT_EQ(textRecord(last).text, refsOf(items[1].references));
    const TextRecord added = textRecord(fresh);
    EXPECT_EQ(added.status, kReferences);
    EXPECT_EQ(added.key, PadRight("HOPE", K));
    EXPECT_EQ(added.back, last);
    EXPECT_EQ(added.forward, 0);
    EXPECT_EQ(added.text, PadRight(packRef(1, 1, 1), W));
    const auto pending = entries("KEYS.TMP");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].entry.keyText, referenceKeyText(packRef(1, 1, 1), K));
    EXPECT_EQ(pending[0].entry.pointer3, 0);
}

TEST_F(ItemSaveTest, RemovingAReferenceInTheMiddleOfAFullRecordPacksFromTheSecond) {
    make();
    ItemEdit e = itemOf(2);
    const Int first = e.firstReference;
    const Str removed = packRef(19, 23, 5);
    // Only field 1 differs from its value before editing. Fields 2 and 3 still hold equal values
    // in both arrays, so they ask for no change.
    e.referencesBefore[1] = removed;  // the page of references showing the fifth
    e.references[1] = "";
    e.referenceCleared[1] = true;
    e.referencesChanged = true;
    ASSERT_TRUE(modify(e).saved());

    // The first record held 1 to 12 and the second 13 and 14. With 5 gone, the later ones move up
    // by one: the first record holds 1 to 4 and 6 to 13, and 14 is left alone in the second.
    Str expected;
    for (int v = 1; v <= 13; ++v)
        if (v != 5) expected += packRef(19, 23, v);
    EXPECT_EQ(textRecord(first).text, expected);
    EXPECT_EQ(textRecord(static_cast<Int>(first + 1)).text, PadRight(packRef(19, 23, 14), W));
    EXPECT_EQ(entriesOf("KEYS.001", referenceKeyText(removed, K))[0].entry.pointer1, kDeletedEntry);
    // A removal only marks the old entry, and references that move between records need no new
    // entries, so nothing is pending.
    EXPECT_TRUE(entries("KEYS.TMP").empty());
}

TEST_F(ItemSaveTest, TextLinesAreInsertedBeforeTheAlternateSubjects) {
    struct Case {
        const char* what;
        std::size_t item;
        EditOperation op;
        std::vector<std::pair<int, Str>> lines;  // window lines set
        std::vector<Str> expected;               // the item's text lines afterwards
    };
    const std::vector<Case> cases = {
        {"extend three lines by two", 0, EditOperation::Extend, {{1, "four"}, {2, "five"}},
         {"line one", "line two", "line three", "four", "five"}},
        {"extend an item without lines", 1, EditOperation::Extend, {{1, "first"}}, {"first"}},
        {"modify in place, two typed below", 0, EditOperation::Modify, {{2, "changed two"}, {4, "four"}, {5, "five"}},
         {"line one", "changed two", "line three", "four", "five"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeAll();
        make();
        ItemEdit e = itemOf(c.item, c.op);
        for (const auto& [n, text] : c.lines) e.lines[static_cast<std::size_t>(n)] = text;
        e.textChanged = true;
        // The number of lines the item had before, which separates old records from inserted ones
        // in the walk below: 3, 0 and 3 for the three cases.
        const Int kept = static_cast<Int>(items[c.item].lines.size());
        const Int fresh = textHeader().nextNew;
        const TextRecord title = textRecord(e.title);
        ASSERT_TRUE(c.op == EditOperation::Extend ? extend(e).saved() : modify(e).saved());

        const Int inserted = static_cast<Int>(c.expected.size()) - kept;
        EXPECT_EQ(textHeader().nextNew, fresh + inserted);
        EXPECT_EQ(textRecord(e.title).text, title.text);  // the title is not repeated
        // The text walked both ways: forward from the title, back from the first alternate.
        std::vector<Str> walked;
        Int at = textRecord(e.title).forward, previous = e.title;
        Int lastNumber = 0;
        // The guard ends the walk if a bad link makes a loop, so a failure shows up as a wrong
        // list and not as a hang.
        for (std::size_t guard = 0; at != e.firstAlternate && guard < 20; ++guard) {
            const TextRecord r = textRecord(at);
            EXPECT_EQ(r.back, previous);
            EXPECT_GT(r.lineNumber, lastNumber);
            // Inserted lines take consecutive new records and numbers 10 apart. With three lines
            // kept, the fourth is at fresh and the fifth at fresh + 1; for the item without lines,
            // the first number is 0 + 10.
            if (static_cast<Int>(walked.size()) >= kept) {
                EXPECT_EQ(at, fresh + static_cast<Int>(walked.size()) - kept);
                EXPECT_EQ(r.lineNumber, lastNumber + 10);
                EXPECT_EQ(r.status, kTextLine);
            }
            lastNumber = r.lineNumber;
            walked.push_back(TrimRight(r.text));
            previous = at;
            at = r.forward;
        }
        EXPECT_EQ(walked, c.expected);
        EXPECT_EQ(textRecord(e.firstAlternate).back, previous);
        EXPECT_EQ(e.lastText, previous);
    }
}

TEST_F(ItemSaveTest, NewRecordsComeFromTheFreeListFirst) {
    build();
    // Two free records at the end of the text file: 40 -> 41 -> end.
    const Int a = textHeader().nextNew;
    std::string bytes = bytesOf("TEXT.001");
    TextHeader h = textHeader();
    h.freeHead = a;
    h.nextNew = static_cast<Int>(a + 2);
    Str header = bytes.substr(0, static_cast<std::size_t>(textRecordLength(widths())));
    packTextHeader(h, header);
    bytes.replace(0, header.size(), header);
    bytes += record({static_cast<Int>(a + 1), "", 0, 0, "", 0, 0}) + record({0, "", 0, 0, "", 0, 0});
    filetest::writeFile(file("TEXT.001"), bytes);
    openFloppy(1);

    ItemEdit e = itemOf(0, EditOperation::Extend);
    e.lines[1] = "four";
    e.textChanged = true;
    ASSERT_TRUE(extend(e).saved());
    // The line takes the head of the list, the head moves to the next free record, and nextNew
    // stays where it was because the file did not have to grow.
    EXPECT_EQ(e.lastText, a);
    EXPECT_EQ(textHeader().freeHead, a + 1);
    EXPECT_EQ(textHeader().nextNew, a + 2);
    EXPECT_EQ(textRecord(a).text, PadRight("four", W));
    EXPECT_EQ(recordValues().text.header.freeHead, a + 1);  // the program's header values too
}

TEST_F(ItemSaveTest, ChangedFloppiesAreListedOnceAndAFullListIsMarked) {
    make();
    for (int save = 0; save < 2; ++save) {
        ItemEdit e = itemOf(0);
        e.lines[1] = "again " + std::to_string(save);
        e.textChanged = true;
        ASSERT_TRUE(modify(e).saved());
    }
    EXPECT_EQ(b.CHGCNT, 1);
    EXPECT_EQ(b.CHGFLOP[1], 1);

    // Fills the list with floppies 101 to 150, so that floppy 1 is not among them and has no place
    // left. The save still succeeds: the last entry is kept and element 0 is set to -1 as the
    // mark.
    b.CHGCNT = 50;
    for (std::size_t i = 1; i <= 50; ++i) b.CHGFLOP[i] = static_cast<Int>(100 + i);
    ItemEdit e = itemOf(0);
    e.textChanged = true;
    ASSERT_TRUE(modify(e).saved());
    EXPECT_EQ(b.CHGCNT, 50);
    EXPECT_EQ(b.CHGFLOP[50], 150);
    EXPECT_EQ(b.CHGFLOP[0], -1);
}

TEST_F(ItemSaveTest, PendingEntriesAreCountedPerIndexFloppy) {
    floppies = {{1, "A", "MZZ"}, {2, "N", std::string(15, '\xFF')}};
    make();
    ItemEdit e = itemOf(0, EditOperation::Extend);
    e.alternates = {"", "HOPE", "ZEAL", "JOY"};
    e.alternatesChanged = true;
    e.references[1] = packRef(1, 1, 1);
    e.referencesChanged = true;
    ASSERT_TRUE(extend(e).saved());
    // HOPE and JOY sort into floppy 1's range A to MZZ, while ZEAL and the reference key belong to
    // floppy 2.
    EXPECT_EQ(b.IXN2[1], 2);
    EXPECT_EQ(b.IXN2[2], 2);

    // A removed pending entry no longer counts; a hand-over or crash forgot the counters.
    ItemEdit m = itemOf(0);
    // itemOf() knows only the records first built, so the edit is pointed at the batch the Extend
    // added, with that batch's subjects as the values before editing.
    m.alternateBatch = e.alternateBatch;
    m.alternates = m.alternatesBefore = {"", "HOPE", "ZEAL", "JOY"};
    m.alternates[2] = "";
    m.alternateCleared[2] = true;
    m.alternatesChanged = true;
    ASSERT_TRUE(modify(m).saved());
    // Clearing the counters first proves that the count comes from the entries on disk. ZEAL's
    // marked entry is skipped, which leaves the reference as the one entry for floppy 2.
    b.IXN2 = {};
    store::countPendingEntries(b);
    EXPECT_EQ(b.IXN2[1], 2);
    EXPECT_EQ(b.IXN2[2], 1);

    // A damaged pending-changes index is passed over.
    closeAll();
    std::string bytes = bytesOf("KEYS.TMP");
    // The first two bytes give the record number of the high sentinel; 999 lies far beyond the end
    // of this small file. Both counters must then drop to 0 and not keep the counts from before.
    bytes.replace(0, 2, int16ToBytes(999));
    filetest::writeFile(file("KEYS.TMP"), bytes);
    store::countPendingEntries(b);
    EXPECT_EQ(b.IXN2[1], 0);
    EXPECT_EQ(b.IXN2[2], 0);
}

TEST_F(ItemSaveTest, ASaveIsRefusedAndNothingWrittenWhileAnotherProgramHoldsTheFiles) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "group being saved" : "text file being read");
        closeAll();
        make();
        const auto before = snapshot();
        // Both holders live inside the loop body, so each is let go before the next round rebuilds
        // the group.
        store::GroupLock writing;
        std::unique_ptr<OtherReader> reader;
        if (which == 0) {
            ASSERT_EQ(writing.acquire(store::groupPlace(b), store::GroupLockKind::Writing), FileResult::Ok);
        } else {
            reader = std::make_unique<OtherReader>(file("TEXT.001"), textRecordLength(widths()));
        }
        ItemEdit e = itemOf(0, EditOperation::Extend);
        e.alternates[1] = "HOPE";
        e.alternatesChanged = true;
        e.lines[1] = "four";
        e.textChanged = true;
        // A refused save must leave the edit as the caller gave it, since the record numbers in it
        // still describe the chain on disk.
        const ItemEdit asGiven = e;
        const store::EditResult r = extend(e);
        EXPECT_FALSE(r.saved());
        // Refusals give -1 with a problem text, unlike the user giving up at a prompt, which gives
        // 1 and no text.
        EXPECT_EQ(r.exitCode, -1);
        EXPECT_FALSE(r.problem.empty());
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(b.IXN2[1], 0);
        EXPECT_EQ(b.CHGCNT, 0);
        EXPECT_EQ(e.alternateBatch, asGiven.alternateBatch);
        EXPECT_EQ(e.lastText, asGiven.lastText);
    }
}

// A file of the open floppy replaced by a link to a copy outside the library while the item
// is on screen: the save reopens it by name for writing, refuses the link and names it.
TEST_F(ItemSaveTest, ASaveNeverWritesThroughALinkPutInPlaceOfAGroupFile) {
    filetest::TempDir outside;
    for (const char* base : {"TEXT.001", "KEYS.TMP"}) {
        SCOPED_TRACE(base);
        closeAll();
        make();
        const auto before = snapshot();
        const std::filesystem::path target = outside / base;
        std::filesystem::copy_file(file(base), target, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(file(base));
        std::filesystem::create_symlink(target, file(base));
        ItemEdit e = itemOf(0);
        // Changes both a subject and a text line, so the save needs the text file and the
        // pending-changes index, and either link stands in its way.
        e.alternates[1] = "MERCIES";
        e.alternatesChanged = true;
        e.lines[1] = "line one, changed";
        e.textChanged = true;
        const store::EditResult r = modify(e);
        EXPECT_FALSE(r.saved());
        EXPECT_NE(r.problem.find(name(base) + " is a link"), Str::npos) << r.problem;
        EXPECT_EQ(filetest::readFile(target), before.at(base));
        // The copy is moved back in place of the link before the group is compared, so the
        // comparison reads a real file again and covers the other files as well.
        std::filesystem::remove(file(base));
        std::filesystem::rename(target, file(base));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(b.CHGCNT, 0);
    }
}

TEST_F(ItemSaveTest, GivingUpAtTheIndexPromptUndoesTheWholeSave) {
    floppies = {{1, "A", "MZZ"}, {2, "N", std::string(15, '\xFF')}};
    make();
    const auto before = snapshot();
    ItemEdit e = itemOf(0);
    e.alternates[1] = "MERCIES";        // its old key on floppy 1
    e.alternatesChanged = true;
    e.references[1] = packRef(1, 1, 1);  // its old key on floppy 2: the user gives up there
    e.referencesChanged = true;
    // openIndex() returns 1 for this floppy without opening it. Floppy 1's old key comes first, so
    // the save has to take back work on one index file after stopping at the other.
    giveUpAt = 2;
    const store::EditResult r = modify(e);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.problem.empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(b.IXN2[1], 0);
    EXPECT_EQ(b.CHGCNT, 0);
}

TEST_F(ItemSaveTest, ADamagedChainIsRefusedWithoutAMessageLoopOrWrite) {
    struct Case {
        const char* what;
        int record;   // 0: the title, 1..: records after it
        int offset;   // of the link in the record
        Int value;
    };
    const int back = textLayout(widths()).back, forward = textLayout(widths()).forward;
    // Record 1 is the first text line, so a forward link of 0 there ends the chain before the
    // alternates; record 5 is the item's reference record.
    const std::vector<Case> cases = {
        {"text line linking nowhere", 1, forward, 0},
        {"title linking below record 1", 0, forward, -7},
        {"reference record linking back into the chain", 5, forward, 4},
        {"link past the end", 2, forward, 3000},
    };
    (void)back;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeAll();
        build();
        std::string bytes = bytesOf("TEXT.001");
        const std::size_t len = static_cast<std::size_t>(textRecordLength(widths()));
        // Record numbers start at 1, so record n begins at (n - 1) times the record length. Only
        // the two bytes of the link are replaced, and the rest of the record stays valid.
        bytes.replace(static_cast<std::size_t>(built[0].title - 1 + c.record) * len + static_cast<std::size_t>(c.offset), 2,
                      int16ToBytes(c.value));
        filetest::writeFile(file("TEXT.001"), bytes);
        openFloppy(1);
        // Taken after the damage and after the opening, which makes the pending-changes index, so
        // any difference later can only come from the save.
        const auto before = snapshot();
        ItemEdit e = itemOf(0, EditOperation::Extend);
        // A line and a reference are both added, so the save has to deal with the text part of the
        // chain as well as its reference part, where the third case has its bad link.
        e.lines[1] = "four";
        e.textChanged = true;
        e.references[1] = packRef(1, 1, 1);
        e.referencesChanged = true;
        const store::EditResult r = extend(e);  // a message box here would run out of keys
        EXPECT_EQ(r.exitCode, -1);
        EXPECT_NE(r.problem.find("damaged"), Str::npos) << r.problem;
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace
}  // namespace lume::testing
