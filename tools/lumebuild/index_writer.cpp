#include "tools/lumebuild/index_writer.h"

#include <algorithm>
#include <utility>

#include "lib/group_files.h"
#include "lib/store/new_files.h"
#include "lib/text_helpers.h"
#include "tools/lumebuild/record_output.h"

namespace lume::lumebuild {
namespace {

// X7000 keeps the last record number of a file below this, so that positions after it fit.
constexpr int kMaxIndexRecords = kMaxRecordNumber - 1;

Str n(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

IndexEntries::IndexEntries(int K) : layout_(indexLayout(K)), K_(K) {}

void IndexEntries::put(const IndexEntry& e) {
    const std::size_t n = static_cast<std::size_t>(std::max(layout_.length, 0));
    record_.assign(n, '\0');
    packIndexEntry(layout_, e, record_);
    record_.resize(n, '\0');
    order_.push_back(static_cast<std::uint32_t>(records_.size() / std::max<std::size_t>(n, 1)));
    records_ += record_;
}

void IndexEntries::add(const PlannedItem& it, const ItemPlace& p) {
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
    e.pointer3 = 0;
    for (const Str& r : it.references) {
        e.keyText = referenceKeyText(r, K_);
        put(e);
    }
}

void IndexEntries::sort() {
    // The key field of each record, compared as unsigned bytes, as the index's order has it
    // (store::sortIndexEntries); equal keys keep the order of the items.
    const std::size_t n = static_cast<std::size_t>(std::max(layout_.length, 0));
    const std::string_view all(records_);
    const auto from = static_cast<std::size_t>(layout_.keyField);
    const auto width = static_cast<std::size_t>(layout_.keyLength);
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return all.substr(a * n + from, width) < all.substr(b * n + from, width);
    });
}

std::string_view IndexEntries::at(std::size_t i) const {
    const std::size_t n = static_cast<std::size_t>(std::max(layout_.length, 0));
    return std::string_view(records_).substr(order_[i] * n, n);
}

std::string_view IndexEntries::keyText(std::size_t i) const {
    return at(i).substr(static_cast<std::size_t>(layout_.keyText), static_cast<std::size_t>(K_));
}

int indexFileRecords(const IndexFloppy& f) { return static_cast<int>(f.count) + 3; }

bool spreadIndex(const GroupPlan& plan, IndexEntries& all, std::vector<IndexFloppy>& out, SourceError& err) {
    all.sort();
    out.assign(plan.breaks.size() + 1, {});
    for (std::size_t f = 0; f < out.size(); ++f) out[f].floppy = static_cast<int>(f) + 1;
    // In index order, so each floppy's entries follow those of the one before.
    std::size_t on = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string_view key = all.keyText(i);
        while (on < plan.breaks.size() && !(key < std::string_view(plan.breaks[on].key))) {
            ++on;
            out[on].first = i;
        }
        ++out[on].count;
    }
    for (std::size_t f = on + 1; f < out.size(); ++f) out[f].first = all.size();
    for (std::size_t f = 0; f < out.size(); ++f) {
        if (out[f].count != 0) continue;
        if (f == 0) {
            err = {plan.file, plan.breaks[0].line, "no key of the group lies below this index break, so INDEX floppy 1 would be empty"};
        } else {
            err = {plan.file, plan.breaks[f - 1].line,
                   "no key of the group lies between this index break and the next, so INDEX floppy " +
                       std::to_string(f + 1) + " would be empty"};
        }
        return false;
    }
    return true;
}

bool writeIndex(const GroupPlan& plan, const IndexEntries& entries, const std::vector<IndexFloppy>& floppies,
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
    for (const IndexFloppy& f : floppies) {
        const int last = indexFileRecords(f);
        if (last > kMaxIndexRecords) {
            err = {plan.file, g.line, "INDEX floppy " + std::to_string(f.floppy) + " would hold " + std::to_string(last) +
                                          " index records, more than the " + std::to_string(kMaxIndexRecords) +
                                          " a file may have; add an index-break"};
            return false;
        }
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
        e.low = Str(entries.keyText(f.first));
        e.high = Str(entries.keyText(f.first + f.count - 1));
        e.count1 = static_cast<Int>(last);
        e.count2 = 0;
        table.push_back(e);
    }
    // Each floppy's entries go into its file's bytes and are let go.
    for (const IndexFloppy& f : floppies)
        if (!added(groupFileName(plan, "KEYS." + PadZero(f.floppy, 3)),
                   store::indexFileBytes(g.K, f.count, [&](std::size_t i) { return entries.at(f.first + i); })))
            return false;
    if (!added(groupFileName(plan, "CDKY.DDF"), store::indexFloppyFileBytes(g.K, table))) return false;
    // The pending-changes index starts empty: the keys of edits made before the build belong
    // to the records the build replaces.
    return added(groupFileName(plan, "KEYS.TMP"), store::pendingIndexBytes(pendingRecordLength(g.K), g.K, {}));
}

}  // namespace lume::lumebuild
