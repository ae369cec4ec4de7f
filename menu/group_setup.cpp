// Changing the File Group and the set-up that fits the built-in groups to the display and the
// data drive.
#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/store/group_reference.h"
#include "lib/store/text_replace.h"
#include "lib/text_helpers.h"
#include "menu/group_records.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::ktx000 {
namespace {

void writeParameterFile(SharedBlock& b, const GroupConfig& c) {
    Str name = "XRFILE";
    X10000(b, name);
    if (FileResult r = store::replaceTextFile(name, parameterFileLines(c)); r != FileResult::Ok) {
        Str msg = name + " cannot be written: " + Str(describe(r)) + ".";
        X1900(b, msg);
    }
}

// The parameter file names every group file the menu opens.
bool hasMenuFiles(const SharedBlock& b) {
    for (const char* want : {"XRREFR", "XRVDEO", "XRCDKY"}) {
        bool found = false;
        for (Int i = 1; i <= b.XP && !found; ++i) found = b.XPNAME[static_cast<std::size_t>(i)].find(want) != Str::npos;
        if (!found) return false;
    }
    return true;
}

}  // namespace

Step groupChange(SharedBlock& b, MenuState& s) {
    leaveGroup(b, s);
    showAt(b, 2001, "", "0030000F");
    showAt(b, 2010, "What is the abbreviation of the File Group: ", "02300000H");
    readAt(b, 2054, "", 4, "C030");
    Str old = b.GRABB;
    Str answer = TrimRight(b.z);
    if (answer.empty() || answer == "LORE") answer = "XR";
    b.GRABB = answer;
    showAt(b, 2054, PadRight(b.GRABB, 4), "023000004");

    Str prefix = b.PGDR, name = "XRREFR.DDF", full;
    Int exists = 0, colon = 0;
    X4500(b, prefix, name, exists, full, colon);
    if (exists != 0) {
        b.GRABB = old;
        return Step::FirstStart;
    }
    // The new group's own parameter file: another group's record lengths (its key and text
    // widths) would read this group's index floppy table and data files wrongly. Without the
    // entries the menu opens, the group cannot be used: it is refused as a group without its
    // reference file is, and the old group's table read again.
    X9150(b);
    closeGroupFile(kReferenceFileNo);
    if (!hasMenuFiles(b)) {
        Str file = "XRFILE";
        X10000(b, file);
        const Str refused = b.GRABB;
        b.GRABB = old;
        X9150(b);
        closeGroupFile(kReferenceFileNo);
        showMessageBoxes(b, "The parameter file " + file + " of the File Group " + refused +
                                " is missing or lacks entries; the group stays " + (old == "XR" ? Str("LORE") : old) + ".");
        return Step::FirstStart;
    }
    showAt(b, 2110, "Would you like to make this the default group [N]", "02300000H");
    readAt(b, 2157, "N", -1, "C034000001");
    if (b.z == "Y") {
        if (FileResult r = store::replaceTextFile("KTXFLT", {b.GRABB}); r != FileResult::Ok) {
            Str msg = "KTXFLT cannot be written: " + Str(describe(r)) + ".";
            X1900(b, msg);
        }
    }
    return Step::LoadGroup;
}

Step setup(SharedBlock& b, MenuState& s) {
    // Each question offers the answer in force, so that Enter keeps it: the display the group
    // is set up for now.
    const Str shownColour = b.zcolor != 0 ? "Y" : "N";
    Str colour;
    do {
        showAt(b, 2001, "", "0030000F");
        showAt(b, 2010, "Are you using a color monitor [" + shownColour + "]", "02300000H");
        readAt(b, 2041, shownColour, -1, "C030");
        colour = b.z;
    } while (colour != "Y" && colour != "N");

    // The drive the program runs from: the only answer the drive check at the next start
    // passes, and the one stored whenever the menu was reached without the set-up forced.
    Int drive = 0;
    GETDRIVE(drive);
    const Str shownDrive(1, static_cast<char>(drive & 0xFF));
    Str letter;
    do {
        showAt(b, 2110, "Name the drive where your LORE files reside [" + shownDrive + ":]", "02300000H");
        readAt(b, 2155, shownDrive, -1, "C030");
        letter = b.z;
    } while (letter.size() != 1 || letter < "A" || letter > "E");

    Str kept = b.GRABB;
    for (const char* group : {"XR", "DIG", "SONG"}) {
        b.GRABB = group;
        closeGroupFile(kReferenceFileNo);
        // The configuration and the drive map change together, or not at all; a group not
        // installed gets its reference file.
        store::ReferenceChange change = store::changeGroupReference(
            b, kConfigRecordLength,
            [&](store::GroupReference& r) {
                GroupConfig& c = r.config;
                if (colour == "Y") {
                    c.VIDMOD = 2;
                    c.CURSHP = 707;
                } else {
                    c.VIDMOD = 7;
                    c.CURSHP = 1213;
                }
                r.driveMap = Str(255, letter[0]);
                c.PGDR = c.IXDR = c.TXDR = letter + ":";
                c.DSKLET = letter;
                c.DSKTYP = letter > "B" ? "H" : "F";
                c.RB23 = "N";
                c.groupName = builtInGroupName(group);
                c.groupAbb = group;
            },
            store::MissingReference::Create);
        if (change.stoppedAt == store::ReferenceChange::Stop::Open) continue;
        if (!change.ok()) {
            Str msg = change.stoppedAt == store::ReferenceChange::Stop::Lock ? change.problem
                                                                             : "The set-up of " + Str(group) + " could not be saved.";
            X1900(b, msg);
            continue;
        }
        s.rec.config = change.written.config;
        s.rec.driveMap = change.written.driveMap;
        const GroupConfig& c = s.rec.config;
        b.zvmode = static_cast<Int>(c.VIDMOD);
        b.zcolor = colour == "Y" ? 1 : 0;
        b.zcstart = static_cast<Int>(c.CURSHP / 100);
        b.zcstop = static_cast<Int>(c.CURSHP % 100);
        writeParameterFile(b, c);
    }
    b.GRABB = kept;
    return Step::LoadGroup;
}

}  // namespace lume::ktx000
