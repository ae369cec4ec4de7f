/*
 * Decides which requests the server answers and which may change the library, and turns a refusal
 * into an HTTP answer. Each check gives back a Refusal; an empty one means go on. A write first
 * passes the check made for any request, then the rules on read-only and password, and last those
 * of its kind: the token for a form, the content type and origin for JSON. The settings and the
 * token are fixed at construction, and the checks only read them.
 */
#include "web/request_guard.h"

#include <nlohmann/json.hpp>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace lume::web {
namespace {

// Each byte becomes two hex digits, so the token is 64 characters long.
constexpr std::size_t kSecretBytes = 32;

std::string randomToken() {
    std::array<unsigned char, kSecretBytes> bytes{};
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked for, so the loop goes on from where the last call
    // stopped. A call broken off by a signal is simply made again.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // No secret, no forms: a server that cannot draw one does not start.
        if (n <= 0) throw std::runtime_error("no random secret could be drawn for the forms");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char c : bytes) {
        // High half first: 0xA7 becomes "a7".
        token += kHex[c >> 4];
        token += kHex[c & 15];
    }
    return token;
}

// The bytes of a base64 text; false for anything that is not one.
bool base64Decode(const std::string& in, std::string& out) {
    // On false, out may already hold the bytes decoded so far, so the result must be checked
    // before out is used.
    out.clear();
    unsigned value = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (char c : in) {
        int d;
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+') d = 62;
        else if (c == '/') d = 63;
        else if (c == '=') {
            ++padding;
            continue;
        } else return false;
        if (padding) return false;  // nothing after the padding
        // Six bits come in with each character and a byte goes out as soon as eight are there. T
        // (19) and W (22) make 19 * 64 + 22 = 1238 with 12 bits; shifted right by the 4 left over
        // that is 77, the letter M. Older bits stay in value, but the mask cuts them off.
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return padding <= 2;
}

// The password of a basic authorization header; false when there is none.
bool basicPassword(const httplib::Request& req, std::string& password) {
    const std::string h = req.get_header_value("Authorization");
    const std::string scheme = "Basic ";
    if (h.size() <= scheme.size() || h.compare(0, scheme.size(), scheme) != 0) return false;
    std::string decoded;
    if (!base64Decode(h.substr(scheme.size()), decoded)) return false;
    // The user name before the first colon is not looked at. Only the first colon parts the two,
    // so a password may hold colons itself: "me:a:b" gives "a:b".
    const std::size_t colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    password = decoded.substr(colon + 1);
    return true;
}

// "http://host:port/path..." -> "host:port"; "" when it is no http URL.
std::string hostOfUrl(const std::string& url) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return "";
    const std::size_t end = url.find_first_of("/?#", scheme.size());
    return url.substr(scheme.size(), end == std::string::npos ? std::string::npos : end - scheme.size());
}

// Host names do not tell capitals from small letters. Only A to Z are folded, whatever the locale.
bool lowerEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool sameSecret(const std::string& a, const std::string& b) {
    // Every byte of the longer text is looked at, whatever differs first.
    const std::size_t n = std::max(a.size(), b.size());
    // Starts at 1 when the lengths differ. The shorter text is read as zero bytes past its end, so
    // without this "a" would equal "a" followed by a zero byte. Differences are only gathered and
    // never end the loop, so the time taken does not tell where the first one is.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff = static_cast<unsigned char>(diff | (x ^ y));
    }
    return diff == 0;
}

// The environment comes first; a variable that is set but empty counts as not set. Of the file
// only the first line is read, and blanks in it belong to the password. An empty result means that
// there is no password.
std::string libraryPassword(const std::string& home) {
    if (const char* p = std::getenv("LUMENBROOK_WEB_PASSWORD"); p && *p) return p;
    std::ifstream in(std::filesystem::path(home) / "web-password");
    std::string line;
    if (!in || !std::getline(in, line)) return "";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The token is drawn once for each guard, so forms opened before a restart of the server are
// refused afterwards and must be opened again. When randomToken throws, no guard comes into being.
RequestGuard::RequestGuard(const GuardSettings& settings) : s_(settings), token_(randomToken()) {}

// The same conditions as the read-only and missing password refusals in checkWrite. Change them
// together, or pages would offer forms that are then refused.
bool RequestGuard::writable() const { return !s_.readOnly && (s_.loopback || !s_.password.empty()); }

Refusal RequestGuard::checkRequest(const httplib::Request& req) const {
    if (!s_.loopback || !req.has_header("Host")) return {};
    const std::string host = req.get_header_value("Host");
    const std::string port = ":" + std::to_string(s_.port);
    // The port is part of the comparison: with port 8080, "LOCALHOST:8080" passes and
    // "localhost:9090" does not. A page opened under another name that leads to this machine sends
    // that name in Host and is refused.
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (lowerEquals(host, name + port)) return {};
    return {403, "This server answers only to its loopback address (http://127.0.0.1" + port + "/)."};
}

bool RequestGuard::sameOrigin(const std::string& origin, const httplib::Request& req) const {
    const std::string host = hostOfUrl(origin);
    // A missing Host reads as an empty string, which a host that is not empty cannot equal, so the
    // answer is then false.
    return !host.empty() && lowerEquals(host, req.get_header_value("Host"));
}

Refusal RequestGuard::checkWrite(const httplib::Request& req, WriteKind kind) const {
    if (Refusal r = checkRequest(req)) return r;
    if (s_.readOnly) return {403, "This server is read-only: it changes nothing in the library."};
    if (!s_.loopback && s_.password.empty())
        return {403, "This server listens beyond loopback without a password: it changes nothing in the library. "
                     "Set LUMENBROOK_WEB_PASSWORD or the file web-password in the library home to allow changes."};
    // A password that is set is asked for on loopback as well. The 401 comes before the checks of
    // form and JSON, so a browser can ask for the password and send the request again.
    if (!s_.password.empty()) {
        std::string given;
        if (!basicPassword(req, given) || !sameSecret(given, s_.password))
            return {401, "The password is needed to change the library."};
    }
    if (kind == WriteKind::Form) {
        // Origin decides when it is there, and Referer is looked at only without it. A request
        // with neither is left to the token check below.
        if (req.has_header("Origin")) {
            if (!sameOrigin(req.get_header_value("Origin"), req)) return {403, "The form was sent from another site."};
        } else if (req.has_header("Referer") && !sameOrigin(req.get_header_value("Referer"), req)) {
            return {403, "The form was sent from another site."};
        }
        // A missing field reads as an empty string, which never equals the token of 64 characters.
        if (!sameSecret(req.get_param_value("csrf"), token_))
            return {403, "The form is out of date or was not sent from this server: open it again."};
        return {};
    }
    const std::string type = req.get_header_value("Content-Type");
    const std::string json = "application/json";
    // The type must end after the name or go on with ";" or a blank: "application/json;
    // charset=utf-8" passes, "application/jsonp" does not. A plain HTML form cannot send this
    // type, which is why JSON writes need no token.
    const bool isJson = type.compare(0, json.size(), json) == 0 &&
                        (type.size() == json.size() || type[json.size()] == ';' || type[json.size()] == ' ');
    // A DELETE carries no body: it needs no type, but the origin all the same.
    if (!isJson && req.method != "DELETE") return {415, "A change is sent as Content-Type: application/json."};
    if (req.has_header("Origin") && !sameOrigin(req.get_header_value("Origin"), req))
        return {403, "The change was sent from another site."};
    return {};
}

void RequestGuard::refuse(httplib::Response& res, const Refusal& r) {
    res.status = r.status;
    // Without this header a browser would show the 401 and not ask for a password.
    if (r.status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"Lumenbrook\", charset=\"UTF-8\"");
    res.set_content(nlohmann::json{{"error", r.message}}.dump(2) + "\n", "application/json; charset=utf-8");
}

httplib::Headers RequestGuard::securityHeaders() {
    // Scripts and styles are allowed only from the server's own files, so inline ones in a page
    // have no effect. The tune's player needs media-src 'self'. The referrer policy still sends a
    // Referer within the site, which checkWrite uses when a form comes without an Origin.
    return {
        {"Content-Security-Policy",
         "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; media-src 'self'; object-src 'none'; "
         "base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "same-origin"},
    };
}

}  // namespace lume::web
