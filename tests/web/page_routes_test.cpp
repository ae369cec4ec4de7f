// The pages as a browser gets them: the server over a library built into a temporary home,
// asked over loopback.
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "tests/support/disk_platform.h"
#include "tools/lumebuild/library_build.h"
#include "web/library.h"
#include "web/request_guard.h"
#include "web/web_server.h"

namespace lume::web {
namespace {

namespace fs = std::filesystem;

// A group of the builder's source whose texts hold markup, quotes and ampersands.
const char* const kMarkupGroup = R"([group]
abbreviation = WEB
name         = W&<PAGES>
key-width    = 17
text-width   = 60
ext-width    = 40
print-format = cards
print-width  = 60

[item]
title   = The <script> tag & "quotes"
subject = Markup
also    = Tags <b>
ref     = JOHN 3:16
[text]
<script>alert('x')</script> stays text & so does this.
[end]
)";

class PageRoutes : public lume::testing::DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        std::vector<lumebuild::NamedSource> sources;
        for (const char* name : {"dig.txt", "song.txt"}) {
            std::string text = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / name);
            ASSERT_FALSE(text.empty());
            sources.push_back({name, text});
        }
        sources.push_back({"web.txt", kMarkupGroup});
        lumebuild::BuildResult r = lumebuild::buildGroups(sources, homePath(), {1, 1, 2026});
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    }
    void TearDown() override {
        stopServer();
        DiskTest::TearDown();
    }

    void start(bool readOnly = false) {
        LibrarySettings ls;
        ls.readOnly = readOnly;
        library = std::make_unique<Library>(ls);
        GuardSettings gs;
        gs.readOnly = readOnly;
        guard = std::make_unique<RequestGuard>(gs);
        server = std::make_unique<WebServer>(*library, *guard);
        ASSERT_EQ(server->bind("127.0.0.1", 0), "");
        guard->setPort(server->port());
        thread = std::thread([this] { server->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_connection_timeout(5);
        client->set_read_timeout(20);
    }
    void stopServer() {
        if (!server) return;
        server->stop();
        if (thread.joinable()) thread.join();
        client.reset();
        server.reset();
    }

    httplib::Result get(const std::string& path) { return client->Get(path.c_str()); }
    httplib::Result post(const std::string& path, const httplib::Params& fields) {
        return client->Post(path.c_str(), fields);
    }

    std::unique_ptr<Library> library;
    std::unique_ptr<RequestGuard> guard;
    std::unique_ptr<WebServer> server;
    std::unique_ptr<httplib::Client> client;
    std::thread thread;
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(PageRoutes, TheStyleSheetAndTheScriptAreServedFromTheProgram) {
    start();
    auto css = get("/style.css");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->status, 200);
    EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
    EXPECT_TRUE(holds(css->body, "@page card"));
    EXPECT_TRUE(holds(css->body, ":focus-visible"));
    auto js = get("/pages.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->status, 200);
    EXPECT_TRUE(holds(js->body, "/api/keys"));
    // The policy every answer carries lets the pages load their own script and nothing inline.
    EXPECT_TRUE(holds(js->get_header_value("Content-Security-Policy"), "script-src 'self'"));
}

TEST_F(PageRoutes, AFormWithoutTheServersTokenIsRefused) {
    start();
    const httplib::Params fields{{"subject", "Grace"}, {"title", "Sent from elsewhere"}, {"text", "x"}};
    for (const char* path : {"/new?group=SONG", "/items/1.2/edit?group=SONG", "/items/1.2/delete?group=SONG"}) {
        SCOPED_TRACE(path);
        for (const char* token : {"", "not-the-token"}) {
            httplib::Params sent = fields;
            if (*token) sent.emplace("csrf", token);
            auto r = post(path, sent);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 403);
            EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
            EXPECT_TRUE(holds(r->body, "<p class=\"error\" role=\"alert\">The form is out of date"));
        }
    }
}

TEST_F(PageRoutes, AReadOnlyServerOffersNoFormAndRefusesThemAll) {
    start(true);
    for (const char* path : {"/new?group=SONG", "/items/1.2/edit?group=SONG", "/items/1.2/delete?group=SONG"}) {
        SCOPED_TRACE(path);
        auto shown = get(path);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->status, 403);
        EXPECT_TRUE(holds(shown->body, "<p class=\"error\" role=\"alert\">This server is read-only"));
        auto sent = post(path, {{"csrf", guard->csrfToken()}, {"subject", "Grace"}, {"title", "T"}});
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->status, 403);
    }
}

}  // namespace
}  // namespace lume::web
