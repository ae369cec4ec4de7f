// The JSON API of the real lumen-serve on the sample library, answer for answer against the
// real lumen's own output for the same criteria; several requests at once; the group's files
// changed by another program while the server runs.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/store/group_lock.h"
#include "lib/store/group_place.h"
#include "tests/files/files_test_util.h"
#include "tests/support/program_run.h"
#include "tests/web/serve_process.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A query value, percent-encoded.
std::string encoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte is taken unsigned: as a plain char, one above 0x7F could be negative, and shifting
    // it below would index kHex out of range.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high half of the byte comes first, then the low half, in capitals: ':' is 0x3A,
            // so kHex[3] and kHex[10] give "%3A", and a blank gives "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Joins the pairs in the order given and encodes the values only, so a name must need no encoding.
// {subject, f} and {word, the} give "?subject=f&word=the"; an empty list gives an empty string,
// not a lone "?".
std::string query(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string q;
    for (const auto& [name, value] : params) q += (q.empty() ? "?" : "&") + name + "=" + encoded(value);
    return q;
}

// The sample group LORE built by the real builder into dir/library: empty, or what it said.
std::string buildLibrary(const fs::path& dir) {
    // The date is fixed, so the library built does not depend on the day the tests run.
    const testing::ProgramRun r = testing::runProgram(
        "lumebuild", {"--date", "2026-01-01", (dir / "library").string(), std::string(LUME_SOURCE_DIR) + "/data/groups/lore.txt"}, dir);
    return r.status == 0 ? std::string() : r.err;
}

// lumen's message as the API's error body: the first line of its stderr without the name.
std::string errorBody(const std::string& lumenErr) {
    // Without a newline find gives npos, and substr then takes the whole text.
    std::string line = lumenErr.substr(0, lumenErr.find('\n'));
    // rfind from position 0 can match only at the very beginning, so this tests for the prefix; 7
    // is the length of "lumen: ".
    if (line.rfind("lumen: ", 0) == 0) line.erase(0, 7);
    // The callers compare bodies as strings, so the indent of 2 and the closing newline are part
    // of what the server must send.
    return json{{"error", line}}.dump(2) + "\n";
}

// One sample library and one server for the suite: every case only reads.
class WebApi : public ::testing::Test {
protected:
    // The library has to exist before the server is started on it. If the build fails, the ASSERT
    // returns early and server_ stays null, which the delete in TearDownTestSuite allows.
    static void SetUpTestSuite() {
        dir_ = new filetest::TempDir;
        ASSERT_EQ(buildLibrary(dir_->path()), "");
        server_ = new testing::ServeProcess;
        // Port 0 lets the system pick a free port, so suites running side by side do not collide;
        // the clients ask server_->port() for the one it got.
        ASSERT_TRUE(server_->start({"--listen", "127.0.0.1:0"}, dir_->path(), library())) << server_->errors();
    }
    static void TearDownTestSuite() {
        // The server goes before the directory that holds the library it was started on.
        delete server_;
        delete dir_;
    }
    static fs::path library() { return dir_->path() / "library"; }
    static testing::ProgramRun lumen(const std::vector<std::string>& args) { return testing::runProgram("lumen", args, dir_->path()); }
    // The target is sent as it is written: its query is encoded already.
    static httplib::Result get(const std::string& target) {
        httplib::Client c("127.0.0.1", server_->port());
        // Without this httplib may encode the target itself. The "+" that stands for a blank in
        // the form case, and the "%2F" and "%00" of the refusal cases, must arrive exactly as
        // written.
        c.set_url_encode(false);
        return c.Get(target.c_str());
    }

    // Shared by all cases of the suite, so a case that changes the library would change what the
    // others see; tests that write build a library of their own instead.
    static filetest::TempDir* dir_;
    static testing::ServeProcess* server_;
};
filetest::TempDir* WebApi::dir_ = nullptr;
testing::ServeProcess* WebApi::server_ = nullptr;

// One request and the command line that must give the same answer. lumenArgs leaves out the output
// format, which the test adds to every row.
struct Compared {
    std::string name, target;
    std::vector<std::string> lumenArgs;
    int status;  // the API's; 200: the body is lumen's stdout, otherwise its message
};

// Rows may differ in form between the two sides, and that is their point: a "+" for a blank and an
// empty subject must count as the plain reference search, and new=0 as no --new at all. A row with
// status 200 must find something in the sample library, unless it is the one called "nothing
// found".
const std::vector<Compared> kCompared = {
    {"subject", "/api/search" + query({{"subject", "honesty"}}), {"search", "--subject", "honesty"}, 200},
    {"subject beginning, any case", "/api/search" + query({{"subject", "for"}}), {"search", "--subject", "for"}, 200},
    {"reference as people write it", "/api/search" + query({{"ref", "Matt. 18:22"}}), {"search", "--ref", "Matt. 18:22"}, 200},
    {"blanks as a form sends them", "/api/search?ref=Matt.+18%3A22&subject=", {"search", "--ref", "Matt. 18:22"}, 200},
    {"one-chapter reference", "/api/search" + query({{"ref", "Ps 23"}}), {"search", "--ref", "Ps 23"}, 200},
    {"word", "/api/search" + query({{"word", "umbrella"}}), {"search", "--word", "umbrella"}, 200},
    {"subject and word", "/api/search" + query({{"subject", "f"}, {"word", "the"}}), {"search", "--subject", "f", "--word", "the"}, 200},
    {"subject and reference", "/api/search" + query({{"subject", "forgiveness"}, {"ref", "Matthew"}}),
     {"search", "--subject", "forgiveness", "--ref", "Matthew"}, 200},
    {"all", "/api/search" + query({{"ref", "Matthew"}, {"new", "0"}}), {"search", "--ref", "Matthew"}, 200},
    {"new mode", "/api/search" + query({{"ref", "Matthew"}, {"new", "1"}}), {"search", "--ref", "Matthew", "--new"}, 200},
    {"nothing found", "/api/search" + query({{"subject", "zzzz"}}), {"search", "--subject", "zzzz"}, 200},
    {"group named", "/api/search" + query({{"group", "xr"}, {"subject", "hope"}}), {"search", "--group", "xr", "--subject", "hope"}, 200},
    {"bad reference", "/api/search" + query({{"ref", "Hezekiah 1:1"}}), {"search", "--ref", "Hezekiah 1:1"}, 400},
    {"verse past the chapter", "/api/search" + query({{"ref", "John 3:99"}}), {"search", "--ref", "John 3:99"}, 400},
    {"word too long", "/api/search" + query({{"word", "abcdefghijklmnopq"}}), {"search", "--word", "abcdefghijklmnopq"}, 400},
    {"no criteria", "/api/search", {"search"}, 400},
    {"group of no such name", "/api/search" + query({{"group", "ab/c"}, {"subject", "x"}}), {"search", "--group", "ab/c", "--subject", "x"}, 400},
    {"item", "/api/items/1.24", {"show", "1.24"}, 200},
    {"item of the second floppy", "/api/items/2.2", {"show", "2.2"}, 200},
    {"no such item", "/api/items/99.2", {"show", "99.2"}, 404},
    {"no such record", "/api/items/1.3", {"show", "1.3"}, 404},
    {"not an id", "/api/items/x.2", {"show", "x.2"}, 400},
    {"keys", "/api/keys" + query({{"from", "HON"}, {"count", "3"}}), {"keys", "HON", "-n", "3"}, 200},
    {"keys to the end", "/api/keys" + query({{"from", "t"}}), {"keys", "t"}, 200},
    {"reference keys", "/api/keys" + query({{"ref", "1"}, {"from", "John 3"}, {"count", "5"}}), {"keys", "--ref", "John 3", "-n", "5"}, 200},
    {"keys from a bad reference", "/api/keys" + query({{"ref", "1"}, {"from", "Hezekiah"}}), {"keys", "--ref", "Hezekiah"}, 400},
    {"groups", "/api/groups", {"groups"}, 200},
};

TEST_F(WebApi, AnswersAsLumenPrints) {
    for (const Compared& c : kCompared) {
        std::vector<std::string> args = c.lumenArgs;
        // The API answers in JSON, so lumen has to be asked for it too; its output would otherwise
        // not be comparable byte for byte.
        args.insert(args.end(), {"--format", "json"});
        const testing::ProgramRun expected = lumen(args);
        const httplib::Result r = get(c.target);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
        if (c.status == 200) {
            // Exit statuses 0 and 1 both count as an answer here; from 2 on lumen has refused,
            // which is what the other branch expects.
            EXPECT_LE(expected.status, 1) << c.name << ": " << expected.err;
            EXPECT_EQ(r->body, expected.out) << c.name;
            // Two empty answers would be equal and prove nothing, so an empty one fails the row.
            // The exception goes by the row's name: renaming "nothing found" in the table makes
            // this check fail.
            EXPECT_FALSE(json::parse(expected.out).empty() && c.name != "nothing found") << c.name << ": found nothing";
        } else {
            // lumen's status only has to say that it refused; whether that is a 400 or a 404 is
            // fixed by the table alone.
            EXPECT_GE(expected.status, 2) << c.name;
            EXPECT_EQ(r->body, errorBody(expected.err)) << c.name;
        }
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8") << c.name;
    }
}

// What is not the library's is refused without a file being looked for.
TEST_F(WebApi, RefusesWhatIsNoPartOfTheLibrary) {
    // The statuses tell two refusals apart: "../XR" cannot be a group's name and gives 400, while
    // QQ could be one but is not in the library and gives 404.
    const struct {
        std::string target;
        int status;
    } cases[] = {
        {"/nothing/here", 404},
        {"/api", 404},
        {"/api/items/..%2F..%2Fetc%2Fpasswd", 404},
        {"/api/items/1.2%00", 400},
        {"/api/items/1.24" + query({{"group", "../XR"}}), 400},
        {"/api/keys" + query({{"group", "XR/../XR"}}), 400},
        {"/api/search" + query({{"subject", "hope"}, {"new", "maybe"}}), 400},
        {"/api/keys" + query({{"count", "-1"}}), 400},
        {"/api/search" + query({{"group", "QQ"}, {"subject", "hope"}}), 404},
    };
    for (const auto& c : cases) {
        const httplib::Result r = get(c.target);
        ASSERT_TRUE(r) << c.target;
        EXPECT_EQ(r->status, c.status) << c.target << ": " << r->body;
        // With false as the last argument parse does not throw on bad JSON but returns a discarded
        // value. That is no object, so the next line fails with the target and the body printed.
        const json body = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.target << ": " << r->body;
        EXPECT_TRUE(body.contains("error")) << c.target;
    }
    // A request line longer than the server takes; more header fields, or header bytes, than it
    // takes.
    const httplib::Result tooLong = get("/api/search?subject=" + std::string(10000, 'a'));
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->status, 414);
    // Each pair goes over one limit by itself: 150 fields of 10 bytes are many but only 1,500
    // bytes of values, while 20 fields of 7,000 are few but come to 140,000 bytes.
    for (const auto& [fields, each] : std::vector<std::pair<int, std::size_t>>{{150, 10}, {20, 7000}}) {
        httplib::Headers headers;
        for (int i = 0; i < fields; ++i) headers.emplace("X-Field-" + std::to_string(i), std::string(each, 'b'));
        httplib::Client c("127.0.0.1", server_->port());
        const httplib::Result r = c.Get("/api/groups", headers);
        ASSERT_TRUE(r) << fields;
        EXPECT_EQ(r->status, 431) << fields;
    }
}

TEST_F(WebApi, EveryAnswerCarriesTheSecurityHeaders) {
    // One target that is answered and one that is not found, so the headers are checked on an
    // error answer as well.
    for (const char* target : {"/api/groups", "/nothing"}) {
        const httplib::Result r = get(target);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << target;
        // Only this directive is looked for, so the rest of the policy can change without touching
        // the test.
        EXPECT_NE(r->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos) << target;
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << target;
    }
}

// A loopback server answers only to its loopback names: a page of another site reaching it
// through a name of its own is refused.
TEST_F(WebApi, AnswersOnlyToItsLoopbackNames) {
    const std::string port = std::to_string(server_->port());
    // The names are compared without regard to case, and as a whole: "127.0.0.1.evil.example"
    // begins with the loopback address and is still refused. "localhost:1" has a good name with a
    // port that is not the server's.
    for (const auto& [host, status] : std::vector<std::pair<std::string, int>>{
             {"127.0.0.1:" + port, 200}, {"localhost:" + port, 200}, {"LocalHost:" + port, 200},
             {"evil.example:" + port, 403}, {"127.0.0.1.evil.example:" + port, 403}, {"localhost:1", 403}}) {
        // The connection goes to the loopback address each time; only the Host header differs, and
        // one given explicitly takes the place of httplib's own.
        httplib::Client c("127.0.0.1", server_->port());
        const httplib::Result r = c.Get("/api/groups", {{"Host", host}});
        ASSERT_TRUE(r) << host;
        EXPECT_EQ(r->status, status) << host;
    }
}

TEST_F(WebApi, ABodyOverTheLimitIsRefused) {
    httplib::Client c("127.0.0.1", server_->port());
    // 300 KiB is 307,200 bytes against a limit of 262,144. The body is blanks and no JSON, so the
    // 413 also shows that the size counts before the content.
    const httplib::Result r = c.Post("/api/items", std::string(300 * 1024, ' '), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_EQ(json::parse(r->body).value("error", ""), "The request's body is larger than 256 KiB.");
}

// Requests of every kind at once, on connections of their own, each answered as when it came
// alone.
TEST_F(WebApi, AnswersSeveralRequestsAtOnce) {
    // Filled one request at a time before any thread starts and only read afterwards, so the
    // threads can share it without a lock.
    std::vector<std::pair<std::string, std::string>> expected;
    for (const std::string& target :
         {"/api/search" + query({{"subject", "for"}}), "/api/search" + query({{"ref", "Matt. 18:22"}}),
          "/api/search" + query({{"word", "umbrella"}}), "/api/search" + query({{"ref", "Hezekiah 1:1"}}),
          std::string("/api/items/1.24"), "/api/keys" + query({{"from", "HON"}}), std::string("/api/groups")}) {
        const httplib::Result r = get(target);
        ASSERT_TRUE(r);
        expected.emplace_back(target, r->body);
    }
    constexpr int kThreads = 12, kEach = 20;
    // The threads only count; the checks are made after the joins, on the test's own thread.
    std::atomic<int> wrong{0}, answered{0};
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run; everything else is
    // shared by reference and outlives them through the joins below.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", server_->port());
            for (int i = 0; i < kEach; ++i) {
                // Each thread starts at another place in the seven targets, so different kinds of
                // request overlap: thread 0 begins with target 0, thread 8 with 8 % 7 = 1. Twenty
                // requests take each thread through all seven at least twice.
                const auto& [target, body] = expected[static_cast<std::size_t>(t + i) % expected.size()];
                const httplib::Result r = c.Get(target.c_str());
                if (r) ++answered;
                // A request without an answer counts as wrong too, while answered tells a lost
                // connection from a wrong body.
                if (!r || r->body != body) ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(answered.load(), kThreads * kEach);
    EXPECT_EQ(wrong.load(), 0);
}

// Another program adds to the group while the server runs: the next request finds the item as
// lumen does.
TEST(WebApiRefresh, FindsWhatAnotherProgramAddedMeanwhile) {
    // This test changes the group, so it has a library and a server of its own.
    filetest::TempDir dir;
    const fs::path library = dir.path() / "library";
    ASSERT_EQ(buildLibrary(dir.path()), "");
    testing::ServeProcess server;
    ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0"}, dir.path(), library)) << server.errors();
    httplib::Client c("127.0.0.1", server.port());
    const std::string target = "/api/search" + query({{"subject", "kindness to"}});
    const httplib::Result before = c.Get(target.c_str());
    ASSERT_TRUE(before);
    // Nothing may match before the import, or the item found later would prove nothing.
    EXPECT_EQ(before->body, "[]\n");

    filetest::writeFile(dir.path() / "new.txt",
                        "[group]\nabbreviation = XR\nname = LORE\n\n[item]\ntitle = The Stranger at the Gate\n"
                        "subject = Kindness to strangers\nalso = Hospitality\nref = HEB 13:2; LUKE 6:35\n[text]\n"
                        "Be not forgetful to entertain strangers,\n[end]\n");
    const testing::ProgramRun added = testing::runProgram("lumen", {"import", (dir.path() / "new.txt").string()}, dir.path());
    ASSERT_EQ(added.status, 0) << added.err;

    const httplib::Result after = c.Get(target.c_str());
    ASSERT_TRUE(after);
    const testing::ProgramRun expected = testing::runProgram("lumen", {"search", "--subject", "kindness to", "--format", "json"}, dir.path());
    EXPECT_EQ(after->body, expected.out);
    const json found = json::parse(after->body);
    // This has to stop the test: indexing a const array past its end, as found[0] would on an
    // empty one, is undefined.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["title"], "The Stranger at the Gate");
    // Asks by reference as well, so the server must have taken up more than the new subject.
    const httplib::Result heb = c.Get(("/api/search" + query({{"ref", "Heb 13:2"}})).c_str());
    ASSERT_TRUE(heb);
    EXPECT_NE(heb->body.find("The Stranger at the Gate"), std::string::npos);
    EXPECT_EQ(server.stop(), 0) << server.errors();
}

// While another program saves a change to the group (its journal there, its Writing lock
// held), a request answers 409 with the programs' message; once it is done, the answers go on.
TEST(WebApiInUse, AGroupAnotherProgramIsSavingIsInUse) {
    filetest::TempDir dir;
    const fs::path library = dir.path() / "library";
    ASSERT_EQ(buildLibrary(dir.path()), "");
    testing::ServeProcess server;
    ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0"}, dir.path(), library)) << server.errors();
    httplib::Client c("127.0.0.1", server.port());
    const std::string target = "/api/search" + query({{"subject", "hope"}});
    const httplib::Result before = c.Get(target.c_str());
    ASSERT_TRUE(before);
    // The body is what the last answer is compared with, so it must be a real answer and not an
    // error.
    ASSERT_EQ(before->status, 200);

    const store::GroupPlace place = store::groupPlaceAt(library, "XR");
    store::GroupLock writing;
    // The lock is taken before the journal is written, and further down the journal is removed
    // before the lock is released, so the journal is never there without its holder.
    ASSERT_EQ(writing.acquire(place, store::GroupLockKind::Writing), FileResult::Ok);
    filetest::writeFile(place.journal, "a change being saved");
    const httplib::Result during = c.Get(target.c_str());
    ASSERT_TRUE(during);
    EXPECT_EQ(during->status, 409);
    EXPECT_EQ(json::parse(during->body).value("error", ""), "Another program is saving changes to this File Group.");

    fs::remove(place.journal);
    writing.release();
    const httplib::Result after = c.Get(target.c_str());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body, before->body);
}

}  // namespace
}  // namespace lume
