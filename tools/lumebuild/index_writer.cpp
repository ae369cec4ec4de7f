#include "tools/lumebuild/index_writer.h"

#include <algorithm>

#include "lib/group_files.h"
#include "lib/text_helpers.h"
#include "platform/files/numbers.h"
#include "tools/lumebuild/record_output.h"

namespace lume::lumebuild {
namespace {

// X7000 keeps the last record number of a file below this, so that positions after it fit.
constexpr int kMaxIndexRecords = kMaxRecordNumber - 1;

Str n(double v) { return std::to_string(static_cast<long long>(v)); }

std::string record(int length) { return std::string(static_cast<std::size_t>(length), '\0'); }

// Header, lower bound, the entries, high sentinel.
std::vector<std::string> sortedKeyFile(const IndexLayout& layout, const std::vector<IndexEntry>& entries) {
    const int last = static_cast<int>(entries.size()) + 3;
    std::vector<std::string> recs;
    std::string header = record(layout.length);
    putInt16(&header[0], static_cast<Int>(last));
    recs.push_back(header);
    // The lower bound is never compared; zeros sort below every key and read as "no entry".
    recs.push_back(record(layout.length));
    for (const IndexEntry& e : entries) {
        std::string rec = record(layout.length);
        packIndexEntry(layout, e, rec);
        recs.push_back(rec);
    }
    std::string high = record(layout.length);
    IndexEntry sentinel;
    sentinel.pointer1 = static_cast<Int>(last);
    sentinel.indexFloppy = kHighKeyByte;
    sentinel.keyText = Str(static_cast<std::size_t>(layout.textFloppy - layout.keyText), static_cast<char>(kHighKeyByte));
    sentinel.textFloppy = kHighKeyByte;
    packIndexEntry(layout, sentinel, high);
    recs.push_back(high);
    return recs;
}

}  // namespace

int indexFileRecords(const IndexFloppy& f) { return static_cast<int>(f.entries.size()) + 3; }

bool spreadIndex(const GroupPlan& plan, const TextFloppiesWritten& text, std::vector<IndexFloppy>& out,
                 SourceError& err) {
    const int K = plan.group.K;
    const IndexLayout layout = indexLayout(K);
    std::vector<IndexEntry> all;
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
    std::stable_sort(all.begin(), all.end(), [&](const IndexEntry& a, const IndexEntry& b) {
        return indexKey(layout, a) < indexKey(layout, b);
    });

    out.assign(plan.breaks.size() + 1, {});
    for (std::size_t f = 0; f < out.size(); ++f) out[f].floppy = static_cast<int>(f) + 1;
    for (const IndexEntry& e : all) {
        const Str key = e.keyText.substr(0, static_cast<std::size_t>(K));
        std::size_t f = 0;
        while (f < plan.breaks.size() && !(key < plan.breaks[f].key)) ++f;
        out[f].entries.push_back(e);
    }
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

bool writeIndex(const GroupPlan& plan, const std::vector<IndexFloppy>& floppies, const std::filesystem::path& dir,
                std::vector<std::filesystem::path>& files, SourceError& err) {
    const GroupDescription& g = plan.group;
    const IndexLayout layout = indexLayout(g.K);
    auto written = [&](const std::filesystem::path& path, const std::string& problem) {
        if (!problem.empty()) {
            err = {plan.file, 0, problem};
            return false;
        }
        files.push_back(path);
        return true;
    };

    std::vector<std::string> table = {packIndexHeader(g.K, static_cast<Int>(floppies.size() + 2), 0)};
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
        const std::filesystem::path path = dir / groupFileName(plan, "KEYS." + PadZero(f.floppy, 3));
        if (!written(path, writeRecordFile(path, layout.length, sortedKeyFile(layout, f.entries)))) return false;

        IndexFloppyEntry e;
        // A blank name: the split check marks a floppy whose index outgrew it with "*".
        e.name = " ";
        e.volume = f.floppy;
        e.low = f.entries.front().keyText;
        e.high = f.entries.back().keyText;
        e.count1 = static_cast<Int>(last);
        e.count2 = 0;
        table.push_back(packIndexEntry(e, g.K));
    }
    const std::filesystem::path tablePath = dir / groupFileName(plan, "CDKY.DDF");
    if (!written(tablePath, writeRecordFile(tablePath, indexFloppyRecordLength(g.K), table))) return false;

    const IndexLayout pending = pendingIndexLayout(g.K);
    const std::filesystem::path pendingPath = dir / groupFileName(plan, "KEYS.TMP");
    return written(pendingPath, writeRecordFile(pendingPath, pending.length, sortedKeyFile(pending, {})));
}

}  // namespace lume::lumebuild
