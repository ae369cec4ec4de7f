// Rollback journals that were not written by this group's changes - crafted, copied from
// another group, pointing out of the library - are never applied: no byte of any file
// changes, nothing is created, removed or grown, the journal stays exactly as found, and the
// opener, a new change and the check all name it and what it names. Journals that hold up
// (one cut off in its last entry, one of the first version naming files in the library) are
// applied as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "cli/commands.h"
#include "lib/store/group_place.h"
#include "lib/store/transaction.h"
#include "lib/words/group_files_open.h"
#include "tests/search/search_fixture.h"
#include "tests/support/disk_platform.h"
#include "tests/support/sample_library.h"

namespace lume::store {
namespace {

namespace fs = std::filesystem;
using filetest::readFile;
using filetest::writeFile;

std::uint32_t crc32(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : data) {
        c ^= ch;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}
void put(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A journal of the first version, as programs before drive letters wrote it: host paths.
const std::string kHeaderV1 = "LUMENBROOK ROLLBACK JOURNAL 1\n";
std::string fileEntryV1(std::uint32_t index, const std::string& path, long long oldSize) {
    std::string s = "F";
    put(s, index, 4);
    put(s, static_cast<std::uint64_t>(oldSize), 8);
    put(s, path.size(), 4);
    s += path;
    put(s, crc32(s), 4);
    return s;
}

std::string fileEntry(std::uint32_t index, char drive, const std::string& name, long long oldSize) {
    return journalFileEntry(index, {drive, name, oldSize});
}
std::string rangeEntry(std::uint32_t file, long long offset, const std::string& bytes) { return journalRangeEntry({file, offset, bytes}); }

// Every entry of a folder as it stands: the bytes of a file (the first 4 KiB and the size of a
// large one), the target of a link, the kind of anything else.
std::map<std::string, std::string> entriesOf(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with("LOCK.LCK")) continue;  // the group's lock file holds no data
        if (e.is_symlink()) {
            out[name] = "link to " + fs::read_symlink(e.path()).string();
        } else if (!e.is_regular_file()) {
            out[name] = "not a file";
        } else if (e.file_size() > (1u << 20)) {
            std::string head(4096, '\0');
            std::ifstream(e.path(), std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
            out[name] = std::to_string(e.file_size()) + " bytes: " + head;
        } else {
            out[name] = readFile(e.path());
        }
    }
    return out;
}

class JournalTrust : public testing::DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        std::string config(256, ' ');
        config[kPowerDownOffset] = 'Y';
        writeFile(lib / "XRREFR.DDF", config);
        // A change wrote over the first ten bytes of the TEXT floppy and was cut off.
        writeFile(lib / "XRTEXT.001", std::string(10, 'X') + std::string(30, 'a'));
        writeFile(lib / "XRKEXT.001", std::string(20, 'b'));
        writeFile(lib / "KTX000.SQL", "the program's own file");
        writeFile(lib / "ABTEXT.001", "another group's text");
        writeFile(out / "XRTEXT.001", "a file outside the library");
        writeFile(out / "saved.jnl", valid);
        fs::create_symlink(out / "XRTEXT.001", lib / "XRKEXT.002");
        ASSERT_EQ(::mkfifo((lib / "XRTEXT.002").c_str(), 0600), 0);
        place = groupPlaceAt(lib, "XR");
    }

    const fs::path lib = homePath();
    filetest::TempDir outside;
    const fs::path out = outside.path();
    GroupPlace place;
    // A whole first entry that would put the TEXT floppy's ten bytes back.
    const std::string valid = journalHeader("XR") + fileEntry(0, 'C', "XRTEXT.001", 40) + rangeEntry(0, 0, std::string(10, 'a'));
};

TEST_F(JournalTrust, AJournalThatCannotBeTrustedChangesNothingAndIsNamedEverywhere) {
    const std::string outsideFile = (out / "XRTEXT.001").string();
    const std::string relativeOut = "../" + out.filename().string() + "/XRTEXT.001";
    const struct {
        const char* name;
        std::string bytes;
        std::string names;  // what the message says the journal names
        std::function<void()> setup;
    } cases[] = {
        {"an absolute name", valid + fileEntry(1, 'C', outsideFile, 0) + rangeEntry(1, 0, "PWNED"), "an absolute name", {}},
        {"a name outside the drive's folder", valid + fileEntry(1, 'C', relativeOut, 0) + rangeEntry(1, 0, "PWNED"),
         "outside the drive's folder", {}},
        {"a folder inside the drive", valid + fileEntry(1, 'C', "SUB\\XRTEXT.001", 0), "outside the drive's folder", {}},
        {"a host path of the first version outside the drives", kHeaderV1 + fileEntryV1(0, outsideFile, 0),
         "outside the library's drives", {}},
        {"a drive no setting gives", valid + fileEntry(1, '[', "XRKEXT.001", 0), "which the drive settings do not give", {}},
        {"a file the group does not have", valid + fileEntry(1, 'C', "KTX000.SQL", 0),
         "KTX000.SQL on drive C, which is no file of the File Group XR", {}},
        {"a file of another group", valid + fileEntry(1, 'C', "ABTEXT.001", 0), "ABTEXT.001 on drive C, which is no file", {}},
        {"the group's parameter file, which no change writes", valid + fileEntry(1, 'C', "XRFILE", 0), "XRFILE on drive C, which is no file",
         {}},
        {"the journal itself", valid + fileEntry(1, 'C', "XRSAVE.JNL", 0), "XRSAVE.JNL on drive C, which is no file", {}},
        {"a negative size (a file to remove)", valid + fileEntry(1, 'C', "XRKEXT.001", -1), "XRKEXT.001 on drive C with a negative size",
         {}},
        {"a huge old size", valid + fileEntry(1, 'C', "XRKEXT.001", 1LL << 40), "an old size of 1099511627776 bytes, which it cannot have had",
         {}},
        {"an old size beyond the file the ranges do not fill",
         valid + fileEntry(1, 'C', "XRKEXT.001", 100) + rangeEntry(1, 20, std::string(10, 'c')), "an old size of 100 bytes", {}},
        {"a range past the old size", valid + fileEntry(1, 'C', "XRKEXT.001", 20) + rangeEntry(1, 15, "PWNEDPWNED"),
         "bytes past the old end of XRKEXT.001 on drive C", {}},
        {"a file named twice", valid + fileEntry(1, 'C', "XRTEXT.001", 40), "XRTEXT.001 on drive C twice", {}},
        {"one file by two drives", valid + fileEntry(1, 'D', "XRTEXT.001", 40), "XRTEXT.001 on drive D twice", {}},
        {"a group file that is a link", valid + fileEntry(1, 'C', "XRKEXT.002", 0), "XRKEXT.002 on drive C, which is a link", {}},
        {"a group file that is no regular file", valid + fileEntry(1, 'C', "XRTEXT.002", 0), "XRTEXT.002 on drive C, which is not a regular file",
         {}},
        {"a file that is not there", valid + fileEntry(1, 'C', "XRTEXT.009", 30), "XRTEXT.009 on drive C, which is not there", {}},
        {"entries out of order", valid + fileEntry(3, 'C', "XRKEXT.001", 20), "its files out of order", {}},
        {"bytes of a file it does not name", valid + rangeEntry(4, 0, "PWNED"), "bytes of a file it does not name", {}},
        {"a journal of another group",
         journalHeader("AB") + fileEntry(0, 'C', "XRTEXT.001", 40) + rangeEntry(0, 0, std::string(10, 'a')), "it names the File Group AB",
         {}},
        {"a journal that is a link", "", "it is a link", [&] { fs::create_symlink(out / "saved.jnl", place.journal); }},
        {"a journal larger than any change writes", valid, "it is larger than any change writes",
         [&] {
             writeFile(place.journal, valid);
             fs::resize_file(place.journal, static_cast<std::uintmax_t>(kMaxJournalBytes) + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(place.journal, ec);
        if (c.setup)
            c.setup();
        else
            writeFile(place.journal, c.bytes);
        const auto libraryBefore = entriesOf(lib), outsideBefore = entriesOf(out);

        const Recovery r = recoverGroup(place);
        EXPECT_EQ(r.result, FileResult::IoError);
        EXPECT_TRUE(r.journalDamaged);
        EXPECT_FALSE(r.rolledBack);
        EXPECT_EQ(r.problem.rfind("The rollback journal XRSAVE.JNL of the File Group XR cannot be trusted: ", 0), 0u) << r.problem;
        EXPECT_NE(r.problem.find(c.names), std::string::npos) << r.problem;
        EXPECT_TRUE(r.problem.ends_with(". Run the check-and-repair program KTX160.")) << r.problem;
        EXPECT_NE(r.untrusted.find(c.names), std::string::npos) << r.untrusted;

        Transaction t;
        EXPECT_EQ(t.begin(place), FileResult::IoError) << "no change over a journal that cannot be trusted";
        EXPECT_EQ(t.problem(), r.problem);
        EXPECT_FALSE(t.active());

        const JournalLook look = lookAtJournal(place);
        EXPECT_TRUE(look.present);
        EXPECT_NE(look.untrusted.find(c.names), std::string::npos) << look.untrusted;

        EXPECT_EQ(entriesOf(lib), libraryBefore) << "the library and the journal as they were";
        EXPECT_EQ(entriesOf(out), outsideBefore) << "nothing outside the library touched";
    }
}

TEST_F(JournalTrust, AJournalThatHoldsUpIsAppliedAndRemoved) {
    const std::string v1TextFloppy = (fs::canonical(lib) / "XRTEXT.001").string();
    const struct {
        const char* name;
        std::string bytes;
        std::string keyExt;  // XRKEXT.001 after the rollback
    } cases[] = {
        {"its last entry cut off while written", valid + fileEntry(1, 'C', "XRKEXT.001", 20).substr(0, 12), std::string(20, 'b')},
        {"a file the change cut, given back the bytes it lost",
         valid + fileEntry(1, 'C', "XRKEXT.001", 30) + rangeEntry(1, 20, std::string(10, 'c')), std::string(20, 'b') + std::string(10, 'c')},
        {"a file the change grew, cut back", valid + fileEntry(1, 'C', "XRKEXT.001", 12), std::string(12, 'b')},
        {"a journal of the first version naming the library's own file",
         kHeaderV1 + fileEntryV1(0, v1TextFloppy, 40) + rangeEntry(0, 0, std::string(10, 'a')), std::string(20, 'b')},
        {"the group's abbreviation in small letters", journalHeader("xr") + valid.substr(journalHeader("XR").size()), std::string(20, 'b')},
        // A power cut can take away the name of a file the change made; it was empty before
        // the change, so there is nothing of it to put back, and it is not made again.
        {"a file the change made that is gone again", valid + fileEntry(1, 'C', "XRKEYS.009", 0), std::string(20, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(lib / "XRTEXT.001", std::string(10, 'X') + std::string(30, 'a'));
        writeFile(lib / "XRKEXT.001", std::string(20, 'b'));
        writeFile(place.journal, c.bytes);
        const auto outsideBefore = entriesOf(out);
        const Recovery r = recoverGroup(place);
        EXPECT_EQ(r.result, FileResult::Ok) << r.problem;
        EXPECT_TRUE(r.rolledBack);
        EXPECT_EQ(readFile(lib / "XRTEXT.001"), std::string(40, 'a'));
        EXPECT_EQ(readFile(lib / "XRKEXT.001"), c.keyExt);
        EXPECT_FALSE(fs::exists(place.journal));
        EXPECT_FALSE(fs::exists(lib / "XRKEYS.009"));
        EXPECT_EQ(entriesOf(out), outsideBefore);
    }
}

// The attack as a user meets it: a library from someone else, with a journal in the group's
// folder naming files outside it. A plain search neither overwrites nor removes them.
class JournalTrustSearch : public testing::SearchTest {};

TEST_F(JournalTrustSearch, APlainSearchDoesNotWriteThroughACraftedJournal) {
    ASSERT_EQ(testing::buildSampleLore(homePath()), "");
    filetest::TempDir outside;
    const fs::path victim = outside / "notes.txt", doomed = outside / "keep.txt";
    writeFile(victim, "my own notes");
    writeFile(doomed, "do not delete");
    const GroupPlace place = groupPlaceAt(homePath(), "XR");
    const std::string journals[] = {
        kHeaderV1 + fileEntryV1(0, victim.string(), 12) + rangeEntry(0, 0, "PWNED") + fileEntryV1(1, doomed.string(), -1),
        journalHeader("XR") + fileEntry(0, 'C', victim.string(), 12) + rangeEntry(0, 0, "PWNED"),
    };
    for (const std::string& journal : journals) {
        writeFile(place.journal, journal);
        SharedBlock cb;
        cli::SearchOptions o;
        o.group = "XR";
        o.subject = "faith";
        std::ostringstream found, err;
        EXPECT_NE(cli::runSearch(cb, o, found, err), 0);
        words::closeGroupFiles(cb);
        EXPECT_NE(err.str().find("The rollback journal XRSAVE.JNL of the File Group XR cannot be trusted"), std::string::npos) << err.str();
        EXPECT_EQ(readFile(victim), "my own notes");
        EXPECT_EQ(readFile(doomed), "do not delete");
        EXPECT_EQ(readFile(place.journal), journal);
    }
}

}  // namespace
}  // namespace lume::store
