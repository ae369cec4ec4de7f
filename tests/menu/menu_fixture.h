// A small File Group on disk for the menu program's screens: the default group with its
// reference file, display settings, parameter file, index floppy table and menu definition,
// and a second group DIG, all in a temporary library home.
#pragma once
#include <string>
#include <vector>

#include "lib/display_defaults.h"
#include "lib/group_files.h"
#include "menu/menu_program.h"
#include "platform/files/record_file.h"
#include "tests/support/disk_platform.h"

namespace lume::testing {

// SetUp writes a complete small library; a test may then overwrite parts of it, queue keys on the
// console and call run(). The shared block b and the files stay as a run left them, so a second
// run() carries on from that state unless the test resets the block.
class MenuTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        // A fixed clock lets the tests expect exact values: 12-22-2026 on the menu, and year 26,
        // month 12, day 22 in the saved configuration.
        clock.today = {12, 22, 2026};
        clock.now = {9, 30, 0, 0};
        writeGroup("XR", "LORE");
        writeGroup("DIG", "DIGEST");
        writeMenu(standardMenu());
    }

    // prog is the text shown at row and col, ch names the program behind it, and descr is the line
    // of help. The four standard items have different initials, so one letter is enough to pick
    // one.
    struct Item { int row, col; std::string prog, ch, descr; };
    static std::vector<Item> standardMenu() {
        return {{20, 10, "Search & Modify", "KTX250", "Search the library, read, print and edit"},
                {20, 45, "Group", "KTX000", "Change to another File Group"},
                {21, 10, "Options", "KTX000", "Set up the display and the data drive"},
                {21, 45, "Quit", "SYSTEM", "Quit Lumenbrook"}};
    }

    // Replaces the menu definition whole, so a test can call it again after SetUp. Texts go
    // between quotes unescaped: a comma in a description is fine, but a double quote must not be
    // used.
    void writeMenu(const std::vector<Item>& items, const std::string& title = "Main Menu") {
        std::string text = std::to_string(items.size()) + "\r\n\"" + title + "\"\r\n";
        for (const auto& i : items)
            text += std::to_string(i.row) + "," + std::to_string(i.col) + ",\"" + i.prog + "\",\"" + i.ch + "\",\"" + i.descr + "\"\r\n";
        filetest::writeFile(homePath() / "KTX000.SQL", text);
    }

    static std::string prefix(const std::string& abb) { return abb == "XR" ? "XR" : abb; }

    GroupConfig baseConfig(const std::string& abb, const std::string& name) {
        GroupConfig c;
        c.RB15 = 30;
        c.RB16 = 40;
        c.RB17 = 60;
        c.TXTLEN = 60;
        c.PGDR = c.IXDR = c.TXDR = "C:";
        c.RB23 = "N";
        c.PWRDN = "N";
        c.DSKTYP = "H";
        c.DSKLET = "C";
        c.groupName = name;
        c.groupAbb = abb;
        c.VIDMOD = 2;
        c.CURSHP = 707;
        c.PRTNUM = "1";
        c.printFormat = "3";
        return c;
    }

    // Writes the group's files; the configuration can be changed before with a callback.
    template <class F>
    void writeGroup(const std::string& abb, const std::string& name, F&& change) {
        GroupConfig c = baseConfig(abb, name);
        // The change has to come before the first file is written, because the record lengths and
        // the index table below are computed from the changed widths.
        change(c);
        std::string p = prefix(abb);
        // The packed configuration takes the first 256 bytes and the 255 drive letters follow, one
        // C for each; readConfig and the set-up test split the file at the same place.
        filetest::writeFile(homePath() / (p + "REFR.DDF"), packConfig(c) + packDriveMap(std::string(255, 'C')));
        DisplaySettings d;
        auto colours = defaultColours();
        d.colours = colours;
        auto keys = defaultEditKeys();
        for (std::size_t i = 0; i < 20; ++i) d.keys[i] = keys[i];
        d.sound = defaultWarningTune();
        std::string vdeo;
        for (int n = 1; n <= kDisplayRecords; ++n) vdeo += packDisplayRecord(n, d);
        filetest::writeFile(homePath() / (p + "VDEO.DDF"), vdeo);
        std::string param = "N0000000000\r\nNNNNNNNNNNNNNNNNN\r\n";
        auto line = [&](const std::string& f, int len, const char* mode) {
            param += "\"\",\"" + f + "\"," + std::to_string(len) + ",\"" + mode + "\",1\r\n";
        };
        line("C:XRVDEO.DDF", 20, "R");
        // With the base widths of 30, 40 and 60 the computed lengths are 100, 37, 38, 42 and 66. A
        // group with RB15 of 5 gets 2 * 5 + 6 = 16 for XRCDKY instead of 66.
        line("C:XRTEXT.DDF", c.RB15 + c.TXTLEN + 10, "R");
        line("C:XRKEYS.IX1", c.RB15 + 7, "I");
        line("C:XRKEYS.TMP", c.RB15 + 8, "I");
        line("C:XRKEXT.DDF", c.RB16 + 2, "R");
        line("C:XRCDKY.DDF", 2 * c.RB15 + 6, "R");
        line("C:XRREFR.DDF", 256, "R");
        filetest::writeFile(homePath() / (p + "FILE"), param);
        writeIndexTable(abb, c.RB15, {{"", 1, "AAA", "FAITH", 10, 0}, {"", 2, "FAMILY", "ZEAL", 12, 1}});
    }
    void writeGroup(const std::string& abb, const std::string& name) {
        writeGroup(abb, name, [](GroupConfig&) {});
    }

    void writeIndexTable(const std::string& abb, int rb15, const std::vector<IndexFloppyEntry>& entries,
                         int headerCount = -1) {
        // The header holds the number of entries plus two, so two entries give 4. A headerCount of
        // zero or more is written as it is, which lets a test make the header disagree with the
        // entries that follow.
        std::string t = packIndexHeader(rb15, static_cast<Int>(headerCount >= 0 ? headerCount : static_cast<int>(entries.size()) + 2), 0);
        for (const auto& e : entries) t += packIndexEntry(e, rb15);
        filetest::writeFile(homePath() / (prefix(abb) + "CDKY.DDF"), t);
    }

    GroupConfig readConfig(const std::string& abb) {
        std::string bytes = filetest::readFile(homePath() / (prefix(abb) + "REFR.DDF"));
        GroupConfig c;
        unpackConfig(bytes.substr(0, 256), c);
        return c;
    }

    // Runs the program until it ends or its keys are used up; true when it ended.
    bool run() {
        // Running out of keys is how a test stops at a waiting prompt with the screen still there
        // to check. exitCode is set only when the program returns, so after a stop it keeps its
        // earlier value.
        try {
            exitCode = ktx000::runMenuProgram(b);
            return true;
        } catch (const ScriptExhausted&) {
            return false;
        }
    }
    int exitCode = -1;
};

}  // namespace lume::testing
