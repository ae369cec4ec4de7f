/*
 * Carries a program from its start to its hand-over or exit status. startProgram takes any session
 * first, then sets up the home with its settings, drives and files, then the terminal, and
 * installs the services last; startProgramWithoutScreen does the same without session or terminal.
 * The platform gets bare pointers, so the caller's ProgramServices must live as long as anything
 * uses platform(). handOverTo and leaveFor pass the block on in a session file, while a batch run
 * ends through runWithoutScreen and endWithoutScreen.
 */
#include "lib/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>

#include "lib/block_io.h"
#include "lib/messages.h"
#include "lib/open_flags.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files/disk_failure.h"
#include "platform/files/drives.h"
#include "platform/headless_console.h"
#include "platform/files/file_table.h"
#include "platform/files/library_home.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/sound/sound_service.h"
#include "platform/terminal/terminal_console.h"

#ifndef LUME_SOURCE_DATA_DIR
#define LUME_SOURCE_DATA_DIR ""
#endif

namespace lume {

// Defined here, where the included headers complete the service classes: a unique_ptr cannot
// delete a type that is only declared forward, as program.h declares them.
ProgramServices::ProgramServices() = default;
ProgramServices::~ProgramServices() = default;

namespace {

// The library home, its settings and drives: what every start shares.
std::string startInHome(ProgramServices& s) {
    const LibraryHome home = openLibraryHome();
    HomeReady ready = prepareLibraryHome(home, sampleLibraryCandidates(programDirectory(), LUME_SOURCE_DATA_DIR));
    if (!ready.problem.empty()) return ready.problem;
    for (std::string& n : ready.notices) s.notices.push_back(std::move(n));
    if (chdir(home.path.c_str()) != 0)
        return "The library home " + home.path.string() + " cannot be entered: " +
               std::string(describe(resultFromErrno(errno))) + ".";

    // Settings come first, since the drives are made from them and the file table from both.
    s.settings = std::make_unique<Settings>(Settings::load(home.path));
    s.drives = std::make_unique<Drives>(Drives::fromSettings(*s.settings));
    s.files = std::make_unique<FileTable>(*s.drives, *s.settings);
    for (const auto& w : s.settings->warnings()) s.notices.push_back(w);
    return "";
}

void install(ProgramServices& s, bool noScreen = false) {
    Platform p{s.console.get(), s.clock.get(), s.sound.get(), s.processes.get()};
    p.noScreen = noScreen;
    p.settings = s.settings.get();
    p.drives = s.drives.get();
    p.files = s.files.get();
    installPlatform(p);
}

}  // namespace

std::string startWithTheMenu(const std::string& name) {
    return name + " is started from the menu. Start Lumenbrook with KTX000 (the lumenbrook command).";
}

std::string startProgram(const std::string& name, SharedBlock& b, ProgramServices& s, SessionStart start) {
    std::string bytes, error;
    bool handedOver = false;
    if (takeSessionFile(bytes, error)) {
        // The session counts as handed over only when it also decodes. Otherwise the reason stays
        // in error, which ends a HandedOver start and becomes a notice in a MayBegin one.
        error = decodeBlock(bytes, b);
        handedOver = error.empty();
    }
    if (!handedOver && start == SessionStart::HandedOver) {
        // A blank block would draw a broken screen that no key leaves.
        return error.empty() ? startWithTheMenu(name)
                             : "the session handed over was not used: " + error + ". " + startWithTheMenu(name);
    }
    if (!error.empty()) s.notices.push_back("The session handed over was not used: " + error + ".");
    if (std::string why = startInHome(s); !why.empty()) return why;
    // Set after the decoding, so that the name is this program's, whatever the block handed over
    // held.
    b.PGNAM = name;

    std::string why;
    // The last step that returns a failure: trouble with the home is reported before the terminal
    // is taken, and install() is reached only when all services are there.
    auto console = TerminalConsole::open({}, &why);
    if (!console) return why;
    s.console = std::move(console);
    s.clock = std::make_unique<SystemClock>();
    s.sound = makeSoundService(s.settings->sound());
    if (auto notice = s.sound->takeNotice()) s.notices.push_back(*notice);
    s.processes = std::make_unique<SystemProcesses>();
    install(s);
    return "";
}

std::string startProgramWithoutScreen(const std::string& name, SharedBlock& b, ProgramServices& s) {
    if (std::string why = startInHome(s); !why.empty()) return why;
    b.PGNAM = name;
    s.console = std::make_unique<HeadlessConsole>();
    s.clock = std::make_unique<SystemClock>();
    s.sound = makeSoundService("null");
    s.processes = std::make_unique<SystemProcesses>();
    // With noScreen set, X1900 keeps its messages for endWithoutScreen to print instead of waiting
    // for a key.
    install(s, true);
    return "";
}

std::string diskFailureSince(unsigned long long since) {
    return diskFailureCount() == since ? std::string() : diskFailureText(lastDiskFailure());
}

int endWithoutScreen(const std::string& name, int status, unsigned long long failuresBefore) {
    // What the work wrote on stdout comes first where both go to one log.
    std::fflush(stdout);
    for (const Str& m : takeUnshownMessages()) std::fprintf(stderr, "%s: %s\n", name.c_str(), cp437ToUtf8(m).c_str());
    const std::string disk = diskFailureSince(failuresBefore);
    // A run that ended with 0 keeps its 0 even if the disk refused something on the way; a status
    // of 1 becomes 4 when a refusal was noted, and stays 1 when none was.
    if (status == 0 || disk.empty()) return status;
    std::fprintf(stderr, "%s: %s\n", name.c_str(), disk.c_str());
    return kDiskFailureStatus;
}

int runWithoutScreen(const std::string& name, const std::function<int()>& work) {
    try {
        return work();
    } catch (const ScriptExhausted& e) {
        // The last line of the screen that was drawn holds the question, where there is one.
        std::string asked;
        // For a screen of "Title", a line end and "  Go on?  ", end is the "?" and start the line
        // end, so that asked becomes "Go on?". Without a line end the text is taken from 0; a
        // blank screen leaves asked empty.
        std::size_t end = e.screen.find_last_not_of(" \n");
        if (end != std::string::npos) {
            const std::size_t start = e.screen.find_last_of('\n', end);
            asked = e.screen.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
            asked.erase(0, asked.find_first_not_of(' '));
        }
        std::fflush(stdout);
        std::fprintf(stderr, "%s: the work stopped at a question it cannot ask without a screen%s%s\n", name.c_str(),
                     asked.empty() ? "" : ": ", asked.c_str());
        return kQuestionWithoutScreenStatus;
    }
}

std::string handOverTo(const std::string& programName, const SharedBlock& b) {
    Platform& p = platform();
    if (!p.drives) return "no drives are set up";
    ResolvedName program = p.drives->findProgram(programName);
    if (program.result != FileResult::Ok) return "the program " + programName + " was not found";
    std::string error;
    // Written before closeAll, because blockAsStored reads the open flags from the file table;
    // leaveFor has closed the files by then, so its block carries the flags cleared.
    std::string session = writeSessionFile(sessionDirectory(p.drives->home().string()), encodeBlock(blockAsStored(b)), error);
    if (session.empty()) return error;
    // From here on the files stay closed, even when the next program does not start.
    if (p.files) p.files->closeAll();
    std::string why = p.processes->handOver(program.path.string(), session);
    std::filesystem::remove(session);  // still here: the program did not start
    return why;
}

void leaveFor(const std::string& programName, SharedBlock& b) {
    if (FileTable* files = platform().files) files->closeAll();
    const std::string why = handOverTo(programName, b);
    showMessageBoxes(b, why);
}

}  // namespace lume
