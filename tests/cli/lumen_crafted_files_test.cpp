// A built group with one of its files crafted. A symbolic link to a copy outside the library:
// import, maintenance and repair refuse with a status and a message naming the link, the check
// names it, and the file outside keeps every byte. A file of many gigabytes (a hole on the
// disk): every command names it and ends with a status, none holds it in memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "cli/commands.h"
#include "cli/group_import.h"
#include "lib/words/group_files_open.h"
#include "tests/search/search_fixture.h"
#include "tests/support/sample_library.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

// The head carries the abbreviation and name of the sample group, and its one item is sound. The
// import that ends the first test has to take it with status 0, so a refusal in the cases before
// cannot be blamed on the source.
const std::string kSource =
    "[group]\nabbreviation = XR\nname = LORE\n\n[item]\ntitle = The Stranger at the Gate\n"
    "subject = Kindness to strangers\nref = HEB 13:2\n[text]\nBe not forgetful to entertain strangers,\n[end]\n";

// Some line of the text names the file as a link.
bool namesTheLink(const std::string& text, const std::string& name) {
    // Both the name and "is a link" must stand on one line. A message that names the file for
    // another reason, with a link reported elsewhere, does not count.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(name) != std::string::npos && line.find("is a link") != std::string::npos) return true;
    return false;
}

// One control block serves all the cases of a test, so each case closes the group before its files
// are moved or restored.
class LumenCraftedFiles : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        ASSERT_EQ(testing::buildSampleLore(homePath()), "");
        filetest::writeFile(homePath() / "new-items.txt", kSource);
    }
    void TearDown() override {
        // A test stopped by an ASSERT can leave the group open, so it is closed here while the
        // base fixture still stands.
        words::closeGroupFiles(cb);
        SearchTest::TearDown();
    }
    // The group file moved outside the library, a link to it in its place.
    fs::path linkOut(const std::string& name) {
        // Moving keeps the very same file for putBack. fs::rename throws if the file is missing or
        // if the two directories lie on different file systems, so every file named in the cases
        // must exist in the sample group.
        const fs::path target = outside / name;
        fs::rename(homePath() / name, target);
        fs::create_symlink(target, homePath() / name);
        return target;
    }
    void putBack(const std::string& name) {
        // fs::remove takes away the link itself, not the file it points to. Only then is the name
        // free for the real file to return.
        fs::remove(homePath() / name);
        fs::rename(outside / name, homePath() / name);
    }
    filetest::TempDir outside;
    SharedBlock cb;
};

// Runs 25 pairs of command and file. Each pair links one file out, runs the command, checks both
// ends of the link and puts the file back, so a case starts from a whole group.
TEST_F(LumenCraftedFiles, NoCommandWritesThroughALinkAndEachNamesIt) {
    using Command = std::function<int(SharedBlock&, std::ostream&, std::ostream&)>;
    const Command import = [&](SharedBlock& block, std::ostream& o, std::ostream& e) {
        return cli::runImport(block, "XR", (homePath() / "new-items.txt").string(), o, e);
    };
    const Command maintain = [](SharedBlock& block, std::ostream& o, std::ostream& e) { return cli::runMaintain(block, "XR", o, e); };
    // Repair and check are the same call. The flag true asks for the repair, false only for the
    // report.
    const Command repair = [](SharedBlock& block, std::ostream& o, std::ostream& e) { return cli::runCheck(block, "XR", true, o, e); };
    const Command check = [](SharedBlock& block, std::ostream& o, std::ostream& e) { return cli::runCheck(block, "XR", false, o, e); };
    struct Case {
        const char* command;
        // Points at one of the std::function objects above, which therefore have to outlive the
        // table.
        const Command* run;
        std::vector<const char*> files;
    };
    const std::vector<Case> cases = {
        {"import", &import, {"XRTEXT.001", "XRKEXT.001", "XRKEYS.TMP", "XRKEYS.001", "XRCDKY.DDF", "XRLOCK.LCK", "XRFILE", "XRREFR.DDF"}},
        {"maintain", &maintain, {"XRKEYS.TMP", "XRKEYS.002", "XRCDKY.DDF", "XRLOCK.LCK"}},
        {"repair", &repair, {"XRTEXT.003", "XRKEXT.002", "XRKEYS.TMP", "XRKEYS.001", "XRCDKY.DDF", "XRVDEO.DDF", "XRLOCK.LCK", "XRFILE"}},
        {"check", &check, {"XRTEXT.002", "XRKEYS.TMP", "XRVDEO.DDF", "XRLOCK.LCK", "XRFILE"}},
    };
    for (const Case& c : cases)
        for (const char* name : c.files) {
            SCOPED_TRACE(std::string(c.command) + " with " + name + " a link");
            // Read before the move, while the name still leads to the real file. It is what the
            // copy outside is compared with.
            const std::string before = filetest::readFile(homePath() / name);
            const fs::path target = linkOut(name);
            std::ostringstream out, err;
            const int status = (*c.run)(cb, out, err);
            // Closed before the comparison, so that a write held back until closing would show up
            // too.
            words::closeGroupFiles(cb);
            EXPECT_NE(status, 0);
            EXPECT_TRUE(namesTheLink(out.str() + err.str(), name)) << out.str() << err.str();
            // is_symlink does not follow the link. A command that put a new file in the link's
            // place would leave the target's bytes alone and be caught only here.
            EXPECT_TRUE(fs::is_symlink(homePath() / name));
            EXPECT_EQ(filetest::readFile(target), before);
            // A refused command may leave no XRSAVE.JNL behind, which the next case would
            // otherwise start with.
            EXPECT_FALSE(fs::exists(homePath() / "XRSAVE.JNL"));
            putBack(name);
        }
    // Put back, the group takes the import whole.
    std::ostringstream out, err;
    // Success here shows that the refusals came from the links, and that none of them left the
    // group unfit for writing.
    EXPECT_EQ(import(cb, out, err), 0) << err.str();
}

TEST_F(LumenCraftedFiles, AGiantFileIsNamedByEveryCommandAndNeverHeldInMemory) {
    // 93 x 1073741824 = 99857989632 bytes, the number the messages below repeat. The LL matters:
    // shifted as a 32-bit int the value would overflow.
    const long long giant = 93LL << 30;
    struct Case {
        const char* file;
        const char* command;
        std::function<int(std::ostream&, std::ostream&)> run;
        // A piece of the message expected on either stream. The wording differs by command and by
        // file, so a status other than 0 for some unrelated reason does not pass.
        const char* said;
    };
    const auto import = [&](std::ostream& o, std::ostream& e) {
        return cli::runImport(cb, "XR", (homePath() / "new-items.txt").string(), o, e);
    };
    const auto maintain = [&](std::ostream& o, std::ostream& e) { return cli::runMaintain(cb, "XR", o, e); };
    const auto check = [&](std::ostream& o, std::ostream& e) { return cli::runCheck(cb, "XR", false, o, e); };
    const auto repair = [&](std::ostream& o, std::ostream& e) { return cli::runCheck(cb, "XR", true, o, e); };
    const std::vector<Case> cases = {
        {"XRKEYS.TMP", "import", import, "C:XRKEYS.TMP holds 3994319586 records"},
        {"XRKEYS.TMP", "maintain", maintain, "C:XRKEYS.TMP holds 99857989632 bytes"},
        {"XRKEYS.TMP", "check", check, "C:XRKEYS.TMP: it holds 99857989632 bytes"},
        {"XRKEYS.TMP", "repair", repair, "larger than its records can make"},
        {"XRKEYS.001", "maintain", maintain, "C:XRKEYS.001 holds 99857989632 bytes"},
        {"XRKEYS.001", "check", check, "C:XRKEYS.001: it holds 99857989632 bytes"},
        {"XRTEXT.002", "repair", repair, "C:XRTEXT.002: it holds 99857989632 bytes"},
        {"XRFILE", "import", import, "cannot be read. XRFILE: larger than a file of its kind can be."},
        {"XRFILE", "check", check, "XRFILE: it cannot be read (XRFILE: larger than a file of its kind can be)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with a giant " + c.file);
        const fs::path p = homePath() / c.file;
        const std::string before = filetest::readFile(p);
        // Growing a file with truncate keeps its old bytes at the start and makes the rest read as
        // zeros. A file system that cannot hold such a size stops the test here.
        ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(giant)), 0);
        std::ostringstream out, err;
        EXPECT_NE(c.run(out, err), 0);
        words::closeGroupFiles(cb);
        EXPECT_NE((out.str() + err.str()).find(c.said), std::string::npos) << out.str() << err.str();
        // The size is asked of the file system without reading the file. It shows that the command
        // neither cut the file nor wrote it anew, so it must come before the restore.
        EXPECT_EQ(static_cast<long long>(fs::file_size(p)), giant);
        // The small content returns, since several cases use the same file and the others need it
        // sound.
        filetest::writeFile(p, before);
    }
}

}  // namespace
}  // namespace lume
