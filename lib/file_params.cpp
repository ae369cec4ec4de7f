/*
 * Loads the file-parameter table, turns short names into full file names and opens files under
 * given numbers. X9150 must run first: it stores the entries of the parameter file that match
 * XPWANT, and X8060 and the record-length lookups search that table. On the way X10000 puts the
 * current group's abbreviation into the name. The reason for an incomplete load is shared by all
 * threads, while an open's result belongs to the thread that asked. The remaining functions test
 * for files and work out drives and the default group.
 */
#include "lib/file_params.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/text_helpers.h"
#include "lib/trace.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/files/numbers.h"
#include "platform/platform.h"

namespace lume {
namespace {

// Entries are numbered from 1 to 20, which leaves 0 free to mean "not found".
constexpr Int kTableSize = 20;
// The old default record length of a random file opened without one.
constexpr int kDefaultRecordLength = 128;

// Why the last load of the file-parameter table stopped short. The table lives in the block
// for the whole process, and so does this word on it; readers on several threads may name it
// in their messages, hence the mutex.
struct LoadProblem {
    std::mutex guard;
    Str text;
};
LoadProblem& loadProblem() {
    static LoadProblem p;
    return p;
}

// What the last open of X8060 gave, kept per thread as errno is: each reader asks about its
// own open.
FileResult& openResult() {
    thread_local FileResult r = FileResult::Ok;
    return r;
}

bool contains(const Str& text, const Str& part) { return text.find(part) != Str::npos; }

// Only text is raised to upper case, so part must be given in capitals.
bool containsNoCase(const Str& text, const char* part) {
    Str upper = text;
    UPS(upper);
    return contains(upper, part);
}

// Program and menu files keep their names whatever the group.
bool keepsItsName(const Str& name) { return containsNoCase(name, ".EXE") || containsNoCase(name, ".SQL"); }

// Values are rounded and then held to the 16-bit range, so 40000 becomes 32767.
Int toInt(double v) { return static_cast<Int>(std::clamp<long long>(roundToInteger(v), -32768, 32767)); }

std::size_t slot(Int i) { return static_cast<std::size_t>(i); }

Str describeRead(const Str& file, FileResult r) { return r == FileResult::IsLink ? linkProblem(file) : file + ": " + Str(describe(r)); }

}  // namespace

void X10000(SharedBlock& b, Str& X) {
    const std::size_t colonAt = X.find(':');
    const std::size_t colon = colonAt == Str::npos ? 0 : colonAt + 1;
    const Str XHLD = X;
    const Str FIDR = X.substr(0, colon);
    // The two characters after the drive colon give way to the abbreviation: with group "AB",
    // "C:XRTEXT.001" becomes "C:ABTEXT.001". The min keeps substr within a name shorter than that.
    if (b.GRABB != "XR" && !b.GRABB.empty()) X = FIDR + b.GRABB + X.substr(std::min(colon + 2, X.size()));
    // A change of group shows its name once at row 1, column 70. This overwrites z, z0 and z2, so
    // a caller must not rely on their values across the call.
    if (b.GRABB != b.GRLAST) {
        b.z = "[" + b.GRNAM + "]";
        b.z0 = 170;
        b.z2 = "023000004";
        CURSOR(b);
        b.GRLAST = b.GRABB;
    }
    if (gdbg(b)) {
        traceLine({"In 10000 wirh gdbg ..."});
        traceLine({"GRABB$= ", b.GRABB});
        traceLine({"GRNAM$= ", b.GRNAM});
        traceLine({"GRDR$=  ", b.GRDR});
        traceLine({"FIDR$=  ", FIDR});
        traceLine({"XHLD$=  ", XHLD});
        traceLine({"X$=     ", X});
        traceWait();
    }
}

Str fileParameterProblem() {
    LoadProblem& p = loadProblem();
    const std::lock_guard<std::mutex> hold(p.guard);
    return p.text;
}

void X9150(SharedBlock& b) {
    // What went wrong is told once the load ends, at whichever return.
    Str problem;
    // The destructor runs at each return and publishes the text, an empty one clearing an earlier
    // failure. It holds a reference, so problem has to be declared before it.
    struct Publish {
        const Str& problem;
        ~Publish() {
            LoadProblem& p = loadProblem();
            const std::lock_guard<std::mutex> hold(p.guard);
            p.text = problem;
        }
    } publish{problem};
    Str name = "XRFILE";
    // The parameter file follows the group too: "XRFILE" is read as "ABFILE" for group "AB".
    X10000(b, name);

    b.XP = 0;
    if (b.XPMAX == 0) b.XPMAX = kTableSize;
    const Int wantedSlots = std::min<Int>(b.XPMAX, kTableSize);
    // Counts the wanted names up to the first empty slot; names after a gap are not looked for.
    b.XPW = 0;
    while (b.XPW < wantedSlots && !b.XPWANT[slot(static_cast<Int>(b.XPW + 1))].empty()) ++b.XPW;

    FileTable* files = platform().files;
    if (!files) {
        problem = name + ": no file services";
        return;
    }
    if (FileResult r = files->openText(kReferenceFileNo, name, TextMode::Input); r != FileResult::Ok) {
        problem = describeRead(name, r);
        return;
    }
    TextFile& in = *files->text(kReferenceFileNo);

    Str flags, flagWord;
    FileResult r = in.readValue(flags);
    if (r == FileResult::Ok) r = in.readValue(flagWord);
    if (r != FileResult::Ok) {
        problem = r == FileResult::EndOfFile ? name + ": the first line lacks its two texts" : describeRead(name, r);
        files->close(kReferenceFileNo);
        return;
    }
    // The third character of the first text is the trace switch for this loader: "001" turns it
    // on, and a shorter text leaves it off.
    dbg(b, 'X') = flags.size() >= 3 ? toInt(numberFromText(flags.substr(2, 1))) : Int{0};

    while (!in.atEnd()) {
        Str XP1, XP2, XP4;
        double XP3 = 0, XP5 = 0;
        int fields = 0;
        r = FileResult::Ok;
        auto text = [&](Str& v) {
            // Once a read fails, the later ones are skipped. fields therefore tells how many
            // values came before the failure, and 0 at the end of the file is the normal finish.
            if (r == FileResult::Ok && (r = in.readValue(v)) == FileResult::Ok) ++fields;
        };
        auto number = [&](double& v) {
            if (r == FileResult::Ok && (r = in.readNumber(v)) == FileResult::Ok) ++fields;
        };
        text(XP1);
        text(XP2);
        number(XP3);
        text(XP4);
        number(XP5);
        if (r != FileResult::Ok) {
            // An entry cut short is left out: its values may belong to different lines. Only
            // blanks after the last entry are no entry at all.
            if (r != FileResult::EndOfFile)
                problem = describeRead(name, r);
            else if (fields > 0)
                problem = name + ": the last entry has " + std::to_string(fields) + " of its 5 values";
            break;
        }
        const Int length = toInt(XP3);
        if (dbg(b, 'X')) {
            traceLine({"XP1$, XP2$, XP3%, XP4$, XP5%=", XP1, " ", XP2, long{length}, XP4, long{toInt(XP5)}});
            traceWait();
        }
        // An entry is stored at the first wanted name it contains, and the break keeps it from
        // being stored again for another.
        for (Int j = 1; j <= b.XPW; ++j) {
            if (!contains(XP2, b.XPWANT[slot(j)])) continue;
            // With the table full, the break leaves only this inner loop; reading goes on, and the
            // message keeps naming the first entry left out.
            if (b.XP >= kTableSize) {
                if (problem.empty()) problem = name + ": more than 20 entries wanted, " + XP2 + " and later left out";
                break;
            }
            ++b.XP;
            b.XPNAME[slot(b.XP)] = XP2;
            b.XPLEN[slot(b.XP)] = length;
            if (dbg(b, 'X')) {
                traceLine({"XP%;XP2$;XP3%;=", long{b.XP}, XP2, long{length}});
                traceWait();
            }
            break;
        }
    }
    files->close(kReferenceFileNo);
}

FileResult lastOpenResult() { return openResult(); }

Int fileParameterEntry(const SharedBlock& b, const Str& name, Int entries) {
    const Int searched = std::clamp<Int>(entries, 0, kTableSize);
    // An empty name would match the first entry, whatever file that is.
    if (name.empty()) return 0;
    // This is a substring match that respects case, and the first hit wins: "KEYS" finds
    // "C:XRKEYS.001". A name short enough to fit several entries gets the earliest.
    for (Int i = 1; i <= searched; ++i)
        if (contains(b.XPNAME[slot(i)], name)) return i;
    return 0;
}

int parameterRecordLength(const SharedBlock& b, const Str& name) {
    const Int i = fileParameterEntry(b, name, b.XP);
    // 0 comes back both for an unlisted name and for an entry whose length is 0.
    return i == 0 ? 0 : b.XPLEN[slot(i)];
}

void X8060(SharedBlock& b, Int& fileNumber, Str& mode, Str& name, Int& status, Int& spareNumber, Str& spareText,
           Int& entries, Str& fullName, Int& recordLength, Str& driveLetter, Int& driveNumber) {
    // status stays 1 until the very end, so a failed open returns with 1 and its reason is read
    // through lastOpenResult.
    status = 1;
    if (spareText.empty()) spareNumber = 10;

    const Int found = fileParameterEntry(b, name, entries);
    if (found == 0) {
        Str message = name + " not found in fileparm.";
        if (const Str why = fileParameterProblem(); !why.empty()) message += "\n(" + why + ")";
        // The lines below use found as a valid entry, so they count on the program ending here.
        platform().processes->endProgram(1, message);
    }

    fullName = b.XPNAME[slot(found)];
    recordLength = b.XPLEN[slot(found)];
    name = fullName;
    if (!keepsItsName(name)) X10000(b, name);
    fullName = name;

    // Reset before the test, so a call that only looks up a name does not report an older failure.
    openResult() = FileResult::Ok;
    // File number 0 asks for the name and length only: nothing is opened, the drive results stay
    // as passed in, and status becomes 0.
    if (fileNumber != 0) {
        driveLetter = fullName.substr(0, 1);
        // "A" has code 65, so a name on drive C gives 3; an empty name gives 0.
        driveNumber = static_cast<Int>(fullName.empty() ? 0 : static_cast<unsigned char>(fullName[0]) - 64);
        FileTable* files = platform().files;
        FileResult r = FileResult::NotOpen;
        // While fo[0] is 0 the mode is ignored and the record length decides: 0 opens text for
        // reading, anything else a record file.
        if (files && b.fo[0] == 0) {
            r = recordLength == 0 ? files->openText(fileNumber, fullName, TextMode::Input)
                                  : files->openRecord(fileNumber, fullName, recordLength);
        } else if (files) {
            // Only the first letter of the mode counts, in either case, and an empty mode means a
            // record file.
            const char how = mode.empty() ? 'R' : static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0])));
            switch (how) {
            case 'I': r = files->openText(fileNumber, fullName, TextMode::Input); break;
            case 'O': r = files->openText(fileNumber, fullName, TextMode::Output); break;
            case 'A': r = files->openText(fileNumber, fullName, TextMode::Append); break;
            case 'R':
                r = files->openRecord(fileNumber, fullName, recordLength == 0 ? kDefaultRecordLength : recordLength);
                break;
            default: r = FileResult::WrongKind; break;
            }
        }
        openResult() = r;
        if (r != FileResult::Ok) return;
    }
    status = 0;
}

Int tableRecordLength(SharedBlock& b, const Str& name) {
    // X8060 takes its arguments by reference and rewrites several, hence the local copies. File
    // number 0 keeps it from opening anything. Unlike parameterRecordLength, an unlisted name ends
    // the program here.
    Int file = 0, status = 0, spare = 0, entries = b.XP, length = 0, driveNumber = 0;
    Str mode = "R", logical = name, spareText, full, drive;
    X8060(b, file, mode, logical, status, spare, spareText, entries, full, length, drive, driveNumber);
    return length;
}

void X4500(SharedBlock& b, Str& prefix, Str& name, Int& exists, Str& fullName, Int& colon) {
    b.zint = 0;
    fullName = prefix + name;
    if (!keepsItsName(fullName)) {
        name = fullName;
        X10000(b, name);
        fullName = name;
    }

    Int found = 0;
    EXIST(fullName, found);
    // The answer is 0 for present and -1 for absent; a drive that is not ready later replaces
    // either with 2.
    exists = found != 0 ? Int{0} : Int{-1};
    // A program file is looked for in the program directory, whatever drive it names; any
    // other name needs its drive to be there for the answer to mean anything.
    if (!isProgramName(fullName)) {
        const Drives* drives = platform().drives;
        const bool named = fullName.size() >= 2 && fullName[1] == ':';
        // A name without a drive is judged by the current drive. The fallback letter is never
        // tested, because lacking drive services already gives 2.
        char letter = named ? static_cast<char>(std::toupper(static_cast<unsigned char>(fullName[0])))
                            : (drives ? drives->currentDrive() : 'C');
        if (!drives || !drives->ready(letter)) b.zint = 2;
    }

    const std::size_t colonAt = name.find(':');
    colon = static_cast<Int>(colonAt == Str::npos ? 0 : colonAt + 1);
    // The finished name is split again for the caller: "C:ABTEXT.001" gives prefix "C:", name
    // "ABTEXT.001" and colon 2.
    if (colonAt != Str::npos) {
        prefix = name.substr(0, colonAt + 1);
        name = name.substr(colonAt + 1);
    } else {
        prefix = "";
    }
    if (b.zint == 2) exists = 2;
}

Str textFloppyDrive(const SharedBlock& b, int n) {
    // Floppy n uses the nth letter of GRDR: with "AB", 2 gives "B:". A blank or a number beyond
    // the text falls back to TXDR.
    if (n >= 1 && n <= static_cast<int>(b.GRDR.size()) && b.GRDR[static_cast<std::size_t>(n - 1)] != ' ')
        return Str(1, b.GRDR[static_cast<std::size_t>(n - 1)]) + ":";
    return b.TXDR;
}

std::vector<char> textDriveLetters(const SharedBlock& b) {
    std::vector<char> letters;
    auto add = [&letters](char c) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Duplicates are dropped after raising the case: GRDR "ca" with TXDR "C:" gives A and C.
        if (std::find(letters.begin(), letters.end(), c) == letters.end()) letters.push_back(c);
    };
    for (char c : b.GRDR) add(c);
    if (!b.TXDR.empty()) add(b.TXDR[0]);
    std::sort(letters.begin(), letters.end());
    return letters;
}

Str defaultGroupFromFile() {
    Int found = 0;
    EXIST("KTXFLT", found);
    FileTable* files = platform().files;
    Str first;
    // If the file is absent or cannot be opened, first stays empty and so does the result.
    if (found != 0 && files && files->openText(kPassingTextFileNo, "ktxflt", TextMode::Input) == FileResult::Ok) {
        files->text(kPassingTextFileNo)->readValue(first);
        files->close(kPassingTextFileNo);
    }
    first = TrimField(first);
    UPS(first);
    return first.substr(0, 4);
}

}  // namespace lume
