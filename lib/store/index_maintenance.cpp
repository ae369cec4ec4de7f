#include "lib/store/index_maintenance.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "lib/file_params.h"
#include "lib/group_files.h"
#include "lib/index_table.h"
#include "lib/record_formats.h"
#include "lib/store/group_open.h"
#include "lib/store/index_floppy_note.h"
#include "lib/store/index_maintenance_files.h"
#include "lib/store/index_maintenance_plan.h"
#include "lib/store/index_maintenance_reclaim.h"
#include "lib/store/new_files.h"
#include "lib/store/transaction.h"
#include "lib/text_helpers.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/files/numbers.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

using namespace maintenance;

// X7000 keeps the last record of a sorted key file below 32767.
constexpr long kMaxIndexRecords = kMaxRecordNumber - 1;
// reclaim passes over TEXT floppy numbers above this one.
constexpr int kMaxTextFloppy = 255;

Str num(long long v) { return std::to_string(v); }

// The power-down flag set without a change around it: the menu's next start asks about it.
void leavePowerDownSet(const GroupPlace& place) {
    RecordFile f;
    RecordOpenOptions o;
    // A missing configuration must not be created just to carry the flag.
    o.create = false;
    if (f.open(place.config, kConfigRecordLength, o) != FileResult::Ok || f.read(1) != FileResult::Ok) return;
    if (f.buffer()[kPowerDownOffset] == 'Y') return;
    f.buffer()[kPowerDownOffset] = 'Y';
    // The file is closed before it is flushed by its path, and a failed write is not flushed at
    // all. Nothing is reported from here, since the caller already returns the damage as its
    // result.
    if (f.write(1) == FileResult::Ok) f.close(), syncPath(place.config);
}

class Run {
public:
    // `whole`: every INDEX floppy read and written, not only those the work reaches.
    Run(SharedBlock& b, const MaintenanceWatch& watch, Transaction& t, bool whole, bool again = false)
        : b_(b), watch_(watch), t_(t), whole_(whole), again_(again) {}

    // The run found it needs every INDEX floppy after all (a deletion to reclaim, a floppy to
    // split): nothing was written, and a run with `whole` does the job.
    bool needsWhole() const { return needsWhole_; }

    MaintenanceReport go() {
        // Looked up afresh: a run is rare, and the cache of the program's own group is keyed by name.
        const GroupPlace place = groupPlace(b_);
        if (Str why = widths(); !why.empty()) return damaged(place, why);

        if (!again_) stage("Merging");
        if (t_.begin(place) != FileResult::Ok) return refused(t_.problem());
        if (Str why = loadTable(); !why.empty()) return damaged(place, why);
        if (Str why = loadPending(); !why.empty()) return damaged(place, why);
        if (Str why = loadFloppiesNeeded(); !why.empty()) return damaged(place, why);
        if (needsWhole_) return startAgain();

        MergeCounts counts = merge(floppies_, std::move(pendingEntries_), K_, index_, indexLength_);
        report_.merged = counts.merged;
        report_.dropped = counts.dropped;
        report_.duplicates = counts.duplicates;
        report_.namedItems = std::move(counts.named);
        if (Str why = split(); !why.empty()) return refused(why);
        if (Str why = reclaim(counts.deleted); !why.empty()) {
            if (why.find(" is damaged") != Str::npos) return damaged(place, why);
            return refused(why);
        }
        if (needsWhole_) return startAgain();
        if (Str why = write(); !why.empty()) return refused(why);
        for (const auto& f : files_) report_.filesBefore.push_back({f->path, f->existed, f->sizeBefore, f->changedBefore});
        if (!changed_) {
            t_.rollback();
            noteFloppies(true);
            report_.outcome = MaintenanceOutcome::NothingToDo;
            return report_;
        }
        if (t_.commit() != FileResult::Ok) return refused(t_.problem());
        noteFloppies(true);
        report_.outcome = MaintenanceOutcome::Done;
        intoBlock();
        return report_;
    }

    // Every INDEX floppy looked at and the note beside them written, nothing else done: for a
    // group just built. A floppy not exactly as a run writes it is left out of the note.
    void noteOnly() {
        if (!widths().empty()) return;
        const GroupPlace place = groupPlace(b_);
        if (t_.begin(place) != FileResult::Ok) return;
        if (loadTable().empty() && loadFloppiesNeeded().empty() && !needsWhole_) noteFloppies(false);
        t_.rollback();
    }

    // The index made again from `keys` inside the caller's transaction: the same merge, split
    // and writing, over INDEX floppies whose old entries are not read (they cannot be trusted)
    // and pending-changes indexes left empty.
    Str rebuild(std::vector<PendingEntry> keys, MaintenanceReport& report) {
        rebuild_ = true;
        if (Str why = widths(); !why.empty()) return why;
        stage("Rebuilding the index");
        if (Str why = loadTableForRebuild(); !why.empty()) return why;
        if (Str why = loadPending(); !why.empty()) return why;
        if (Str why = loadFloppies(); !why.empty()) return why;
        pendingEntries_ = std::move(keys);
        MergeCounts counts = merge(floppies_, std::move(pendingEntries_), K_);
        report_.merged = counts.merged;
        report_.duplicates = counts.duplicates;
        if (Str why = split(); !why.empty()) return why;
        if (Str why = write(); !why.empty()) return why;
        intoBlock();
        report = report_;
        return {};
    }

private:
    Str widths() {
        w_ = recordWidths(b_);
        if (Str why = widthsProblem(w_); !why.empty()) return "The group configuration cannot be used: " + why;
        K_ = w_.K;
        // INDEX floppies and pending-changes indexes have separate layouts for the same key width,
        // which is why loadPending packs each entry anew.
        index_ = indexLayout(K_);
        pending_ = pendingIndexLayout(K_);
        indexLength_ = tableRecordLength(b_, "XRKEYS.IX1");
        pendingLength_ = tableRecordLength(b_, "XRKEYS.TMP");
        textLength_ = tableRecordLength(b_, "XRTEXT.DDF");
        extLength_ = tableRecordLength(b_, "XRKEXT.DDF");
        tableLength_ = tableRecordLength(b_, "XRCDKY.DDF");
        return {};
    }

    void stage(const Str& what) {
        if (watch_.stage) watch_.stage(what);
    }
    void progress(long done, long total) {
        if (watch_.progress) watch_.progress(done, total);
    }

    MaintenanceReport startAgain() {
        t_.rollback();
        files_.clear();
        needsWhole_ = true;
        return MaintenanceReport{};
    }
    MaintenanceReport refused(const Str& why) {
        t_.rollback();
        report_ = MaintenanceReport{};
        report_.outcome = MaintenanceOutcome::Refused;
        report_.problem = why;
        return report_;
    }
    MaintenanceReport damaged(const GroupPlace& place, const Str& why) {
        t_.rollback();
        files_.clear();
        leavePowerDownSet(place);
        report_ = MaintenanceReport{};
        report_.outcome = MaintenanceOutcome::Damaged;
        report_.problem = why;
        return report_;
    }

    GroupFile& open(const Str& full, int length, bool create, Str& why) {
        // Each file has its own allocation, so references and pointers to it stay good while the
        // list grows. A file that failed to open stays in the list as well; callers look at why
        // before they use it.
        files_.push_back(std::make_unique<GroupFile>());
        why = openWhole(*files_.back(), full, length, create);
        return *files_.back();
    }

    // ---------------------------------------------------------------- reading

    Str loadTable() {
        if (!table_) {
            bool there = false;
            const Str full = groupFileName(b_, "", "XRCDKY.DDF", there);
            if (!there) return full + " cannot be found.";
            Str why;
            table_ = &open(full, tableLength_, false, why);
            if (!why.empty()) return why;
        }
        const Str& full = table_->name;
        if (tableLength_ < indexFloppyRecordLength(K_))
            return full + " has records of " + num(tableLength_) + " bytes, too few for keys of " + num(K_) + ".";
        Int next = 0, hdr = 0;
        unpackIndexHeader(table_->record(1), next, hdr);
        const long count = next - 2;
        if (count < 1 || count > kIndexTableSize || count > table_->records() - 1)
            return full + " is damaged: its header counts " + Counted(count, "INDEX floppy", "INDEX floppies") + ".";
        std::set<int> volumes;
        for (long i = 1; i <= count; ++i) {
            const IndexFloppyEntry e = unpackIndexEntry(table_->record(i + 1), K_);
            if (e.volume < 1 || !volumes.insert(e.volume).second)
                return full + " is damaged: entry " + num(i) + " names INDEX floppy " + num(e.volume) + ".";
            Floppy f;
            f.name = e.name;
            f.volume = e.volume;
            f.low = PadRight(e.low, K_);
            f.high = PadRight(e.high, K_);
            f.tableEntries = static_cast<long>(e.count1) - 3;
            floppies_.push_back(std::move(f));
        }
        // In key order, as the menu program sorts the table; equal keys keep their order.
        std::stable_sort(floppies_.begin(), floppies_.end(), [](const Floppy& a, const Floppy& z) { return a.low < z.low; });
        return {};
    }

    // The table for a rebuild: its floppies when it can be read, one floppy otherwise. Their
    // ranges meet without gaps (each reaches up to the next one's lowest key), so that the
    // keys spread over them in key order whatever the old highest keys said.
    Str loadTableForRebuild() {
        bool there = false;
        const Str full = groupFileName(b_, "", "XRCDKY.DDF", there);
        Str why;
        table_ = &open(full, tableLength_, true, why);
        if (!why.empty()) return why;
        // loadTable may have added some floppies before it failed, so the list is emptied before
        // the single one goes in.
        if (!loadTable().empty()) {
            floppies_.clear();
            Floppy f;
            f.name = " ";
            f.volume = 1;
            floppies_.push_back(std::move(f));
        }
        for (std::size_t i = 0; i < floppies_.size(); ++i) {
            // With old lowest keys "A", "H" and "P" the ranges become blanks to "H", "H" to "P"
            // and "P" to the highest byte value. Starting at blanks gives keys below the old first
            // one a place as well.
            floppies_[i].low = i == 0 ? Str(static_cast<std::size_t>(K_), ' ') : PadRight(floppies_[i].low, K_).substr(0, static_cast<std::size_t>(K_));
            floppies_[i].high = i + 1 < floppies_.size() ? PadRight(floppies_[i + 1].low, K_).substr(0, static_cast<std::size_t>(K_))
                                                         : Str(static_cast<std::size_t>(K_), '\xFF');
        }
        return {};
    }

    Str loadFloppies() {
        for (Floppy& f : floppies_)
            if (Str why = loadFloppy(f); !why.empty()) return why;
        return {};
    }

    Str loadFloppy(Floppy& f) {
        f.looked = false;
        bool there = false;
        const Str full = groupFileName(b_, b_.IXDR, "XRKEYS." + PadZero(f.volume, 3), there);
        if (!there && !rebuild_) return full + ", the index of INDEX floppy " + num(f.volume) + ", cannot be found.";
        Str why;
        GroupFile& file = open(full, indexLength_, rebuild_, why);
        if (!why.empty()) return why;
        indexFiles_[f.volume] = &file;
        if (rebuild_) return {};  // header and lower bound made afresh
        return takeApart(f, file);
    }

    // The entries of a floppy's file, read whole, taken apart and checked.
    Str takeApart(Floppy& f, const GroupFile& file) {
        f.looked = false;
        f.fileBytes = nullptr;
        SortedKeys keys;
        if (Str bad = readSortedKeys(file, index_, keys); !bad.empty()) return bad;
        f.header = keys.header;
        f.lowerBound = keys.lowerBound;
        f.entries.reserve(keys.entries.size());
        for (std::size_t i = 0; i < keys.entries.size(); ++i) {
            f.entries.push_back(keyedEntry(index_, std::move(keys.entries[i])));
            if (Str bad = titleProblem(file, f.entries.back(), static_cast<long long>(i) + 3); !bad.empty()) return bad;
        }
        return {};
    }

    // The INDEX floppies the work reaches, read whole: those a pending key falls in (by the
    // ranges of their entries, as the merge places it) and those not exactly as a run writes
    // them. The others are looked through, their entries not taken apart, and left as they
    // are: a run that reads them whole would write them back unchanged. A deletion (an entry
    // marked deleted, in a pending index or in a floppy) and a floppy that may have to be
    // split reach every floppy: their records are given back, or the floppies numbered
    // again, only from the whole index.
    // The note's lowest and highest keys of a floppy, cut to the key width, are the table's.
    bool agreesWithTable(const NotedFloppy& noted, const Floppy& f) const {
        const auto K = static_cast<std::size_t>(K_);
        if (noted.entries == 0) return true;
        return PadRight(noted.firstKey, K_).substr(0, K) == PadRight(f.low, K_).substr(0, K) &&
               PadRight(noted.lastKey, K_).substr(0, K) == PadRight(f.high, K_).substr(0, K);
    }

    Str loadFloppiesNeeded() {
        if (whole_) return loadFloppies();
        const bool deletion = std::any_of(pendingEntries_.begin(), pendingEntries_.end(),
                                          [](const PendingEntry& p) { return p.entry.title == kDeletedEntry; });
        if (deletion) return wholeAfterAll();
        // A floppy whose file is as the note beside the index files gives it is taken from the
        // note: one look at the file instead of a reading of it. The note is believed only where
        // the table says the same (the floppy's count and its lowest and highest keys), so that
        // a note made up to fit the files' sizes and times can spare a reading but never put
        // into the table, or place keys by, what the table did not already hold.
        const bool noted = findIndexFolder();
        if (noted) note_ = readFloppyNote(indexFolder_, b_.GRABB, index_.keyLength, indexLength_);
        std::string buffer;
        for (Floppy& f : floppies_) {
            const std::filesystem::path host = indexFolder_ / indexFileName(b_.GRABB, f.volume);
            if (const auto it = note_.floppies.find(f.volume);
                noted && it != note_.floppies.end() && it->second.entries == f.tableEntries && agreesWithTable(it->second, f) &&
                matchesNote(it->second, host, indexLength_)) {
                f.looked = true;
                f.heldEntries = it->second.entries;
                f.firstKey = it->second.firstKey;
                f.lastKey = it->second.lastKey;
                seen_[f.volume] = {it->second.size, it->second.changed};
                continue;
            }
            bool there = false;
            const Str full = groupFileName(b_, b_.IXDR, "XRKEYS." + PadZero(f.volume, 3), there);
            if (!there) return wholeAfterAll();  // the whole reading names it
            // The file's size and time before it is looked through, for the note: a change
            // after this look gives it another time. A file that changed within the last two
            // seconds is not noted: a change later in the same tick would leave the same time.
            std::pair<long long, long long> look0{-1, -1};
            if (noted && (!fileLook(host, look0.first, look0.second) || !settledForNote(look0.second))) look0 = {-1, -1};
            LookedKeys look;
            if (Str why = lookAtSortedKeys(full, indexLength_, index_, buffer, look); !why.empty()) return wholeAfterAll();
            if (look.marked) return wholeAfterAll();
            if (!look.asWritten) {
                if (Str why = loadFloppy(f); !why.empty()) return why;
                continue;
            }
            f.looked = true;
            f.heldEntries = look.entries;
            f.firstKey = look.firstKey;
            f.lastKey = look.lastKey;
            if (look0.first >= 0) seen_[f.volume] = look0;
        }
        const std::vector<long> incoming = incomingCounts(floppies_, pendingEntries_, K_);
        for (std::size_t i = 0; i < floppies_.size(); ++i)
            if (floppies_[i].count() + incoming[i] > maxEntries()) return wholeAfterAll();
        for (std::size_t i = 0; i < floppies_.size(); ++i)
            if (floppies_[i].looked && incoming[i] > 0)
                if (Str why = holdFloppy(floppies_[i]); !why.empty()) return why;
        return {};
    }

    // A floppy looked at that pending entries go to, opened for writing and read, its entries
    // kept as its file's bytes when they are still exactly as a run writes them (the merge puts
    // the new ones in among them); otherwise taken apart as a whole reading takes them.
    Str holdFloppy(Floppy& f) {
        bool there = false;
        const Str full = groupFileName(b_, b_.IXDR, "XRKEYS." + PadZero(f.volume, 3), there);
        if (!there) return full + ", the index of INDEX floppy " + num(f.volume) + ", cannot be found.";
        Str why;
        GroupFile& file = open(full, indexLength_, false, why);
        if (!why.empty()) return why;
        indexFiles_[f.volume] = &file;
        LookedKeys look;
        lookAtSortedKeyBytes(file.bytes, indexLength_, index_, look);
        if (look.asWritten && look.entries == f.heldEntries && look.firstKey == f.firstKey && look.lastKey == f.lastKey) {
            f.fileBytes = &file.bytes;
            return {};
        }
        return takeApart(f, file);
    }
    // The folder of the INDEX floppies' index files, when each of them is found there by the
    // name the group gives it, spelt as it is: the note beside them names them so.
    bool findIndexFolder() {
        if (folderKnown_) return !indexFolder_.empty();
        folderKnown_ = true;
        if (floppies_.empty() || indexLength_ != index_.length) return false;
        const int first = floppies_.front().volume;
        bool there = false;
        const Str full = groupFileName(b_, b_.IXDR, "XRKEYS." + PadZero(first, 3), there);
        const Drives* drives = platform().drives;
        if (!there || !drives) return false;
        const ResolvedName where = drives->resolve(full);
        if (where.result != FileResult::Ok || where.path.filename() != indexFileName(b_.GRABB, first)) return false;
        indexFolder_ = where.path.parent_path();
        return true;
    }

    // The note beside the index files written anew for the floppies as the run leaves them:
    // those it looked at and found as a run writes them, by their size and time before it
    // looked (a file changed since has another time), and, with `written`, those it read whole,
    // which it wrote as a run writes them (the run holds them open, so no writer of the group
    // changes them meanwhile). Only a note that says something new is written.
    void noteFloppies(bool written) {
        if (rebuild_ || !findIndexFolder()) return;
        std::map<int, NotedFloppy> noted;
        for (const Floppy& f : floppies_) {
            NotedFloppy n;
            if (f.looked && !f.held()) {
                const auto it = seen_.find(f.volume);
                if (it == seen_.end()) continue;
                n.size = it->second.first;
                n.changed = it->second.second;
            } else if (!written || !indexFiles_.count(f.volume) ||
                       !fileLook(indexFolder_ / indexFileName(b_.GRABB, f.volume), n.size, n.changed) || !settledForNote(n.changed)) {
                continue;
            }
            n.entries = f.count();
            if (n.size != (static_cast<long long>(n.entries) + 3) * indexLength_) continue;
            if (n.entries > 0) {
                n.firstKey = f.looked ? f.firstKey : f.entries.front().key;
                n.lastKey = f.looked ? f.lastKey : f.entries.back().key;
            }
            noted[f.volume] = std::move(n);
        }
        if (noted.empty()) return;
        const std::string text = floppyNoteText(b_.GRABB, index_.keyLength, indexLength_, noted);
        if (text != note_.text) writeFloppyNote(indexFolder_, b_.GRABB, text);
    }

    Str wholeAfterAll() {
        needsWhole_ = true;
        return {};
    }

    // The most entries one floppy's index takes.
    long maxEntries() const {
        const double recordBytes = K_ + 7;  // as the split check counts a record
        long most = kMaxIndexRecords - 3;
        if (b_.IXCAP > 0) most = std::min<long>(most, static_cast<long>(b_.IXCAP / recordBytes) - 3);
        return most;
    }

    static Str titleProblem(const GroupFile& f, const KeyedEntry& e, long long record) {
        // An entry must point to a title record, counted from 1, or carry the mark of a deleted
        // entry; any other number counts as damage.
        if (e.title >= 1 || e.title == kDeletedEntry) return {};
        return f.name + " is damaged: the entry in record " + num(record) + " names title record " + num(e.title) + ".";
    }

    // The pending-changes indexes of every drive the group's TEXT floppies are on.
    Str loadPending() {
        const std::vector<char> letters = textDriveLetters(b_);
        std::vector<std::filesystem::path> seen;
        for (char letter : letters) {
            bool there = false;
            const Str full = groupFileName(b_, Str(1, letter) + ":", "XRKEYS.TMP", there);
            // A drive without this file has no changes waiting, which is no failure.
            if (!there) continue;
            Str why;
            GroupFile& file = open(full, pendingLength_, false, why);
            if (!why.empty()) return why;
            std::error_code ec;
            // Two drive letters can lead to the same file, and reading it twice would bring its
            // entries in twice. The files themselves are compared, because their paths may differ.
            const bool again = std::any_of(seen.begin(), seen.end(), [&](const std::filesystem::path& p) {
                return std::filesystem::equivalent(p, file.path, ec);
            });
            if (again) {
                // Takes off the file just opened, which is the last in the list; the reference to
                // it must not be used after this.
                files_.pop_back();
                continue;
            }
            seen.push_back(file.path);
            if (rebuild_) {
                // An index of no entries is still made of a header and a lower bound. With records
                // of 40 bytes the header is bytes 0 to 39 and the lower bound bytes 40 to 79.
                const std::string empty = pendingIndexBytes(pendingLength_, K_, {});
                pendingFiles_.push_back({&file, empty.substr(0, static_cast<std::size_t>(pendingLength_)),
                                         empty.substr(static_cast<std::size_t>(pendingLength_), static_cast<std::size_t>(pendingLength_))});
                continue;
            }
            SortedKeys keys;
            if (Str bad = readSortedKeys(file, pending_, keys); !bad.empty()) return bad;
            for (std::size_t i = 0; i < keys.entries.size(); ++i) {
                // Unpacked by the pending layout and packed by the index layout, so that merge
                // handles old and new entries in one form.
                const IndexEntry e = unpackIndexEntry(pending_, keys.entries[i]);
                std::string record(static_cast<std::size_t>(indexLength_), '\0');
                packIndexEntry(index_, e, record);
                PendingEntry p;
                p.indexFloppy = e.indexFloppy;
                p.entry = keyedEntry(index_, std::move(record));
                if (Str bad = titleProblem(file, p.entry, static_cast<long long>(i) + 3); !bad.empty()) return bad;
                pendingEntries_.push_back(std::move(p));
            }
            // Only the two leading records are kept; written back without entries they leave the
            // file empty but readable.
            pendingFiles_.push_back({&file, keys.header, keys.lowerBound});
        }
        if (!pendingEntries_.empty() && floppies_.empty()) return "The index floppy table names no INDEX floppy.";
        return {};
    }

    // ---------------------------------------------------------------- splitting

    Str split() {
        const long maxEntries = this->maxEntries();
        std::vector<Floppy> out;
        bool any = false;
        for (Floppy& f : floppies_) {
            if (f.count() <= maxEntries) {
                out.push_back(std::move(f));
                continue;
            }
            if (maxEntries < 1)
                return "An INDEX floppy of " + num(static_cast<long long>(b_.IXCAP)) + " bytes holds no index entry of " +
                       num(K_ + 7) + " bytes: the index capacity of the group is too small.";
            stage("Splitting INDEX floppy " + num(f.volume));
            std::vector<Str> oversized;
            std::vector<std::vector<KeyedEntry>> parts = splitEntries(f.entries, maxEntries, K_, oversized);
            for (const Str& key : oversized)
                report_.notes.push_back("\"" + TrimRight(key) + "\" has more entries than one INDEX floppy holds.");
            if (parts.size() > 1) {
                ++report_.floppiesSplit;
                any = true;
            }
            for (auto& part : parts) {
                Floppy piece;
                piece.name = f.name;
                piece.volume = f.volume;
                piece.low = f.low;
                piece.high = f.high;
                piece.header = f.header;
                piece.lowerBound = f.lowerBound;
                piece.entries = std::move(part);
                out.push_back(std::move(piece));
            }
        }
        if (static_cast<int>(out.size()) > kIndexTableSize)
            return "The index would need " + num(static_cast<long long>(out.size())) + " INDEX floppies, more than the " +
                   num(kIndexTableSize) + " the table holds: raise the group's index capacity.";
        floppies_ = std::move(out);
        // After a split the floppies are numbered by their place, in key order.
        if (any)
            for (std::size_t i = 0; i < floppies_.size(); ++i) floppies_[i].volume = static_cast<int>(i) + 1;
        for (Floppy& f : floppies_) {
            if (f.count() == 0) continue;
            f.low = (f.looked ? f.firstKey : f.entries.front().key).substr(0, static_cast<std::size_t>(K_));
            f.high = (f.looked ? f.lastKey : f.entries.back().key).substr(0, static_cast<std::size_t>(K_));
        }
        report_.indexFloppies = static_cast<int>(floppies_.size());
        return {};
    }

    // ---------------------------------------------------------------- reclaiming

    Str reclaim(const std::vector<KeyedEntry>& deleted) {
        // Whether a deleted record is still pointed at is told by every entry of the index.
        if (!whole_ && !deleted.empty()) return wholeAfterAll();
        std::set<int> floppies;
        for (const KeyedEntry& e : deleted) floppies.insert(e.textFloppy);
        for (int i = 1; i <= std::min<int>(b_.CHGCNT, 50); ++i) floppies.insert(b_.CHGFLOP[static_cast<std::size_t>(i)]);
        for (int t : floppies) {
            if (t < 1 || t > kMaxTextFloppy) continue;
            bool there = false;
            const Str textName = groupFileName(b_, textFloppyDrive(b_, t), "XRTEXT." + PadZero(t, 3), there);
            if (!there) {
                report_.notes.push_back(textName + " was not found: its deleted records stay as they are.");
                continue;
            }
            stage("Reclaiming TEXT floppy " + num(t));
            Str why;
            GroupFile& text = open(textName, textLength_, false, why);
            if (!why.empty()) return why;
            if (textLength_ < textRecordLength(w_)) return textName + " has records too short for the group's widths.";
            if (!whole_ && holdsDeletedRecords(w_, textLength_, text.bytes)) return wholeAfterAll();
            if (unpackTextHeader(text.record(1)).floppy != t) {
                report_.notes.push_back(textName + " belongs to another TEXT floppy: its records stay as they are.");
                continue;
            }
            const Str extName = groupFileName(b_, textFloppyDrive(b_, t), "XRKEXT." + PadZero(t, 3), there);
            GroupFile* ext = nullptr;
            if (there) {
                ext = &open(extName, extLength_, false, why);
                if (!why.empty()) return why;
            }
            std::vector<const KeyedEntry*> live, gone;
            for (const Floppy& f : floppies_)
                for (const KeyedEntry& e : f.entries)
                    if (e.textFloppy == t) live.push_back(&e);
            for (const KeyedEntry& e : deleted)
                if (e.textFloppy == t) gone.push_back(&e);
            std::string textBytes = text.bytes, extBytes = ext ? ext->bytes : std::string();
            ReclaimCounts counts;
            if (Str bad = reclaimRecords(w_, textLength_, extLength_, textBytes, extBytes, live, gone, textName, extName, counts);
                !bad.empty())
                return bad;
            report_.textReclaimed += counts.text;
            report_.extReclaimed += counts.ext;
            rewrites_.push_back({&text, std::move(textBytes)});
            if (ext) rewrites_.push_back({ext, std::move(extBytes)});
        }
        return {};
    }

    // ---------------------------------------------------------------- writing

    Str write() {
        for (Floppy& f : floppies_) {
            if (f.held()) {
                rewrites_.push_back({indexFiles_.at(f.volume), std::move(f.fresh)});
                continue;
            }
            if (f.looked) continue;  // as it was written, and so it stays
            GroupFile* file = nullptr;
            if (auto it = indexFiles_.find(f.volume); it != indexFiles_.end()) {
                file = it->second;
            } else {
                bool there = false;
                const Str full = groupFileName(b_, b_.IXDR, "XRKEYS." + PadZero(f.volume, 3), there);
                Str why;
                file = &open(full, indexLength_, true, why);
                if (!why.empty()) return why;
                indexFiles_[f.volume] = file;
            }
            std::vector<const std::string*> records;
            records.reserve(f.entries.size());
            for (const KeyedEntry& e : f.entries) records.push_back(&e.record);
            rewrites_.push_back({file, sortedKeyBytes(index_, indexLength_, f.header, f.lowerBound, records)});
        }
        for (const PendingFile& p : pendingFiles_)
            rewrites_.push_back({p.file, sortedKeyBytes(pending_, pendingLength_, p.header, p.lowerBound, {})});

        std::string table = fit(table_->record(1), tableLength_);
        table.replace(0, 2, int16ToBytes(static_cast<Int>(floppies_.size() + 2)));
        for (const Floppy& f : floppies_) {
            IndexFloppyEntry e;
            e.name = f.name.empty() ? Str(" ") : f.name;
            e.volume = f.volume;
            e.low = f.low;
            e.high = f.high;
            e.count1 = static_cast<Int>(f.count() + 3);
            e.count2 = 0;
            table += fit(packIndexEntry(e, K_), tableLength_);
        }
        rewrites_.push_back({table_, std::move(table)});

        long done = 0;
        for (Rewrite& r : rewrites_) {
            bool changed = false;
            if (Str why = writeDifferences(*r.file, r.bytes, changed); !why.empty()) return why;
            changed_ = changed_ || changed;
            progress(++done, static_cast<long>(rewrites_.size()));
        }
        return {};
    }

    static std::string fit(std::string r, int length) {
        // Pads a short record with zero bytes and cuts a long one, so that each record of the
        // table has the same length.
        r.resize(static_cast<std::size_t>(length), '\0');
        return r;
    }

    // The table as written, into the block: the menu program and the search go on with it.
    void intoBlock() {
        b_.IXCNT = 0;
        for (std::size_t i = 0; i < floppies_.size(); ++i) {
            const Floppy& f = floppies_[i];
            Int entry = static_cast<Int>(i + 1), volume = static_cast<Int>(f.volume);
            Int c1 = static_cast<Int>(f.count() + 3), c2 = 0;
            Str name = f.name.empty() ? Str(" ") : f.name, low = f.low, high = f.high;
            X4400(b_, entry, name, volume, low, high, c1, c2);
            b_.IXCNT = entry;
        }
        Int quiet = 1;
        Dbl c1 = 0, c2 = 0, spare = 0, size = 0;
        X4600(b_, quiet, c1, c2, spare, size);
        b_.CHGCNT = 0;
    }

    struct PendingFile {
        GroupFile* file;
        std::string header, lowerBound;
    };
    // The whole new content of one file, held back until write compares it with what is there.
    struct Rewrite {
        GroupFile* file;
        std::string bytes;
    };

    SharedBlock& b_;
    const MaintenanceWatch& watch_;
    MaintenanceReport report_;
    Transaction& t_;
    bool whole_ = false, again_ = false, needsWhole_ = false;
    bool rebuild_ = false;
    RecordWidths w_;
    int K_ = 0;
    IndexLayout index_, pending_;
    int indexLength_ = 0, pendingLength_ = 0, textLength_ = 0, extLength_ = 0, tableLength_ = 0;
    std::vector<std::unique_ptr<GroupFile>> files_;
    GroupFile* table_ = nullptr;
    std::vector<Floppy> floppies_;
    std::map<int, GroupFile*> indexFiles_;
    std::vector<PendingEntry> pendingEntries_;
    std::vector<PendingFile> pendingFiles_;
    std::vector<Rewrite> rewrites_;
    bool changed_ = false;
    bool folderKnown_ = false;
    std::filesystem::path indexFolder_;
    FloppyNote note_;
    std::map<int, std::pair<long long, long long>> seen_;  // floppy: size and time when looked at
};

}  // namespace

MaintenanceReport maintainIndex(SharedBlock& b, const MaintenanceWatch& watch, IndexReach reach) {
    {
        Transaction t;
        Run run(b, watch, t, reach == IndexReach::EveryFloppy);
        MaintenanceReport r = run.go();
        if (!run.needsWhole()) return r;
    }
    Transaction t;
    Run run(b, watch, t, true, true);
    return run.go();
}

void noteIndexFloppies(SharedBlock& b) {
    Transaction t;
    Run run(b, {}, t, false);
    run.noteOnly();
}

Str rebuildIndex(SharedBlock& b, Transaction& t, std::vector<maintenance::PendingEntry> keys, MaintenanceReport& report,
                 const MaintenanceWatch& watch) {
    Run run(b, watch, t, true);
    return run.rebuild(std::move(keys), report);
}

Str reportLine(const MaintenanceReport& r) {
    Str line = Counted(r.merged, "entry", "entries") + " merged, " + Counted(r.dropped, "deleted entry", "deleted entries") + " dropped";
    if (r.duplicates > 0) line += ", " + Counted(r.duplicates, "double", "doubles") + " kept once";
    line += ", " + Counted(r.floppiesSplit, "INDEX floppy", "INDEX floppies") + " split (" + num(r.indexFloppies) + " now), " +
            Counted(r.textReclaimed + r.extReclaimed, "record", "records") + " reclaimed.";
    return line;
}

}  // namespace lume::store
