#include "web/web_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "web/page_routes.h"

namespace lume::web {

std::string parseListen(const std::string& text, std::string& host, int& port) {
    const std::string bad = "--listen takes HOST:PORT, such as 127.0.0.1:8750 or [::1]:8750, not \"" + text + "\".";
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return bad;
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']') return bad;
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        return bad;  // an IPv6 address is written in brackets
    }
    const std::string digits = text.substr(colon + 1);
    int p = -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), p);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || p < 0 || p > 65535) return bad;
    host = h;
    port = p;
    return "";
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

void sendAnswer(httplib::Response& res, const Answer& a) {
    res.status = a.status;
    if (a.text) res.set_content(*a.text, "application/json; charset=utf-8");
    else res.set_content(a.body.dump(2) + "\n", "application/json; charset=utf-8");
}

WebServer::WebServer(Library& library, const RequestGuard& guard) {
    http_.new_task_queue = [] { return new httplib::ThreadPool(kRequestThreads); };
    http_.set_payload_max_length(kBodyLimit);
    http_.set_keep_alive_max_count(100);
    http_.set_keep_alive_timeout(5);
    // An answer goes out in more than one write: without this each would wait for the
    // client's delayed acknowledgement of the one before.
    http_.set_tcp_nodelay(true);
    http_.set_read_timeout(10);
    http_.set_write_timeout(10);
    http_.set_default_headers(RequestGuard::securityHeaders());
    // Every request's headers are bounded, and it passes the guard's check of the name it gives
    // the server, before anything else (its body is not read yet).
    http_.set_pre_routing_handler([&guard](const httplib::Request& req, httplib::Response& res) {
        std::size_t bytes = 0;
        for (const auto& [name, value] : req.headers) bytes += name.size() + value.size() + 4;
        if (req.headers.size() > kHeaderFields || bytes > kHeaderBytes) {
            sendAnswer(res, errorAnswer(431, "The request's headers are more than " + std::to_string(kHeaderFields) + " fields or " +
                                                 std::to_string(kHeaderBytes / 1024) + " KiB."));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (Refusal r = guard.checkRequest(req)) {
            RequestGuard::refuse(res, r);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // What httplib itself refuses (no such route, a body over the limit, a bad request) is
    // answered as JSON too; an answer that has its body already keeps it.
    http_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string message;
        switch (res.status) {
            case 404: message = "There is nothing here."; break;
            case 405: message = "This address does not take that method."; break;
            case 413: message = "The request's body is larger than " + std::to_string(kBodyLimit / 1024) + " KiB."; break;
            case 414: message = "The request's address is too long."; break;
            default: message = "The request cannot be answered (status " + std::to_string(res.status) + ")."; break;
        }
        res.set_content(nlohmann::json{{"error", message}}.dump(2) + "\n", "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendAnswer(res, errorAnswer(500, "The server met a fault answering this request."));
    });
    // The listening socket may take its address again at once after a restart, but is never
    // shared with another server on the same port (httplib's default would set SO_REUSEPORT,
    // under which a second lumen serve would silently take half the connections).
    http_.set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening_ = sock;
    });
    addApiRoutes(http_, library, guard);
    addPageRoutes(http_, library, guard, bible_);
}

namespace {
// httplib listens with a queue of 5 connections waiting to be accepted: clients coming back
// together (kept-alive connections end after 100 requests) overflow it, and each one
// overflowing waits a second for its SYN to be sent again. Linux takes a new queue length for
// a socket that listens already.
void lengthenQueue(int sock) {
    if (sock >= 0) ::listen(sock, SOMAXCONN);
}
}  // namespace

std::string WebServer::bind(const std::string& host, int port) {
    if (port == 0) {
        const int p = http_.bind_to_any_port(host);
        if (p <= 0) return "cannot listen on " + host + ": " + std::string(std::strerror(errno));
        port_ = p;
        lengthenQueue(listening_);
        return "";
    }
    if (!http_.bind_to_port(host, port)) return "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
    port_ = port;
    lengthenQueue(listening_);
    return "";
}

bool WebServer::run() { return http_.listen_after_bind(); }

void WebServer::stop() { http_.stop(); }

}  // namespace lume::web
