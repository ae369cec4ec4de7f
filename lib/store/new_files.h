// The bytes of a File Group's files made whole and new, in one place: an index of an INDEX
// floppy and a pending-changes index, a TEXT floppy's text and key-extension files, the group
// reference file, the display settings, the index floppy file and the parameter file. The
// layouts are those of lib/record_formats.h and lib/group_files.h; whoever makes a group (the
// builder) or a missing file of one (the search program) asks here for the bytes and puts them
// in place with replaceFile, so that a reader finds the old file or the new one, never a part.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/group_files.h"
#include "lib/record_formats.h"
#include "platform/files/result.h"

namespace lume::store {

// Records 1, 2, ... of `length` bytes each, every one cut or zero-filled to it.
std::string recordFileBytes(int length, const std::vector<std::string>& records);
// Lines, each ended with CR LF.
std::string textLinesBytes(const std::vector<Str>& lines);

// The order of an index: by the full key (unsigned bytes, a shorter key before a longer one it
// begins), equal keys in the order given.
void sortIndexEntries(const IndexLayout& layout, std::vector<IndexEntry>& entries);

// An index file: the header (the number of the high sentinel), the lower bound, the entries in
// index order and the high sentinel (key of 200s, its pointer 1 its own record number). The
// INDEX floppy's lower bound is all zeros; the pending-changes index's holds a key of K blanks,
// as the search program has always made it. Records of `recordLength` bytes laid out for K.
std::string indexFileBytes(int K, std::vector<IndexEntry> entries);
// The same of `count` entries packed already (each as the file's record holds it) and in index
// order, entry(i) giving the i-th: a builder keeps its many entries packed.
std::string indexFileBytes(int K, std::size_t count, const std::function<std::string_view(std::size_t)>& entry);
std::string pendingIndexBytes(int recordLength, int K, std::vector<IndexEntry> entries);

// A new text file of a TEXT floppy: its header (no free record, next new after the last
// record, the floppy number) and records 2, 3, ... as given.
std::string textFileBytes(const RecordWidths& w, Int floppy, const std::vector<TextRecord>& records);
// The same made a record at a time: each packed as it comes, so that a large floppy is never
// held as records.
class TextFileBytes {
public:
    explicit TextFileBytes(const RecordWidths& w);
    void add(const TextRecord& r);  // records 2, 3, ...
    std::size_t records() const { return count_; }
    std::string finish(Int floppy);  // the file's bytes; empty again afterwards
    // For a file written in parts: the bytes made since the last part (the header's place
    // first), let go here; once every record is added, the header that goes at the start.
    std::string takePart();
    std::size_t partBytes() const { return data_.size(); }
    std::string header(Int floppy) const;
private:
    RecordWidths w_;
    std::size_t length_ = 0, count_ = 0;
    std::string data_, record_;
};
// A new key-extension file: its header (no free record, next new after the last record) and
// records 2, 3, ... as given.
std::string keyExtFileBytes(const RecordWidths& w, const std::vector<KeyExtRecord>& records);
// The same of `count` records packed already (each of the file's record length), as a builder
// packs them when they come.
std::string keyExtFileBytes(const RecordWidths& w, std::size_t count, std::string_view packed);
// Records 2 .. this many + 1 a text or key-extension file can be made with: its next new must
// stay a record number an allocation can take.
inline constexpr int kMaxNewRecords = kMaxRecordNumber - 2;

// The group reference file: record 1 the configuration (packed here), record 2 the drive map.
std::string groupReferenceBytes(GroupConfig& c, const Str& driveMap);
std::string displaySettingsBytes(const DisplaySettings& d);
// The index floppy file: its header and one record per INDEX floppy.
std::string indexFloppyFileBytes(int K, const std::vector<IndexFloppyEntry>& floppies);
std::string parameterFileBytes(const GroupConfig& c);

// The files a TEXT floppy is given when it has none, made whole at once (replaceFile). Records
// of `recordLength` bytes, from the group's file-parameter table.
FileResult createEmptyPendingIndex(const std::filesystem::path& path, int recordLength, int K);
FileResult createEmptyKeyExtFile(const std::filesystem::path& path, int recordLength);

}  // namespace lume::store
