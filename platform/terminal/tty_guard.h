// Giving the terminal back on every way out: fatal signals, exit() and job control.
//
// A signal handler may only write bytes and set terminal modes, so each console keeps a
// ready-made record of what undoes its set-up. The handlers write it, then let the signal
// take its normal course (a fatal signal is raised again with its default action). Resize
// and continue signals only set a counter and wake the console's wait: the screen is
// drawn later, by the console, never inside a handler.
#pragma once
#include <termios.h>

#include <cstddef>

namespace lume::ttyguard {

struct Restore {
    int fd = -1;
    termios shellModes{};     // the modes the terminal had before the console took it
    char sequence[512] = {};  // attributes off, cursor back, alternate screen left
    std::size_t length = 0;
    // Called at exit() for a console still active, in normal context.
    void (*atExit)(void* context) = nullptr;
    void* context = nullptr;
};

// Installs the handlers for the first user and puts back what was there for the last one.
// Signals that were not at their default action (ignored, or handled by the program) are
// left alone. Call acquire() before curses starts, so that curses keeps out of them.
void acquire();
void release();

// While a record is armed, the handlers restore its terminal.
bool arm(Restore* r);
void disarm(Restore* r);

// Readable after a resize or continue signal; drain() empties it.
int wakeFd();
void drain();

// Counters of the resize (SIGWINCH) and continue (SIGCONT, also after our own stop on
// SIGTSTP) signals received so far.
unsigned long resizeCount();
unsigned long continueCount();

}  // namespace lume::ttyguard
