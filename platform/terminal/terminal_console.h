// The console on a real terminal. ncursesw sets the terminal up, reads its description and
// decodes its keys; the cells go out through our own writer (platform/terminal/renderer.h),
// which sends only what changed. All terminal I/O goes to the terminal device itself
// (/dev/tty by default), so redirected standard output cannot spoil the screen.
#pragma once
#include <memory>
#include <string>

#include "platform/console.h"

namespace lume {

struct TerminalOptions {
    std::string ttyPath = "/dev/tty";  // or the slave of a pseudo-terminal
    std::string termType;              // empty: $TERM
    // Show the attribute bytes as a monochrome adapter would (normal, bright, underline,
    // reverse, invisible) even where the terminal has colours. Also when NO_COLOR is set.
    bool monochrome = false;
};

class TerminalConsole : public Console {
public:
    // Takes the terminal; nullptr with a one-line reason in *error when it cannot (no
    // terminal device, unknown or unusable terminal type).
    static std::unique_ptr<TerminalConsole> open(const TerminalOptions& options = {},
                                                 std::string* error = nullptr);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void refresh() override;
    std::string pollKey() override;
    std::string waitKey(int ms) override;
    void bell() override;
    void suspend() override;
    void resume() override;

    // The next refresh sends the whole screen again.
    void repaintAll();
    // The terminal's size as last seen, and whether it is too small for the screen (the
    // notice is then shown and typed keys are dropped, since their effect cannot be seen).
    int terminalRows() const;
    int terminalCols() const;
    bool tooSmall() const;
    // Bytes the console has written to the terminal (curses' own set-up not counted), for
    // the benchmarks.
    long long bytesSent() const;

private:
    struct Impl;
    explicit TerminalConsole(std::unique_ptr<Impl> impl);
    std::string readKey();
    std::unique_ptr<Impl> impl_;
};

}  // namespace lume
