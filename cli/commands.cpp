/*
 * Runs lumen's search, show, groups, keys, export, check and maintain commands on a File Group
 * held in the SharedBlock, and writes the results as text, JSON or CSV. The reading commands open
 * the group first, because the key width, the index table and the group's name they use come out
 * of the block; the index and text floppies are then opened and read through that same block. Text
 * arrives as CP437 and is turned into UTF-8 on its way out, while typed input goes the other way
 * through capitals. Results go to out and complaints to err, so output sent to a file stays
 * parseable. Check and maintain instead close the group's files and hand the block to the batch
 * programs.
 */
#include "cli/commands.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "lib/words/source_writer.h"
#include "lib/words/group_files_open.h"
#include "lib/words/group_items.h"
#include "cli/group_search.h"
#include "lib/words/word_index.h"
#include "lib/floppy_select.h"
#include "lib/group_load.h"
#include "lib/index_table.h"
#include "lib/lowlevel.h"
#include "lib/record_formats.h"
#include "lib/scripture_refs.h"
#include "lib/scripture_tables.h"
#include "lib/store/group_check.h"
#include "lib/store/group_open.h"
#include "lib/store/group_repair.h"
#include "lib/store/index_maintenance.h"
#include "lib/text_helpers.h"
#include "platform/cp437.h"
#include "platform/files/drives.h"
#include "platform/platform.h"
#include "maintain/maintenance_program.h"
#include "repair/repair_program.h"
#include "search/search_program.h"
#include "tools/lumebuild/reference_parser.h"

namespace lume::cli {
using namespace words;
namespace {

using nlohmann::json;

std::string u8(const Str& cp437) { return cp437ToUtf8(cp437); }

// A field is quoted only when it holds a comma, a quote or a line break, and quotes inside it are
// doubled: a"b becomes "a""b", while plain text comes back unchanged.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// The comma goes before each field but the first, so an empty field still keeps its column.
void csvRow(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? "," : "") << csvField(fields[i]);
    out << "\n";
}

// The conversion comes before UPS, which changes the CP437 text in place. The result has one byte
// for each character, so callers can hold its size against the group's widths.
Str capitals(const std::string& utf8) {
    Str s = utf8ToCp437(utf8);
    UPS(s);
    return s;
}

// Returns the status so that a command can print the reason and leave in one statement.
int loadFailed(const Str& why, std::ostream& err) {
    err << "lumen: " << u8(why) << "\n";
    return 3;
}

// The id is given both as text and as its two numbers, so a reader need not split it. References
// are decoded through the block, so the item's group must still be loaded. The "problem" member is
// there only when the item has one.
json itemJson(SharedBlock& b, const Item& it) {
    json refs = json::array(), alts = json::array(), lines = json::array();
    for (const Str& r : it.references) refs.push_back(u8(decodeReference(b, r)));
    for (const Str& a : it.alternates) alts.push_back(u8(a));
    for (const Str& l : it.lines) lines.push_back(u8(l));
    json j = {{"id", it.id.text()}, {"floppy", it.id.floppy}, {"record", it.id.title}, {"subject", u8(it.subject)},
              {"title", u8(it.title)}, {"alternates", alts}, {"references", refs}, {"text", lines}};
    if (!it.problem.empty()) j["problem"] = u8(it.problem);
    return j;
}

// The order must match the fields itemRow passes to csvRow; a column added here needs its value
// added there at the same place.
const std::vector<std::string> kItemColumns = {"id", "subject", "title", "alternates", "references", "text"};

// An item in one CSV row: alternates and references separated by "; ", the text lines by
// line feeds.
void itemRow(SharedBlock& b, const Item& it, std::ostream& out) {
    std::string alts, refs, text;
    for (const Str& a : it.alternates) alts += (alts.empty() ? "" : "; ") + u8(a);
    for (const Str& r : it.references) refs += (refs.empty() ? "" : "; ") + u8(decodeReference(b, r));
    for (const Str& l : it.lines) text += (text.empty() ? "" : "\n") + u8(l);
    csvRow(out, {it.id.text(), u8(it.subject), u8(it.title), alts, refs, text});
}

// The abbreviations of the groups whose reference file (XXREFR.DDF) is in the library home.
std::set<std::string> libraryGroups() {
    // Without drives, or with a home that cannot be opened, the result is empty and not an error.
    // The set gives the abbreviations sorted and without duplicates.
    std::set<std::string> abbreviations;
    const Drives* drives = platform().drives;
    if (!drives) return abbreviations;
    // With an error code given, opening an unreadable directory yields an empty range where it
    // would otherwise throw.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(drives->home(), ec)) {
        const std::string name = e.path().filename().string();
        // The fixed ending is 8 characters long, so a name of 9 to 12 leaves an abbreviation of 1
        // to 4: "XXREFR.DDF" has 10 and gives "XX". The comparison is case-sensitive.
        if (name.size() > 8 && name.size() <= 12 && name.compare(name.size() - 8, 8, "REFR.DDF") == 0)
            abbreviations.insert(name.substr(0, name.size() - 8));
    }
    return abbreviations;
}

// Nothing found in the default group, with no group named: the user is told which group was
// searched, where the library holds others.
void nothingFoundIn(const SharedBlock& b, const std::string& group, std::ostream& err) {
    // A user who named a group chose where to search and needs no hint about the others.
    if (!group.empty()) return;
    std::set<std::string> others = libraryGroups();
    others.erase(u8(b.GRABB));
    if (others.empty()) return;
    std::string list;
    // Commas part the names, except for "and" before the last: three groups read "A, B and C", two
    // read "A and B".
    for (auto it = others.begin(); it != others.end(); ++it)
        list += (it == others.begin() ? "" : std::next(it) == others.end() ? " and " : ", ") + *it;
    err << "lumen: nothing found in the default File Group " << u8(b.GRABB) << " (" << u8(TrimRight(b.GRNAM))
        << "); the library holds " << list << " too: name one with --group.\n";
}

// Two whole numbers with a point between them: an id, though perhaps of no item ("300.1").
bool numberDotNumber(const std::string& text) {
    // Only the first point splits the text, so "1.2.3" fails because its second part holds a
    // point, and "3." fails because an empty part is not a number.
    const std::size_t dot = text.find('.');
    auto digits = [](std::string_view t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string::npos && digits(std::string_view(text).substr(0, dot)) &&
           digits(std::string_view(text).substr(dot + 1));
}

// Whether an entry of the index has the item as its title. Asked only of an id that could not
// be read; an item added since the last maintenance, whose keys are pending, is not found here.
bool indexNamesItem(SharedBlock& b, const ItemId& id) {
    // IXVOL is counted from 1, and the count is capped at the table's size so that a larger IXCNT
    // cannot read past it. An INDEX floppy that does not open is passed over, so the item may
    // still be found on another.
    for (Int i = 1; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
        if (!openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]).empty()) continue;
        // Entries are read from position 3 until a read fails or a key marks the end of the
        // entries. Deleted entries are stepped over, since live ones can follow them.
        for (int pos = 3; pos <= kMaxRecordNumber && readIndexEntry(b, pos); ++pos) {
            if (endsEntries(b.YFK)) break;
            if (b.YRA[1] == kDeletedEntry) continue;
            // The byte right after the RB15 key characters holds the text floppy's number. It is
            // read as unsigned so that a number above 127 does not turn negative and miss the
            // comparison: 200 would become -56.
            const int floppy = static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]);
            if (floppy == id.floppy && b.YRA[1] == id.title) return true;
        }
    }
    return false;
}

}  // namespace

// The names must match exactly, in small letters; on false the caller's format is left as it was.
bool parseFormat(const std::string& name, Format& format) {
    if (name == "text") format = Format::Text;
    else if (name == "json") format = Format::Json;
    else if (name == "csv") format = Format::Csv;
    else return false;
    return true;
}

// Returns 0 with the reference in packed, or 2 with the reason in message. runSearch and runKeys
// both print that message and end with 2.
int parseTypedReference(SharedBlock&, const std::string& typed, Str& packed, std::string& message) {
    // The builder's parse: the system's own, with no one there to take a book it offers.
    lumebuild::ReferenceParser parser;
    if (parser.parse(capitals(typed), packed, message)) return 0;
    return 2;
}

// Checks the criteria, runs one of the two searches, reads the items whose data the index does not
// supply, then lists the hits in the search's order. Nothing is written to out until the whole
// list is built, so a refused search leaves out empty.
int runSearch(SharedBlock& b, const SearchOptions& o, std::ostream& out, std::ostream& err) {
    SearchCriteria c;
    c.subject = capitals(o.subject);
    c.word = capitals(o.word);
    c.newMode = o.newMode;
    // The group is opened before the subject is checked, because the longest subject allowed is
    // the group's own key width.
    if (Str why = openGroupForReading(b, o.group); !why.empty()) return loadFailed(why, err);
    const int K = b.RB15;
    if (static_cast<int>(c.subject.size()) > K) {
        err << "lumen: a subject holds at most " << K << " characters in the File Group " << u8(b.GRABB) << ".\n";
        return 2;
    }
    if (c.word.size() > 15) {
        err << "lumen: a text word holds at most 15 characters.\n";
        return 2;
    }
    // Criteria of blanks alone count as not given, so the test for an empty search below catches
    // them. The length limits come first: a run of blanks longer than the limit is still refused.
    if (c.subject.find_first_not_of(' ') == Str::npos) c.subject.clear();
    if (c.word.find_first_not_of(' ') == Str::npos) c.word.clear();
    if (!o.reference.empty()) {
        std::string message;
        if (parseTypedReference(b, o.reference, c.reference, message) != 0) {
            err << "lumen: " << message << "\n";
            return 2;
        }
    }
    if (c.subject.empty() && c.reference.empty() && c.word.empty()) {
        err << "lumen: give a subject, a reference or a word to search for.\n";
        return 2;
    }
    // A word alone is looked up in the word index; the search program refuses it.
    SearchResult r = c.subject.empty() && c.reference.empty() ? searchWord(b, c.word) : searchIndex(b, c);
    if (!r.problem.empty()) {
        err << "lumen: " << u8(r.problem) << "\n";
        return 2;
    }
    // Notices do not stop the search; they go to err, and the hits are still listed.
    for (const Str& n : r.notices) err << "lumen: " << u8(n) << "\n";
    json all = json::array();
    // The list is written at once: a long list is one write, not one for each line.
    std::string list;
    // An estimate that saves regrowing: the titles' text, plus for each hit 24 characters and the
    // word's length. A list that needs more still grows.
    if (o.format == Format::Text) list.reserve(r.shown.size() + r.hits.size() * (24 + c.word.size()));
    std::ostringstream rows;
    if (o.format == Format::Csv) csvRow(rows, {"id", "matched", "subject", "title"});
    // The items the list needs read, floppy by floppy (each floppy's files opened once rather
    // than at every change of floppy in the search's order), then listed in the search's order.
    // Their text lines are not shown: they are let go at once.
    std::vector<Item> read(r.hits.size());
    {
        std::vector<std::size_t> order;
        // JSON needs alternates and references as well, so it reads each hit; text and CSV read
        // only those the index did not list. The slots of read follow r.hits, so sorting order
        // leaves the listing order alone.
        for (std::size_t i = 0; i < r.hits.size(); ++i)
            if (!r.hits[i].listed || o.format == Format::Json) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return r.hits[x].id < r.hits[y].id; });
        for (std::size_t i : order) {
            const SearchHit& h = r.hits[i];
            // A floppy that does not open leaves its reason in that hit's item, and the loop goes
            // on with the rest.
            if (Str why = openTextFloppy(b, h.id.floppy, false); why.empty()) read[i] = readItem(b, h.id, h.firstAlternate);
            else read[i].problem = why;
            read[i].lines = {};
        }
    }
    std::string matched;
    Str matchedKey, matchedReference;
    for (std::size_t i = 0; i < r.hits.size(); ++i) {
        const SearchHit& h = r.hits[i];
        // Neighbouring hits often share a key or reference, so the converted text is kept until
        // either changes. The empty matched makes the first hit fill it.
        if (matched.empty() || h.key != matchedKey || h.reference != matchedReference) {
            // A hit without a key was matched by its reference, which has to be decoded before it
            // can be shown.
            matched = h.key.empty() ? u8(decodeReference(b, h.reference)) : u8(h.key);
            matchedKey = h.key;
            matchedReference = h.reference;
        }
        if (h.listed && o.format == Format::Text) {
            // Straight from the index: the subject and title are UTF-8 already.
            char number[24];
            // 24 characters are enough for any 64-bit number, whose longest form with its sign
            // takes 20, so the conversion cannot run out of room.
            list.append(number, std::to_chars(number, number + sizeof number, h.id.floppy).ptr);
            list += '.';
            list.append(number, std::to_chars(number, number + sizeof number, h.id.title).ptr);
            list += '\t';
            list += matched;
            list += '\t';
            list += r.titleOf(h);
            list += '\n';
            continue;
        }
        // Like the text rows above, these take the subject and title without u8: a second
        // conversion would garble letters outside ASCII.
        if (h.listed && o.format == Format::Csv) {
            csvRow(rows, {h.id.text(), matched, std::string(r.subjectOf(h)), std::string(r.titleOf(h))});
            continue;
        }
        // Only hits whose item was read above get here: the unlisted ones, and each hit when the
        // format is JSON.
        const Item& it = read[i];
        if (o.format == Format::Text) {
            list += h.id.text();
            list += '\t';
            list += matched;
            list += '\t';
            list += u8(it.title);
            list += '\n';
        } else if (o.format == Format::Csv) {
            csvRow(rows, {h.id.text(), matched, u8(it.subject), u8(it.title)});
        } else {
            json j = itemJson(b, it);
            // The lines were dropped after reading, so "text" would be an empty list that looks
            // like an item without text.
            j.erase("text");
            j["matched"] = matched;
            all.push_back(j);
        }
    }
    // With no hits JSON still gives an empty array and CSV its heading row, so a program reading
    // the output gets a valid document beside the status 1.
    if (o.format == Format::Json) out << all.dump(2) << "\n";
    else if (o.format == Format::Csv) out << rows.str();
    else out.write(list.data(), static_cast<std::streamsize>(list.size()));
    if (r.hits.empty()) nothingFoundIn(b, o.group, err);
    return r.hits.empty() ? 1 : 0;
}

// Tells apart three failures: text that is no id, an id that names no item, and an item the index
// names but the files do not yield. Only the last sends the user to lumen check.
int runShow(SharedBlock& b, const std::string& group, const std::string& idText, Format format, std::ostream& out,
            std::ostream& err) {
    ItemId id;
    // "abc" is refused at once with a hint on how to write an id. Two numbers that parseItemId
    // does not take go on, so that the answer can name the group once it is open.
    const bool parsed = parseItemId(idText, id);
    if (!parsed && !numberDotNumber(idText)) {
        err << "lumen: " << idText << " is no item: write it as the search lists it, FLOPPY.RECORD (\"1.2\").\n";
        return 2;
    }
    if (Str why = openGroupForReading(b, group); !why.empty()) return loadFailed(why, err);
    // An id that names no item is said so in the user's words; only an item the index names
    // that cannot be read is a fault of the group's files.
    auto noItem = [&] {
        err << "lumen: There is no item " << idText << " in " << u8(b.GRABB) << ".\n";
        return 2;
    };
    if (!parsed) return noItem();
    Item it;
    Str why = openTextFloppy(b, id.floppy, false);
    if (why.empty()) it = readItem(b, id, 0);
    // An item counts as unread when its floppy did not open, or when it has a problem and neither
    // title nor subject. One with a problem but a title is shown, with the problem after it.
    const bool unread = !why.empty() || (it.title.empty() && it.subject.empty() && !it.problem.empty());
    // The index is scanned only for an unread item, as the scan may go through each INDEX floppy
    // of the group.
    if (unread && !indexNamesItem(b, id)) return noItem();
    if (!why.empty()) {
        err << "lumen: " << u8(why) << "\n";
        err << "lumen: the index names the item " << id.text() << "; run lumen check.\n";
        return 2;
    }
    if (unread) {
        err << "lumen: " << u8(it.problem) << "\n";
        err << "lumen: the index names the item " << id.text() << "; run lumen check.\n";
        return 1;
    }
    if (format == Format::Json) {
        out << itemJson(b, it).dump(2) << "\n";
    } else if (format == Format::Csv) {
        csvRow(out, kItemColumns);
        itemRow(b, it, out);
    } else {
        out << "Subject: " << u8(it.subject) << "\n";
        for (const Str& a : it.alternates) out << "Also:    " << u8(a) << "\n";
        for (const Str& r : it.references) out << "Ref:     " << u8(decodeReference(b, r)) << "\n";
        out << "Title:   " << u8(it.title) << "\n\n";
        for (const Str& l : it.lines) out << u8(l) << "\n";
    }
    // The item has been shown as far as it was read, so its problem is a remark on err and the
    // status stays 0.
    if (!it.problem.empty()) err << "lumen: " << u8(it.problem) << "\n";
    return 0;
}

// Loads the library's groups one after another into the same block and counts what their indexes
// name. The status is 0 as soon as one group could be opened, and 1 when none could.
int runGroups(SharedBlock& b, Format format, std::ostream& out, std::ostream& err) {
    if (!platform().drives) return loadFailed("No library home.", err);
    const std::set<std::string> abbreviations = libraryGroups();
    json all = json::array();
    if (format == Format::Csv) csvRow(out, {"group", "name", "items", "entries", "text_floppies", "index_floppies"});
    int status = 1;
    for (const std::string& abb : abbreviations) {
        // A group that does not open is reported and left out; the others are still listed.
        if (Str why = openGroupForReading(b, abb); !why.empty()) {
            err << "lumen: " << u8(why) << "\n";
            continue;
        }
        // Every entry of every INDEX floppy, and the whole items they name.
        std::set<ItemId> items;
        std::set<int> floppies;
        long entries = 0;
        for (Int i = 1; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
            if (Str why = openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]); !why.empty()) {
                err << "lumen: " << u8(why) << "\n";
                continue;
            }
            for (int pos = 3; pos <= kMaxRecordNumber && readIndexEntry(b, pos); ++pos) {
                if (endsEntries(b.YFK)) break;
                if (b.YRA[1] == kDeletedEntry) continue;
                // Entries count index lines while the sets count what they name: entries for 1.2,
                // 1.2 and 3.5 make 3 entries, 2 items and 2 text floppies.
                ++entries;
                const int floppy = static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]);
                items.insert({floppy, b.YRA[1]});
                floppies.insert(floppy);
            }
        }
        status = 0;
        const std::string name = u8(TrimRight(b.GRNAM));
        if (format == Format::Text) {
            out << abb << "\t" << name << "\t" << items.size() << " items\t" << entries << " index entries\n";
        } else if (format == Format::Csv) {
            // The last column is the number of INDEX floppies the group's table states, not the
            // number opened here.
            csvRow(out, {abb, name, std::to_string(items.size()), std::to_string(entries), std::to_string(floppies.size()),
                         std::to_string(b.IXCNT)});
        } else {
            all.push_back({{"group", abb}, {"name", name}, {"items", items.size()}, {"entries", entries},
                           {"text_floppies", floppies.size()}, {"index_floppies", b.IXCNT}});
        }
        // The files are closed before the next turn loads another group into the block.
        closeGroupFiles(b);
    }
    if (format == Format::Json) out << all.dump(2) << "\n";
    return status;
}

// Finds the starting place in the index, walks on from there across the INDEX floppies, and folds
// neighbouring entries of the same text into one line with a count.
int runKeys(SharedBlock& b, const KeysOptions& o, std::ostream& out, std::ostream& err) {
    if (Str why = openGroupForReading(b, o.group); !why.empty()) return loadFailed(why, err);
    const int K = b.RB15;
    Str start;
    int position = 0;
    if (!o.references) {
        // The start is padded to the key width, the form in which findKey is given a subject.
        start = PadRight(o.start.empty() ? Str("1") : capitals(o.start), K);
    } else {
        Str packed = "\x82";  // Genesis when there is nothing to start from
        if (!o.start.empty()) {
            std::string message;
            if (parseTypedReference(b, o.start, packed, message) != 0) {
                err << "lumen: " << message << "\n";
                return 2;
            }
        }
        start = packed;
    }
    // The INDEX floppy of the start and the ones after it in the table.
    Int floppy = 0, next = 0;
    Str low, high;
    // Besides the floppy that holds the start, this gives next, the place in IXVOL where the walk
    // goes on when that floppy's entries run out.
    selectIndexFloppy(b, PadRight(start, K), floppy, low, high, next);
    if (Str why = openIndexFloppy(b, floppy); !why.empty()) {
        err << "lumen: " << u8(why) << "\n";
        return 2;
    }
    position = ktx250::findKey(b, o.references ? ktx250::referenceStartKey(start, K) : start);
    if (b.Y4 != 0) ++position;
    std::vector<std::pair<Str, long>> shown;
    for (;;) {
        if (!readIndexEntry(b, position)) break;
        const Str key = b.YFK;
        ++position;
        // An empty key, or one starting with byte 200 or 0, ends this floppy's entries. The walk
        // goes on at position 3 of the next floppy in the table, or stops when the table has no
        // more. This test must stay before the one for references: 200 is also above 127, so a
        // subject list would otherwise stop at the end of its first floppy.
        if (key.empty() || static_cast<unsigned char>(key[0]) == 200 || key[0] == '\0') {
            if (next < 1 || next > std::min<Int>(b.IXCNT, kIndexTableSize)) break;
            // A floppy that does not open ends the walk, but the keys gathered so far are still
            // printed.
            if (Str why = openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(next)]); !why.empty()) {
                err << "lumen: " << u8(why) << "\n";
                break;
            }
            ++next;
            position = 3;
            continue;
        }
        // Keys of packed references start with a byte above 127 (the default start above is \x82,
        // or 130), so the first one ends a list of subjects.
        if (!o.references && static_cast<unsigned char>(key[0]) > 127) break;
        const Str text = ktx250::pickEntryText(b, key, K);
        // Only neighbours are compared, which relies on equal keys standing together: GRACE,
        // GRACE, HOPE gives GRACE 2 and HOPE 1.
        if (!shown.empty() && shown.back().first == text) {
            ++shown.back().second;
            continue;
        }
        // The limit is tested only when a new key turns up, so the last key listed gets its full
        // count: with a count of 1, both GRACE entries are counted and HOPE ends the walk. A count
        // of 0 sets no limit.
        if (o.count > 0 && static_cast<long>(shown.size()) == o.count) break;
        shown.emplace_back(text, 1);
    }
    json all = json::array();
    if (o.format == Format::Csv) csvRow(out, {"key", "entries"});
    for (const auto& [text, n] : shown) {
        if (o.format == Format::Text) out << u8(text) << "\t" << n << "\n";
        else if (o.format == Format::Csv) csvRow(out, {u8(text), std::to_string(n)});
        else all.push_back({{"key", u8(text)}, {"entries", n}});
    }
    if (o.format == Format::Json) out << all.dump(2) << "\n";
    if (shown.empty()) nothingFoundIn(b, o.group, err);
    return shown.empty() ? 1 : 0;
}

// Reads the items into memory first and then writes them in the format asked for. A notice from
// the reading means the group is incomplete: that stops the source format, while JSON and CSV are
// still written and the status 2 tells of the gap.
int runExport(SharedBlock& b, const std::string& group, ExportFormat format, std::ostream& out, std::ostream& err) {
    if (Str why = openGroupForReading(b, group); !why.empty()) return loadFailed(why, err);
    std::vector<Str> notices;
    const std::vector<Item> items = groupItems(b, notices);
    for (const Str& n : notices) err << "lumen: " << u8(n) << "\n";
    if (format == ExportFormat::Source) {
        // Only a group read whole gives the builder the same group back.
        if (!notices.empty()) {
            err << "lumen: the File Group " << u8(b.GRABB) << " was not read whole; run lumen check.\n";
            return 2;
        }
        // The writer can refuse a group it cannot express in the source format; its reason goes to
        // err.
        if (Str why = words::writeGroupSource(b, items, out); !why.empty()) {
            err << "lumen: " << u8(why) << "\n";
            return 2;
        }
    } else if (format == ExportFormat::Json) {
        json all = json::array();
        for (const Item& it : items) all.push_back(itemJson(b, it));
        out << json{{"group", u8(b.GRABB)}, {"name", u8(TrimRight(b.GRNAM))}, {"items", all}}.dump(2) << "\n";
    } else {
        csvRow(out, kItemColumns);
        for (const Item& it : items) itemRow(b, it, out);
    }
    return notices.empty() ? 0 : 2;
}

// Closes the files this block holds before the check program takes it over, and refuses a bad
// group name with 3 before that program starts. Its lines are collected and printed once it has
// ended; its status is passed on unchanged.
int runCheck(SharedBlock& b, const std::string& group, bool repair, std::ostream& out, std::ostream& err) {
    closeGroupFiles(b);
    if (Str why = groupNameProblem(group); !why.empty()) return loadFailed(why, err);
    std::vector<std::string> lines;
    const int status = ktx160::runBatch(b, repair, group, lines);
    for (const std::string& l : lines) out << u8(l) << "\n";
    return status;
}

int runMaintain(SharedBlock& b, const std::string& group, std::ostream& out, std::ostream& err) {
    closeGroupFiles(b);
    if (Str why = groupNameProblem(group); !why.empty()) return loadFailed(why, err);
    std::vector<std::string> lines;
    const int status = ktx110::runBatch(b, group, lines);
    // The report is a result when the maintenance succeeds and an error message when it does not,
    // so the status picks the stream.
    for (const std::string& l : lines) (status == 0 ? out : err) << u8(l) << "\n";
    return status;
}

}  // namespace lume::cli
