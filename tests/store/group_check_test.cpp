// The check and repair of a File Group on the small group of the maintenance tests: a whole
// group checks clean; each kind of damage (one row each) is named by the check, the repair
// brings back every item the damage left readable with exactly its index entries, and a
// second check is clean. A repair cut off at any disk step is finished by the next one, and a
// save cut off at any disk step is found by the check and rolled back by the repair.
#include <unistd.h>

#include <functional>

#include "lib/group_load.h"
#include "lib/store/group_check.h"
#include "lib/store/group_place.h"
#include "lib/store/group_repair.h"
#include "lib/store/transaction.h"
#include "tests/store/crash_child.h"
#include "tests/store/maintenance_fixture.h"

namespace lume::testing {
namespace {

const std::vector<Str> kRepairFiles = {"XRREFR", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"};

class GroupCheckTest : public MaintenanceTest {
protected:
    static constexpr int W = 40, X = 6;
    const RecordWidths widths{K, W, X};

    void reload() {
        files->closeAll();
        b.GRABB = "XR";
        b.GRLAST = "";
        ASSERT_EQ(loadGroupWithoutMenu(b, "XR", kRepairFiles), "");
    }
    store::GroupCheck check() {
        reload();
        return store::checkGroup(b);
    }

    // Every whole item by its title: TEXT floppy and title record.
    std::map<Str, std::pair<int, Int>> items(const store::GroupCheck& c) const {
        std::map<Str, std::pair<int, Int>> out;
        for (const store::TextFloppyScan& f : c.floppies)
            for (const store::ScannedItem& it : f.items) out[Str(f.titleText(it))] = {f.floppy, it.title};
        return out;
    }

    // A field of a text record changed in place.
    void patchText(int floppy, Int record, int offset, const std::string& bytes) {
        const fs::path p = file("TEXT." + PadZero(floppy, 3));
        std::string all = filetest::readFile(p);
        all.replace(static_cast<std::size_t>(record - 1) * static_cast<std::size_t>(textRecordLength(widths)) + static_cast<std::size_t>(offset),
                    bytes.size(), bytes);
        filetest::writeFile(p, all);
    }
    void patchFile(const std::string& name, std::size_t at, const std::string& bytes) {
        std::string all = filetest::readFile(file(name));
        all.replace(at, bytes.size(), bytes);
        filetest::writeFile(file(name), all);
    }
    void cutFile(const std::string& name, std::size_t size) {
        std::string all = filetest::readFile(file(name));
        all.resize(size);
        filetest::writeFile(file(name), all);
    }
    std::size_t sizeOf(const std::string& name) const { return filetest::readFile(file(name)).size(); }

    // Key-extension records written past the last one of TEXT floppy 1 that nothing reaches
    // (the first two chained, as a lost continuation is), the header's next new after them.
    std::vector<Int> addUnreachedExtRecords(int n) {
        std::string all = filetest::readFile(file("KEXT.001"));
        const std::size_t L = static_cast<std::size_t>(keyExtRecordLength(X));
        KeyExtHeader h = unpackKeyExtHeader(all.substr(0, L));
        std::vector<Int> added;
        all.resize((static_cast<std::size_t>(h.nextNew) - 1) * L, '\0');
        for (int i = 0; i < n; ++i) {
            const Int at = static_cast<Int>(h.nextNew + i);
            std::string rec(L, '\0');
            packKeyExtRecord(widths, {i == 0 && n > 1 ? static_cast<Int>(at + 1) : Int{0}, "LOST  "}, rec);
            all += rec;
            added.push_back(at);
        }
        h.nextNew = static_cast<Int>(h.nextNew + n);
        std::string header = all.substr(0, L);
        packKeyExtHeader(h, header);
        all.replace(0, L, header);
        filetest::writeFile(file("KEXT.001"), all);
        return added;
    }
    std::vector<Int> extFreeList() const {
        const std::string all = filetest::readFile(file("KEXT.001"));
        const std::size_t L = static_cast<std::size_t>(keyExtRecordLength(X));
        std::vector<Int> out;
        for (Int n = unpackKeyExtHeader(all.substr(0, L)).freeHead; n != 0 && out.size() < 64;
             n = int16FromBytes(std::string_view(all).substr((static_cast<std::size_t>(n) - 1) * L, 2)))
            out.push_back(n);
        return out;
    }

    std::string problems(const store::GroupCheck& c) const {
        std::string all;
        for (const store::GroupProblem& p : c.problems) all += store::problemLine(p) + "\n";
        return all;
    }
};

TEST_F(GroupCheckTest, AWholeGroupChecksCleanAndItsRepairChangesNoItem) {
    const store::GroupCheck c = check();
    EXPECT_TRUE(c.whole()) << problems(c);
    EXPECT_EQ(c.items, 13);
    EXPECT_FALSE(c.checked.empty());
    const std::multiset<SeenEntry> before = index();
    // With its power-down flag up (a cut-off save put right since), the group's bytes as they
    // are, the flag put down: all the repair is to change.
    patchFile("REFR.DDF", kPowerDownOffset, "Y");
    std::map<std::string, std::string> asBuilt;
    for (const auto& e : fs::directory_iterator(homePath())) asBuilt[e.path().filename().string()] = filetest::readFile(e.path());
    asBuilt["XRREFR.DDF"][kPowerDownOffset] = 'N';
    // Twice: the flag up, then down already.
    for (int round = 0; round < 2; ++round) {
        store::GroupCheck first;
        const store::RepairResult r = store::repairGroup(b, &first);
        ASSERT_TRUE(r.repaired) << r.problem;
        EXPECT_TRUE(r.checked);
        EXPECT_TRUE(first.whole()) << problems(first);
        EXPECT_EQ(first.items, 13);
        EXPECT_TRUE(r.untouched);
        EXPECT_TRUE(r.backup.empty()) << "nothing changed, nothing to keep";
        EXPECT_EQ(r.items, 13);
        std::map<std::string, std::string> after;
        for (const auto& e : fs::directory_iterator(homePath())) after[e.path().filename().string()] = filetest::readFile(e.path());
        EXPECT_EQ(after, asBuilt);
        EXPECT_EQ(index(), before);
        EXPECT_TRUE(check().whole());
        EXPECT_EQ(powerDown(), 'N');
        EXPECT_EQ(store::repairReportLines(r).front(), "Nothing needed repairing: 13 items, " + std::to_string(r.entries) +
                                                          " index entries; no file was changed.");
    }
}

// Continuations that nothing reaches any more are named and given back by the repair; those
// a deleted item's records or a deleted entry still reach wait for the index maintenance.
TEST_F(GroupCheckTest, KeyExtensionRecordsNoSubjectReachesAreNamedAndGivenBack) {
    const SeenEntry courage = [&] {
        for (const SeenEntry& e : index())
            if (e.keyText == "COURAGE ") return e;
        return SeenEntry{};
    }();
    ASSERT_EQ(courage.textFloppy, 1);
    ASSERT_NE(courage.extension, 0);
    deleteItem(courage.textFloppy, courage.title);
    EXPECT_TRUE(check().whole()) << problems(check());

    build();
    const std::vector<Int> lost = addUnreachedExtRecords(3);
    const store::GroupCheck found = check();
    ASSERT_EQ(found.problems.size(), 1u) << problems(found);
    EXPECT_EQ(store::problemLine(found.problems[0]), "C:XRKEXT.001: records " + std::to_string(lost[0]) + ", " +
                                                         std::to_string(lost[1]) + " and " + std::to_string(lost[2]) +
                                                         " are in use, but no subject reaches them.");
    reload();
    const store::RepairResult r = store::repairGroup(b);
    ASSERT_TRUE(r.repaired) << r.problem;
    EXPECT_EQ(r.extFreed, 3);
    const std::vector<Str> said = store::repairReportLines(r);
    EXPECT_NE(std::find(said.begin(), said.end(), "3 key-extension records that no subject reached were given back to the free list."), said.end());
    EXPECT_EQ(extFreeList(), lost);
    EXPECT_TRUE(check().whole()) << problems(check());
}

// An item of many keys (three subjects and twenty references) is matched entry by entry as
// one of a few is: whole, it checks clean; an entry of it taken out, doubled or naming
// another first alternate is named.
TEST_F(GroupCheckTest, TheEntriesOfAnItemOfManyKeysAreEachMatched) {
    std::string item = "\n[item]\ntitle = Item 14\nsubject = WISDOM\nalso = GRACE\nalso = LIGHT\n";
    for (int psalm = 1; psalm <= 20; ++psalm) item += "ref = PS " + std::to_string(psalm) + "\n";
    item += "[text]\nLine of item 14.\n[end]\n";
    const std::string source = maintenanceSource() + item;
    const IndexLayout layout = indexLayout(K);
    const auto L = static_cast<std::size_t>(layout.length);
    // The entries of the index file holding the item's references, changed; its header and
    // sentinel follow.
    const auto changeReferenceEntries = [&](std::pair<int, Int> at, const std::function<void(std::vector<std::string>&, std::size_t)>& change) {
        for (const IndexFloppyEntry& t : table()) {
            const fs::path path = file("KEYS." + PadZero(t.volume, 3));
            const std::string all = filetest::readFile(path);
            std::vector<std::string> entries;
            for (std::size_t n = 3; n < all.size() / L; ++n) entries.push_back(all.substr((n - 1) * L, L));
            std::vector<std::size_t> ours;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const IndexEntry e = unpackIndexEntry(layout, entries[i]);
                if (e.textFloppy == at.first && e.pointer1 == at.second && static_cast<unsigned char>(e.keyText[0]) >= 128) ours.push_back(i);
            }
            if (ours.size() < 20) continue;
            change(entries, ours[9]);
            std::string out = all.substr(0, 2 * L);
            for (const std::string& e : entries) out += e;
            out += all.substr(all.size() - L);
            const Int last = static_cast<Int>(out.size() / L);
            out.replace(0, 2, int16ToBytes(last));
            out.replace(out.size() - L, 2, int16ToBytes(last));
            filetest::writeFile(path, out);
            return;
        }
        ADD_FAILURE() << "no index file holds the item's references";
    };
    const struct {
        const char* change;
        std::function<void(std::vector<std::string>&, std::size_t)> apply;
        const char* named;
    } cases[] = {
        {"taken out", [](std::vector<std::string>& e, std::size_t i) { e.erase(e.begin() + static_cast<long>(i)); }, "has no index entry for a scripture reference"},
        {"doubled", [](std::vector<std::string>& e, std::size_t i) { e.insert(e.begin() + static_cast<long>(i), e[i]); }, "is there twice"},
        {"naming another alternate", [&](std::vector<std::string>& e, std::size_t i) { e[i].replace(static_cast<std::size_t>(layout.pointer2), 2, int16ToBytes(3)); },
         "names record 3 as the item's first alternate subject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        files->closeAll();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(homePath(), ec)) fs::remove_all(e.path(), ec);
        const lumebuild::BuildResult built = lumebuild::buildGroups({{"fixture.txt", source}}, homePath(), {3, 1, 2024});
        ASSERT_TRUE(built.ok()) << (built.errors.empty() ? "" : built.errors[0]);
        const store::GroupCheck whole = check();
        ASSERT_TRUE(whole.whole()) << problems(whole);
        ASSERT_EQ(whole.items, 14);
        const auto at = items(whole).at("Item 14");
        EXPECT_EQ(entriesOfItem(at.first, at.second).size(), 23u);
        changeReferenceEntries(at, c.apply);
        const store::GroupCheck found = check();
        EXPECT_NE(problems(found).find(c.named), std::string::npos) << problems(found);
        EXPECT_EQ(found.items, 14);
    }
}

struct Damage {
    const char* name;
    std::function<void(GroupCheckTest&)> prepare;  // before the group is taken as the truth
    std::function<void(GroupCheckTest&, const std::map<Str, std::pair<int, Int>>& items)> damage;
    const char* named;                 // what the check's report says
    std::vector<Str> lost;             // items the damage leaves unreadable
};

// A case is named by its name: in the test list and in the name ctest gives it.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class GroupDamage : public GroupCheckTest, public ::testing::WithParamInterface<Damage> {
public:
    // The test body reaches the fixture's helpers through these.
    using GroupCheckTest::addUnreachedExtRecords;
    using GroupCheckTest::cutFile;
    using GroupCheckTest::patchFile;
    using GroupCheckTest::patchText;
    using GroupCheckTest::sizeOf;
    using MaintenanceTest::addPending;
    using MaintenanceTest::deleteItem;
    using MaintenanceTest::file;
    using MaintenanceTest::run;
    using MaintenanceTest::b;
};

// Item n of the fixture ("Item 1" .. "Item 13"): its TEXT floppy and title record. Its chain
// is the title, one line, one alternate-subject record and one reference record, in a row.
std::pair<int, Int> at(const std::map<Str, std::pair<int, Int>>& items, int n) { return items.at("Item " + std::to_string(n)); }

std::string int16(Int v) { return int16ToBytes(v); }

const TextLayout kText = textLayout({8, 40, 6});
constexpr std::size_t kIndexRecord = 15, kTextRecord = 58, kTableRecord = 22;

const Damage kDamages[] = {
    {"TruncatedIndex", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).cutFile("KEYS.001", 5 * kIndexRecord + 7); },
     "cut off", {}},
    {"ZeroedIndex", nullptr,
     [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).patchFile("KEYS.002", 0, std::string(static_cast<GroupDamage&>(t).sizeOf("KEYS.002"), '\0')); },
     "XRKEYS.002", {}},
    {"RandomBytesInIndex", nullptr,
     [](GroupCheckTest& t, auto&) {
         std::string noise;
         unsigned x = 12345;
         for (int i = 0; i < 60; ++i) noise += static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
         static_cast<GroupDamage&>(t).patchFile("KEYS.001", 2 * kIndexRecord + 3, noise);
     },
     "XRKEYS.001", {}},
    {"MissingIndex", nullptr, [](GroupCheckTest& t, auto&) { fs::remove(static_cast<GroupDamage&>(t).file("KEYS.002")); }, "is missing", {}},
    {"EntriesOutOfOrder", nullptr,
     [](GroupCheckTest& t, auto&) {
         auto& d = static_cast<GroupDamage&>(t);
         std::string all = filetest::readFile(d.file("KEYS.001"));
         const std::string third = all.substr(2 * kIndexRecord, kIndexRecord), fourth = all.substr(3 * kIndexRecord, kIndexRecord);
         d.patchFile("KEYS.001", 2 * kIndexRecord, fourth + third);
     },
     "out of key order", {}},
    {"EntryPointsOutOfRange", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).patchFile("KEYS.001", 2 * kIndexRecord, int16(30000)); },
     "names title record 30000", {}},
    {"EntryMissing", nullptr,
     [](GroupCheckTest& t, auto&) {
         auto& d = static_cast<GroupDamage&>(t);
         std::string all = filetest::readFile(d.file("KEYS.001"));
         all.erase(2 * kIndexRecord, kIndexRecord);
         const Int last = static_cast<Int>(all.size() / kIndexRecord);
         all.replace(0, 2, int16(last));
         all.replace((static_cast<std::size_t>(last) - 1) * kIndexRecord, 2, int16(last));
         filetest::writeFile(d.file("KEYS.001"), all);
     },
     "has no index entry", {}},
    {"WrongBackLink", nullptr,
     [](GroupCheckTest& t, const auto& items) {
         const auto [f, title] = at(items, 2);
         static_cast<GroupDamage&>(t).patchText(f, static_cast<Int>(title + 2), kText.back, int16(7000));
     },
     "back link names record 7000", {}},
    {"ForwardLinkOutOfRange", nullptr,
     [](GroupCheckTest& t, const auto& items) {
         const auto [f, title] = at(items, 3);
         static_cast<GroupDamage&>(t).patchText(f, title, kText.forward, int16(9999));
     },
     "follows it by its back link", {}},
    {"ForwardLinkInACircle", nullptr,
     [](GroupCheckTest& t, const auto& items) {
         const auto [f, title] = at(items, 4);
         static_cast<GroupDamage&>(t).patchText(f, static_cast<Int>(title + 1), kText.forward, int16(title));
     },
     "leads back to record", {}},
    {"StatusesOutOfOrder", nullptr,
     [](GroupCheckTest& t, const auto& items) {
         const auto [f, title] = at(items, 5);
         static_cast<GroupDamage&>(t).patchText(f, static_cast<Int>(title + 1), kText.status, int16(kReferences));
     },
     "out of order", {"Item 5"}},
    {"KeyExtensionInACircle", nullptr,
     [](GroupCheckTest& t, const auto& items) {
         auto& d = static_cast<GroupDamage&>(t);
         const auto [f, title] = at(items, 3);  // COURAGE UNDER FIRE goes on in key-extension records
         const std::string rec = filetest::readFile(d.file("TEXT." + PadZero(f, 3))).substr((static_cast<std::size_t>(title) - 1) * kTextRecord, kTextRecord);
         const Int link = int16FromBytes(std::string_view(rec).substr(static_cast<std::size_t>(kText.extLink), 2));
         ASSERT_GT(link, 0);
         d.patchFile("KEXT." + PadZero(f, 3), (static_cast<std::size_t>(link) - 1) * 8, int16(link));
     },
     "comes back to key-extension record", {}},
    {"KeyExtensionRecordNothingReaches", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).addUnreachedExtRecords(1); },
     "the record is in use, but no subject reaches it", {}},
    {"FreeListInACircle",
     [](GroupCheckTest& t) {
         auto& d = static_cast<GroupDamage&>(t);
         d.deleteItem(1, 2);
         d.deleteItem(1, 6);
         ASSERT_EQ(d.run().outcome, store::MaintenanceOutcome::Done);
     },
     [](GroupCheckTest& t, auto&) {
         auto& d = static_cast<GroupDamage&>(t);
         const std::string all = filetest::readFile(d.file("TEXT.001"));
         Int r = int16FromBytes(std::string_view(all).substr(0, 2)), head = r;
         ASSERT_GT(head, 0);
         for (Int next = r; next != 0; next = int16FromBytes(std::string_view(all).substr((static_cast<std::size_t>(next) - 1) * kTextRecord, 2))) r = next;
         d.patchFile("TEXT.001", (static_cast<std::size_t>(r) - 1) * kTextRecord, int16(head));
     },
     "runs in a circle", {}},
    {"NextNewTooLow", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).patchFile("TEXT.002", 2, int16(3)); },
     "as the next new one", {}},
    {"HeaderNamesAnotherFloppy", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).patchFile("TEXT.002", 5, std::string(1, '\x07')); },
     "names TEXT floppy 7", {}},
    {"TruncatedTextFile", nullptr,
     [](GroupCheckTest& t, auto&) {
         auto& d = static_cast<GroupDamage&>(t);
         d.cutFile("TEXT.002", d.sizeOf("TEXT.002") - kTextRecord / 2);
     },
     "cut off", {"Item 13"}},
    {"TruncatedPendingIndex", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).cutFile("KEYS.TMP", kIndexRecord + 9); },
     "XRKEYS.TMP", {}},
    {"PendingEntryNamesNoItem", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).addPending(1, "BLESSING", 1, 999, 0); },
     "names title record 999", {}},
    {"TableCountWrong", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).patchFile("CDKY.DDF", kTableRecord + 18, int16(2)); },
     "is counted at 2 records", {}},
    {"TableHeaderHuge", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).patchFile("CDKY.DDF", 0, int16(5000)); },
     "counts 4998 INDEX floppies", {}},
    {"TableRangeWrong", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).patchFile("CDKY.DDF", kTableRecord + 2, "ZZZZ"); },
     "lowest and highest keys", {}},
    {"MissingTable", nullptr, [](GroupCheckTest& t, auto&) { fs::remove(static_cast<GroupDamage&>(t).file("CDKY.DDF")); }, "table is missing", {}},
    {"ParameterFileLacksTheIndex", nullptr,
     [](GroupCheckTest& t, auto&) {
         auto& d = static_cast<GroupDamage&>(t);
         std::string all = filetest::readFile(d.file("FILE")), kept;
         for (std::size_t at = 0; at < all.size();) {
             std::size_t end = all.find('\n', at);
             end = end == std::string::npos ? all.size() : end + 1;
             if (all.substr(at, end - at).find("KEYS") == std::string::npos) kept += all.substr(at, end - at);
             at = end;
         }
         filetest::writeFile(d.file("FILE"), kept);
     },
     "no entry for XRKEYS.IX1", {}},
    {"DisplaySettingsCut", nullptr, [](GroupCheckTest& t, auto&) { static_cast<GroupDamage&>(t).cutFile("VDEO.DDF", 100); }, "display settings", {}},
    {"JournalLeft", nullptr,
     [](GroupCheckTest& t, auto&) {
         auto& d = static_cast<GroupDamage&>(t);
         const store::GroupPlace place = store::groupPlace(d.b);
         // A save that wrote over the table's header and was cut off before its commit.
         if (::fork() == 0) {
             store::Transaction tr;
             if (tr.begin(place) != FileResult::Ok) ::_exit(1);
             RecordFile f;
             if (f.open(d.file("CDKY.DDF"), static_cast<int>(kTableRecord)) != FileResult::Ok) ::_exit(1);
             f.buffer().assign(kTableRecord, '\x55');
             f.write(1);
             ::_exit(0);
         }
         int status = 0;
         ::wait(&status);
         ASSERT_TRUE(fs::exists(place.journal));
     },
     "rollback journal", {}},
    {"JournalDamaged", nullptr,
     [](GroupCheckTest& t, auto&) {
         auto& d = static_cast<GroupDamage&>(t);
         filetest::writeFile(store::groupPlace(d.b).journal, std::string(64, '\x55'));
     },
     "rollback journal is damaged", {}},
    {"JournalUntrusted", nullptr,
     [](GroupCheckTest& t, auto&) {
         auto& d = static_cast<GroupDamage&>(t);
         filetest::writeFile(store::groupPlace(d.b).journal,
                             store::journalHeader("XR") + store::journalFileEntry(0, {'C', "../XRTEXT.001", 0}));
     },
     "rollback journal cannot be trusted: it names ../", {}},
};

TEST_P(GroupDamage, IsNamedRepairedAndChecksCleanAfter) {
    const Damage& d = GetParam();
    if (d.prepare) d.prepare(*this);
    reload();
    const store::GroupCheck before = store::checkGroup(b);
    ASSERT_TRUE(before.whole()) << problems(before);
    const auto wholeItems = items(before);
    const std::multiset<SeenEntry> indexBefore = index();
    ASSERT_TRUE(pending().empty());

    d.damage(*this, wholeItems);
    const store::GroupCheck found = check();
    ASSERT_FALSE(found.whole());
    EXPECT_NE(problems(found).find(d.named), std::string::npos) << problems(found);

    const fs::path journal = store::groupPlace(b).journal;
    const std::string journalBytes = fs::exists(journal) ? filetest::readFile(journal) : std::string();
    reload();
    const store::RepairResult r = store::repairGroup(b);
    ASSERT_TRUE(r.repaired) << r.problem;
    EXPECT_TRUE(fs::is_directory(r.backup));
    if (!journalBytes.empty()) {
        EXPECT_EQ(filetest::readFile(r.backup / journal.filename()), journalBytes) << "the journal kept in the backup";
    }
    // A broken item may leave records of no item behind it: kept in the salvage file too.
    EXPECT_GE(r.salvaged.size(), d.lost.size());
    EXPECT_EQ(r.salvaged.empty(), d.lost.empty());
    const store::GroupCheck after = check();
    EXPECT_TRUE(after.whole()) << problems(after);
    EXPECT_EQ(powerDown(), 'N');

    // Every item the damage left readable is back with exactly its entries.
    auto expectedItems = wholeItems;
    std::multiset<SeenEntry> expectedIndex = indexBefore;
    for (const Str& title : d.lost) {
        const auto [floppy, record] = wholeItems.at(title);
        expectedItems.erase(title);
        for (auto it = expectedIndex.begin(); it != expectedIndex.end();)
            it = it->textFloppy == floppy && it->title == record ? expectedIndex.erase(it) : std::next(it);
    }
    EXPECT_EQ(items(after), expectedItems);
    EXPECT_EQ(index(), expectedIndex);
    EXPECT_TRUE(pending().empty());
    if (!d.lost.empty()) {
        const std::string salvage = filetest::readFile(r.salvage);
        for (const Str& title : d.lost) EXPECT_NE(salvage.find("Title: " + title), std::string::npos) << salvage;
    }
}

INSTANTIATE_TEST_SUITE_P(EachKind, GroupDamage, ::testing::ValuesIn(kDamages));

}  // namespace
}  // namespace lume::testing

namespace lume::testing {
namespace {

class GroupCheckCrash : public GroupCheckTest {};

// A save of the writing layer (the index maintenance merging a pending subject) cut off at
// every disk step: the check names the journal the step left, the repair rolls it back, and
// the group is whole with the index it had before the save (or after it, once committed).
TEST_F(GroupCheckCrash, ASaveCutOffAnywhereIsFoundAndRolledBack) {
    const fs::path where = homePath();
    const auto snapshotNow = [&] { return snapshot(); };
    build();
    const auto pristine = snapshotNow();
    std::multiset<SeenEntry> before, after;
    int journals = 0;
    const int steps = endAtEveryStep(
        [&] {
            files->closeAll();
            for (const auto& [name, bytes] : pristine) filetest::writeFile(where / name, bytes);
            for (const auto& e : fs::directory_iterator(where))
                if (!pristine.count(e.path().filename().string()) && e.path().extension() != ".LCK") fs::remove_all(e.path());
            load();
            // What an Extend of "Item 2" (title 6, alternates in 8) leaves: the subject in its
            // chain, its key pending.
            std::string slot = PadRight("BLESSING", K) + int16(0);
            patchText(1, 8, kText.text, slot);
            addPending(1, "BLESSING", 1, 6, 8);
            if (before.empty()) before = index();
        },
        [&] { run(); },
        [&](int step, bool finished) {
            const store::GroupCheck c = check();
            journals += c.journal ? 1 : 0;
            if (!c.journal) {
                EXPECT_TRUE(c.whole()) << "step " << step << "\n" << problems(c);
                return;
            }
            EXPECT_NE(problems(c).find("rollback journal"), std::string::npos);
            reload();
            const store::RepairResult r = store::repairGroup(b);
            ASSERT_TRUE(r.repaired) << "step " << step << ": " << r.problem;
            EXPECT_TRUE(r.rolledBack);
            EXPECT_TRUE(check().whole()) << "step " << step;
            // Rolled back: the pending subject went into the index by the repair's rebuild.
            std::multiset<SeenEntry> expected = before;
            expected.insert({PadRight("BLESSING", K), 1, 6, 8, 0});
            EXPECT_EQ(index(), expected) << "step " << step;
            (void)finished;
        });
    EXPECT_GT(steps, 5);
    EXPECT_GT(journals, 0);
}

// The repair itself cut off at every disk step: the next check finds what it left, and the
// next repair ends with the group whole and every item back.
TEST_F(GroupCheckCrash, ARepairCutOffAnywhereIsFinishedByTheNext) {
    const fs::path where = homePath();
    build();
    cutFile("KEYS.001", 4 * 15 + 3);
    const auto damaged = snapshot();
    reload();
    store::GroupCheck clean;
    const int steps = endAtEveryStep(
        [&] {
            files->closeAll();
            for (const auto& e : fs::directory_iterator(where))
                if (!damaged.count(e.path().filename().string()) && e.path().extension() != ".LCK") fs::remove_all(e.path());
            for (const auto& [name, bytes] : damaged) filetest::writeFile(where / name, bytes);
            reload();
        },
        [&] { store::repairGroup(b); },
        [&](int step, bool) {
            reload();
            const store::RepairResult r = store::repairGroup(b);
            ASSERT_TRUE(r.repaired) << "step " << step << ": " << r.problem;
            const store::GroupCheck c = check();
            EXPECT_TRUE(c.whole()) << "step " << step << "\n" << problems(c);
            EXPECT_EQ(c.items, 13) << "step " << step;
        });
    EXPECT_GT(steps, 5);
}

}  // namespace
}  // namespace lume::testing
