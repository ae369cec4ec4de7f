// Changes cut by a power failure at every disk step: a Modify save, an import, an index
// maintenance with a split, a repair and a build. Each change runs once with the recorder
// (power_cut.h); every state a cut could leave is laid out in the library folder, the group is
// opened as the next program opens it (a cut-off build finished, a journal rolled back), and
// the group must be whole and its files exactly the old ones or exactly the new ones.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "lib/file_params.h"
#include "lib/group_load.h"
#include "lib/store/group_check.h"
#include "lib/store/group_place.h"
#include "lib/store/group_repair.h"
#include "lib/store/item_edits.h"
#include "lib/store/transaction.h"
#include "search/search_program.h"
#include "tests/store/item_add_fixture.h"
#include "tests/store/power_cut.h"

namespace lume::testing {
namespace {

// Mixtures drawn for each cut beside the four fixed states, and their seed: enough to meet
// torn sectors at every step, few enough for a run of seconds.
constexpr int kMixtures = 3;
constexpr unsigned kSeed = 20;

const std::vector<Str> kGroupFiles = {"XRREFR", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"};

// What a change's cut states are held to beyond old-or-new and whole.
struct Cut {
    // Files a cut-off change may leave beside the old ones, harmless (an empty floppy file).
    std::function<bool(const std::string& name, const std::string& bytes)> harmless;
    bool oldIsWhole = true;
    // What is asked of a state that came back old, after the check (the repair: a repair
    // again finishes the job).
    std::function<void(const std::string& what)> afterOld;
};

class PowerCutTest : public ItemAddTest {
protected:
    static constexpr int W = 40, X = 6;

    // The group's files as a reader takes them: lock files, the word index (derived, holding
    // times), replacements never put in place (".new"), a backup and report of the repair left
    // out; the power-down flag, which a rollback leaves "Y" on purpose, as "N".
    std::map<std::string, std::string> content() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(homePath())) {
            const std::string n = e.path().filename().string();
            if (e.path().extension() == ".LCK" || n.find("WORDS.DB") != std::string::npos || e.path().extension() == ".new" ||
                n.rfind("XRBACKUP", 0) == 0 || n == "XRCHECK.TXT")
                continue;
            if (!e.is_directory()) {
                out[n] = filetest::readFile(e.path());
                continue;
            }
            out[n] = "<folder>";
            if (n.rfind(".lumebuild-", 0) == 0) continue;  // the builder's, cleared by the next opener
            for (const auto& inner : fs::directory_iterator(e.path()))
                if (inner.path().extension() != ".new") out[n + "/" + inner.path().filename().string()] = filetest::readFile(inner.path());
        }
        if (out.count("XRREFR.DDF") && out["XRREFR.DDF"].size() > kPowerDownOffset) out["XRREFR.DDF"][kPowerDownOffset] = 'N';
        return out;
    }

    // The names whose bytes are neither the old ones nor the new ones.
    static std::string differences(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& old,
                                   const std::map<std::string, std::string>& done) {
        std::set<std::string> names;
        for (const auto* m : {&now, &old, &done})
            for (const auto& [n, bytes] : *m) names.insert(n);
        std::string out;
        auto at = [](const std::map<std::string, std::string>& m, const std::string& n) {
            auto it = m.find(n);
            return it == m.end() ? std::string("<none>") : it->second;
        };
        for (const std::string& n : names) {
            const std::string x = at(now, n);
            if (x != at(old, n) || x != at(done, n))
                out += " " + n + (x == at(old, n) ? "(old)" : x == at(done, n) ? "(new)" : "(neither)");
        }
        return out;
    }

    store::GroupCheck checkNow() {
        files->closeAll();
        RecordFile::forgetImages();
        b.GRABB = "XR";
        b.GRLAST = "";
        const Str loaded = loadGroupWithoutMenu(b, "XR", kGroupFiles);
        EXPECT_EQ(loaded, "");
        return store::checkGroup(b);
    }
    static std::string problems(const store::GroupCheck& c) {
        std::string all;
        for (const store::GroupProblem& p : c.problems) all += store::problemLine(p) + "\n";
        return all;
    }

    // Runs the change once, recording, then checks every state a cut could leave.
    void cutEverywhere(const std::function<void()>& prepare, const std::function<void()>& change, const Cut& how = Cut()) {
        prepare();
        const auto old = content();
        PowerCutRecorder rec(homePath());
        rec.start();
        change();
        rec.stop();
        files->closeAll();
        RecordFile::forgetImages();
        const auto done = content();
        ASSERT_NE(old, done);
        ASSERT_GT(rec.flushes(), 0);
        int sawOld = 0, sawNew = 0;
        checkEveryCut(rec, homePath(), kMixtures, kSeed, [&](const std::string& what) {
            files->closeAll();
            RecordFile::forgetImages();
            const store::Recovery r = store::recoverGroup(store::groupPlaceAt(homePath(), "XR"));
            ASSERT_EQ(r.result, FileResult::Ok) << what << ": " << r.problem;
            const auto now = content();
            // Old: the old files, beside them at most new files of no content (made whole
            // outside the journal, before the change began to write).
            auto asOld = now;
            for (auto it = asOld.begin(); it != asOld.end();)
                it = !old.count(it->first) && (it->second.empty() || (how.harmless && how.harmless(it->first, it->second)))
                         ? asOld.erase(it)
                         : std::next(it);
            const bool isOld = asOld == old, isNew = !isOld && now == done;
            ASSERT_TRUE(isOld || isNew) << what << ": neither the old files nor the new:" << differences(now, old, done);
            ++(isOld ? sawOld : sawNew);
            if (isNew || how.oldIsWhole) {
                const store::GroupCheck c = checkNow();
                ASSERT_TRUE(c.whole()) << what << "\n" << problems(c);
            }
            if (isOld && how.afterOld) how.afterOld(what);
        });
        EXPECT_GT(sawOld, 0);
        EXPECT_GT(sawNew, 0);
    }

    // A text record of the TEXT floppy's file as it stands.
    TextRecord textRecord(int floppy, Int n) const {
        const RecordWidths w{K, W, X};
        const auto L = static_cast<std::size_t>(textRecordLength(w));
        const std::string bytes = filetest::readFile(file("TEXT." + PadZero(floppy, 3)));
        return unpackTextRecord(w, std::string_view(bytes).substr(static_cast<std::size_t>(n - 1) * L, L));
    }

    void writeTextRecord(int floppy, Int n, const TextRecord& r) {
        const RecordWidths w{K, W, X};
        const auto L = static_cast<std::size_t>(textRecordLength(w));
        std::string rec(L, '\0');
        packTextRecord(w, r, rec);
        std::string bytes = filetest::readFile(file("TEXT." + PadZero(floppy, 3)));
        bytes.replace(static_cast<std::size_t>(n - 1) * L, L, rec);
        filetest::writeFile(file("TEXT." + PadZero(floppy, 3)), bytes);
    }

    // The edit of an item as the record view fills it with the item's first page and its last
    // batch of alternate subjects on screen, its chain read from the file.
    store::ItemEdit editOf(int floppy, Int title) const {
        store::ItemEdit e;
        e.operation = store::EditOperation::Modify;
        e.textFloppy = static_cast<Int>(floppy);
        e.title = title;
        std::vector<Int> lines, alternates, references;
        for (Int at = textRecord(floppy, title).forward; at != 0 && lines.size() + alternates.size() + references.size() < 64;
             at = textRecord(floppy, at).forward) {
            const Int status = textRecord(floppy, at).status;
            (status == kTextLine ? lines : status == kAlternates ? alternates : references).push_back(at);
        }
        EXPECT_FALSE(alternates.empty());
        EXPECT_FALSE(references.empty());
        e.firstAlternate = alternates.front();
        e.alternateBatch = alternates.back();
        e.previousBatch = alternates.size() > 1 ? alternates[alternates.size() - 2] : Int{0};
        e.firstReference = references.front();
        e.pageStart = lines.empty() ? title : lines.front();
        e.lastText = lines.empty() ? title : lines.back();
        const Str batch = textRecord(floppy, e.alternateBatch).text;
        for (int slot = 0; slot < store::kEditSlots; ++slot) {
            const Str subject = TrimRight(alternateSlot(batch, K, slot).subject);
            if (subject != TrimRight(reservedSubjectText())) e.alternates[static_cast<std::size_t>(slot + 1)] = subject;
            const Str ref = referenceSlot(textRecord(floppy, e.firstReference).text, slot);
            if (!isEmptyReference(ref)) e.references[static_cast<std::size_t>(slot + 1)] = ref;
        }
        e.lines[0] = TrimRight(textRecord(floppy, title).text);
        for (std::size_t n = 1; n <= store::kEditLines && n - 1 < lines.size(); ++n) e.lines[n] = TrimRight(textRecord(floppy, lines[n - 1]).text);
        e.alternatesBefore = e.alternates;
        e.referencesBefore = e.references;
        e.linesBefore = e.lines;
        return e;
    }

    std::vector<store::NewItem> twoItems() {
        std::vector<store::NewItem> out(2, kindness());
        out[1].mainSubject = "PATIENCE IN PRAYER";
        out[1].title = "The deep well";
        out[1].alternates = {"PRAYER"};
        out[1].references = {ref("JAMES 5:16")};
        return out;
    }

    // The index files moved to drive D, a folder of the library of its own, and the group's
    // configuration naming it as the index drive.
    void indexOnDriveD() {
        const fs::path dir = homePath() / "INDEX";
        fs::create_directory(dir);
        drives->setDirectory('D', dir);
        std::string refr = filetest::readFile(file("REFR.DDF"));
        GroupConfig c;
        unpackConfig(refr.substr(0, kConfigRecordLength), c);
        c.IXDR = "D:";
        refr.replace(0, kConfigRecordLength, packConfig(c));
        filetest::writeFile(file("REFR.DDF"), refr);
        for (int n = 1; fs::exists(file("KEYS." + PadZero(n, 3))); ++n) fs::rename(file("KEYS." + PadZero(n, 3)), dir / ("XRKEYS." + PadZero(n, 3)));
        load();
        loadTables();
    }
    // TEXT floppies from 3 on put on drive D, a folder of the library of its own, by the
    // group's drive map.
    void newFloppiesOnDriveD() {
        const fs::path dir = homePath() / "TEXTS";
        fs::create_directory(dir);
        drives->setDirectory('D', dir);
        std::string refr = filetest::readFile(file("REFR.DDF"));
        Str map = unpackDriveMap(refr.substr(kConfigRecordLength, kConfigRecordLength));
        for (std::size_t n = 2; n < map.size(); ++n) map[n] = 'D';
        refr.replace(kConfigRecordLength, kConfigRecordLength, packDriveMap(map));
        filetest::writeFile(file("REFR.DDF"), refr);
        load();
        loadTables();
    }
    fs::path indexFile(int n) const {
        const fs::path moved = homePath() / "INDEX" / ("XRKEYS." + PadZero(n, 3));
        return fs::exists(moved) ? moved : file("KEYS." + PadZero(n, 3));
    }
    // The entry of an item's main subject in the index.
    SeenEntry mainEntry(const Str& subject) const {
        for (const SeenEntry& e : index())
            if (e.keyText == PadRight(subject, K).substr(0, K)) return e;
        ADD_FAILURE() << subject;
        return {};
    }

    ktx250::SearchState s;
};

TEST_F(PowerCutTest, AModifySaveIsAllOrNothing) {
    store::ItemEdit edit;
    cutEverywhere(
        [&] {
            rebuild();
            const SeenEntry faith = mainEntry("FAITH");
            for (std::size_t i = 0; i < std::size(ktx250::kWantedFiles); ++i) b.XPWANT[i + 1] = ktx250::kWantedFiles[i];
            b.XPW = static_cast<Int>(std::size(ktx250::kWantedFiles));
            X9150(b);
            ktx250::textFloppyOpen(b, s, faith.textFloppy);
            ASSERT_EQ(b.zexit2, 0);
            edit = editOf(faith.textFloppy, faith.title);
            // A new alternate subject, a reference cleared, a line changed and one added.
            edit.alternates[2] = "FORGIVENESS";
            edit.alternatesChanged = true;
            edit.references[1] = "";
            edit.referenceCleared[1] = true;
            edit.referencesChanged = true;
            edit.lines[1] = "A line changed.";
            edit.lines[2] = "A line added to the item.";
            edit.textChanged = true;
        },
        [&] {
            const store::EditResult r = store::saveModification(b, edit, [this](int n) {
                s.files.indexFloppy = n;
                read::indexOpen(b, s.files);
                return b.zexit2;
            });
            ASSERT_TRUE(r.saved()) << r.problem;
        });
}

TEST_F(PowerCutTest, AnImportIsAllOrNothing) {
    // A TEXT floppy of its own for each item: new files made along the change, beside the
    // group and on a drive of their own (with the drive's pending-changes index).
    const RecordWidths w{K, W, X};
    Cut how;
    how.harmless = [&](const std::string& path, const std::string& bytes) {
        const std::string name = fs::path(path).filename().string();
        for (int n = 1; n <= 9; ++n)
            if ((name == "XRTEXT." + PadZero(n, 3) && bytes == store::textFileBytes(w, static_cast<Int>(n), {})) ||
                (name == "XRKEXT." + PadZero(n, 3) && bytes == store::keyExtFileBytes(w, {})))
                return true;
        return name == "XRKEYS.TMP" && bytes == store::pendingIndexBytes(K + 8, K, {});
    };
    for (const bool ownDrive : {false, true}) {
        SCOPED_TRACE(ownDrive ? "new floppies on a drive of their own" : "new floppies beside the group");
        cutEverywhere(
            [&] {
                files->closeAll();
                RecordFile::forgetImages();
                rebuild();
                if (ownDrive) newFloppiesOnDriveD();
                b.CFREAL4 = 100;
            },
            [&] {
                const store::AddAllResult r = store::addItems(b, twoItems());
                ASSERT_TRUE(r.saved()) << r.refused.problem;
            },
            how);
    }
}

TEST_F(PowerCutTest, AMaintenanceRunWithASplitIsAllOrNothing) {
    // The index on the group's drive, and on a drive of its own: the new floppy's file is
    // made in a folder other than the journal's.
    for (const bool ownDrive : {false, true}) {
        SCOPED_TRACE(ownDrive ? "the index on a drive of its own" : "the index beside the group");
        cutEverywhere(
            [&] {
                build();
                // What Extends of two items leave: a subject in the chain, its key pending;
                // and an item deleted. The capacity leaves room for about half of the first
                // floppy.
                for (const auto& [subject, added] : {std::pair<Str, Str>{"BREAD", "BLESSING"}, {"JOY", "KINDNESS"}}) {
                    const SeenEntry e = mainEntry(subject);
                    TextRecord alternates = textRecord(e.textFloppy, e.alternates);
                    putAlternateSlot(alternates.text, K, 2, {PadRight(added, K), 0});
                    writeTextRecord(e.textFloppy, e.alternates, alternates);
                    addPending(e.textFloppy == 1 ? 1 : 2, added, e.textFloppy, e.title, e.alternates);
                }
                const SeenEntry zeal = mainEntry("ZEAL");
                deleteItem(zeal.textFloppy, zeal.title);
                if (ownDrive) indexOnDriveD();
                setIndexCapacity(static_cast<double>((entriesOf(indexFile(1)).size() / 2 + 6) * (K + 7)));
                ASSERT_TRUE(checkNow().whole());
            },
            [&] {
                const store::MaintenanceReport r = run();
                ASSERT_EQ(r.outcome, store::MaintenanceOutcome::Done) << r.problem;
                ASSERT_GT(r.floppiesSplit, 0);
            });
    }
}

TEST_F(PowerCutTest, ARepairIsAllOrNothingAndFinishedByTheNext) {
    Cut how;
    how.oldIsWhole = false;  // the damage it mends
    how.afterOld = [&](const std::string& what) {
        const store::RepairResult again = store::repairGroup(b);
        ASSERT_TRUE(again.repaired) << what << ": " << again.problem;
        const store::GroupCheck c = checkNow();
        EXPECT_TRUE(c.whole()) << what << "\n" << problems(c);
        EXPECT_EQ(c.items, 13) << what;
    };
    cutEverywhere(
        [&] {
            build();
            std::string keys = filetest::readFile(file("KEYS.001"));
            keys.resize(4 * (K + 7) + 3);  // an index cut off inside its fifth record
            filetest::writeFile(file("KEYS.001"), keys);
            ASSERT_FALSE(checkNow().whole());
        },
        [&] {
            const store::RepairResult r = store::repairGroup(b);
            ASSERT_TRUE(r.repaired) << r.problem;
        },
        how);
}

TEST_F(PowerCutTest, ABuildOverALibraryIsAllOrNothing) {
    cutEverywhere(
        [&] {
            build();
            files->closeAll();
        },
        [&] {
            // Three items on a TEXT floppy, one INDEX floppy: files added, replaced and removed.
            std::string source = maintenanceSource();
            source.replace(source.find("items-per-text-floppy = 7"), 25, "items-per-text-floppy = 3");
            source.erase(source.find("index-break = M\n"), 16);
            const lumebuild::BuildResult r = lumebuild::buildGroups({{"fixture.txt", source}}, homePath(), {3, 2, 2024});
            ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
        });
}

}  // namespace
}  // namespace lume::testing
