// The layouts of a File Group's own files: the group reference file (record 1 the group
// configuration, record 2 the drive map), the display settings file and the index floppy
// file. The menu program reads and writes them; the File Group builder writes them.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume {

inline constexpr int kConfigRecordLength = 256;
// Where the power-down flag PWRDN stands in record 1: "Y" while a change is being saved.
inline constexpr int kPowerDownOffset = 195;
inline constexpr int kDisplayRecordLength = 20;
inline constexpr int kDisplayRecords = 36;
inline int indexFloppyRecordLength(int rb15) { return 2 * rb15 + 6; }

// Record 1 of the group reference file. Every field is unpacked; the bytes the system never
// reads (the reserved stretches) stay in raw and go back as they came.
struct GroupConfig {
    std::string raw = std::string(kConfigRecordLength, '\0');

    int year = 0, month = 0, day = 0;  // last start: year mod 100
    double real3 = 0, real11 = 0, real19 = 0, real201 = 0;  // the shared reals
    Str text27;       // 40: the default print file name
    Str text79;       // 30, kept
    Str opt109, opt110, opt111;
    std::array<double, 3> real112{};  // 4-byte reals at 112, 116, 120, kept
    std::array<double, 3> real124{};  // 8-byte reals at 124, 132, 140, kept
    Int RB15 = 0, RB16 = 0, RB17 = 0;
    Str PGDR, IXDR, TXDR;  // 2 each
    Int TXTLEN = 0;
    Str text162;      // 30, kept
    Str RB23, flag193, opt194, PWRDN, DSKTYP, DSKLET, opt198, opt199, opt200;
    Str groupName;    // 10, blank padded
    Str groupAbb;     // 4, blank padded
    int VIDMOD = 0;
    std::array<int, 10> bytes224{};
    Str printFormat;  // 1
    Str filler235;    // 2, kept
    Int CURSHP = 0;
    Str opt239, PRTNUM;
    std::array<Str, 5> opts241;
};

// The record's bytes into the fields (reals rounded to hundredths).
void unpackConfig(const std::string& record, GroupConfig& c);
// The fields into c.raw (reals rounded to hundredths, texts blank padded or cut); returns it.
const std::string& packConfig(GroupConfig& c);

// The shared copies of the configuration in the block, both ways.
void configToBlock(const GroupConfig& c, SharedBlock& b);
void blockToConfig(const SharedBlock& b, GroupConfig& c);

// Record 2: 255 drive letters, one per floppy, and one byte not used.
Str unpackDriveMap(const std::string& record);
std::string packDriveMap(const Str& map);

// The group's parameter file as the set-up writes it, line by line: two header lines, then
// one entry per data file with its drive and record length from the configuration. The
// names inside keep the prefix XR: programs map them for the group when they open a file.
std::vector<Str> parameterFileLines(const GroupConfig& c);

// The display settings file, 36 records of 20 bytes, into the block (zdsp, zvstr, zvtxt,
// zkey with every byte 0 turned into 128, zsound) and back (128 written as 0 again).
struct DisplaySettings {
    std::array<std::array<Int, 10>, 2> colours{};
    std::array<Str, 3> vstr;
    std::array<Str, 10> vtxt;
    std::array<Str, 20> keys;
    Str sound;
};
// Records 1..36, each kDisplayRecordLength bytes.
void unpackDisplayRecord(int n, const std::string& record, DisplaySettings& d);
std::string packDisplayRecord(int n, const DisplaySettings& d);
void displayToBlock(const DisplaySettings& d, SharedBlock& b);
DisplaySettings displayFromBlock(const SharedBlock& b);

// The index floppy file: record 1 the header (IXNEXT, IXHDR), records 2.. one INDEX floppy.
struct IndexFloppyEntry {
    Str name;  // 1 character
    int volume = 0;
    Str low, high;  // rb15 characters each
    Int count1 = 0, count2 = 0;
};
void unpackIndexHeader(const std::string& record, Int& next, Int& hdr);
std::string packIndexHeader(int rb15, Int next, Int hdr);
IndexFloppyEntry unpackIndexEntry(const std::string& record, int rb15);
std::string packIndexEntry(const IndexFloppyEntry& e, int rb15);

}  // namespace lume
