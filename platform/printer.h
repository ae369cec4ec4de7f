// The printer ports LPT1: .. LPT3:. Each is mapped by a setting (LPT1 .. LPT3, see
// settings.h) to a print command or to a file or device path:
//
//   (empty)              the default: "lp" for LPT1, none for LPT2 and LPT3
//   none                 no printer on this port: never ready
//   file:PATH            the text is appended to PATH (a file or a device; relative to the home)
//   device:PATH          the same
//   /dev/...             the same, for a device path written plainly
//   command:CMD ARGS     the command is run and the text piped to its standard input
//   anything else        a command, as above
//
// A command is split into words (blanks separate; '...' and "..." quote; \ escapes outside
// single quotes) and run directly, never through a shell. Text sent to a printer is CP437; it
// is converted to UTF-8 on the way, with LF line ends.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/result.h"
#include "platform/settings.h"

namespace lume {

inline constexpr int kPrinterPorts = 3;

struct PrinterTarget {
    enum class Kind { None, Command, Path };
    Kind kind = Kind::None;
    std::vector<std::string> argv;  // Command
    std::filesystem::path path;     // Path
    std::string setting;            // as configured, for messages
};

// The port of a printer name: "LPT1:" .. "LPT3:" in any case, the colon optional; else 0.
int printerPort(std::string_view name);

// The target a setting value describes.
PrinterTarget parsePrinterSetting(std::string_view value, const std::filesystem::path& home,
                                  std::string_view userHome = {});
// The target of port 1..3 (None for any other port).
PrinterTarget printerTarget(const Settings& settings, int port);

// The command's words as described above; false when a quote is never closed (the words read
// so far are still given, the open quote running to the end).
bool splitCommandLine(std::string_view line, std::vector<std::string>& words);

// Where a command's first word is found: itself when it holds a '/', else the first
// executable regular file of that name in the directories of PATH. Empty when none is.
std::filesystem::path findCommand(std::string_view name, std::string_view pathVariable);

// The ready test: the command is found and executable, or the path can be written (an
// existing file or device that is writable, or a new file in a writable directory).
bool printerReady(const PrinterTarget& target);

struct PrintOutcome {
    FileResult result = FileResult::Ok;
    std::string message;  // why it failed: the command's first error line, its exit status ...
};

// Sends CP437 text (lines ended by LF) to the target, converted to UTF-8. A command that does
// not finish within `timeout` is stopped and reported.
PrintOutcome sendToPrinter(const PrinterTarget& target, std::string_view cp437Text,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace lume
