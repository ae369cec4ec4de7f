// The guard every request and every write passes, case by case, and the reading of --listen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/files/files_test_util.h"
#include "web/request_guard.h"
#include "web/web_server.h"

namespace lume {
namespace {

using web::GuardSettings;
using web::RequestGuard;
using web::WriteKind;

// What one row of the table below sends. The headers are taken as they stand, and the token
// travels as a parameter, not as a header.
struct Sent {
    std::string method = "POST";
    httplib::Headers headers;
    std::string csrf;  // the form's field; "" = none
};

// Builds the request in memory, so the guard sees just this method, these headers and this
// parameter. An empty csrf leaves the parameter out altogether, which makes those rows test a
// missing field rather than a blank one.
httplib::Request requestOf(const Sent& s) {
    httplib::Request r;
    r.method = s.method;
    r.headers = s.headers;
    if (!s.csrf.empty()) r.params.emplace("csrf", s.csrf);
    return r;
}

// "user:password" as a basic authorization header.
std::string basic(const std::string& credentials) {
    static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    // The unsigned char matters for the "ä" in the password, which is two UTF-8 bytes above 127.
    // As negative chars they would set all the upper bits of value and spoil the bits still
    // waiting there.
    for (unsigned char c : credentials) {
        value = (value << 8) | c;
        bits += 8;
        // bits counts the bits not yet written, and six of them make one character. Bits already
        // written stay in the upper part of value; the mask with 63 leaves them out.
        while (bits >= 6) {
            bits -= 6;
            out += kTable[(value >> bits) & 63];
        }
    }
    // The bits left over are filled up with zeros on the right. For "x:" the 16 bits give two
    // characters and leave 4 bits, which are shifted by 2 for a third, and one "=" makes the
    // length four.
    if (bits > 0) out += kTable[(value << (6 - bits)) & 63];
    while (out.size() % 4) out += '=';
    return "Basic " + out;
}

TEST(RequestGuard, AdmitsOnlyTheWritesItShould) {
    // Four servers, built up by copying: on loopback, the same but read-only, beyond loopback
    // without a password, and beyond loopback with one. The port is the one named in the Host,
    // Origin and Referer headers of the rows.
    GuardSettings loopback;
    loopback.port = 8750;
    GuardSettings readOnly = loopback;
    readOnly.readOnly = true;
    GuardSettings open = loopback;
    open.loopback = false;
    GuardSettings guarded = open;
    guarded.password = "pässword";

    const RequestGuard onLoopback(loopback), onReadOnly(readOnly), beyond(open), withPassword(guarded);
    // Each guard has a token of its own, so the form rows must use the one from the guard they
    // ask. The read-only form row brings the token of onReadOnly, so a bad token can't be what
    // refuses it.
    const std::string token = onLoopback.csrfToken();
    const httplib::Headers json = {{"Host", "127.0.0.1:8750"}, {"Content-Type", "application/json"}};
    const httplib::Headers form = {{"Host", "127.0.0.1:8750"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    // Takes the headers by value, so json and form stay unchanged for the next rows. Headers is a
    // multimap: emplace adds a second header beside one of the same name, which is why rows with
    // another Content-Type start from the Host alone.
    auto with = [](httplib::Headers h, const std::string& name, const std::string& value) {
        h.emplace(name, value);
        return h;
    };
    // Status 0 admits the write. 415 refuses an API write whose body isn't JSON, 401 a missing or
    // wrong password, and 403 the other refusals. Asking for JSON matters because a browser lets a
    // page of another site post a plain form without asking the server first. In the password rows
    // the name before the colon plays no part.
    const struct {
        std::string what;
        const RequestGuard& guard;
        Sent sent;
        WriteKind kind;
        int status;
    } cases[] = {
        {"API write on loopback", onLoopback, {"POST", json, ""}, WriteKind::Api, 0},
        {"API write with a charset", onLoopback, {"PUT", with({{"Host", "127.0.0.1:8750"}}, "Content-Type", "application/json; charset=utf-8"), ""}, WriteKind::Api, 0},
        {"API delete without a body", onLoopback, {"DELETE", {{"Host", "127.0.0.1:8750"}}, ""}, WriteKind::Api, 0},
        {"API write of a plain form", onLoopback, {"POST", form, ""}, WriteKind::Api, 415},
        {"API write as text", onLoopback, {"POST", with({{"Host", "127.0.0.1:8750"}}, "Content-Type", "text/plain"), ""}, WriteKind::Api, 415},
        {"API write of a type beginning alike", onLoopback, {"POST", with({{"Host", "127.0.0.1:8750"}}, "Content-Type", "application/jsonx"), ""}, WriteKind::Api, 415},
        {"API write from this origin", onLoopback, {"POST", with(json, "Origin", "http://127.0.0.1:8750"), ""}, WriteKind::Api, 0},
        {"API write from another origin", onLoopback, {"POST", with(json, "Origin", "http://evil.example"), ""}, WriteKind::Api, 403},
        {"API write naming another host", onLoopback, {"POST", {{"Host", "evil.example:8750"}, {"Content-Type", "application/json"}}, ""}, WriteKind::Api, 403},
        {"form with the token", onLoopback, {"POST", form, token}, WriteKind::Form, 0},
        {"form without the token", onLoopback, {"POST", form, ""}, WriteKind::Form, 403},
        {"form with another token", onLoopback, {"POST", form, std::string(token.size(), 'a')}, WriteKind::Form, 403},
        {"form with part of the token", onLoopback, {"POST", form, token.substr(0, token.size() - 1)}, WriteKind::Form, 403},
        {"form from another origin", onLoopback, {"POST", with(form, "Origin", "http://evil.example"), token}, WriteKind::Form, 403},
        {"form from no origin", onLoopback, {"POST", with(form, "Origin", "null"), token}, WriteKind::Form, 403},
        {"form referred from another site", onLoopback, {"POST", with(form, "Referer", "http://evil.example/x"), token}, WriteKind::Form, 403},
        {"form referred from this server", onLoopback, {"POST", with(form, "Referer", "http://127.0.0.1:8750/items/1.2/edit"), token}, WriteKind::Form, 0},
        {"any write on a read-only server", onReadOnly, {"POST", json, ""}, WriteKind::Api, 403},
        {"a form on a read-only server", onReadOnly, {"POST", form, onReadOnly.csrfToken()}, WriteKind::Form, 403},
        {"beyond loopback without a password", beyond, {"POST", {{"Content-Type", "application/json"}}, ""}, WriteKind::Api, 403},
        {"password not given", withPassword, {"POST", {{"Content-Type", "application/json"}}, ""}, WriteKind::Api, 401},
        {"password wrong", withPassword, {"POST", {{"Content-Type", "application/json"}, {"Authorization", basic("x:wrong")}}, ""}, WriteKind::Api, 401},
        {"password given", withPassword, {"POST", {{"Content-Type", "application/json"}, {"Authorization", basic("x:pässword")}}, ""}, WriteKind::Api, 0},
        {"password with a colon before it", withPassword, {"POST", {{"Content-Type", "application/json"}, {"Authorization", basic(":pässword")}}, ""}, WriteKind::Api, 0},
        {"password as a prefix", withPassword, {"POST", {{"Content-Type", "application/json"}, {"Authorization", basic("x:pässwordx")}}, ""}, WriteKind::Api, 401},
        {"authorization no base64", withPassword, {"POST", {{"Content-Type", "application/json"}, {"Authorization", "Basic ***"}}, ""}, WriteKind::Api, 401},
        {"another scheme", withPassword, {"POST", {{"Content-Type", "application/json"}, {"Authorization", "Bearer pässword"}}, ""}, WriteKind::Api, 401},
    };
    for (const auto& c : cases) EXPECT_EQ(c.guard.checkWrite(requestOf(c.sent), c.kind).status, c.status) << c.what;
    // writable() speaks for the server as a whole, before any request. It is true with a password
    // set, although a single write can still get 401, and false beyond loopback without one, where
    // the write above was refused.
    EXPECT_TRUE(onLoopback.writable());
    EXPECT_FALSE(onReadOnly.writable());
    EXPECT_FALSE(beyond.writable());
    EXPECT_TRUE(withPassword.writable());
}

TEST(RequestGuard, EachServerDrawsASecretOfItsOwn) {
    // Both are built from equal settings, so a difference between the tokens can only come from
    // what each guard draws. The 64 hex digits stand for 32 bytes.
    const RequestGuard one{GuardSettings{}}, two{GuardSettings{}};
    EXPECT_EQ(one.csrfToken().size(), 64u);
    EXPECT_EQ(one.csrfToken().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(one.csrfToken(), two.csrfToken());
}

TEST(RequestGuard, ComparesSecretsWhole) {
    EXPECT_TRUE(web::sameSecret("abc", "abc"));
    EXPECT_TRUE(web::sameSecret("", ""));
    // The pairs differ in the last character, by one string being the start of the other in both
    // directions, or by an empty side. The string with a zero byte needs its length of 3 given, or
    // it would end after "a"; a comparison stopping at the zero byte would call that pair equal.
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{{"abc", "abd"}, {"abc", "ab"}, {"ab", "abc"}, {"", "a"}, {std::string("a\0b", 3), "a"}})
        EXPECT_FALSE(web::sameSecret(a, b)) << a << " / " << b;
}

TEST(RequestGuard, TakesThePasswordFromTheVariableElseTheFile) {
    filetest::TempDir home;
    // The environment of the test run may already hold the variable. It is unset again at the end
    // because setenv lasts for the whole process, where later tests would see it.
    unsetenv("LUMENBROOK_WEB_PASSWORD");
    EXPECT_EQ(web::libraryPassword(home.path().string()), "");
    // The password is the first line without its CR, so a file saved with Windows line ends gives
    // the same one.
    filetest::writeFile(home / "web-password", "from the file\r\nsecond line\n");
    EXPECT_EQ(web::libraryPassword(home.path().string()), "from the file");
    setenv("LUMENBROOK_WEB_PASSWORD", "from the variable", 1);
    EXPECT_EQ(web::libraryPassword(home.path().string()), "from the variable");
    // Set but empty counts as not set, and the file is read again.
    setenv("LUMENBROOK_WEB_PASSWORD", "", 1);
    EXPECT_EQ(web::libraryPassword(home.path().string()), "from the file");
    unsetenv("LUMENBROOK_WEB_PASSWORD");
}

TEST(ListenAddress, ReadsHostAndPort) {
    const struct {
        std::string text;
        bool good;
        std::string host;
        int port;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:8750", true, "127.0.0.1", 8750, true},
        {"127.1.2.3:80", true, "127.1.2.3", 80, true},
        {"localhost:0", true, "localhost", 0, true},
        {"[::1]:8750", true, "::1", 8750, true},
        {"0.0.0.0:8750", true, "0.0.0.0", 8750, false},
        {"192.168.1.5:65535", true, "192.168.1.5", 65535, false},
        {"[::]:8750", true, "::", 8750, false},
        {"127.0.0.1", false, "", 0, false},
        {":8750", false, "", 0, false},
        {"127.0.0.1:", false, "", 0, false},
        {"127.0.0.1:65536", false, "", 0, false},
        {"127.0.0.1:-1", false, "", 0, false},
        {"127.0.0.1:80x", false, "", 0, false},
        {"::1:8750", false, "", 0, false},
        {"[::1:8750", false, "", 0, false},
    };
    for (const auto& c : cases) {
        // Start values that no good row expects, so a parser that reports success without setting
        // them fails.
        std::string host = "unchanged";
        int port = -7;
        const std::string why = web::parseListen(c.text, host, port);
        EXPECT_EQ(why.empty(), c.good) << c.text << ": " << why;
        // A refused address is checked for having a reason only; what host and port hold then is
        // left open.
        if (!c.good) continue;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(web::isLoopbackHost(host), c.loopback) << c.text;
    }
}

}  // namespace
}  // namespace lume
