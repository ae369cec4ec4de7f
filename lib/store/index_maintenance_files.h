// The files the index maintenance works on: each opened for writing (so that no other program
// reads it half changed) and read whole at the start, checked before anything is planned, and
// written back only where its records changed, cut to its new length.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/block.h"
#include "lib/record_formats.h"
#include "platform/files/record_file.h"

namespace lume::store::maintenance {

struct GroupFile {
    Str name;                    // as the group names it ("C:XRKEYS.002"), for messages
    std::filesystem::path path;
    std::unique_ptr<RecordFile> file;
    std::string bytes;           // its records as read, whole records only
    // The file as it was found before it was opened: whether it was there, its size and its
    // time of change (nanoseconds).
    bool existed = false;
    long long sizeBefore = 0, changedBefore = 0;
    int length = 0;              // record length
    long long records() const { return length > 0 ? static_cast<long long>(bytes.size()) / length : 0; }
    std::string record(long long n) const;  // 1-based; zeros beyond the end
};

// The full name of a group file on a drive ("C:" + the name mapped for the group), and
// whether it is there.
Str groupFileName(SharedBlock& b, const Str& drive, const Str& name, bool& exists);

// Opens the file for reading and writing and reads it whole; a missing file is created only
// with `create`. Empty, or why it could not be (naming the file).
Str openWhole(GroupFile& f, const Str& fullName, int length, bool create);

// Writes `fresh` (whole records) where it differs from what the file held, neighbouring
// changed records in one write, and cuts the file to fresh's length. `changed` tells whether
// anything was written. Empty, or why it failed.
Str writeDifferences(GroupFile& f, const std::string& fresh, bool& changed);

// A sorted key file taken apart: record 1, record 2 and the entries 3 .. L - 1.
struct SortedKeys {
    std::string header, lowerBound;
    std::vector<std::string> entries;
};
// Empty, or what makes the file untrustworthy: a header naming no sentinel it holds, an entry
// that ends the entries or stands out of order, a record length too short for the layout.
Str readSortedKeys(const GroupFile& f, const IndexLayout& layout, SortedKeys& out);
// The same look at a file's bytes (its whole records of `length` bytes, `name` for the
// messages) without taking them apart: empty, and `last` the record of the high sentinel, or
// what is wrong.
Str sortedKeysProblem(const Str& name, std::string_view bytes, int length, const IndexLayout& layout, long long& last);
// A sorted key file looked through without taking its entries apart.
struct LookedKeys {
    bool asWritten = false;  // exactly as sortedKeyBytes writes it, no entry deleted or doubled
    bool marked = false;     // an entry is marked deleted
    long entries = 0;
    std::string firstKey, lastKey;  // the key fields of its first and last entries
};
// Empty, or why the file cannot be opened and read (naming it). `buffer` is reused from one
// file to the next.
Str lookAtSortedKeys(const Str& fullName, int length, const IndexLayout& layout, std::string& buffer, LookedKeys& out);
// The same look at a file's bytes already read (whole records of `length` bytes).
void lookAtSortedKeyBytes(std::string_view bytes, int length, const IndexLayout& layout, LookedKeys& out);

// The bytes of a sorted key file: the header with its last record number, the lower bound,
// the entries, the high sentinel (its pointer 1 the last record, its key all 200).
std::string sortedKeyBytes(const IndexLayout& layout, int length, const std::string& header,
                           const std::string& lowerBound, const std::vector<const std::string*>& entries);

}  // namespace lume::store::maintenance
