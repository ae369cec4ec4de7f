// An item's page and its print views.
#include "lib/print_layout.h"
#include "lib/tune_lines.h"
#include "platform/cp437.h"
#include "web/html.h"
#include "web/pages.h"

namespace lume::web {
using nlohmann::json;
namespace {

// isTuneLine is given the line in code page 437 while the JSON holds UTF-8. The converted copy
// serves the test alone; callers go on with the UTF-8 line.
bool musicLine(const std::string& utf8) { return isTuneLine(utf8ToCp437(utf8)); }

// An empty line counts as blank too, since nothing is found in it. A tab does not, unlike in the
// trimming of the item form.
bool blankLine(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The text lines, music lines left out: lines one after another in a paragraph, a blank line
// between paragraphs. The lines of prose were cut at the group's text width: marked "prose",
// a narrow screen lets them run on (style.css) rather than break each one twice. A song's
// lines are its verses' lines and stay as they are.
std::string textHtml(const std::vector<std::string>& lines, bool prose) {
    std::string h, para;
    // Ends the paragraph being gathered and does nothing when there is none, so several blank
    // lines in a row, or blank lines at the start, make no empty paragraphs.
    auto close = [&] {
        if (!para.empty()) h += std::string(prose ? "<p class=\"prose\">" : "<p>") + para + "</p>\n";
        para.clear();
    };
    for (const std::string& l : lines) {
        // Music lines are passed over before the test for blank lines, so they do not end a
        // paragraph: "a", a music line and "b" become one paragraph of "a" and "b".
        if (musicLine(l)) continue;
        if (blankLine(l)) {
            close();
            continue;
        }
        if (!para.empty()) para += "<br>\n";
        para += escape(l);
    }
    // The last paragraph usually has no blank line after it; without this call it would be lost.
    close();
    return h;
}

// cls is the list's class and also the stem of the heading's id, so each list on a page needs its
// own. Label and cls are not escaped and must be constants; the items are.
std::string listHtml(const char* cls, const char* label, const std::vector<std::string>& items) {
    std::string h = "<section class=\"key-list\"><h2 id=\"" + std::string(cls) + "-heading\">" + label +
                    "</h2>\n<ul class=\"" + cls + "\" aria-labelledby=\"" + cls + "-heading\">\n";
    for (const std::string& s : items) h += "<li>" + escape(s) + "</li>\n";
    if (items.empty()) h += "<li class=\"none\">none</li>\n";
    return h + "</ul></section>\n";
}

// The text of each reference, under it: a verse a paragraph, numbered (chapter:verse when the
// reference runs over more than one chapter). What has no text says why.
std::string scriptureHtml(const json& item) {
    std::string h;
    // A problem with the verses as a whole takes the place of the section: its message is shown
    // and any verses in the item are not looked at.
    if (const std::string missing = jsonText(item, "versesProblem"); !missing.empty())
        return "<section class=\"scripture\"><h2>The scripture</h2>\n<p class=\"verses-problem\">" + escape(missing) +
               "</p></section>\n";
    const auto found = item.find("verses");
    // An item without verses gets no section at all, not an empty heading.
    if (found == item.end() || !found->is_array() || found->empty()) return h;
    h = "<section class=\"scripture\" aria-labelledby=\"scripture-heading\"><h2 id=\"scripture-heading\">The "
        "scripture</h2>\n<dl class=\"verses\">\n";
    for (const json& r : *found) {
        if (!r.is_object()) continue;
        h += "<dt class=\"reference\">" + escape(jsonText(r, "reference")) + "</dt>\n<dd>";
        const auto verses = r.find("verses");
        // Becomes true as soon as two neighbouring verses differ in chapter; the -1 below stands
        // for "no verse seen yet". This takes a pass of its own because the first number already
        // depends on it: 5:47, 5:48 and 6:1 are all numbered with their chapter, while 5:47 and
        // 5:48 alone become 47 and 48.
        bool chapters = false;
        int chapter = -1;
        if (verses != r.end() && verses->is_array()) {
            for (const json& v : *verses) {
                const int c = v.value("chapter", 0);
                if (chapter >= 0 && c != chapter) chapters = true;
                chapter = c;
            }
            for (const json& v : *verses) {
                if (!v.is_object()) continue;
                const std::string number = (chapters ? std::to_string(v.value("chapter", 0)) + ":" : std::string()) +
                                           std::to_string(v.value("verse", 0));
                h += "<p class=\"verse\"><sup>" + number + "</sup> " + escape(jsonText(v, "text")) + "</p>";
            }
        }
        // Stands outside the test for verses, so a reference can show its problem with no verses,
        // or below those that were found.
        if (const std::string problem = jsonText(r, "problem"); !problem.empty())
            h += "<p class=\"verses-problem\">" + escape(problem) + "</p>";
        h += "</dd>\n";
    }
    return h + "</dl></section>\n";
}

}  // namespace

// Stops at the first music line. itemPage asks this twice: for the player, and to keep a song's
// lines from being marked as prose.
bool hasTune(const json& item) {
    for (const std::string& l : jsonTexts(item, "text"))
        if (musicLine(l)) return true;
    return false;
}

std::string itemPage(const Frame& frame, const json& item) {
    const std::string id = jsonText(item, "id");
    const std::string& group = frame.group.group;
    std::string h = "<article class=\"item\">\n<h1 class=\"title\">" + escape(jsonText(item, "title")) + "</h1>\n";
    h += "<p class=\"subject\">" + escape(jsonText(item, "subject")) + "</p>\n";
    h += "<p class=\"item-id\">Item <span class=\"id\">" + escape(id) + "</span> in " + escape(group) + "</p>\n";
    // The message does not end the page: whatever the answer does hold is still shown below it.
    if (const std::string problem = jsonText(item, "problem"); !problem.empty())
        h += errorHtml("Part of this item could not be read: " + problem);
    h += "<div class=\"keys\">\n" + listHtml("alternates", "Also under", jsonTexts(item, "alternates")) +
         listHtml("references", "Scripture", jsonTexts(item, "references")) + "</div>\n";
    const std::vector<std::string> lines = jsonTexts(item, "text");
    if (hasTune(item)) {
        // With preload "none" the browser is asked not to fetch the WAV until it is played. The
        // link inside is shown only by browsers that do not know the audio element.
        h += "<figure class=\"tune\"><figcaption id=\"tune-label\">The tune</figcaption>\n<audio controls "
             "preload=\"none\" aria-labelledby=\"tune-label\" src=\"" +
             escape(itemUrl(id, group, "tune.wav")) + "\"><a" + href(itemUrl(id, group, "tune.wav")) +
             ">The tune as a WAV file</a></audio></figure>\n";
    }
    // An item with a tune is taken for a song, so its lines are not marked as prose and stay as
    // they were cut.
    h += "<div class=\"text\">\n" + textHtml(lines, !hasTune(item)) + "</div>\n" + scriptureHtml(item) + "</article>\n";
    h += "<nav class=\"item-actions\" aria-label=\"This item\"><ul>\n";
    h += "<li><a id=\"print-cards\"" + href(itemUrl(id, group, "print", {{"as", "cards"}})) + ">Print as 3x5 cards</a></li>\n";
    h += "<li><a id=\"print-text\"" + href(itemUrl(id, group, "print", {{"as", "text"}})) + ">Print as text</a></li>\n";
    // This only hides the links. Whether a write is let through is decided again by the request
    // guard when the form is posted.
    if (frame.writable) {
        h += "<li><a id=\"edit\"" + href(itemUrl(id, group, "edit")) + ">Change this item</a></li>\n";
        h += "<li><a id=\"delete\"" + href(itemUrl(id, group, "delete")) + ">Delete this item</a></li>\n";
    }
    h += "</ul></nav>\n";
    return pageHtml(frame, h);
}

std::string printPage(const Frame& frame, const json& item, PrintAs as, int printWidth) {
    const std::string id = jsonText(item, "id"), title = jsonText(item, "title"), subject = jsonText(item, "subject");
    const std::string& group = frame.group.group;
    const std::vector<std::string> lines = jsonTexts(item, "text");
    // The frame belongs to the caller and is const, so the body class is set on a copy. That copy,
    // not the frame passed in, must go to pageHtml at the end, or the page loses its print
    // classes.
    Frame f = frame;
    f.bodyClass = as == PrintAs::Cards ? "print print-cards" : "print print-text";
    std::string h = "<nav class=\"screen-only\" aria-label=\"Print view\"><a" + href(itemUrl(id, group)) +
                    ">Back to the item</a> <span>Print this page with your browser (Ctrl+P).</span></nav>\n";
    if (as == PrintAs::Cards) {
        // The cards as the search program prints them: the title and the text (without the
        // tune), in the code page the layout counts its columns in.
        PrintLayout layout;
        layout.width = printWidth;
        layout.subject = utf8ToCp437(subject);
        // The title is the first of the texts and the subject goes in through the layout. All of
        // them are converted first: in code page 437 a character is one byte, in UTF-8 an accented
        // letter takes several and would upset the count of columns.
        std::vector<Str> texts{utf8ToCp437(title)};
        for (const std::string& l : lines)
            if (!musicLine(l)) texts.push_back(utf8ToCp437(l));
        const std::vector<Str> out = layOutRecord(layout, texts);
        h += "<div class=\"cards\">\n";
        // Each step takes the next kCardLines lines as one card, and the last card may be shorter:
        // one line more than two full cards makes a third card with a single line.
        for (std::size_t at = 0; at < out.size(); at += kCardLines) {
            h += "<section class=\"card\"><pre>";
            // The laid out lines are turned back into UTF-8 before they are escaped, since the
            // page is made of UTF-8 text.
            for (std::size_t i = at; i < out.size() && i < at + kCardLines; ++i) h += escape(cp437ToUtf8(out[i])) + "\n";
            h += "</pre></section>\n";
        }
        h += "</div>\n";
    } else {
        // Nothing is marked as prose here, so the lines break on paper where the item breaks them.
        h += "<article class=\"item\">\n<p class=\"subject\">" + escape(subject) + "</p>\n<h1 class=\"title\">" +
             escape(title) + "</h1>\n<div class=\"text\">\n" + textHtml(lines, false) + "</div>\n";
        // Gathers one line of keys, parted by "; ", so "A" and "B" give "A; B". Unlike the lists
        // on the item's page, an empty one prints nothing, not even "none".
        std::string keys;
        for (const std::string& a : jsonTexts(item, "alternates")) keys += (keys.empty() ? "" : "; ") + escape(a);
        if (!keys.empty()) h += "<p class=\"alternates\">Also under: " + keys + "</p>\n";
        // The same string is used for both lists; without clearing it the references would begin
        // with the alternate subjects.
        keys.clear();
        for (const std::string& r : jsonTexts(item, "references")) keys += (keys.empty() ? "" : "; ") + escape(r);
        if (!keys.empty()) h += "<p class=\"references\">Scripture: " + keys + "</p>\n";
        h += "</article>\n";
    }
    return pageHtml(f, h);
}

}  // namespace lume::web
