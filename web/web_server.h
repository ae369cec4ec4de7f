// The HTTP server of lumen-serve on cpp-httplib: the routes over the Library, the limits on a
// request, the security headers and the guard, the listening socket and its thread pool.
#pragma once
#include <httplib.h>

#include <cstddef>
#include <string>

#include "lib/verses/verse_text.h"
#include "web/library.h"
#include "web/request_guard.h"

namespace lume::web {

// A request's body is refused with 413 above this; the request line above httplib's 8 KiB
// (414), a header line above 8 KiB (400), more header fields or bytes than these (431).
inline constexpr std::size_t kBodyLimit = 256 * 1024;
inline constexpr std::size_t kHeaderFields = 100;
inline constexpr std::size_t kHeaderBytes = 64 * 1024;
// Connections served at once, each on a thread of its own while it is open (a connection
// kept alive between requests keeps its thread): the other connections wait in the listening
// queue.
inline constexpr std::size_t kRequestThreads = 64;

// "HOST:PORT" (an IPv6 host in brackets) into its parts: empty, or why not.
std::string parseListen(const std::string& text, std::string& host, int& port);
// The host is a loopback address (127.0.0.0/8, ::1, localhost).
bool isLoopbackHost(const std::string& host);

// Sends an answer of the Library: its JSON (indented as lumen prints it) with its status.
void sendAnswer(httplib::Response& res, const Answer& a);

// The JSON API's routes (/api/...).
void addApiRoutes(httplib::Server& http, Library& library, const RequestGuard& guard);

class WebServer {
public:
    WebServer(Library& library, const RequestGuard& guard);
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds the listening socket: empty, or why not. Port 0 takes a free port.
    std::string bind(const std::string& host, int port);
    int port() const { return port_; }
    // Serves until stop(); false when it could not.
    bool run();
    // Ends run(): no new connection is taken, the requests under way are answered. May be
    // called from any thread, before run() too.
    void stop();
    httplib::Server& http() { return http_; }

private:
    // The Bible text the item pages quote: one reader for the server's life, shared by the
    // request threads (it takes SWORD's lock itself), opened at the first item shown.
    verses::VerseReader bible_;
    httplib::Server http_;
    int port_ = 0;
    int listening_ = -1;  // the listening socket, once bound
};

}  // namespace lume::web
