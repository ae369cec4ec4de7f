// The index maintenance reads whole only the INDEX floppies its work reaches and leaves the
// others as they are: on the two-floppy fixture group, for changes that reach one floppy, both,
// the gap between them, a deletion, a double and a split, with and without the note of the
// floppies beside them, it writes exactly the bytes (and reports exactly what) a run that reads
// and writes every floppy does; a floppy the note vouches for is not read, and a note that is
// damaged or does not match its files is not believed; and a run that reaches one floppy, cut
// off at every disk step, leaves the old files or the new ones.
#include <chrono>
#include <cstdio>
#include <functional>

#include "lib/store/index_floppy_note.h"
#include "lib/store/transaction.h"
#include "platform/files/checksum.h"
#include "tests/store/crash_child.h"
#include "tests/store/maintenance_fixture.h"

namespace lume::testing {
namespace {

using store::IndexReach;
using store::MaintenanceOutcome;

class MaintenanceReach : public MaintenanceTest {
protected:
    // A pending subject for the item whose main subject is `of`.
    void pendingFor(int indexFloppy, const Str& subject, const Str& of) {
        const SeenEntry e = mainEntry(of);
        addPending(indexFloppy, subject, e.textFloppy, e.title, e.alternates);
    }

    // The group as the change left it, every file with its time of change (which the note of
    // the floppies goes by), to start each run from.
    static void copyWithTimes(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::create_directories(to, ec);
        for (const auto& e : fs::directory_iterator(from, ec)) {
            if (!e.is_regular_file()) continue;
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing, ec);
            ASSERT_FALSE(ec) << ec.message();
            fs::last_write_time(to / e.path().filename(), fs::last_write_time(e.path(), ec), ec);
            ASSERT_FALSE(ec) << ec.message();
        }
    }
    void keepHome() {
        std::error_code ec;
        fs::remove_all(kept(), ec);
        copyWithTimes(homePath(), kept());
        keptBlock_ = b;
    }
    void putHomeBack() {
        files->closeAll();
        RecordFile::forgetImages();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(homePath(), ec)) fs::remove_all(e.path(), ec);
        copyWithTimes(kept(), homePath());
        b = keptBlock_;
    }

    // Every file of the group made a minute older, as a group some time after its build: the
    // note names only files that have settled.
    void ageFiles() {
        files->closeAll();
        RecordFile::forgetImages();
        const auto then = fs::file_time_type::clock::now() - std::chrono::seconds(60);
        for (const auto& e : fs::directory_iterator(homePath())) fs::last_write_time(e.path(), then);
    }
    // The group as built, aged, and its floppies noted.
    void buildNoted() {
        build();
        ageFiles();
        store::noteIndexFloppies(b);
        ASSERT_TRUE(fs::exists(note())) << "the floppies noted";
        load();
    }
    fs::path note() const { return store::maintenance::floppyNotePath(homePath(), "XR"); }
    fs::path kept() const { return homePath().parent_path() / (homePath().filename().string() + "-kept"); }

    store::MaintenanceReport runReaching(IndexReach reach) {
        files->closeAll();
        return store::maintainIndex(b, {}, reach);
    }

private:
    SharedBlock keptBlock_;
};

struct ReachCase {
    const char* what;
    std::function<void()> change;
};

TEST_F(MaintenanceReach, WritesWhatReadingEveryFloppyWrites) {
    const ReachCase cases[] = {
        {"nothing pending", [] {}},
        {"subjects for floppy 1 only",
         [this] {
             pendingFor(1, "BLESSING", "BREAD");
             pendingFor(1, "CHARITY", "TRUST");
         }},
        {"a subject for floppy 2 only", [this] { pendingFor(2, "WISDOM", "JOY"); }},
        {"a key between the floppies, naming floppy 1", [this] { pendingFor(1, "KINDNESS", "JOY"); }},
        {"a key between the floppies, naming floppy 2", [this] { pendingFor(2, "LIGHT", "HOPE"); }},
        {"a key inside floppy 2's range, naming floppy 1", [this] { pendingFor(1, "PEACE", "DUTY"); }},
        {"a double of an entry already there", [this] { pendingFor(2, "MERCY", "MERCY"); }},
        {"an entry marked deleted in floppy 2",
         [this] {
             markIndexEntryDeleted("SERVICE", mainEntry("SERVICE").title);
             pendingFor(1, "BLESSING", "BREAD");
         }},
        {"a pending entry deleted before it was merged",
         [this] {
             const SeenEntry hope = mainEntry("HOPE");
             addPending(1, "HEAVEN", hope.textFloppy, kDeletedEntry, hope.alternates);
         }},
        {"a deleted item",
         [this] {
             const SeenEntry e = mainEntry("COURAGE");
             deleteItem(e.textFloppy, e.title);
             pendingFor(2, "WISDOM", "JOY");
         }},
        {"a floppy that must be split",
         [this] {
             for (int i = 0; i < 12; ++i) pendingFor(1, "GIFT" + std::to_string(10 + i), "FAITH");
             setIndexCapacity(static_cast<double>((entriesOf(file("KEYS.001")).size() + 6) * (K + 7)));
         }},
        {"a floppy file not as a run writes it (a record past its end)",
         [this] {
             pendingFor(1, "BLESSING", "BREAD");
             std::string bytes = filetest::readFile(file("KEYS.002"));
             bytes += std::string(static_cast<std::size_t>(K + 7), '\0');
             filetest::writeFile(file("KEYS.002"), bytes);
         }},
    };
    for (const bool noted : {false, true})
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(noted ? "with the note of the floppies" : "without a note");
        if (noted) {
            buildNoted();
        } else {
            build();
        }
        c.change();
        keepHome();
        const store::MaintenanceReport every = runReaching(IndexReach::EveryFloppy);
        const auto everyFiles = snapshot();
        const SharedBlock everyBlock = b;
        putHomeBack();
        load();
        const store::MaintenanceReport needed = runReaching(IndexReach::Needed);
        EXPECT_EQ(needed.outcome, every.outcome) << needed.problem;
        EXPECT_EQ(store::reportLine(needed), store::reportLine(every));
        EXPECT_EQ(needed.notes, every.notes);
        EXPECT_EQ(snapshot(), everyFiles);
        EXPECT_EQ(b.IXCNT, everyBlock.IXCNT);
        for (int i = 1; i <= b.IXCNT; ++i) {
            const auto at = static_cast<std::size_t>(i);
            EXPECT_EQ(std::tie(b.IXVOL[at], b.IXLO[at], b.IXHI[at], b.IXN1[at], b.IXN2[at]),
                      std::tie(everyBlock.IXVOL[at], everyBlock.IXLO[at], everyBlock.IXHI[at], everyBlock.IXN1[at],
                               everyBlock.IXN2[at]))
                << i;
        }
    }
}

// A floppy whose file is as the note gives it is not read: floppy 2's file, its bytes made
// unreadable as an index but its size and time kept, does not stop a merge that reaches
// floppy 1 only. A note that is damaged, cut short, of another group's widths, or that gives
// the file another time, or the table another count or other lowest and highest keys than it,
// is not believed, and the file is read (and found damaged).
TEST_F(MaintenanceReach, AFloppyTheNoteVouchesForIsNotReadAndADamagedNoteIsNotBelieved) {
    struct NoteCase {
        const char* what;
        std::function<void()> spoil;
        MaintenanceOutcome outcome;
    };
    auto edit = [this](const std::function<void(std::string&)>& change) {
        std::string text = filetest::readFile(note());
        change(text);
        filetest::writeFile(note(), text);
    };
    // Floppy 2's entry of the index floppy table changed, the table's time kept.
    auto editTable = [this](const std::function<void(IndexFloppyEntry&)>& change) {
        std::string table = filetest::readFile(file("CDKY.DDF"));
        const std::size_t L = table.size() / 3;
        ASSERT_EQ(table.size(), L * 3);
        IndexFloppyEntry e = unpackIndexEntry(table.substr(2 * L, L), K);
        ASSERT_EQ(e.volume, 2);
        change(e);
        std::string record = packIndexEntry(e, K);
        record.resize(L, '\0');
        table.replace(2 * L, L, record);
        const auto when = fs::last_write_time(file("CDKY.DDF"));
        filetest::writeFile(file("CDKY.DDF"), table);
        fs::last_write_time(file("CDKY.DDF"), when);
    };
    const NoteCase cases[] = {
        {"the note as written", [] {}, MaintenanceOutcome::Done},
        {"a byte of the note changed", [&] { edit([](std::string& t) { t[t.find('\n') + 3] ^= 1; }); }, MaintenanceOutcome::Damaged},
        {"a byte of the note changed and its checksum made again",
         [&] {
             edit([](std::string& t) {
                 const std::size_t line = t.find("\n2 ");
                 ASSERT_NE(line, std::string::npos);
                 t[line + 3] = t[line + 3] == '9' ? '8' : '9';  // floppy 2's size
                 const std::size_t crc = t.rfind("crc ");
                 char sum[16];
                 std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(crc32(std::string_view(t).substr(0, crc))));
                 t.replace(crc + 4, 8, sum);
             });
         },
         MaintenanceOutcome::Damaged},
        {"the note cut short", [&] { edit([](std::string& t) { t.resize(t.size() - 5); }); }, MaintenanceOutcome::Damaged},
        {"the note of other widths", [&] { edit([](std::string& t) { t.replace(t.find("XR "), 3, "XR 1"); }); },
         MaintenanceOutcome::Damaged},
        {"floppy 2's file changed since",
         [this] { fs::last_write_time(file("KEYS.002"), fs::last_write_time(file("KEYS.002")) + std::chrono::seconds(1)); },
         MaintenanceOutcome::Damaged},
        {"the table counting other entries on floppy 2", [&] { editTable([](IndexFloppyEntry& e) { ++e.count1; }); },
         MaintenanceOutcome::Damaged},
        {"the table giving floppy 2 another highest key than the note",
         [&] { editTable([](IndexFloppyEntry& e) { e.high = PadRight("ZZZ", K); }); }, MaintenanceOutcome::Damaged},
    };
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.what);
        buildNoted();
        pendingFor(1, "BLESSING", "BREAD");
        // Floppy 2's entries out of order, its size and time as they were.
        const fs::path two = file("KEYS.002");
        const auto when = fs::last_write_time(two);
        std::string bytes = filetest::readFile(two);
        const std::size_t L = static_cast<std::size_t>(indexLayout(K).length);
        ASSERT_GT(bytes.size(), 6 * L);
        std::swap_ranges(bytes.begin() + static_cast<long>(2 * L), bytes.begin() + static_cast<long>(3 * L),
                         bytes.begin() + static_cast<long>(3 * L));
        filetest::writeFile(two, bytes);
        fs::last_write_time(two, when);
        c.spoil();
        const store::MaintenanceReport r = run();
        EXPECT_EQ(r.outcome, c.outcome) << r.problem;
        if (c.outcome == MaintenanceOutcome::Damaged) {
            EXPECT_NE(r.problem.find("XRKEYS.002"), Str::npos) << r.problem;
        }
        EXPECT_EQ(filetest::readFile(two), bytes) << "floppy 2 is left as it is";
    }
}

// The note names the floppies a run leaves as a run writes them, once they have settled: the
// builder's (settled only when aged) and a run's after it, which leaves out the floppy it just
// wrote until a later run finds it settled.
TEST_F(MaintenanceReach, TheNoteNamesOnlyFloppiesThatHaveSettled) {
    build();
    store::noteIndexFloppies(b);
    EXPECT_FALSE(fs::exists(note())) << "every file just written";
    buildNoted();
    const std::string built = filetest::readFile(note());
    EXPECT_NE(built.find("\n1 "), std::string::npos);
    EXPECT_NE(built.find("\n2 "), std::string::npos);
    pendingFor(1, "BLESSING", "BREAD");
    ASSERT_EQ(run().outcome, MaintenanceOutcome::Done);
    const std::string after = filetest::readFile(note());
    EXPECT_EQ(after.find("\n1 "), std::string::npos) << "floppy 1 was just written";
    EXPECT_NE(after.find("\n2 "), std::string::npos);
    ageFiles();
    load();
    EXPECT_EQ(run().outcome, MaintenanceOutcome::NothingToDo);
    const std::string later = filetest::readFile(note());
    EXPECT_NE(later.find("\n1 "), std::string::npos) << "floppy 1 has settled";
}

// A merge that reaches floppy 1 only, cut off at every disk step: the next opener finds the
// old files or the new ones, and a run again ends with the new ones.
TEST_F(MaintenanceReach, AMergeReachingOneFloppyCutOffAtEveryStepLeavesTheOldFilesOrTheNew) {
    std::map<std::string, std::string> old, done;
    auto prepare = [&] {
        build();
        pendingFor(1, "BLESSING", "BREAD");
        pendingFor(1, "CHARITY", "TRUST");
        old = snapshot();
    };
    prepare();
    ASSERT_EQ(run().outcome, MaintenanceOutcome::Done);
    done = snapshot();
    ASSERT_EQ(old.at("XRKEYS.002"), done.at("XRKEYS.002"));
    ASSERT_NE(old.at("XRKEYS.001"), done.at("XRKEYS.001"));

    int cutOff = 0;
    const int steps = endAtEveryStep(prepare, [&] { run(); },
                                     [&](int step, bool finished) {
                                         SCOPED_TRACE(step);
                                         ASSERT_EQ(store::recoverGroup(store::groupPlaceAt(homePath(), "XR")).result, FileResult::Ok);
                                         auto same = [](std::map<std::string, std::string> a, std::map<std::string, std::string> z) {
                                             a["XRREFR.DDF"][kPowerDownOffset] = z["XRREFR.DDF"][kPowerDownOffset] = 'N';
                                             return a == z;
                                         };
                                         const auto now = snapshot();
                                         EXPECT_TRUE(same(now, old) || same(now, done));
                                         if (finished) {
                                             EXPECT_TRUE(same(now, done));
                                         } else {
                                             ++cutOff;
                                         }
                                         load();
                                         EXPECT_NE(run().outcome, MaintenanceOutcome::Damaged);
                                         EXPECT_TRUE(same(snapshot(), done));
                                     });
    EXPECT_GT(steps, 3);
    EXPECT_GT(cutOff, 3);
}

}  // namespace
}  // namespace lume::testing
