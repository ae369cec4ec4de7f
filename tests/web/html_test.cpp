/*
 * Checks, mostly through tables of input and expected output, how text is made fit for pages,
 * addresses and search marks, and how a query is read back. Two layers of escaping meet here:
 * values are percent-encoded into an address first, and the finished address is HTML-escaped when
 * it becomes an attribute. The last test closes the loop by decoding what percentEncode wrote.
 */
#include <gtest/gtest.h>

#include "web/html.h"

namespace lume::web {
namespace {

TEST(PageEscape, EveryMarkupCharacterBecomesAnEntity) {
    // An ampersand is escaped even where it already starts an entity, so escaping twice shows:
    // "&amp;" becomes "&amp;amp;". The literals are split before "de" because d and e are hex
    // digits and would be read into the \xA4 escape.
    const struct {
        std::string text, html;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"Faith & works", "Faith &amp; works"},
        {"&amp; stays text", "&amp;amp; stays text"},
        {"say \"amen\"", "say &quot;amen&quot;"},
        {"God's love", "God&#39;s love"},
        {"\" onmouseover='x'", "&quot; onmouseover=&#39;x&#39;"},
        {"Gn\xC3\xA4" "de \xE2\x99\xAB", "Gn\xC3\xA4" "de \xE2\x99\xAB"},  // other UTF-8 as it is
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escape(c.text), c.html) << c.text;
}

TEST(PageLinks, ValuesArePercentEncodedAndTheLinkEscaped) {
    const struct {
        std::string value, encoded;
    } cases[] = {
        {"Matt. 18:22", "Matt.%2018%3A22"},
        {"a&b=c", "a%26b%3Dc"},
        {"1.151", "1.151"},
        {"\"><script>", "%22%3E%3Cscript%3E"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"x/../y?z#", "x%2F..%2Fy%3Fz%23"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.value), c.encoded) << c.value;

    // An empty value drops its parameter, and a blank is written as %20.
    EXPECT_EQ(url("/search", {{"group", "XR"}, {"subject", ""}, {"ref", "Ps 23"}, {"new", "1"}}),
              "/search?group=XR&ref=Ps%2023&new=1");
    EXPECT_EQ(itemUrl("1.2", "SONG", "print", {{"as", "cards"}}), "/items/1.2/print?group=SONG&as=cards");
    // The slash in the id must become %2F, or "1/2" would read as two path segments.
    EXPECT_EQ(itemUrl("1/2", "S&G"), "/items/1%2F2?group=S%26G");
    EXPECT_EQ(href("/search?group=XR&word=a"), " href=\"/search?group=XR&amp;word=a\"");
}

TEST(PageHighlight, TheWordIsMarkedAsTheSearchComparesIt) {
    // Matches are sought in the raw text and each piece is escaped afterwards; on escaped text,
    // "&" would mark only the first character of "&amp;". Blanks around the word steer the match
    // but stay outside the mark.
    const struct {
        std::string text, word, html;
    } cases[] = {
        {"Amazing Grace", "grace", "Amazing <mark>Grace</mark>"},
        {"GRACE upon grace", "Grace", "<mark>GRACE</mark> upon <mark>grace</mark>"},
        {"The Lighthouse Keeper's Log", "LIGHT", "The <mark>Light</mark>house Keeper&#39;s Log"},
        {"No word here", "grace", "No word here"},
        {"anything", "", "anything"},
        {"anything", "   ", "anything"},
        // Text and word are escaped; the marks are the only markup.
        {"<b>bold & love</b>", "love", "&lt;b&gt;bold &amp; <mark>love</mark>&lt;/b&gt;"},
        {"a <script> tag", "<script>", "a <mark>&lt;script&gt;</mark> tag"},
        {"Tom & Jerry", "&", "Tom <mark>&amp;</mark> Jerry"},
        // Only the ASCII letters change case, as in the search: the other letters of the code page
        // match only as they are.
        {"\xC3\xA9l\xC3\xA8ve \xC3\x89L\xC3\x88VE", "\xC3\xA9l\xC3\xA8ve", "<mark>\xC3\xA9l\xC3\xA8ve</mark> \xC3\x89L\xC3\x88VE"},
        {"Caf\xC3\xA9 cafe", "CAF\xC3\xA9", "<mark>Caf\xC3\xA9</mark> cafe"},
        // The marks do not overlap.
        {"aaaa", "aa", "<mark>aa</mark><mark>aa</mark>"},
        // A word typed with a blank after it marks only where the text has one (or ends) there.
        {"love lovely love", "love ", "<mark>love</mark> lovely <mark>love</mark>"},
        {"beloved love", " love", "beloved <mark>love</mark>"},
    };
    for (const auto& c : cases) EXPECT_EQ(highlight(c.text, c.word), c.html) << c.text << " / " << c.word;
}

}  // namespace
}  // namespace lume::web

namespace lume::web {
namespace {

TEST(PageQuery, AQueryIsReadAsABrowserSendsAForm) {
    // A plus sign turns into a blank before the percent codes are read, so %2B survives as a real
    // plus. Of repeated names the first wins, and a name must match whole.
    const struct {
        std::string target, name, value;
    } cases[] = {
        {"/search?group=XR&ref=Matt.+18%3A22", "ref", "Matt. 18:22"},
        {"/search?group=XR&ref=Matt.+18%3A22", "group", "XR"},
        {"/search?ref=a%2Bb", "ref", "a+b"},
        {"/search?word=caf%C3%A9", "word", "caf\xC3\xA9"},
        {"/search?word=100%&x=1", "word", "100%"},  // a stray % stays
        {"/search?word=%4", "word", "%4"},
        {"/search?new&word=x", "new", ""},
        {"/search?subject=a&subject=b", "subject", "a"},
        {"/search?subjects=a", "subject", ""},
        {"/search", "subject", ""},
        {"/search?x=1#word=y", "word", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(queryValue(c.target, c.name), c.value) << c.target << " " << c.name;
    EXPECT_EQ(formDecode(percentEncode("Matt. 18:22 & <more>")), "Matt. 18:22 & <more>");
}

}  // namespace
}  // namespace lume::web
