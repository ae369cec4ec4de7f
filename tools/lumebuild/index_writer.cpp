/*
 * Turns the keys of a group's items into sorted, fixed-length records and cuts them into one index
 * file per INDEX floppy. Entries collect in memory, and when they pass a limit they are sorted and
 * appended to a scratch file as a run; walk merges those runs with what is still held. The entries
 * are walked twice: spreadIndex counts what falls between the breaks and notes each floppy's
 * bounds, then writeIndex relies on those counts to know where one file ends and the next begins.
 * All entries must therefore be added before the first walk.
 */
#include "tools/lumebuild/index_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "lib/group_files.h"
#include "lib/store/new_files.h"
#include "lib/text_helpers.h"
#include "platform/files/durable.h"
#include "tools/lumebuild/record_output.h"

namespace lume::lumebuild {
namespace {

// X7000 keeps the last record number of a file below this, so that positions after it fit.
constexpr int kMaxIndexRecords = kMaxRecordNumber - 1;

// The cast drops the fraction, so a message shows 1000000 and not the 1000000.000000 that
// to_string gives for a double.
Str n(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

// A record length of at least 1 keeps the divisions by length_ defined, and the run limit is never
// less than one record.
IndexEntries::IndexEntries(int K, std::filesystem::path scratch, std::size_t runBytes)
    : layout_(indexLayout(K)),
      K_(K),
      length_(static_cast<std::size_t>(std::max(layout_.length, 1))),
      runBytes_(std::max(runBytes, length_)),
      scratch_(std::move(scratch)) {}

IndexEntries::~IndexEntries() {
    if (fd_ >= 0) ::close(fd_);
}

void IndexEntries::put(const IndexEntry& e) {
    // The record is brought to exactly length_ bytes before and after packing, because sortRun and
    // walk find record i at i * length_ and a single odd length would shift all that follow.
    record_.assign(length_, '\0');
    packIndexEntry(layout_, e, record_);
    record_.resize(length_, '\0');
    // A small group should not claim the whole run at once: with the default limit of 2097152
    // bytes this sets aside 131072 bytes and 64 records, and the string grows from there.
    if (run_.empty()) run_.reserve(std::min(runBytes_, 64 * length_ + runBytes_ / 16));
    run_ += record_;
    runSorted_ = false;
    ++count_;
}

bool IndexEntries::add(const PlannedItem& it, const ItemPlace& p, std::string& problem) {
    // One entry serves the whole item: the title, first alternate and floppy stay, while pointer3
    // and the key text change for each put. An item with 2 alternates and 3 references makes 6
    // entries. The place must hold a link for each alternate.
    IndexEntry e;
    e.pointer1 = p.title;
    e.pointer2 = p.firstAlternate;
    e.textFloppy = static_cast<Int>(p.floppy);
    e.pointer3 = p.subjectLink;
    e.keyText = subjectKeyText(it.subject, K_);
    put(e);
    for (std::size_t a = 0; a < it.alternates.size(); ++a) {
        e.pointer3 = p.alternateLinks[a];
        e.keyText = subjectKeyText(it.alternates[a], K_);
        put(e);
    }
    // Reference entries carry no link, so the last subject's must not stay behind.
    e.pointer3 = 0;
    for (const Str& r : it.references) {
        e.keyText = referenceKeyText(r, K_);
        put(e);
    }
    // The limit is tested once per item, so a run may exceed it by part of one item's entries.
    return run_.size() < runBytes_ || spill(problem);
}

std::string_view IndexEntries::keyText(std::string_view record) const {
    // The result is a view into the record, so it lasts no longer than the record does;
    // spreadIndex copies the keys it keeps.
    return record.substr(static_cast<std::size_t>(layout_.keyText), static_cast<std::size_t>(K_));
}

void IndexEntries::sortRun() {
    if (runSorted_) return;
    runSorted_ = true;
    // The key field of each record, compared as unsigned bytes, as the index's order has it
    // (store::sortIndexEntries); equal keys keep the order of the items.
    const std::size_t n = run_.size() / length_;
    const std::string_view all(run_);
    const auto from = static_cast<std::size_t>(layout_.keyField);
    const auto width = static_cast<std::size_t>(layout_.keyLength);
    // Record numbers are sorted rather than the records, and the records are then copied once in
    // the final order. The stable sort is what keeps equal keys in the order they were put.
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return all.substr(a * length_ + from, width) < all.substr(b * length_ + from, width);
    });
    std::string sorted;
    sorted.reserve(run_.size());
    for (std::uint32_t i : order) sorted.append(all.substr(i * length_, length_));
    run_ = std::move(sorted);
}

bool IndexEntries::spill(std::string& problem) {
    sortRun();
    if (fd_ < 0) {
        // Made and unlinked at once: nothing of it outlives the build, however it ends.
        const std::filesystem::path path = scratch_ / ".index-runs";
        // O_EXCL makes the call fail if the name is already there. As the name is removed right
        // after, the next group can use it again in the same folder, and the descriptor alone
        // keeps the data until the destructor closes it.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            problem = path.string() + ": the index's scratch file could not be made: " + std::strerror(errno);
            return false;
        }
        ::unlink(path.c_str());
    }
    // Runs lie back to back: after runs of 3000 and 2000 bytes the next starts at 5000.
    const std::uint64_t at = runs_.empty() ? 0 : runs_.back().first + runs_.back().second;
    if (pwriteAll(fd_, run_, static_cast<long long>(at)) != FileResult::Ok) {
        problem = "the index's scratch file in " + scratch_.string() + " could not be written";
        return false;
    }
    runs_.emplace_back(at, run_.size());
    // Swapping with an empty string gives the memory back, which clear would normally keep.
    std::string().swap(run_);
    return true;
}

// May be called again with the same result, since reading moves nothing in the scratch file and
// the runs stay listed. When runs were spilled, `problem` must come in empty, as its text is how a
// failed read is noticed. A record passed to `each` is good only during that call.
bool IndexEntries::walk(const std::function<void(std::string_view record)>& each, std::string& problem) {
    sortRun();
    if (runs_.empty()) {
        for (std::size_t at = 0; at + length_ <= run_.size(); at += length_) each(std::string_view(run_).substr(at, length_));
        return true;
    }
    // The runs merged, each read through a buffer of its own; of equal keys the earlier run's
    // first (its items came first), the entries still held last.
    struct Source {
        std::uint64_t at = 0, end = 0;  // in the scratch file; the held entries: in `run_`
        std::string buffer;
        std::size_t pos = 0;
        bool held = false;
    };
    constexpr std::size_t kBuffer = 64 << 10;
    std::vector<Source> sources;
    for (const auto& [offset, bytes] : runs_) sources.push_back({offset, offset + bytes, {}, 0, false});
    if (!run_.empty()) sources.push_back({0, 0, {}, 0, true});
    // Rounded down to whole records, so none is split between two fills: records of 100 bytes give
    // 655 to a buffer, or 65500 bytes.
    const std::size_t chunk = std::max<std::size_t>(1, kBuffer / length_) * length_;
    // Gives the source's next record without consuming it, or an empty view when it has run out. A
    // buffer is refilled only after its last record was used, so views into the other sources stay
    // good.
    auto current = [&](Source& s) -> std::string_view {
        if (s.held) return s.pos < run_.size() ? std::string_view(run_).substr(s.pos, length_) : std::string_view();
        if (s.pos >= s.buffer.size()) {
            s.buffer.clear();
            s.pos = 0;
            if (s.at >= s.end) return {};
            s.buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, s.end - s.at)));
            std::size_t got = 0;
            while (got < s.buffer.size()) {
                const ssize_t n = ::pread(fd_, s.buffer.data() + got, s.buffer.size() - got, static_cast<off_t>(s.at + got));
                if (n < 0 && errno == EINTR) continue;
                // Zero bytes here means the file ended before the run did, which is as much a
                // failure as an error. Moving `at` to the end stops further reads of this source.
                if (n <= 0) {
                    problem = "the index's scratch file in " + scratch_.string() + " could not be read";
                    s.buffer.clear();
                    s.at = s.end;
                    return {};
                }
                got += static_cast<std::size_t>(n);
            }
            s.at += got;
        }
        return std::string_view(s.buffer).substr(s.pos, length_);
    };
    const auto from = static_cast<std::size_t>(layout_.keyField);
    const auto width = static_cast<std::size_t>(layout_.keyLength);
    for (;;) {
        Source* best = nullptr;
        std::string_view bestRecord;
        for (Source& s : sources) {
            const std::string_view r = current(s);
            if (r.size() < length_) continue;
            // The comparison is strict, so on equal keys the source listed first wins; that is why
            // the sources stand in the order of the runs with the held entries last.
            if (!best || r.substr(from, width) < bestRecord.substr(from, width)) {
                best = &s;
                bestRecord = r;
            }
        }
        // Tested before the record is handed on, because a source that failed looks just like one
        // that ran out. Records already handed on are incomplete, and the caller must discard
        // them.
        if (!problem.empty()) return false;
        if (!best) return true;
        each(bestRecord);
        best->pos += length_;
    }
}

// For 100 entries this gives 103, the figure writeIndex holds against both limits and records in
// the table.
int indexFileRecords(const IndexFloppy& f) { return static_cast<int>(f.count) + 3; }

bool spreadIndex(const GroupPlan& plan, IndexEntries& all, std::vector<IndexFloppy>& out, SourceError& err) {
    // Two breaks make three floppies, numbered from 1.
    out.assign(plan.breaks.size() + 1, {});
    for (std::size_t f = 0; f < out.size(); ++f) out[f].floppy = static_cast<int>(f) + 1;
    // In index order, so each floppy's entries follow those of the one before.
    std::size_t on = 0;
    std::string problem;
    const bool read = all.walk(
        [&](std::string_view record) {
            // A key equal to a break belongs to the floppy after it. With breaks G and N, LAMP
            // passes G but stays below N and lands on floppy 2. `on` only moves forward, which
            // needs the breaks in ascending order.
            const std::string_view key = all.keyText(record);
            while (on < plan.breaks.size() && !(key < std::string_view(plan.breaks[on].key))) ++on;
            IndexFloppy& f = out[on];
            // The first key stays as the low bound, while the high one is overwritten until the
            // last key remains.
            if (f.count++ == 0) f.low = Str(key);
            f.high.assign(key);
        },
        problem);
    if (!read) {
        err = {plan.file, 0, problem};
        return false;
    }
    for (std::size_t f = 0; f < out.size(); ++f) {
        if (out[f].count != 0) continue;
        if (f == 0) {
            err = {plan.file, plan.breaks[0].line, "no key of the group lies below this index break, so INDEX floppy 1 would be empty"};
        } else {
            // Floppy f + 1 begins at breaks[f - 1], so an empty floppy 3 is reported at the second
            // break.
            err = {plan.file, plan.breaks[f - 1].line,
                   "no key of the group lies between this index break and the next, so INDEX floppy " +
                       std::to_string(f + 1) + " would be empty"};
        }
        return false;
    }
    return true;
}

bool writeIndex(const GroupPlan& plan, IndexEntries& entries, const std::vector<IndexFloppy>& floppies,
                store::GroupReplacement& files, SourceError& err) {
    const GroupDescription& g = plan.group;
    const IndexLayout layout = indexLayout(g.K);
    auto added = [&](const Str& name, const std::string& bytes) {
        if (std::string problem = addFile(files, name, bytes); !problem.empty()) {
            err = {plan.file, 0, problem};
            return false;
        }
        return true;
    };

    std::vector<IndexFloppyEntry> table;
    // Every floppy is checked before the first file is added, so an index that is too large leaves
    // `files` untouched.
    for (const IndexFloppy& f : floppies) {
        const int last = indexFileRecords(f);
        if (last > kMaxIndexRecords) {
            err = {plan.file, g.line, "INDEX floppy " + std::to_string(f.floppy) + " would hold " + std::to_string(last) +
                                          " index records, more than the " + std::to_string(kMaxIndexRecords) +
                                          " a file may have; add an index-break"};
            return false;
        }
        // Multiplied as double, so a large record count cannot overflow an int.
        const double bytes = static_cast<double>(last) * layout.length;
        if (bytes > g.indexCapacity) {
            err = {plan.file, g.line, "INDEX floppy " + std::to_string(f.floppy) + " would hold " + n(bytes) +
                                          " bytes of index, more than index-capacity (" + n(g.indexCapacity) +
                                          "); add an index-break or raise the capacity"};
            return false;
        }
        IndexFloppyEntry e;
        // A blank name: the split check marks a floppy whose index outgrew it with "*".
        e.name = " ";
        e.volume = f.floppy;
        e.low = f.low;
        e.high = f.high;
        e.count1 = static_cast<Int>(last);
        e.count2 = 0;
        table.push_back(e);
    }
    // Each floppy's entries, as they come in order, go into its file's bytes, and those to the
    // replacement once the floppy has them all.
    std::string held;
    std::size_t on = 0;
    bool written = true;
    std::string problem;
    const std::size_t length = static_cast<std::size_t>(std::max(layout.length, 1));
    const bool read = entries.walk(
        [&](std::string_view record) {
            // A walk cannot be stopped from inside, so after a failed write the remaining records
            // are simply passed over.
            if (!written || on >= floppies.size()) return;
            held.append(record);
            const IndexFloppy& f = floppies[on];
            // The file is complete when its counted bytes are in, and only one floppy's entries
            // are in memory at a time. This needs counts above zero that spreadIndex took from
            // these same entries.
            if (held.size() < f.count * length) return;
            written = added(groupFileName(plan, "KEYS." + PadZero(f.floppy, 3)),
                            store::indexFileBytes(g.K, f.count, [&](std::size_t i) {
                                return std::string_view(held).substr(i * length, length);
                            }));
            held.clear();
            ++on;
        },
        problem);
    if (!read) {
        err = {plan.file, 0, problem};
        return false;
    }
    // `added` has already filled err.
    if (!written) return false;
    if (!added(groupFileName(plan, "CDKY.DDF"), store::indexFloppyFileBytes(g.K, table))) return false;
    // The pending-changes index starts empty: the keys of edits made before the build belong
    // to the records the build replaces.
    return added(groupFileName(plan, "KEYS.TMP"), store::pendingIndexBytes(pendingRecordLength(g.K), g.K, {}));
}

}  // namespace lume::lumebuild
