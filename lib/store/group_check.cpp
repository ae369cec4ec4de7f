#include "lib/store/group_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>

#include "lib/file_params.h"
#include "lib/group_files.h"
#include "lib/index_table.h"
#include "lib/messages.h"
#include "lib/store/group_place.h"
#include "lib/store/transaction.h"
#include "lib/store/index_maintenance_files.h"
#include "lib/text_helpers.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/files/numbers.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

using maintenance::GroupFile;
using maintenance::groupFileName;

constexpr int kMaxTextFloppy = 255;
constexpr long kDisplayBytes = static_cast<long>(kDisplayRecords) * kDisplayRecordLength;

Str num(long long v) { return std::to_string(v); }

// A key as the report shows it: a subject in its letters, a reference as such.
Str keyWords(const Str& keyText) {
    if (!keyText.empty() && static_cast<unsigned char>(keyText[0]) >= 128) return "a scripture reference";
    Str shown;
    for (char c : TrimRight(keyText)) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return "\"" + shown + "\"";
}

// An index entry found in a file, with where it stands; its key (K characters of key text
// and the TEXT floppy byte, as an index record holds them) lies in the file's bytes, which the
// check keeps.
struct FoundEntry {
    std::uint32_t file = 0;  // of Check::fileNames_
    long record = 0;
    std::string_view key;
    Int title = 0, alternates = 0, extension = 0, textFloppy = 0;
};

// The entry of an index record laid out as `layout` (an index or a pending-changes index).
FoundEntry foundEntry(const IndexLayout& layout, std::string_view record) {
    FoundEntry e;
    e.title = int16FromBytes(record.substr(static_cast<std::size_t>(layout.pointer1), 2));
    e.alternates = int16FromBytes(record.substr(static_cast<std::size_t>(layout.pointer2), 2));
    e.extension = int16FromBytes(record.substr(static_cast<std::size_t>(layout.pointer3), 2));
    e.key = record.substr(static_cast<std::size_t>(layout.keyText), static_cast<std::size_t>(layout.textFloppy - layout.keyText + 1));
    e.textFloppy = static_cast<Int>(static_cast<unsigned char>(e.key.back()));
    return e;
}

class Check {
public:
    explicit Check(SharedBlock& b) : b_(b) {}

    GroupCheck go() {
        journal();
        unreadLinks();
        if (!lengths() || !configuration()) return std::move(c_);
        displaySettings();
        table();
        indexFiles();
        pendingFiles();
        textFloppies();
        match();
        return std::move(c_);
    }

private:
    void problem(const Str& file, long record, const Str& what) { c_.problems.push_back({file, record, what}); }
    void checked(const Str& line) { c_.checked.push_back(line); }

    // A group file read whole, records of `length` bytes. A link is named (never read through:
    // the repair would write through it), and so is a file larger than its records can make;
    // either keeps the repair from starting.
    bool read(const Str& drive, const Str& name, int length, Str& full, std::string& bytes) {
        bool there = false;
        full = groupFileName(b_, drive, name, there);
        if (!there || !platform().drives) return false;
        const ResolvedName where = platform().drives->resolve(full);
        if (where.result != FileResult::Ok) return false;
        const FileResult r = readWholeFile(where.path, bytes, maxRecordFileBytes(length));
        if (r == FileResult::IsLink) {
            linkFound(full);
        } else if (r == FileResult::TooLarge && unusable_.insert(full).second) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(where.path, ec);
            problem(full, 0, "it holds " + num(static_cast<long long>(size)) + " bytes; a file of " + num(kMaxRecordNumber) +
                                 " records of " + num(length) + " bytes holds at most " + num(maxRecordFileBytes(length)) + ".");
            c_.cannotRepair = "A file of the group is larger than its records can make. Move each file named so above out of "
                              "the group's folder, then run the repair again.";
        }
        return r == FileResult::Ok;
    }
    void linkFound(const Str& full) {
        if (!unusable_.insert(full).second) return;
        problem(full, 0, "it is a link: the File Group's files must be files of its own folder, and nothing is read or "
                         "written through it.");
        c_.cannotRepair = "A file of the group is a link. Replace each link named above by a copy of the file it names, "
                          "then run the repair again.";
    }
    // The group's files this check does not read whole: the parameter file (read as the group
    // was loaded) and the lock file.
    void unreadLinks() {
        for (const char* name : {"XRFILE", "XRLOCK.LCK"}) {
            bool there = false;
            const Str full = groupFileName(b_, "", name, there);
            if (namesLink(full)) linkFound(full);
        }
    }
    // Whether a group file may be on the drive: a name that no entry of the drive's folder
    // reads as, whatever the case of its letters, is not there and needs no look of its own
    // (a group uses a few of the 255 TEXT floppy numbers). True when the folder cannot be
    // listed: the file is then looked for as any other.
    bool mayBeThere(const Str& drive, const Str& name) {
        const Drives* drives = platform().drives;
        if (!drives || drive.size() != 2 || drive[1] != ':' || !std::isalpha(static_cast<unsigned char>(drive[0]))) return true;
        const std::filesystem::path dir = drives->directory(static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0]))));
        if (dir.empty()) return true;
        auto it = listings_.find(dir.string());
        if (it == listings_.end()) {
            FolderListing l;
            std::error_code ec;
            for (std::filesystem::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec))
                l.names.insert(foldedName(d->path().filename().string()));
            l.listed = !ec;
            it = listings_.emplace(dir.string(), std::move(l)).first;
        }
        if (!it->second.listed) return true;
        Str mapped = name;
        X10000(b_, mapped);
        return it->second.names.count(foldedName(mapped)) != 0;
    }
    static Str foldedName(Str s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    }
    struct FolderListing {
        bool listed = false;
        std::set<Str> names;  // letters a..z as capitals
    };
    std::map<std::string, FolderListing> listings_;

    // Whether the file was named above as a link or as too large (it is there, but not read).
    bool unusable(const Str& full) const { return unusable_.count(full) != 0; }

    // ---------------------------------------------------------------- group files

    void journal() {
        const GroupPlace place = groupPlace(b_);
        const JournalLook look = lookAtJournal(place);
        c_.journal = look.present;
        const Str name = place.journal.filename().string();
        if (look.damaged)
            problem(name, 0,
                    "a save was cut off and its rollback journal is damaged: the save cannot be rolled back. The repair "
                    "keeps the journal in its backup and mends the files as they stand.");
        else if (!look.untrusted.empty())
            problem(name, 0,
                    "a save was cut off and its rollback journal cannot be trusted: " + look.untrusted +
                        ". The repair keeps the journal in its backup and mends the files as they stand.");
        else if (!look.problem.empty())
            problem(name, 0, "a save was cut off and its rollback journal cannot be looked at: " + look.problem + ".");
        else if (c_.journal)
            problem(name, 0, "a save was cut off: its rollback journal is still there. The repair rolls the save back.");
        checked(Str("Rollback journal: ") + (look.damaged              ? "damaged."
                                             : !look.untrusted.empty() ? "cannot be trusted (" + look.untrusted + ")."
                                             : c_.journal              ? "left by a cut-off save."
                                                                       : "none."));
    }

    // The record lengths of the parameter file, against those the widths make.
    bool lengths() {
        w_ = recordWidths(b_);
        if (Str why = widthsProblem(w_); !why.empty()) {
            problem(groupName("XRREFR.DDF"), 1, "the group configuration cannot be used: " + why);
            c_.cannotRepair = "The group configuration cannot be used; restore it from a copy or build the group again.";
            return false;
        }
        struct Wanted {
            const char* name;
            int length;
            int* into;
        } wanted[] = {{"XRCDKY.DDF", indexFloppyRecordLength(w_.K), &tableLength_},
                      {"XRVDEO.DDF", kDisplayRecordLength, nullptr},
                      {"XRKEYS.IX1", indexRecordLength(w_.K), &indexLength_},
                      {"XRKEYS.TMP", pendingRecordLength(w_.K), &pendingLength_},
                      {"XRTEXT.DDF", textRecordLength(w_), &textLength_},
                      {"XRKEXT.DDF", keyExtRecordLength(w_.X), &extLength_}};
        const Str parameterFile = groupName("XRFILE");
        if (b_.XP == 0 && !fileParameterProblem().empty() && !unusable(parameterFile))
            problem(parameterFile, 0, "it cannot be read (" + fileParameterProblem() + ").");
        for (const Wanted& n : wanted) {
            int length = 0;
            bool found = false;
            for (int i = 1; i <= std::min<int>(b_.XP, 20) && !found; ++i)
                if (b_.XPNAME[static_cast<std::size_t>(i)].find(n.name) != Str::npos) {
                    found = true;
                    length = b_.XPLEN[static_cast<std::size_t>(i)];
                }
            if (!found) {
                problem(parameterFile, 0, Str("it has no entry for ") + n.name + ".");
                c_.parameterFile = true;
                length = n.length;
            } else if (length != n.length) {
                problem(parameterFile, 0, Str("it gives ") + n.name + " records of " + num(length) + " bytes; the group's widths make " +
                                              num(n.length) + ".");
                c_.cannotRepair = "The parameter file and the group configuration disagree on a record length; restore them from a copy.";
                length = n.length;
            }
            if (n.into) *n.into = length;
        }
        checked("Parameter file " + parameterFile + ": " + Counted(b_.XP, "entry", "entries") + ".");
        return true;
    }

    Str groupName(const Str& name) {
        Str n = name;
        X10000(b_, n);
        return n;
    }

    bool configuration() {
        Str full;
        std::string bytes;
        if (!read("", "XRREFR.DDF", kConfigRecordLength, full, bytes) || bytes.size() < 2u * kConfigRecordLength) {
            if (!unusable(full)) {
                problem(full, 2, "the group reference file holds no drive map.");
                c_.cannotRepair = "The group reference file is damaged; restore it from a copy or build the group again.";
            }
            return false;
        }
        checked("Group configuration " + full + ": keys of " + num(w_.K) + ", text of " + num(w_.W) + ", extensions of " +
                num(w_.X) + " characters.");
        return true;
    }

    void displaySettings() {
        Str full;
        std::string bytes;
        if (!read("", "XRVDEO.DDF", kDisplayRecordLength, full, bytes)) {
            if (unusable(full)) return;
            problem(full, 0, "the display settings file is missing.");
            c_.displaySettings = true;
        } else if (static_cast<long>(bytes.size()) < kDisplayBytes) {
            problem(full, 0, "the display settings file holds " + Counted(static_cast<long long>(bytes.size()), "byte", "bytes") +
                                 " of " + num(kDisplayBytes) + ".");
            c_.displaySettings = true;
        }
        checked("Display settings " + full + ".");
    }

    // ---------------------------------------------------------------- index

    void table() {
        std::string bytes;
        if (!read("", "XRCDKY.DDF", tableLength_, tableName_, bytes)) {
            if (!unusable(tableName_)) problem(tableName_, 0, "the index floppy table is missing.");
            unreadableIndex_ = true;
            return;
        }
        const auto L = static_cast<std::size_t>(tableLength_);
        if (bytes.size() % L != 0) problem(tableName_, 0, "the file ends in part of a record: it was cut off.");
        const long held = static_cast<long>(bytes.size() / L);
        if (held < 1) {
            problem(tableName_, 1, "the file holds no header.");
            unreadableIndex_ = true;
            return;
        }
        Int next = 0, hdr = 0;
        unpackIndexHeader(bytes.substr(0, L), next, hdr);
        const long count = next - 2;
        if (count < 1 || count > kIndexTableSize || count > held - 1) {
            problem(tableName_, 1, "its header counts " + Counted(count, "INDEX floppy", "INDEX floppies") + "; the file holds " + num(held - 1) + ".");
            unreadableIndex_ = true;
            return;
        }
        std::set<int> volumes;
        for (long i = 1; i <= count; ++i) {
            IndexFloppyEntry e = unpackIndexEntry(bytes.substr(static_cast<std::size_t>(i) * L, L), w_.K);
            if (e.volume < 1 || e.volume > 255 || !volumes.insert(e.volume).second) {
                problem(tableName_, i + 1, "the entry names INDEX floppy " + num(e.volume) + ".");
                floppies_.clear();
                unreadableIndex_ = true;
                return;
            }
            floppies_.push_back({i + 1, e});
        }
        std::stable_sort(floppies_.begin(), floppies_.end(),
                         [](const TableEntry& a, const TableEntry& z) { return a.entry.low < z.entry.low; });
        checked("Index floppy table " + tableName_ + ": " + Counted(count, "INDEX floppy", "INDEX floppies") + ".");
    }

    void indexFiles() {
        const IndexLayout layout = indexLayout(w_.K);
        const auto K = static_cast<std::size_t>(w_.K);
        Str previousHigh;
        int previousVolume = 0;
        for (const TableEntry& t : floppies_) {
            GroupFile f;
            f.length = indexLength_;
            if (!read(b_.IXDR, "XRKEYS." + PadZero(t.entry.volume, 3), f.length, f.name, f.bytes)) {
                if (!unusable(f.name)) problem(f.name, 0, "the index of INDEX floppy " + num(t.entry.volume) + " is missing.");
                unreadableIndex_ = true;
                continue;
            }
            if (f.bytes.size() % static_cast<std::size_t>(f.length) != 0) {
                problem(f.name, 0, "the file ends in part of a record: it was cut off.");
                f.bytes.resize(f.bytes.size() / static_cast<std::size_t>(f.length) * static_cast<std::size_t>(f.length));
            }
            long long sentinel = 0;
            if (Str bad = maintenance::sortedKeysProblem(f.name, f.bytes, f.length, layout, sentinel); !bad.empty()) {
                problem(f.name, 0, bad.substr(bad.find(f.name) == 0 ? f.name.size() + 1 : 0));
                unreadableIndex_ = true;
                continue;
            }
            const long last = static_cast<long>(sentinel);
            const std::string_view bytes = keep(f);
            entries_.reserve(entries_.size() + static_cast<std::size_t>(last - 3));
            for (long i = 3; i < last; ++i) entries_.push_back(entryAt(layout, bytes, i, f.length));
            if (t.entry.count1 != last)
                problem(tableName_, t.record, "INDEX floppy " + num(t.entry.volume) + " is counted at " +
                                                  Counted(t.entry.count1, "record", "records") + "; its index holds " + num(last) + ".");
            if (last > 3) {
                const Str low(entries_[entries_.size() - static_cast<std::size_t>(last - 3)].key.substr(0, K));
                const Str high(entries_.back().key.substr(0, K));
                if (PadRight(t.entry.low, w_.K) != low || PadRight(t.entry.high, w_.K) != high)
                    problem(tableName_, t.record, "the lowest and highest keys of INDEX floppy " + num(t.entry.volume) +
                                                      " are not those of its index.");
                if (previousVolume != 0 && low < previousHigh)
                    problem(f.name, 3, "its keys begin below the highest key of INDEX floppy " + num(previousVolume) + ".");
                previousHigh = high;
                previousVolume = t.entry.volume;
            }
            checked("INDEX floppy " + num(t.entry.volume) + " (" + f.name + "): " + num(last - 3) + " entries.");
        }
    }

    // The pending-changes indexes of every drive the group's TEXT floppies are on.
    void pendingFiles() {
        std::set<char> letters;
        for (char c : b_.GRDR + b_.TXDR.substr(0, 1))
            if (std::isalpha(static_cast<unsigned char>(c))) letters.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        const IndexLayout layout = pendingIndexLayout(w_.K);
        std::vector<std::filesystem::path> seen;
        for (char letter : letters) {
            GroupFile f;
            f.length = pendingLength_;
            if (!read(Str(1, letter) + ":", "XRKEYS.TMP", f.length, f.name, f.bytes)) continue;
            const ResolvedName where = platform().drives->resolve(f.name);
            std::error_code ec;
            if (std::any_of(seen.begin(), seen.end(), [&](const std::filesystem::path& p) { return std::filesystem::equivalent(p, where.path, ec); }))
                continue;
            seen.push_back(where.path);
            if (f.bytes.size() % static_cast<std::size_t>(f.length) != 0) {
                problem(f.name, 0, "the file ends in part of a record: it was cut off.");
                f.bytes.resize(f.bytes.size() / static_cast<std::size_t>(f.length) * static_cast<std::size_t>(f.length));
            }
            long long last = 0;
            if (Str bad = maintenance::sortedKeysProblem(f.name, f.bytes, f.length, layout, last); !bad.empty()) {
                problem(f.name, 0, bad.substr(bad.find(f.name) == 0 ? f.name.size() + 1 : 0));
                continue;
            }
            const std::string_view bytes = keep(f);
            for (long i = 3; i < last; ++i) entries_.push_back(entryAt(layout, bytes, i, f.length));
            checked("Pending changes " + f.name + ": " + Counted(last - 3, "entry", "entries") + ".");
        }
    }

    // ---------------------------------------------------------------- text floppies

    void textFloppies() {
        // The entries of each TEXT floppy, in the order of the files: the index, then the
        // pending changes.
        onFloppy_.assign(kMaxTextFloppy + 1, {});
        for (std::size_t i = 0; i < entries_.size(); ++i) onFloppy_[static_cast<std::size_t>(entries_[i].textFloppy)].push_back(static_cast<std::uint32_t>(i));
        for (int n = 1; n <= kMaxTextFloppy; ++n) {
            const std::vector<std::uint32_t>& entries = onFloppy_[static_cast<std::size_t>(n)];
            TextFloppyInput& in = input_;
            in.titlesNamed.clear();
            in.extNamed.clear();
            for (std::uint32_t i : entries) {
                const FoundEntry& e = entries_[i];
                if (e.title >= 2) in.titlesNamed.push_back(e.title);
                if (e.extension != 0) in.extNamed.push_back(e.extension);
            }
            const Str drive = textFloppyDrive(b_, n);
            if (in.titlesNamed.empty() && !mayBeThere(drive, "XRTEXT." + PadZero(n, 3))) continue;
            if (!read(drive, "XRTEXT." + PadZero(n, 3), textLength_, in.textName, in.text)) {
                if (unusable(in.textName)) unusableFloppies_.insert(n);
                else if (!in.titlesNamed.empty())
                    problem(in.textName, 0, "the text file of TEXT floppy " + num(n) + ", which the index names, is missing.");
                continue;
            }
            in.extThere = read(drive, "XRKEXT." + PadZero(n, 3), extLength_, in.extName, in.ext);
            if (!in.extThere) in.ext.clear();
            if (unusable(in.extName)) {
                unusableFloppies_.insert(n);
                continue;
            }
            in.w = w_;
            in.floppy = n;
            in.textLength = textLength_;
            in.extLength = extLength_;
            in.indexLength = indexLength_;
            TextFloppyScan s = scanTextFloppy(in);
            c_.problems.insert(c_.problems.end(), s.problems.begin(), s.problems.end());
            checked("TEXT floppy " + num(n) + " (" + s.textName + "): " + Counted(static_cast<long long>(s.items.size()), "item", "items") +
                    ", " + Counted(s.records, "record", "records") + ", " + num(s.freeRecords) + " free.");
            c_.items += static_cast<long>(s.items.size());
            matchFloppy(s);
            c_.floppies.push_back(std::move(s));
        }
    }

    // Every entry of the floppy names a whole item holding its key; every key of every item
    // of the floppy has its entry. An entry is found among the keys of the item its title
    // record begins, held in the order of their key text and continuation.
    void matchFloppy(const TextFloppyScan& s) {
        std::vector<std::uint32_t>& entries = onFloppy_[static_cast<std::size_t>(s.floppy)];
        std::vector<std::uint32_t> itemAt(static_cast<std::size_t>(std::max(s.records, 0L)) + 3, 0);
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            const auto title = static_cast<std::size_t>(s.items[i].title);
            if (title < itemAt.size()) itemAt[title] = static_cast<std::uint32_t>(i + 1);
        }
        // Equal keys of an item (two long subjects may share their key text and continuation)
        // are one key: the first of them stands.
        const auto before = [](std::string_view a, Int x, std::string_view z, Int y) { return a < z || (a == z && x < y); };
        const auto less = [&](std::uint32_t a, std::uint32_t z) {
            return before(s.key(a), s.keyExtension[a], s.key(z), s.keyExtension[z]) ||
                   (!before(s.key(z), s.keyExtension[z], s.key(a), s.keyExtension[a]) && a < z);
        };
        const auto same = [&s](std::uint32_t a, std::uint32_t z) { return s.key(a) == s.key(z) && s.keyExtension[a] == s.keyExtension[z]; };
        std::vector<std::uint32_t> order(s.keyExtension.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
        for (const ScannedItem& it : s.items) std::sort(order.begin() + it.firstKey, order.begin() + it.firstKey + it.keyCount, less);
        std::vector<char> found(order.size(), 0);
        const auto K = static_cast<std::size_t>(w_.K);
        for (std::uint32_t i : entries) {
            const FoundEntry& e = entries_[i];
            if (e.title == kDeletedEntry) continue;
            // Made only for a line of the report: most entries need none.
            const auto keyText = [&] { return Str(e.key.substr(0, K)); };
            const Str& file = fileNames_[e.file];
            const ScannedItem* item = e.title >= 0 && static_cast<std::size_t>(e.title) < itemAt.size() && itemAt[static_cast<std::size_t>(e.title)]
                                          ? &s.items[itemAt[static_cast<std::size_t>(e.title)] - 1]
                                          : nullptr;
            std::size_t at = order.size();
            if (item) {
                const auto first = order.begin() + item->firstKey, end = first + item->keyCount;
                const auto p = std::partition_point(first, end, [&](std::uint32_t k) { return before(s.key(k), s.keyExtension[k], e.key, e.extension); });
                if (p != end && s.key(*p) == e.key && s.keyExtension[*p] == e.extension) at = *p;
            }
            if (at == order.size()) {
                entryProblem(i, file, e.record, "the entry for " + keyWords(keyText()) + " names title record " + num(e.title) +
                                                     " of TEXT floppy " + num(e.textFloppy) + " (continued in key-extension record " + num(e.extension) +
                                                     "), which is no whole item holding that key.");
                continue;
            }
            if (found[at]) {
                entryProblem(i, file, e.record, "the entry for " + keyWords(keyText()) + " of title record " + num(e.title) + " is there twice.");
                continue;
            }
            found[at] = 1;
            if (e.alternates != item->firstAlternate)
                entryProblem(i, file, e.record, "the entry for " + keyWords(keyText()) + " names record " + num(e.alternates) +
                                                     " as the item's first alternate subject; it is " + num(item->firstAlternate) + ".");
        }
        for (const ScannedItem& it : s.items)
            for (std::uint32_t p = it.firstKey; p < it.firstKey + it.keyCount; ++p) {
                const std::uint32_t k = order[p];
                if (found[k] || (p > it.firstKey && same(order[p - 1], k))) continue;
                ++missing_;
                // With an index that could not be read, every key it held is missing: one line says so.
                if (unreadableIndex_) continue;
                missingKeys_.push_back({Str(s.key(k)), it.title, s.keyExtension[k],
                                        {s.textName, it.title, "the item \"" + it.titleText + "\" has no index entry for " + keyWords(Str(s.key(k).substr(0, K))) + "."}});
            }
        entries.clear();
        entries.shrink_to_fit();
    }

    // What the match found, after every floppy: the entries no floppy read could hold, then
    // every problem of an entry in the order of the files, then the keys missing from the
    // index in the order of the keys, then of the title records and continuations.
    void match() {
        for (std::size_t n = 0; n < onFloppy_.size(); ++n) {
            // A floppy named above as unusable: its items were not read, so its entries cannot be matched.
            if (unusableFloppies_.count(static_cast<int>(n))) continue;
            for (std::uint32_t i : onFloppy_[n]) {
                const FoundEntry& e = entries_[i];
                if (e.title == kDeletedEntry) continue;
                entryProblem(i, fileNames_[e.file], e.record,
                             "the entry for " + keyWords(Str(e.key.substr(0, static_cast<std::size_t>(w_.K)))) + " names title record " +
                                 num(e.title) + " of TEXT floppy " + num(e.textFloppy) + " (continued in key-extension record " +
                                 num(e.extension) + "), which is no whole item holding that key.");
            }
        }
        for (const FoundEntry& e : entries_)
            if (e.title != kDeletedEntry) ++c_.entries;
        std::stable_sort(entryProblems_.begin(), entryProblems_.end(),
                         [](const EntryProblem& a, const EntryProblem& z) { return a.entry < z.entry; });
        for (EntryProblem& p : entryProblems_) c_.problems.push_back(std::move(p.problem));
        if (unreadableIndex_ && missing_ > 0) {
            problem(tableName_, 0, missing_ == 1 ? Str("1 subject or reference of a whole item is in no index that can be read.")
                                                 : num(missing_) + " subjects and references of whole items are in no index that can be read.");
        }
        std::sort(missingKeys_.begin(), missingKeys_.end(), [](const MissingKey& a, const MissingKey& z) {
            return std::tie(a.key, a.title, a.extension) < std::tie(z.key, z.title, z.extension);
        });
        for (MissingKey& m : missingKeys_) c_.problems.push_back(std::move(m.problem));
        checked("Items: " + num(c_.items) + " whole, with " + Counted(c_.entries, "index entry", "index entries") + " in use.");
    }

    void entryProblem(std::uint32_t entry, const Str& file, long record, Str what) {
        entryProblems_.push_back({entry, {file, record, std::move(what)}});
    }

    // The file's bytes kept for the entries that point into them, and its name for theirs.
    std::string_view keep(GroupFile& f) {
        kept_.push_back(std::make_unique<std::string>(std::move(f.bytes)));
        fileNames_.push_back(f.name);
        return *kept_.back();
    }
    FoundEntry entryAt(const IndexLayout& layout, std::string_view bytes, long record, int length) {
        const auto L = static_cast<std::size_t>(length);
        FoundEntry e = foundEntry(layout, bytes.substr(static_cast<std::size_t>(record - 1) * L, L));
        e.file = static_cast<std::uint32_t>(fileNames_.size() - 1);
        e.record = record;
        return e;
    }

    struct TableEntry {
        long record = 0;
        IndexFloppyEntry entry;
    };

    SharedBlock& b_;
    GroupCheck c_;
    RecordWidths w_;
    int tableLength_ = 0, indexLength_ = 0, pendingLength_ = 0, textLength_ = 0, extLength_ = 0;
    Str tableName_;
    std::vector<TableEntry> floppies_;
    std::vector<FoundEntry> entries_;  // of the index files, then of the pending changes
    std::vector<std::vector<std::uint32_t>> onFloppy_;  // entries_ by TEXT floppy, those not matched yet
    TextFloppyInput input_;            // its files read into the same strings floppy after floppy
    struct EntryProblem {
        std::uint32_t entry = 0;  // of entries_
        GroupProblem problem;
    };
    std::vector<EntryProblem> entryProblems_;
    struct MissingKey {
        Str key;
        Int title = 0, extension = 0;
        GroupProblem problem;
    };
    std::vector<MissingKey> missingKeys_;
    long long missing_ = 0;
    std::vector<std::unique_ptr<std::string>> kept_;  // the index files' bytes, for the entries' keys
    std::vector<Str> fileNames_;
    bool unreadableIndex_ = false;
    std::set<Str> unusable_;
    std::set<int> unusableFloppies_;
};

}  // namespace

GroupCheck checkGroup(SharedBlock& b) {
    Check c(b);
    return c.go();
}

std::vector<Str> checkReportLines(const GroupCheck& c, const SharedBlock& b) {
    std::vector<Str> out;
    out.push_back("Check of the File Group " + TrimRight(b.GRNAM) + " (" + b.GRABB + ")");
    out.push_back("");
    out.push_back("Checked:");
    for (const Str& l : c.checked) out.push_back("  " + l);
    out.push_back("");
    if (c.whole()) {
        out.push_back("No problem found: the File Group is whole.");
        return out;
    }
    out.push_back(num(static_cast<long long>(c.problems.size())) + (c.problems.size() == 1 ? " problem found:" : " problems found:"));
    for (const GroupProblem& p : c.problems) out.push_back("  " + problemLine(p));
    if (!c.cannotRepair.empty()) {
        out.push_back("");
        out.push_back(c.cannotRepair);
    }
    return out;
}

}  // namespace lume::store
