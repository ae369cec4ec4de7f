// The programs without a screen on a disk that refuses a write: the real binaries, with a
// shared object (tests/support/disk_faults.c) that makes their Nth disk step on the library's
// files fail with ENOSPC or EIO, for N = 1, 2, ... until the command runs to its end. Each
// failed run names the file and the reason on stderr and ends with its status, never with an
// abort; the group's files are then exactly the old ones or exactly the new ones (the
// power-down flag with them), with no journal left for a later opener to roll back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/files/files_test_util.h"
#include "tests/support/program_run.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr int kDiskStatus = 4;  // lib/program.h: kDiskFailureStatus

// A run, and the step made to fail: "<call> <path>"; empty when none was.
struct ProgramRun : testing::ProgramRun {
    std::string fired;
};

struct Fault {
    int at = 0;             // 0: none
    const char* error = "ENOSPC";
    const char* name = "";  // only the steps on this file count
};

// The program with the scratch home `dir` (library in dir/library), no terminal, the fault set.
ProgramRun run(const fs::path& dir, const std::string& program, const std::vector<std::string>& args, const Fault& f = {}) {
    const fs::path report = dir / "faults";
    fs::remove(report);
    testing::ProgramStart start;
    if (f.at > 0) {
        // A program built with the address sanitizer takes a library loaded before it.
        const char* asan = getenv("ASAN_OPTIONS");
        start.environment = {{"LD_PRELOAD", LUME_DISK_FAULTS},
                             {"LUME_FAULT_DIR", (dir / "library").string()},
                             {"LUME_FAULT_AT", std::to_string(f.at)},
                             {"LUME_FAULT_ERRNO", f.error},
                             {"LUME_FAULT_NAME", f.name},
                             {"LUME_FAULT_REPORT", report.string()},
                             {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    }
    ProgramRun r;
    static_cast<testing::ProgramRun&>(r) = testing::runProgram(program, args, dir, start);
    const std::string faults = filetest::readFile(report);
    if (const auto at = faults.find("fired "); at != std::string::npos)
        r.fired = faults.substr(at + 6, faults.find('\n', at) - at - 6);
    return r;
}

// The files of group XR that hold its items and its state: everything but the lock, the check
// report, the backups and the word index, which is derived and made again when stale.
Files groupFiles(const fs::path& library) {
    Files bytes;
    for (const auto& e : fs::directory_iterator(library)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("XR", 0) != 0 || !e.is_regular_file()) continue;
        if (n == "XRLOCK.LCK" || n == "XRCHECK.TXT" || n.rfind("XRWORDS.DB", 0) == 0) continue;
        bytes[n] = filetest::readFile(e.path());
    }
    return bytes;
}

std::string diff(const Files& a, const Files& b) {
    std::string d;
    for (const auto& [n, bytes] : a)
        if (!b.count(n) || b.at(n) != bytes) d += " " + n;
    for (const auto& [n, bytes] : b)
        if (!a.count(n)) d += " +" + n;
    return d;
}

void copyLibrary(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

struct Command {
    std::string program;
    std::vector<std::string> args;
};

// What a test gives: the library to start from, the command, and what may end a refused run
// besides the old files (e.g. an import whose items were saved but not merged).
struct Case {
    Command command;
    // Brings the files of a run that ended in neither state to the new one, when that is a
    // documented outcome of `status`; false when it is not.
    std::function<bool(const fs::path& dir, int status)> finish = [](const fs::path&, int) { return false; };
    // Whether the files are read by the next opener before they are compared (the builder's
    // roll-forward is done by whoever opens the library next).
    bool openFirst = false;
};

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        base = dir.path() / "base";
        fs::create_directories(base);
        // The first start copies the sample library into the home; the word index is made by
        // the first word search, so that its upkeep is among the steps too.
        ASSERT_EQ(run(base, "lumen", {"search", "--word", "PRAYER"}).status, 0);
        work = dir.path() / "work";
        fs::create_directories(work);
    }

    // Runs the case from `start` for both errors at every step.
    void everyStep(const fs::path& start, const Case& c) {
        copyLibrary(start, work / "library");
        const Files old = groupFiles(work / "library");
        const ProgramRun clean = run(work, c.command.program, c.command.args);
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
        if (c.openFirst) run(work, "lumen", {"groups"});
        const Files fresh = groupFiles(work / "library");
        ASSERT_NE(diff(old, fresh), "") << "the command changes nothing";

        for (const char* error : {"ENOSPC", "EIO"}) {
            const std::string reason = std::string(error) == "EIO" ? "input/output error on the drive" : "no space left on the drive";
            int at = 1;
            for (;; ++at) {
                ASSERT_LT(at, 1000) << "no end to the steps";
                copyLibrary(start, work / "library");
                const ProgramRun r = run(work, c.command.program, c.command.args, {at, error});
                SCOPED_TRACE(std::string(error) + " at step " + std::to_string(at) + " (" + r.fired + "): " + r.out + r.err);
                if (r.fired.empty()) {
                    EXPECT_EQ(r.status, 0);
                    EXPECT_EQ(diff(fresh, groupFiles(work / "library")), "");
                    break;
                }
                EXPECT_EQ(r.err.find("terminate called"), std::string::npos);
                ASSERT_GE(r.status, 0) << "ended by a signal";
                if (c.openFirst) run(work, "lumen", {"groups"});
                const Files now = groupFiles(work / "library");
                const bool isOld = now == old, isNew = now == fresh;
                if (r.status == 0) {
                    // Only the word index refused, which is derived and made again when stale:
                    // the work is done, and the notice says so (SQLite itself passes over a
                    // folder flush that fails).
                    EXPECT_TRUE(isNew) << diff(fresh, now);
                    EXPECT_TRUE(r.fired.find("WORDS.DB") != std::string::npos || (r.out + r.err).find("word index") != std::string::npos ||
                                r.fired == "fdatasync " + (work / "library").string());
                    continue;
                }
                // Named: the file the refused step was on (a rename or a folder flush names
                // the folder's file or the folder) and the system's reason.
                // A page of a mapping the disk cannot write is a SIGBUS, which tells no errno.
                const std::string why = r.fired.rfind("mmap", 0) == 0 ? "input/output error on the drive" : reason;
                const fs::path on = r.fired.substr(r.fired.find(' ') + 1);
                if (fs::is_directory(on))
                    EXPECT_NE(r.err.find(": " + why), std::string::npos);
                else
                    EXPECT_NE(r.err.find(on.filename().string() + ": " + why), std::string::npos) << on;
                if (isOld || isNew) {
                    EXPECT_EQ(r.status, kDiskStatus);
                } else {
                    EXPECT_TRUE(c.finish(work, r.status)) << "neither old nor new:" << diff(old, now);
                    EXPECT_EQ(diff(fresh, groupFiles(work / "library")), "");
                }
            }
            EXPECT_GT(at, 10) << "the command made hardly any disk steps";
        }
    }

    filetest::TempDir dir;
    fs::path base, work;
};

const char* kItems =
    "[group]\nabbreviation = XR\nname = LORE\n\n[item]\ntitle = The Stranger at the Gate\n"
    "subject = Kindness to strangers in a far country\nalso = Hospitality\nref = HEB 13:2\n[text]\n"
    "Be not forgetful to entertain strangers.\n[end]\n";

// An import whose items were saved and whose merge was refused ends with status 1: the items
// are in, pending, and the maintenance finishes the work.
bool maintainAfterImport(const fs::path& dir, int status) {
    if (status != 1) return false;
    const ProgramRun m = run(dir, "lumen", {"maintain"});
    return m.status == 0;
}

TEST_F(FullDisk, LumenImport) {
    filetest::writeFile(work / "items.txt", kItems);
    Case c{{"lumen", {"import", (work / "items.txt").string()}}};
    c.finish = maintainAfterImport;
    everyStep(base / "library", c);
}

TEST_F(FullDisk, MaintenanceBatch) {
    // Items waiting in the pending-changes index: an import whose merge met a refusing index.
    filetest::writeFile(base / "items.txt", kItems);
    const ProgramRun pending = run(base, "lumen", {"import", (base / "items.txt").string()}, {1, "EIO", "XRKEYS.001"});
    ASSERT_EQ(pending.status, 1) << pending.out << pending.err;
    everyStep(base / "library", {{"KTX110", {"--batch", "XR"}}});
}

TEST_F(FullDisk, RepairBatch) {
    // A save cut off: the index cut inside a record and the power-down flag up.
    const fs::path keys = base / "library" / "XRKEYS.001";
    fs::resize_file(keys, fs::file_size(keys) / 2 + 5);
    std::string refr = filetest::readFile(base / "library" / "XRREFR.DDF");
    refr[195] = 'Y';
    filetest::writeFile(base / "library" / "XRREFR.DDF", refr);
    // The files mended and the flag left up, when it could not be put down: the menu asks its
    // power-down question again. Those files are the new ones but for that one byte.
    Case c{{"KTX160", {"--repair", "XR"}}};
    c.finish = [](const fs::path& home, int status) {
        const fs::path config = home / "library" / "XRREFR.DDF";
        std::string bytes = filetest::readFile(config);
        if (status != kDiskStatus || bytes.size() <= 195 || bytes[195] != 'Y') return false;
        bytes[195] = 'N';
        filetest::writeFile(config, bytes);
        return true;
    };
    everyStep(base / "library", c);
}

TEST_F(FullDisk, Builder) {
    filetest::writeFile(work / "lore.txt", kItems);
    Case c{{"lumebuild", {"--date", "2026-01-01", (work / "library").string(), (work / "lore.txt").string()}}};
    c.openFirst = true;
    everyStep(base / "library", c);
}

}  // namespace
}  // namespace lume
