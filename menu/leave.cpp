// Leaving the system, with the exit notice of BYEMSG.DAT, and handing over to another program.
#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/program.h"
#include "menu/group_records.h"
#include "platform/console.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::ktx000 {
namespace {

void hideCursorAtTop() {
    auto& c = platform().console->screen().cursor;
    c.row = 1;
    c.col = 1;
    c.visible = false;
}

// One line of the exit notice: runs of text, the control characters 8, 7, 30, 31, 2 and 24
// choosing the colour of what follows.
void showNoticeLine(SharedBlock& b, int row, const Str& line) {
    if (row > 25) return;
    char colour = 'H';
    int col = 1;
    Str run;
    // Shows the collected run in the colour in force and moves on by its full length, even where
    // it was cut at column 80. Ten characters from column 75 show six, and col becomes 85, so
    // later runs of the line are not shown.
    auto flush = [&] {
        if (!run.empty() && col <= 80) showAt(b, row * 100 + col, run.substr(0, static_cast<std::size_t>(81 - col)), Str("02300000") + colour);
        col += static_cast<int>(run.size());
        run.clear();
    };
    for (char ch : line) {
        char next = 0;
        switch (static_cast<unsigned char>(ch)) {
        case 8: next = '3'; break;
        case 7: next = '5'; break;
        case 30: next = '6'; break;
        case 31: next = '2'; break;
        case 2: next = '0'; break;
        case 24: next = 'H'; break;
        default: break;
        }
        if (next) {
            // The text collected so far belongs to the old colour, so it goes out before the
            // colour changes. The control character itself takes no column.
            flush();
            colour = next;
        } else {
            run += ch;
        }
    }
    flush();
}

}  // namespace

// Ends the program with exit code 0, with or without a notice. The group is left first, then all
// files are closed.
Step leave(SharedBlock& b, MenuState& s) {
    hideCursorAtTop();
    leaveGroup(b, s);
    showAt(b, 101, "", "0000000A");
    if (FileTable* files = platform().files) files->closeAll();

    Int found = 0;
    EXIST("BYEMSG.DAT", found);
    FileTable* files = platform().files;
    // Without a notice file that can be opened, the program ends at once and waits for no key.
    if (found == 0 || !files || files->openText(kPassingTextFileNo, "byemsg.dat", TextMode::Input) != FileResult::Ok) {
        s.exitCode = 0;
        return Step::End;
    }
    showAt(b, 101, "", "0000000A");
    TextFile* f = files->text(kPassingTextFileNo);
    Str line;
    // Stops at row 24 to keep row 25 for the prompt below.
    for (int row = 1; row <= 24 && !f->atEnd(); ++row) {
        if (f->readLine(line) != FileResult::Ok) break;
        showNoticeLine(b, row, line);
    }
    files->close(kPassingTextFileNo);
    showAt(b, 2530, "Press \x11\xC4\xC4\xD9 to exit", "023000004");
    readAt(b, 2550, "", -1, "103");
    s.exitCode = 0;
    return Step::End;
}

// Unlike leave, this does not call leaveGroup, so the group's power-down flag is not cleared here.
Step handOver(SharedBlock& b, MenuState& s) {
    hideCursorAtTop();
    if (FileTable* files = platform().files) files->closeAll();
    for (;;) {
        // Taken afresh on each round, because X2100 is given s.program while the file is not
        // found. The loop itself ends only when X4500 reports 0.
        Str program = s.program;
        // Only the check needs the extension: for "KTX160" it looks for "KTX160.EXE", while
        // handOverTo gets s.program as it stands.
        Str file = program.find(".EXE") == Str::npos ? program + ".EXE" : program;
        Str prefix = "", full;
        Int exists = 0, colon = 0;
        X4500(b, prefix, file, exists, full, colon);
        if (exists == 0) break;
        X2100(b, s.program);
    }
    hideCursorAtTop();
    std::string why = handOverTo(s.program, b);
    // Still here: the program is there but could not be started.
    Str msg = why.substr(0, 52);
    // The reason is cut to 52 characters for the message, and the menu then comes up again through
    // FirstStart.
    X1900(b, msg);
    return Step::FirstStart;
}

}  // namespace lume::ktx000
