// The writes of the real lumen-serve on the sample library: an item added, modified and deleted
// through the API is then found (or no longer found) by the real lumen, and every refusal has
// its status, with nothing written.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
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

// A complete item as the API takes it, which the other bodies are made from. In nlohmann's braces
// a list of pairs that each begin with a string becomes an object, while the two references, being
// plain strings, stay an array.
const json kStranger = {{"subject", "Kindness to strangers"},
                        {"title", "The Stranger at the Gate"},
                        {"alternates", {"Hospitality"}},
                        {"references", {"Heb. 13:2", "Luke 6:35"}},
                        {"text", {"Be not forgetful to entertain strangers:", "for thereby some have entertained angels."}}};

// Each test gets a fresh library and a server of its own, since the tests write: an item deleted
// in one is still there in the next.
class WebWrites : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::ProgramRun r = testing::runProgram(
            "lumebuild", {"--date", "2026-01-01", library().string(), std::string(LUME_SOURCE_DIR) + "/data/groups/lore.txt"},
            dir_.path());
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(server_.start({"--listen", "127.0.0.1:0"}, dir_.path(), library())) << server_.errors();
    }
    // Every test thus also checks that the server, after its writes and refusals, still ends with
    // status 0.
    void TearDown() override { EXPECT_EQ(server_.stop(), 0) << server_.errors(); }

    fs::path library() const { return dir_.path() / "library"; }
    // Each call is a new process that reads the library from disk, so what it finds was really
    // written and is not just held in the server's memory.
    testing::ProgramRun lumen(const std::vector<std::string>& args) { return testing::runProgram("lumen", args, dir_.path()); }
    httplib::Client client() { return httplib::Client("127.0.0.1", server_.port()); }
    // The titles lumen's search lists for a subject or a reference.
    std::string titlesFound(const std::string& option, const std::string& value) {
        const testing::ProgramRun r = lumen({"search", option, value, "--format", "json"});
        std::string titles;
        // parse throws on empty input, so no output is read as an empty list. Each title is closed
        // by a newline, which found() relies on.
        for (const json& hit : json::parse(r.out.empty() ? "[]" : r.out)) titles += hit.value("title", "") + "\n";
        return titles;
    }
    bool found(const std::string& title, const std::string& option, const std::string& value) {
        // The newline makes the match end where a title ends: "The Borrowed" is not found in "The
        // Borrowed Umbrella\n".
        return titlesFound(option, value).find(title + "\n") != std::string::npos;
    }
    // Every file of the library but the lock files, by name.
    std::map<std::string, std::string> libraryFiles() const {
        // Maps each name to its bytes, so comparing two of these maps shows a file added, removed
        // or changed. Lock files are left out because taking a lock may touch them without any
        // change to the group.
        std::map<std::string, std::string> bytes;
        for (const auto& e : fs::directory_iterator(library()))
            if (e.path().filename().string().find(".LCK") == std::string::npos)
                bytes[e.path().filename().string()] = filetest::readFile(e.path());
        return bytes;
    }

    filetest::TempDir dir_;
    testing::ServeProcess server_;
};

TEST_F(WebWrites, AnAddedItemIsAnsweredAsLumenShowsItAndFoundByLumen) {
    httplib::Client c = client();
    const httplib::Result r = c.Post("/api/items?group=XR", kStranger.dump(), "application/json");
    ASSERT_TRUE(r);
    // Stops the test here, because the id and all that follows come from this body.
    ASSERT_EQ(r->status, 201) << r->body;
    const std::string id = json::parse(r->body).value("id", "");
    EXPECT_EQ(r->get_header_value("Location"), "/api/items/" + id + "?group=XR");
    EXPECT_EQ(r->body, lumen({"show", id, "--format", "json"}).out);
    // The Location is used as it came, so it must be a target that can be requested directly,
    // group included.
    const httplib::Result again = c.Get(r->get_header_value("Location").c_str());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, r->body);
    // One search for each way to the item: the beginning of its subject, its alternate subject,
    // both references and a word of its text.
    for (const auto& [option, value] : std::vector<std::pair<std::string, std::string>>{
             {"--subject", "kindness to"}, {"--subject", "hospitality"}, {"--ref", "Heb 13:2"}, {"--ref", "luke 6:35"}, {"--word", "angels"}})
        EXPECT_TRUE(found("The Stranger at the Gate", option, value)) << option << " " << value;
    // The server's own search sees it at once, as lumen does.
    const httplib::Result search = c.Get("/api/search?subject=kindness%20to");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->body, lumen({"search", "--subject", "kindness to", "--format", "json"}).out);
}

TEST_F(WebWrites, AModifiedItemIsAnsweredAsItNowIsAndFoundByItsNewValues) {
    httplib::Client c = client();
    const httplib::Result was = c.Get("/api/items/1.24");
    ASSERT_TRUE(was);
    // The item goes back as the server gave it, with two values changed, so an answer to GET must
    // be acceptable as the body of a PUT.
    json item = json::parse(was->body);
    // The rest of the test depends on which item 1.24 is in the sample library; if the sample
    // changes, it stops here.
    ASSERT_EQ(item["title"], "The Borrowed Umbrella");
    item["subject"] = "Truthfulness";
    item["references"][0] = "Eph 4:25";
    const httplib::Result r = c.Put("/api/items/1.24", item.dump(), "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(json::parse(r->body).value("id", ""), "1.24") << "saved over the old item, it keeps its id";
    // The request named no group, yet the answer's address does.
    EXPECT_EQ(r->get_header_value("Content-Location"), "/api/items/1.24?group=XR");
    EXPECT_EQ(r->body, lumen({"show", "1.24", "--format", "json"}).out);
    EXPECT_TRUE(found("The Borrowed Umbrella", "--subject", "truthfulness"));
    EXPECT_TRUE(found("The Borrowed Umbrella", "--ref", "eph 4:25"));
    // The old subject and reference must lead to the item no longer; finding it by the new ones
    // would not show that the old entries are gone.
    EXPECT_FALSE(found("The Borrowed Umbrella", "--subject", "honesty"));
    EXPECT_FALSE(found("The Borrowed Umbrella", "--ref", "prov 11:3"));
    const httplib::Result now = c.Get("/api/items/1.24");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->body, r->body);
    // A modification is recorded in the recycle file too, under a heading of its own, not only a
    // deletion.
    EXPECT_NE(filetest::readFile(library() / "XRDELETED.TXT").find("Modified item 1.24 of XR"), std::string::npos);
}

TEST_F(WebWrites, ADeletedItemIsFoundNoMoreAndKeptInTheRecycleFile) {
    httplib::Client c = client();
    const httplib::Result r = c.Delete("/api/items/1.24?group=XR");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    // Compared as JSON values, so the order of the fields and the spacing do not matter.
    EXPECT_EQ(json::parse(r->body), json({{"deleted", "1.24"}, {"keptIn", "XRDELETED.TXT"}}));
    EXPECT_FALSE(found("The Borrowed Umbrella", "--subject", "honesty"));
    EXPECT_NE(filetest::readFile(library() / "XRDELETED.TXT").find("Deleted item 1.24 of XR"), std::string::npos);
    const httplib::Result gone = c.Get("/api/items/1.24");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
    // After the deletion lumen's own check of the library must still end with 0.
    EXPECT_EQ(lumen({"check"}).status, 0);
}

// Each refusal with its status and its reason; the library is as it was, byte for byte.
TEST_F(WebWrites, EachRefusalHasItsStatusAndWritesNothing) {
    // A good item with a single field replaced, or added as with "colour", so that a refusal can
    // only come from that field. It works on a copy and leaves kStranger alone; a braced value
    // such as {"Jhon 3:16"} arrives as an array of one string.
    auto with = [](const char* field, const json& value) {
        json j = kStranger;
        j[field] = value;
        return j.dump();
    };
    struct Case {
        std::string name, method, target, body;
        int status;
        std::string error;  // a part of it
    };
    // The rows for ids go in pairs of reasons: "x.2" is no id at all and gives 400, while 99.2 and
    // 1.3 are well formed but name nothing and give 404. Rows without a group are answered for XR.
    const std::vector<Case> cases = {
        {"a reference the parser refuses", "POST", "/api/items", with("references", {"Jhon 3:16"}), 400,
         "Reference JHON 3:16: Scripture error -- Invalid book: JHON. Did you mean JOHN?"},
        {"a verse past the chapter", "PUT", "/api/items/1.24", with("references", {"John 3:99"}), 400, "There is no verse 99 in JOHN 3."},
        {"no title", "POST", "/api/items", with("title", ""), 400, "The item needs a title."},
        {"a line too wide", "POST", "/api/items", with("text", {std::string(61, 'x')}), 400, "Text line 1: the text line is 61"},
        {"a field of no item", "POST", "/api/items", with("colour", "red"), 400, "\"colour\" is not a field of an item"},
        {"a list of numbers", "POST", "/api/items", with("alternates", {1, 2}), 400, "must be an array of strings"},
        {"no JSON", "POST", "/api/items", "{subject", 400, "no JSON"},
        {"not an id", "DELETE", "/api/items/x.2", "", 400, ""},
        {"no such item", "DELETE", "/api/items/99.2", "", 404, "There is no item 99.2 in XR."},
        {"no such record", "PUT", "/api/items/1.3", kStranger.dump(), 404, "There is no item 1.3 in XR."},
        {"no such group", "POST", "/api/items?group=QQ", kStranger.dump(), 404, "QQ"},
        {"a body over the limit", "POST", "/api/items", std::string(300 * 1024, ' '), 413, "KiB"},
    };
    const auto before = libraryFiles();
    httplib::Client c = client();
    for (const Case& k : cases) {
        // Any method other than POST and PUT is sent as DELETE, without the row's body.
        const httplib::Result r = k.method == "POST" ? c.Post(k.target.c_str(), k.body, "application/json")
                                  : k.method == "PUT" ? c.Put(k.target.c_str(), k.body, "application/json")
                                                      : c.Delete(k.target.c_str());
        ASSERT_TRUE(r) << k.name;
        EXPECT_EQ(r->status, k.status) << k.name << ": " << r->body;
        const json answer = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(answer.is_object() && answer.contains("error")) << k.name << ": " << r->body;
        EXPECT_NE(answer["error"].get<std::string>().find(k.error), std::string::npos) << k.name << ": " << r->body;
    }
    // Compared once after all the rows, so a failure here says that some refusal wrote, but not
    // which.
    EXPECT_EQ(libraryFiles(), before);
}

// Another program saving changes to the group: 409 with the programs' words, nothing written.
TEST_F(WebWrites, AWriteWhileAnotherProgramSavesIsRefused) {
    const auto before = libraryFiles();
    store::GroupLock other;
    // The lock alone is enough to refuse a write; no journal is put there. It is held by the
    // test's own process, which to the server is another program.
    ASSERT_EQ(other.acquire(store::groupPlaceAt(library(), "XR"), store::GroupLockKind::Writing), FileResult::Ok);
    httplib::Client c = client();
    const httplib::Result r = c.Post("/api/items", kStranger.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409) << r->body;
    EXPECT_EQ(json::parse(r->body), json({{"error", "Another program is saving changes to this File Group."}}));
    other.release();
    // Compared before the next request, which is meant to change the library.
    EXPECT_EQ(libraryFiles(), before);
    // The same request goes through once the lock is released, so the refusal lay in the lock and
    // not in the item.
    const httplib::Result then = c.Post("/api/items", kStranger.dump(), "application/json");
    ASSERT_TRUE(then);
    EXPECT_EQ(then->status, 201) << then->body;
}

}  // namespace
}  // namespace lume
