// lumen-serve: the library over HTTP, a JSON API with the answers of lumen's commands and pages
// for a browser. `lumen serve` starts it.
//
//   lumen-serve [--group G] [--listen HOST:PORT] [--read-only]
//
// Serves until SIGINT or SIGTERM, then answers the requests under way and ends with 0.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "lib/command_line.h"
#include "lib/program.h"
#include "lib/words/group_files_open.h"
#include "platform/files/drives.h"
#include "platform/platform.h"
#include "web/library.h"
#include "web/request_guard.h"
#include "web/web_server.h"

namespace {

constexpr const char* kUsage = "usage: lumen-serve [--group G] [--listen HOST:PORT] [--read-only]";

}  // namespace

int main(int argc, char** argv) {
    const lume::CommandLine line = lume::parseCommandLine(
        argc, argv, {{"--group", true}, {"--listen", true}, {"--read-only", false}}, "lumen-serve", kUsage);
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    if (!line.operands.empty()) {
        std::fprintf(stderr, "lumen-serve: %s takes no operand.\n%s\n", line.operands[0].c_str(), kUsage);
        return 2;
    }
    lume::web::LibrarySettings settings;
    std::string host = "127.0.0.1";
    int port = 8750;
    for (const auto& [name, value] : line.options) {
        if (name == "--group") settings.group = value;
        if (name == "--read-only") settings.readOnly = true;
        if (name == "--listen") {
            if (std::string why = lume::web::parseListen(value, host, port); !why.empty()) {
                std::fprintf(stderr, "lumen-serve: %s\n", why.c_str());
                return 2;
            }
        }
    }
    if (std::string why = lume::words::groupNameProblem(settings.group); !why.empty()) {
        std::fprintf(stderr, "lumen-serve: %s\n", why.c_str());
        return 2;
    }

    // The signals that end the server are taken by one thread of their own; every thread
    // started after this (the request threads) leaves them to it.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // A client gone before its answer is written is an error of that write, not the end.
    signal(SIGPIPE, SIG_IGN);

    lume::SharedBlock b;
    lume::ProgramServices services;
    if (std::string why = lume::startProgramWithoutScreen("lumen-serve", b, services); !why.empty()) {
        std::fprintf(stderr, "lumen-serve: %s\n", why.c_str());
        return 3;
    }
    for (const std::string& n : services.notices) std::fprintf(stderr, "lumen-serve: %s\n", n.c_str());
    const std::string home = lume::platform().drives->home().string();

    lume::web::Library library(settings);
    if (std::string why = library.problem(); !why.empty()) {
        std::fprintf(stderr, "lumen-serve: %s\n", why.c_str());
        return 3;
    }
    lume::web::GuardSettings guarding;
    guarding.readOnly = settings.readOnly;
    guarding.loopback = lume::web::isLoopbackHost(host);
    guarding.password = lume::web::libraryPassword(home);
    lume::web::RequestGuard guard(guarding);
    lume::web::WebServer server(library, guard);
    if (std::string why = server.bind(host, port); !why.empty()) {
        std::fprintf(stderr, "lumen-serve: %s\n", why.c_str());
        return 3;
    }
    guard.setPort(server.port());
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::printf("Lumenbrook serves %s at http://%s:%d/\n", home.c_str(), shown.c_str(), server.port());
    std::fflush(stdout);

    // The signal ends the serving; stop() is given again until run() has ended, so that a
    // signal that comes before the server is under way ends it all the same.
    std::atomic<bool> ended{false};
    std::thread signals([&] {
        int sig = 0;
        sigwait(&ending, &sig);
        while (!ended.load()) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool served = server.run();
    ended = true;
    // The run ended by itself: the signal thread is woken with a signal of its own.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    if (!served) {
        std::fprintf(stderr, "lumen-serve: the server could not go on listening.\n");
        return 3;
    }
    return 0;
}
