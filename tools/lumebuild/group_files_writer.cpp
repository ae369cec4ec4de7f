/*
 * Builds the group's configuration record from its plan and adds three files to a replacement set:
 * reference, display settings and parameters. writeGroupFiles makes the record once, so the
 * reference and parameter files carry the same values. Each step returns "" or a reason, and the
 * first reason ends the writing; entries added before it are not taken back here.
 */
#include "tools/lumebuild/group_files_writer.h"

#include "lib/display_defaults.h"
#include "lib/edit_keys.h"
#include "lib/store/new_files.h"
#include "tools/lumebuild/record_output.h"

namespace lume::lumebuild {
namespace {

Str yn(bool v) { return v ? "Y" : "N"; }

}  // namespace

GroupConfig groupConfig(const GroupDescription& g, const CalendarDate& today) {
    GroupConfig c;
    // The year is kept as two digits: 2031 becomes 31.
    c.year = today.year % 100;
    c.month = today.month;
    c.day = today.day;
    // The index capacity goes where the group keeps its other capacity, so that the programs
    // can take the split check's limit from the group.
    c.real19 = g.indexCapacity;
    c.real201 = g.textCapacity;
    c.text27 = g.printFile;
    c.opt109 = yn(g.newMode);
    c.opt110 = yn(g.seenPerSearch);
    c.opt111 = yn(g.floppyGrouping);
    c.RB15 = static_cast<Int>(g.K);
    c.RB16 = static_cast<Int>(g.X);
    c.RB17 = static_cast<Int>(g.printWidth);
    const Str drive = Str(1, g.drive) + ":";
    c.PGDR = c.IXDR = c.TXDR = drive;
    c.TXTLEN = static_cast<Int>(g.W);
    c.RB23 = "N";
    c.flag193 = "N";
    c.opt194 = yn(g.escStopsSearch);
    c.PWRDN = "N";
    // Drives A and B count as floppy, later letters as hard disk: C gives "H" here and "C:" in the
    // three drive fields.
    c.DSKTYP = g.drive > 'B' ? "H" : "F";
    c.DSKLET = Str(1, g.drive);
    c.opt198 = yn(g.showMusic);
    // One digit, so the octave must stay below 10; the source reader yields 0 for none, or 1 to 6.
    c.opt199 = Str(1, static_cast<char>('0' + g.octave));
    c.opt200 = yn(g.printerReady);
    c.groupName = g.name.text;
    c.groupAbb = g.abbreviation.text;
    c.VIDMOD = g.colour ? 2 : 7;
    c.printFormat = g.printFormat;
    c.CURSHP = static_cast<Int>(g.colour ? 707 : 1213);
    c.PRTNUM = g.printer;
    // Comes after all the assignments, so that the packing sees their final values.
    packConfig(c);
    return c;
}


std::string writeGroupFiles(const GroupPlan& plan, const CalendarDate& today, store::GroupReplacement& files) {
    GroupConfig c = groupConfig(plan.group, today);
    // One map entry for each of 255 floppies, all on the group's drive.
    const Str driveMap(255, plan.group.drive);
    if (std::string why = addFile(files, groupFileName(plan, "REFR.DDF"), store::groupReferenceBytes(c, driveMap));
        !why.empty())
        return why;

    DisplaySettings d;
    d.colours = defaultColours();
    d.keys = defaultEditKeys();
    d.sound = defaultWarningTune();
    if (std::string why = addFile(files, groupFileName(plan, "VDEO.DDF"), store::displaySettingsBytes(d)); !why.empty())
        return why;
    return addFile(files, groupFileName(plan, "FILE"), store::parameterFileBytes(c));
}

}  // namespace lume::lumebuild
