// The start-up of the menu program: the group, its file parameters, display settings and
// configuration, the first-start work of a session and the index floppy table.
#include <cctype>

#include "lib/cursor.h"
#include "lib/display_defaults.h"
#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/open_flags.h"
#include "lib/record_formats.h"
#include "lib/scripture_tables.h"
#include "lib/store/group_open.h"
#include "lib/store/group_reference.h"
#include "lib/store/item_edits.h"
#include "lib/text_helpers.h"
#include "lib/trace.h"
#include "menu/group_records.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::ktx000 {
namespace {

const char* const kWanted[] = {"XRREFR", "KTX000", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"};

bool driveField(const Str& d) {
    const Str t = TrimField(d);
    return t.empty() || (t.size() == 2 && t[1] == ':' && std::isalpha(static_cast<unsigned char>(t[0])));
}

// What makes the open reference file's configuration unusable: too short to hold it and the
// drive map, widths no record can have, drive fields that name no drive. Empty when it is sound.
Str configurationProblem() {
    RecordFile* f = platform().files->record(kReferenceFileNo);
    if (!f || f->count() < 2) return "the file is cut short";
    if (f->read(1) != FileResult::Ok) return "record 1 cannot be read";
    GroupConfig c;
    unpackConfig(f->buffer(), c);
    if (Str why = widthsProblem({static_cast<int>(c.RB15), static_cast<int>(c.TXTLEN), static_cast<int>(c.RB16)}); !why.empty())
        return why;
    if (!driveField(c.PGDR) || !driveField(c.IXDR) || !driveField(c.TXDR)) return "a drive that is no drive";
    return {};
}

bool printerNumber(const Str& n) { return n == "1" || n == "2" || n == "3"; }

}  // namespace

Str builtInGroupName(const Str& abbreviation) {
    if (abbreviation == "DIG") return "DIGEST";
    if (abbreviation == "SONG") return "SONG";
    return "LORE";
}

Step loadParameters(SharedBlock& b, MenuState& s) {
    b.PGNAM = "KTX000";
    for (std::size_t i = 0; i < 7; ++i) b.XPWANT[i + 1] = kWanted[i];
    b.XPWANT[8] = "";
    b.XPMAX = 7;
    s.welcomeDone = false;

    if (b.GRABB.empty()) {
        // A new session: the defaults file names the group, else the default group.
        const Str first = defaultGroupFromFile();
        b.GRABB = first.empty() ? Str("XR") : first;
        if (b.GRABB == "XR") b.GRNAM = builtInGroupName("XR");
    }
    X9150(b);
    closeGroupFile(kReferenceFileNo);
    return Step::LoadGroup;
}

Step loadGroup(SharedBlock& b, MenuState& s) {
    // Nobody reads half a save: a change cut off earlier is rolled back before anything is read.
    if (Str why = store::openGroup(b); !why.empty()) showMessageBoxes(b, why);
    // Display settings: colours, key strings and the warning tune of the group.
    DisplaySettings d;
    Str vdeo = "XRVDEO.DDF";
    Str name = vdeo;
    X10000(b, name);
    Int found = 0;
    EXIST(name, found);
    bool loaded = false, damaged = false;
    if (found != 0 && openGroupFile(b, kReferenceFileNo, vdeo, kDisplayRecordLength)) {
        RecordFile* f = platform().files->record(kReferenceFileNo);
        // Settings cut short would leave keys without their strings: all or none of them.
        if (!f || f->count() < kDisplayRecords) damaged = true;
        for (int n = 1; n <= kDisplayRecords && !damaged; ++n)
            if (f->read(n) == FileResult::Ok)
                unpackDisplayRecord(n, f->buffer(), d);
            else
                damaged = true;
        loaded = !damaged;
        closeGroupFile(kReferenceFileNo);
    }
    if (loaded) {
        displayToBlock(d, b);
        if (dbg(b, 'Z')) {
            for (int kind = 0; kind < 2; ++kind)
                for (int k = 0; k < 10; ++k) {
                    traceLine({"zne%;zi%;zdsp%(zne%,zi%),", long{kind}, long{k}, long{b.zdsp[static_cast<std::size_t>(kind)][static_cast<std::size_t>(k)]}});
                }
            traceWait();
            for (int k = 0; k < 20; ++k) {
                Str bytes;
                for (unsigned char c : b.zkey[static_cast<std::size_t>(k)]) bytes += " " + std::to_string(c);
                traceLine({"loading zkey$(", long{k}, "): ", b.zkey[static_cast<std::size_t>(k)], "### " + bytes});
            }
            traceWait();
        }
    } else {
        // A group without display settings still gets a readable screen and working keys.
        applyDisplayDefaults(b);
        if (damaged) reportDamage(b, name + " is damaged; the shipped display settings are used.");
    }
    const Int pal[16] = {1, 8, 2, 8, 0, 8, 3, 8, 4, 7, 5, 7, 6, 7, 5, 7};
    for (std::size_t i = 0; i < 16; ++i) b.zpal[i] = pal[i];

    // The group configuration.
    if (gdbg(b)) {
        traceLine({"In kt0000 at 110a"});
        traceLine({"fo%(1), x$ = ", long{fileOpen(kReferenceFileNo) ? 1 : 0}, "XRREFR.DDF"});
        traceWait();
    }
    if (!openGroupFile(b, kReferenceFileNo, "XRREFR.DDF", kConfigRecordLength)) {
        Str msg = "The group reference file of " + b.GRABB + " cannot be opened.";
        X1900(b, msg);
        if (b.GRABB != "XR") {
            b.GRABB = "XR";
            return Step::LoadParameters;
        }
        return Step::End;
    }
    GroupRecords& r = s.rec;
    if (Str why = configurationProblem(); !why.empty()) {
        // Nothing is asked of the user on the strength of it, and nothing written back.
        Str file = "XRREFR.DDF";
        X10000(b, file);
        closeGroupFile(kReferenceFileNo);
        reportDamage(b, file + " holds a damaged group configuration: " + why + ".");
        if (b.GRABB != "XR") {
            b.GRABB = "XR";
            return Step::LoadParameters;
        }
        return Step::End;
    }
    groupRecord(b, r, kReferenceFileNo, "100", 1);
    if (!printerNumber(r.config.PRTNUM)) r.config.PRTNUM = "1";
    groupRecord(b, r, kReferenceFileNo, "100", 2);
    closeGroupFile(kReferenceFileNo);
    b.GRNAM = TrimField(r.config.groupName);
    b.GRABB = TrimField(r.config.groupAbb);
    UPS(b.GRABB);
    b.GRDR = TrimField(r.driveMap);
    if (b.GRABB.empty()) {
        b.GRABB = "XR";
        b.GRNAM = builtInGroupName("XR");
    }
    configToBlock(r.config, b);
    b.RBDR = r.driveMap;
    // The index capacity of one INDEX floppy travels as the configuration's shared real 3;
    // a group that names none gets the capacity of a 360 KB diskette.
    b.IXCAP = b.CFREAL3 > 0 ? b.CFREAL3 : kDefaultIndexCapacity;
    if (gdbg(b)) {
        traceLine({"In kt0000 @ 110b"});
        traceLine({"grnam$,grabb$,grdr$,rbdr$, len(rbdr$)=", b.GRNAM, b.GRABB, b.GRDR, b.RBDR, static_cast<long>(b.RBDR.size())});
        traceWait();
    }

    // Video: the configured mode, monochrome when none is set.
    b.zvmode = static_cast<Int>(r.config.VIDMOD);
    if (b.zvmode == 0) {
        b.zvmode = 7;
        r.config.VIDMOD = 7;
        b.VIDMOD = 7;
    }
    b.zcolor = b.zvmode == 7 ? 0 : 1;
    b.zcstart = static_cast<Int>(r.config.CURSHP / 100);
    b.zcstop = static_cast<Int>(r.config.CURSHP % 100);

    // Today's date goes into the group, with the printer number and the video mode as taken
    // above. A group another program is saving keeps the date of its last start: nothing
    // else depends on it.
    const CalendarDate today = platform().clock->date();
    r.config.year = today.year % 100;
    r.config.month = today.month;
    r.config.day = today.day;
    store::changeGroupReference(
        b, kConfigRecordLength,
        [&today](store::GroupReference& g) {
            GroupConfig& c = g.config;
            if (!printerNumber(c.PRTNUM)) c.PRTNUM = "1";
            if (c.VIDMOD == 0) c.VIDMOD = 7;
            c.year = today.year % 100;
            c.month = today.month;
            c.day = today.day;
        },
        store::MissingReference::Refuse);
    return Step::FirstStart;
}

void drawFrame(SharedBlock& b) {
    char fill = b.VIDMOD == 2 ? '\xB2' : '\xB0';
    Str frame = "\xC9" + Str(78, '\xCD') + "\xBB";
    for (int r = 2; r <= 24; ++r) frame += "\xBA" + Str(78, fill) + "\xBA";
    frame += "\xC8" + Str(78, '\xCD') + "\xBC";
    showAt(b, 101, frame, "02300000H");
}

void welcomeScreen(SharedBlock& b) {
    drawFrame(b);
    showAt(b, 925, "\xDA" + Str(27, '\xC4') + "\xBF", "02300000H");
    showAt(b, 1025, "\xB3   Welcome to Lumenbrook   \xB3", "02300000H");
    showAt(b, 1125, "\xB3", "02300000H");
    showAt(b, 1126, "    One moment ", "023000002");
    showAt(b, 1141, "please...   \xB3", "02300000H");
    showAt(b, 1225, "\xC0" + Str(27, '\xC4') + "\xD9", "02300000H");
}

Step firstStart(SharedBlock& b, MenuState& s) {
    s.firstOfSession = b.SESON == 0;
    if (!s.welcomeDone && b.SESON == 0) {
        welcomeScreen(b);
        platform().console->refresh();
        loadBookTables(b);
        s.welcomeDone = true;
        b.SESON = 1;
    }
    return Step::IndexTable;
}

Step indexTable(SharedBlock& b, MenuState& s) {
    Str savedPgdr = b.PGDR;
    b.PGDR = "";
    for (;;) {
        Str prefix = "", name = "XRCDKY.DDF", full;
        Int exists = 0, colon = 0;
        X4500(b, prefix, name, exists, full, colon);
        if (exists == 0) break;
        const Str drive = b.PGDR.empty() ? driveOf(full) : b.PGDR;
        if (exists != 2 || !disketteOut(drive)) {
            // On a fixed drive the table is lost, not out: the menu goes on without it.
            reportDamage(b, missingReason(full));
            b.PGDR = savedPgdr;
            b.IXCNT = 0;
            b.IXSPLIT = 0;
            return Step::MenuScreen;
        }
        Str msg = "Please place PROGRAM floppy in drive " + drive + ".";
        X1900(b, msg);
        if (b.zexit2 == 1 || b.zexit2 == 5) {
            b.PGDR = savedPgdr;
            b.IXCNT = 0;
            b.IXSPLIT = 0;
            return Step::MenuScreen;
        }
    }
    const Int length = tableRecordLength(b, "XRCDKY.DDF");
    if (!fileOpen(kIndexFloppyFileNo)) openGroupFile(b, kIndexFloppyFileNo, "XRCDKY.DDF", length);

    GroupRecords& r = s.rec;
    b.IXCNT = 0;
    b.IXSPLIT = 0;
    if (groupRecord(b, r, kIndexFloppyFileNo, "100", 1)) {
        b.IXNEXT = r.next;
        b.IXHDR = r.hdr;
        int count = r.next - 2;
        RecordFile* f = platform().files->record(kIndexFloppyFileNo);
        // The table holds 30 floppies, and no more entries than the file has records.
        long long held = f ? f->count() - 1 : 0;
        if (count > 30) count = 30;
        if (count > held) count = static_cast<int>(held);
        if (count < 0) count = 0;
        b.IXCNT = static_cast<Int>(count);
        for (int i = 1; i <= count; ++i) {
            groupRecord(b, r, kIndexFloppyFileNo, "100", i + 1);
            Int entry = static_cast<Int>(i), vol = static_cast<Int>(r.entry.volume);
            X4400(b, entry, r.entry.name, vol, r.entry.low, r.entry.high, r.entry.count1, r.entry.count2);
        }
    }
    closeGroupFile(kIndexFloppyFileNo);

    // Sorted by lowest key; equal keys keep their file order.
    for (int i = 1; i < b.IXCNT; ++i)
        for (int j = i + 1; j <= b.IXCNT; ++j) {
            auto a = static_cast<std::size_t>(i), c = static_cast<std::size_t>(j);
            if (b.IXLO[a] > b.IXLO[c]) {
                std::swap(b.IXNAME[a], b.IXNAME[c]);
                std::swap(b.IXVOL[a], b.IXVOL[c]);
                std::swap(b.IXLO[a], b.IXLO[c]);
                std::swap(b.IXHI[a], b.IXHI[c]);
                std::swap(b.IXN1[a], b.IXN1[c]);
                std::swap(b.IXN2[a], b.IXN2[c]);
            }
        }
    // The pending counters are counted from the pending-changes indexes themselves, so that the
    // split check sees the truth after a hand-over, a restart or a crash.
    store::countPendingEntries(b);
    b.PGDR = savedPgdr;
    return Step::MenuScreen;
}

}  // namespace lume::ktx000
