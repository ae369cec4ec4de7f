// The pages as a browser gets them: the server over a library built into a temporary home,
// asked over loopback.
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "tests/support/disk_platform.h"
#include "tests/support/program_run.h"
#include "tools/lumebuild/library_build.h"
#include "web/library.h"
#include "web/request_guard.h"
#include "web/tune_wav.h"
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
print-width  = 44
octave       = 5

[item]
title   = The <script> tag & "quotes"
subject = Markup
also    = Tags <b>
ref     = JOHN 3:16
[text]
~T120 MN O3 CDE
<script>alert('x')</script> stays text & so does this.
[end]
)";

// Gives each test its own library on disk, built from two of the source tree's groups and the
// markup group above. Nothing listens until a test calls start(), which takes the read-only flag
// and the password; get() and post() need the client made there. Tests can also ask the library
// directly, to check what the pages did without going through them.
class PageRoutes : public lume::testing::DiskTest {
protected:
    // A failed ASSERT here leaves SetUp, and googletest then skips the test body but still calls
    // TearDown, which copes with a server that was never started.
    void SetUp() override {
        DiskTest::SetUp();
        std::vector<lumebuild::NamedSource> sources;
        for (const char* name : {"dig.txt", "song.txt"}) {
            std::string text = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / name);
            ASSERT_FALSE(text.empty());
            sources.push_back({name, text});
        }
        // This group goes in beside the real ones because its name, title, alternate and text all
        // hold characters that a page must escape.
        sources.push_back({"web.txt", kMarkupGroup});
        lumebuild::BuildResult r = lumebuild::buildGroups(sources, homePath(), {1, 1, 2026});
        // The message reads errors[0] only when there is one, as the failure text must not index
        // an empty list.
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    }
    void TearDown() override {
        // The server's thread is joined before the base class tears down, so no request is still
        // running by then.
        stopServer();
        DiskTest::TearDown();
    }

    // The order matters: the server is built on the library and the guard, the guard learns the
    // port only after bind, and the thread starts last, so that the first request meets a guard
    // that is fully set.
    void start(bool readOnly = false, const std::string& password = "") {
        LibrarySettings ls;
        ls.readOnly = readOnly;
        library = std::make_unique<Library>(ls);
        GuardSettings gs;
        gs.readOnly = readOnly;
        gs.password = password;
        guard = std::make_unique<RequestGuard>(gs);
        server = std::make_unique<WebServer>(*library, *guard);
        // Port 0 lets the system choose a free port, so test runs side by side do not collide. An
        // empty string from bind means that it worked.
        ASSERT_EQ(server->bind("127.0.0.1", 0), "");
        guard->setPort(server->port());
        // The server runs on a thread of its own, which leaves the test's thread free to act as
        // the browser.
        thread = std::thread([this] { server->run(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        // Both limits are in seconds. A server that hangs makes the request fail instead of
        // blocking the whole test run.
        client->set_connection_timeout(5);
        client->set_read_timeout(20);
        client->set_url_encode(false);  // the addresses go out as written, as a browser sends them
    }
    void stopServer() {
        // Makes the call harmless when no server was started or it was stopped already.
        if (!server) return;
        server->stop();
        // The join has to come before the server is destroyed, as the thread is inside its run().
        // A std::thread destroyed while still joinable would also end the program.
        if (thread.joinable()) thread.join();
        client.reset();
        server.reset();
    }

    // The result is false when no answer came at all, so tests assert it before they look at the
    // status or the body.
    httplib::Result get(const std::string& path) { return client->Get(path.c_str()); }
    // The items the library's search finds, as lumen search finds them.
    std::size_t found(const std::string& group, const std::string& subject) {
        // Asks the library itself, not a page, so a count checks what was stored. A search that
        // fails counts as 0, the same as one without hits.
        const Answer a = library->search({group, subject, "", "", false});
        return a.status == 200 && a.body.is_array() ? a.body.size() : 0;
    }
    // The fields go out URL-encoded as a form's do; the query stays in the path.
    httplib::Result post(const std::string& path, const httplib::Params& fields) {
        return client->Post(path.c_str(), fields);
    }

    // Members are destroyed from the last to the first, so the server goes before the guard and
    // the library it was built on. Keep this order when adding one.
    std::unique_ptr<Library> library;
    std::unique_ptr<RequestGuard> guard;
    std::unique_ptr<WebServer> server;
    std::unique_ptr<httplib::Client> client;
    std::thread thread;
};

// A plain, case-sensitive search for a part. Expected parts must be spelled exactly as the page
// writes them, down to the order of the attributes.
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(PageRoutes, TheStyleSheetAndTheScriptAreServedFromTheProgram) {
    start();
    auto css = get("/style.css");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->status, 200);
    EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
    // One telling part stands for the whole sheet: the named page rule serves the printed cards,
    // the focus rule the keyboard user.
    EXPECT_TRUE(holds(css->body, "@page card"));
    EXPECT_TRUE(holds(css->body, ":focus-visible"));
    auto js = get("/pages.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->status, 200);
    EXPECT_TRUE(holds(js->body, "/api/keys"));
    auto icon = get("/icon.svg");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 200);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/svg+xml");
    // The policy every answer carries lets the pages load their own script and nothing inline.
    EXPECT_TRUE(holds(js->get_header_value("Content-Security-Policy"), "script-src 'self'"));
}

TEST_F(PageRoutes, AFormWithoutTheServersTokenIsRefused) {
    start();
    const httplib::Params fields{{"subject", "Grace"}, {"title", "Sent from elsewhere"}, {"text", "x"}};
    for (const char* path : {"/new?group=SONG", "/items/1.2/edit?group=SONG", "/items/1.2/delete?group=SONG"}) {
        SCOPED_TRACE(path);
        // The empty string stands for a form without the field at all, the other for a wrong
        // value. Both must be refused alike.
        for (const char* token : {"", "not-the-token"}) {
            // Each round starts from a fresh copy, because Params is a multimap and would
            // otherwise collect the tokens of earlier rounds.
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
        // The form carries the right token, so the 403 can only come from the server being
        // read-only.
        auto sent = post(path, {{"csrf", guard->csrfToken()}, {"subject", "Grace"}, {"title", "T"}});
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->status, 403);
    }
}

// The id of the first hit of a search, as the hits page links it.
std::string firstItemLink(const std::string& page) {
    // Relies on the hits page writing class before href in the title's link. An empty string comes
    // back when the page has no hit.
    const std::string start = "<a class=\"title\" href=\"";
    const std::size_t at = page.find(start);
    if (at == std::string::npos) return {};
    const std::size_t from = at + start.size();
    // The address ends at the next quote, since a quote inside it would have been written as an
    // entity.
    std::string link = page.substr(from, page.find('"', from) - from);
    // Undoes the attribute's escaping as a browser does before it follows a link: "?a=1&amp;b=2"
    // becomes "?a=1&b=2". Only ampersands need it, as other special characters in values are
    // percent-encoded.
    for (std::size_t amp = link.find("&amp;"); amp != std::string::npos; amp = link.find("&amp;")) link.replace(amp, 5, "&");
    return link;
}

TEST_F(PageRoutes, TheSearchFormAndItsHitsByASubjectAReferenceAndAWord) {
    start();
    auto plain = get("/");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
    EXPECT_TRUE(holds(plain->body, "<form id=\"search-form\""));
    auto form = get("/?group=DIG");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    // The count of 13 and the group names come from the data files in the source tree, so adding
    // an item to song.txt changes what is expected here.
    for (const char* part : {"<form id=\"search-form\" method=\"get\" action=\"/search\"", "<select id=\"group\" name=\"group\">",
                             "<option value=\"SONG\">SONG - SONG (13 items)</option>", "<option value=\"DIG\" selected>", "name=\"subject\"", "name=\"ref\"",
                             "name=\"word\"", "name=\"new\" value=\"1\"", "<button id=\"search\" type=\"submit\">",
                             "<span class=\"group\">DIG</span> <span class=\"group-name\">DIGEST</span>"})
        EXPECT_TRUE(holds(form->body, part)) << part;

    // One search for each way to ask. The last row also shows marking and escaping at work
    // together: the mark closes before the apostrophe, which follows as an entity.
    const struct {
        const char* query;
        const char* found;  // a part of the page of hits
    } searches[] = {
        {"/search?group=SONG&subject=christmas", "<a class=\"title\" href=\"/items/1.151?group=SONG\">Silent Night</a>"},
        {"/search?group=SONG&ref=Luke+2%3A10", "<span class=\"subject\">CHRISTMAS</span>"},
        {"/search?group=DIG&word=pilgrim", "The <mark>Pilgrim</mark>&#39;s Progress - John Bunyan (1678)"},
    };
    for (const auto& s : searches) {
        auto r = get(s.query);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << s.query;
        // The first five parts belong to any page of hits; the last one is the row's own.
        for (const char* part : {"<p class=\"count\">", "<ol class=\"hits\"", "<li class=\"hit\">", "<span class=\"references\">",
                                 "<span class=\"matched\">", s.found})
            EXPECT_TRUE(holds(r->body, part)) << s.query << ": " << part;
    }
}

TEST_F(PageRoutes, ABadReferenceShowsTheParsersMessageOverTheFormAgain) {
    start();
    // The form sends "Matt+99%3A1", and the field must show "Matt 99:1" again: decoded once, with
    // the user's own spelling kept, while the message uses the full name of the book.
    auto r = get("/search?group=SONG&ref=Matt+99%3A1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_TRUE(holds(r->body, "<p class=\"error\" role=\"alert\">There is no chapter 99 in MATTHEW.</p>"));
    EXPECT_TRUE(holds(r->body, "name=\"ref\" value=\"Matt 99:1\""));
}

TEST_F(PageRoutes, AnItemWholeWithItsTunePrintViewsAndForms) {
    start();
    auto hits = get("/search?group=SONG&subject=christmas");
    ASSERT_TRUE(hits);
    const std::string link = firstItemLink(hits->body);
    // The exact id is asserted because the addresses below are written out with it. If the data
    // file's items are renumbered, this line fails first and tells why.
    ASSERT_EQ(link, "/items/1.151?group=SONG");
    auto item = get(link);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status, 200);
    for (const char* part : {"<h1 class=\"title\">Silent Night</h1>", "<p class=\"subject\">CHRISTMAS</p>", "<ul class=\"alternates\"",
                             "<ul class=\"references\"", "<li>LUKE 2:7-14</li>", "<div class=\"text\">",
                             "Silent night, holy night,", "<audio controls", "src=\"/items/1.151/tune.wav?group=SONG\"",
                             "href=\"/items/1.151/print?group=SONG&amp;as=cards\"", "href=\"/items/1.151/print?group=SONG&amp;as=text\"",
                             "<a id=\"edit\" href=\"/items/1.151/edit?group=SONG\">",
                             "<a id=\"delete\" href=\"/items/1.151/delete?group=SONG\">",
                             // the reference followed by its text, from the installed Bible
                             "<dt class=\"reference\">LUKE 2:7-14</dt>",
                             "<sup>11</sup> For unto you is born this day in the city of David a Saviour, which is Christ the Lord."})
        EXPECT_TRUE(holds(item->body, part)) << part;
    EXPECT_FALSE(holds(item->body, "<sup>15</sup>"));  // no verse beyond the reference

    auto wav = get("/items/1.151/tune.wav?group=SONG");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->status, 200);
    EXPECT_EQ(wav->get_header_value("Content-Type"), "audio/wav");
    EXPECT_EQ(wav->body.substr(0, 4), "RIFF");
    // The header takes 44 bytes and a second of 48000 two-byte samples takes 96000, so the file
    // must be longer than 96044 bytes.
    EXPECT_GT(wav->body.size(), 44u + 2u * 48000u);  // a tune of more than a second

    auto cards = get("/items/1.151/print?group=SONG&as=cards");
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->status, 200);
    EXPECT_TRUE(holds(cards->body, "<section class=\"card\"><pre>CHRISTMAS "));
    auto text = get("/items/1.151/print?group=SONG&as=text");
    ASSERT_TRUE(text);
    EXPECT_TRUE(holds(text->body, "<body class=\"print print-text\">"));
    // An unknown view is refused with 400 rather than shown as one of the two known ones.
    auto bad = get("/items/1.151/print?group=SONG&as=poster");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);

    auto edit = get("/items/1.151/edit?group=SONG");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->status, 200);
    for (const char* part : {"name=\"subject\" value=\"CHRISTMAS\"", "<textarea id=\"alternates\"", "<textarea id=\"references\"",
                             "name=\"title\" value=\"Silent Night\"", "<textarea id=\"text\"", "<button id=\"save\""})
        EXPECT_TRUE(holds(edit->body, part)) << part;
    // The token in the form is the one the guard will ask for when the form is posted; without
    // this field every save would be refused.
    EXPECT_TRUE(holds(edit->body, "name=\"csrf\" value=\"" + guard->csrfToken() + "\""));
    // Fetching the address only shows the question. The item goes when the form behind the button
    // is posted.
    auto ask = get("/items/1.151/delete?group=SONG");
    ASSERT_TRUE(ask);
    EXPECT_TRUE(holds(ask->body, "Delete \"Silent Night\""));
    EXPECT_TRUE(holds(ask->body, "<button id=\"confirm-delete\""));
}

// The API answers a search again from the text it sent while no file of the group changed, and
// makes it again once one has: here lumen import adds an item beside the server.
TEST_F(PageRoutes, ASearchAnsweredAgainIsTheSameUntilAFileOfTheGroupChanges) {
    // Files changed within the clock's tick are never trusted to show a later change: the
    // library is left to stand still past it, as a library in use does.
    const SearchQuery q{"WEB", "markup", "", "", false};
    start();
    ASSERT_TRUE(get("/"));  // serving, the group loaded with its lock file made
    ASSERT_EQ(library->searchText(q).status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // Taken after the pause, this is the answer that can be kept and sent again; the search before
    // the pause came too soon after the files were written.
    const Answer first = library->searchText(q);
    ASSERT_EQ(first.status, 200);
    ASSERT_TRUE(first.text);
    // The text must equal a search made now, in the same layout: JSON indented by two and closed
    // with a line end.
    EXPECT_EQ(*first.text, library->search(q).body.dump(2) + "\n");
    const Answer again = library->searchText(q);
    ASSERT_TRUE(again.text);
    // Compares the pointers, not the contents. Both answers are still held, so equal addresses
    // mean that one text was shared and not built twice.
    EXPECT_EQ(again.text.get(), first.text.get());  // the text sent before
    // The same words in New mode are another search, kept apart from the first.
    const SearchQuery all{"DIG", "b", "", "", false}, each{"DIG", "b", "", "", true};
    const Answer allText = library->searchText(all), eachText = library->searchText(each);
    ASSERT_TRUE(allText.text && eachText.text);
    EXPECT_EQ(*allText.text, library->search(all).body.dump(2) + "\n");
    EXPECT_EQ(*eachText.text, library->search(each).body.dump(2) + "\n");
    // Without this check the two comparisons above would prove little: if both modes found the
    // same items, mixing them up would go unseen.
    EXPECT_NE(*allText.text, *eachText.text);

    const fs::path source = homePath() / "more.txt";
    filetest::writeFile(source, "[group]\nabbreviation = WEB\nname         = W&<PAGES>\n\n[item]\ntitle   = One more\nsubject = Markup\n[text]\nAdded beside the server.\n[end]\n");
    filetest::TempDir scratch;
    // The import runs as a separate process on the same home, so the server's library can learn of
    // the new item only from the changed files.
    const lume::testing::ProgramRun added =
        lume::testing::runProgram("lumen", {"import", "--group", "WEB", source.string()}, scratch.path(), {homePath(), {}});
    ASSERT_EQ(added.status, 0) << added.err;
    const Answer after = library->searchText(q);
    ASSERT_TRUE(after.text);
    EXPECT_EQ(*after.text, library->search(q).body.dump(2) + "\n");
    EXPECT_NE(after.text->find("One more"), std::string::npos);
    // The item built in SetUp and the imported one.
    EXPECT_EQ(library->search(q).body.size(), 2u);
}

// A library just written is not answered from what was sent: its files' times cannot yet tell
// a change made in the same tick.
TEST_F(PageRoutes, ASearchOfFilesJustWrittenIsMadeAgainEachTime) {
    start();
    ASSERT_TRUE(get("/"));  // serving
    const SearchQuery q{"WEB", "markup", "", "", false};
    // Both searches follow directly on SetUp's writing. A pause before them would let the second
    // be answered from the first, as in the test above.
    const Answer first = library->searchText(q), again = library->searchText(q);
    ASSERT_TRUE(first.text && again.text);
    EXPECT_EQ(*first.text, *again.text);
    // Equal contents at different addresses show that the search was made twice. Both texts are
    // held at once, so one cannot have taken the memory of the other.
    EXPECT_NE(first.text.get(), again.text.get());
}

TEST_F(PageRoutes, ASecondServerCannotTakeThePortOfTheFirst) {
    start();
    WebServer second(*library, *guard);
    // A message instead of an empty string means that the bind failed. With a socket option such
    // as SO_REUSEPORT on both, the second server could bind as well and take some of the first
    // one's requests.
    EXPECT_NE(second.bind("127.0.0.1", server->port()), "");
    auto still = get("/");
    ASSERT_TRUE(still);
    EXPECT_EQ(still->status, 200);
}

TEST_F(PageRoutes, WhatIsNotThereIsNotFound) {
    start();
    // Covers the three things that can be missing: the tune of an item that exists, the item or
    // page itself, and the group. An unknown group counts as not found even on the form and the
    // search.
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/items/1.2/tune.wav?group=DIG", 404},  // an item without a tune
        {"/items/99.99?group=SONG", 404},
        {"/items/99.99/print?group=SONG&as=cards", 404},
        {"/nothing-here", 404},
        {"/?group=NOPE", 404},
        {"/new?group=NOPE", 404},
        {"/search?group=NOPE&subject=grace", 404},
    };
    for (const auto& c : cases) {
        auto r = get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
    }
    auto none = get("/items/99.99?group=SONG");
    ASSERT_TRUE(none);
    // The answer is a page with a message, not a bare status.
    EXPECT_TRUE(holds(none->body, "<p class=\"error\" role=\"alert\">"));
}

TEST_F(PageRoutes, AnItemWhoseTextHoldsMarkupShowsItAsText) {
    start();
    auto hits = get("/search?group=WEB&subject=markup");
    ASSERT_TRUE(hits);
    EXPECT_TRUE(holds(hits->body, "The &lt;script&gt; tag &amp; &quot;quotes&quot;"));
    const std::string link = firstItemLink(hits->body);
    ASSERT_FALSE(link.empty());
    // The same text passes through three different places: the item's page, the textarea of its
    // form and the printed card. The query is cut off the link first so that each address can
    // carry its own.
    for (const std::string& path : {link, link.substr(0, link.find('?')) + "/edit?group=WEB",
                                    link.substr(0, link.find('?')) + "/print?group=WEB&as=cards"}) {
        auto r = get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        // The part ends at the ampersand on purpose. Up to there the text takes 40 columns and
        // fits a card's line of 44, but the full sentence takes 54 and is wrapped.
        EXPECT_TRUE(holds(r->body, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; stays text &amp;")) << path;
        // Looks for the tag without attributes, which the item's text holds; a page's own script
        // element that names a source does not match.
        EXPECT_FALSE(holds(r->body, "<script>")) << path;
        EXPECT_FALSE(holds(r->body, "<b>")) << path;
        // The group's name is not asked of the print view, so a path with "print" in it passes.
        EXPECT_TRUE(holds(r->body, "W&amp;&lt;PAGES&gt;") || holds(path, "print")) << path;
    }
}

TEST_F(PageRoutes, AnItemIsAddedChangedAndDeletedThroughTheForms) {
    start();
    const std::string token = guard->csrfToken();
    // Browsers send the lines of a textarea with CR LF, one alternate or reference to a line, and
    // the blank line parts two paragraphs. What comes back is in the library's form: "Matt. 18:22"
    // turns into "MATTHEW 18:22".
    auto added = post("/new?group=DIG", {{"csrf", token},
                                         {"subject", "Web pages"},
                                         {"title", "Added <from> a page & more"},
                                         {"alternates", "Testing\r\nBrowsers\r\n"},
                                         {"references", "Matt. 18:22\r\nPs 23"},
                                         {"text", "First line <script>x</script>\r\n\r\nSecond paragraph."}});
    ASSERT_TRUE(added);
    // The client does not follow redirects unless told to, so the 303 and its Location can be read
    // here.
    ASSERT_EQ(added->status, 303) << added->body;
    const std::string page = added->get_header_value("Location");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // address begins with the prefix.
    ASSERT_EQ(page.rfind("/items/", 0), 0u) << page;
    auto shown = get(page);
    ASSERT_TRUE(shown);
    for (const char* part : {"<h1 class=\"title\">Added &lt;from&gt; a page &amp; more</h1>", "<li>BROWSERS</li>",
                             "<li>MATTHEW 18:22</li>", "<li>PSALMS 23</li>", "<p class=\"prose\">First line &lt;script&gt;x&lt;/script&gt;</p>",
                             "<p class=\"prose\">Second paragraph.</p>"})
        EXPECT_TRUE(holds(shown->body, part)) << part;
    EXPECT_EQ(found("DIG", "web pages"), 1u);

    const std::string item = page.substr(0, page.find('?'));
    auto changed = post(item + "/edit?group=DIG", {{"csrf", token},
                                                  {"subject", "Web pages"},
                                                  {"title", "Changed in a page"},
                                                  {"references", "John 3:16"},
                                                  {"text", "Changed text."}});
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->status, 303) << changed->body;
    // The address is taken anew from the answer, so the test does not depend on the item keeping
    // its id through a change.
    const std::string now = changed->get_header_value("Location");
    auto after = get(now);
    ASSERT_TRUE(after);
    EXPECT_TRUE(holds(after->body, "<h1 class=\"title\">Changed in a page</h1>"));
    EXPECT_TRUE(holds(after->body, "<li>JOHN 3:16</li>"));
    // Still one item: the change replaced the old one and did not add a second beside it.
    EXPECT_EQ(found("DIG", "web pages"), 1u);

    const std::string nowItem = now.substr(0, now.find('?'));
    auto asked = get(nowItem + "/delete?group=DIG");
    ASSERT_TRUE(asked);
    EXPECT_TRUE(holds(asked->body, "Delete \"Changed in a page\""));
    auto deleted = post(nowItem + "/delete?group=DIG", {{"csrf", token}});
    ASSERT_TRUE(deleted);
    ASSERT_EQ(deleted->status, 303) << deleted->body;
    const std::string back = deleted->get_header_value("Location");
    EXPECT_EQ(back.rfind("/?group=DIG&deleted=", 0), 0u) << back;
    auto notice = get(back);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(holds(notice->body, "<p class=\"notice\" role=\"status\">Item "));
    // The address that worked before the delete now has to fail, and the search below must not
    // find the item either.
    auto gone = get(now);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
    EXPECT_EQ(found("DIG", "web pages"), 0u);
}

TEST_F(PageRoutes, AFormTheLibraryRefusesIsShownAgainAsTypedUnderItsMessage) {
    start();
    auto r = post("/new?group=DIG", {{"csrf", guard->csrfToken()},
                                     {"subject", "Web pages"},
                                     {"title", "A \"quoted\" title"},
                                     {"references", "Matt 99:1"},
                                     {"text", "Some text"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_TRUE(holds(r->body, "<p class=\"error\" role=\"alert\">"));
    EXPECT_TRUE(holds(r->body, "There is no chapter 99 in MATTHEW."));
    // The quotes must be entities here, or the first one would end the attribute and cut the title
    // to "A ".
    EXPECT_TRUE(holds(r->body, "name=\"title\" value=\"A &quot;quoted&quot; title\""));
    // HTML drops a line end that directly follows the opening textarea tag. The page writes one of
    // its own, so a text that begins with an empty line keeps it.
    EXPECT_TRUE(holds(r->body, ">\nMatt 99:1</textarea>"));
    // A bad reference stops the whole item; nothing is stored in part.
    EXPECT_EQ(found("DIG", "web pages"), 0u);
}

TEST_F(PageRoutes, TheTuneAndTheCardsFollowTheGroupsSettings) {
    start();
    auto hits = get("/search?group=WEB&subject=markup");
    ASSERT_TRUE(hits);
    const std::string link = firstItemLink(hits->body);
    ASSERT_FALSE(link.empty());
    const std::string item = link.substr(0, link.find('?'));
    // The id is what follows the last slash, once the query is gone.
    const Answer shown = library->item("WEB", item.substr(item.rfind('/') + 1));
    ASSERT_EQ(shown.status, 200);

    // The group plays its tunes in octave 5, whatever the header says.
    auto wav = get(item + "/tune.wav?group=WEB");
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->status, 200);
    EXPECT_EQ(wav->body, tuneWav(shown.body, "5"));
    // The tune must sound different without the setting, or the comparison above would pass even
    // if the server ignored the group's octave.
    EXPECT_NE(wav->body, tuneWav(shown.body, ""));

    // Its cards are 44 columns wide.
    auto cards = get(item + "/print?group=WEB&as=cards");
    ASSERT_TRUE(cards);
    const std::string& page = cards->body;
    std::size_t longest = 0, lines = 0;
    // Goes through the cards one by one; the 5 skips the opening tag itself.
    for (std::size_t at = page.find("<pre>"); at != std::string::npos; at = page.find("<pre>", at + 1)) {
        const std::size_t end = page.find("</pre>", at);
        std::string text = page.substr(at + 5, end - at - 5);
        // An entity fills one column on the card but several bytes in the page, so each is cut to
        // one letter before measuring: "&lt;" would count as 4. Putting in x and not the real
        // character keeps "&amp;lt;" from being taken for two entities.
        for (const char* entity : {"&lt;", "&gt;", "&amp;", "&#39;", "&quot;"})
            for (std::size_t e = text.find(entity); e != std::string::npos; e = text.find(entity, e + 1))
                text.replace(e, std::string(entity).size(), "x");
        std::size_t from = 0;
        for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
            // The length of a line from its start to its line end. The group's text is plain
            // ASCII, so bytes and columns agree.
            longest = std::max(longest, nl - from);
            ++lines;
            from = nl + 1;
        }
    }
    // With no lines at all the longest would be 0 and the width check would pass without having
    // measured anything.
    EXPECT_GT(lines, 0u);
    EXPECT_LE(longest, 44u);
    // The last words of the item's text, so wrapping lost nothing at the end.
    EXPECT_TRUE(holds(page, "so does this."));
}

TEST_F(PageRoutes, WithAPasswordSetAFormAsksTheBrowserForIt) {
    start(false, "church office");
    // The token is right in both posts, so the first can be refused only for the missing password.
    const httplib::Params fields{{"csrf", guard->csrfToken()}, {"subject", "Web pages"}, {"title", "Behind a password"},
                                 {"text", "x"}};
    auto asked = post("/new?group=DIG", fields);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->status, 401);
    // This header is what makes a browser open its password prompt; the 401 alone would just show
    // the page.
    EXPECT_TRUE(holds(asked->get_header_value("WWW-Authenticate"), "Basic"));
    EXPECT_TRUE(holds(asked->body, "<p class=\"error\" role=\"alert\">"));
    EXPECT_EQ(found("DIG", "web pages"), 0u);

    // start() hands the guard a password but no user name, so the name is simply one the test
    // picked. The client sends both with each later request.
    client->set_basic_auth("pastor", "church office");
    auto added = post("/new?group=DIG", fields);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->status, 303) << added->body;
    // Exactly one: the refused post left nothing behind.
    EXPECT_EQ(found("DIG", "web pages"), 1u);
}

TEST_F(PageRoutes, TheNoticeAfterADeleteNamesAnIdAndNothingElse) {
    start();
    // The notice repeats a value from the address, which anyone can write into a link, so it
    // appears only for something shaped like an id. Other values are ignored and the page still
    // answers 200.
    const struct {
        const char* query;
        bool notice;
    } cases[] = {
        {"/?group=DIG&deleted=1.331", true},
        {"/?group=DIG&deleted=%3Cscript%3Ealert(1)%3C%2Fscript%3E", false},
        {"/?group=DIG&deleted=You+have+won", false},
        {"/?group=DIG", false},
    };
    for (const auto& c : cases) {
        auto r = get(c.query);
        ASSERT_TRUE(r) << c.query;
        EXPECT_EQ(r->status, 200) << c.query;
        EXPECT_EQ(holds(r->body, "<p class=\"notice\" role=\"status\">"), c.notice) << c.query;
        EXPECT_FALSE(holds(r->body, "alert(1)")) << c.query;
    }
}

}  // namespace
}  // namespace lume::web
