// Sequential text files: input of comma-separated values as the old INPUT# statement read
// them, input of whole lines, output of whole lines. This is the one value reader of the
// system; TextInput also reads values from a text in memory (the built-in lists).
//
// Reading a value (readValue):
// - blanks (space, tab) and line ends before it are skipped, so values run on across lines
//   and empty lines are passed over;
// - a value that starts with a double quote runs to the closing quote (commas kept); what
//   follows, up to the next comma or line end, is skipped. A quote never closed ends at the
//   line end, so a damaged line cannot swallow the rest of the file;
// - any other value ends at a comma or a line end, its trailing blanks removed; two commas in
//   a row give an empty value;
// - CR LF, LF alone and CR alone each end a line (DOS and Unix files alike);
// - a Ctrl-Z (26) ends the file, whatever follows it;
// - past the end: FileResult::EndOfFile and an empty value.
// - a value or line longer than kMaxTextValue bytes is cut there; the rest of it is skipped.
// Whole lines (readLine) are taken as they are, without their line end.
// atEnd() is true when nothing but line ends remain (trailing empty lines are no data).
//
// Output (TextFormat::Data): CP437 bytes as given, each line ended by CR LF, so the files stay
// what the old programs and DOS editors read. TextFormat::Print: UTF-8 with LF line ends, for
// print files a user reads on this machine.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/file_lock.h"
#include "platform/files/result.h"
#include "platform/printer.h"

namespace lume {

inline constexpr std::size_t kMaxTextValue = 32767;
// The text files read here are the programs' small data files (the parameter, defaults, menu
// and notice files, a few kilobytes each); one larger than this is refused (TooLarge) when it
// is opened for input, so that a damaged or crafted file cannot keep a reader busy for hours.
inline constexpr long long kMaxTextInputBytes = 16LL << 20;

enum class TextMode { Input, Output, Append };
enum class TextFormat { Data, Print };

class TextInput {
public:
    TextInput() = default;
    explicit TextInput(std::string text) : buf_(std::move(text)) {}
    // Reads from an open descriptor (not owned).
    void attach(int fd) { fd_ = fd; }

    FileResult readValue(std::string& value);
    // A value read as a number (see numberFromText): "12" -> 12, "" or "abc" -> 0.
    FileResult readNumber(double& value);
    FileResult readLine(std::string& line);
    bool atEnd();
    // An error of the underlying file, if one happened (reads then end the input).
    FileResult error() const { return error_; }

private:
    int peek(std::size_t ahead = 0);  // -1 at the end (data end or Ctrl-Z)
    void skip(std::size_t n = 1) { pos_ += n; }
    bool fill(std::size_t need);
    bool lineEndAt(std::size_t ahead);
    void takeLineEnd();

    std::string buf_;
    std::size_t pos_ = 0;
    int fd_ = -1;
    bool sourceDone_ = false;
    FileResult error_ = FileResult::Ok;
};

// A value ready for a data line: the text in double quotes. A double quote inside cannot be
// carried by the format; it becomes an apostrophe.
std::string csvQuoted(std::string_view text);

class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile() { close(); }

    // A link is never opened through (IsLink); `folder` is the drive's folder the file lies
    // in, below which no part of the name may be a link (no_links.h).
    FileResult open(const std::filesystem::path& path, TextMode mode,
                    TextFormat format = TextFormat::Data,
                    std::chrono::milliseconds lockWait = kDefaultLockWait,
                    const std::filesystem::path& folder = {});
    // Output to a printer: the lines are collected and sent when the file is closed.
    FileResult openPrinter(const PrinterTarget& target);
    // Sends what is pending (printer: the whole text) and closes. The printer's failure, or a
    // write that failed earlier, is the result.
    FileResult close();
    bool isOpen() const { return open_; }
    TextMode mode() const { return mode_; }
    bool isPrinter() const { return printer_; }
    // Why the last print failed (the print command's own words), when close() said so.
    const std::string& printMessage() const { return printMessage_; }

    FileResult readValue(std::string& value);
    FileResult readNumber(double& value);
    FileResult readLine(std::string& line);
    bool atEnd();

    FileResult write(std::string_view text);      // no line end
    FileResult writeLine(std::string_view text);  // the text and a line end

private:
    FileResult flush();

    bool open_ = false;
    int fd_ = -1;
    TextMode mode_ = TextMode::Input;
    TextFormat format_ = TextFormat::Data;
    TextInput input_;
    std::string pending_;
    FileResult writeError_ = FileResult::Ok;
    bool printer_ = false;
    PrinterTarget target_;
    std::string printMessage_;
    FileLock lock_;
};

}  // namespace lume
