// The forms that add, change and delete an item.
#include "web/html.h"
#include "web/pages.h"

namespace lume::web {
using nlohmann::json;
namespace {

// The line feed goes before each line but the first, so none is left at the end: "a" and "b" give
// "a\nb". An empty list and a list of one empty line both give an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? "\n" : "") + lines[i];
    return s;
}

// The lines of a field as a browser sends it (CR LF between lines), each without its
// carriage return.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    // The test is <= so that what follows the last line feed counts as a line even when it is
    // empty: "a\n" gives "a" and "", and an empty text gives one empty line. Without a further
    // line feed, end is the size, from becomes size + 1 and the loop ends.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(from, end - from);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
        from = end + 1;
    }
    return lines;
}

// Takes blanks and tabs off both ends. A string of nothing else is answered first, since substr
// would throw on npos.
std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Order and duplicates are kept. An empty field, which splitLines turns into one empty line, gives
// an empty list here.
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : splitLines(text))
        if (std::string t = trimmed(l); !t.empty()) out.push_back(std::move(t));
    return out;
}

// The name csrf is the one RequestGuard::checkWrite reads the token from: rename both together, or
// every form is refused.
std::string hidden(const std::string& csrf) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + escape(csrf) + "\">\n";
}

// The id also serves as the field's name and as the stem of the hint's id, which ties the hint to
// the input. Only the value is escaped: label and hint go in as they are, so they must be
// constants that are already valid HTML.
std::string textField(const char* id, const char* label, const std::string& value, const char* hint,
                      bool required) {
    return "<div class=\"field\"><label for=\"" + std::string(id) + "\">" + label + "</label><span class=\"hint\" id=\"" +
           id + "-hint\">" + hint + "</span><input type=\"text\" id=\"" + id + "\" name=\"" + id + "\" value=\"" +
           escape(value) + "\" aria-describedby=\"" + id + "-hint\"" + (required ? " required" : "") + "></div>\n";
}

// Takes its id, label and hint as textField does. The rows set the height shown and do not limit
// how many lines may be typed.
std::string areaField(const char* id, const char* label, const std::string& value, const char* hint, int rows) {
    // A line feed right after the start tag would be dropped by the browser: one is put there
    // so that a value beginning with an empty line keeps it.
    return "<div class=\"field\"><label for=\"" + std::string(id) + "\">" + label + "</label><span class=\"hint\" id=\"" +
           id + "-hint\">" + hint + "</span><textarea id=\"" + id + "\" name=\"" + id + "\" rows=\"" +
           std::to_string(rows) + "\" aria-describedby=\"" + id + "-hint\">\n" + escape(value) + "</textarea></div>\n";
}

}  // namespace

ItemForm itemFormFrom(const json& item) {
    // The values are matched to ItemForm's members by position. All five are strings, so a changed
    // order here or in the struct would still compile and put texts in the wrong fields.
    return {jsonText(item, "subject"), jsonText(item, "title"), joinLines(jsonTexts(item, "alternates")),
            joinLines(jsonTexts(item, "references")), joinLines(jsonTexts(item, "text"))};
}

json itemJsonFrom(const ItemForm& f) {
    // Text lines keep their indentation and the blank lines among them, which part the paragraphs;
    // only blank lines at the end go. "a\n\n b\n \n" gives "a", "" and " b". A text of blank lines
    // alone ends as an empty array.
    std::vector<std::string> text = splitLines(f.text);
    while (!text.empty() && trimmed(text.back()).empty()) text.pop_back();
    return {{"subject", trimmed(f.subject)},
            {"title", trimmed(f.title)},
            {"alternates", nonEmptyLines(f.alternates)},
            {"references", nonEmptyLines(f.references)},
            {"text", text}};
}

std::string itemFormPage(const Frame& frame, const std::string& id, const ItemForm& f, const std::string& csrf) {
    const std::string& group = frame.group.group;
    // The empty id is the only sign of adding. It picks the heading, the address the form is
    // posted to and the page Cancel leads to: the group's start page for a new item, the item's
    // own page for a change.
    const bool adding = id.empty();
    const std::string action = adding ? url("/new", {{"group", group}}) : itemUrl(id, group, "edit");
    std::string h = adding ? "<h1>New item</h1>\n" : "<h1>Change item " + escape(id) + "</h1>\n";
    h += "<form id=\"item-form\" class=\"item-form\" method=\"post\" action=\"" + escape(action) + "\">\n" + hidden(csrf);
    // "required" is a check in the browser only. itemJsonFrom trims the subject and the title but
    // does not turn empty ones away.
    h += textField("subject", "Subject", f.subject, "the main subject the item is filed under", true);
    h += areaField("alternates", "Other subjects", f.alternates, "one a line", 4);
    h += areaField("references", "Scripture references", f.references, "one a line, as you write them: Matt. 18:22",
                   4);
    h += textField("title", "Title", f.title, "the item's title", true);
    h += areaField("text", "Text", f.text,
                   "the lines of the item; a blank line between paragraphs; a tune in lines beginning with ~ "
                   "right after the title",
                   14);
    h += "<div class=\"actions\"><button id=\"save\" type=\"submit\">Save</button> <a" +
         href(adding ? url("/", {{"group", group}}) : itemUrl(id, group)) + ">Cancel</a></div>\n</form>\n";
    return pageHtml(frame, h);
}

// Showing this page deletes nothing: the item goes only when the form is posted with its token.
// "Keep it" is a plain link back to the item.
std::string deletePage(const Frame& frame, const json& item, const std::string& csrf) {
    const std::string id = jsonText(item, "id");
    const std::string& group = frame.group.group;
    std::string h = "<h1>Delete an item</h1>\n<form id=\"delete-form\" method=\"post\" action=\"" +
                    escape(itemUrl(id, group, "delete")) + "\">\n" + hidden(csrf);
    h += "<p class=\"question\">Delete \"" + escape(jsonText(item, "title")) + "\" (" + escape(jsonText(item, "subject")) +
         ", item " + escape(id) + ")? It is kept in the group's recycle file.</p>\n";
    h += "<div class=\"actions\"><button id=\"confirm-delete\" type=\"submit\">Delete</button> <a" +
         href(itemUrl(id, group)) + ">Keep it</a></div>\n</form>\n";
    return pageHtml(frame, h);
}

}  // namespace lume::web
