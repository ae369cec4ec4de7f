// The index of a group: one entry per main subject, alternate subject and reference of every
// item, sorted by the full key and spread over the INDEX floppies at the group's breaks; each
// floppy's index file (XRKEYS.nnn), the index floppy file that says which keys each floppy
// holds (XRCDKY.DDF), and the empty pending-changes index (XRKEYS.TMP).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/record_formats.h"
#include "lib/store/group_replace.h"
#include "tools/lumebuild/text_floppy_writer.h"

namespace lume::lumebuild {

// The entries of a group's items, gathered as the items are written, each packed as an index
// file's record holds it: a large group's entries are not held as entries.
class IndexEntries {
public:
    explicit IndexEntries(int K);
    void add(const PlannedItem& it, const ItemPlace& place);
    std::size_t size() const { return order_.size(); }
    // Puts them in index order (equal keys in the order of the items).
    void sort();
    // The i-th entry in that order, as its record.
    std::string_view at(std::size_t i) const;
    // Its key text (K characters).
    std::string_view keyText(std::size_t i) const;

private:
    void put(const IndexEntry& e);
    IndexLayout layout_;
    int K_;
    std::string records_;
    std::vector<std::uint32_t> order_;
    std::string record_;
};

struct IndexFloppy {
    int floppy = 0;
    std::size_t first = 0, count = 0;  // its entries, in index order
};

// The entries, sorted, split at the breaks. false when an INDEX floppy would be empty (err
// names the break that leaves it so).
bool spreadIndex(const GroupPlan& plan, IndexEntries& entries, std::vector<IndexFloppy>& out, SourceError& err);

// Records in an INDEX floppy's file: header, lower bound, entries, high sentinel.
int indexFileRecords(const IndexFloppy& f);

// Adds the index files, the index floppy file and the empty pending-changes index to `files`.
// false with err: an index too large for the capacity or the record numbers (nothing added
// then), or a file that could not be written.
bool writeIndex(const GroupPlan& plan, const IndexEntries& entries, const std::vector<IndexFloppy>& floppies,
                store::GroupReplacement& files, SourceError& err);

}  // namespace lume::lumebuild
