/*
 * Calls the page functions directly on fixed JSON and checks the HTML they return, by looking for
 * exact pieces of markup and by counting how often a piece occurs. kGroups goes through
 * groupSummaries and findGroup into a Frame, while kItem or a generated list of hits supplies the
 * body. Both fixtures hold markup characters, so the expected pieces are written with entities.
 * The last tests turn an item into form fields and back again. The fixtures are constant and a
 * test changes a copy, so the tests don't depend on their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/pages.h"

namespace lume::web {
namespace {
using nlohmann::json;

// The search goes on one character after each find, so overlapping occurrences count too: "aa" is
// found twice in "aaa". An empty part would be found at every position and give text.size() + 1.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// EXPECT rather than ASSERT, so a page lacking several parts reports them all in one run. The
// order of the parts in the page is not checked.
void expectHolds(const std::string& page, const std::vector<std::string>& parts) {
    for (const std::string& p : parts) EXPECT_NE(page.find(p), std::string::npos) << "no " << p;
}

// Each field with a label naming it.
void expectLabelled(const std::string& page, const std::vector<std::string>& ids) {
    // Once each, not just present: with a repeated id the label would point at the first element
    // that has it. The space before id keeps an attribute that merely ends in "id" from matching.
    for (const std::string& id : ids) {
        EXPECT_EQ(count(page, "<label for=\"" + id + "\">"), 1u) << id;
        EXPECT_EQ(count(page, " id=\"" + id + "\""), 1u) << id;
    }
}

// The name of SONG holds characters that must be escaped, and its single item brings out the
// singular: "1 item" here against "14 items" for DIG.
const json kGroups = json::parse(R"([
  {"entries": 126, "group": "DIG", "index_floppies": 1, "items": 14, "name": "DIGEST", "text_floppies": 1},
  {"entries": 95, "group": "SONG", "index_floppies": 1, "items": 1, "name": "SONG & <HYMN>", "text_floppies": 1}
])");

// An item whose texts hold markup and quotes, and a tune.
const json kItem = json::parse(R"({
  "alternates": ["JOY & PEACE", "<B>BOLD</B>"],
  "floppy": 1, "id": "1.151", "record": 151,
  "references": ["LUKE 2:7-14", "ISAIAH 9:6"],
  "subject": "CHRISTMAS \"EVE\"",
  "text": ["~T90 ML O3 G4. A8 G4 E2.", "Silent night, <script>alert('x')</script>", "All is calm & bright", "",
           "Holy infant's night"],
  "title": "Silent <Night> & 'Day'"
})");

// The group is looked up as the pages' callers can do it, so the Frame carries the name and counts
// that the header prints. A test that needs an error or suggestions sets them on the returned
// value.
Frame frame(const std::string& group, bool writable) {
    Frame f;
    f.group = findGroup(groupSummaries(kGroups), group);
    f.writable = writable;
    return f;
}

TEST(Pages, EveryPageNamesItsGroupWithCountsAndEscapesTheName) {
    const std::string page = pageHtml(frame("SONG", false), "<p>x</p>");
    expectHolds(page, {"<span class=\"group\">SONG</span>", "<span class=\"group-name\">SONG &amp; &lt;HYMN&gt;</span>",
                       "1 item, 95 index entries", "<meta name=\"viewport\"", "<link rel=\"stylesheet\" href=\"/style.css\">",
                       "<main id=\"content\">"});
    // The frame leaves suggestions at its default, and then the page carries no script.
    EXPECT_EQ(count(page, "<script"), 0u);
    EXPECT_EQ(count(page, "/new"), 0u);  // no link to the form that adds on a read-only server
    EXPECT_EQ(findGroup(groupSummaries(kGroups), "song").group, "SONG");  // as the library takes it
    // An unknown name still gives back a summary. Its listed flag tells that the group doesn't
    // exist, so a caller has to look at the flag before using the rest.
    EXPECT_FALSE(findGroup(groupSummaries(kGroups), "SONGS").listed);
    EXPECT_NE(pageHtml(frame("SONG", true), "").find("<a id=\"new-item\" href=\"/new?group=SONG\">"), std::string::npos);

    Frame f = frame("DIG", false);
    f.error = "There is no chapter 99 in <MATTHEW>.";
    expectHolds(pageHtml(f, ""), {"<p class=\"error\" role=\"alert\">There is no chapter 99 in &lt;MATTHEW&gt;.</p>"});
    // The line end between the two faults becomes a <br>, while the one after the last fault is
    // dropped and leaves no empty line at the end of the paragraph.
    f.error = "The subject is empty.\nreference <X>: Invalid book.\n";  // several faults, one a line
    expectHolds(pageHtml(f, ""), {"<p class=\"error\" role=\"alert\">The subject is empty.<br>\nreference &lt;X&gt;: Invalid book.</p>"});
}

TEST(Pages, TheSearchFormHoldsItsFieldsLabelledAndTheGroupsToChooseFrom) {
    Frame f = frame("SONG", false);
    // With suggestions on, the subject field names the datalist by its id and the page loads one
    // script.
    f.suggestions = true;
    // The quote in the subject would end the value attribute early if it weren't escaped, and the
    // word would open a tag. The true is the checkbox named new, and the last number is the page
    // of hits.
    SearchForm form{"SONG", "grace\"", "Matt. 18:22", "<w>", true, 1};
    const std::string page = homePage(f, groupSummaries(kGroups), form);
    expectHolds(page, {"<form id=\"search-form\" method=\"get\" action=\"/search\"", "name=\"subject\" value=\"grace&quot;\"",
                       "name=\"ref\" value=\"Matt. 18:22\"", "name=\"word\" value=\"&lt;w&gt;\"",
                       "type=\"checkbox\" id=\"new\" name=\"new\" value=\"1\" checked", "<select id=\"group\" name=\"group\">",
                       "<option value=\"DIG\">DIG - DIGEST (14 items)</option>",
                       "<option value=\"SONG\" selected>SONG - SONG &amp; &lt;HYMN&gt; (1 item)</option>",
                       "<button id=\"search\" type=\"submit\">", "list=\"subject-keys\"", "<datalist id=\"subject-keys\">",
                       "<script src=\"/pages.js\" defer></script>"});
    expectLabelled(page, {"group", "subject", "ref", "word", "new"});
    EXPECT_EQ(count(page, "<script"), 1u);
}

// The record number goes into the id and the title, so a test can tell which hits landed on a
// page: hits(120) ends with id 1.120. Two plain strings in braces become a JSON array, since
// nlohmann::json makes an object only when each element is itself a pair starting with a string.
json hits(int n) {
    json h = json::array();
    for (int i = 1; i <= n; ++i)
        h.push_back({{"id", "1." + std::to_string(i)}, {"title", "Grace <" + std::to_string(i) + ">"},
                     {"subject", "GRACE"}, {"matched", "GRACE"}, {"references", {"EPHESIANS 2:8", "JOHN 1:16"}},
                     {"alternates", json::array()}, {"floppy", 1}, {"record", i}});
    return h;
}

TEST(Pages, HitsAreListedFiftyAPageWithTheWordMarked) {
    const std::vector<GroupSummary> groups = groupSummaries(kGroups);
    // 120 hits at 50 a page give three pages: 1 to 50, 51 to 100 and 101 to 120. The word is in
    // lower case but marks "Grace" and "GRACE", so marking ignores case and keeps the letters of
    // the hit. The mark tags themselves must stay unescaped while the title around them is
    // escaped.
    SearchForm form{"DIG", "", "", "grace", false, 1};
    const std::string first = searchPage(frame("DIG", false), groups, form, hits(120));
    expectHolds(first, {"<p class=\"count\">120 hits, 1 to 50 shown (page 1 of 3).</p>", "<ol class=\"hits\" start=\"1\">",
                        "<li class=\"hit\"><a class=\"title\" href=\"/items/1.1?group=DIG\"><mark>Grace</mark> &lt;1&gt;</a>",
                        "<span class=\"subject\"><mark>GRACE</mark></span>",
                        "<span class=\"references\">EPHESIANS 2:8; JOHN 1:16</span>", "<span class=\"matched\">",
                        "<a rel=\"next\" href=\"/search?group=DIG&amp;word=grace&amp;page=2\">"});
    EXPECT_EQ(count(first, "<li class=\"hit\">"), 50u);
    EXPECT_EQ(count(first, "rel=\"prev\""), 0u);

    // Page 3 starts at 2 * 50 + 1 = 101 and holds the 20 hits left over. The link back repeats the
    // search with its filled fields; the empty subject and reference are left out of the address.
    form.page = 3;
    const std::string last = searchPage(frame("DIG", false), groups, form, hits(120));
    EXPECT_EQ(count(last, "<li class=\"hit\">"), 20u);
    expectHolds(last, {"<ol class=\"hits\" start=\"101\">", "href=\"/items/1.120?group=DIG\"",
                       "<a rel=\"prev\" href=\"/search?group=DIG&amp;word=grace&amp;page=2\">"});
    EXPECT_EQ(count(last, "rel=\"next\""), 0u);

    form.page = 99;  // past the end: the last page
    EXPECT_EQ(count(searchPage(frame("DIG", false), groups, form, hits(120)), "<li class=\"hit\">"), 20u);

    form = {"DIG", "grace", "", "", false, 1};  // no word: nothing marked, no paging for one page
    const std::string few = searchPage(frame("DIG", false), groups, form, hits(2));
    expectHolds(few, {"<p class=\"count\">2 hits.</p>"});
    EXPECT_EQ(count(few, "<mark>"), 0u);
    EXPECT_EQ(count(few, "rel=\"next\"") + count(few, "rel=\"prev\""), 0u);
    // An empty result has its own wording instead of "0 hits."
    expectHolds(searchPage(frame("DIG", false), groups, form, json::array()), {"<p class=\"count\">Nothing found.</p>"});
}

TEST(Pages, AnItemShowsItsTextsAsTextAndItsTuneAndLinks) {
    const std::string page = itemPage(frame("SONG", true), kItem);
    // The empty string among the texts ends one paragraph and begins the next, while lines within
    // a paragraph are joined by <br>. The tune line comes first in the texts, yet the first
    // paragraph starts with the words after it.
    expectHolds(page, {"<h1 class=\"title\">Silent &lt;Night&gt; &amp; &#39;Day&#39;</h1>",
                       "<p class=\"subject\">CHRISTMAS &quot;EVE&quot;</p>", "<ul class=\"alternates\"",
                       "<li>JOY &amp; PEACE</li>", "<li>&lt;B&gt;BOLD&lt;/B&gt;</li>", "<ul class=\"references\"",
                       "<li>LUKE 2:7-14</li>", "<div class=\"text\">",
                       "<p>Silent night, &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;<br>\nAll is calm &amp; bright</p>",
                       "<p>Holy infant&#39;s night</p>", "<audio controls", "src=\"/items/1.151/tune.wav?group=SONG\"",
                       "href=\"/items/1.151/print?group=SONG&amp;as=cards\"", "href=\"/items/1.151/print?group=SONG&amp;as=text\"",
                       "<a id=\"edit\" href=\"/items/1.151/edit?group=SONG\">",
                       "<a id=\"delete\" href=\"/items/1.151/delete?group=SONG\">"});
    EXPECT_EQ(count(page, "<script"), 0u);
    EXPECT_EQ(count(page, "T90 ML O3"), 0u);  // the tune is heard, not shown as text

    json plain = kItem;
    // A single string in braces becomes an array of one element, the shape that text has in an
    // item. Nothing else in the copy changes, so the different answers of hasTune below come from
    // the texts alone.
    plain["text"] = {"Words only"};
    const std::string readOnly = itemPage(frame("SONG", false), plain);
    EXPECT_EQ(count(readOnly, "<audio"), 0u);
    // Prose may run on where the screen is narrow; a song's lines stay its lines.
    EXPECT_NE(readOnly.find("<p class=\"prose\">Words only</p>"), std::string::npos);
    EXPECT_EQ(count(page, "class=\"prose\""), 0u);
    // The same item on a server that isn't writable loses both links, which the page above has.
    EXPECT_EQ(count(readOnly, "id=\"edit\"") + count(readOnly, "id=\"delete\""), 0u);
    EXPECT_TRUE(hasTune(kItem));
    EXPECT_FALSE(hasTune(plain));
}

TEST(Pages, EachReferenceIsFollowedByItsTextOrWhyItHasNone) {
    json item = kItem;
    // An entry holds either verses or an empty list with a problem, and both forms end up in the
    // dd after the reference. The texts hold markup characters because they have to be escaped
    // like the item's own. Luke's two verses share chapter 2, so their numbers stand without it.
    item["verses"] = json::parse(R"([
      {"reference": "LUKE 2:7-14", "verses": [{"chapter": 2, "verse": 7, "text": "And she brought <forth>"},
                                              {"chapter": 2, "verse": 8, "text": "& there were shepherds"}]},
      {"reference": "ISAIAH 9:6", "verses": [], "problem": "There is no verse 6 in <ISAIAH> 9."}
    ])");
    const std::string page = itemPage(frame("SONG", false), item);
    expectHolds(page, {"<dt class=\"reference\">LUKE 2:7-14</dt>\n<dd><p class=\"verse\"><sup>7</sup> And she brought "
                       "&lt;forth&gt;</p><p class=\"verse\"><sup>8</sup> &amp; there were shepherds</p></dd>",
                       "<dt class=\"reference\">ISAIAH 9:6</dt>\n<dd><p class=\"verses-problem\">There is no verse 6 in "
                       "&lt;ISAIAH&gt; 9.</p></dd>"});
    // Verses of two chapters are numbered with their chapter.
    item["verses"] = json::parse(R"([{"reference": "GENESIS 1:31-2:1", "verses": [
        {"chapter": 1, "verse": 31, "text": "very good"}, {"chapter": 2, "verse": 1, "text": "finished"}]}])");
    expectHolds(itemPage(frame("SONG", false), item), {"<sup>1:31</sup> very good", "<sup>2:1</sup> finished"});
    // Without a Bible the reason is said once, and the references are still listed.
    item.erase("verses");
    item["versesProblem"] = "The King James text is not installed: apt-get install sword-text-kjv";
    const std::string without = itemPage(frame("SONG", false), item);
    EXPECT_EQ(count(without, "The King James text is not installed"), 1u);
    expectHolds(without, {"<li>LUKE 2:7-14</li>"});
    // The dt entries belong to items that carry verses. Without them the references go back to
    // being plain list entries.
    EXPECT_EQ(count(without, "<dt"), 0u);
}

TEST(Pages, ThePrintViewsAreCardsOfTheSearchProgramsLayoutOrText) {
    json item = kItem;
    std::vector<std::string> text;
    for (int i = 1; i <= 40; ++i) text.push_back("Line " + std::to_string(i) + " of a long <text> & more");
    item["text"] = text;
    const std::string cards = printPage(frame("SONG", false), item, PrintAs::Cards, 60);
    const std::size_t n = count(cards, "<section class=\"card\">");
    EXPECT_GE(n, 3u);  // 40 lines and a title on cards of 15 lines each
    // Cards after the first repeat the subject with "(Cont.)", so three cards would hold it twice.
    // With no card at all, n - 1 would wrap round to a huge number and the check would still fail.
    EXPECT_EQ(count(cards, "CHRISTMAS &quot;EVE&quot; (Cont.)"), n - 1);
    expectHolds(cards, {"<body class=\"print print-cards\">", "<span class=\"group\">SONG</span>",
                        "Line 40 of a long &lt;text&gt; &amp; more",
                        "href=\"/items/1.151?group=SONG\""});
    EXPECT_EQ(count(cards, "<script"), 0u);

    const std::string plain = printPage(frame("SONG", false), kItem, PrintAs::Text, 60);
    expectHolds(plain, {"<body class=\"print print-text\">", "<h1 class=\"title\">Silent &lt;Night&gt; &amp; &#39;Day&#39;</h1>",
                        "Silent night, &lt;script&gt;", "Also under: JOY &amp; PEACE; &lt;B&gt;BOLD&lt;/B&gt;",
                        "Scripture: LUKE 2:7-14; ISAIAH 9:6"});
    EXPECT_EQ(count(plain, "<script"), 0u);
    EXPECT_EQ(count(plain, "T90 ML"), 0u);
}

TEST(Pages, TheItemFormsCarryTheTokenAndTheirFieldsLabelled) {
    // The lists are joined by line ends, with none after the last entry. The form holds the raw
    // text; the escaping happens when the page is made, as the expected pieces below show.
    const ItemForm form = itemFormFrom(kItem);
    EXPECT_EQ(form.alternates, "JOY & PEACE\n<B>BOLD</B>");
    // A token drawn by the guard has only hex digits. The quote in this one checks that the hidden
    // field is escaped like the others.
    const std::string edit = itemFormPage(frame("SONG", true), "1.151", form, "tok\"en");
    // An HTML parser drops a line end that directly follows the opening textarea tag, so the page
    // writes one of its own there. Without it, a text that begins with an empty line would lose
    // that line each time the form is opened and saved.
    expectHolds(edit, {"method=\"post\" action=\"/items/1.151/edit?group=SONG\"",
                       "<input type=\"hidden\" name=\"csrf\" value=\"tok&quot;en\">", "<button id=\"save\" type=\"submit\">",
                       "name=\"subject\" value=\"CHRISTMAS &quot;EVE&quot;\"",
                       "name=\"title\" value=\"Silent &lt;Night&gt; &amp; &#39;Day&#39;\"",
                       "<textarea id=\"alternates\" name=\"alternates\"", ">\nJOY &amp; PEACE\n&lt;B&gt;BOLD&lt;/B&gt;</textarea>",
                       "<textarea id=\"references\" name=\"references\"", "<textarea id=\"text\" name=\"text\"",
                       "&lt;script&gt;alert"});
    expectLabelled(edit, {"subject", "alternates", "references", "title", "text"});
    EXPECT_EQ(count(edit, "<script"), 0u);

    // With an empty id the same form posts to /new instead of to the edit address of an item.
    const std::string adding = itemFormPage(frame("SONG", true), "", ItemForm{}, "t");
    expectHolds(adding, {"method=\"post\" action=\"/new?group=SONG\"", "<button id=\"save\" type=\"submit\">"});

    const std::string ask = deletePage(frame("SONG", true), kItem, "t");
    expectHolds(ask, {"method=\"post\" action=\"/items/1.151/delete?group=SONG\"", "<input type=\"hidden\" name=\"csrf\" value=\"t\">",
                      "Delete \"Silent &lt;Night&gt; &amp; &#39;Day&#39;\"", "<button id=\"confirm-delete\" type=\"submit\">"});
}

TEST(Pages, TheFormsFieldsBecomeTheItemJsonTheWritesTake) {
    ItemForm f;
    f.subject = "  Grace ";
    f.title = "Amazing Grace";
    // Browsers send the line ends of a textarea as CR LF, hence the form used here. Entries of
    // this list are trimmed and blank lines dropped, so these lines give just two alternates. The
    // subject is trimmed as well.
    f.alternates = "Conversion\r\n\r\n  Salvation  \r\n";
    f.references = "Eph 2:8\r\nLuke 15:24";
    // In the text, blank lines and leading spaces carry layout: the empty line after "Amazing
    // grace!" and the indent of "  How sweet" both stay. The two empty lines at the end are
    // removed.
    f.text = "~T100 MN O3 D4\r\nAmazing grace!\r\n\r\n  How sweet\r\n\r\n\r\n";
    const json j = itemJsonFrom(f);
    EXPECT_EQ(j, json::parse(R"({"subject": "Grace", "title": "Amazing Grace",
        "alternates": ["Conversion", "Salvation"], "references": ["Eph 2:8", "Luke 15:24"],
        "text": ["~T100 MN O3 D4", "Amazing grace!", "", "  How sweet"]})"));
    // What the item answer gives comes back unchanged through the form.
    json back = itemJsonFrom(itemFormFrom(kItem));
    // itemJsonFrom writes these five keys and no others, so the item's id, record and floppy are
    // not part of the round trip.
    for (const char* k : {"subject", "title", "alternates", "references", "text"}) EXPECT_EQ(back[k], kItem[k]) << k;
}

}  // namespace
}  // namespace lume::web
