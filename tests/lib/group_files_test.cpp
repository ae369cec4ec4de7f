/*
 * Checks the conversion between fixed-length records of a group's files and the structures the
 * program works with: the 256-byte configuration, the 20-byte display settings and the index
 * floppy records. Most tests unpack a record, pack it again and compare bytes at known offsets, so
 * a shifted field shows up at once.
 */
#include <gtest/gtest.h>

#include <random>

#include "lib/group_files.h"
#include "platform/files/numbers.h"

namespace lume {
namespace {

// GroupConfig carries the raw record along. packConfig writes the known fields over it, so bytes
// that no field covers return as they were read.
TEST(GroupFiles, ConfigRecordKeepsWhatItDoesNotReadAndRoundsRealsToHundredths) {
    std::mt19937 rng(7);
    std::string rec(256, '\0');
    for (auto& ch : rec) ch = static_cast<char>(rng() & 0xFF);
    // Valid reals where the record holds reals.
    for (int at : {3, 11, 19, 124, 132, 140, 201}) {
        std::string v = real8ToBytes(12.3456);
        rec.replace(static_cast<std::size_t>(at), 8, v);
    }
    // -7.125 is exact in binary, so it is a true half: it must round to -7.12, not -7.13.
    for (int at : {112, 116, 120}) rec.replace(static_cast<std::size_t>(at), 4, real4ToBytes(-7.125));
    GroupConfig c;
    unpackConfig(rec, c);
    EXPECT_DOUBLE_EQ(c.real19, 12.35);
    EXPECT_DOUBLE_EQ(c.real112[1], -7.12) << "halves go upward";
    std::string out = packConfig(c);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out.substr(67, 12), rec.substr(67, 12)) << "reserved bytes are kept";
    EXPECT_EQ(out.substr(246, 10), rec.substr(246, 10));
    EXPECT_EQ(out.substr(0, 3), rec.substr(0, 3));
    EXPECT_EQ(out.substr(148, 53), rec.substr(148, 53));
    EXPECT_DOUBLE_EQ(real8FromBytes(std::string_view(out).substr(19, 8)), 12.35);

    c.groupAbb = "SONG";
    c.groupName = "Hymns";
    c.RB15 = 17;
    c.PRTNUM = "1";
    // The result is dropped on purpose: packing also updates c.raw, which is unpacked next.
    packConfig(c);
    GroupConfig back;
    unpackConfig(c.raw, back);
    EXPECT_EQ(back.groupAbb, "SONG");
    // The name comes back filled with blanks to its 10 characters.
    EXPECT_EQ(back.groupName, "Hymns     ");
    EXPECT_EQ(back.RB15, 17);
}

TEST(GroupFiles, DisplaySettingsRecords) {
    DisplaySettings d;
    // Ten fields of two characters: "0F", "07", " F", "70", "1 " and five blank ones. Record 1
    // fills row 0 of colours.
    auto rec1 = std::string("0F07 F701") + std::string(11, ' ');
    unpackDisplayRecord(1, rec1, d);
    EXPECT_EQ(d.colours[0][0], 0x0F);
    EXPECT_EQ(d.colours[0][1], 0x07);
    EXPECT_EQ(d.colours[0][2], 0x0F) << "\" F\" reads as F";
    EXPECT_EQ(d.colours[0][3], 0x70);
    EXPECT_EQ(d.colours[0][4], 0x01) << "\"1 \": trailing blanks are ignored";
    EXPECT_EQ(d.colours[0][9], 0) << "an empty field is 0";

    // The length 4 is needed because the text contains zero bytes, at which a plain literal would
    // end. Unpacking turns each leading zero into 0x80.
    std::string key = std::string("\0H\0P", 4) + std::string(16, ' ');
    unpackDisplayRecord(16, key, d);
    EXPECT_EQ(d.keys[0], std::string("\x80H\x80P"));
    EXPECT_EQ(packDisplayRecord(16, d), key) << "written back in the keyboard's form";

    d.sound = "T200L32O4C";
    EXPECT_EQ(packDisplayRecord(36, d), "T200L32O4C          ");
    d.colours[1][4] = 0x4F;
    // Field 4 starts at character 4 * 2 = 8.
    EXPECT_EQ(packDisplayRecord(2, d).substr(8, 2), "4F");
}

TEST(GroupFiles, IndexFloppyRecords) {
    IndexFloppyEntry e{"A", 2, "FAMILY", "ZEAL", 25, 6};
    // Two keys of 13 characters take 26 of the 32 bytes. The width is not in the entry, so
    // unpacking must be given the same 13.
    std::string r = packIndexEntry(e, 13);
    ASSERT_EQ(r.size(), 32u);
    IndexFloppyEntry back = unpackIndexEntry(r, 13);
    EXPECT_EQ(back.low, "FAMILY       ");
    EXPECT_EQ(back.high, "ZEAL         ");
    EXPECT_EQ(back.volume, 2);
    EXPECT_EQ(back.count1, 25);
    EXPECT_EQ(back.count2, 6);
    Int next = 0, hdr = 0;
    unpackIndexHeader(packIndexHeader(13, 4, 9), next, hdr);
    EXPECT_EQ(next, 4);
    EXPECT_EQ(hdr, 9);
    // The 4 left by the call before must be overwritten, not kept.
    unpackIndexHeader("", next, hdr);
    EXPECT_EQ(next, 0) << "a short record reads as zeros";
}

}  // namespace
}  // namespace lume
