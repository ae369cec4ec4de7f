/*
 * Builds the one-line dialogues and the wording of file trouble, using showAt to draw and CURSOR
 * to wait for the user. Longer text is cut by messageBoxPieces and goes through showPieces to
 * X1900, where a message is either shown or, without a screen, put in a locked list for
 * takeUnshownMessages. The texts about links and missing files ask the platform's drives;
 * linkProblem ends with the way out, which reportDamage recognises and does not add again.
 */
#include "lib/messages.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <utility>

#include "lib/cursor.h"
#include "platform/files/drives.h"
#include "platform/files/numbers.h"
#include "platform/platform.h"

namespace lume {
namespace {

// What a program without a screen was to be shown, for it to print: the program's output,
// one list for the process, whichever thread met the message; hence the mutex.
struct Unshown {
    std::mutex guard;
    std::vector<Str> messages;
};
Unshown& unshown() {
    static Unshown u;
    return u;
}

void keepUnshown(const Str& message) {
    Unshown& u = unshown();
    const std::lock_guard<std::mutex> hold(u.guard);
    u.messages.push_back(message);
}

}  // namespace

std::vector<Str> takeUnshownMessages() {
    Unshown& u = unshown();
    const std::lock_guard<std::mutex> hold(u.guard);
    return std::exchange(u.messages, {});
}

void X1900(SharedBlock& b, Str& message) {
    if (platform().noScreen) {
        // No one is there to press Enter: the text is kept for the program to print, and the
        // box is left as Enter leaves it.
        if (message.empty()) message = Str(25, ' ');
        if (message.find_first_not_of(' ') != Str::npos) keepUnshown(message);
        b.zexit = b.zexit2 = 0;
        b.zesc = b.zesc2 = 0;
        return;
    }
    const Str z = b.z, z2 = b.z2, zinit = b.zinit;
    const Int z0 = b.z0, zlen = b.zlen;

    showAt(b, 2501, Str(80, ' '), "02300000");
    if (message.empty()) message = Str(25, ' ');
    // Cut to what fits beside the box's own words on one row.
    Str shown = message.size() > 52 ? message.substr(0, 52) : message;
    // At the full 52 characters the box fills its row exactly: 2 + 52 + 26 = 80. Longer words here
    // would break that sum, and kMessageBoxWidth would have to follow.
    b.zitem[1] = "[ " + shown;
    b.zitem[2] = "  Press \x11\xC4\xC4\xD9 to continue ]";
    b.zlvl[1] = 8;
    b.zlvl[2] = 8;
    Str box = b.zitem[1] + b.zitem[2];
    showAt(b, 2500 + centreColumn(static_cast<int>(box.size())), box, "023000004");

    b.zinit = "";
    b.zlen = 0;
    b.z0 = 2579;
    b.z2 = "103";
    CURSOR(b);
    // The answer is noted before the row is blanked, and zexit is set from the note at the end, so
    // that the clearing cannot change the exit code the caller gets.
    b.zexit2 = b.zexit;
    b.zesc2 = b.zesc;
    showAt(b, 2501, Str(80, ' '), "02300000");

    b.z = z;
    b.z0 = z0;
    b.z2 = z2;
    b.zlen = zlen;
    b.zinit = zinit;
    b.zexit = b.zexit2;
}

void X2100(SharedBlock& b, Str& wanted) {
    std::size_t colon = wanted.find(':');
    // With "B:KTX110" zint becomes 2, the drive "B:", the program "KTX110" and the diskette "KT",
    // the program's first two characters; without a colon zint is 0 and the drive "A".
    b.zint = static_cast<Int>(colon == Str::npos ? 0 : colon + 1);
    Str drive, program;
    if (colon == Str::npos) {
        drive = "A";
        program = wanted;
    } else {
        drive = wanted.substr(0, colon + 1);
        program = wanted.substr(colon + 1);
    }
    Str diskette = program.substr(0, 2);

    b.z = "";
    b.z0 = 2501;
    b.z2 = "0030000F";
    CURSOR(b);

    struct Piece { Str text; Int level; };
    const Piece pieces[9] = {{"Load the ", 0}, {diskette, 4}, {" diskette with program ", 0},
                             {program, 4},     {" into drive ", 0}, {drive, 4},
                             {" - <", 0},      {"Return", 2},  {">", 0}};
    for (int i = 0; i < 9; ++i) {
        b.zitem[static_cast<std::size_t>(i + 1)] = pieces[i].text;
        b.zlvl[static_cast<std::size_t>(i + 1)] = pieces[i].level;
    }
    b.zcnt = 9;
    b.z0 = 2501;
    b.z2 = "9900";
    CURSOR(b);

    b.zinit = "";
    b.zlen = 8;
    b.z0 = 2471;
    b.z2 = "1034";
    CURSOR(b);
    // An empty answer keeps the name asked for.
    if (!b.z.empty()) wanted = b.z;
}

void X9300(SharedBlock& b, Str& title) { showAt(b, 101, "Lumenbrook -- " + title, "023000000"); }

}  // namespace lume

namespace lume {

std::vector<Str> messageBoxPieces(const Str& text) {
    std::vector<Str> pieces;
    Str rest = text;
    // For blanks alone the search gives npos, which the min turns into the whole length, so that
    // rest becomes empty and the loop below ends.
    auto dropBlanks = [&rest] { rest.erase(0, std::min(rest.size(), rest.find_first_not_of(' '))); };
    dropBlanks();
    while (!rest.empty()) {
        std::size_t cut = rest.size();
        if (cut > kMessageBoxWidth) {
            // The search starts at index 52, one past the last character that fits, so that a word
            // ending exactly at the edge stays whole. Without a blank to cut at, a word of 60
            // letters goes out as 52 and 8.
            cut = rest.rfind(' ', kMessageBoxWidth);
            if (cut == Str::npos || cut == 0) cut = kMessageBoxWidth;
        }
        Str piece = rest.substr(0, cut);
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        pieces.push_back(piece);
        rest.erase(0, cut);
        dropBlanks();
    }
    return pieces;
}

namespace {

// Every piece in its box; the exit code and Esc flag of the first are what the caller hears:
// given up at the first box (Esc, F10), the rest is still said.
void showPieces(SharedBlock& b, std::vector<Str> pieces) {
    // An empty text still gets one box: X1900 fills the empty piece with 25 blanks.
    if (pieces.empty()) pieces.emplace_back();
    Int exit = 0, esc = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        X1900(b, pieces[i]);
        if (i == 0) {
            exit = b.zexit2;
            esc = b.zesc2;
        }
    }
    b.zexit2 = b.zexit = exit;
    b.zesc2 = b.zesc = esc;
}

}  // namespace

void showMessageBoxes(SharedBlock& b, const Str& text) { showPieces(b, messageBoxPieces(text)); }

// Words are compared with their padding: "Wait" without its four blanks would be shown in the
// plain code.
void modeWord(SharedBlock& b, const Str& word) {
    Str code = "023";
    if (word == "Wait    " || word == "Message ") code = "023000002";
    if (word == Str(8, ' ')) code = "02300000H";
    showAt(b, 473, word, code);
}

namespace {
bool endsWithWayOut(const Str& problem) {
    const Str way = kRepairWayOut;
    // The length is tested first: on a shorter text the subtraction would wrap round and compare
    // would throw.
    return problem.size() >= way.size() && problem.compare(problem.size() - way.size(), way.size(), way) == 0;
}
}  // namespace

Str damageText(const Str& problem) { return endsWithWayOut(problem) ? problem : problem + " " + kRepairWayOut; }

void reportDamage(SharedBlock& b, const Str& problem) {
    if (endsWithWayOut(problem)) {
        showMessageBoxes(b, problem);
        return;
    }
    // The way out is 40 characters long, so with the blank between them a problem of up to 11
    // shares its box; one of 12 makes 53 and is split from it.
    Str one = damageText(problem);
    if (one.size() <= kMessageBoxWidth) {
        X1900(b, one);
        return;
    }
    // The way out in a box of its own, after the file's message in as many as it takes.
    std::vector<Str> pieces = messageBoxPieces(problem);
    pieces.emplace_back(kRepairWayOut);
    showPieces(b, pieces);
}

Str driveOf(const Str& fullName) {
    if (fullName.size() >= 2 && fullName[1] == ':') return fullName.substr(0, 2);
    const Drives* drives = platform().drives;
    return Str(1, drives ? drives->currentDrive() : 'C') + ":";
}

bool disketteOut(const Str& drive) {
    const Drives* drives = platform().drives;
    if (!drives) return false;
    const Str d = drive.empty() ? driveOf("") : drive;
    // The cast to unsigned char keeps characters above 127 from reaching toupper as negative
    // numbers, which it does not allow.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
    if (letter < 'A' || letter > 'Z') return false;
    const std::filesystem::path dir = drives->directory(letter);
    std::error_code ec;
    // A letter without a folder is not a diskette that is out; only a folder that is named but not
    // there counts.
    return !dir.empty() && !std::filesystem::exists(dir, ec);
}

Str missingReason(const Str& fullName) {
    const Drives* drives = platform().drives;
    if (drives) {
        ResolvedName where = drives->resolve(fullName);
        // Links are tested first, or an existing link would be called no normal file.
        if (namesLink(fullName)) return linkProblem(fullName);
        if (where.result == FileResult::Ok && where.exists) return fullName + " is no normal file.";
    }
    return fullName + " is missing.";
}

bool namesLink(const Str& fullName) {
    const Drives* drives = platform().drives;
    if (!drives) return false;
    const ResolvedName where = drives->resolve(fullName);
    std::error_code ec;
    return where.result == FileResult::Ok && where.exists && std::filesystem::is_symlink(where.path, ec);
}

Str linkProblem(const Str& fullName) {
    return fullName + " is a link: the File Group's files must be files of its own folder. " + kRepairWayOut;
}

Str fileProblem(const Str& fullName, FileResult r, const Str& doing) {
    if (r == FileResult::IsLink) return linkProblem(fullName);
    return fullName + " cannot be " + doing + ": " + Str(describe(r)) + ".";
}

}  // namespace lume
