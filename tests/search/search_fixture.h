// A small File Group on disk for the search program's screens: items written into the text
// and key-extension files of their TEXT floppies, an index over their subjects and
// references spread over the INDEX floppies of a table, the file-parameter file, and the
// block as the menu program hands it over.
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "lib/display_defaults.h"
#include "lib/file_params.h"
#include "lib/group_files.h"
#include "lib/index_table.h"
#include "lib/floppy_select.h"
#include "lib/record_formats.h"
#include "lib/scripture_tables.h"
#include "lib/text_helpers.h"
#include "platform/files/numbers.h"
#include "search/search_program.h"
#include "tests/support/disk_platform.h"

namespace lume::testing {

// A packed reference: book number 1..66, chapter, verses and form, 199 meaning none.
inline Str packRef(int book, int chapter = 199, int first = 199, int second = 199, int form = 199) {
    // Stores v + 1, and 1 for 199, so no byte is zero. Book 43, chapter 3, verse 16 becomes 172,
    // 4, 17, 1, 1. A value of 0 would also store as 1 and read as none. Book numbers up to 66 keep
    // 128 + book at 194 or less, clear of 199.
    auto stored = [](int v) { return static_cast<char>(v == 199 ? 1 : v + 1); };
    return Str{stored(128 + book), stored(chapter), stored(first), stored(second), stored(form)};
}

// One item as a test describes it. Nothing reaches the disk until build(), which turns it into a
// chain of text records and its index entries.
struct FixtureItem {
    Str subject;                  // the main subject
    Str title;
    std::vector<Str> lines;       // text and music lines in chain order
    std::vector<Str> alternates;  // each also indexed
    std::vector<Str> references;  // packed, each also indexed
    int floppy = 1;               // TEXT floppy
    bool deleted = false;         // its index entries carry pointer 1 = -4
    // Set to false, the item can be found through its alternates and references but not through
    // its own subject.
    bool indexMain = true;        // the main subject has an index entry
};

// Where an item's records went.
struct BuiltItem {
    // Record numbers within the item's TEXT floppy. The header is record 1, so a built item starts
    // at 2 or higher and 0 means not set.
    Int title = 0, firstAlternate = 0, firstReference = 0;
    int floppy = 1;
};

struct FixtureFloppy {
    int volume = 1;
    // The range of keys this INDEX floppy takes; selectIndexFloppy uses it to decide where an
    // entry is written.
    Str low, high;
};

// The order of use is: set items, floppies and the widths, call build(), queue the keys, call
// run(), then look at the screen and at s. loadGroup takes the place of build() for a group that
// is already on disk.
class SearchTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        // A fixed clock keeps what the screens show of date and time the same from run to run.
        clock.today = {12, 22, 2026};
        clock.now = {9, 30, 0, 0};
        b.GRABB = "XR";
        b.GRNAM = "LORE  ";
        b.GRLAST = "XR";
        b.GRDR = Str(255, 'C');
        b.PGDR = b.IXDR = b.TXDR = "C:";
        b.CFOPT109 = b.CFOPT110 = b.CFOPT111 = b.CFOPT194 = b.CFOPT198 = "N";
        // Room enough that the check for a full TEXT floppy stays quiet; a test that wants the
        // refusal lowers it.
        b.CFREAL4 = 1e9;
        loadBookTables(b);
        b.N2 = 3;
        const char* progs[] = {"Search & Modify", "Options", "Quit to menu"};
        const char* chs[] = {"KTX250", "KTX000", "KTX000"};
        // The block's menu tables count from 1, the arrays above from 0, hence i - 1.
        for (std::size_t i = 1; i <= 3; ++i) {
            b.PROG2[i] = progs[i - 1];
            b.CH2[i] = chs[i - 1];
            b.DESCR2[i] = Str("Description ") + std::to_string(i);
        }
    }

    RecordWidths widths() const { return {K, W, X}; }

    // Writes the group: parameter file, TEXT floppies, index files, and the table in the block.
    void build() {
        // The block gets the same widths that the files are written with. If they differed, the
        // program would cut the records at the wrong places.
        b.RB15 = static_cast<Int>(K);
        b.TXTLEN = static_cast<Int>(W);
        b.RB16 = static_cast<Int>(X);
        b.RB17 = 60;
        writeParameters();
        b.IXCNT = 0;
        // The table of INDEX floppies is filled one entry at a time, counted from 1, with the
        // count raised after each. It must be complete before writeIndexes, which looks up the
        // floppy for each key in it.
        for (std::size_t i = 0; i < floppies.size(); ++i) {
            Int entry = static_cast<Int>(i + 1), vol = static_cast<Int>(floppies[i].volume), c1 = 10, c2 = 0;
            Str name = "", low = floppies[i].low, high = floppies[i].high;
            X4400(b, entry, name, vol, low, high, c1, c2);
            b.IXCNT = entry;
        }
        // Text first: it fills built with the record numbers that the index entries point to.
        writeTextFloppies();
        writeIndexes();
    }

    std::string name(const std::string& base) const { return (b.GRABB == "XR" ? "XR" : b.GRABB) + base; }

    void writeParameters() {
        std::string param = "N0000000000\r\nNNNNNNNNNNNNNNNNN\r\n";
        // One line per file with its path, record length and access mode. The lengths follow from
        // the widths: at K 15 and W 60 a text record has 15 + 60 + 10 = 85 bytes, and an
        // XRKEYS.IX1 entry 22.
        auto line = [&](const std::string& f, int len, const char* mode) {
            param += "\"\",\"C:" + f + "\"," + std::to_string(len) + ",\"" + mode + "\",1\r\n";
        };
        line("XRTEXT.DDF", K + W + 10, "R");
        line("XRKEYS.IX1", K + 7, "I");
        line("XRKEYS.TMP", K + 8, "I");
        line("XRKEXT.DDF", X + 2, "R");
        line("XRCDKY.DDF", 2 * K + 6, "R");
        filetest::writeFile(homePath() / name("FILE"), param);
    }

    Str record(const TextRecord& r) const {
        Str bytes(static_cast<std::size_t>(textRecordLength(widths())), '\0');
        packTextRecord(widths(), r, bytes);
        return bytes;
    }

    // Each item becomes a chain of title, lines, alternates and references, stored in consecutive
    // records. The chains are collected per floppy first, because the header at the front needs
    // the final record count.
    void writeTextFloppies() {
        const RecordWidths w = widths();
        built.assign(items.size(), BuiltItem{});
        std::map<int, std::vector<Str>> perFloppy;  // records 2.. of each floppy
        std::map<int, std::vector<Str>> extPerFloppy;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const FixtureItem& it = items[i];
            std::vector<Str>& recs = perFloppy[it.floppy];
            std::vector<Str>& exts = extPerFloppy[it.floppy];
            // The rest of a subject longer than K, in key-extension records of X characters.
            auto carryOn = [&](const Str& subject) -> Int {
                // Returns the number of the first extension record, or 0 when the subject fits in
                // K characters. At K 15 and X 20 a subject of 50 characters leaves 35 over, which
                // makes two records: 2 linking to 3, and 3 with link 0.
                Int first = 0;
                const std::vector<Str> parts = continuationData(subject, w);
                for (std::size_t p = 0; p < parts.size(); ++p) {
                    // Read before the record is appended. Record 1 is the header, so the first
                    // extension gets number 2.
                    const Int number = static_cast<Int>(exts.size() + 2);
                    if (p == 0) first = number;
                    Str rec(static_cast<std::size_t>(keyExtRecordLength(X)), '\0');
                    packKeyExtRecord(w, {p + 1 < parts.size() ? static_cast<Int>(number + 1) : Int{0}, parts[p]}, rec);
                    exts.push_back(rec);
                }
                return first;
            };
            const Str key = PadRight(it.subject, K);
            // Called once and shared by the whole chain; a call per record would write the same
            // extension again and again.
            const Int mainLink = carryOn(it.subject);
            auto next = [&] { return static_cast<Int>(recs.size() + 2); };
            std::vector<TextRecord> chain;
            // The two zeros at the end are the back and forward links, filled in below once the
            // length of the chain is known.
            chain.push_back({0, key, mainLink, 0, PadRight(it.title, W), 0, 0});
            Int line = 10;
            // The number is raised before it is used, so the lines are numbered 20, 30, 40 and so
            // on.
            for (const Str& l : it.lines) chain.push_back({kTextLine, key, mainLink, line += 10, PadRight(l, W), 0, 0});
            const std::size_t altAt = chain.size();
            // Rounded up to three per record, with at least one record: no alternates give 1,
            // three give 1, four give 2. An item without alternates thus still has a record for
            // them.
            const std::size_t altRecords = std::max<std::size_t>(1, (it.alternates.size() + 2) / 3);
            for (std::size_t a = 0; a < altRecords; ++a) {
                Str text(static_cast<std::size_t>(W), ' ');
                for (int slot = 0; slot < 3; ++slot) {
                    const std::size_t n = a * 3 + static_cast<std::size_t>(slot);
                    if (n < it.alternates.size()) {
                        putAlternateSlot(text, K, slot, {PadRight(it.alternates[n], K), carryOn(it.alternates[n])});
                    } else {
                        // An unused slot holds the reserved text and no extension link, so it is
                        // not blank.
                        putAlternateSlot(text, K, slot, {PadRight(reservedSubjectText(), K), 0});
                    }
                }
                chain.push_back({kAlternates, key, mainLink, 0, text, 0, 0});
            }
            const std::size_t refAt = chain.size();
            const int P = referenceSlots(W);
            // The same rounding with P slots to a record, again with at least one record.
            const std::size_t refRecords = std::max<std::size_t>(1, (it.references.size() + static_cast<std::size_t>(P) - 1) / static_cast<std::size_t>(P));
            for (std::size_t r = 0; r < refRecords; ++r) {
                Str text(static_cast<std::size_t>(W), ' ');
                for (int slot = 0; slot < P; ++slot) {
                    const std::size_t n = r * static_cast<std::size_t>(P) + static_cast<std::size_t>(slot);
                    // Each reference takes five bytes; slots without one keep the blanks the text
                    // was filled with.
                    if (n < it.references.size()) text.replace(static_cast<std::size_t>(5 * slot), 5, it.references[n]);
                }
                chain.push_back({kReferences, key, mainLink, 0, text, 0, 0});
            }
            // Taken before the chain is appended. The links below rely on the records following
            // each other from here without a gap.
            const Int first = next();
            for (std::size_t c = 0; c < chain.size(); ++c) {
                // The title has back link 0 and the last references record forward link 0; these
                // mark the two ends of the chain.
                chain[c].back = c == 0 ? Int{0} : static_cast<Int>(first + c - 1);
                chain[c].forward = c + 1 == chain.size() ? Int{0} : static_cast<Int>(first + c + 1);
                recs.push_back(record(chain[c]));
            }
            built[i] = {first, static_cast<Int>(first + altAt), static_cast<Int>(first + refAt), it.floppy};
        }
        for (auto& [floppy, recs] : perFloppy) {
            Str header(static_cast<std::size_t>(textRecordLength(w)), '\0');
            // The second value is the next free record number: five records plus the header fill 1
            // to 6, so 7 comes next.
            packTextHeader({0, static_cast<Int>(recs.size() + 2), " ", static_cast<Int>(floppy), 0}, header);
            Str bytes = header;
            for (const Str& r : recs) bytes += r;
            filetest::writeFile(homePath() / name("TEXT." + PadZero(floppy, 3)), bytes);
            // Switched off, no KEXT file is written, while the links to it in the text records
            // stay as they are.
            if (writeKeyExtensions) {
                const std::vector<Str>& exts = extPerFloppy[floppy];
                Str ext(static_cast<std::size_t>(keyExtRecordLength(X)), '\0');
                packKeyExtHeader({0, static_cast<Int>(exts.size() + 2)}, ext);
                for (const Str& e : exts) ext += e;
                filetest::writeFile(homePath() / name("KEXT." + PadZero(floppy, 3)), ext);
            }
        }
    }

    // An index record together with the key it is sorted by, so that the key is built once and not
    // at each comparison.
    struct Entry {
        Str key;  // K + 1 bytes
        IndexEntry e;
    };

    void writeIndexes() {
        const IndexLayout layout = indexLayout(K);
        std::map<int, std::vector<Entry>> perFloppy;
        // Naming the volume creates an empty list, so a floppy that receives no keys still gets a
        // file with its header and end records.
        for (const FixtureFloppy& f : floppies) perFloppy[f.volume];
        auto add = [&](const Str& keyText, std::size_t i) {
            IndexEntry e;
            // A deleted item keeps its index entries and its text records; the mark in place of
            // the title's number is what tells the program to pass it over.
            e.pointer1 = items[i].deleted ? kDeletedEntry : built[i].title;
            e.pointer2 = built[i].firstAlternate;
            e.keyText = keyText;
            e.textFloppy = static_cast<Int>(items[i].floppy);
            Int floppy = 0, next = 0;
            Str low, high;
            selectIndexFloppy(b, keyText, floppy, low, high, next);
            perFloppy[floppy].push_back({indexKey(layout, e), e});
        };
        // One item can have many entries: a main subject, two alternates and two references make
        // five, all pointing to the same title.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].indexMain) add(subjectKeyText(items[i].subject, K), i);
            for (const Str& a : items[i].alternates) add(subjectKeyText(a, K), i);
            for (const Str& r : items[i].references) add(referenceKeyText(r, K), i);
        }
        for (auto& [floppy, entries] : perFloppy) {
            // Sorted by key for the search. Entries with equal keys keep the order of items, so
            // tests can count on which of them comes first.
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
            // The header is record 1, the low end record 2, the entries follow from 3, and the
            // high end record is last: five entries give 8. The header and the high end record
            // both carry this number.
            const int last = static_cast<int>(entries.size()) + 3;
            Str rec(static_cast<std::size_t>(layout.length), '\0');
            Str bytes = rec;
            bytes.replace(0, 2, int16ToBytes(static_cast<Int>(last)));
            IndexEntry low;
            low.keyText = Str(static_cast<std::size_t>(K), ' ');
            Str lowRec = rec;
            packIndexEntry(layout, low, lowRec);
            bytes += lowRec;
            for (const Entry& e : entries) {
                Str r = rec;
                packIndexEntry(layout, e.e, r);
                bytes += r;
            }
            Str high = rec;
            IndexEntry h;
            h.pointer1 = static_cast<Int>(last);
            packIndexEntry(layout, h, high);
            const Str hk = highSentinelKey(layout);
            // Put in after packing, because packIndexEntry writes a key of its own into that field
            // and would overwrite this one.
            high.replace(static_cast<std::size_t>(layout.keyField), hk.size(), hk);
            bytes += high;
            filetest::writeFile(homePath() / name("KEYS." + PadZero(floppy, 3)), bytes);
        }
    }

    // Takes a group that is on disk in the home (built by lumebuild) into the block, as the
    // menu program's start-up does: configuration, drive map, index floppy table.
    void loadGroup(const std::string& abb) {
        // Set first, since name() builds the file names below from it.
        b.GRABB = abb;
        const std::string p = name("");
        GroupConfig config;
        const std::string refr = filetest::readFile(homePath() / (p + "REFR.DDF"));
        // On a short or absent file the function returns here and leaves the block half filled;
        // the failure is reported, but the caller goes on.
        ASSERT_GE(refr.size(), 2u * kConfigRecordLength);
        unpackConfig(refr.substr(0, kConfigRecordLength), config);
        configToBlock(config, b);
        b.GRNAM = TrimRight(config.groupName);
        b.GRLAST = b.GRABB;
        b.GRDR = TrimRight(unpackDriveMap(refr.substr(kConfigRecordLength, kConfigRecordLength)));
        // The widths come from the configuration just loaded, and the record length of the floppy
        // table below depends on K. The items and built lists are not filled, so shownTitles finds
        // nothing for such a group.
        K = b.RB15;
        W = b.TXTLEN;
        X = b.RB16;
        const std::string cdky = filetest::readFile(homePath() / (p + "CDKY.DDF"));
        const std::size_t len = static_cast<std::size_t>(indexFloppyRecordLength(K));
        Int next = 0, hdr = 0;
        unpackIndexHeader(cdky.substr(0, len), next, hdr);
        b.IXCNT = 0;
        // With the header as record 1 and next the first free number, there are next - 2 entries:
        // 4 means entries 1 and 2. The second condition stops at the end of a file that is shorter
        // than its header says.
        for (Int i = 1; i <= next - 2 && static_cast<std::size_t>(i + 1) * len <= cdky.size(); ++i) {
            IndexFloppyEntry e = unpackIndexEntry(cdky.substr(static_cast<std::size_t>(i) * len, len), K);
            Int vol = static_cast<Int>(e.volume);
            X4400(b, i, e.name, vol, e.low, e.high, e.count1, e.count2);
            b.IXCNT = i;
        }
    }

    // Runs the program from its start until it hands over or its keys are used up.
    bool run() {
        // The console throws when the program asks for a key after the last one of the script.
        // That is the normal end of a screen test: the screen and s stay as they were at that
        // moment.
        try {
            ktx250::runSteps(b, s, ktx250::Step::StartUp);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }

    // Key scripts of the criteria entry.
    void searchSubject(const std::string& subject) {
        // Queues the keys without running anything; further keys can be added before run().
        console.type(subject);
        console.press(key::Enter);
        console.press(key::PgDn);  // exit code 4 from the scripture field: search
    }
    void searchReference(const std::string& reference) {
        console.press(key::Enter);  // the subject field, empty
        console.type(reference);
        console.press(key::Enter);
        console.press(key::PgDn);  // from the text-word field: search
    }

    // Fwd Search after every record, until the end-of-range message waits.
    void forwardThrough(int records) {
        // One key more than there are steps between the records, so the last one runs into the end
        // of the range.
        for (int i = 0; i < records; ++i) console.type("f");
    }

    // The titles of the records shown, in order, as the seen list of New mode holds them.
    std::vector<std::string> shownTitles() const {
        std::vector<std::string> out;
        // Three bytes per record shown: the floppy number, then the title's record number. An
        // incomplete group at the end is ignored.
        for (std::size_t p = 0; p + 3 <= s.view.seen.size(); p += 3) {
            // Through unsigned char, or a floppy number above 127 could turn negative and match no
            // item.
            const int floppy = static_cast<unsigned char>(s.view.seen[p]);
            const Int title = int16FromBytes(s.view.seen.substr(p + 1, 2));
            // Both numbers are compared, because record numbers start again at 2 on each floppy.
            for (std::size_t i = 0; i < items.size(); ++i)
                if (built[i].floppy == floppy && built[i].title == title) out.push_back(items[i].title);
        }
        return out;
    }

    std::string rowText(int r) { return text(r, 1, 80); }
    std::uint8_t attr(int r, int c) { return screen().get(r, c).attr; }
    Int colour(int index) { return b.zdsp[1][static_cast<std::size_t>(index)]; }

    // Widths of a subject, of the text in a record and of a key-extension record. Change them
    // before build().
    int K = 15, W = 60, X = 20;
    std::vector<FixtureItem> items;
    // Runs parallel to items: built[i] tells where items[i] was stored.
    std::vector<BuiltItem> built;
    // A single INDEX floppy by default, with a range up to fifteen FF bytes, one for each
    // character of the default K.
    std::vector<FixtureFloppy> floppies = {{1, "1", std::string(15, '\xFF')}};
    bool writeKeyExtensions = true;
    // The program works directly on this state, so after run() a test can read flags such as
    // saving from it.
    ktx250::SearchState s;
};

}  // namespace lume::testing
