#include "lib/store/index_maintenance_plan.h"

#include <algorithm>
#include <set>

#include "lib/floppy_select.h"
#include "lib/record_formats.h"
#include "platform/files/numbers.h"

namespace lume::store::maintenance {
namespace {

Str textOf(const Str& key, int K) { return key.substr(0, static_cast<std::size_t>(K)); }

// A floppy's range: the key texts of its first and last entries; the table's for an empty one.
Str lowOf(const Floppy& f, int K) {
    if (f.looked) return f.heldEntries == 0 ? textOf(f.low, K) : textOf(f.firstKey, K);
    return f.entries.empty() ? textOf(f.low, K) : textOf(f.entries.front().key, K);
}
Str highOf(const Floppy& f, int K) {
    if (f.looked) return f.heldEntries == 0 ? textOf(f.high, K) : textOf(f.lastKey, K);
    return f.entries.empty() ? textOf(f.high, K) : textOf(f.entries.back().key, K);
}

bool before(const KeyedEntry& a, const KeyedEntry& b) { return a.key < b.key; }

}  // namespace

KeyedEntry keyedEntry(const IndexLayout& layout, std::string record) {
    const IndexEntry e = unpackIndexEntry(layout, record);
    KeyedEntry k;
    k.key = record.substr(static_cast<std::size_t>(layout.keyField), static_cast<std::size_t>(layout.keyLength));
    k.title = e.pointer1;
    k.alternates = e.pointer2;
    k.extension = e.pointer3;
    k.textFloppy = e.textFloppy;
    k.record = std::move(record);
    return k;
}

std::size_t floppyFor(const std::vector<Floppy>& floppies, const Str& keyText, int namedVolume, int K) {
    const Str key = textOf(keyText, K);
    std::size_t i = 0;
    while (i + 1 < floppies.size() && highOf(floppies[i], K) < key) ++i;
    if (i == 0 || !(key < lowOf(floppies[i], K))) return i;
    // Between floppies i - 1 and i.
    if (floppies[i - 1].volume == namedVolume) return i - 1;
    if (floppies[i].volume == namedVolume) return i;
    return lowOf(floppies[i], K).find(leadWord(key)) != Str::npos ? i : i - 1;
}

std::vector<long> incomingCounts(const std::vector<Floppy>& floppies, const std::vector<PendingEntry>& pending, int K) {
    std::vector<long> counts(floppies.size(), 0);
    if (floppies.empty()) return counts;
    for (const PendingEntry& p : pending)
        if (p.entry.title != kDeletedEntry) ++counts[floppyFor(floppies, p.entry.key, p.indexFloppy, K)];
    return counts;
}

namespace {

// The pending entries of a floppy held as its file's bytes put in among its entries, as the
// merge of entries taken apart does: each after the entries of its key already there, a double
// (the same key, title record and continuation as an entry before it) left out.
void mergeHeld(Floppy& f, std::vector<KeyedEntry>& add, const IndexLayout& layout, int length, MergeCounts& counts,
               std::set<std::pair<Int, Int>>& namedOnce) {
    const std::string& old = *f.fileBytes;
    const auto L = static_cast<std::size_t>(length);
    const auto keyAt = static_cast<std::size_t>(layout.keyField), keyLength = static_cast<std::size_t>(layout.keyLength);
    const long n = f.heldEntries;
    auto keyOf = [&](long i) { return std::string_view(old).substr((static_cast<std::size_t>(i) + 2) * L + keyAt, keyLength); };
    auto pairOf = [&](long i) {
        const std::string_view rec = std::string_view(old).substr((static_cast<std::size_t>(i) + 2) * L, L);
        return std::make_pair(int16FromBytes(rec.substr(static_cast<std::size_t>(layout.pointer1), 2)),
                              int16FromBytes(rec.substr(static_cast<std::size_t>(layout.pointer3), 2)));
    };
    std::stable_sort(add.begin(), add.end(), before);
    // Each entry kept, with the number of old entries that stand before it.
    std::vector<std::pair<long, const KeyedEntry*>> kept;
    for (const KeyedEntry& e : add) {
        long lo = 0, hi = n;  // the first old entry of a greater key
        while (lo < hi) {
            const long mid = lo + (hi - lo) / 2;
            if (std::string_view(e.key) < keyOf(mid)) hi = mid;
            else lo = mid + 1;
        }
        bool twice = false;
        for (long i = lo - 1; i >= 0 && keyOf(i) == e.key && !twice; --i) twice = pairOf(i) == std::make_pair(e.title, e.extension);
        for (auto it = kept.rbegin(); it != kept.rend() && !twice && it->second->key == e.key; ++it)
            twice = it->second->title == e.title && it->second->extension == e.extension;
        if (twice) {
            ++counts.duplicates;
            continue;
        }
        ++counts.merged;
        if (namedOnce.insert({e.textFloppy, e.title}).second) counts.named.push_back({e.textFloppy, e.title, e.alternates});
        kept.emplace_back(lo, &e);
    }
    const long total = n + static_cast<long>(kept.size());
    std::string& out = f.fresh;
    out.clear();
    out.reserve((static_cast<std::size_t>(total) + 3) * L);
    out.append(old, 0, 2 * L);
    putInt16(&out[0], static_cast<Int>(total + 3));
    long from = 0;
    for (const auto& [at, e] : kept) {
        out.append(old, (static_cast<std::size_t>(from) + 2) * L, static_cast<std::size_t>(at - from) * L);
        std::string record = e->record.substr(0, std::min(e->record.size(), L));
        record.resize(L, '\0');
        out += record;
        from = at;
    }
    out.append(old, (static_cast<std::size_t>(from) + 2) * L, static_cast<std::size_t>(n - from) * L);
    std::string high(L, '\0');
    putInt16(&high[0], static_cast<Int>(total + 3));
    const Str key = highSentinelKey(layout);
    high.replace(keyAt, key.size(), key);
    out += high;
    f.heldEntries = total;
    if (total > 0) {
        f.firstKey = out.substr(2 * L + keyAt, keyLength);
        f.lastKey = out.substr((static_cast<std::size_t>(total) + 1) * L + keyAt, keyLength);
    }
}

}  // namespace

MergeCounts merge(std::vector<Floppy>& floppies, std::vector<PendingEntry> pending, int K, const IndexLayout& layout, int length) {
    MergeCounts counts;
    std::set<std::pair<Int, Int>> namedOnce;
    std::vector<std::vector<KeyedEntry>> incoming(floppies.size());
    for (PendingEntry& p : pending) {
        if (p.entry.title == kDeletedEntry) {
            ++counts.dropped;
            counts.deleted.push_back(std::move(p.entry));
            continue;
        }
        if (floppies.empty()) continue;
        p.entry.fromPending = true;
        incoming[floppyFor(floppies, p.entry.key, p.indexFloppy, K)].push_back(std::move(p.entry));
    }
    for (std::size_t f = 0; f < floppies.size(); ++f) {
        if (floppies[f].held()) {
            mergeHeld(floppies[f], incoming[f], layout, length, counts, namedOnce);
            continue;
        }
        if (floppies[f].looked) continue;  // held as it is: no entry comes to it, none of it goes
        std::vector<KeyedEntry>& add = incoming[f];
        std::stable_sort(add.begin(), add.end(), before);
        std::vector<KeyedEntry> all;
        all.reserve(floppies[f].entries.size() + add.size());
        std::merge(std::make_move_iterator(floppies[f].entries.begin()), std::make_move_iterator(floppies[f].entries.end()),
                   std::make_move_iterator(add.begin()), std::make_move_iterator(add.end()), std::back_inserter(all), before);
        // Deleted entries out; of the entries with one key, each title record once for each
        // continuation (two long subjects of one item may share their first K characters).
        std::vector<KeyedEntry> kept;
        kept.reserve(all.size());
        std::set<std::pair<Int, Int>> titles;
        Str runKey;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (i == 0 || all[i].key != runKey) {
                titles.clear();
                runKey = all[i].key;
            }
            if (all[i].title == kDeletedEntry) {
                ++counts.dropped;
                counts.deleted.push_back(std::move(all[i]));
                continue;
            }
            if (!titles.insert({all[i].title, all[i].extension}).second) {
                ++counts.duplicates;
                continue;
            }
            if (all[i].fromPending) {
                ++counts.merged;
                if (namedOnce.insert({all[i].textFloppy, all[i].title}).second)
                    counts.named.push_back({all[i].textFloppy, all[i].title, all[i].alternates});
            }
            all[i].fromPending = false;
            kept.push_back(std::move(all[i]));
        }
        floppies[f].entries = std::move(kept);
    }
    return counts;
}

std::vector<std::vector<KeyedEntry>> splitEntries(const std::vector<KeyedEntry>& entries, long maxEntries, int K,
                                                  std::vector<Str>& oversized) {
    // The runs of one key text: [start, end) each.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i + 1;
        while (j < entries.size() && textOf(entries[j].key, K) == textOf(entries[i].key, K)) ++j;
        runs.emplace_back(i, j);
        if (static_cast<long>(j - i) > maxEntries) oversized.push_back(textOf(entries[i].key, K));
        i = j;
    }
    const auto size = [](const std::pair<std::size_t, std::size_t>& r) { return static_cast<long>(r.second - r.first); };

    // Cuts for `parts` parts: each part takes runs until it reaches its even share of what is
    // left, never going over the limit (a run larger than the limit alone excepted). Gives
    // back the cut positions, or nothing when `parts` parts do not hold everything.
    auto cutInto = [&](long parts) {
        std::vector<std::size_t> cuts;  // indexes into runs where a part begins
        std::size_t r = 0;
        long left = static_cast<long>(entries.size());
        for (long p = 0; p < parts && r < runs.size(); ++p) {
            cuts.push_back(r);
            const long share = (left + (parts - p) - 1) / (parts - p);
            long taken = 0;
            while (r < runs.size()) {
                const long n = size(runs[r]);
                if (taken > 0 && (taken + n > maxEntries || taken >= share)) break;
                taken += n;
                ++r;
                if (taken >= share) break;
            }
            left -= taken;
        }
        if (r < runs.size()) cuts.clear();
        return cuts;
    };
    std::vector<std::size_t> cuts;
    for (long parts = std::max<long>(1, (static_cast<long>(entries.size()) + maxEntries - 1) / std::max<long>(1, maxEntries));
         cuts.empty() && parts <= static_cast<long>(runs.size()); ++parts)
        cuts = cutInto(parts);
    if (cuts.empty()) cuts.push_back(0);

    std::vector<std::vector<KeyedEntry>> out;
    for (std::size_t c = 0; c < cuts.size(); ++c) {
        const std::size_t from = runs.empty() ? 0 : runs[cuts[c]].first;
        const std::size_t to = c + 1 < cuts.size() ? runs[cuts[c + 1]].first : entries.size();
        out.emplace_back(entries.begin() + static_cast<long>(from), entries.begin() + static_cast<long>(to));
    }
    return out;
}

}  // namespace lume::store::maintenance
