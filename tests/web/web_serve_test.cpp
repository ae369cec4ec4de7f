// lumen-serve as a process: its first line, its end on a signal, its command line, and the
// writes it refuses without changing a byte of the library.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/files/files_test_util.h"
#include "tests/support/program_run.h"
#include "tests/web/serve_process.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class WebServe : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::ProgramRun r = testing::runProgram(
            "lumebuild", {"--date", "2026-01-01", library().string(), std::string(LUME_SOURCE_DIR) + "/data/groups/lore.txt"},
            dir_.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    fs::path library() const { return dir_.path() / "library"; }
    bool start(testing::ServeProcess& s, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& environment = {}, const std::string& program = "lumen-serve") {
        return s.start(args, dir_.path(), library(), environment, program);
    }
    // Every file of the library but the derived word index and the lock files, by name.
    std::map<std::string, std::string> libraryFiles() const {
        std::map<std::string, std::string> bytes;
        for (const auto& e : fs::directory_iterator(library())) {
            const std::string name = e.path().filename().string();
            if (name.find("WORDS.DB") != std::string::npos || name.find(".LCK") != std::string::npos) continue;
            bytes[name] = filetest::readFile(e.path());
        }
        return bytes;
    }

    filetest::TempDir dir_;
};

// The first line names the library and the address, the server answers, and a signal ends it
// with 0 - lumen-serve itself and through `lumen serve`.
TEST_F(WebServe, ServesUntilASignalThenEndsWithZero) {
    const struct {
        std::string program;
        std::vector<std::string> args;
        int signal;
    } cases[] = {
        {"lumen-serve", {"--listen", "127.0.0.1:0"}, SIGTERM},
        {"lumen-serve", {"--listen", "127.0.0.1:0", "--group", "xr"}, SIGINT},
        {"lumen", {"serve", "--listen", "127.0.0.1:0", "--read-only"}, SIGTERM},
    };
    for (const auto& c : cases) {
        testing::ServeProcess server;
        ASSERT_TRUE(start(server, c.args, {}, c.program)) << c.program << ": " << server.errors();
        EXPECT_EQ(server.firstLine(),
                  "Lumenbrook serves " + library().string() + " at http://127.0.0.1:" + std::to_string(server.port()) + "/");
        httplib::Client client("127.0.0.1", server.port());
        const httplib::Result r = client.Get("/api/groups");
        ASSERT_TRUE(r) << c.program;
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(server.stop(c.signal), 0) << c.program << ": " << server.errors();
    }
}

// A command line it cannot serve ends at once with the reason and a status, listening nowhere.
TEST_F(WebServe, RefusesACommandLineItCannotServe) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"--listen", "127.0.0.1"}, 2, "--listen takes HOST:PORT"},
        {{"--listen", "127.0.0.1:99999"}, 2, "--listen takes HOST:PORT"},
        {{"--listen", "::1:80"}, 2, "--listen takes HOST:PORT"},
        {{"--group", "../XR"}, 2, "No File Group can be called"},
        {{"--group", "QQ", "--listen", "127.0.0.1:0"}, 3, "QQREFR.DDF"},
        {{"--frobnicate"}, 2, "usage: lumen-serve"},
        {{"extra"}, 2, "takes no operand"},
        {{"--listen", "192.0.2.1:8750"}, 3, "cannot listen on 192.0.2.1:8750"},
    };
    for (const auto& c : cases) {
        const testing::ProgramRun r = testing::runProgram("lumen-serve", c.args, dir_.path(), {library(), {}});
        EXPECT_EQ(r.status, c.status) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.said;
    }
}

// Every write refused with 403 on a read-only server, and on one listening beyond loopback
// without a password; the library is as it was, byte for byte.
TEST_F(WebServe, RefusesEveryWriteWhereWritesAreNotAllowed) {
    const std::string item = R"({"subject": "Hope", "title": "New", "alternates": [], "references": [], "text": ["x"]})";
    // The first start of a program fills the library home with the bundled library: that is
    // done before the files are taken.
    ASSERT_EQ(testing::runProgram("lumen", {"groups"}, dir_.path(), {library(), {}}).status, 0);
    const auto before = libraryFiles();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--listen", "127.0.0.1:0", "--read-only"}, std::vector<std::string>{"--listen", "0.0.0.0:0"}}) {
        testing::ServeProcess server;
        ASSERT_TRUE(start(server, args)) << server.errors();
        httplib::Client c("127.0.0.1", server.port());
        std::vector<httplib::Result> answers;
        answers.push_back(c.Post("/api/items", item, "application/json"));
        answers.push_back(c.Put("/api/items/1.24", item, "application/json"));
        answers.push_back(c.Delete("/api/items/1.24"));
        for (const httplib::Result& r : answers) {
            ASSERT_TRUE(r) << args[1];
            EXPECT_EQ(r->status, 403) << args[1] << ": " << r->body;
            EXPECT_TRUE(json::parse(r->body).contains("error"));
        }
        // Reads go on as ever.
        const httplib::Result read = c.Get("/api/items/1.24");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->status, 200);
        EXPECT_EQ(server.stop(), 0);
    }
    const auto after = libraryFiles();
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " changed";
}

// With a password (the variable, or the file in the library home) a write beyond loopback
// needs it by basic authentication; a wrong one or none is asked for again.
TEST_F(WebServe, APasswordLetsWritesThroughBeyondLoopback) {
    filetest::writeFile(library() / "web-password", "from the file\n");
    const struct {
        std::vector<std::pair<std::string, std::string>> environment;
        std::string password;
    } cases[] = {{{{"LUMENBROOK_WEB_PASSWORD", "s3cret"}}, "s3cret"}, {{}, "from the file"}};
    for (const auto& c : cases) {
        testing::ServeProcess server;
        ASSERT_TRUE(start(server, {"--listen", "0.0.0.0:0"}, c.environment)) << server.errors();
        httplib::Client anonymous("127.0.0.1", server.port());
        const httplib::Result none = anonymous.Delete("/api/items/99.2");
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 401);
        EXPECT_NE(none->get_header_value("WWW-Authenticate").find("Basic"), std::string::npos);
        httplib::Client wrong("127.0.0.1", server.port());
        wrong.set_basic_auth("anyone", "not it");
        const httplib::Result refused = wrong.Delete("/api/items/99.2");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        httplib::Client right("127.0.0.1", server.port());
        right.set_basic_auth("anyone", c.password);
        const httplib::Result let = right.Delete("/api/items/99.2");
        ASSERT_TRUE(let);
        EXPECT_NE(let->status, 401) << c.password;
        EXPECT_NE(let->status, 403) << c.password;
        EXPECT_EQ(server.stop(), 0);
    }
}

}  // namespace
}  // namespace lume
