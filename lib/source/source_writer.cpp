#include "lib/source/source_writer.h"

#include <cstdint>
#include <ostream>

#include "lib/group_files.h"
#include "lib/group_load.h"
#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "platform/cp437.h"

namespace lume::words {
namespace {

// Every byte as its glyph, a stored tab, line feed, form feed or carriage return too: the
// source is read line by line, and the builder takes each glyph back to its byte.
std::string u8(const Str& s) {
    std::string out;
    for (char c : s) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == 0) out += '\0';
        else appendUtf8(out, cp437Glyph(byte));
    }
    return out;
}
const char* yn(const Str& flag) { return flag == "Y" ? "yes" : "no"; }

// A number as the source writes it: no decimals when it has none.
std::string number(double v) {
    if (v == static_cast<double>(static_cast<long long>(v))) return std::to_string(static_cast<long long>(v));
    return std::to_string(v);
}

// A stored reference as the user types it: the display form in capitals.
Str typedReference(SharedBlock& b, const Str& packed) {
    Str r = TrimRight(decodeReference(b, packed));
    UPS(r);
    return r;
}

// A text line the builder's reader would take for a section line: it ends the text or
// is refused there (blanks around it and the case of its letters do not matter to it).
bool sectionLine(const Str& line) {
    const std::size_t a = line.find_first_not_of(' '), z = line.find_last_not_of(' ');
    if (a == Str::npos) return false;
    Str mark = line.substr(a, z - a + 1);
    for (char& c : mark)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return mark == "[end]" || mark == "[item]" || mark == "[group]";
}

}  // namespace

Str itemSourceProblem(const Item& it) {
    if (!it.problem.empty()) return "Item " + it.id.text() + " cannot be read whole: " + it.problem;
    for (const Str& l : it.lines)
        if (sectionLine(l))
            return "Item " + it.id.text() + " has a text line " + TrimRight(l) + ", which the source format cannot hold.";
    return "";
}

std::string itemSource(SharedBlock& b, const Item& it, bool withFloppy) {
    std::string out = "[item]\n";
    if (withFloppy) out += "floppy = " + std::to_string(it.id.floppy) + "\n";
    out += "title = " + u8(it.title) + "\n";
    out += "subject = " + u8(it.subject) + "\n";
    for (const Str& a : it.alternates) out += "also = " + u8(a) + "\n";
    for (const Str& r : it.references) out += "ref = " + u8(typedReference(b, r)) + "\n";
    out += "[text]\n";
    for (Str l : it.lines) {
        if (!l.empty() && l[0] == '\x0E') l[0] = '~';
        out += u8(l) + "\n";
    }
    out += "[end]\n";
    return out;
}

std::string groupHead(SharedBlock& b) {
    std::string out = "[group]\n";
    out += "abbreviation = " + u8(TrimRight(b.GRABB)) + "\n";
    out += "name = " + u8(TrimRight(b.GRNAM)) + "\n";
    out += "key-width = " + std::to_string(b.RB15) + "\n";
    out += "text-width = " + std::to_string(b.TXTLEN) + "\n";
    out += "ext-width = " + std::to_string(b.RB16) + "\n";
    out += "as-stored = yes\n";
    return out;
}

Str writeGroupSource(SharedBlock& b, const std::vector<Item>& items, std::ostream& out) {
    GroupConfig c;
    if (!readGroupReference(b, c).empty()) return "The group reference file of " + b.GRABB + " cannot be read.";
    // Everything is checked before the first line is written.
    for (const Item& it : items)
        if (Str why = itemSourceProblem(it); !why.empty()) return why;
    out << "# " << u8(b.GRABB) << " (" << u8(TrimRight(c.groupName)) << "), written by lumen export.\n\n";
    out << "[group]\n";
    out << "abbreviation = " << u8(TrimRight(c.groupAbb)) << "\n";
    out << "name = " << u8(TrimRight(c.groupName)) << "\n";
    out << "key-width = " << c.RB15 << "\n";
    out << "text-width = " << c.TXTLEN << "\n";
    out << "ext-width = " << c.RB16 << "\n";
    out << "as-stored = yes\n";
    if (!c.PGDR.empty()) out << "drive = " << c.PGDR.substr(0, 1) << "\n";
    out << "colour = " << (c.VIDMOD == 7 ? "no" : "yes") << "\n";
    out << "print-format = " << (c.printFormat == "3" ? "cards" : "continuous") << "\n";
    out << "print-width = " << c.RB17 << "\n";
    if (!TrimRight(c.text27).empty()) out << "print-file = " << u8(TrimRight(c.text27)) << "\n";
    if (!TrimRight(c.PRTNUM).empty()) out << "printer = " << u8(TrimRight(c.PRTNUM)) << "\n";
    out << "new-mode = " << yn(c.opt109) << "\n";
    out << "seen-per-search = " << yn(c.opt110) << "\n";
    out << "floppy-grouping = " << yn(c.opt111) << "\n";
    out << "esc-stops-search = " << yn(c.opt194) << "\n";
    out << "show-music = " << yn(c.opt198) << "\n";
    if (!c.opt199.empty() && c.opt199[0] >= '1' && c.opt199[0] <= '6') out << "octave = " << c.opt199.substr(0, 1) << "\n";
    out << "printer-ready = " << yn(c.opt200) << "\n";
    out << "text-capacity = " << number(c.real201) << "\n";
    out << "index-capacity = " << number(c.real19) << "\n";
    // The INDEX floppies after the first begin at their lowest keys.
    for (Int i = 2; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
        const Str low = b.IXLO[static_cast<std::size_t>(i)];
        if (!low.empty() && static_cast<unsigned char>(low[0]) > 127)
            out << "index-break-reference = " << u8(typedReference(b, low.substr(0, 5))) << "\n";
        else
            out << "index-break = " << u8(TrimRight(low)) << "\n";
    }
    for (const Item& it : items) out << "\n" << itemSource(b, it, true);
    return "";
}

}  // namespace lume::words
