// The search form and the pages of hits.
#include <algorithm>

#include "web/html.h"
#include "web/pages.h"

namespace lume::web {
using nlohmann::json;
namespace {

// Leaves its div open for the caller to close, so that the subject field can put its datalist
// inside. extra goes into the tag as it is and must begin with a blank. Without a hint, both the
// hint and the attribute that points to it are left out.
std::string field(const char* id, const char* label, const std::string& value, const std::string& extra,
                  const char* hint = nullptr) {
    std::string h = "<div class=\"field\"><label for=\"" + std::string(id) + "\">" + label + "</label>";
    if (hint) h += "<span class=\"hint\" id=\"" + std::string(id) + "-hint\">" + hint + "</span>";
    h += "<input type=\"text\" id=\"" + std::string(id) + "\" name=\"" + id + "\" value=\"" + escape(value) + "\"" +
         extra;
    if (hint) h += " aria-describedby=\"" + std::string(id) + "-hint\"";
    return h + ">";
}

std::string searchForm(const std::vector<GroupSummary>& groups, const SearchForm& f) {
    // Sent with GET, so the whole search stands in the address and the paging links can repeat it.
    // The form has no page field: a new search starts again from the first page.
    std::string h = "<form id=\"search-form\" method=\"get\" action=\"/search\" role=\"search\">\n";
    h += "<div class=\"field\"><label for=\"group\">File Group</label><select id=\"group\" name=\"group\">\n";
    bool listed = false;
    for (const GroupSummary& g : groups) {
        const bool selected = g.group == f.group;
        listed = listed || selected;
        h += "<option value=\"" + escape(g.group) + "\"" + (selected ? " selected" : "") + ">" + escape(g.group);
        if (!g.name.empty()) h += " - " + escape(g.name);
        h += " (" + std::to_string(g.items) + (g.items == 1 ? " item" : " items") + ")</option>\n";
    }
    // A group that was asked for but is not in the list gets an option of its own. Otherwise the
    // browser would select the first group listed, and the next search would quietly run in
    // another one.
    if (!listed && !f.group.empty())
        h += "<option value=\"" + escape(f.group) + "\" selected>" + escape(f.group) + "</option>\n";
    h += "</select></div>\n";
    h += field("subject", "Subject", f.subject, " list=\"subject-keys\" autocomplete=\"off\"",
               "a subject or its beginning") +
         "<datalist id=\"subject-keys\"></datalist></div>\n";
    h += field("ref", "Scripture reference", f.ref, " autocomplete=\"off\"", "as you write it: Matt. 18:22, Ps 23") +
         "</div>\n";
    h += field("word", "Word of the text", f.word, " maxlength=\"15\" autocomplete=\"off\"",
               "a word or phrase, up to 15 characters") +
         "</div>\n";
    // A browser sends nothing for an unchecked box and "1" for a checked one; searchQuery writes
    // the same "1" into the paging links.
    h += "<div class=\"field check\"><input type=\"checkbox\" id=\"new\" name=\"new\" value=\"1\"";
    if (f.newMode) h += " checked";
    h += "><label for=\"new\">New: each item once (unchecked, All: once for each key that matches)</label></div>\n";
    h += "<div class=\"actions\"><button id=\"search\" type=\"submit\">Search</button></div>\n</form>\n";
    return h;
}

// The names must stay those of the form's fields, so that a paging link is read just like a search
// sent from the form. The page is added only from 2 on, since SearchForm begins at 1.
QueryPairs searchQuery(const SearchForm& f, long page) {
    QueryPairs q{{"group", f.group}, {"subject", f.subject}, {"ref", f.ref}, {"word", f.word},
                 {"new", f.newMode ? "1" : ""}};
    if (page > 1) q.emplace_back("page", std::to_string(page));
    return q;
}

std::string hitHtml(const json& hit, const SearchForm& f) {
    // The hit gives only the id; the group in the link is the one searched, taken from the form.
    const std::string id = jsonText(hit, "id");
    std::string h = "<li class=\"hit\"><a class=\"title\"" + href(itemUrl(id, f.group)) + ">" +
                    highlight(jsonText(hit, "title"), f.word) + "</a>\n";
    h += "<span class=\"subject\">" + highlight(jsonText(hit, "subject"), f.word) + "</span>\n";
    std::string refs;
    for (const std::string& r : jsonTexts(hit, "references")) refs += (refs.empty() ? "" : "; ") + escape(r);
    h += "<span class=\"references\">" + refs + "</span>\n";
    const std::string matched = jsonText(hit, "matched");
    h += "<span class=\"matched\">";
    // The span around this is written even when the hit does not say what matched, so each hit has
    // the same parts in the same order.
    if (!matched.empty()) h += "found by <b>" + highlight(matched, f.word) + "</b>";
    h += "</span>\n<span class=\"id\">" + escape(id) + "</span></li>\n";
    return h;
}

}  // namespace

std::string homePage(const Frame& frame, const std::vector<GroupSummary>& groups, const SearchForm& form) {
    return pageHtml(frame, "<h1>Search the library</h1>\n" + searchForm(groups, form));
}

std::string searchPage(const Frame& frame, const std::vector<GroupSummary>& groups, const SearchForm& form,
                       const json& hits) {
    // An answer that is not an array counts as no hits, and the page then says that nothing was
    // found.
    const long total = hits.is_array() ? static_cast<long>(hits.size()) : 0;
    // Rounds up: 120 hits give (120 + 49) / 50 = 3 pages. No hits would give 0, so at least 1 is
    // taken; the clamp below needs an upper bound that is not under its lower one.
    const long pages = std::max(1L, (total + kHitsPerPage - 1) / kHitsPerPage);
    // A page number below 1 shows the first page and one past the end shows the last, so the loop
    // over the hits stays inside the array.
    const long page = std::clamp(form.page, 1L, pages);
    // Counted from 0, with end one past the last hit shown. Page 3 of 120 hits has first 100 and
    // end min(120, 150) = 120, which the count line gives as "101 to 120".
    const long first = (page - 1) * kHitsPerPage, end = std::min(total, first + kHitsPerPage);

    std::string h = "<h1>Search the library</h1>\n" + searchForm(groups, form);
    h += "<section class=\"results\" aria-labelledby=\"results-heading\">\n<h2 id=\"results-heading\">Found</h2>\n";
    h += "<p class=\"count\">";
    if (total == 0)
        h += "Nothing found.";
    else if (total <= kHitsPerPage)
        h += std::to_string(total) + (total == 1 ? " hit." : " hits.");
    else
        h += std::to_string(total) + " hits, " + std::to_string(first + 1) + " to " + std::to_string(end) +
             " shown (page " + std::to_string(page) + " of " + std::to_string(pages) + ").";
    h += "</p>\n";
    if (total > 0) {
        // Lets the numbering run on over the pages: the second page begins at 51, not at 1 again.
        h += "<ol class=\"hits\" start=\"" + std::to_string(first + 1) + "\">\n";
        for (long i = first; i < end; ++i) h += hitHtml(hits[static_cast<std::size_t>(i)], form);
        h += "</ol>\n";
    }
    // Both links start from the clamped page, not from the number typed: asking for page 9 of 3
    // offers page 2 as the previous one and no next.
    if (pages > 1) {
        h += "<nav class=\"paging\" aria-label=\"Pages of hits\">";
        if (page > 1) h += "<a rel=\"prev\"" + href(url("/search", searchQuery(form, page - 1))) + ">Previous " + std::to_string(kHitsPerPage) + "</a> ";
        if (page < pages) h += "<a rel=\"next\"" + href(url("/search", searchQuery(form, page + 1))) + ">Next " + std::to_string(kHitsPerPage) + "</a>";
        h += "</nav>\n";
    }
    h += "</section>\n";
    return pageHtml(frame, h);
}

}  // namespace lume::web
