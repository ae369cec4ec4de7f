#include "lib/store/group_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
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

using maintenance::groupFileName;

constexpr int kMaxTextFloppy = 255;
// The least size the display settings file may have; a longer file passes displaySettings() too.
constexpr long kDisplayBytes = static_cast<long>(kDisplayRecords) * kDisplayRecordLength;

Str num(long long v) { return std::to_string(v); }

// A key as the report shows it: a subject in its letters, a reference as such.
Str keyWords(const Str& keyText) {
    // A first byte of 128 or more marks a reference. The cast matters: where plain char is signed,
    // such a byte is negative and the test would fail.
    if (!keyText.empty() && static_cast<unsigned char>(keyText[0]) >= 128) return "a scripture reference";
    Str shown;
    // Trailing blanks go first, then each unprintable byte becomes a question mark, so a damaged
    // key cannot upset the report line.
    for (char c : TrimRight(keyText)) shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return "\"" + shown + "\"";
}

// Whether `n` bytes are the same, most keys that differ told apart by their first eight.
bool sameBytes(const char* a, const char* z, std::size_t n) {
    if (n >= 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, z, 8);
        if (x != y) return false;
    }
    return std::memcmp(a, z, n) == 0;
}

// The index entries naming one TEXT floppy (the floppy byte of their keys), in the order of
// the files: the index, then the pending changes. Each key (K characters of key text and the
// floppy byte, as an index record holds them) is copied out of its file, so that a file's
// bytes are read into the buffer of the next, and the match of a floppy reads its entries in
// a row.
struct FloppyEntries {
    struct Entry {
        // Where it stands: the files are numbered in the order they are read, so that these
        // two give the order of all entries found.
        std::uint16_t file = 0;   // of Check::fileNames_
        Int record = 0;
        Int title = 0, alternates = 0, extension = 0;
    };
    std::vector<Entry> entries;
    std::string keys;
    std::size_t keyLength = 0;
    std::string_view key(std::size_t i) const { return std::string_view(keys).substr(i * keyLength, keyLength); }
};

class Check {
public:
    Check(SharedBlock& b, bool forRepair) : b_(b), forRepair_(forRepair) {}

    GroupCheck go() {
        journal();
        unreadLinks();
        if (!lengths() || !configuration()) return std::move(c_);
        onFloppy_.resize(kMaxTextFloppy + 1);
        for (FloppyEntries& f : onFloppy_) f.keyLength = static_cast<std::size_t>(w_.K) + 1;
        displaySettings();
        table();
        indexFiles();
        pendingFiles();
        textFloppies();
        match();
        return std::move(c_);
    }

private:
    // Record 0 stands for the file as a whole; problemLine() then leaves the record number out.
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
        // X10000 changes the string it is given, so it gets a copy.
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
            Str name;
            if (!read(b_.IXDR, "XRKEYS." + PadZero(t.entry.volume, 3), indexLength_, name, indexBytes_)) {
                if (!unusable(name)) problem(name, 0, "the index of INDEX floppy " + num(t.entry.volume) + " is missing.");
                unreadableIndex_ = true;
                continue;
            }
            const long last = takeEntries(name, indexLength_, layout);
            if (last == 0) {
                unreadableIndex_ = true;
                continue;
            }
            if (t.entry.count1 != last)
                problem(tableName_, t.record, "INDEX floppy " + num(t.entry.volume) + " is counted at " +
                                                  Counted(t.entry.count1, "record", "records") + "; its index holds " + num(last) + ".");
            if (last > 3) {
                const auto L = static_cast<std::size_t>(indexLength_), at = static_cast<std::size_t>(layout.keyText);
                const Str low = indexBytes_.substr(2 * L + at, K);
                const Str high = indexBytes_.substr(static_cast<std::size_t>(last - 2) * L + at, K);
                if (PadRight(t.entry.low, w_.K) != low || PadRight(t.entry.high, w_.K) != high)
                    problem(tableName_, t.record, "the lowest and highest keys of INDEX floppy " + num(t.entry.volume) +
                                                      " are not those of its index.");
                if (previousVolume != 0 && low < previousHigh)
                    problem(name, 3, "its keys begin below the highest key of INDEX floppy " + num(previousVolume) + ".");
                previousHigh = high;
                previousVolume = t.entry.volume;
            }
            checked("INDEX floppy " + num(t.entry.volume) + " (" + name + "): " + num(last - 3) + " entries.");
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
            Str name;
            if (!read(Str(1, letter) + ":", "XRKEYS.TMP", pendingLength_, name, indexBytes_)) continue;
            const ResolvedName where = platform().drives->resolve(name);
            std::error_code ec;
            if (std::any_of(seen.begin(), seen.end(), [&](const std::filesystem::path& p) { return std::filesystem::equivalent(p, where.path, ec); }))
                continue;
            seen.push_back(where.path);
            const long last = takeEntries(name, pendingLength_, layout);
            if (last == 0) continue;
            checked("Pending changes " + name + ": " + Counted(last - 3, "entry", "entries") + ".");
        }
    }

    // ---------------------------------------------------------------- text floppies

    void textFloppies() {
        for (int n = 1; n <= kMaxTextFloppy; ++n) {
            const FloppyEntries& entries = onFloppy_[static_cast<std::size_t>(n)];
            TextFloppyInput& in = input_;
            in.titlesNamed.clear();
            in.extNamed.clear();
            for (const FloppyEntries::Entry& e : entries.entries) {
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
            if (!forRepair_) s = findingsLetGo(std::move(s));
            c_.floppies.push_back(std::move(s));
        }
    }

    // The most keys of an item that an entry's key is looked for among one by one; an item of
    // more has them sorted first.
    static constexpr std::uint32_t kKeysLookedThrough = 16;

    // Every entry naming the floppy names a whole item holding its key; every key of every
    // item of the floppy has its entry. An entry is looked for among the keys of the item its
    // title record begins: bounded by the floppy's records, found through a table by record.
    void matchFloppy(const TextFloppyScan& s) {
        FloppyEntries& entries = onFloppy_[static_cast<std::size_t>(s.floppy)];
        std::vector<std::uint32_t> itemAt(static_cast<std::size_t>(std::max(s.records, 0L)) + 3, 0);
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            const auto title = static_cast<std::size_t>(s.items[i].title);
            if (title < itemAt.size()) itemAt[title] = static_cast<std::uint32_t>(i + 1);
        }
        // The keys of each item: as they stand for an item of few, which is looked through;
        // sorted by key text, continuation and place for one of more, looked up by halves.
        const auto less = [&s](std::uint32_t a, std::uint32_t z) {
            if (const int c = s.key(a).compare(s.key(z)); c != 0) return c < 0;
            if (s.keyExtension[a] != s.keyExtension[z]) return s.keyExtension[a] < s.keyExtension[z];
            return a < z;
        };
        std::vector<std::uint32_t> order(s.keyExtension.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
        for (const ScannedItem& it : s.items)
            if (it.keyCount > kKeysLookedThrough) std::sort(order.begin() + it.firstKey, order.begin() + it.firstKey + it.keyCount, less);
        // The item's key of this text and continuation: the first of equal ones (two long
        // subjects of an item may share both), which stands for them all. order.size(): none.
        const auto find = [&](const ScannedItem& it, std::string_view key, Int extension) -> std::size_t {
            const auto first = order.begin() + it.firstKey, end = first + it.keyCount;
            auto p = first;
            if (it.keyCount <= kKeysLookedThrough) {
                const auto length = static_cast<std::size_t>(s.keyLength);
                while (p != end && (s.keyExtension[*p] != extension || key.size() != length ||
                                    !sameBytes(s.keyBytes.data() + *p * length, key.data(), length)))
                    ++p;
            } else {
                p = std::partition_point(first, end, [&](std::uint32_t k) {
                    const int c = s.key(k).compare(key);
                    return c < 0 || (c == 0 && s.keyExtension[k] < extension);
                });
                if (p != end && (s.keyExtension[*p] != extension || s.key(*p) != key)) p = end;
            }
            return p == end ? order.size() : *p;
        };
        std::vector<char> found(order.size(), 0);
        for (std::size_t i = 0; i < entries.entries.size(); ++i) {
            const FloppyEntries::Entry& e = entries.entries[i];
            if (e.title == kDeletedEntry) continue;
            const std::string_view key = entries.key(i);
            const ScannedItem* item = e.title >= 0 && static_cast<std::size_t>(e.title) < itemAt.size() && itemAt[static_cast<std::size_t>(e.title)]
                                          ? &s.items[itemAt[static_cast<std::size_t>(e.title)] - 1]
                                          : nullptr;
            const std::size_t at = item ? find(*item, key, e.extension) : order.size();
            if (at == order.size()) {
                noItem(entries, i);
            } else if (found[at]) {
                entryProblem(e, "the entry for " + keyWords(Str(key.substr(0, key.size() - 1))) + " of title record " + num(e.title) + " is there twice.");
            } else {
                found[at] = 1;
                if (e.alternates != item->firstAlternate)
                    entryProblem(e, "the entry for " + keyWords(Str(key.substr(0, key.size() - 1))) + " names record " + num(e.alternates) +
                                        " as the item's first alternate subject; it is " + num(item->firstAlternate) + ".");
            }
        }
        const auto K = static_cast<std::size_t>(w_.K);
        for (const ScannedItem& it : s.items)
            for (std::uint32_t p = it.firstKey; p < it.firstKey + it.keyCount; ++p) {
                const std::uint32_t k = order[p];
                if (found[k] || find(it, s.key(k), s.keyExtension[k]) != k) continue;
                ++missing_;
                // With an index that could not be read, every key it held is missing: one line says so.
                if (unreadableIndex_) continue;
                missingKeys_.push_back({Str(s.key(k)), it.title, s.keyExtension[k],
                                        {s.textName, it.title, "the item \"" + Str(s.titleText(it)) + "\" has no index entry for " + keyWords(Str(s.key(k).substr(0, K))) + "."}});
            }
        entries = FloppyEntries();
    }

    // The floppy's names and counts without what only a repair writes from: its items, their
    // keys and titles, what was salvaged, the files as mended.
    static TextFloppyScan findingsLetGo(TextFloppyScan s) {
        TextFloppyScan kept;
        kept.floppy = s.floppy;
        kept.textName = std::move(s.textName);
        kept.extName = std::move(s.extName);
        kept.extThere = s.extThere;
        kept.textChanged = s.textChanged;
        kept.extChanged = s.extChanged;
        kept.records = s.records;
        kept.freeRecords = s.freeRecords;
        kept.extFreed = s.extFreed;
        kept.keyLength = s.keyLength;
        return kept;
    }

    // What the match found, once every floppy is read: the entries of a floppy not read, then
    // every problem of an entry in the order of the files, then the keys missing from the
    // index in the order of the keys, then of the title records and continuations.
    void match() {
        for (std::size_t n = 0; n < onFloppy_.size(); ++n) {
            // A floppy named above as unusable: its items were not read, so its entries cannot be matched.
            if (unusableFloppies_.count(static_cast<int>(n))) continue;
            for (std::size_t i = 0; i < onFloppy_[n].entries.size(); ++i)
                if (onFloppy_[n].entries[i].title != kDeletedEntry) noItem(onFloppy_[n], i);
        }
        std::sort(entryProblems_.begin(), entryProblems_.end(),
                  [](const EntryProblem& a, const EntryProblem& z) { return std::tie(a.file, a.record) < std::tie(z.file, z.record); });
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

    void noItem(const FloppyEntries& entries, std::size_t i) {
        const FloppyEntries::Entry& e = entries.entries[i];
        const std::string_view key = entries.key(i);
        entryProblem(e, "the entry for " + keyWords(Str(key.substr(0, key.size() - 1))) + " names title record " + num(e.title) +
                            " of TEXT floppy " + num(static_cast<unsigned char>(key.back())) + " (continued in key-extension record " +
                            num(e.extension) + "), which is no whole item holding that key.");
    }
    void entryProblem(const FloppyEntries::Entry& e, Str what) {
        entryProblems_.push_back({e.file, e.record, {fileNames_[e.file], e.record, std::move(what)}});
    }

    // The entries of the sorted key file read into indexBytes_ (records of `length` bytes laid
    // out as `layout`), each added to those of its TEXT floppy. The record of its high
    // sentinel, or 0 when the file cannot be trusted (named).
    long takeEntries(const Str& name, int length, const IndexLayout& layout) {
        const auto L = static_cast<std::size_t>(length);
        if (indexBytes_.size() % L != 0) {
            problem(name, 0, "the file ends in part of a record: it was cut off.");
            indexBytes_.resize(indexBytes_.size() / L * L);
        }
        long long last = 0;
        if (Str bad = maintenance::sortedKeysProblem(name, indexBytes_, length, layout, last); !bad.empty()) {
            problem(name, 0, bad.substr(bad.find(name) == 0 ? name.size() + 1 : 0));
            return 0;
        }
        const auto file = static_cast<std::uint16_t>(fileNames_.size());
        fileNames_.push_back(name);
        // The records lie whole in the bytes, each as long as the layout needs at least
        // (sortedKeysProblem).
        const auto keyAt = static_cast<std::size_t>(layout.keyText), keyLength = static_cast<std::size_t>(w_.K) + 1;
        const char* const first = indexBytes_.data() + 2 * L;
        const auto entries = static_cast<std::size_t>(last - 3);
        // Room made first for the entries of each floppy (growing as a vector does): each is
        // then written in place.
        std::array<std::uint32_t, kMaxTextFloppy + 1> count{};
        for (std::size_t i = 0; i < entries; ++i) ++count[static_cast<unsigned char>(first[i * L + keyAt + keyLength - 1])];
        for (std::size_t n = 0; n < count.size(); ++n) {
            if (count[n] == 0) continue;
            FloppyEntries& to = onFloppy_[n];
            const std::size_t now = to.entries.size();
            if (now + count[n] > to.entries.capacity()) {
                to.entries.reserve(std::max<std::size_t>(now + count[n], 2 * to.entries.capacity()));
                to.keys.reserve(to.entries.capacity() * keyLength);
            }
            to.entries.resize(now + count[n]);
            to.keys.resize((now + count[n]) * keyLength);
            count[n] = static_cast<std::uint32_t>(now);  // where the next goes
        }
        const auto int16At = [](const char* p) { return int16FromBytes(std::string_view(p, 2)); };
        for (std::size_t i = 0; i < entries; ++i) {
            const char* record = first + i * L;
            const auto floppy = static_cast<unsigned char>(record[keyAt + keyLength - 1]);
            FloppyEntries& to = onFloppy_[floppy];
            const std::uint32_t at = count[floppy]++;
            FloppyEntries::Entry& e = to.entries[at];
            e.record = static_cast<Int>(i + 3);
            e.file = file;
            e.title = int16At(record + layout.pointer1);
            e.alternates = int16At(record + layout.pointer2);
            e.extension = int16At(record + layout.pointer3);
            if (e.title != kDeletedEntry) ++c_.entries;
            std::memcpy(&to.keys[at * keyLength], record + keyAt, keyLength);
        }
        return static_cast<long>(last);
    }

    // A table entry with the record it was read from.
    struct TableEntry {
        long record = 0;
        IndexFloppyEntry entry;
    };

    SharedBlock& b_;
    const bool forRepair_;
    GroupCheck c_;
    RecordWidths w_;
    int tableLength_ = 0, indexLength_ = 0, pendingLength_ = 0, textLength_ = 0, extLength_ = 0;
    Str tableName_;
    std::vector<TableEntry> floppies_;
    // The entries found, by the TEXT floppy their keys name; a floppy's go once it is matched.
    std::vector<FloppyEntries> onFloppy_;
    // Each file's bytes read into the same strings as the last's.
    std::string indexBytes_;
    TextFloppyInput input_;
    struct EntryProblem {
        std::uint16_t file = 0;  // where the entry stands
        Int record = 0;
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
    std::vector<Str> fileNames_;
    bool unreadableIndex_ = false;
    std::set<Str> unusable_;
    std::set<int> unusableFloppies_;
};

}  // namespace

GroupCheck checkGroup(SharedBlock& b, bool forRepair) {
    Check c(b, forRepair);
    return c.go();
}

// Lists what was checked first, so that a report without problems still shows what it rests on.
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
    // Each place that sets this reason also records a problem, so it is not lost in the early
    // return above.
    if (!c.cannotRepair.empty()) {
        out.push_back("");
        out.push_back(c.cannotRepair);
    }
    return out;
}

}  // namespace lume::store
