// The services one running program stands on. A program's start-up installs the real ones
// (terminal, system clock, sound device ...); a test installs headless ones. Library
// routines reach them through platform().
#pragma once

namespace lume {

class Console;
class Clock;

struct Platform {
    Console* console = nullptr;
    Clock* clock = nullptr;
};

// The installed services. Using them before anything is installed is a programming fault:
// the program stops with a message instead of writing through a null pointer.
Platform& platform();
void installPlatform(const Platform& p);

}  // namespace lume
