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

int indexFileRecords(const IndexFloppy& f) { return static_cast<int>(f.entries.size()) + 3; }

bool spreadIndex(const GroupPlan& plan, const TextFloppiesWritten& text, std::vector<IndexFloppy>& out,
                 SourceError& err) {
    const int K = plan.group.K;
    const IndexLayout layout = indexLayout(K);
    std::vector<IndexEntry> all;
    std::size_t count = 0;
    for (const PlannedItem& it : plan.items) count += 1 + it.alternates.size() + it.references.size();
    all.reserve(count);
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const PlannedItem& it = plan.items[i];
        const ItemPlace& p = text.places[i];
        IndexEntry e;
        e.pointer1 = p.title;
        e.pointer2 = p.firstAlternate;
        e.textFloppy = static_cast<Int>(p.floppy);
        e.pointer3 = p.subjectLink;
        e.keyText = subjectKeyText(it.subject, K);
        all.push_back(e);
        for (std::size_t a = 0; a < it.alternates.size(); ++a) {
            e.pointer3 = p.alternateLinks[a];
            e.keyText = subjectKeyText(it.alternates[a], K);
            all.push_back(e);
        }
        e.pointer3 = 0;
        for (const Str& r : it.references) {
            e.keyText = referenceKeyText(r, K);
            all.push_back(e);
        }
    }
    // Equal keys (the same key text on the same TEXT floppy) keep the order of the items.
    store::sortIndexEntries(layout, all);

    out.assign(plan.breaks.size() + 1, {});
    for (std::size_t f = 0; f < out.size(); ++f) out[f].floppy = static_cast<int>(f) + 1;
    // In index order, so each floppy's entries follow those of the one before.
    std::vector<std::size_t> floppyOf(all.size());
    std::vector<std::size_t> counts(out.size(), 0);
    std::size_t on = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string_view key = std::string_view(all[i].keyText).substr(0, static_cast<std::size_t>(K));
        while (on < plan.breaks.size() && !(key < std::string_view(plan.breaks[on].key))) ++on;
        floppyOf[i] = on;
        ++counts[on];
    }
    for (std::size_t f = 0; f < out.size(); ++f) out[f].entries.reserve(counts[f]);
    for (std::size_t i = 0; i < all.size(); ++i) out[floppyOf[i]].entries.push_back(std::move(all[i]));
    std::vector<IndexEntry>().swap(all);
    for (std::size_t f = 0; f < out.size(); ++f) {
        if (!out[f].entries.empty()) continue;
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

bool writeIndex(const GroupPlan& plan, std::vector<IndexFloppy>& floppies, store::GroupReplacement& files,
                SourceError& err) {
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
        e.low = f.entries.front().keyText;
        e.high = f.entries.back().keyText;
        e.count1 = static_cast<Int>(last);
        e.count2 = 0;
        table.push_back(e);
    }
    // Each floppy's entries go into its file's bytes and are let go.
    for (IndexFloppy& f : floppies)
        if (!added(groupFileName(plan, "KEYS." + PadZero(f.floppy, 3)), store::indexFileBytes(g.K, std::exchange(f.entries, {}))))
            return false;
    if (!added(groupFileName(plan, "CDKY.DDF"), store::indexFloppyFileBytes(g.K, table))) return false;
    // The pending-changes index starts empty: the keys of edits made before the build belong
    // to the records the build replaces.
    return added(groupFileName(plan, "KEYS.TMP"), store::pendingIndexBytes(pendingRecordLength(g.K), g.K, {}));
}

}  // namespace lume::lumebuild
