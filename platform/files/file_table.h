// The open files of a program by file number, as the old programs used them: a number is
// opened as a record file or as a text file, every later read, write and close names it, and
// all can be closed at once. Names are resolved through the drives; a text file named
// "LPT1:" .. "LPT3:" is the printer (see printer.h).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/drives.h"
#include "platform/files/record_file.h"
#include "platform/files/text_file.h"
#include "platform/settings.h"

namespace lume {

inline constexpr int kMaxFileNumber = 255;

class FileTable {
public:
    // Both are kept by reference and must outlive the table.
    FileTable(const Drives& drives, const Settings& settings) : drives_(drives), settings_(settings) {}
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
    // Closes every file; the first failure is the result.
    FileResult closeAll();

    // A file number the table takes: 1 .. kMaxFileNumber.
    static bool validNumber(int number) { return number >= 1 && number <= kMaxFileNumber; }

private:
    const Drives& drives_;
    const Settings& settings_;
    std::map<int, std::unique_ptr<RecordFile>> records_;
    std::map<int, std::unique_ptr<TextFile>> texts_;
};

}  // namespace lume
