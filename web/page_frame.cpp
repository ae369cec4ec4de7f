/*
 * Turns the API's JSON into plain values and wraps a page's markup in the shared HTML document.
 * The JSON readers answer a missing or mistyped value with an empty or zero one instead of
 * throwing, so a page can still be built from a partial answer. groupSummaries makes the list that
 * findGroup searches, and the group found travels in the Frame to pageHtml, which writes the
 * header from it. Nothing is kept between calls.
 */
#include "web/page_frame.h"

#include <algorithm>

#include "web/html.h"

namespace lume::web {
using nlohmann::json;

std::string jsonText(const json& j, const char* key) {
    if (!j.is_object()) return {};
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> jsonTexts(const json& j, const char* key) {
    std::vector<std::string> out;
    if (!j.is_object()) return out;
    const auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const json& e : *it)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

namespace {

// A number stored as a fraction counts as missing: 3 gives 3, but 3.0 gives 0.
long jsonNumber(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<long>() : 0;
}

std::string plural(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<GroupSummary> groupSummaries(const json& groups) {
    std::vector<GroupSummary> out;
    if (!groups.is_array()) return out;
    for (const json& g : groups) {
        if (!g.is_object()) continue;
        // The last value sets `listed`: a summary read from the list carries it, while the one
        // findGroup makes up does not.
        GroupSummary s{jsonText(g, "group"), jsonText(g, "name"), jsonNumber(g, "items"), jsonNumber(g, "entries"), true};
        if (!s.group.empty()) out.push_back(std::move(s));
    }
    return out;
}

GroupSummary findGroup(const std::vector<GroupSummary>& groups, const std::string& group) {
    auto same = [](const std::string& a, const std::string& b) {
        // The sizes are compared first because std::equal takes its length from `a` alone and
        // would read past the end of a shorter `b`.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
                   return up(x) == up(y);
               });
    };
    for (const GroupSummary& g : groups)
        if (same(g.group, group)) return g;
    // The name stays as it was asked for, with `listed` false, so pageHtml shows it without
    // counts.
    GroupSummary none;
    none.group = group;
    return none;
}

std::string errorHtml(std::string_view message) {
    // A message naming several faults gives one a line.
    std::string lines;
    // Empty lines are dropped: "a\n\nb" (size 4) takes "a" from 0 to 1, skips the empty piece at
    // 2, takes "b" from 3 to 4 and ends with `from` at 5, giving two lines with one break. Each
    // piece is escaped before the break is added, so the break stays markup.
    for (std::size_t from = 0; from <= message.size();) {
        std::size_t end = message.find('\n', from);
        if (end == std::string_view::npos) end = message.size();
        if (end > from) lines += (lines.empty() ? "" : "<br>\n") + escape(message.substr(from, end - from));
        from = end + 1;
    }
    return "<p class=\"error\" role=\"alert\">" + lines + "</p>\n";
}

// The Frame's texts are escaped here, but `content` goes in as it is: the caller must have escaped
// any data inside it.
std::string pageHtml(const Frame& f, std::string_view content) {
    const std::string& g = f.group.group;
    std::string h;
    h.reserve(content.size() + 2048);
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    h += escape(f.title.empty() ? "Lumenbrook" : f.title + " - Lumenbrook");
    h += "</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n<link rel=\"icon\" href=\"/icon.svg\" type=\"image/svg+xml\">\n";
    if (f.suggestions) h += "<script src=\"/pages.js\" defer></script>\n";
    h += "</head>\n<body" + (f.bodyClass.empty() ? std::string() : " class=\"" + escape(f.bodyClass) + "\"") +
         ">\n<a class=\"skip\" href=\"#content\">Skip to the content</a>\n<header class=\"site\">\n";
    h += "<p class=\"brand\"><a" + href(url("/", {{"group", g}})) + ">Lumenbrook</a></p>\n";
    if (!g.empty()) {
        h += "<p class=\"group-info\"><span class=\"group\">" + escape(g) + "</span>";
        if (!f.group.name.empty()) h += " <span class=\"group-name\">" + escape(f.group.name) + "</span>";
        // Without this test an unlisted group would be shown as having 0 items and 0 index
        // entries.
        if (f.group.listed)
            h += " <span class=\"group-counts\">" + plural(f.group.items, "item", "items") + ", " +
                 plural(f.group.entries, "index entry", "index entries") + "</span>";
        h += "</p>\n";
    }
    h += "<nav aria-label=\"Pages\"><ul>\n<li><a" + href(url("/", {{"group", g}})) + ">Search</a></li>\n";
    if (f.writable) h += "<li><a id=\"new-item\"" + href(url("/new", {{"group", g}})) + ">New item</a></li>\n";
    h += "</ul></nav>\n</header>\n<main id=\"content\">\n";
    if (!f.notice.empty()) h += "<p class=\"notice\" role=\"status\">" + escape(f.notice) + "</p>\n";
    // Passed unescaped, since errorHtml escapes it; doing so here too would show the entities as
    // text.
    if (!f.error.empty()) h += errorHtml(f.error);
    h += content;
    h += "</main>\n</body>\n</html>\n";
    return h;
}

}  // namespace lume::web
