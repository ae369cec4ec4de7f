// The shared parameter block: the one record of variables that both programs and the library
// see. It carries the arguments and results of the library routines and the session state,
// and travels unchanged with every hand-over from one program to the next.
//
// Types follow the old declarations: Int is a 16-bit signed integer, Str a CP437 text, Dbl a
// double and Sng a single real. Arr<T, N> holds elements 0..N, the declared bounds.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace lume {

using Int = std::int16_t;
using Str = std::string;
using Dbl = double;
using Sng = float;
template <class T, int Hi>
using Arr = std::array<T, Hi + 1>;

struct SharedBlock {
    // Sorted key file access.
    Int Y0 = 0;          // file number of the open key file
    Int Y4 = 0;          // status of the last operation: 0 found / done, 1 not found / end
    Str YFK;             // key field of the current record
    Int YH = 0;          // current record number (0 = no position)
    Str YK;              // key sought or to be written
    Int YL = 0;          // key length in bytes
    Int YNI = 0;         // number of 2-byte integer fields in front of the key (0..5)
    Int YR = 0;          // record pointer stored with the key when YNI is 0
    Int YB = 0;          // lower bound of the binary search
    Int YT = 0;          // upper bound of the binary search / number of the last record
    Arr<Int, 5> YRA{};   // the array YR(0..5): pointers stored with the key when YNI > 0
    Arr<Str, 5> YF{};    // record-buffer fields of the leading integers
    Arr<Int, 5> YHD{};   // integers of the header record (1 = last record number)
    Arr<Int, 5> YRS{};   // saved copy of YR(1..5) during an insert or delete

    // File-parameter table.
    Int XPMAX = 0;       // wanted-name slots the program filled (20 when 0)
    Int XPW = 0;         // number of wanted names
    Int XP = 0;          // number of entries in the table
    Arr<Str, 20> XPWANT{};
    Arr<Str, 20> XPNAME{};
    Arr<Int, 20> XPLEN{};

    // Debug switches A..Z (switch G is gdbg).
    std::array<Int, 26> dbgsw{};

    // Field engine.
    Str z;               // text to show; value returned by an input field
    Str z2;              // format code
    Int z0 = 0;          // position row * 100 + column
    Str zinit;           // initial text of an input field
    Str zusing;          // picture for showing a number
    Int zint = 0;
    Dbl znum = 0;
    Sng zsng = 0;
    Int zlen = 0;        // field length; bottom-right corner; text-block width
    Int zready = 0;
    Int zexit = 0;
    Int zcnt = 0;
    Int ztpos = 0;       // position of the clock during input (0 = none)
    Int zesc = 0;
    Str ztime;           // "hh:mm:ss:cc"
    Str zbuf;            // the editor's line buffer, 81 characters
    Int zcolor = 0;      // 0 monochrome, 1 colour display
    Int zvmode = 0;      // video mode; 7 is monochrome
    Str zsound;          // music string of the warning tune
    Int zovr = 0;        // 1 overtype, 0 insert
    Int zcstart = 0, zcstop = 0;  // cursor shape scan lines

    // Display settings.
    std::array<Arr<Int, 9>, 2> zdsp{};  // [display kind][colour index]
    Arr<Str, 2> zvstr{};
    Arr<Str, 20> zkey{};   // key strings of edit actions 1..20 in elements 0..19
    Arr<Int, 15> zpal{};   // colour index of each item level
    Arr<Str, 9> zvtxt{};
    Arr<Int, 20> zlvl{};   // level of menu-bar item 1..20
    Arr<Str, 20> zitem{};  // texts of menu-bar items, or rows of a text block

    // File Group.
    Str GRLAST, GRABB, GRNAM, GRDR;

    // Bar menu and main menu.
    Str PRCH;
    Int MENU = 0, PMAX = 0, rmax = 0, t0 = 0;
    Str T;
    Int SI = 0;
    Str MANS, MTYPED;
    Int zexit2 = 0, zesc2 = 0;
    Arr<Int, 10> ROW{}, COL{};
    Arr<Str, 10> PROG{}, CH{}, ITEM{}, DESCR{};
    Arr<Int, 47> MSEL{};

    // Index floppy table.
    Arr<Str, 30> IXNAME{};
    Arr<Int, 30> IXVOL{};
    Arr<Str, 30> IXLO{}, IXHI{};
    Arr<Int, 30> IXN1{}, IXN2{};
    Int IXCNT = 0;
    Int IXSPLIT = 0;

    // Further library fields.
    Arr<Str, 67> VERSES{};  // element b - 128 for book code b: one character per chapter
    Int MSGP = 0;           // row of the mode word of the menu routines
    Str zkeyin;             // the last key read by the field editor
    Int zmexit = 0;         // value X2600 puts into zexit before its input
    Str YPAD;               // padding appended to a sought key before it is cut to YL
    Dbl IXCAP = 0;          // bytes the index of one INDEX floppy may hold
    Arr<Int, 45> fo{};      // element 0 selects the open form of X8060; 1..45 the open flags as
                            // stored for a hand-over (the file table answers them: open_flags.h)
    Int RB15 = 0;           // width of a subject key

    // Fields of the programs.
    Str PGNAM;              // name of the running program
    Int SESON = 0;          // 1 once the first-start work of the session has run
    Arr<Int, 10> ROW2{}, COL2{};  // hand-over menu list
    Arr<Str, 10> PROG2{}, CH2{}, DESCR2{};
    Int N2 = 0;
    Int IXHDR = 0, IXNEXT = 0;   // header of the index floppy file
    Arr<Str, 66> BOOKAZ{};  // books in alphabetical order: 15-character name + book code
    Arr<Str, 66> BOOKNM{};  // books in canonical order

    // Copies of the group configuration record that the programs share.
    Dbl CFREAL1 = 0, CFREAL2 = 0, CFREAL3 = 0, CFREAL4 = 0;  // shared reals 1..4
    Str CFTEXT;             // shared text (offset 27): the default print file name
    Str CFOPT109, CFOPT110, CFOPT111, CFOPT194, CFOPT198, CFOPT199, CFOPT200;  // option flags
    Int RB16 = 0;           // data length of a key-extension record
    Int RB17 = 0;           // print width
    Str PGDR, IXDR, TXDR;   // drive specs of the program, index and text files
    Int TXTLEN = 0;         // length of the text part of a text record
    Str RB23;               // set-up marker
    Str PWRDN, DSKTYP, DSKLET;
    Int VIDMOD = 0;
    Arr<Int, 9> CFBYTES{};  // ten shared byte values
    Str PRTFMT;             // print format: "3" cards, "C" continuous
    Int CURSHP = 0;         // cursor shape: start line * 100 + stop line
    Str CFOPT239;
    Str PRTNUM;             // printer number "1".."3"
    Arr<Str, 4> CFOPTS{};   // the five shared one-character options at 241..245
    Str RBDR;               // the drive map record

    // Search and editing state that outlives one program run.
    Int FRAMED = 0;         // the search screen's frame has been drawn
    Int CHGCNT = 0;         // changed TEXT floppies in this run
    Arr<Int, 50> CHGFLOP{}; // their numbers, elements 1..CHGCNT

    bool operator==(const SharedBlock&) const = default;
};

// Debug switch of a letter A..Z.
inline Int& dbg(SharedBlock& b, char letter) { return b.dbgsw[static_cast<unsigned>(letter - 'A') % 26]; }
inline Int& gdbg(SharedBlock& b) { return dbg(b, 'G'); }

// Calls v(name, field) for every field of the block in declaration order. The hand-over
// writes and reads the block through this list, so a field that is not named here does not
// travel: keep it next to the struct and in the same order.
template <class Block, class V>
void forEachField(Block& b, V&& v) {
    v("Y0", b.Y0); v("Y4", b.Y4); v("YFK", b.YFK); v("YH", b.YH); v("YK", b.YK);
    v("YL", b.YL); v("YNI", b.YNI); v("YR", b.YR); v("YB", b.YB); v("YT", b.YT);
    v("YR()", b.YRA); v("YF", b.YF); v("YHD", b.YHD); v("YRS", b.YRS);
    v("XPMAX", b.XPMAX); v("XPW", b.XPW); v("XP", b.XP); v("XPWANT", b.XPWANT);
    v("XPNAME", b.XPNAME); v("XPLEN", b.XPLEN);
    v("dbgsw", b.dbgsw);
    v("z", b.z); v("z2", b.z2); v("z0", b.z0); v("zinit", b.zinit); v("zusing", b.zusing);
    v("zint", b.zint); v("znum", b.znum); v("zsng", b.zsng); v("zlen", b.zlen);
    v("zready", b.zready); v("zexit", b.zexit); v("zcnt", b.zcnt); v("ztpos", b.ztpos);
    v("zesc", b.zesc); v("ztime", b.ztime); v("zbuf", b.zbuf); v("zcolor", b.zcolor);
    v("zvmode", b.zvmode); v("zsound", b.zsound); v("zovr", b.zovr);
    v("zcstart", b.zcstart); v("zcstop", b.zcstop);
    v("zdsp0", b.zdsp[0]); v("zdsp1", b.zdsp[1]); v("zvstr", b.zvstr); v("zkey", b.zkey);
    v("zpal", b.zpal); v("zvtxt", b.zvtxt); v("zlvl", b.zlvl); v("zitem", b.zitem);
    v("GRLAST", b.GRLAST); v("GRABB", b.GRABB); v("GRNAM", b.GRNAM); v("GRDR", b.GRDR);
    v("PRCH", b.PRCH); v("MENU", b.MENU); v("PMAX", b.PMAX); v("rmax", b.rmax);
    v("t0", b.t0); v("T", b.T); v("SI", b.SI); v("MANS", b.MANS); v("MTYPED", b.MTYPED);
    v("zexit2", b.zexit2); v("zesc2", b.zesc2); v("ROW", b.ROW); v("COL", b.COL);
    v("PROG", b.PROG); v("CH", b.CH); v("ITEM", b.ITEM); v("DESCR", b.DESCR);
    v("MSEL", b.MSEL);
    v("IXNAME", b.IXNAME); v("IXVOL", b.IXVOL); v("IXLO", b.IXLO); v("IXHI", b.IXHI);
    v("IXN1", b.IXN1); v("IXN2", b.IXN2); v("IXCNT", b.IXCNT); v("IXSPLIT", b.IXSPLIT);
    v("VERSES", b.VERSES); v("MSGP", b.MSGP); v("zkeyin", b.zkeyin); v("zmexit", b.zmexit);
    v("YPAD", b.YPAD); v("IXCAP", b.IXCAP); v("fo", b.fo); v("RB15", b.RB15);
    v("PGNAM", b.PGNAM); v("SESON", b.SESON); v("ROW2", b.ROW2); v("COL2", b.COL2);
    v("PROG2", b.PROG2); v("CH2", b.CH2); v("DESCR2", b.DESCR2); v("N2", b.N2);
    v("IXHDR", b.IXHDR); v("IXNEXT", b.IXNEXT); v("BOOKAZ", b.BOOKAZ); v("BOOKNM", b.BOOKNM);
    v("CFREAL1", b.CFREAL1); v("CFREAL2", b.CFREAL2); v("CFREAL3", b.CFREAL3);
    v("CFREAL4", b.CFREAL4); v("CFTEXT", b.CFTEXT);
    v("CFOPT109", b.CFOPT109); v("CFOPT110", b.CFOPT110); v("CFOPT111", b.CFOPT111);
    v("CFOPT194", b.CFOPT194); v("CFOPT198", b.CFOPT198); v("CFOPT199", b.CFOPT199);
    v("CFOPT200", b.CFOPT200);
    v("RB16", b.RB16); v("RB17", b.RB17); v("PGDR", b.PGDR); v("IXDR", b.IXDR);
    v("TXDR", b.TXDR); v("TXTLEN", b.TXTLEN); v("RB23", b.RB23); v("PWRDN", b.PWRDN);
    v("DSKTYP", b.DSKTYP); v("DSKLET", b.DSKLET); v("VIDMOD", b.VIDMOD);
    v("CFBYTES", b.CFBYTES); v("PRTFMT", b.PRTFMT); v("CURSHP", b.CURSHP);
    v("CFOPT239", b.CFOPT239); v("PRTNUM", b.PRTNUM); v("CFOPTS", b.CFOPTS); v("RBDR", b.RBDR);
    v("FRAMED", b.FRAMED); v("CHGCNT", b.CHGCNT); v("CHGFLOP", b.CHGFLOP);
}

}  // namespace lume
