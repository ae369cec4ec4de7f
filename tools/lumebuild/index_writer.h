// The index of a group: one entry per main subject, alternate subject and reference of every
// item, sorted by the full key and spread over the INDEX floppies at the group's breaks; each
// floppy's index file (XRKEYS.nnn), the index floppy file that says which keys each floppy
// holds (XRCDKY.DDF), and the empty pending-changes index (XRKEYS.TMP).
#pragma once
#include <vector>

#include "lib/record_formats.h"
#include "lib/store/group_replace.h"
#include "tools/lumebuild/text_floppy_writer.h"

namespace lume::lumebuild {

struct IndexFloppy {
    int floppy = 0;
    std::vector<IndexEntry> entries;  // in index order
};

// The entries of every item, in index order, split at the breaks. false when an INDEX floppy
// would be empty (err names the break that leaves it so).
bool spreadIndex(const GroupPlan& plan, const TextFloppiesWritten& text, std::vector<IndexFloppy>& out,
                 SourceError& err);

// Records in an INDEX floppy's file: header, lower bound, entries, high sentinel.
int indexFileRecords(const IndexFloppy& f);

// Adds the index files, the index floppy file and the empty pending-changes index to `files`;
// the floppies' entries are moved into the files' bytes.
// false with err: an index too large for the capacity or the record numbers (nothing added
// then), or a file that could not be written.
bool writeIndex(const GroupPlan& plan, std::vector<IndexFloppy>& floppies, store::GroupReplacement& files,
                SourceError& err);

}  // namespace lume::lumebuild
