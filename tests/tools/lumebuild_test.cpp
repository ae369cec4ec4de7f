// The File Group builder: a group built from a small source is read back by the system's own
// readers (the record layouts, X7000 over the index, the group file unpackers, the parameter
// file through X9150) and holds what the source says; a damaged source is refused with its
// file and line and leaves the library as it was; the bundled sample library builds and
// carries what it promises.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "lib/display_defaults.h"
#include "lib/edit_keys.h"
#include "lib/file_params.h"
#include "lib/group_files.h"
#include "lib/record_formats.h"
#include "lib/scripture_refs.h"
#include "lib/scripture_tables.h"
#include "lib/sorted_keys.h"
#include "lib/text_helpers.h"
#include "platform/files/checksum.h"
#include "platform/files/text_file.h"
#include "tests/support/disk_platform.h"
#include "lib/source/group_source.h"
#include "lib/store/new_files.h"
#include "tools/lumebuild/index_writer.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using lumebuild::BuildResult;
using lumebuild::NamedSource;

// Builds File Groups from short text sources into a test home folder and reads the files back
// through the library's own readers. The LumeBuild fixture does most of the reading: readIndex
// turns an INDEX floppy into EntryRead values, and the pointers of such an entry lead readItem
// along the chains of a TEXT floppy to an ItemRead. Those helpers share the record channels 2, 3
// and 32 of the fixture, so each call closes and reopens the ones it uses. Tests of refused
// sources compare a snapshot of the folder before and after, or check that no folder was made.
// SampleLibrary reuses the fixture for the bundled sources and condenses each group into a
// GroupFacts, and a last test without the fixture reads the menu and farewell files directly.
const CalendarDate kToday{3, 1, 2024};

// Small widths so that every kind of continuation shows with a few lines: K 8, W 40 (8
// references to a reference record), X 6.
const char* const kFixture = R"(# A small group for the round trip.
[group]
abbreviation = XR
name = LORE
key-width = 8
text-width = 40
ext-width = 6
items-per-text-floppy = 2
index-break = M
print-width = 58
text-capacity = 500000

[item]
title = The lighthouse keeper
subject = Faithfulness in small things
also = Duty
also = Perseverance under trial
also = Light
also = Mercy, tender
ref = MATT 25:21; 1 COR 4:2; PS 23
refs = GEN 3:16-18; GEN 3:16,18; JOHN 3:16FF
ref = JUDE 5
ref = GENESIS; REV 22:21
[text]

~T150 ML O3 C D E
~L8 F G A
Line one of the keeper.
Line two.

Line four, after a blank one.
Line five.
Line six.
Line seven.
Line eight.
Line nine.
Line ten.
Line eleven.
Line twelve.
Line thirteen, on the second page.
Line fourteen.

[end]

[item]
title = Zeal
subject = zeal
[end]

[item]
title = Grace notes
subject = Grace
also = duty
ref = JOHN 3:16ff
[text]
Only one line, with é and ½ in it.
[end]

[item]
title = Mercy seat
subject = Mercy, tender
floppy = 3
[end]
)";

// These must stay equal to key-width, text-width and ext-width in kFixture, since the record
// lengths used for reading follow from them: an index record is K + 7 = 15 bytes, a text record K
// + W + 10 = 58, a key-extension record X + 2 = 8 and an index table record 2 * K + 6 = 22.
constexpr int K = 8, W = 40, X = 6;

// Gathers one item as readItem finds it on the disk, with nothing taken from the source, so a
// comparison with the fixture's text tests the whole way there and back.
struct ItemRead {
    int floppy = 0;
    Str title;
    Str subject;  // from the chain's key field and its continuation
    // A line beginning with a tilde goes to music and the others to lines, so the order between
    // the two kinds is not kept here.
    std::vector<Str> music, lines;
    std::vector<Str> alternates;  // long texts, trailing blanks removed
    std::vector<Str> references;  // display forms
    // The number of chain records is kept beside the slot contents because a builder could hold
    // the right subjects in the wrong number of records: four alternates at three to a record must
    // give exactly 2.
    int alternateRecords = 0, referenceRecords = 0;
};

// Pairs the raw index entry with its sort key, so that a test can check the order of the keys and
// follow the pointers from the same value.
struct EntryRead {
    int indexFloppy = 0;
    IndexEntry entry;
    // Includes the TEXT floppy byte behind the K characters of key text, which is what puts equal
    // key texts on different floppies in order.
    Str key;       // the full key as the index sorts it
    Str fullText;  // the subject with its continuation, or the reference's display form
};

// Gives the tests a home folder to build into and the readers to look at the result. Its widths
// are those of kFixture, so readIndex, readItem and fullText suit only groups built with 8, 40 and
// 6; SampleLibrary::facts takes the widths from the group's own configuration instead.
class LumeBuild : public testing::DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        // decodeReference is handed b to turn stored references into book names, so the tables are
        // loaded before any test body runs.
        loadBookTables(b);
        b.GRABB = "XR";
        b.GRLAST = "XR";
        b.GRNAM = "LORE";
    }

    // The name given here is what error messages begin with, so a test that checks for
    // "damaged.txt:22:" passes that name along with its text. The date is fixed, which lets the
    // tests compare the stored date and whole files.
    BuildResult build(const std::string& text, const std::string& name = "fixture.txt") {
        return lumebuild::buildGroups({NamedSource{name, text}}, homePath(), kToday);
    }

    // Every file of the home with its bytes.
    std::map<std::string, std::string> snapshot() {
        std::map<std::string, std::string> out;
        // Folders are recorded too, as "<dir>", so an empty temporary folder left behind makes two
        // snapshots differ even though it holds no file.
        for (const auto& e : fs::recursive_directory_iterator(homePath()))
            out[fs::relative(e.path(), homePath()).string()] =
                e.is_regular_file() ? filetest::readFile(e.path()) : std::string("<dir>");
        return out;
    }

    Str trimmed(const Str& s) { return TrimRight(s); }

    RecordWidths widths() const { return {K, W, X}; }

    // The index of one INDEX floppy through X7000, entry by entry up to the end key.
    std::vector<EntryRead> readIndex(int floppy, Int& last) {
        // Channel 32 may still hold the index of an earlier call, so it is closed before the next
        // floppy is opened on it. The entries are returned in the order of the file, on which the
        // sorting checks rely.
        std::vector<EntryRead> out;
        files->close(32);
        EXPECT_EQ(files->openRecord(32, "XRKEYS." + PadZero(floppy, 3), K + 7), FileResult::Ok);
        b.Y0 = 32;
        // The key handed to X7000 is the K characters of text and the one floppy byte, 9 in all,
        // and three pointers go with each entry. With 2 bytes a pointer that makes the record of
        // 15 bytes opened above.
        b.YL = K + 1;
        b.YNI = 3;
        Int code = 7090;
        X7000(b, code);
        // The last record number is handed back to the caller as well, because the tests compare
        // it with the entries found, with the size of the file and with the count in the index
        // floppy table.
        last = b.YT;
        // Records 1 and 2 are the header and the lower bound, so the first real entry is record 3.
        b.YH = 3;
        // The end key stops the walk in a sound index. The limit of last rounds stops it in one
        // without an end key, so a wrong file fails the test instead of hanging it.
        for (int guard = 0; guard < last; ++guard) {
            code = 7100;
            X7000(b, code);
            if (b.Y4 != 0 || endsEntries(b.YFK)) break;
            EntryRead e;
            e.indexFloppy = floppy;
            e.key = b.YFK;
            e.entry.pointer1 = b.YRA[1];
            e.entry.pointer2 = b.YRA[2];
            e.entry.pointer3 = b.YRA[3];
            e.entry.keyText = b.YFK.substr(0, K);
            // The floppy number is a byte from 1 to 255. Going through unsigned char keeps a
            // number of 128 or more from turning negative where char is signed.
            e.entry.textFloppy = static_cast<unsigned char>(b.YFK[K]);
            out.push_back(e);
        }
        return out;
    }

    // Opens the text file and the key-extension file of the same floppy together, since an
    // extension link found in one has a meaning only in the other. It returns void because
    // ASSERT_EQ leaves a function by a plain return.
    void openTextFloppy(int n) {
        files->close(2);
        files->close(3);
        ASSERT_EQ(files->openRecord(2, "XRTEXT." + PadZero(n, 3), K + W + 10, {RecordAccess::ReadOnly}),
                  FileResult::Ok);
        ASSERT_EQ(files->openRecord(3, "XRKEXT." + PadZero(n, 3), X + 2, {RecordAccess::ReadOnly}), FileResult::Ok);
    }

    // The item whose title record is `title` on TEXT floppy n, read along its chain.
    ItemRead readItem(int n, Int title, Int firstAlternate) {
        // Reads in two stages: first the text chain from the title record, then the subject chain
        // from firstAlternate. Both numbers come from an index entry, so the pointers of that
        // entry are tested along with the records. The checks inside run for every item, whichever
        // test asked for it.
        ItemRead it;
        it.floppy = n;
        openTextFloppy(n);
        RecordFile& text = *files->record(2);
        RecordFile& ext = *files->record(3);
        ChainWalk lines = walkTextLines(text, widths(), title);
        EXPECT_EQ(lines.problem, "");
        // Without a title record there is no head to compare the others with, so the item goes
        // back empty and the caller's checks on its contents fail.
        if (lines.records.empty()) return it;
        const TextRecord& head = lines.records.front().record;
        it.title = trimmed(head.text);
        // The record holds only the first K characters of the subject, and the link leads to the
        // rest. For the keeper the key is "FAITHFUL" and four extension records supply "NESS IN
        // SMALL THINGS".
        LongText subject = readLongText(ext, widths(), head.key, head.extLink);
        EXPECT_EQ(subject.problem, "");
        it.subject = trimmed(subject.text);
        // Starts at 1 because record 0 is the title. Each later record must repeat the title's key
        // and link, point back to the one before it and carry a higher line number, so the chain
        // can be followed in both directions.
        for (std::size_t i = 1; i < lines.records.size(); ++i) {
            const TextRecord& r = lines.records[i].record;
            EXPECT_EQ(r.key, head.key) << "every record of the chain carries the main subject";
            EXPECT_EQ(r.extLink, head.extLink);
            EXPECT_EQ(r.status, kTextLine);
            EXPECT_EQ(r.back, lines.records[i - 1].number);
            EXPECT_GT(r.lineNumber, lines.records[i - 1].record.lineNumber) << "line numbers rise";
            (r.text[0] == '~' ? it.music : it.lines).push_back(trimmed(r.text));
        }
        // A title has no record before it, which a back pointer of 0 expresses.
        EXPECT_EQ(head.back, 0);
        // The forward pointer of the last text record, or of the title when there is no text, must
        // be the same record number the index gives as its second pointer. This ties the two ways
        // to the alternate subjects together.
        EXPECT_EQ(lines.records.back().record.forward, firstAlternate) << "the text ends at the alternate subjects";

        SubjectWalk subjects = walkSubjects(text, widths(), firstAlternate);
        EXPECT_EQ(subjects.problem, "");
        it.alternateRecords = static_cast<int>(subjects.alternates.size());
        it.referenceRecords = static_cast<int>(subjects.references.size());
        for (const ChainRecord& c : subjects.alternates) {
            EXPECT_EQ(c.record.status, kAlternates);
            for (int s = 0; s < kAlternateSlots; ++s) {
                AlternateSlot slot = alternateSlot(c.record.text, K, s);
                // A record has all its slots whether they are used or not. Four alternates fill
                // three slots of the first record and one of the second, and the unused ones must
                // carry no link to an extension.
                if (trimmed(slot.subject).empty() || isReservedSlot(slot.subject)) {
                    EXPECT_EQ(slot.extLink, 0);
                    continue;
                }
                LongText a = readLongText(ext, widths(), slot.subject, slot.extLink);
                EXPECT_EQ(a.problem, "");
                it.alternates.push_back(trimmed(a.text));
            }
        }
        for (const ChainRecord& c : subjects.references) {
            EXPECT_EQ(c.record.status, kReferences);
            // A slot takes 5 bytes, so a text width of 40 gives 8 of them. Nine references fill
            // the first record and one slot of the second, and the seven empty slots are passed
            // over.
            for (int s = 0; s < referenceSlots(W); ++s) {
                Str ref = referenceSlot(c.record.text, s);
                if (isEmptyReference(ref)) continue;
                it.references.push_back(decodeReference(b, ref));
            }
        }
        return it;
    }

    // Gives the text a reader would see for an entry, whichever of the two kinds it is. For a
    // subject it opens the entry's TEXT floppy on channels 2 and 3, so record references held from
    // an earlier openTextFloppy must not be used after this call.
    Str fullText(const EntryRead& e) {
        // A first byte of 128 or more marks a coded reference, since subjects are plain ASCII. The
        // code fills the first 5 of the 8 key characters, and the remainder must be cut off before
        // decoding.
        if (static_cast<unsigned char>(e.entry.keyText[0]) >= 128) return decodeReference(b, e.entry.keyText.substr(0, 5));
        openTextFloppy(e.entry.textFloppy);
        LongText t = readLongText(*files->record(3), widths(), e.entry.keyText, e.entry.pointer3);
        EXPECT_EQ(t.problem, "");
        return trimmed(t.text);
    }

    // Opens the file afresh for each record, apart from the channels of the fixture, so it can be
    // called while an index or a TEXT floppy is open there. Records are numbered from 1.
    std::string recordOf(const Str& file, int length, int n) {
        RecordFile f;
        EXPECT_EQ(f.open(homePath() / file, length, {RecordAccess::ReadOnly}), FileResult::Ok);
        std::string rec;
        f.readRecords(n, 1, rec);
        return rec;
    }
    // Counts by file size and record length, which makes it an independent check on the counts
    // that the files store in their own headers.
    long long recordsIn(const Str& file, int length) {
        RecordFile f;
        EXPECT_EQ(f.open(homePath() / file, length, {RecordAccess::ReadOnly}), FileResult::Ok);
        return f.count();
    }
};

TEST_F(LumeBuild, ItemsReadBackAlongTheirChainsAsTheSourceWroteThem) {
    BuildResult r = build(kFixture);
    ASSERT_TRUE(r.ok()) << r.errors.front();
    ASSERT_EQ(r.summary.size(), 1u);
    // The 19 entries are 14 for the keeper (1 main subject, 4 alternates, 9 references), 1 for
    // Zeal, 3 for Grace notes and 1 for Mercy seat. The third TEXT floppy comes from "floppy = 3",
    // since at two items a floppy the four items would fit on two.
    EXPECT_EQ(r.summary[0], "XR (LORE): 4 items, 3 TEXT floppies, 2 INDEX floppies, 19 index entries");

    // Every main subject entry leads to its item.
    std::vector<EntryRead> entries;
    for (int f = 1; f <= 2; ++f) {
        Int last = 0;
        for (EntryRead& e : readIndex(f, last)) entries.push_back(e);
    }
    std::map<Str, ItemRead> byTitle;
    // The loop follows all the entries, not just the main subjects: alternates and references
    // carry the same two pointers. The 19 entries therefore reach the same four items again and
    // again, and a wrong pointer in any of them would add a title or spoil one.
    for (const EntryRead& e : entries) {
        ItemRead it = readItem(e.entry.textFloppy, e.entry.pointer1, e.entry.pointer2);
        byTitle[it.title] = it;
    }
    ASSERT_EQ(byTitle.size(), 4u);

    // The fixture writes its subjects in mixed case and expects them back in capitals, because
    // that is how the index compares them. Titles and text lines keep their case.
    const ItemRead& keeper = byTitle["The lighthouse keeper"];
    EXPECT_EQ(keeper.floppy, 1);
    EXPECT_EQ(keeper.subject, "FAITHFULNESS IN SMALL THINGS");
    EXPECT_EQ(keeper.music, (std::vector<Str>{"~T150 ML O3 C D E", "~L8 F G A"})) << "music right after the title";
    ASSERT_EQ(keeper.lines.size(), 14u) << "blank lines around the text are dropped, blank lines inside kept";
    EXPECT_EQ(keeper.lines[0], "Line one of the keeper.");
    EXPECT_EQ(keeper.lines[2], "");
    EXPECT_EQ(keeper.lines[13], "Line fourteen.");
    EXPECT_EQ(keeper.alternates, (std::vector<Str>{"DUTY", "PERSEVERANCE UNDER TRIAL", "LIGHT", "MERCY, TENDER"}));
    EXPECT_EQ(keeper.alternateRecords, 2) << "four alternate subjects need two records of three slots";
    EXPECT_EQ(keeper.references,
              (std::vector<Str>{"MATTHEW 25:21", "1 CORINTHIANS 4:2", "PSALMS 23", "GENESIS 3:16-18", "GENESIS 3:16,18",
                                "JOHN 3:16ff", "JUDE 5", "GENESIS ", "REVELATION 22:21"}));
    EXPECT_EQ(keeper.referenceRecords, 2) << "nine references need two records of eight";

    // Zeal has neither alternates, references nor a [text] part, so it shows the smallest item the
    // files can hold: a title, one empty alternate-subject record and one empty reference record.
    const ItemRead& zeal = byTitle["Zeal"];
    EXPECT_EQ(zeal.floppy, 1);
    EXPECT_EQ(zeal.subject, "ZEAL");
    EXPECT_TRUE(zeal.lines.empty());
    EXPECT_TRUE(zeal.alternates.empty());
    EXPECT_EQ(zeal.alternateRecords, 1) << "an item always has an alternate-subject record, where its text ends";
    EXPECT_EQ(zeal.referenceRecords, 1) << "and a reference record, where the walk from it stops";

    const ItemRead& grace = byTitle["Grace notes"];
    EXPECT_EQ(grace.floppy, 2) << "the third item goes to TEXT floppy 2 at two items a floppy";
    EXPECT_EQ(grace.lines, (std::vector<Str>{"Only one line, with \x82 and \xAB in it."})) << "UTF-8 in, CP437 stored";
    EXPECT_EQ(grace.alternates, (std::vector<Str>{"DUTY"}));
    EXPECT_EQ(grace.references, (std::vector<Str>{"JOHN 3:16ff"}));

    EXPECT_EQ(byTitle["Mercy seat"].floppy, 3) << "floppy = puts an item where it says";
}

TEST_F(LumeBuild, IndexHoldsOneSortedEntryPerSubjectAndReferenceSplitAtTheBreaks) {
    ASSERT_TRUE(build(kFixture).ok());
    const IndexLayout layout = indexLayout(K);
    // A multiset, so that an entry written twice is noticed; a set would swallow it. The floppy is
    // part of the value because DUTY, JOHN 3:16ff and MERCY, TENDER each occur on two TEXT
    // floppies and need an entry for each.
    std::multiset<std::pair<Str, int>> found;  // (full text, TEXT floppy)
    std::vector<std::vector<EntryRead>> perFloppy;
    for (int f = 1; f <= 2; ++f) {
        Int last = 0;
        std::vector<EntryRead> entries = readIndex(f, last);
        ASSERT_FALSE(entries.empty());
        // Floppy 1 holds DUTY twice, FAITHFUL, GRACE and LIGHT, so 5 entries and 8 records. Floppy
        // 2 holds the other 14 and has 17 records.
        EXPECT_EQ(last, static_cast<Int>(entries.size() + 3)) << "header, lower bound, entries, sentinel";
        EXPECT_EQ(recordsIn("XRKEYS." + PadZero(f, 3), K + 7), last);
        for (std::size_t i = 1; i < entries.size(); ++i)
            EXPECT_LE(entries[i - 1].key, entries[i].key) << "sorted by the full key, as unsigned bytes";

        // Record 2 is no entry; the last record is the high sentinel pointing at itself.
        EXPECT_EQ(recordOf("XRKEYS." + PadZero(f, 3), K + 7, 2), std::string(K + 7, '\0'));
        // The sentinel is a full record whose key sorts above every entry, which is what stops a
        // walk or a search at the end of the file. Its first pointer names its own record number,
        // so it has to be written with the final count known.
        std::string high = recordOf("XRKEYS." + PadZero(f, 3), K + 7, last);
        EXPECT_EQ(unpackIndexEntry(layout, high).pointer1, last);
        EXPECT_EQ(high.substr(static_cast<std::size_t>(layout.keyField)), highSentinelKey(layout));

        for (const EntryRead& e : entries) {
            found.insert({fullText(e), e.entry.textFloppy});
            // The first-byte test is needed because a reference can display longer than its key
            // without any extension: "1 CORINTHIANS 4:2" has 17 characters, yet its 5-byte code is
            // complete and its third pointer must be 0.
            EXPECT_EQ(e.entry.pointer3 != 0, fullText(e).size() > static_cast<std::size_t>(K) &&
                                                 static_cast<unsigned char>(e.entry.keyText[0]) < 128)
                << "a key-extension pointer exactly for the subjects longer than the key";
        }
        perFloppy.push_back(entries);
    }
    const std::multiset<std::pair<Str, int>> expected = {
        {"FAITHFULNESS IN SMALL THINGS", 1}, {"DUTY", 1}, {"PERSEVERANCE UNDER TRIAL", 1}, {"LIGHT", 1},
        {"MERCY, TENDER", 1}, {"MATTHEW 25:21", 1}, {"1 CORINTHIANS 4:2", 1}, {"PSALMS 23", 1},
        {"GENESIS 3:16-18", 1}, {"GENESIS 3:16,18", 1}, {"JOHN 3:16ff", 1}, {"JUDE 5", 1}, {"GENESIS ", 1},
        {"REVELATION 22:21", 1}, {"ZEAL", 1}, {"GRACE", 2}, {"DUTY", 2}, {"JOHN 3:16ff", 2}, {"MERCY, TENDER", 3}};
    EXPECT_EQ(found, expected);

    // Break M: the keys below it on floppy 1, the rest (the references last) on floppy 2.
    for (const EntryRead& e : perFloppy[0]) EXPECT_LT(e.entry.keyText, Str("M"));
    // The comparison must treat bytes as unsigned. A reference begins with 130 or more, and as a
    // signed value it would fall below "M" and seem to belong on floppy 1.
    for (const EntryRead& e : perFloppy[1]) EXPECT_GE(e.entry.keyText, Str("M"));
    EXPECT_GE(static_cast<unsigned char>(perFloppy[1].back().entry.keyText[0]), 130) << "references sort last";
    // Equal key texts are ordered by their TEXT floppy.
    auto duty = std::find_if(perFloppy[0].begin(), perFloppy[0].end(),
                             [](const EntryRead& e) { return e.entry.keyText == "DUTY    "; });
    // The entry after this one is read next. That is within the list, as floppy 1 goes on with the
    // second DUTY and then FAITHFUL.
    ASSERT_NE(duty, perFloppy[0].end());
    EXPECT_EQ(duty->entry.textFloppy, 1);
    EXPECT_EQ((duty + 1)->entry.keyText, "DUTY    ");
    EXPECT_EQ((duty + 1)->entry.textFloppy, 2);

    // X7000 finds a key with its floppy byte and gives the item's pointers.
    files->close(32);
    ASSERT_EQ(files->openRecord(32, "XRKEYS.002", K + 7), FileResult::Ok);
    b.Y0 = 32;
    b.YL = K + 1;
    b.YNI = 3;
    // The search key must be built as the index stores it: the text blank-padded to 8 characters,
    // then the floppy byte, 1 here because Zeal is the second item and two fit on the first
    // floppy.
    b.YK = "ZEAL    " + Str(1, '\x01');
    Int code = 7000;
    X7000(b, code);
    EXPECT_EQ(b.Y4, 0);
    // The pointers come from the search itself, not from the walk in readIndex, so this also shows
    // that a found key leads to the right item.
    ItemRead zeal = readItem(1, b.YRA[1], b.YRA[2]);
    EXPECT_EQ(zeal.title, "Zeal");
}

TEST_F(LumeBuild, IndexFloppyTableNamesTheRangeOfEachIndex) {
    ASSERT_TRUE(build(kFixture).ok());
    const int len = indexFloppyRecordLength(K);
    Int next = 0, hdr = 0;
    unpackIndexHeader(recordOf("XRCDKY.DDF", len, 1), next, hdr);
    // The header stores the next free record number as entries + 2: with two INDEX floppies on
    // records 2 and 3 it is 4. Readers get the number of floppies back by taking 2 away, as facts
    // does below.
    EXPECT_EQ(next, 4) << "two entries: IXNEXT is the count + 2";
    EXPECT_EQ(recordsIn("XRCDKY.DDF", len), 3);
    for (int f = 1; f <= 2; ++f) {
        Int last = 0;
        std::vector<EntryRead> entries = readIndex(f, last);
        // The entry for floppy f is in record f + 1, behind the header.
        IndexFloppyEntry e = unpackIndexEntry(recordOf("XRCDKY.DDF", len, f + 1), K);
        EXPECT_EQ(e.volume, f);
        // Low and high are the first and last real entries, not the zero record or the sentinel
        // around them. A program choosing the floppy for a key from bounds that were too narrow
        // would miss entries at the edges.
        EXPECT_EQ(e.low, entries.front().entry.keyText);
        EXPECT_EQ(e.high, entries.back().entry.keyText);
        EXPECT_EQ(e.count1, last) << "the index records of the floppy";
        EXPECT_EQ(e.count2, 0) << "no pending keys yet";
        EXPECT_NE(e.name, "*");
    }
    // Looks at the raw bytes, past a 2-byte number, so a packing mistake that the matching
    // unpacker would undo is still seen. The key must be blank-padded to its full 8 characters.
    EXPECT_EQ(recordOf("XRCDKY.DDF", len, 2).substr(2, K), "DUTY    ");
}

TEST_F(LumeBuild, ConfigurationDisplaySettingsAndParameterFileAreThoseOfASetUpOnDriveC) {
    ASSERT_TRUE(build(kFixture).ok());
    GroupConfig c;
    // The three widths are stored in the group because every record length is computed from them.
    // Were one of them different from what the files were written with, each record after the
    // first would be read from the wrong place.
    unpackConfig(recordOf("XRREFR.DDF", 256, 1), c);
    EXPECT_EQ(c.RB15, K);
    EXPECT_EQ(c.TXTLEN, W);
    EXPECT_EQ(c.RB16, X);
    EXPECT_EQ(c.RB17, 58);
    EXPECT_EQ(c.PGDR, "C:");
    EXPECT_EQ(c.IXDR, "C:");
    EXPECT_EQ(c.TXDR, "C:");
    EXPECT_EQ(c.DSKTYP, "H");
    EXPECT_EQ(c.DSKLET, "C");
    EXPECT_EQ(c.RB23, "N");
    EXPECT_EQ(c.PWRDN, "N");
    EXPECT_EQ(c.VIDMOD, 2);
    EXPECT_EQ(c.CURSHP, 707);
    EXPECT_EQ(c.PRTNUM, "1");
    EXPECT_EQ(c.printFormat, "C");
    // Text fields are stored at their full width, the name padded to 10 and the abbreviation to 4,
    // so readers that want the bare name have to trim it.
    EXPECT_EQ(c.groupName, "LORE      ");
    EXPECT_EQ(c.groupAbb, "XR  ");
    // The year keeps two digits only, 2024 becoming 24. The date is the kToday handed to the
    // build, not the clock.
    EXPECT_EQ(c.year, 24);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 1);
    EXPECT_DOUBLE_EQ(c.real201, 500000) << "the TEXT floppy capacity";
    EXPECT_EQ(unpackDriveMap(recordOf("XRREFR.DDF", 256, 2)), Str(255, 'C'));
    EXPECT_EQ(recordsIn("XRREFR.DDF", 256), 2);

    DisplaySettings d;
    ASSERT_EQ(recordsIn("XRVDEO.DDF", kDisplayRecordLength), kDisplayRecords);
    // Each record carries a part of the settings, so all of them must be unpacked into the same d
    // before it is compared with the defaults.
    for (int n = 1; n <= kDisplayRecords; ++n) unpackDisplayRecord(n, recordOf("XRVDEO.DDF", kDisplayRecordLength, n), d);
    EXPECT_EQ(d.colours, defaultColours());
    EXPECT_EQ(d.keys, defaultEditKeys());
    EXPECT_EQ(d.sound, defaultWarningTune());

    // The parameter file as the programs load it.
    const char* const wanted[] = {"XRREFR", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"};
    // XPWANT counts from 1, hence the i + 1. The six names ask for seven files, because XRKEYS
    // stands for both the index and the pending index.
    for (std::size_t i = 0; i < 6; ++i) b.XPWANT[i + 1] = wanted[i];
    b.XPMAX = 6;
    X9150(b);
    EXPECT_EQ(fileParameterProblem(), "");
    std::map<Str, Int> lengths;
    // XP is the number of names X9150 found, again counted from 1. Comparing the whole map means
    // that a missing file, an extra one or a wrong record length fails alike.
    for (int i = 1; i <= b.XP; ++i) lengths[b.XPNAME[static_cast<std::size_t>(i)]] = b.XPLEN[static_cast<std::size_t>(i)];
    const std::map<Str, Int> expected = {{"C:XRVDEO.DDF", 20}, {"C:XRTEXT.DDF", K + W + 10}, {"C:XRKEYS.IX1", K + 7},
                                         {"C:XRKEYS.TMP", K + 8}, {"C:XRKEXT.DDF", X + 2}, {"C:XRCDKY.DDF", 2 * K + 6},
                                         {"C:XRREFR.DDF", 256}};
    EXPECT_EQ(lengths, expected);
    const std::string params = filetest::readFile(homePath() / "XRFILE");
    // The first line is the letter N with ten zeros and a CR LF, 13 bytes in all. It is read raw
    // because the line ends matter here as well.
    EXPECT_EQ(params.substr(0, 13), "N0000000000\r\n");
    EXPECT_NE(params.find("\"\",\"LMD000.SQL\",0,\"S\",30\r\n"), std::string::npos);
}

TEST_F(LumeBuild, TextFloppyFilesCarryTheirNumberAndAnEmptyPendingIndex) {
    ASSERT_TRUE(build(kFixture).ok());
    for (int n = 1; n <= 3; ++n) {
        const Str text = "XRTEXT." + PadZero(n, 3), ext = "XRKEXT." + PadZero(n, 3);
        TextHeader th = unpackTextHeader(recordOf(text, K + W + 10, 1));
        EXPECT_EQ(th.floppy, n) << "the floppy number byte the open compares";
        EXPECT_EQ(th.freeHead, 0);
        // Floppy 1 has 25 text records: its header, 21 for the keeper (title, 2 music lines, 14
        // text lines, 2 alternate records, 2 reference records) and 3 for Zeal. The next new
        // record is then 26. A smaller number would let an added item overwrite an existing one.
        EXPECT_EQ(th.nextNew, recordsIn(text, K + W + 10) + 1) << "next new is the first record after the file";
        KeyExtHeader kh = unpackKeyExtHeader(recordOf(ext, X + 2, 1));
        EXPECT_EQ(kh.freeHead, 0);
        EXPECT_EQ(kh.nextNew, recordsIn(ext, X + 2) + 1);
    }
    // Floppy 2 holds one short-subject item: its key-extension file is a bare header.
    EXPECT_EQ(recordsIn("XRKEXT.002", X + 2), 1);
    // Floppy 1: FAITHFULNESS IN SMALL THINGS takes 20 characters beyond the key, four records of
    // 6, PERSEVERANCE UNDER TRIAL 16, three, MERCY, TENDER 5, one; the last of each blank-padded.
    EXPECT_EQ(recordsIn("XRKEXT.001", X + 2), 1 + 4 + 3 + 1);
    // Record 1 is the header and the long subject fills records 2 to 5. The 20 characters beyond
    // the key split into 6, 6, 6 and 2, so the last record holds "GS" and four blanks behind its
    // 2-byte link.
    EXPECT_EQ(recordOf("XRKEXT.001", X + 2, 5).substr(2), "GS    ");

    const IndexLayout pending = pendingIndexLayout(K);
    ASSERT_EQ(recordsIn("XRKEYS.TMP", K + 8), 3);
    // The pending index has the shape of an index without entries: header, lower bound and
    // sentinel. The 3 in the header agrees with those three records, whose length is 16 bytes, one
    // more than in the main index.
    EXPECT_EQ(int16FromBytes(recordOf("XRKEYS.TMP", K + 8, 1).substr(0, 2)), 3);
    EXPECT_EQ(recordOf("XRKEYS.TMP", K + 8, 3).substr(static_cast<std::size_t>(pending.keyField)),
              highSentinelKey(pending));
}

TEST_F(LumeBuild, GroupOtherThanXRIsNamedWithItsAbbreviation) {
    std::string source = kFixture;
    // The 17 is the length of "abbreviation = XR". The new value is in small letters on purpose:
    // the files must still be named with SONG in capitals.
    source.replace(source.find("abbreviation = XR"), 17, "abbreviation = song");
    BuildResult r = build(source);
    ASSERT_TRUE(r.ok()) << r.errors.front();
    for (const char* f : {"SONGREFR.DDF", "SONGVDEO.DDF", "SONGFILE", "SONGCDKY.DDF", "SONGKEYS.001", "SONGKEYS.002",
                          "SONGKEYS.TMP", "SONGTEXT.001", "SONGKEXT.003"})
        EXPECT_TRUE(fs::exists(homePath() / f)) << f;
    EXPECT_FALSE(fs::exists(homePath() / "XRREFR.DDF"));
    GroupConfig c;
    unpackConfig(recordOf("SONGREFR.DDF", 256, 1), c);
    EXPECT_EQ(c.groupAbb, "SONG");
    // The names inside the parameter file keep XR; the programs map them when they open one.
    EXPECT_NE(filetest::readFile(homePath() / "SONGFILE").find("\"C:XRTEXT.DDF\""), std::string::npos);
}

// A fault of the source: where it is and what the message says.
struct Damage {
    const char* what;     // replaced in the fixture ...
    const char* by;       // ... by this
    int line;             // the line reported
    const char* message;  // part of the reason
};

TEST_F(LumeBuild, DamagedSourceIsRefusedWithItsLineAndNothingIsWritten) {
    // An earlier good build stands in the library; a bad source must leave it as it is.
    filetest::writeFile(homePath() / "KTX000.SQL", "4\r\n");
    ASSERT_TRUE(build(kFixture).ok());
    const auto before = snapshot();

    const Damage cases[] = {
        {"ref = JUDE 5", "ref = JUDE 2:5", 22, "There is no chapter 2 in JUDE"},
        {"ref = JUDE 5", "ref = XYZ 3:16", 22, "Invalid book: XYZ"},
        {"ref = JUDE 5", "ref = JHON 3", 22, "Invalid book: JHON. Did you mean JOHN?"},  // the book the parse offers
        {"ref = JUDE 5", "ref = ROM 5:1, 8:28", 22, "One chapter per reference"},
        {"ref = JUDE 5", "ref = GEN 3:16,18,20", 22, "A list or range of two verses"},
        {"ref = JUDE 5", "ref = GEN 3:25", 22, "There is no verse 25 in GENESIS 3"},
        {"ref = JUDE 5", "ref = GEN 3:18-16", 22, "Upper verse not greater than lower"},
        {"ref = JUDE 5", "ref = GEN 3:", 22, "Bad syntax"},
        {"ref = JUDE 5", "ref = JUDE 5; JUDE 5", 22, "JUDE 5 is given already at line 22"},
        {"ref = JUDE 5", "ref = PS 23", 22, "PSALMS 23 is given already at line 20"},
        {"ref = JUDE 5", "ref = ;", 22, "needs a scripture reference"},
        {"ref = JUDE 5", "ref = 1 THESSALONIANS 4:13-18 XYZ", 22, "25 characters"},
        {"title = Zeal", "title = A title far longer than the thirty-six allowed", 46, "allows 36"},
        {"Line two.", "A text line that runs on past the forty columns of the text window.", 29, "allows 40"},
        {"~L8 F G A", "~L8 F G A X", 27, "\"X\" is not music"},
        {"~L8 F G A", "~L 8 F G A", 27, "\"L\" is not music"},
        {"~T150 ML O3 C D E", "~C D E T150 ML O3", 26, "tune header"},
        {"~T150 ML O3 C D E", "~T150 ML O9 C D E", 26, "octave"},
        {"Line four, after a blank one.", "~CDE", 31, "music lines come before the text"},
        {"also = Light", "also = duty", 18, "DUTY is given already at line 16"},
        {"also = Light", "also = FAITHFULNESS IN SMALL THINGS", 18, "given already at line 15"},
        {"also = Light", "also = A subject of more than forty characters is too long", 18, "take 40"},
        {"also = Light", "also = \xC3\xA9lan", 18, "plain ASCII"},
        {"also = Light", "also = \xE2\x82\xAC sign", 18, "code page 437"},
        {"subject = zeal", "subjects = zeal", 47, "unknown item key"},
        {"subject = zeal", "subject = zeal\nsubject = fervour", 48, "a main subject already (line 47)"},
        {"subject = zeal\n", "", 45, "no main subject"},
        {"title = Zeal\n", "", 45, "no title"},
        {"floppy = 3", "floppy = 256", 62, "1 to 255"},
        {"key-width = 8", "key-width = 18", 5, "key-width must be 5 to 17"},
        {"text-width = 40", "text-width = 29", 6, "at least 3 x (key-width + 2) = 30"},
        {"text-width = 40", "text-width = 80", 6, "at most 78"},
        {"abbreviation = XR", "abbreviation = LORE", 3, "use abbreviation = XR"},
        {"abbreviation = XR", "abbreviation = TOOLONG", 3, "1 to 4 letters"},
        {"name = LORE", "name = A NAME TOO LONG", 4, "1 to 10"},
        {"name = LORE", "name = LORE\nname = LORE", 5, "name is given twice"},
        {"print-width = 58", "print-width = 80", 10, "42 to 64"},
        {"print-width = 58", "colour = maybe", 10, "yes or no"},
        {"print-width = 58", "colours = yes", 10, "unknown group key"},
        {"index-break = M", "index-break = A", 9, "INDEX floppy 1 would be empty"},
        {"index-break = M", "index-break = M\nindex-break = MA", 9, "INDEX floppy 2 would be empty"},
        {"index-break = M", "index-break = M\nindex-break = m", 10, "the same first 8 characters"},
        {"index-break = M", "index-break-reference = GEN 99", 9, "There is no chapter 99"},
        {"text-capacity = 500000", "text-capacity = 1000", 2, "more than text-capacity"},
        {"text-capacity = 500000", "index-capacity = 100", 2, "more than index-capacity"},
        {"[end]\n\n[item]\ntitle = Zeal", "\n[item]\ntitle = Zeal", 44, "[item] inside the text of the item begun at line 13"},
        {"subject = zeal\n[end]\n", "subject = zeal\n", 49, "[item] inside the item begun at line 45"},
        {"[item]\ntitle = Mercy seat", "title = Mercy seat", 59, "outside an item"},
        {"floppy = 3\n[end]\n", "floppy = 3\n", 59, "no [end]"},
        {"[group]", "[groups]", 2, "unknown section [groups]"},
        {"# A small group for the round trip.\n[group]", "abbreviation = XR\n[group]", 1, "must begin with [group]"},
        {"Line five.", "Line\tfive.", 32, "control character"},
    };
    for (const Damage& d : cases) {
        std::string source = kFixture;
        std::size_t at = source.find(d.what);
        ASSERT_NE(at, std::string::npos) << d.what;
        source.replace(at, std::string(d.what).size(), d.by);
        BuildResult r = build(source, "damaged.txt");
        ASSERT_FALSE(r.ok()) << d.by;
        // Exactly one message is wanted: a single fault must not bring further ones in its train,
        // such as a complaint about a missing title when the title given was too long.
        ASSERT_EQ(r.errors.size(), 1u) << d.by;
        EXPECT_TRUE(r.errors[0].starts_with("damaged.txt:" + std::to_string(d.line) + ":")) << r.errors[0];
        EXPECT_NE(r.errors[0].find(d.message), std::string::npos) << r.errors[0];
        EXPECT_TRUE(r.written.empty());
        EXPECT_EQ(snapshot(), before) << "nothing written, no temporary directory left: " << d.by;
    }
}

// Several faults of one source: all of them in one run, each with its line (and column for a
// character), in the order of the file; a refused build makes no library folder.
TEST_F(LumeBuild, EveryFaultOfASourceIsReportedInOneRun) {
    // Replaces the first occurrence of what, as Damage does, but several of these are applied to
    // one source, each searched for in the text the earlier ones have already changed.
    struct Change {
        const char* what;
        const char* by;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        // The list starts and the list parts run side by side: entry i of each belongs to report
        // i, so both must have the same length and follow the order of the lines, not the order of
        // the changes.
        std::vector<std::string> starts;  // the reports, each as it begins
        std::vector<std::string> parts;   // and a part of each
    };
    const Case cases[] = {
        {"faults of the reading and of the checks, in two items",
         {{"also = Light", "also = \xE2\x80\x9CLight\xE2\x80\x9D"}, {"title = Zeal", "title = A title far longer than the thirty-six allowed"}},
         {"many.txt:18:8: ", "many.txt:46: "},
         {"U+201C LEFT DOUBLE QUOTATION MARK", "allows 36"}},
        {"two faults of the group description",
         {{"print-width = 58", "print-width = 80"}, {"name = LORE", "name = A NAME TOO LONG"}},
         {"many.txt:4: ", "many.txt:10: "},
         {"1 to 10", "42 to 64"}},
        {"a character without a name of its own",
         {{"Line five.", "Line \xE2\x98\x83 five."}},
         {"many.txt:32:6: "},
         {"U+2603 is a character that code page 437"}},
        {"bytes that are not UTF-8, with the item after them read on",
         {{"Line five.", "Line f\xE9ve."}, {"title = Zeal", "title = A title far longer than the thirty-six allowed"}},
         {"many.txt:32:7: ", "many.txt:46: "},
         {"the line is not UTF-8 (byte 0xE9)", "allows 36"}},
        {"every fault of one item, each with its line",
         {{"ref = JUDE 5", "ref = JHON 3:16"},
          {"ref = GENESIS; REV 22:21", "ref = GEN 51:1"},
          {"also = Light", "also = duty"},
          {"Line two.", "A text line that runs on past the forty columns of the text window."},
          {"Line five.", "Another text line that runs on past the forty columns of the window."}},
         {"many.txt:18: ", "many.txt:22: ", "many.txt:23: ", "many.txt:29: ", "many.txt:32: "},
         {"DUTY is given already at line 16", "Invalid book: JHON", "There is no chapter 51 in GENESIS", "allows 40",
          "allows 40"}},
        {"an item with a title too long and no subject",
         {{"title = Zeal", "title = A title far longer than the thirty-six allowed"}, {"subject = zeal\n", ""}},
         {"many.txt:45: ", "many.txt:46: "},
         {"no main subject", "allows 36"}},
        // The checks of the items against the group's widths wait for a sound group
        // description: the item without a subject is reported once that is mended.
        {"faults in the group and in a text, with the checks of the items waiting",
         {{"key-width = 8", "key-width = 8\nwidth = 3"}, {"subject = zeal\n", ""}, {"Line two.", "Line\ttwo."}},
         {"many.txt:6: ", "many.txt:30: "},
         {"unknown group key \"width\"", "control character"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = kFixture;
        for (const Change& ch : c.changes) {
            const std::size_t at = source.find(ch.what);
            ASSERT_NE(at, std::string::npos) << ch.what;
            source.replace(at, std::string(ch.what).size(), ch.by);
        }
        // The library folder named here does not exist yet, which the other refused builds cannot
        // show because they write into a folder that is already there.
        const BuildResult r = lumebuild::buildGroups({NamedSource{"many.txt", source}}, homePath() / "new", kToday);
        ASSERT_EQ(r.errors.size(), c.starts.size()) << ::testing::PrintToString(r.errors);
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_TRUE(r.errors[i].starts_with(c.starts[i])) << r.errors[i];
            EXPECT_NE(r.errors[i].find(c.parts[i]), std::string::npos) << r.errors[i];
        }
        EXPECT_FALSE(fs::exists(homePath() / "new")) << "a refused build makes no folder";
    }
}

TEST_F(LumeBuild, ASourceOfManyFaultsIsReportedUpToTheLimit) {
    std::string source = kFixture;
    std::string bad;
    for (int i = 0; i < 80; ++i) bad += "colour = maybe\n";
    source.replace(source.find("print-width = 58"), 16, bad);
    const BuildResult r = build(source, "many.txt");
    ASSERT_EQ(r.errors.size(), lumebuild::kMaxReportedFaults + 1);
    EXPECT_TRUE(r.errors[0].starts_with("many.txt:10: ")) << r.errors[0];
    EXPECT_TRUE(r.errors[49].starts_with("many.txt:59: ")) << r.errors[49];
    EXPECT_EQ(r.errors.back(), "many.txt: more faults follow; the first 50 are shown: mend them and build again");
}

TEST_F(LumeBuild, LineEndsOfCarriageReturnsAloneHaveTheirOwnMessage) {
    std::string source = kFixture;
    for (char& ch : source)
        if (ch == '\n') ch = '\r';
    const BuildResult r = build(source, "mac.txt");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "mac.txt:1: the lines end in CR alone (an old Macintosh file): save the source with LF or CR LF line ends");
    std::string crlf = kFixture;
    // Inserting the CR moves the LF from at to at + 1, so the search goes on from at + 2. Going on
    // from at + 1 would find the same LF again and never end.
    for (std::size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");
    EXPECT_TRUE(build(crlf, "dos.txt").ok()) << "CR LF is fine";
}

// The programs keep the INDEX floppies in a table of 30 entries: a group whose breaks make
// more is refused, not written with floppies no search could reach.
TEST_F(LumeBuild, MoreIndexFloppiesThanTheTableHoldsAreRefused) {
    // Builds a source that fills exactly the given number of INDEX floppies. Breaks begin at K02,
    // so that n floppies need n - 1 of them, and each floppy gets the one subject K01, K02 and so
    // on. Without an item for each, the build would be refused for an empty floppy instead.
    auto source = [](int floppies) {
        std::string s = "[group]\nabbreviation = XR\nname = LORE\nkey-width = 8\ntext-width = 40\next-width = 6\n";
        for (int i = 2; i <= floppies; ++i) s += "index-break = K" + PadZero(i, 2) + "\n";
        for (int i = 1; i <= floppies; ++i) s += "\n[item]\ntitle = Item " + std::to_string(i) + "\nsubject = K" + PadZero(i, 2) + "\n[text]\nA line.\n[end]\n";
        return s;
    };
    const auto before = snapshot();
    BuildResult r = build(source(31), "many.txt");
    ASSERT_FALSE(r.ok());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("31 INDEX floppies, more than the 30 the index floppy table holds"), std::string::npos)
        << r.errors[0];
    EXPECT_EQ(snapshot(), before) << "nothing written";
    // Tests the limit from its other side: 30 floppies are allowed, so the check must refuse from
    // 31 on and not from 30.
    r = build(source(30), "many.txt");
    ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_TRUE(fs::exists(homePath() / "XRKEYS.030"));
}

TEST_F(LumeBuild, OneBadSourceKeepsEveryGroupFromBeingWritten) {
    std::string dig = kFixture;
    dig.replace(dig.find("abbreviation = XR"), 17, "abbreviation = DIG");
    std::string bad = dig;
    bad.replace(bad.find("ref = JUDE 5"), 12, "ref = GEN 3:99");
    // The sound source comes first and would already be written if the groups were checked and
    // written one by one. GENESIS 3 ends before verse 99, and that fault in the second source must
    // keep both groups out.
    BuildResult r = lumebuild::buildGroups({{"lore.txt", kFixture}, {"dig.txt", bad}}, homePath() / "lib", kToday);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].substr(0, 11), "dig.txt:22:");
    EXPECT_FALSE(fs::exists(homePath() / "lib" / "XRREFR.DDF"));

    // Two sources for one group would write the same files. The second is refused at its
    // abbreviation line, and the message names the source that claimed the group first.
    r = lumebuild::buildGroups({{"lore.txt", kFixture}, {"again.txt", kFixture}}, homePath() / "lib", kToday);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("again.txt:3: the group XR is built from lore.txt already"), std::string::npos)
        << r.errors[0];

    r = lumebuild::buildGroups({{"lore.txt", kFixture}, {"dig.txt", dig}}, homePath() / "lib", kToday);
    ASSERT_TRUE(r.ok()) << r.errors.front();
    EXPECT_EQ(r.summary.size(), 2u);
    EXPECT_TRUE(fs::exists(homePath() / "lib" / "XRREFR.DDF"));
    EXPECT_TRUE(fs::exists(homePath() / "lib" / "DIGTEXT.003"));
}

TEST_F(LumeBuild, TextFloppyWithoutRecordNumbersLeftIsRefusedWithTheItemThatDidNotFit) {
    // Record numbers are 2-byte ints: one item of 33000 lines cannot fit on one TEXT floppy.
    std::string source = "[group]\nabbreviation = XR\nname = LORE\ntext-capacity = 2000000000\n\n[item]\n"
                         "title = Too long\nsubject = Length\n[text]\n";
    // The largest 2-byte signed number is 32767, and the lines alone need 33000 records. The
    // capacity of 2000000000 bytes in the source keeps the size limit from being met first, so it
    // is the record numbers that run out.
    for (int i = 0; i < 33000; ++i) source += "x\n";
    source += "[end]\n";
    BuildResult r = build(source, "long.txt");
    ASSERT_EQ(r.errors.size(), 1u);
    // The [item] line is the 6th of this source, after [group], three keys and a blank line. The
    // fault shows only once the text is being placed, yet it must point at the item.
    EXPECT_EQ(r.errors[0].substr(0, 11), "long.txt:6:") << r.errors[0];
    EXPECT_NE(r.errors[0].find("TEXT floppy 1 has no room for this item"), std::string::npos) << r.errors[0];
    // This refusal comes from the amount of text, not from a fault in a line, and still nothing
    // may be left in the folder, neither a group file nor a temporary one.
    EXPECT_TRUE(fs::is_empty(homePath()));
}

TEST_F(LumeBuild, SourceThatCannotBeReadIsNamed) {
    NamedSource s;
    std::string why;
    EXPECT_FALSE(lumebuild::readSourceFile(homePath() / "missing.txt", s, why));
    EXPECT_NE(why.find("missing.txt: not a readable file"), std::string::npos) << why;
    EXPECT_FALSE(lumebuild::readSourceFile(homePath(), s, why)) << "a directory is no source";
    // A source larger than any can be (a hole of 93 GiB) is named, never read into memory.
    const fs::path giant = homePath() / "giant.txt";
    filetest::writeFile(giant, "[group]\n");
    // Lengthening the file by truncate leaves a hole that takes next to no disk space, while the
    // size reported is 93 * 1073741824 = 99857989632 bytes, the number expected in the message.
    ASSERT_EQ(::truncate(giant.c_str(), static_cast<off_t>(93LL << 30)), 0);
    EXPECT_FALSE(lumebuild::readSourceFile(giant, s, why));
    EXPECT_NE(why.find("giant.txt: 99857989632 bytes, more than a source can hold"), std::string::npos) << why;
    EXPECT_TRUE(s.text.empty());
    // An empty list of sources is an error and not a build of nothing that succeeds. An empty
    // source text, tried next, is reported under its own name.
    BuildResult r = lumebuild::buildGroups({}, homePath(), kToday);
    EXPECT_EQ(r.errors, std::vector<std::string>{"no group sources were given"});
    r = build("");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "fixture.txt: no [group] section: the source describes no File Group");
}

// The files of the fixture's group, byte for byte as the builder has always made them (the
// size and CRC-32 of each, taken from a build before its reading, planning and writing were
// made to stream): read from memory or a part at a time from its file, the build gives the
// same bytes. The word index is left out: it carries the time it was made.
TEST_F(LumeBuild, FilesAreByteForByteThoseOfTheTable) {
    struct Made {
        const char* name;
        std::size_t size;
        std::uint32_t crc;
    };
    // The sizes can be checked by hand from the record lengths: XRTEXT.001 is 25 records of 58
    // bytes = 1450, XRKEYS.002 is 17 of 15 = 255, XRKEXT.001 is 9 of 8 = 72 and XRCDKY.DDF is 3 of
    // 22 = 66. A change to kFixture, to kToday or to any record layout changes the sums.
    const Made table[] = {
        {"XRCDKY.DDF", 66, 0x70999105u},  {"XRFILE", 254, 0xd416f474u},     {"XRKEXT.001", 72, 0xe9010900u},
        {"XRKEXT.002", 8, 0x28ea7e62u},   {"XRKEXT.003", 16, 0xf9488c26u},  {"XRKEYS.001", 120, 0xda957aecu},
        {"XRKEYS.002", 255, 0xe7316017u}, {"XRKEYS.TMP", 48, 0x0f27ec74u},  {"XRREFR.DDF", 512, 0xcfe85db0u},
        {"XRTEXT.001", 1450, 0x9f52baa8u}, {"XRTEXT.002", 290, 0xfd9f7a70u}, {"XRTEXT.003", 232, 0xa49696f1u},
        {"XRVDEO.DDF", 720, 0x4aa9d454u},
    };
    // The source has a folder of its own, beside the two library folders, because the listing of a
    // library below accepts no file that the table does not name.
    const fs::path source = homePath() / "source" / "fixture.txt";
    fs::create_directories(source.parent_path());
    filetest::writeFile(source, kFixture);
    NamedSource fromFile;
    std::string why;
    ASSERT_TRUE(lumebuild::sourceFileUsable(source, fromFile, why)) << why;
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "read from its file" : "from memory");
        const fs::path library = homePath() / (streamed ? "streamed" : "whole");
        const BuildResult r = streamed ? lumebuild::buildGroups({fromFile}, library, kToday)
                                       : lumebuild::buildGroups({NamedSource{"fixture.txt", kFixture}}, library, kToday);
        ASSERT_TRUE(r.ok()) << r.errors.front();
        std::set<std::string> made;
        for (const auto& e : fs::directory_iterator(library)) {
            const std::string name = e.path().filename().string();
            // The lock file is left out along with the word index, as it is not among the files
            // the table describes.
            if (name != "XRWORDS.DB" && name != "XRLOCK.LCK") made.insert(name);
        }
        std::set<std::string> named;
        for (const Made& m : table) {
            named.insert(m.name);
            const std::string bytes = filetest::readFile(library / m.name);
            EXPECT_EQ(bytes.size(), m.size) << m.name;
            EXPECT_EQ(crc32(bytes), m.crc) << m.name;
        }
        // Comparing the two sets of names finds a file too many, which the loop over the table
        // alone would pass over.
        EXPECT_EQ(made, named);
    }
}

// The items are written as they are read, each floppy's text file in parts: a source that
// goes back and forth between floppies gives the files of one that takes them one after another,
// so long as each floppy's items keep their order.
TEST_F(LumeBuild, ItemsGoingBackAndForthBetweenFloppiesGiveTheFilesOfItemsInTurn) {
    // Places item i on floppy i % 3 + 1: item 4 goes to floppy 2, has an even number and so the
    // long subject, and refers to JOHN 3:1. The few subjects repeat across items, so the index has
    // many equal keys whose order could go wrong, and the long ones make the key-extension files
    // grow in turns as well.
    auto source = [](const std::vector<int>& order) {
        std::string s = "[group]\nabbreviation = XR\nname = LORE\nkey-width = 8\ntext-width = 40\next-width = 6\n";
        for (int i : order) {
            const int floppy = i % 3 + 1;
            s += "[item]\ntitle = Item " + std::to_string(i) + "\nsubject = " + (i % 2 ? "Grace" : "Mercy, tender and long") +
                 "\nalso = Duty\nref = JOHN 3:" + std::to_string(i % 4 + 1) + "\nfloppy = " + std::to_string(floppy) +
                 "\n[text]\nLine of item " + std::to_string(i) + ".\n[end]\n";
        }
        return s;
    };
    // Items 0, 3, 6, 9 on floppy 1, 1, 4, 7, 10 on floppy 2, 2, 5, 8, 11 on floppy 3.
    const std::vector<int> turns = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11};
    // Here the floppy changes with each item, 1, 2, 3, 1 and so on. Within a floppy the items come
    // in the same order as in turns, such as 0, 3, 6, 9 on floppy 1, and only for that reason can
    // the files be equal.
    const std::vector<int> mixed = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    auto filesOf = [&](const std::vector<int>& order, const char* folder) {
        const fs::path library = homePath() / folder;
        const BuildResult r = lumebuild::buildGroups({NamedSource{"order.txt", source(order)}}, library, kToday);
        EXPECT_TRUE(r.ok()) << r.errors.front();
        std::map<std::string, std::string> made;
        for (const auto& e : fs::directory_iterator(library))
            if (e.path().filename() != "XRWORDS.DB") made[e.path().filename().string()] = filetest::readFile(e.path());
        return made;
    };
    const auto inTurn = filesOf(turns, "turns");
    // Makes sure that the build really used three floppies before the two results are compared;
    // two empty results would be equal too.
    EXPECT_TRUE(inTurn.count("XRTEXT.003"));
    EXPECT_EQ(filesOf(mixed, "mixed"), inTurn);
}

// A large group's index entries are sorted in runs kept in a scratch file and merged: the
// merge gives the order of the index (equal keys in the order of the items) however the runs
// fall, and leaves nothing in the folder.
TEST_F(LumeBuild, IndexEntriesSortedInRunsComeInTheIndexOrder) {
    std::vector<lumebuild::PlannedItem> items;
    std::vector<lumebuild::ItemPlace> places;
    std::vector<IndexEntry> expected;
    const char* subjects[] = {"GRACE", "MERCY", "DUTY", "ZEAL"};
    // Makes 40 items with two keys each, so 80 entries over only four different subjects. Nearly
    // all comparisons in the merge are then between equal key texts, where its order is hardest to
    // get right.
    for (int i = 0; i < 40; ++i) {
        lumebuild::PlannedItem it;
        it.subject = subjects[i % 4];
        it.alternates = {subjects[(i + 1) % 4]};
        lumebuild::ItemPlace p;
        p.floppy = i % 2 + 1;
        // Each item gets record numbers of its own, so that entries with equal keys differ in
        // their pointers and a change of order among them shows in the packed records.
        p.title = static_cast<Int>(2 + i);
        p.firstAlternate = static_cast<Int>(100 + i);
        // All four subjects are shorter than the 8 characters of the key, so no alternate has an
        // extension record and its link is 0.
        p.alternateLinks = {0};
        for (const Str& key : {it.subject, it.alternates[0]}) {
            IndexEntry e;
            e.pointer1 = p.title;
            e.pointer2 = p.firstAlternate;
            e.textFloppy = static_cast<Int>(p.floppy);
            e.keyText = subjectKeyText(key, K);
            expected.push_back(e);
        }
        items.push_back(it);
        places.push_back(p);
    }
    const IndexLayout layout = indexLayout(K);
    // The order wanted comes from sorting all entries in memory at once, with the entries put in
    // by item beforehand. The runs must lead to the same result.
    store::sortIndexEntries(layout, expected);
    std::vector<std::string> want;
    for (const IndexEntry& e : expected) {
        std::string rec(static_cast<std::size_t>(layout.length), '\0');
        packIndexEntry(layout, e, rec);
        want.push_back(rec);
    }
    // With 80 entries, a run of 1 makes as many runs as entries, a run of 7 makes eleven full runs
    // and one of 3, and a run of 1000 holds everything at once, so that nothing needs merging.
    for (const std::size_t run : {std::size_t(1), std::size_t(7), std::size_t(1000)}) {
        SCOPED_TRACE("runs of " + std::to_string(run) + " entries");
        std::vector<std::string> got;
        {
            // The last argument is in bytes, so the number of entries is multiplied by the record
            // length of 15: a run of 7 entries is 105 bytes.
            lumebuild::IndexEntries entries(K, homePath(), run * static_cast<std::size_t>(layout.length));
            std::string problem;
            for (std::size_t i = 0; i < items.size(); ++i) ASSERT_TRUE(entries.add(items[i], places[i], problem)) << problem;
            EXPECT_EQ(entries.size(), want.size());
            // Walks twice because a walk must not use the entries up: the second pass has to start
            // at the beginning again and give the same records.
            for (int pass = 0; pass < 2; ++pass) {
                got.clear();
                ASSERT_TRUE(entries.walk([&](std::string_view r) { got.emplace_back(r); }, problem)) << problem;
                EXPECT_EQ(got, want) << "pass " << pass;
            }
        }
        // Checked only after the block above has ended and the entries object is destroyed, since
        // its scratch file may exist for as long as the object does.
        EXPECT_TRUE(fs::is_empty(homePath()));
    }
}

// ---------------------------------------------------------------- the bundled sample library

struct GroupFacts {
    int items = 0, textFloppies = 0, indexFloppies = 0;
    // Each flag records that at least one item of the group has the property: a subject longer
    // than the key, more than one alternate record, more than 12 references, or more than 12 text
    // lines.
    bool longSubject = false, twoAlternateRecords = false, manyReferences = false, twoPages = false;
    int tunes = 0;
};

// Inherits the home folder, recordOf and recordsIn from LumeBuild. The readers tied to K, W and X
// are not used here, as the bundled groups choose their own widths.
class SampleLibrary : public LumeBuild {
protected:
    std::vector<NamedSource> sources() {
        std::vector<NamedSource> out;
        for (const char* name : {"lore.txt", "dig.txt", "song.txt"}) {
            NamedSource s;
            std::string why;
            // Reads from the source tree through LUME_SOURCE_DIR, so the tests depend on the
            // folder in which the project was configured, not on the one they are started in.
            EXPECT_TRUE(lumebuild::readSourceFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / name, s, why)) << why;
            out.push_back(s);
        }
        return out;
    }

    // What a group holds, found by walking every main-subject entry of its index to its item.
    GroupFacts facts(const Str& abb) {
        // Reads the group's widths from its configuration record first, since the lengths of all
        // other files are computed from them. It then goes over the index records directly,
        // without X7000, and looks at each item once.
        GroupFacts f;
        GroupConfig c;
        unpackConfig(recordOf(abb + "REFR.DDF", 256, 1), c);
        EXPECT_EQ(c.groupAbb.substr(0, abb.size()), abb);
        const int k = c.RB15, w = c.TXTLEN, x = c.RB16;
        Int next = 0, hdr = 0;
        unpackIndexHeader(recordOf(abb + "CDKY.DDF", 2 * k + 6, 1), next, hdr);
        f.indexFloppies = next - 2;
        std::set<std::pair<int, int>> items;
        std::set<int> floppies;
        const RecordWidths rw{k, w, x};
        for (int n = 1; n <= f.indexFloppies; ++n) {
            const Str name = abb + "KEYS." + PadZero(n, 3);
            const long long records = recordsIn(name, k + 7);
            // Starts behind the header and the lower bound and stops before the sentinel, which is
            // the last record. An index of 8 records is read from 3 to 7.
            for (long long r = 3; r < records; ++r) {
                IndexEntry e = unpackIndexEntry(indexLayout(k), recordOf(name, k + 7, static_cast<int>(r)));
                // An item has an entry for each of its subjects and references, and the first one
                // met stands for it. The floppy belongs to the pair because title record numbers
                // begin again on each TEXT floppy.
                if (!items.insert({e.textFloppy, e.pointer1}).second) continue;
                floppies.insert(e.textFloppy);
                RecordFile text;
                EXPECT_EQ(text.open(homePath() / (abb + "TEXT." + PadZero(e.textFloppy, 3)), k + w + 10,
                                    {RecordAccess::ReadOnly}),
                          FileResult::Ok);
                ChainWalk lines = walkTextLines(text, rw, e.pointer1);
                SubjectWalk subjects = walkSubjects(text, rw, e.pointer2);
                EXPECT_EQ(lines.problem + subjects.problem, "");
                if (lines.records.empty()) continue;
                // Only a subject longer than the key has an extension link in its title record, so
                // the link answers the question without reading the key-extension file.
                if (lines.records.front().record.extLink != 0) f.longSubject = true;
                // Music comes right behind the title, so looking at the second record is enough.
                // An item counts once, however many music lines it has.
                if (lines.records.size() > 1 && lines.records[1].record.text[0] == '~') ++f.tunes;
                int textLines = 0;
                for (std::size_t i = 1; i < lines.records.size(); ++i)
                    if (lines.records[i].record.text[0] != '~') ++textLines;
                // Music lines are not counted, as in the fixture, where the 13th line of text is
                // the first of the second page.
                if (textLines > 12) f.twoPages = true;
                if (subjects.alternates.size() > 1) f.twoAlternateRecords = true;
                int refs = 0;
                for (const ChainRecord& cr : subjects.references)
                    for (int s = 0; s < referenceSlots(w); ++s)
                        if (!isEmptyReference(referenceSlot(cr.record.text, s))) ++refs;
                if (refs > 12) f.manyReferences = true;
            }
        }
        f.items = static_cast<int>(items.size());
        f.textFloppies = static_cast<int>(floppies.size());
        return f;
    }
};

TEST_F(SampleLibrary, BundledGroupsBuildAndHoldWhatTheyPromise) {
    BuildResult r = lumebuild::buildGroups(sources(), homePath(), kToday);
    ASSERT_TRUE(r.ok()) << r.errors.front();

    GroupFacts lore = facts("XR");
    EXPECT_GE(lore.items, 60);
    EXPECT_EQ(lore.indexFloppies, 2);
    EXPECT_EQ(lore.textFloppies, 3);
    EXPECT_TRUE(lore.longSubject) << "a subject longer than the key width";
    EXPECT_TRUE(lore.twoAlternateRecords) << "an item with more than one alternate-subject record";
    EXPECT_TRUE(lore.manyReferences) << "an item with more than 12 references";
    EXPECT_TRUE(lore.twoPages) << "an item of more than one page";

    GroupFacts dig = facts("DIG");
    EXPECT_GE(dig.items, 12);
    GroupFacts song = facts("SONG");
    EXPECT_GE(song.items, 12);
    // Both counts are taken over the same items, so equality means that not one hymn lacks its
    // tune. It holds for any number of hymns, and songs may be added to the source without
    // changing the test.
    EXPECT_EQ(song.tunes, song.items) << "every hymn carries its tune right after its title";

    GroupConfig c;
    unpackConfig(recordOf("DIGREFR.DDF", 256, 1), c);
    EXPECT_EQ(TrimRight(c.groupName), "DIGEST");
    unpackConfig(recordOf("XRREFR.DDF", 256, 1), c);
    EXPECT_EQ(TrimRight(c.groupName), "LORE");
    EXPECT_LE(c.RB15, 17);
    // The configuration still in c is that of XR. Three alternate subjects, each with its key and
    // a 2-byte link, must fit into one text field: for a key width of 8 that is 3 * 10 = 30
    // characters.
    EXPECT_LE(3 * (c.RB15 + 2), c.TXTLEN);
}

TEST(SampleLibraryFiles, MenuDefinitionLaysItsItemsOutWithoutOverlaps) {
    const fs::path data = fs::path(LUME_SOURCE_DIR) / "data";
    // Takes the values in the order in which they stand in the file: the count, the title, then
    // row, column, name, program and description for each item. One value too many or too few
    // moves all that follow, and the checks on rows or programs then fail.
    TextInput in(filetest::readFile(data / "KTX000.SQL"));
    double count = 0;
    ASSERT_EQ(in.readNumber(count), FileResult::Ok);
    Str title;
    in.readValue(title);
    EXPECT_FALSE(title.empty());
    ASSERT_GE(count, 4);
    ASSERT_LE(count, 10);
    struct Item {
        int row, col;
        Str prog, ch, descr;
    };
    std::vector<Item> items;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        double row = 0, col = 0;
        Item it;
        ASSERT_EQ(in.readNumber(row), FileResult::Ok);
        in.readNumber(col);
        in.readValue(it.prog);
        in.readValue(it.ch);
        in.readValue(it.descr);
        it.row = static_cast<int>(row);
        it.col = static_cast<int>(col);
        items.push_back(it);
    }
    std::map<char, int> letters;
    int quits = 0;
    for (const Item& it : items) {
        // The menu clears rows 20 and 21 for its items; the title stands above, the prompt below.
        EXPECT_TRUE(it.row == 20 || it.row == 21) << it.prog;
        // Columns count from 1, so a name of 5 letters at column 75 ends at 75 + 5 - 1 = 79, the
        // last one allowed.
        EXPECT_LE(it.col + static_cast<int>(it.prog.size()) - 1, 79) << it.prog;
        EXPECT_LE(it.descr.size(), 78u) << it.prog;
        // Items are chosen by the first letter of their name, so two names with the same initial
        // would leave one of them out of reach. The counts are checked after the loop.
        ++letters[it.prog[0]];
        if (it.descr.find("Quit") != Str::npos) {
            ++quits;
            EXPECT_EQ(it.ch, "SYSTEM");
        }
        for (const Item& other : items) {
            if (&other == &it || other.row != it.row) continue;
            // The comparison is strict, which keeps at least one free column between two names:
            // "Group" at column 5 takes 5 to 9, and 5 + 5 < col lets the next one begin at 11 at
            // the earliest.
            EXPECT_TRUE(it.col + static_cast<int>(it.prog.size()) < other.col ||
                        other.col + static_cast<int>(other.prog.size()) < it.col)
                << it.prog << " and " << other.prog;
        }
    }
    EXPECT_EQ(quits, 1);
    for (const auto& [letter, n] : letters) EXPECT_EQ(n, 1) << "selection letter " << letter;
    // Looking up a letter that no item has adds it with a count of 0, so a missing item fails here
    // just as a double one does.
    for (char letter : {'S', 'C', 'G', 'O', 'Q'}) EXPECT_EQ(letters[letter], 1) << letter;
    for (const Item& it : items) {
        // An item with the letter A is not demanded above, but if the menu has one it must lead to
        // KTX300. Any letter without a program of its own leads to KTX000.
        const Str expected = it.prog[0] == 'S'   ? "KTX250"
                             : it.prog[0] == 'A' ? "KTX300"
                             : it.prog[0] == 'C' ? "KTX160"
                             : it.prog[0] == 'Q' ? "SYSTEM"
                                                 : "KTX000";
        EXPECT_EQ(it.ch, expected) << it.prog;
        if (it.prog[0] == 'G') {
            EXPECT_EQ(it.prog, "Group") << "the hand-over list leaves out exactly \"Group\"";
        }
    }

    TextInput flt(filetest::readFile(data / "KTXFLT"));
    Str group;
    flt.readValue(group);
    EXPECT_EQ(group, "XR");

    TextInput bye(filetest::readFile(data / "BYEMSG.DAT"));
    Str line;
    int lines = 0;
    bool controls = false;
    // Stops at 30 lines as well as at the end of the file. That is more than the 23 allowed below,
    // so a farewell that is too long still fails the check.
    while (bye.readLine(line) == FileResult::Ok && lines < 30) {
        ++lines;
        int shown = 0;
        for (char ch : line) {
            const auto u = static_cast<unsigned char>(ch);
            // These codes take up no column on the screen, so they are left out of the width. A
            // line of 80 characters with colour changes in it is longer than 80 bytes and still
            // fits.
            if (u == 8 || u == 7 || u == 30 || u == 31 || u == 2 || u == 24)
                controls = true;
            else
                ++shown;
        }
        EXPECT_LE(shown, 80) << "line " << lines;
    }
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 23) << "the farewell stays above the prompt on row 25";
    EXPECT_TRUE(controls) << "the farewell uses the colour control characters";
}

}  // namespace
}  // namespace lume
