/*
 * Turns a group source, fed line by line, into a GroupSource and a list of faults.
 * SourceLineReader counts the lines and passes them to the inner Reader, a state machine that
 * moves from the group's keys to its items and their text. The readGroupSource functions split a
 * whole text and drive that same path. Reading goes on after a fault, so that one run can report
 * many, and stops when the shared SourceErrors is full. last() must follow the final line: it
 * closes what is still open and gives the verdict.
 */
#include "lib/source/group_source.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "lib/lowlevel.h"
#include "lib/record_formats.h"
#include "platform/cp437.h"

namespace lume::lumebuild {
namespace {

// Blanks and tabs alone are cut, so a CR or another control character at an end stays and can
// still be refused. A string of nothing else gives an empty one, which is why the second search
// always finds something.
Str trim(std::string_view s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    std::size_t z = s.find_last_not_of(" \t");
    return Str(s.substr(a, z - a + 1));
}

Str lower(Str s) {
    // The cast matters: tolower is undefined for negative values, and CP437 bytes above 127 are
    // negative where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Str upper(Str s) {
    UPS(s);
    return s;
}

bool hasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// A whole decimal number, nothing else.
bool wholeNumber(const Str& v, long long& out) {
    // Fifteen digits always fit a long long. from_chars takes a minus sign but no plus, so "+5"
    // fails there and "-5" at the last test. `out` may be written although the answer is false:
    // "12x" leaves 12 in it.
    if (v.empty() || v.size() > 15) return false;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc() && end == v.data() + v.size() && out >= 0;
}

// Between is the time after an [end]. In Body a line is text unless it is one of the section marks
// looked for there; in the other states it is a section, a key or a # comment.
enum class State { BeforeGroup, Group, Between, Item, Body };

// The names of the characters authors most often bring in from word processors.
const char* characterName(char32_t cp) {
    switch (cp) {
    case 0x2018: return "LEFT SINGLE QUOTATION MARK";
    case 0x2019: return "RIGHT SINGLE QUOTATION MARK";
    case 0x201A: return "SINGLE LOW-9 QUOTATION MARK";
    case 0x201C: return "LEFT DOUBLE QUOTATION MARK";
    case 0x201D: return "RIGHT DOUBLE QUOTATION MARK";
    case 0x201E: return "DOUBLE LOW-9 QUOTATION MARK";
    case 0x2013: return "EN DASH";
    case 0x2014: return "EM DASH";
    case 0x2026: return "HORIZONTAL ELLIPSIS";
    case 0x2022: return "BULLET";
    case 0x20AC: return "EURO SIGN";
    case 0x00A9: return "COPYRIGHT SIGN";
    case 0x00AE: return "REGISTERED SIGN";
    case 0x2122: return "TRADE MARK SIGN";
    case 0x00B4: return "ACUTE ACCENT";
    case 0x200B: return "ZERO WIDTH SPACE";
    case 0xFEFF: return "ZERO WIDTH NO-BREAK SPACE";
    // A character without a name here is still reported, by its code point alone.
    default: return nullptr;
    }
}

Str codePoint(char32_t cp) {
    static const char digits[] = "0123456789ABCDEF";
    Str hex;
    // Digits are put in front, lowest first, and the loop runs on past zero until there are four:
    // 0xE9 gives U+00E9, while 0x1F600 keeps its five digits.
    for (char32_t v = cp; v != 0 || hex.size() < 4; v >>= 4) hex.insert(hex.begin(), digits[v & 0xF]);
    return "U+" + hex;
}

// The first character of a line the programs cannot hold: a byte that is not UTF-8, or a
// character code page 437 lacks. Its column (in characters) goes into `column`.
Str characterProblem(std::string_view raw, int& column) {
    column = 0;
    // `at` moves by bytes and `column` by characters, so a fault after one two-byte letter is at
    // column 2, not 3.
    for (std::size_t at = 0; at < raw.size();) {
        ++column;
        char32_t cp = 0;
        std::size_t len = 1;
        if (!utf8At(raw, at, cp, len)) {
            static const char digits[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(raw[at]);
            return Str("the line is not UTF-8 (byte 0x") + digits[b >> 4] + digits[b & 0xF] +
                   "): save the source as UTF-8";
        }
        // 0x7F passes without a lookup. A line of plain ASCII holding it is not checked here at
        // all, so both kinds of line treat it alike.
        if (cp != 0x7F && cp437FromUnicode(cp) < 0) {
            const char* name = characterName(cp);
            return codePoint(cp) + (name ? " " + Str(name) : Str()) +
                   " is a character that code page 437, the programs' character set, does not have";
        }
        at += len;
    }
    return {};
}

// The state machine behind the line reader. It keeps references to the file name, the output and
// the error list, so all three must outlive it. The item being read stays in item_ until its
// [end]; an item cut short by another [item] is never handed on.
class Reader {
public:
    Reader(const std::string& file, GroupSource& out, SourceErrors& errors)
        : file_(file), out_(out), errors_(errors) {
        out_.file = file;
    }

    bool line(int n, std::string_view raw) {
        // Set before anything can fail, because fail(), beginGroup() and beginItem() take their
        // line number from n_.
        n_ = n;
        // The caller splits at LF, so a CR LF file leaves a CR here. Kept, it would count as a
        // control character and get text and key lines refused.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        // A line of plain ASCII (most of them) is CP437 as it stands.
        const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        int column = 0;
        // This comes before the state is looked at, so a character outside code page 437 is
        // refused even in a # comment.
        if (Str why = ascii ? Str() : characterProblem(raw, column); !why.empty()) return fail(std::move(why), column);
        // The line as CP437: a plain ASCII one as it stands in the source, not copied.
        const Str converted = ascii ? Str() : utf8ToCp437(raw);
        // `text` may point into `converted`, which dies with this call; whatever is kept from it
        // has to be copied, as trim() and Str(kept) do.
        const std::string_view text = ascii ? raw : std::string_view(converted);
        // A control typed into the source (a tab) is refused; a byte below 32 written as its
        // glyph (as lumen export writes a stored one) is taken as that byte.
        const bool typedControl = hasControl(raw);

        // Text is dealt with before the comment and key rules below, so that a line beginning with
        // # or holding "=" stays text, and blank lines are kept for endItem() to judge.
        if (state_ == State::Body) {
            // Only a line that could be a section is looked at as one: most are text.
            const std::size_t first = text.find_first_not_of(" \t");
            // Trimmed and in small letters, so "  [END] " ends the item too. Another bracketed
            // line, such as "[chorus]", is kept as text.
            const Str mark = first != std::string_view::npos && text[first] == '[' ? lower(trim(text)) : Str();
            if (mark == "[end]") return endItem();
            // A forgotten [end] would silently turn the items after it into text of this one.
            if (mark == "[item]" || mark == "[group]") {
                // fail() must come before beginItem(), which overwrites the item_.line named in
                // the message. After [group] the reading stays in the same body, whose item fail()
                // has marked faulty.
                fail(mark + " inside the text of the item begun at line " + std::to_string(item_.line) +
                     ": end the item with [end] first");
                // The rest is read as the new item, so that its own faults are found and not
                // taken for text.
                if (mark == "[item]") beginItem();
                return false;
            }
            // For a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the line is
            // stored empty. endItem() relies on that when it looks for blank lines.
            const std::string_view kept = text.substr(0, text.find_last_not_of(' ') + 1);
            if (typedControl && hasControl(kept)) return fail("the text holds a control character (a tab?); use blanks");
            item_.body.push_back({Str(kept), n});
            return true;
        }

        Str t = trim(text);
        if (t.empty() || t[0] == '#') return true;
        // Tabs at the ends went with trim(), so a line may be indented with them. One inside is
        // refused, also between the key and its "=".
        if (typedControl && hasControl(t)) return fail("a control character (a tab?) inside a value; use blanks");
        // Tested before the "=" is looked for, so a line that runs from "[" to "]" is a section
        // name even with a "=" in it.
        if (t.front() == '[' && t.back() == ']') return section(lower(t));

        // The first "=" divides the line: "title = A = B" has the value "A = B". An empty value
        // passes here, and it is for the key to refuse it.
        std::size_t eq = t.find('=');
        if (eq == Str::npos) return fail("expected \"key = value\", a section such as [item], or a # comment");
        Str key = lower(trim(std::string_view(t).substr(0, eq)));
        Str value = trim(std::string_view(t).substr(eq + 1));
        if (key.empty()) return fail("no key before \"=\"");
        switch (state_) {
        case State::BeforeGroup:
            fail("the source must begin with [group]");
            // Read on as the group whose [group] line is missing: one fault, not one a line.
            beginGroup(true);
            groupKey(key, value);
            return false;
        case State::Group:
            if (groupKey(key, value)) return true;
            refused_.push_back(key);  // reported once: not again as missing
            return false;
        case State::Item: return itemKey(key, value);
        // This is the state Between: Body has returned above, and the other three have their own
        // cases.
        default:
            fail("\"" + key + "\" outside an item: begin the item with [item]");
            // Read on as the item the [item] line was forgotten for, so that its other keys
            // are not reported one by one.
            beginItem();
            itemKey(key, value);
            return false;
        }
    }

    // Once this is set, items go to `take` as they end and no longer into out_.items, so it
    // belongs before the first [end].
    void onItem(std::function<void(SourceItem&)> take) { take_ = std::move(take); }

    bool finish() {
        switch (state_) {
        case State::BeforeGroup: n_ = 0; return fail("no [group] section: the source describes no File Group");
        case State::Group: return closeGroup();
        case State::Item:
        case State::Body:
            // The fault is put at the line where the item begins, not at the end of the file where
            // it is noticed.
            n_ = item_.line;
            return fail("the item begun here has no [end]");
        case State::Between: break;
        }
        return true;
    }

private:
    // Returns false always, so that callers can write return fail(...). The fault goes to line n_,
    // and the state at this moment decides whether the item or the group is marked faulty; so call
    // it before changing state_.
    bool fail(std::string reason, int column = 0) {
        errors_.add({file_, n_, std::move(reason), column});
        if (state_ == State::Item || state_ == State::Body) item_.faulty = true;
        if (state_ == State::BeforeGroup || state_ == State::Group) out_.groupFaulty = true;
        return false;
    }

    // The key's value was refused already: its absence is no second fault.
    bool refused(const Str& key) const { return std::find(refused_.begin(), refused_.end(), key) != refused_.end(); }

    void beginGroup(bool implicit) {
        state_ = State::Group;
        out_.group.line = n_;
        implicitGroup_ = implicit;
    }

    void beginItem() {
        item_ = {};
        item_.line = n_;
        state_ = State::Item;
    }

    // The name arrives in small letters with its brackets. Blanks inside them are not removed: "[
    // item ]" is an unknown section.
    bool section(const Str& name) {
        if (name == "[group]") {
            if (state_ == State::Group && implicitGroup_) {
                // The header comes late: what stood before it was reported, and the group
                // begins here afresh.
                out_.group = {};
                // Both lists must go with the old description. Left in seen_, a key repeated after
                // the late header would be "given twice"; left in refused_, its absence would go
                // unreported.
                seen_.clear();
                refused_.clear();
                beginGroup(false);
                return true;
            }
            if (state_ != State::BeforeGroup) return fail("a second [group]: one source holds one File Group");
            beginGroup(false);
            return true;
        }
        if (name == "[item]") {
            if (state_ == State::BeforeGroup) return fail("the source must begin with [group]");
            if (state_ == State::Item || state_ == State::Body) {
                fail("[item] inside the item begun at line " + std::to_string(item_.line) + ": end it with [end]");
                beginItem();
                return false;
            }
            bool sound = true;
            if (state_ == State::Group) {
                // A faulty group is reported; its items are still read for their own faults.
                const int here = n_;
                // closeGroup() moves n_ to the lines of the group's keys for its messages. Without
                // putting it back, the item would begin at the wrong line. It runs while the state
                // is still Group, so that a fault marks the group faulty.
                sound = closeGroup();
                n_ = here;
            }
            beginItem();
            return sound;
        }
        if (name == "[text]") {
            if (state_ != State::Item) return fail("[text] outside an item");
            // From here on keys are no longer recognised, so an item's title, subjects and
            // references must stand before its [text].
            state_ = State::Body;
            return true;
        }
        if (name == "[end]") {
            // An item may end without a [text]; its body is then empty.
            if (state_ != State::Item) return fail("[end] without an [item]");
            return endItem();
        }
        fail("unknown section " + name + " (the sections are [group], [item], [text] and [end])");
        if (state_ == State::BeforeGroup) beginGroup(true);  // a misspelt [group]
        return false;
    }

    bool endItem() {
        // Blank lines around the text are layout of the source, not of the item (unless the
        // source holds items as stored, blank lines and all).
        auto& body = item_.body;
        // The lines "", "A", "", "B", "" become "A", "", "B". If all are blank, the first loop
        // empties the body and the erase has nothing to do. as-stored is known by now, because
        // group keys come before the items.
        if (!out_.group.asStored) {
            while (!body.empty() && body.back().text.empty()) body.pop_back();
            auto first = std::find_if(body.begin(), body.end(), [](const Located& l) { return !l.text.empty(); });
            body.erase(body.begin(), first);
        }
        item_.endLine = n_;
        // A faulty item is handed over too, with its flag set, so that the taker can count it.
        if (take_) take_(item_);
        else out_.items.push_back(std::move(item_));
        // The item may have been moved from, here or by the taker, so it is made afresh rather
        // than used again.
        item_ = {};
        state_ = State::Between;
        return true;
    }

    // Both limits are included. The callers' highest limit is 2000000000, so a value accepted here
    // also fits a 32-bit int.
    bool number(const Str& key, const Str& value, long long lo, long long hi, long long& out) {
        if (!wholeNumber(value, out) || out < lo || out > hi)
            return fail(key + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                        ", not \"" + value + "\"");
        return true;
    }

    bool yesNo(const Str& key, const Str& value, bool& out) {
        Str v = lower(value);
        if (v == "yes" || v == "y") {
            out = true;
            return true;
        }
        if (v == "no" || v == "n") {
            out = false;
            return true;
        }
        return fail(key + " must be yes or no, not \"" + value + "\"");
    }

    // The key is noted before its value is looked at, so a second try after a refused value is
    // reported as given twice.
    bool once(const Str& key) {
        if (std::find(seen_.begin(), seen_.end(), key) != seen_.end()) return fail(key + " is given twice");
        seen_.push_back(key);
        return true;
    }

    bool groupKey(const Str& key, const Str& value) {
        GroupDescription& g = out_.group;
        long long v = 0;
        // The two kinds of index break stand before the once() test because a group may have
        // several of each; the keys below it may be given once.
        if (key == "index-break") {
            if (value.empty()) return fail("index-break needs the subject at which the next INDEX floppy begins");
            g.indexBreaks.push_back({upper(value), n_});
            return true;
        }
        if (key == "index-break-reference") {
            if (value.empty()) return fail("index-break-reference needs a scripture reference");
            g.indexBreakReferences.push_back({upper(value), n_});
            return true;
        }
        if (!once(key)) return false;
        if (key == "abbreviation") {
            Str a = upper(value);
            // The abbreviation is put in front of the file kind as it is: four characters and TEXT
            // make the eight that a DOS file name holds.
            if (a.empty() || a.size() > 4 ||
                !std::all_of(a.begin(), a.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
                return fail("the abbreviation is 1 to 4 letters or digits (XR for the default group), not \"" + value +
                            "\"");
            if (a == "LORE")
                return fail("LORE is what users type for the default group XR: use abbreviation = XR");
            g.abbreviation = {a, n_};
            return true;
        }
        if (key == "name") {
            // The value is CP437 by now, one byte a character, so size() counts characters,
            // accented letters included.
            if (value.empty() || value.size() > 10) return fail("the group name is 1 to 10 characters");
            g.name = {value, n_};
            return true;
        }
        if (key == "key-width" || key == "text-width" || key == "ext-width") {
            // A first, rough limit. The real limits depend on the other widths, and the keys may
            // come in any order, so closeGroup() tests them once the group is complete. The line
            // of each is kept for its messages.
            if (!number(key, value, 1, 9999, v)) return false;
            (key == "key-width" ? g.K : key == "text-width" ? g.W : g.X) = static_cast<int>(v);
            (key == "key-width" ? g.keyWidthLine : key == "text-width" ? g.textWidthLine : g.extWidthLine) = n_;
            return true;
        }
        if (key == "drive") {
            Str d = upper(value);
            // "C:" is taken as "C".
            if (d.size() == 2 && d[1] == ':') d.pop_back();
            if (d.size() != 1 || d[0] < 'A' || d[0] > 'Z') return fail("drive is a letter A to Z, not \"" + value + "\"");
            g.drive = d[0];
            return true;
        }
        if (key == "colour" || key == "color") return yesNo(key, value, g.colour);
        if (key == "print-format") {
            Str f = lower(value);
            if (f == "c" || f == "continuous") g.printFormat = "C";
            else if (f == "3" || f == "cards") g.printFormat = "3";
            else return fail("print-format is continuous or cards, not \"" + value + "\"");
            return true;
        }
        if (key == "print-width") {
            // The print dialog accepts 42 to 64 characters a line.
            if (!number(key, value, 42, 64, v)) return false;
            g.printWidth = static_cast<int>(v);
            return true;
        }
        if (key == "print-file") {
            if (value.size() > 40) return fail("print-file is at most 40 characters");
            g.printFile = value;
            return true;
        }
        if (key == "printer") {
            if (!number(key, value, 1, 3, v)) return false;
            // Written back from the number, so "03" is stored as "3".
            g.printer = std::to_string(v);
            return true;
        }
        if (key == "new-mode") return yesNo(key, value, g.newMode);
        if (key == "seen-per-search") return yesNo(key, value, g.seenPerSearch);
        if (key == "floppy-grouping") return yesNo(key, value, g.floppyGrouping);
        if (key == "esc-stops-search") return yesNo(key, value, g.escStopsSearch);
        if (key == "show-music") return yesNo(key, value, g.showMusic);
        if (key == "printer-ready") return yesNo(key, value, g.printerReady);
        if (key == "as-stored") return yesNo(key, value, g.asStored);
        if (key == "octave") {
            // 0 stands for no octave but cannot be typed as a number: the range below begins at 1.
            if (lower(value) == "none") {
                g.octave = 0;
                return true;
            }
            if (!number(key, value, 1, 6, v)) return false;
            g.octave = static_cast<int>(v);
            return true;
        }
        if (key == "text-capacity" || key == "index-capacity") {
            if (!number(key, value, 1, 2000000000, v)) return false;
            (key == "text-capacity" ? g.textCapacity : g.indexCapacity) = static_cast<double>(v);
            return true;
        }
        if (key == "items-per-text-floppy") {
            // With 0 the planner puts items without a floppy of their own on floppy 1. With 50,
            // the 120th item (position 119) goes to 119 / 50 + 1 = floppy 3.
            if (!number(key, value, 0, 32767, v)) return false;
            g.itemsPerTextFloppy = static_cast<int>(v);
            return true;
        }
        return fail("unknown group key \"" + key + "\" (docs/builder.md lists them)");
    }

    // Checks what can be judged only when the group's keys are complete, and stops at the first
    // fault. It leaves n_ changed, so a caller that reads on must restore it.
    bool closeGroup() {
        GroupDescription& g = out_.group;
        n_ = g.line;
        if (g.abbreviation.text.empty()) return refused("abbreviation") ? false : fail("the group has no abbreviation");
        if (g.name.text.empty()) return refused("name") ? false : fail("the group has no name");
        auto at = [&](int line) { n_ = line ? line : g.line; };
        // The search screen's criteria panel fits the 80 columns only up to a key of 17, and
        // a reference key needs its 5 bytes.
        at(g.keyWidthLine);
        if (g.K < 5 || g.K > 17) return fail("key-width must be 5 to 17, not " + std::to_string(g.K));
        // Without a text-width of its own, the group's default width is too narrow for the key
        // given, so the key-width line is named.
        at(g.textWidthLine ? g.textWidthLine : g.keyWidthLine);
        // A key width of 12 needs a text width of at least 3 x 14 = 42, and the widest key, 17,
        // needs 57.
        if (3 * (g.K + 2) > g.W)
            return fail("text-width must hold the three alternate subjects of an item: at least 3 x (key-width + 2) = " +
                        std::to_string(3 * (g.K + 2)) + ", not " + std::to_string(g.W));
        // The text window and its two sides span W + 2 of the 80 columns.
        if (g.W > 78) return fail("text-width is at most 78, not " + std::to_string(g.W));
        at(g.extWidthLine ? g.extWidthLine : g.textWidthLine);
        if (Str why = widthsProblem({g.K, g.W, g.X}); !why.empty()) return fail(why);
        seen_.clear();
        return true;
    }

    bool itemKey(const Str& key, const Str& value) {
        if (key == "also") {
            if (value.empty()) return fail("also needs an alternate subject");
            item_.alternates.push_back({value, n_});
            return true;
        }
        if (key == "ref" || key == "refs") {
            bool any = false;
            std::size_t from = 0;
            // The <= lets the piece after a closing semicolon be looked at; it is empty and passed
            // over. "JOHN 3:16; ; ROM 8:28;" gives two references. `from` never passes the end,
            // where substr would throw.
            while (from <= value.size()) {
                std::size_t semi = value.find(';', from);
                Str one = trim(std::string_view(value).substr(from, semi == Str::npos ? Str::npos : semi - from));
                if (!one.empty()) {
                    item_.references.push_back({upper(one), n_});
                    any = true;
                }
                if (semi == Str::npos) break;
                from = semi + 1;
            }
            if (!any) return fail(key + " needs a scripture reference such as JOHN 3:16");
            return true;
        }
        // The line number shows that a key was given, since lines count from 1. So an empty title
        // counts as given, and its emptiness is left to the planner.
        if (key == "title" || key == "subject" || key == "floppy") {
            if (item_.title.line && key == "title") return fail("the item has a title already (line " +
                                                                 std::to_string(item_.title.line) + ")");
            if (item_.subject.line && key == "subject")
                return fail("the item has a main subject already (line " + std::to_string(item_.subject.line) +
                            "); further subjects are given with also =");
            if (item_.floppyLine && key == "floppy") return fail("floppy is given twice");
        }
        if (key == "title") {
            item_.title = {value, n_};
            return true;
        }
        if (key == "subject") {
            item_.subject = {value, n_};
            return true;
        }
        if (key == "floppy") {
            long long v = 0;
            // 0 is not accepted because the planner reads floppy 0 as none given. The line is
            // noted after the test, so a refused number may be followed by a good one.
            if (!number("floppy", value, 1, 255, v)) return false;
            item_.floppy = static_cast<int>(v);
            item_.floppyLine = n_;
            return true;
        }
        return fail("unknown item key \"" + key + "\" (title, subject, also, ref, floppy; the text follows [text])");
    }

    const std::string& file_;
    GroupSource& out_;
    SourceErrors& errors_;
    State state_ = State::BeforeGroup;
    // The line a fault is charged to: the current one, except where finish() and closeGroup()
    // point it elsewhere.
    int n_ = 0;
    SourceItem item_;
    std::vector<Str> seen_;
    std::vector<Str> refused_;  // group keys whose value was refused
    std::function<void(SourceItem&)> take_;  // items handed over as they end
    bool implicitGroup_ = false;  // the group is read without its [group] line (reported)
};

}  // namespace

// Gives "file:12:5: reason", without the column or the line where they are 0. The reason can quote
// values from the source, which are CP437 by then, so it is turned back into UTF-8.
std::string describe(const SourceError& e) {
    std::string where = e.file;
    if (e.line > 0) where += ":" + std::to_string(e.line);
    if (e.line > 0 && e.column > 0) where += ":" + std::to_string(e.column);
    return where + ": " + cp437ToUtf8(e.reason);
}

bool SourceErrors::add(SourceError e) {
    if (full()) return false;
    if (list.size() == kMaxReportedFaults) {
        list.push_back({e.file, 0, "more faults follow; the first " + std::to_string(kMaxReportedFaults) +
                                       " are shown: mend them and build again"});
        return false;
    }
    list.push_back(std::move(e));
    return true;
}

void SourceErrors::inFileOrder() {
    const auto end = full() ? list.end() - 1 : list.end();
    std::stable_sort(list.begin(), end, [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
}

// Gives the nested class a body here, so that the reader above can stay in the unnamed namespace.
// The constructors are inherited as they are.
class SourceLineReader::Reader : public lume::lumebuild::Reader {
public:
    using lume::lumebuild::Reader::Reader;
};

SourceLineReader::SourceLineReader(const std::string& file, GroupSource& out, SourceErrors& errors)
    : file_(file), errors_(errors), out_(out), before_(errors.list.size()) {
    // Cleared before the Reader is made, because its constructor writes the file name into `out`.
    out = {};
    reader_ = std::make_unique<Reader>(file, out, errors);
}

// Defined here because unique_ptr must see the whole Reader to delete it.
SourceLineReader::~SourceLineReader() = default;

bool SourceLineReader::full() const { return errors_.full(); }

void SourceLineReader::onItem(std::function<void(SourceItem&)> take) { reader_->onItem(std::move(take)); }

void SourceLineReader::line(std::string_view raw) {
    if (ended_ || errors_.full()) return;
    // A byte order mark is dropped from the first line alone. Left there, it would stand before
    // [group] and be refused as a character.
    if (n_ == 0 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    // A line that fails is reported and passed over; the reading goes on with the next.
    reader_->line(++n_, raw);
}

// Takes what follows the last LF. A second call reads nothing more and gives the verdict again.
bool SourceLineReader::last(std::string_view rest) {
    if (!ended_) {
        ended_ = true;
        if (n_ == 0 && rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
        // Line ends of CR alone (old Macintosh files) would make the whole file one line.
        if (n_ == 0 && rest.find('\r') != std::string_view::npos) {
            errors_.add({file_, 1, "the lines end in CR alone (an old Macintosh file): save the source with LF or CR LF line ends"});
            out_.groupFaulty = true;
            return false;
        }
        // After a final LF the rest is empty and is not counted as a line.
        if (!rest.empty() && !errors_.full()) reader_->line(++n_, rest);
        if (!errors_.full()) reader_->finish();
    }
    // Compared with the count at the start, so that faults already in a shared list are not held
    // against this source.
    return errors_.list.size() == before_;
}

bool readGroupSource(const std::string& file, std::string_view text, GroupSource& out, SourceErrors& errors) {
    SourceLineReader r(file, out, errors);
    std::size_t at = 0;
    // "a\nb" sends "a" to line() and leaves "b" for last(). Once the list is full the loop stops,
    // and last() is given nothing instead of the unread remainder.
    for (std::size_t nl; !r.full() && (nl = text.find('\n', at)) != std::string_view::npos; at = nl + 1) r.line(text.substr(at, nl - at));
    return r.last(r.full() ? std::string_view() : text.substr(at));
}

bool readGroupSource(const std::string& file, std::string_view text, GroupSource& out, SourceError& err) {
    SourceErrors errors;
    if (readGroupSource(file, text, out, errors)) return true;
    // The list began empty and the reading failed, so it has a first entry. That is the first
    // fault reported, which need not be the one on the lowest line.
    err = errors.list.front();
    return false;
}

}  // namespace lume::lumebuild
