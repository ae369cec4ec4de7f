// A File Group damaged one way at a time, read by the menu and the search program: each
// damage ends in a message naming the file and the way out (KTX160), within a few keys, and
// the damaged file is left as it was found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/record_formats.h"
#include "tests/menu/menu_fixture.h"
#include "tests/search/search_fixture.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

// A console that keeps the message row each time the program waits for a key.
class RecordingConsole : public HeadlessConsole {
public:
    // The row is stored before the base class is asked for a key, so the message on show at the
    // last wait is kept even if that call throws. The 201st wait throws here, leaving waits above
    // the limit that the tests compare it with.
    std::string waitKey(int ms) override {
        if (++waits > kMaxWaits) throw ScriptExhausted(screen().rowText(25));
        rows.push_back(screen().rowText(25));
        return HeadlessConsole::waitKey(ms);
    }
    // Looks through all the rows kept, because a message may be gone from the screen by the time
    // the program ends.
    bool shown(const std::string& text) const {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // The rows in order, printed when a check fails to show how the program got there.
    std::string all() const {
        std::string s;
        for (const std::string& r : rows) s += r + "\n";
        return s;
    }
    static constexpr int kMaxWaits = 200;  // bounds a program that keeps asking
    int waits = 0;
    std::vector<std::string> rows;
};

// One row of a damage table, used for both programs. The test joins file to the library home, lets
// make spoil it, and looks for named in the recorded message rows.
struct Damage {
    const char* name;
    const char* file;                          // the damaged file, in the library home
    // A std::function and not a plain pointer, because some of the damages are lambdas that
    // capture a key width or a title number.
    std::function<void(const fs::path&)> make; // damages it
    const char* named;                         // what the message says of it
};

// Size 0 leaves a file that exists but is empty, a different case from a missing one.
void cut(const fs::path& p, std::uintmax_t size) { fs::resize_file(p, size); }
// Puts a named pipe in the file's place: the name exists but is no regular file. Opening a pipe
// for reading normally waits for a writer, so a program that does not look at the type first would
// hang.
void fifo(const fs::path& p) {
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
}
// Reads regular files only, since reading the pipe would block the test. The markers let the
// comparison before and after also notice a missing file that was created or a pipe that was
// replaced. The error_code forms report trouble without throwing.
std::string contents(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? filetest::readFile(p) : std::string(fs::exists(p, ec) ? "<not a file>" : "<missing>");
}

// ---------------------------------------------------------------- the menu program

class DamagedMenu : public testing::MenuTest {
protected:
    // The test calls this again for each case. Every call makes a new recording console, so waits
    // and rows start from nothing, and installs a platform that points to it in place of the
    // fixture's own console.
    void SetUp() override {
        MenuTest::SetUp();
        rec_ = std::make_unique<RecordingConsole>();
        Platform p{rec_.get(), &clock, sound.get(), &processes};
        p.settings = &settings;
        p.drives = drives.get();
        p.files = files.get();
        installPlatform(p);
    }
    // True if the program ended by itself, false if it ran out of keys or waits. The test ignores
    // which it was and judges by the recorded rows.
    bool runMenu() {
        try {
            ktx000::runMenuProgram(b);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    std::unique_ptr<RecordingConsole> rec_;
};

TEST_F(DamagedMenu, EachDamageIsNamedWithTheWayOutAndTheFileIsLeftAsItWas) {
    const Damage cases[] = {
        {"index floppy table missing", "XRCDKY.DDF", [](const fs::path& p) { fs::remove(p); }, "XRCDKY.DDF is missing"},
        {"index floppy table no file", "XRCDKY.DDF", fifo, "XRCDKY.DDF is no normal file"},
        {"menu file empty", "KTX000.SQL", [](const fs::path& p) { cut(p, 0); }, "KTX000.SQL is empty"},
        {"menu file missing", "KTX000.SQL", [](const fs::path& p) { fs::remove(p); }, "KTX000.SQL is missing"},
        {"display settings short", "XRVDEO.DDF", [](const fs::path& p) { cut(p, 100); }, "XRVDEO.DDF is damaged"},
        {"configuration cut short", "XRREFR.DDF", [](const fs::path& p) { cut(p, 100); }, "XRREFR.DDF holds a damaged"},
        {"configuration with a bad key width", "XRREFR.DDF",
         [](const fs::path& p) {
             // Only the first record is unpacked, changed and packed again; the bytes after it are
             // put back as they were. The file thus keeps its layout and is wrong in one value
             // alone, which a check of its length would not notice.
             std::string bytes = filetest::readFile(p);
             GroupConfig c;
             unpackConfig(bytes.substr(0, kConfigRecordLength), c);
             c.RB15 = -3;
             filetest::writeFile(p, packConfig(c) + bytes.substr(kConfigRecordLength));
         },
         "XRREFR.DDF holds a damaged"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        // Called on top of googletest's own call, to give each case a new console and a whole
        // library before the damage is done.
        SetUp();
        RecordingConsole& rec = *rec_;
        const fs::path file = homePath() / d.file;
        d.make(file);
        // Taken after the damage, so the later comparison is with the damaged file and not with
        // the good one.
        const std::string before = contents(file);
        // Three Enters are enough to get past the message; a program that wants more keys runs
        // into the end of the script.
        for (int i = 0; i < 3; ++i) rec.press(key::Enter);
        runMenu();
        EXPECT_LT(rec.waits, RecordingConsole::kMaxWaits) << rec.all();
        EXPECT_TRUE(rec.shown(d.named)) << rec.all();
        EXPECT_TRUE(rec.shown("KTX160")) << rec.all();
        EXPECT_FALSE(rec.shown("floppy")) << "no diskette asked for on a fixed drive\n" << rec.all();
        EXPECT_EQ(contents(file), before) << "the damaged file is not written";
        // Closed before the file is removed, so the next case does not go on with a handle to the
        // old one.
        files->closeAll();
        fs::remove(file);  // written whole again for the next case
    }
}

// ---------------------------------------------------------------- the search program

class DamagedSearch : public testing::SearchTest {
protected:
    // As in the menu test, each call replaces the console, so the messages of one case cannot
    // count for another.
    void SetUp() override {
        SearchTest::SetUp();
        rec_ = std::make_unique<RecordingConsole>();
        Platform p{rec_.get(), &clock, sound.get(), &processes};
        p.settings = &settings;
        p.drives = drives.get();
        p.files = files.get();
        installPlatform(p);
    }
    std::unique_ptr<RecordingConsole> rec_;
};

TEST_F(DamagedSearch, EachDamageIsNamedWithTheWayOutAndTheFileIsLeftAsItWas) {
    // The damages below work out byte offsets from this width, so the test asserts that the
    // fixture's K is the same before it builds.
    const int k = 15;  // the key width the group is built with
    // Returns a damage that overwrites one title pointer. k and title are captured by value
    // because the returned lambda is called long after this one has finished.
    auto entryTitle = [k](Int title) {
        return [k, title](const fs::path& p) {
            std::string bytes = filetest::readFile(p);
            // Record 3 holds the first entry; its title pointer comes first.
            bytes.replace(static_cast<std::size_t>(2 * indexRecordLength(k) + indexLayout(k).pointer1), 2, int16ToBytes(title));
            filetest::writeFile(p, bytes);
        };
    };
    // A title of 0, 1 or -2 cannot lead to an item: text records in use start after the header,
    // record 1. In the expected messages the minus sign takes the place of the blank, hence
    // "Record 0" but "Record-2".
    const Damage cases[] = {
        {"text file empty", "XRTEXT.001", [](const fs::path& p) { cut(p, 0); }, "XRTEXT.001 is empty"},
        {"text file no file", "XRTEXT.001", fifo, "XRTEXT.001 is no normal file"},
        {"text file missing", "XRTEXT.001", [](const fs::path& p) { fs::remove(p); }, "XRTEXT.001 is missing"},
        {"index file missing", "XRKEYS.001", [](const fs::path& p) { fs::remove(p); }, "XRKEYS.001 is missing"},
        {"index file no file", "XRKEYS.001", fifo, "XRKEYS.001 is no normal file"},
        {"index entry pointing to record 0", "XRKEYS.001", entryTitle(0), "Record 0 is no text record"},
        {"index entry pointing to the header", "XRKEYS.001", entryTitle(1), "Record 1 is no text record"},
        {"index entry pointing below 0", "XRKEYS.001", entryTitle(-2), "Record-2 is no text record"},
        {"index keys out of order", "XRKEYS.001",
         [k](const fs::path& p) {
             // LOVE and MERCY, records 3 and 4, change places.
             std::string bytes = filetest::readFile(p);
             // Records count from 1, so record 3 starts at 2 * L and record 4 at 3 * L. The third
             // is saved first because the next line overwrites it. Both pieces are L bytes long,
             // so the file keeps its size and each record stays intact; just the order of the keys
             // is wrong.
             const auto L = static_cast<std::size_t>(indexRecordLength(k));
             const std::string third = bytes.substr(2 * L, L);
             bytes.replace(2 * L, L, bytes.substr(3 * L, L));
             bytes.replace(3 * L, L, third);
             filetest::writeFile(p, bytes);
         },
         "INDEX floppy 1 is out of order"},
        {"key-extension file missing while subjects go on in it", "XRKEXT.001", [](const fs::path& p) { fs::remove(p); },
         "XRKEXT.001 is missing"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        SetUp();
        RecordingConsole& rec = *rec_;
        ASSERT_EQ(K, k);
        testing::FixtureItem love;
        love.subject = "LOVE";
        love.title = "Love";
        love.lines = {"Text of love"};
        testing::FixtureItem mercy;
        mercy.subject = "MERCY";
        mercy.title = "Mercy";
        mercy.lines = {"Text of mercy"};
        testing::FixtureItem patience;
        // 21 characters against a key width of 15, so the fixture needs the key-extension file.
        // The search is for LOVE, which fits its key, and still the missing file has to be
        // reported.
        patience.subject = "PATIENCE IN SUFFERING";  // longer than K: it goes on in XRKEXT.001
        patience.title = "Patience";
        patience.lines = {"Text of patience"};
        // Given in key order, which puts LOVE in record 3 and MERCY in record 4. The damages that
        // patch or swap those records depend on it.
        items = {love, mercy, patience};
        build();
        const fs::path file = homePath() / d.file;
        // Must come after build(), which writes the group files.
        d.make(file);
        const std::string before = contents(file);
        // Types the subject, leaves the field and starts the search with PgDn. The three Enters
        // after it answer the messages.
        rec.type("LOVE");
        rec.press(key::Enter);
        rec.press(key::PgDn);
        for (int i = 0; i < 3; ++i) rec.press(key::Enter);
        run();
        EXPECT_LT(rec.waits, RecordingConsole::kMaxWaits) << rec.all();
        EXPECT_TRUE(rec.shown(d.named)) << rec.all();
        EXPECT_TRUE(rec.shown("KTX160")) << rec.all();
        // Looks for "floppy number" and not just "floppy", as the menu test does, because the
        // expected message "INDEX floppy 1 is out of order" contains that word itself.
        EXPECT_FALSE(rec.shown("floppy number")) << "no diskette asked for on a fixed drive\n" << rec.all();
        EXPECT_FALSE(rec.shown("[Information]")) << rec.all();
        EXPECT_EQ(contents(file), before) << "the damaged file is not written";
        files->closeAll();
        fs::remove(file);  // written whole again for the next case
        // Clears the search state, so the next case does not begin with LOVE already among its
        // criteria.
        s = {};
    }
}

}  // namespace
}  // namespace lume
