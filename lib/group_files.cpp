/*
 * Turns the fixed-length records of a File Group's files into structures and back, and moves the
 * configuration and display values to and from the shared block. Loading runs from a record
 * through an unpack function into a structure and then into the block; saving runs the other way
 * and ends in a pack function. The small helpers read blanks or 0 where a record is too short, but
 * they write only into a record already at its full length. Each pack and unpack pair shares its
 * offsets, so the two must change together.
 */
#include "lib/group_files.h"

#include <cstdlib>

#include "platform/files/numbers.h"

namespace lume {
namespace {

// The result has exactly width characters: a 4-character field with only 2 bytes left in the
// record gives those 2 and 2 blanks.
Str text(const std::string& r, std::size_t at, std::size_t width) {
    if (at >= r.size()) return Str(width, ' ');
    Str t = r.substr(at, width);
    t.resize(width, ' ');
    return t;
}
// Overwrites exactly width bytes, so the fields after it keep their places. The record must
// already reach at + width; on a shorter one replace would lengthen it or throw.
void putText(std::string& r, std::size_t at, std::size_t width, const Str& t) {
    Str v = t.substr(0, width);
    v.resize(width, ' ');
    r.replace(at, width, v);
}
// The unsigned cast keeps bytes 128 to 255 from coming out negative where char is signed.
int byteAt(const std::string& r, std::size_t at) { return at < r.size() ? static_cast<unsigned char>(r[at]) : 0; }
void putByte(std::string& r, std::size_t at, int v) { r[at] = static_cast<char>(v & 0xFF); }
Int intAt(const std::string& r, std::size_t at) { return at + 2 <= r.size() ? int16FromBytes(std::string_view(r).substr(at, 2)) : Int{0}; }
void putInt(std::string& r, std::size_t at, Int v) { putInt16(&r[at], v); }
double real8At(const std::string& r, std::size_t at) {
    return at + 8 <= r.size() ? roundHundredths(real8FromBytes(std::string_view(r).substr(at, 8))) : 0;
}
double real4At(const std::string& r, std::size_t at) {
    return at + 4 <= r.size() ? roundHundredths(real4FromBytes(std::string_view(r).substr(at, 4))) : 0;
}

Str trimRight(Str s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

void unpackConfig(const std::string& record, GroupConfig& c) {
    c.raw = record;
    // With the copy at 256 bytes every offset below lies inside it. Bytes 67 to 78 and 246 to 255
    // belong to no field and live on only in raw.
    c.raw.resize(kConfigRecordLength, '\0');
    const std::string& r = c.raw;
    c.year = byteAt(r, 0);
    c.month = byteAt(r, 1);
    c.day = byteAt(r, 2);
    c.real3 = real8At(r, 3);
    c.real11 = real8At(r, 11);
    c.real19 = real8At(r, 19);
    c.text27 = text(r, 27, 40);
    c.text79 = text(r, 79, 30);
    c.opt109 = text(r, 109, 1);
    c.opt110 = text(r, 110, 1);
    c.opt111 = text(r, 111, 1);
    for (std::size_t i = 0; i < 3; ++i) c.real112[i] = real4At(r, 112 + 4 * i);
    for (std::size_t i = 0; i < 3; ++i) c.real124[i] = real8At(r, 124 + 8 * i);
    c.RB15 = intAt(r, 148);
    c.RB16 = intAt(r, 150);
    c.RB17 = intAt(r, 152);
    c.PGDR = text(r, 154, 2);
    c.IXDR = text(r, 156, 2);
    c.TXDR = text(r, 158, 2);
    c.TXTLEN = intAt(r, 160);
    c.text162 = text(r, 162, 30);
    c.RB23 = text(r, 192, 1);
    c.flag193 = text(r, 193, 1);
    c.opt194 = text(r, 194, 1);
    c.PWRDN = text(r, kPowerDownOffset, 1);
    c.DSKTYP = text(r, 196, 1);
    c.DSKLET = text(r, 197, 1);
    c.opt198 = text(r, 198, 1);
    c.opt199 = text(r, 199, 1);
    c.opt200 = text(r, 200, 1);
    c.real201 = real8At(r, 201);
    c.groupName = text(r, 209, 10);
    c.groupAbb = text(r, 219, 4);
    c.VIDMOD = byteAt(r, 223);
    for (std::size_t i = 0; i < 10; ++i) c.bytes224[i] = byteAt(r, 224 + i);
    c.printFormat = text(r, 234, 1);
    c.filler235 = text(r, 235, 2);
    c.CURSHP = intAt(r, 237);
    c.opt239 = text(r, 239, 1);
    c.PRTNUM = text(r, 240, 1);
    for (std::size_t i = 0; i < 5; ++i) c.opts241[i] = text(r, 241 + i, 1);
}

// Writes over the raw record left by unpackConfig instead of a new one, which carries the unmapped
// bytes back to the file. The reference returned is c.raw itself, so the next call changes what it
// shows.
const std::string& packConfig(GroupConfig& c) {
    std::string& r = c.raw;
    r.resize(kConfigRecordLength, '\0');
    putByte(r, 0, c.year);
    putByte(r, 1, c.month);
    putByte(r, 2, c.day);
    putReal8(&r[3], roundHundredths(c.real3));
    putReal8(&r[11], roundHundredths(c.real11));
    putReal8(&r[19], roundHundredths(c.real19));
    putText(r, 27, 40, c.text27);
    putText(r, 79, 30, c.text79);
    putText(r, 109, 1, c.opt109);
    putText(r, 110, 1, c.opt110);
    putText(r, 111, 1, c.opt111);
    for (std::size_t i = 0; i < 3; ++i) putReal4(&r[112 + 4 * i], roundHundredths(c.real112[i]));
    for (std::size_t i = 0; i < 3; ++i) putReal8(&r[124 + 8 * i], roundHundredths(c.real124[i]));
    putInt(r, 148, c.RB15);
    putInt(r, 150, c.RB16);
    putInt(r, 152, c.RB17);
    putText(r, 154, 2, c.PGDR);
    putText(r, 156, 2, c.IXDR);
    putText(r, 158, 2, c.TXDR);
    putInt(r, 160, c.TXTLEN);
    putText(r, 162, 30, c.text162);
    putText(r, 192, 1, c.RB23);
    putText(r, 193, 1, c.flag193);
    putText(r, 194, 1, c.opt194);
    putText(r, kPowerDownOffset, 1, c.PWRDN);
    putText(r, 196, 1, c.DSKTYP);
    putText(r, 197, 1, c.DSKLET);
    putText(r, 198, 1, c.opt198);
    putText(r, 199, 1, c.opt199);
    putText(r, 200, 1, c.opt200);
    putReal8(&r[201], roundHundredths(c.real201));
    putText(r, 209, 10, c.groupName);
    putText(r, 219, 4, c.groupAbb);
    putByte(r, 223, c.VIDMOD);
    for (std::size_t i = 0; i < 10; ++i) putByte(r, 224 + i, c.bytes224[i]);
    putText(r, 234, 1, c.printFormat);
    putText(r, 235, 2, c.filler235);
    putInt(r, 237, c.CURSHP);
    putText(r, 239, 1, c.opt239);
    putText(r, 240, 1, c.PRTNUM);
    for (std::size_t i = 0; i < 5; ++i) putText(r, 241 + i, 1, c.opts241[i]);
    return r;
}

void configToBlock(const GroupConfig& c, SharedBlock& b) {
    b.CFREAL1 = c.real3;
    b.CFREAL2 = c.real11;
    b.CFREAL3 = c.real19;
    b.CFREAL4 = c.real201;
    b.CFTEXT = c.text27;
    b.CFOPT109 = c.opt109;
    b.CFOPT110 = c.opt110;
    b.CFOPT111 = c.opt111;
    b.CFOPT194 = c.opt194;
    b.CFOPT198 = c.opt198;
    b.CFOPT199 = c.opt199;
    b.CFOPT200 = c.opt200;
    b.RB15 = c.RB15;
    b.RB16 = c.RB16;
    b.RB17 = c.RB17;
    b.PGDR = c.PGDR;
    b.IXDR = c.IXDR;
    b.TXDR = c.TXDR;
    b.TXTLEN = c.TXTLEN;
    b.RB23 = c.RB23;
    b.PWRDN = c.PWRDN;
    b.DSKTYP = c.DSKTYP;
    b.DSKLET = c.DSKLET;
    b.VIDMOD = static_cast<Int>(c.VIDMOD);
    for (std::size_t i = 0; i < 10; ++i) b.CFBYTES[i] = static_cast<Int>(c.bytes224[i]);
    b.PRTFMT = c.printFormat;
    b.CURSHP = c.CURSHP;
    b.CFOPT239 = c.opt239;
    b.PRTNUM = c.PRTNUM;
    for (std::size_t i = 0; i < 5; ++i) b.CFOPTS[i] = c.opts241[i];
}

// Fills only the fields that configToBlock copies out. c should already hold the unpacked record;
// with a fresh one, packConfig would write the date as 0 and the group name as blanks.
void blockToConfig(const SharedBlock& b, GroupConfig& c) {
    c.real3 = b.CFREAL1;
    c.real11 = b.CFREAL2;
    c.real19 = b.CFREAL3;
    c.real201 = b.CFREAL4;
    c.text27 = b.CFTEXT;
    c.opt109 = b.CFOPT109;
    c.opt110 = b.CFOPT110;
    c.opt111 = b.CFOPT111;
    c.opt194 = b.CFOPT194;
    c.opt198 = b.CFOPT198;
    c.opt199 = b.CFOPT199;
    c.opt200 = b.CFOPT200;
    c.RB15 = b.RB15;
    c.RB16 = b.RB16;
    c.RB17 = b.RB17;
    c.PGDR = b.PGDR;
    c.IXDR = b.IXDR;
    c.TXDR = b.TXDR;
    c.TXTLEN = b.TXTLEN;
    c.RB23 = b.RB23;
    c.PWRDN = b.PWRDN;
    c.DSKTYP = b.DSKTYP;
    c.DSKLET = b.DSKLET;
    // The block holds an Int, the record one byte: 255 stays 255, and -1 also becomes 255.
    c.VIDMOD = b.VIDMOD & 0xFF;
    for (std::size_t i = 0; i < 10; ++i) c.bytes224[i] = b.CFBYTES[i] & 0xFF;
    c.printFormat = b.PRTFMT;
    c.CURSHP = b.CURSHP;
    c.opt239 = b.CFOPT239;
    c.PRTNUM = b.PRTNUM;
    for (std::size_t i = 0; i < 5; ++i) c.opts241[i] = b.CFOPTS[i];
}

std::vector<Str> parameterFileLines(const GroupConfig& c) {
    auto quoted = [](const Str& t) { return "\"" + t + "\""; };
    // An entry is an empty string, the file with its drive, the record length, a mode letter and a
    // number. With PGDR "C:" the display file gives "","C:XRVDEO.DDF",20,"R",1.
    auto entry = [&](const Str& file, int length, const char* mode, int number) {
        return quoted("") + "," + quoted(file) + "," + std::to_string(length) + "," + quoted(mode) + "," +
               std::to_string(number);
    };
    // The lengths follow the key width: RB15 30 and TXTLEN 60 give 100 for XRTEXT.DDF, 37 for
    // XRKEYS.IX1, 38 for XRKEYS.TMP and 66 for XRCDKY.DDF.
    return {"N0000000000",
            "NNNNNNNNNNNNNNNNN",
            entry("LMD000.SQL", 0, "S", 30),
            entry(c.PGDR + "XRVDEO.DDF", kDisplayRecordLength, "R", 1),
            entry(c.TXDR + "XRTEXT.DDF", c.RB15 + c.TXTLEN + 10, "R", 1),
            entry(c.IXDR + "XRKEYS.IX1", c.RB15 + 7, "I", 1),
            entry(c.TXDR + "XRKEYS.TMP", c.RB15 + 8, "I", 1),
            entry(c.TXDR + "XRKEXT.DDF", c.RB16 + 2, "R", 1),
            entry(c.PGDR + "XRCDKY.DDF", indexFloppyRecordLength(c.RB15), "R", 1),
            entry(c.PGDR + "XRREFR.DDF", kConfigRecordLength, "R", 1)};
}

Str unpackDriveMap(const std::string& record) { return text(record, 0, 255); }

std::string packDriveMap(const Str& map) {
    std::string r(kConfigRecordLength, '\0');
    putText(r, 0, 255, map);
    return r;
}

void unpackDisplayRecord(int n, const std::string& record, DisplaySettings& d) {
    // Padding cannot be told from text here, so blanks at the end of a stored text are dropped. A
    // record number outside 1 to 36 leaves d as it was.
    Str whole = trimRight(text(record, 0, kDisplayRecordLength));
    if (n == 1 || n == 2) {
        for (std::size_t k = 0; k < 10; ++k) {
            // Two hexadecimal digits, blank padded; trailing blanks ignored, empty is 0.
            Str field = trimRight(text(record, 2 * k, 2));
            // "1F" gives 31 and "7" gives 7. strtol stops at the first character that is no
            // hexadecimal digit, so "G1" gives 0, and the mask keeps the result within 0 to 255.
            Int v = static_cast<Int>(std::strtol(field.c_str(), nullptr, 16) & 0xFF);
            d.colours[static_cast<std::size_t>(n - 1)][k] = field.empty() ? Int{0} : v;
        }
    } else if (n >= 3 && n <= 5) {
        d.vstr[static_cast<std::size_t>(n - 3)] = whole;
    } else if (n >= 6 && n <= 15) {
        d.vtxt[static_cast<std::size_t>(n - 6)] = whole;
    } else if (n >= 16 && n <= 35) {
        // inputField looks up an extended key as character 128 followed by its scan code, so a
        // stored 0, 72 has to become 128, 72 to be found in zkey.
        for (char& ch : whole)
            if (ch == '\0') ch = '\x80';
        d.keys[static_cast<std::size_t>(n - 16)] = whole;
    } else if (n == 36) {
        d.sound = whole;
    }
}

std::string packDisplayRecord(int n, const DisplaySettings& d) {
    // Blanks fill what a text leaves open, and a record number outside 1 to 36 gives a record of
    // blanks.
    std::string r(kDisplayRecordLength, ' ');
    static const char* hex = "0123456789ABCDEF";
    if (n == 1 || n == 2) {
        for (std::size_t k = 0; k < 10; ++k) {
            // The mask keeps both indexes into hex within 0 to 15: 31 becomes 1F, and -1 becomes
            // FF.
            int v = d.colours[static_cast<std::size_t>(n - 1)][k] & 0xFF;
            r[2 * k] = hex[v >> 4];
            r[2 * k + 1] = hex[v & 15];
        }
    } else if (n >= 3 && n <= 5) {
        putText(r, 0, kDisplayRecordLength, d.vstr[static_cast<std::size_t>(n - 3)]);
    } else if (n >= 6 && n <= 15) {
        putText(r, 0, kDisplayRecordLength, d.vtxt[static_cast<std::size_t>(n - 6)]);
    } else if (n >= 16 && n <= 35) {
        Str k = d.keys[static_cast<std::size_t>(n - 16)];
        for (char& ch : k)
            if (ch == '\x80') ch = '\0';  // the file keeps the keyboard's own 0 before a scan code
        putText(r, 0, kDisplayRecordLength, k);
    } else if (n == 36) {
        putText(r, 0, kDisplayRecordLength, d.sound);
    }
    return r;
}

void displayToBlock(const DisplaySettings& d, SharedBlock& b) {
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t k = 0; k < 10; ++k) b.zdsp[kind][k] = d.colours[kind][k];
    for (std::size_t i = 0; i < 3; ++i) b.zvstr[i] = d.vstr[i];
    for (std::size_t i = 0; i < 10; ++i) b.zvtxt[i] = d.vtxt[i];
    // inputField searches these strings for its edit actions: keys[0], from record 16, belongs to
    // action 1 and keys[19] to action 20.
    for (std::size_t i = 0; i < 20; ++i) b.zkey[i] = d.keys[i];
    b.zsound = d.sound;
}

DisplaySettings displayFromBlock(const SharedBlock& b) {
    DisplaySettings d;
    for (std::size_t kind = 0; kind < 2; ++kind)
        for (std::size_t k = 0; k < 10; ++k) d.colours[kind][k] = b.zdsp[kind][k];
    for (std::size_t i = 0; i < 3; ++i) d.vstr[i] = b.zvstr[i];
    for (std::size_t i = 0; i < 10; ++i) d.vtxt[i] = b.zvtxt[i];
    for (std::size_t i = 0; i < 20; ++i) d.keys[i] = b.zkey[i];
    d.sound = b.zsound;
    return d;
}

void unpackIndexHeader(const std::string& record, Int& next, Int& hdr) {
    next = intAt(record, 0);
    hdr = static_cast<Int>(byteAt(record, 2));
}

std::string packIndexHeader(int rb15, Int next, Int hdr) {
    // The header needs three bytes but takes a full record, because the records of the file share
    // one length, such as 66 for rb15 30.
    std::string r(static_cast<std::size_t>(indexFloppyRecordLength(rb15)), '\0');
    putInt(r, 0, next);
    putByte(r, 2, hdr);
    return r;
}

// With rb15 30 the name is at 0, the floppy number at 1, the keys at 2 and 32 and the counters at
// 62 and 64, which ends the record at 66 bytes.
IndexFloppyEntry unpackIndexEntry(const std::string& record, int rb15) {
    auto k = static_cast<std::size_t>(rb15 < 0 ? 0 : rb15);
    IndexFloppyEntry e;
    e.name = text(record, 0, 1);
    e.volume = byteAt(record, 1);
    e.low = text(record, 2, k);
    e.high = text(record, 2 + k, k);
    e.count1 = intAt(record, 2 + 2 * k);
    e.count2 = intAt(record, 4 + 2 * k);
    return e;
}

// rb15 must be the key width the file was laid out with, since it places the high key and both
// counters. Keys are padded or cut to it, and of the volume only the low byte is kept.
std::string packIndexEntry(const IndexFloppyEntry& e, int rb15) {
    auto k = static_cast<std::size_t>(rb15 < 0 ? 0 : rb15);
    std::string r(static_cast<std::size_t>(indexFloppyRecordLength(rb15)), '\0');
    putText(r, 0, 1, e.name);
    putByte(r, 1, e.volume);
    putText(r, 2, k, e.low);
    putText(r, 2 + k, k, e.high);
    putInt(r, 2 + 2 * k, e.count1);
    putInt(r, 4 + 2 * k, e.count2);
    return r;
}

}  // namespace lume
