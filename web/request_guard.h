// What every request passes before the server acts on it, in one place: the Host it names, the
// security headers of every answer, and the one check every write route calls first.
//
// The model:
// - The server listens on loopback unless told otherwise. On loopback a request must name the
//   server by a loopback name (Host: 127.0.0.1:PORT, localhost:PORT, [::1]:PORT), so that a
//   page of another site cannot reach it through a name of its own that resolves to 127.0.0.1.
// - A write (an API write or a form's POST) is refused with 403 on a read-only server, and on
//   a server listening beyond loopback when no password is set.
// - When a password is set (LUMENBROOK_WEB_PASSWORD, or the first line of the file
//   web-password in the library home) every write needs it by basic authentication (any user
//   name; compared in constant time); without it the answer is 401 with a challenge, which
//   makes a browser ask for it.
// - A form's POST carries the hidden field `csrf` holding the server's token: one random secret
//   drawn from getrandom when the server starts, held by the server, given to the pages for
//   their forms and compared in constant time; another page cannot read it. A form whose
//   Origin (or, without one, Referer) names another site is refused too.
// - An API write must be sent as Content-Type: application/json, which a page of another site
//   cannot send without the browser asking this server first (and this server answers no such
//   question), and an Origin it carries must be this server's.
#pragma once
#include <httplib.h>

#include <string>

namespace lume::web {

struct GuardSettings {
    bool readOnly = false;
    bool loopback = true;   // listening on a loopback address only
    int port = 0;           // the port listened on, for the Host and Origin checks
    std::string password;   // "" = none
};

// The password of a library: LUMENBROOK_WEB_PASSWORD when set and not empty, else the first
// line of `web-password` in the library home (without its line end), else "".
std::string libraryPassword(const std::string& home);

enum class WriteKind { Api, Form };

struct Refusal {
    int status = 0;  // 0: go on
    std::string message;
    explicit operator bool() const { return status != 0; }
};

class RequestGuard {
public:
    explicit RequestGuard(const GuardSettings& settings);

    // The token for a form's hidden field `csrf`.
    const std::string& csrfToken() const { return token_; }
    // Whether this server takes writes at all (the pages offer their forms only then).
    bool writable() const;
    const GuardSettings& settings() const { return s_; }
    // The port the server listens on, once it is bound (before it serves).
    void setPort(int port) { s_.port = port; }

    // Every request: a loopback server named by a name that is not its own is refused (403).
    Refusal checkRequest(const httplib::Request& req) const;
    // Every write route, first: read-only, beyond loopback without a password, the password,
    // and for a form its token and origin, for the API its content type and origin.
    Refusal checkWrite(const httplib::Request& req, WriteKind kind) const;

    // The refusal as the JSON answer {"error": ...}, with the challenge for a 401.
    static void refuse(httplib::Response& res, const Refusal& r);
    // The headers every answer carries: Content-Security-Policy (nothing from elsewhere, no
    // framing), X-Content-Type-Options: nosniff, X-Frame-Options: DENY, Referrer-Policy.
    static httplib::Headers securityHeaders();

private:
    bool sameOrigin(const std::string& origin, const httplib::Request& req) const;

    GuardSettings s_;
    std::string token_;
};

// Constant-time comparison of two texts (the time depends on their lengths only).
bool sameSecret(const std::string& a, const std::string& b);

}  // namespace lume::web
