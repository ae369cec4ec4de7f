// The open files of a program by file number, as the old programs used them: a number is
// opened as a record file or as a text file, every later read, write and close names it, and
// all can be closed at once. Names are resolved through the drives; a text file named
// "LPT1:" .. "LPT3:" is the printer (see printer.h).
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/files/drives.h"
#include "platform/files/record_file.h"
#include "platform/files/text_file.h"
#include "platform/settings.h"

namespace lume {

inline constexpr int kMaxFileNumber = 255;

class FileTable {
public:
    // Both are kept by reference and must outlive the table.
    FileTable(const Drives& drives, const Settings& settings) : drives_(drives), settings_(settings), serial_(nextSerial()) {}
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable() { closeAll(); }

    FileResult openRecord(int number, std::string_view name, int recordLength,
                          const RecordOpenOptions& options = {});
    FileResult openText(int number, std::string_view name, TextMode mode,
                        TextFormat format = TextFormat::Data);

    bool isOpen(int number) const;
    // The file open under the number, or nullptr (not open, or of the other kind).
    RecordFile* record(int number);
    TextFile* text(int number);

    FileResult close(int number);
    // Closes every file, the kept ones too; the first failure is the result.
    FileResult closeAll();

    // ---- files kept open for a later open ----
    // A program that goes back and forth between the same few record files (a search over
    // the TEXT floppies of a wide range, whose entries alternate between floppies) can close a
    // file read-only into the kept files instead: its number is free, but the file stays open
    // with its shared lock and its image, and a later open of the same file takes it back
    // without reading it again. The lock keeps other programs from writing it meanwhile, and
    // the image is the one every RecordFile of this program on the file shares and keeps in
    // step with their writes (record_file.h), so a kept file reads what the file holds. A
    // file open for writing is closed as close() closes it: it would lock every other program
    // out.
    //
    // The kept files are bounded in number (keptLimit(): each holds two descriptors, and half
    // of those the process may open less 128 are theirs, at most kMaxKeptFiles: 448 under the
    // usual limit of 1024, a search over 200 TEXT floppies keeping all) and in the bytes their
    // images hold (kMaxKeptBytes, as counted when each was kept); the longest unused go first.
    // An open that fails for want of descriptors is tried again with the kept files closed.
    static constexpr int kMaxKeptFiles = 512;
    static constexpr long long kMaxKeptBytes = 256LL << 20;
    FileResult closeKeeping(int number);
    // The kept file of that open (RecordFile::openSerial) back under the number, without a
    // look at the disk: for a caller that knows the file's name still names it. False when it
    // is no longer kept (or the number is in use); nothing changes then.
    bool reopenKept(int number, unsigned long long serial);
    // openRecord() takes back a kept file of the same name, record length and access after
    // one look at the name: when the name now names another file (replaced, as the builder
    // replaces a group's files), the kept one is closed and the file opened afresh.
    int keptFiles() const { return static_cast<int>(kept_.size()); }
    long long keptBytes() const { return keptBytes_; }
    static int keptLimit();
    // Other bounds for this table (the tests' small ones); the kept files over them go now.
    void limitKept(int files, long long bytes);

    // Tells this table from every other table of the process, one made at the same address
    // after this one is gone too: what the library keeps for the files of one program's table
    // (the record values of its files 2 and 3) starts afresh with another table.
    unsigned long long serial() const { return serial_; }

    // A file number the table takes: 1 .. kMaxFileNumber.
    static bool validNumber(int number) { return number >= 1 && number <= kMaxFileNumber; }

private:
    struct Kept {
        std::unique_ptr<RecordFile> file;
        std::string path;
        long long bytes = 0;
    };
    using KeptList = std::list<Kept>;  // the longest unused first
    void dropKept(KeptList::iterator it);
    bool takeKept(int number, KeptList::iterator it);

    const Drives& drives_;
    const Settings& settings_;
    std::map<int, std::unique_ptr<RecordFile>> records_;
    std::map<int, std::unique_ptr<TextFile>> texts_;
    KeptList kept_;
    std::unordered_map<unsigned long long, KeptList::iterator> keptBySerial_;
    std::unordered_map<std::string, KeptList::iterator> keptByPath_;
    long long keptBytes_ = 0;
    int keptFilesBound_ = keptLimit();
    long long keptBytesBound_ = kMaxKeptBytes;
    void trimKept();
    static unsigned long long nextSerial();
    unsigned long long serial_;
};

}  // namespace lume
