#include "web/page_routes.h"

#include <algorithm>
#include <charconv>

#include "lib/print_layout.h"
#include "lib/read/item_json.h"
#include "lib/read/typed_criteria.h"
#include "web/assets.h"
#include "web/html.h"
#include "web/pages.h"
#include "web/tune_wav.h"

namespace lume::web {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

constexpr const char* kHtml = "text/html; charset=utf-8";

// A value of the request's query. httplib leaves a "+" in a query as it is, but a browser
// sends a form's blanks so: the query is read here as a form.
std::string param(const Request& req, const char* name) { return queryValue(req.target, name); }

// A field of a form sent by POST, from the body alone.
std::string field(const Request& req, const char* name) { return queryValue("?" + req.body, name); }

// What every page needs of the library: the groups to name and choose from, and the group
// the request is about (the default one when it names none).
struct Context {
    std::vector<GroupSummary> groups;
    Frame frame;
};

Context context(Library& library, const RequestGuard& guard, const Request& req) {
    Context c;
    const Answer g = library.groups();
    if (g.status == 200) c.groups = groupSummaries(g.body);
    std::string group = param(req, "group");
    if (group.empty()) group = library.defaultGroup();
    c.frame.group = findGroup(c.groups, group);
    c.frame.writable = guard.writable();
    if (!c.groups.empty() && !c.frame.group.listed && !group.empty())
        c.frame.error = "The library has no File Group " + group + ".";
    return c;
}

std::string answerError(const Answer& a) {
    const std::string e = jsonText(a.body, "error");
    return e.empty() ? "The library could not answer (status " + std::to_string(a.status) + ")." : e;
}

void sendHtml(Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, kHtml);
}

// A page that is only its error.
void sendErrorPage(Response& res, Frame frame, int status, const std::string& message) {
    frame.title = "Not done";
    frame.error = message;
    sendHtml(res, status, pageHtml(frame, "<h1>Not done</h1>\n<p><a" + href(url("/", {{"group", frame.group.group}})) +
                                              ">Back to the search</a></p>\n"));
}

// The refusal of a write as a page; a password asked for keeps its challenge, so the browser
// asks for it.
void sendRefusal(Response& res, Frame frame, const Refusal& r) {
    if (r.status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"Lumenbrook\", charset=\"UTF-8\"");
    sendErrorPage(res, std::move(frame), r.status, r.message);
}

// The id of the item the route names, as its path holds it.
std::string pathId(const Request& req) { return req.matches.size() > 1 ? std::string(req.matches[1]) : std::string(); }

// An item id shown in a notice: what a search lists (digits and a point), nothing else.
std::string shownId(const std::string& text) {
    if (text.empty() || text.size() > 24) return {};
    for (char c : text)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return {};
    return text;
}

long pageNumber(const std::string& text) {
    long n = 1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && n >= 1 ? n : 1;
}

SearchForm searchForm(const Request& req, const Frame& frame) {
    SearchForm f;
    f.group = frame.group.group;
    f.subject = param(req, "subject");
    f.ref = param(req, "ref");
    f.word = param(req, "word");
    f.newMode = param(req, "new") == "1";
    f.page = pageNumber(param(req, "page"));
    return f;
}

ItemForm postedForm(const Request& req) {
    return {field(req, "subject"), field(req, "title"), field(req, "alternates"), field(req, "references"),
            field(req, "text")};
}

// The item a route names, or false with its error page sent.
bool loadItem(Library& library, Context& c, const Request& req, Response& res, json& item) {
    const Answer a = library.item(c.frame.group.group, pathId(req));
    if (a.status != 200) {
        sendErrorPage(res, c.frame, a.status, answerError(a));
        return false;
    }
    item = a.body;
    return true;
}

// The text of each of the item's references, as `lumen show --verses --format json` gives it,
// under "verses"; without a Bible, the reason under "versesProblem" (said once, not under each
// reference). The references are read back from the forms the item's JSON writes them in, by
// the one parser.
void addVerses(verses::VerseReader& bible, json& item) {
    if (jsonTexts(item, "references").empty()) return;
    if (const std::string missing = bible.problem(); !missing.empty()) {
        item["versesProblem"] = missing;
        return;
    }
    json all = json::array();
    for (const std::string& shown : jsonTexts(item, "references")) {
        Str packed;
        std::string why;
        if (!read::parseTypedReference(shown, packed, why)) {
            all.push_back({{"reference", shown}, {"verses", json::array()}, {"problem", why}});
            continue;
        }
        all.push_back(read::versesJson(shown, bible.read(packed)));
    }
    item["verses"] = std::move(all);
}

// What the pages follow of the group's own settings, as the search program follows them: the
// octave option of its tunes, and the print width of its cards (a width outside the print
// dialog's limits, a configuration never set up, taken to the nearest limit). A group that
// cannot be loaded gives the defaults; its pages say why.
struct GroupSettings {
    std::string octave;
    int printWidth = PrintLayout{}.width;
};

GroupSettings groupSettings(Library& library, const std::string& group) {
    GroupSettings g;
    SharedBlock b;
    Answer refused;
    if (!library.groupBlock(group, b, refused)) return g;
    g.octave = b.CFOPT199;
    g.printWidth = std::clamp(static_cast<int>(b.RB17), kMinPrintWidth, kMaxPrintWidth);
    return g;
}

// The pages' icon, so that a browser does not ask for /favicon.ico in vain: an open book.
constexpr std::string_view kIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">"
    "<rect width=\"32\" height=\"32\" rx=\"6\" fill=\"#1f4e8c\"/>"
    "<path d=\"M6 9c4-1 7 0 10 2 3-2 6-3 10-2v14c-4-1-7 0-10 2-3-2-6-3-10-2z\" fill=\"#fdfcf8\"/>"
    "<path d=\"M16 11v14\" stroke=\"#1f4e8c\" stroke-width=\"1.5\"/></svg>\n";

void sendAsset(Response& res, std::string_view body, const char* type) {
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::string(body), type);
}

}  // namespace

void addPageRoutes(httplib::Server& http, Library& library, const RequestGuard& guard, verses::VerseReader& bible) {
    http.Get("/style.css", [](const Request&, Response& res) { sendAsset(res, styleCss(), "text/css; charset=utf-8"); });
    http.Get("/icon.svg", [](const Request&, Response& res) { sendAsset(res, kIcon, "image/svg+xml"); });
    http.Get("/pages.js", [](const Request&, Response& res) {
        sendAsset(res, pagesJs(), "text/javascript; charset=utf-8");
    });

    http.Get("/", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        c.frame.title = "Search";
        c.frame.suggestions = true;
        if (const std::string id = shownId(param(req, "deleted")); !id.empty())
            c.frame.notice = "Item " + id + " was deleted; it is kept in the group's recycle file.";
        SearchForm f;
        f.group = c.frame.group.group;
        sendHtml(res, c.frame.error.empty() ? 200 : 404, homePage(c.frame, c.groups, f));
    });

    http.Get("/search", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        c.frame.title = "Hits";
        c.frame.suggestions = true;
        const SearchForm f = searchForm(req, c.frame);
        SearchQuery q{f.group, f.subject, f.ref, f.word, f.newMode};
        const Answer a = library.search(q);
        if (a.status != 200) {
            // The form again, filled in as it was sent, under what was wrong with it.
            c.frame.error = answerError(a);
            return sendHtml(res, a.status, homePage(c.frame, c.groups, f));
        }
        sendHtml(res, 200, searchPage(c.frame, c.groups, f, a.body));
    });

    http.Get(R"(/items/([^/]+))", [&library, &guard, &bible](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        json item;
        if (!loadItem(library, c, req, res, item)) return;
        c.frame.title = jsonText(item, "title");
        addVerses(bible, item);
        sendHtml(res, 200, itemPage(c.frame, item));
    });

    http.Get(R"(/items/([^/]+)/tune\.wav)", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        json item;
        if (!loadItem(library, c, req, res, item)) return;
        std::optional<std::string> wav = tuneWav(item, groupSettings(library, c.frame.group.group).octave);
        if (!wav) return sendErrorPage(res, c.frame, 404, "Item " + jsonText(item, "id") + " has no tune.");
        res.set_content(std::move(*wav), "audio/wav");
    });

    http.Get(R"(/items/([^/]+)/print)", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        const std::string as = param(req, "as");
        if (!as.empty() && as != "cards" && as != "text")
            return sendErrorPage(res, c.frame, 400, "A print is as=cards (3x5 cards) or as=text (continuous text).");
        json item;
        if (!loadItem(library, c, req, res, item)) return;
        c.frame.title = jsonText(item, "title");
        sendHtml(res, 200, printPage(c.frame, item, as == "text" ? PrintAs::Text : PrintAs::Cards,
                                     groupSettings(library, c.frame.group.group).printWidth));
    });

    http.Get(R"(/items/([^/]+)/edit)", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        if (!guard.writable()) return sendRefusal(res, c.frame, guard.checkWrite(req, WriteKind::Form));
        json item;
        if (!loadItem(library, c, req, res, item)) return;
        c.frame.title = "Change " + jsonText(item, "title");
        sendHtml(res, 200, itemFormPage(c.frame, jsonText(item, "id"), itemFormFrom(item), guard.csrfToken()));
    });

    http.Post(R"(/items/([^/]+)/edit)", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        if (Refusal r = guard.checkWrite(req, WriteKind::Form)) return sendRefusal(res, c.frame, r);
        const std::string id = pathId(req);
        const ItemForm form = postedForm(req);
        const Answer a = library.modify(c.frame.group.group, id, itemJsonFrom(form));
        if (a.status == 200 || a.status == 201) {
            const std::string now = jsonText(a.body, "id");
            res.set_redirect(itemUrl(now.empty() ? id : now, c.frame.group.group), 303);
            return;
        }
        c.frame.title = "Change item " + id;
        c.frame.error = answerError(a);
        sendHtml(res, a.status, itemFormPage(c.frame, id, form, guard.csrfToken()));
    });

    http.Get(R"(/items/([^/]+)/delete)", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        if (!guard.writable()) return sendRefusal(res, c.frame, guard.checkWrite(req, WriteKind::Form));
        json item;
        if (!loadItem(library, c, req, res, item)) return;
        c.frame.title = "Delete " + jsonText(item, "title");
        sendHtml(res, 200, deletePage(c.frame, item, guard.csrfToken()));
    });

    http.Post(R"(/items/([^/]+)/delete)", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        if (Refusal r = guard.checkWrite(req, WriteKind::Form)) return sendRefusal(res, c.frame, r);
        const std::string id = pathId(req);
        const Answer a = library.remove(c.frame.group.group, id);
        if (a.status == 200 || a.status == 204) {
            res.set_redirect(url("/", {{"group", c.frame.group.group}, {"deleted", id}}), 303);
            return;
        }
        // The question again when the item is still there to ask about.
        const Answer still = library.item(c.frame.group.group, id);
        if (still.status != 200) return sendErrorPage(res, c.frame, a.status, answerError(a));
        c.frame.title = "Delete " + jsonText(still.body, "title");
        c.frame.error = answerError(a);
        sendHtml(res, a.status, deletePage(c.frame, still.body, guard.csrfToken()));
    });

    http.Get("/new", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        if (!guard.writable()) return sendRefusal(res, c.frame, guard.checkWrite(req, WriteKind::Form));
        if (!c.frame.error.empty()) return sendErrorPage(res, c.frame, 404, c.frame.error);
        c.frame.title = "New item";
        sendHtml(res, 200, itemFormPage(c.frame, "", ItemForm{}, guard.csrfToken()));
    });

    http.Post("/new", [&library, &guard](const Request& req, Response& res) {
        Context c = context(library, guard, req);
        if (Refusal r = guard.checkWrite(req, WriteKind::Form)) return sendRefusal(res, c.frame, r);
        const ItemForm form = postedForm(req);
        const Answer a = library.add(c.frame.group.group, itemJsonFrom(form));
        if ((a.status == 200 || a.status == 201) && !jsonText(a.body, "id").empty()) {
            res.set_redirect(itemUrl(jsonText(a.body, "id"), c.frame.group.group), 303);
            return;
        }
        c.frame.title = "New item";
        c.frame.error = a.status == 200 || a.status == 201 ? "The item was added, but the library did not say where."
                                                           : answerError(a);
        sendHtml(res, a.status == 200 || a.status == 201 ? 500 : a.status, itemFormPage(c.frame, "", form, guard.csrfToken()));
    });
}

}  // namespace lume::web
