// lumen's search against the search program itself on the sample library: for each criteria
// the items the program shows, going through the whole range with Fwd Search, are the items
// lumen lists, as many times each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "cli/group_search.h"
#include "lib/read/typed_criteria.h"
#include "lib/lowlevel.h"
#include "tests/search/search_fixture.h"
#include "tests/support/sample_library.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

// A user who types the criteria, starts the search and goes through every record it shows,
// noting each one, until the message that ends the range.
class RangeWalker : public HeadlessConsole {
public:
    // The keys to type, one element for each key press; typed counts how many have been handed
    // out.
    std::vector<std::string> start;
    std::size_t typed = 0;
    // Must point at the search's own state before the program runs, because waitKey reads the
    // record on view from it.
    const ktx250::SearchState* state = nullptr;
    std::vector<words::ItemId> shown;
    std::string endMessage;

    // Reports no key waiting, so all the input goes through waitKey.
    std::string pollKey() override { return ""; }
    std::string waitKey(int) override {
        // The script comes first, whatever the screen shows. Only when it is used up do the
        // answers depend on the menu.
        if (typed < start.size()) return start[typed++];
        const Screen& sc = screen();
        const std::string menu = sc.rowText(24);
        // Declines further display of the record without noting it; it is noted only at the Fwd
        // Search menu, so a long one is not counted twice.
        if (menu.find("Display more:") != std::string::npos) return "n";
        if (menu.find("Fwd Search") != std::string::npos) {
            // Noted before "f" moves on. A record the program shows twice is entered twice, and
            // the comparison relies on that.
            shown.push_back({static_cast<int>(state->view.textFloppy), state->view.title});
            return "f";
        }
        const std::string message = sc.rowText(25);
        if (message.find("selected range") != std::string::npos || message.find("Cannot search") != std::string::npos) {
            endMessage = message;
            // The exception leaves the program's key loop, which would otherwise go on asking for
            // keys. "Cannot search" ends the walk too, but programShows then rejects it by its
            // message.
            throw ScriptExhausted(sc.text());
        }
        return "\r";
    }
};

// An empty string means that the criterion is not given.
struct Criteria {
    std::string subject, reference, word;
};

// Splits a text into single key presses: "PS 23" gives five elements, the blank among them.
std::vector<std::string> keysOf(const std::string& text) {
    std::vector<std::string> out;
    for (char c : text) out.emplace_back(1, c);
    return out;
}

class LumenSearch : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        ASSERT_EQ(testing::buildSampleLore(homePath()), "");
    }

    // What the search program shows for the criteria.
    std::vector<words::ItemId> programShows(const Criteria& c, bool& newMode) {
        RangeWalker walker;
        // A fresh state, so that nothing of the previous criteria remains in the fields.
        s = ktx250::SearchState{};
        walker.state = &s;
        // The fields are left with Enter and the search starts with PgDn. For L and LUKE the keys
        // are L, Enter, L, U, K, E, Enter, PgDn.
        walker.start = keysOf(c.subject);
        walker.start.push_back(key::Enter);
        for (auto& k : keysOf(c.reference)) walker.start.push_back(k);
        walker.start.push_back(key::Enter);
        for (auto& k : keysOf(c.word)) walker.start.push_back(k);
        if (!c.word.empty()) walker.start.push_back(key::Enter);  // on to the All/New field
        walker.start.push_back(key::PgDn);
        Platform p{&walker, &clock, sound.get(), &processes};
        p.settings = &settings;
        p.drives = drives.get();
        p.files = files.get();
        installPlatform(p);
        loadGroup("XR");
        loadBookTables(b);
        // The walk ends by the walker's exception, never by leaving the program in the ordinary
        // way, and run() answers that with false.
        EXPECT_FALSE(run());
        EXPECT_NE(walker.endMessage.find("selected range"), std::string::npos) << walker.endMessage;
        // The mode is taken as the program had it and handed to lumenLists, so both searches treat
        // the word in the same way.
        newMode = s.criteria.newMode;
        files->closeAll();
        // The walker ends here: the fixture's console takes its place again.
        p.console = &console;
        // The walker is a local object. The platform must stop using it before this method
        // returns.
        installPlatform(p);
        return walker.shown;
    }

    // Calls searchIndex directly, without the command's own checks of its input, and keeps one id
    // for each hit, repeated ones included.
    std::vector<words::ItemId> lumenLists(const Criteria& c, bool newMode) {
        SharedBlock cb;
        EXPECT_EQ(words::openGroupForReading(cb, "XR"), "");
        cli::SearchCriteria q;
        q.subject = c.subject;
        q.word = c.word;
        q.newMode = newMode;
        std::string message;
        if (!c.reference.empty()) {
            EXPECT_TRUE(read::parseTypedReference(c.reference, q.reference, message)) << message;
        }
        words::SearchResult r = cli::searchIndex(cb, q);
        EXPECT_EQ(r.problem, "");
        EXPECT_TRUE(r.notices.empty());
        words::closeGroupFiles(cb);
        std::vector<words::ItemId> out;
        for (const auto& h : r.hits) out.push_back(h.id);
        return out;
    }
};

TEST_F(LumenSearch, FindsWhatTheSearchProgramShows) {
    // The references cover a whole book, a chapter, a verse, a range, an open end with FF and a
    // list. FAITHFULNESS IN SMALL THINGS has 28 characters, more than the 17 runSearch accepts, so
    // here searchIndex itself has to cope with it.
    const std::vector<Criteria> table = {
        {"LOVE", "", ""},
        {"L", "", ""},
        {"HON", "", ""},
        {"FAITHFULNESS IN SMALL THINGS", "", ""},
        {"ZZZ", "", ""},
        {"", "JOHN", ""},
        {"", "JOHN 3", ""},
        {"", "LUKE 16:10", ""},
        {"", "COL 3:23-24", ""},
        {"", "COL 3:24", ""},
        {"", "MATT 5:3FF", ""},
        {"", "PROV 11:3,5", ""},
        {"", "PS 23", ""},
        {"L", "LUKE", ""},
        {"LOVE", "", "GOD"},
        {"", "JOHN", "THE"},
        {"S", "", "NEVER"},
    };
    int found = 0;
    for (const Criteria& c : table) {
        SCOPED_TRACE(c.subject + " | " + c.reference + " | " + c.word);
        bool newMode = false;
        std::vector<words::ItemId> program = programShows(c, newMode);
        std::vector<words::ItemId> lumen = lumenLists(c, newMode);
        // Sorting takes the order out of the comparison but keeps duplicates, so an item listed
        // once too often still fails.
        std::sort(program.begin(), program.end());
        std::sort(lumen.begin(), lumen.end());
        EXPECT_EQ(program, lumen);
        if (!program.empty()) ++found;
    }
    // Two empty lists are equal as well. Without this floor of 12 out of 17, a library that yields
    // nothing would pass.
    EXPECT_GE(found, 12) << "the table should mostly find something";
}

// The statuses told apart are 0 for something found, 1 for nothing found, 2 for criteria that
// cannot be used and 3 for a group that cannot be used.
TEST_F(LumenSearch, ExitStatusTellsFoundNothingAndBadInput) {
    struct Case {
        cli::SearchOptions o;
        int status;
        std::string err;
    };
    auto opts = [](std::string subject, std::string ref, std::string word) {
        cli::SearchOptions o;
        o.group = "XR";
        o.subject = subject;
        o.reference = ref;
        o.word = word;
        return o;
    };
    // The subject is one that finds items in XR, so only the group's name can cause the failure.
    auto inGroup = [&](std::string group) {
        cli::SearchOptions o = opts("love", "", "");
        o.group = group;
        return o;
    };
    // NONE has the right form but no files, so it gets past the check of the name and fails at the
    // first file missed. The line break after "ZZZ." proves that no suggestion follows, as one
    // does for JHON.
    const std::vector<Case> cases = {
        // A group's name becomes part of its files' names: nothing but letters and digits.
        {inGroup("../XR"), 3, "1 to 4 letters or digits"},
        {inGroup("X/R"), 3, "1 to 4 letters or digits"},
        {inGroup("NONE"), 3, "NONEREFR.DDF cannot be read"},
        {opts("love", "", ""), 0, ""},
        {opts("zzz", "", ""), 1, ""},
        {opts("", "zzz 3", ""), 2, "Scripture error -- Invalid book: ZZZ.\n"},  // no book is much like it
        {opts("", "jhon 3:16", ""), 2, "Scripture error -- Invalid book: JHON. Did you mean JOHN?\n"},
        {opts("", "john 3:99", ""), 2, "There is no verse 99 in JOHN 3."},
        {opts("", "", ""), 2, "give a subject"},
        {opts("a subject much too long for the key", "", ""), 2, "at most 17 characters"},
    };
    for (const Case& c : cases) {
        SharedBlock cb;
        std::ostringstream out, err;
        EXPECT_EQ(cli::runSearch(cb, c.o, out, err), c.status) << c.o.subject << c.o.reference << err.str();
        // An empty text in the table means that the error stream is not examined, not that it must
        // be empty.
        if (!c.err.empty()) {
            EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
        }
        if (c.status == 0) {
            EXPECT_FALSE(out.str().empty());
        }
        words::closeGroupFiles(cb);
    }
}

}  // namespace
}  // namespace lume
