// The services one running program stands on. A program's start-up installs the real ones
// (terminal, system clock, sound device ...); a test installs headless ones. Library
// routines reach them through platform().
#pragma once
#include <string>

namespace lume {

class Console;
class Clock;
class SoundService;
class Settings;
class Drives;
class FileTable;

// What a program does to the world outside its screen: end itself, hand over to another
// program, run the command interpreter. The tests put a recorder in its place.
class Processes {
public:
    virtual ~Processes() = default;
    // Gives the terminal back and ends the program. A message, if any, is left on the
    // terminal after it has been restored.
    [[noreturn]] virtual void endProgram(int code, const std::string& message) = 0;
    // Replaces this program with the one at path. Returns only when it could not be started,
    // with the reason.
    virtual std::string handOver(const std::string& path, const std::string& sessionPath) = 0;
    // Runs the user's shell with the terminal given back to it; returns its exit status.
    virtual int runShell() = 0;
};

// The real processes: the console is suspended around every step that leaves it.
class SystemProcesses : public Processes {
public:
    [[noreturn]] void endProgram(int code, const std::string& message) override;
    std::string handOver(const std::string& path, const std::string& sessionPath) override;
    int runShell() override;
};

struct Platform {
    Console* console = nullptr;
    Clock* clock = nullptr;
    SoundService* sound = nullptr;  // none: warnings use the console's bell
    Processes* processes = nullptr;
    const Settings* settings = nullptr;
    const Drives* drives = nullptr;
    FileTable* files = nullptr;  // the program's open files by number
    // A program without a screen (a batch mode, the command line): no message box is drawn or
    // waited on; its text is kept for the program to print (lib/messages.h).
    bool noScreen = false;
};

// The installed services. Using them before anything is installed is a programming fault:
// the program stops with a message instead of writing through a null pointer. The file
// services are checked where they are used (filesOrDie below).
Platform& platform();
void installPlatform(const Platform& p);
// The settings installed, or nullptr when none are (nothing installed yet, a tool without a
// library home): for code that has a default of its own.
const Settings* installedSettings();

// Services of the calling thread alone, in place of the installed ones for as long as this
// object lives (on that thread; they nest, the innermost answering): a thread that gives the
// routines a console or a file table of its own - a request thread of the web server, the
// reference parser's answering console - does so without changing what the other threads
// see. The services must outlive it.
class ThreadPlatform {
public:
    explicit ThreadPlatform(const Platform& p);
    ~ThreadPlatform();
    ThreadPlatform(const ThreadPlatform&) = delete;
    ThreadPlatform& operator=(const ThreadPlatform&) = delete;

private:
    Platform own_;
    Platform* before_;
};

}  // namespace lume
