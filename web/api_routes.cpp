// The JSON API: each route reads its parameters, and a write passes the guard first; the
// answers are the Library's.
#include <charconv>

#include "web/web_server.h"

namespace lume::web {
namespace {

using httplib::Request;
using httplib::Response;

// The first value of a query parameter, decoded as a form sends it: "%XX" a byte, "+" a blank
// (as a browser's GET form sends a blank; httplib's own parameters keep the "+"). "" when the
// query has none.
std::string param(const Request& req, const std::string& name) {
    const std::size_t mark = req.target.find('?');
    if (mark == std::string::npos) return "";
    const std::string query = req.target.substr(mark + 1, req.target.find('#') - mark - 1);
    for (std::size_t at = 0; at <= query.size();) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (httplib::detail::decode_url(pair.substr(0, equals), true) == name)
            return equals == std::string::npos ? std::string() : httplib::detail::decode_url(pair.substr(equals + 1), true);
        at = end + 1;
    }
    return "";
}

// The All/New choice of a query: absent, "", "0", "false", "off" for All; "1", "true", "on" for
// New; false for anything else.
bool parseNewMode(const std::string& text, bool& newMode) {
    if (text.empty() || text == "0" || text == "false" || text == "off") newMode = false;
    else if (text == "1" || text == "true" || text == "on") newMode = true;
    else return false;
    return true;
}

bool parseCount(const std::string& text, long& count) {
    count = 0;
    if (text.empty()) return true;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    return ec == std::errc() && end == text.data() + text.size() && count >= 0;
}

// The body of a write as JSON, or the 400 that says why not.
bool bodyJson(const Request& req, Response& res, nlohmann::json& out) {
    out = nlohmann::json::parse(req.body, nullptr, false);
    if (out.is_discarded()) {
        sendAnswer(res, errorAnswer(400, "The body is no JSON."));
        return false;
    }
    return true;
}

// The address of the item an answer holds, in the request's group.
std::string itemAddress(Library& library, const Request& req, const Answer& a) {
    const std::string asked = param(req, "group");
    const std::string group = asked.empty() ? library.defaultGroup() : asked;
    return "/api/items/" + a.body.value("id", std::string()) + "?group=" + httplib::detail::encode_query_param(group);
}

}  // namespace

void addApiRoutes(httplib::Server& http, Library& library, const RequestGuard& guard) {
    http.Get("/api/groups", [&library](const Request&, Response& res) { sendAnswer(res, library.groups()); });

    http.Get("/api/search", [&library](const Request& req, Response& res) {
        SearchQuery q;
        q.group = param(req, "group");
        q.subject = param(req, "subject");
        q.ref = param(req, "ref");
        q.word = param(req, "word");
        if (!parseNewMode(param(req, "new"), q.newMode))
            return sendAnswer(res, errorAnswer(400, "new is 1 (each item once) or 0 (all), not \"" + param(req, "new") + "\"."));
        sendAnswer(res, library.searchText(q));
    });

    http.Get("/api/keys", [&library](const Request& req, Response& res) {
        bool references = false;
        long count = 0;
        if (!parseNewMode(param(req, "ref"), references))
            return sendAnswer(res, errorAnswer(400, "ref is 1 (the scripture references) or 0 (the subjects)."));
        if (!parseCount(param(req, "count"), count))
            return sendAnswer(res, errorAnswer(400, "count is a whole number, 0 for all."));
        sendAnswer(res, library.keys(param(req, "group"), param(req, "from"), references, count));
    });

    http.Get(R"(/api/items/([^/]+))", [&library](const Request& req, Response& res) {
        sendAnswer(res, library.item(param(req, "group"), req.matches[1]));
    });

    http.Post("/api/items", [&library, &guard](const Request& req, Response& res) {
        if (Refusal r = guard.checkWrite(req, WriteKind::Api)) return RequestGuard::refuse(res, r);
        nlohmann::json body;
        if (!bodyJson(req, res, body)) return;
        const Answer added = library.add(param(req, "group"), body);
        sendAnswer(res, added);
        if (added.status == 201) res.set_header("Location", itemAddress(library, req, added));
    });

    http.Put(R"(/api/items/([^/]+))", [&library, &guard](const Request& req, Response& res) {
        if (Refusal r = guard.checkWrite(req, WriteKind::Api)) return RequestGuard::refuse(res, r);
        nlohmann::json body;
        if (!bodyJson(req, res, body)) return;
        const Answer saved = library.modify(param(req, "group"), req.matches[1], body);
        sendAnswer(res, saved);
        // Where the item now is: its own id, or a new one when it had to be moved.
        if (saved.status == 200) res.set_header("Content-Location", itemAddress(library, req, saved));
    });

    http.Delete(R"(/api/items/([^/]+))", [&library, &guard](const Request& req, Response& res) {
        if (Refusal r = guard.checkWrite(req, WriteKind::Api)) return RequestGuard::refuse(res, r);
        sendAnswer(res, library.remove(param(req, "group"), req.matches[1]));
    });
}

}  // namespace lume::web
