// What every program of the suite does first and last: take the terminal, find the library
// home and its settings, install the platform services, take the session a hand-over
// passed on, and at the end hand over to the next program.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume {

class Console;
class Clock;
class SoundService;
class Settings;
class Drives;
class FileTable;
class Processes;

struct ProgramServices {
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    std::unique_ptr<Console> console;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<SoundService> sound;
    std::unique_ptr<Processes> processes;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Drives> drives;
    std::unique_ptr<FileTable> files;
    // Things the user should be told once the screen is up (no sound device, a setting that
    // could not be used, a session file that was refused ...), one line each.
    std::vector<std::string> notices;
};

// How a program may be started: the menu program (and the demos) begin a session when none
// is handed over; the other programs of the suite work only inside a session the menu program
// began, and started by hand they say so and end before the screen is taken.
enum class SessionStart { MayBegin, HandedOver };

// What a program started by hand without a session is told.
std::string startWithTheMenu(const std::string& name);

// Starts a program: the library home (created, and filled with the sample library at the
// first start) becomes the current directory; settings, drives, sound, the terminal and the
// clock are set up and installed; a session handed over is loaded into b. On failure the
// reason comes back and nothing is installed: the caller prints it and ends.
std::string startProgram(const std::string& name, SharedBlock& b, ProgramServices& services,
                         SessionStart start = SessionStart::MayBegin);

// The same for work without a screen (a program's batch mode, for scripts): the terminal is
// left alone, the console shows nothing and has no keys, no session is taken and no sound is
// made.
std::string startProgramWithoutScreen(const std::string& name, SharedBlock& b, ProgramServices& services);

// What a program without a screen ends with when the disk refused a write or a read its work
// needed (a full disk, an input/output error): the work was refused and nothing it began was
// left half done. Its message names the file and the system's reason.
inline constexpr int kDiskFailureStatus = 4;
// The disk's last refusal noted since `since` (platform/files/disk_failure.h: diskFailureCount),
// as "XRTEXT.001: no space left on the drive"; empty when there was none.
std::string diskFailureSince(unsigned long long since);

// The end of a batch run: the message boxes it could not show, and the disk's refusal when the
// run failed, printed on stderr after the name ("KTX110: XRKEYS.001: no space left on the
// drive"); the run's status, or kDiskFailureStatus when the disk refused it.
int endWithoutScreen(const std::string& name, int status, unsigned long long failuresBefore);

// What a program without a screen ends with when its work came to a wait for a key (a
// question it has no screen to ask): the work was given up there, and any change it had begun
// rolled back on the way out.
inline constexpr int kQuestionWithoutScreenStatus = 5;
// Runs a batch program's work; a wait for a key inside it ends the work with a message naming
// the question ("KTX110: the work stopped at a question it cannot ask without a screen: ...")
// and kQuestionWithoutScreenStatus, never an abort.
int runWithoutScreen(const std::string& name, const std::function<int()>& work);

// Hands over to the program named by a program file name ("KTX250", "C:KTX110.EXE"): the
// block goes with it in a session file. Returns only when the program could not be started,
// with the reason.
std::string handOverTo(const std::string& programName, const SharedBlock& b);

// Leaves the running program for another of the suite: every file closed and its open flag
// cleared, then the hand-over. Returns only when the program could not be started, after the
// reason was shown in the message box.
void leaveFor(const std::string& programName, SharedBlock& b);

}  // namespace lume
