// The index of a group: one entry per main subject, alternate subject and reference of every
// item, sorted by the full key and spread over the INDEX floppies at the group's breaks; each
// floppy's index file (XRKEYS.nnn), the index floppy file that says which keys each floppy
// holds (XRCDKY.DDF), and the empty pending-changes index (XRKEYS.TMP).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/record_formats.h"
#include "lib/store/group_replace.h"
#include "tools/lumebuild/text_floppy_writer.h"

namespace lume::lumebuild {

// Bytes of packed entries held at once; beyond them each run of entries is sorted and put in a
// scratch file, and the runs are merged as the index files are written.
inline constexpr std::size_t kIndexRunBytes = 2 << 20;

// The entries of a group's items, gathered as the items are written, each packed as an index
// file's record holds it; a large group's are sorted in runs kept in a scratch file in
// `scratch` (a folder of the build's; the file has no name there and goes with the process).
class IndexEntries {
public:
    IndexEntries(int K, std::filesystem::path scratch, std::size_t runBytes = kIndexRunBytes);
    ~IndexEntries();
    IndexEntries(const IndexEntries&) = delete;
    IndexEntries& operator=(const IndexEntries&) = delete;
    // false with `problem`: the scratch file could not be written.
    bool add(const PlannedItem& it, const ItemPlace& place, std::string& problem);
    std::size_t size() const { return count_; }
    // Every entry in index order (equal keys in the order of the items), as its record. false
    // with `problem`: the scratch file could not be read.
    bool walk(const std::function<void(std::string_view record)>& each, std::string& problem);
    // An entry's key text (K characters) in its record.
    std::string_view keyText(std::string_view record) const;

private:
    void put(const IndexEntry& e);
    void sortRun();
    bool spill(std::string& problem);
    IndexLayout layout_;
    int K_;
    std::size_t length_;  // of a record
    std::size_t runBytes_;
    std::filesystem::path scratch_;
    std::string run_;  // the entries since the last spill
    bool runSorted_ = false;
    int fd_ = -1;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;  // the spilled runs: offset, bytes
    std::size_t count_ = 0;
    std::string record_;
};

struct IndexFloppy {
    int floppy = 0;
    std::size_t count = 0;
    Str low, high;  // its first and last entries' key texts
};

// The entries, in order, split at the breaks. false when an INDEX floppy would be empty (err
// names the break that leaves it so) or the entries could not be read back (line 0).
bool spreadIndex(const GroupPlan& plan, IndexEntries& entries, std::vector<IndexFloppy>& out, SourceError& err);

// Records in an INDEX floppy's file: header, lower bound, entries, high sentinel.
int indexFileRecords(const IndexFloppy& f);

// Adds the index files, the index floppy file and the empty pending-changes index to `files`.
// false with err: an index too large for the capacity or the record numbers (nothing added
// then), or a file that could not be written.
bool writeIndex(const GroupPlan& plan, IndexEntries& entries, const std::vector<IndexFloppy>& floppies,
                store::GroupReplacement& files, SourceError& err);

}  // namespace lume::lumebuild
