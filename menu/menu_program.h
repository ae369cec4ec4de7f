// The menu program KTX000: the session start-up, the main menu, the group change and set-up,
// leaving the system and handing over to the other programs.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/group_files.h"

namespace lume::ktx000 {

// The steps of the program. Each returns the next one, so that going round the menu a
// thousand times uses no more stack than going round it once.
enum class Step {
    LoadParameters,   // defaults file and file-parameter table
    LoadGroup,        // display settings, configuration, video, date
    FirstStart,       // welcome screen and book tables, once per session
    IndexTable,
    MenuScreen,       // menu definition and the screen, drive and power-down checks
    ItemArea,         // the items, separators and date
    Select,
    Dispatch,
    GroupChange,
    Setup,
    Leave,
    HandOver,
    End,
};

// The values the group reference file and the index floppy file are unpacked into and
// packed from.
struct GroupRecords {
    GroupConfig config;       // reference file, record 1
    Str driveMap;             // reference file, record 2 (RBDR)
    Int next = 0, hdr = 0;    // index floppy file, header
    IndexFloppyEntry entry;   // index floppy file, any other record
};

// What the menu program keeps between its steps during one run.
struct MenuState {
    GroupRecords rec;
    bool welcomeDone = false;   // the first-start work ran in this start of the program
    bool firstOfSession = false;
    int highlighted = 1;
    int target = 0;              // the last item moved to (0: none in this start)
    int smallestRow = 25;
    Str title;                   // of the menu definition
    Str program;                 // the program the selection names
    int exitCode = 0;
};

// Runs the program from its start to its end (leaving the system) or a hand-over.
// Notices (from the start-up of the platform) are shown once the menu is up.
int runMenuProgram(SharedBlock& b, const std::vector<std::string>& notices = {});

// The steps, for the tests.
Step loadParameters(SharedBlock& b, MenuState& s);
Step loadGroup(SharedBlock& b, MenuState& s);
Step firstStart(SharedBlock& b, MenuState& s);
Step indexTable(SharedBlock& b, MenuState& s);
Step menuScreen(SharedBlock& b, MenuState& s);
Step itemArea(SharedBlock& b, MenuState& s);
Step select(SharedBlock& b, MenuState& s);
Step dispatch(SharedBlock& b, MenuState& s);
Step groupChange(SharedBlock& b, MenuState& s);
Step setup(SharedBlock& b, MenuState& s);
Step leave(SharedBlock& b, MenuState& s);
Step handOver(SharedBlock& b, MenuState& s);

// Pieces the steps share.
void welcomeScreen(SharedBlock& b);
void drawFrame(SharedBlock& b);
Str builtInGroupName(const Str& abbreviation);
Str todayForScreen();

}  // namespace lume::ktx000
