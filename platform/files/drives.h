// Drive letters and file names. Each of A: .. Z: is a directory (by default the library
// home); a name as the programs write it - "B:XRTEXT.001", "XRTEXT.001", "C:\SUB\X.DAT",
// "c:\sub\x.dat" - is resolved inside its drive's directory (no drive: the current drive).
//
// - '\' and '/' both separate directories; a leading one means the drive's own directory,
//   so no name can leave it. ".." is refused (BadName); "." is passed over.
// - Each part is matched against the directory's entries without regard to the case of the
//   letters a..z (the exact spelling first); a part not found keeps the spelling the program
//   wrote, so new files are created with the name as written.
// - Trailing blanks and points of each part are dropped, as DOS did ("KTXFLT " is KTXFLT).
// - Refused as BadName: an empty name, control characters, * ? " < > |, a ':' anywhere but
//   after the drive letter, a part longer than 255 bytes. Names are CP437; on disk their
//   letters beyond ASCII are UTF-8.
//
// Program files: "KTX250.EXE", "C:KTX110", "ktx250" name the executable KTX250 in the
// program directory (where the running executable lies), found without regard to case, with
// or without ".EXE".
#pragma once
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/result.h"
#include "platform/settings.h"

namespace lume {

// The directory of the running executable (/proc/self/exe); empty when it cannot be told.
std::filesystem::path programDirectory();

// True for names of program files: those holding ".EXE" (any case).
bool isProgramName(std::string_view name);

// A name split into its drive (0 when it names none) and its directory parts; the last part
// is the file name. BadName as described above; wildcards are allowed in the last part only
// when `allowWildcards`.
struct DosName {
    char drive = 0;
    std::vector<std::string> parts;
};
FileResult parseDosName(std::string_view name, DosName& out, bool allowWildcards = false);

struct ResolvedName {
    FileResult result = FileResult::Ok;
    std::filesystem::path path;  // where the file is, or would be created
    bool exists = false;         // an entry of that name exists (of any kind)
    char drive = 0;              // the drive letter the name was resolved on
};

struct FoundFiles {
    FileResult result = FileResult::Ok;
    std::vector<std::filesystem::path> files;  // sorted by name
};

struct DriveSpace {
    FileResult result = FileResult::Ok;
    unsigned long long blockSize = 0;    // bytes per block of the file system
    unsigned long long freeBlocks = 0;   // blocks a normal user may still fill
    unsigned long long totalBlocks = 0;
    unsigned long long freeBytes() const { return blockSize * freeBlocks; }
    unsigned long long totalBytes() const { return blockSize * totalBlocks; }
};

class Drives {
public:
    // Every drive the home, the current drive C, programs beside the running executable.
    explicit Drives(std::filesystem::path home);
    // The drive settings DRIVE_A .. DRIVE_Z (a directory; relative to the home; "~/" for the
    // user's home directory) and CURRENT_DRIVE (a letter, default C). Unusable values are
    // reported through settings.warn() and the default kept.
    static Drives fromSettings(const Settings& settings);

    const std::filesystem::path& home() const { return home_; }
    // The directory of a drive letter (any case); empty for anything but A..Z.
    std::filesystem::path directory(char letter) const;
    void setDirectory(char letter, std::filesystem::path dir);
    char currentDrive() const { return current_; }
    // The letters of the drives that have a folder, the current drive first, then A..Z: the
    // order in which a file's drive is looked for.
    std::vector<char> searchOrder() const;
    bool setCurrentDrive(char letter);
    // The drive's directory exists and can be read.
    bool ready(char letter) const;

    ResolvedName resolve(std::string_view name) const;
    // Normal files (regular, not hidden) matching a pattern such as "B:XRTEXT.*"; a missing
    // drive directory or path gives DriveNotReady or NotFound and no files.
    FoundFiles find(std::string_view pattern) const;
    // Whether find() of a name without wildcards would list a file: one look at the name as
    // written, the folder's names (kept per folder, folder_names.h) only when it is not there.
    bool holdsFile(std::string_view name) const;
    // Free and total space of the file system holding the drive's directory (0: the current
    // drive).
    DriveSpace space(char letter = 0) const;

    const std::filesystem::path& programDir() const { return programDir_; }
    void setProgramDirectory(std::filesystem::path dir) { programDir_ = std::move(dir); }
    // The executable a program file name names; NotFound when there is none.
    ResolvedName findProgram(std::string_view name) const;

private:
    std::filesystem::path home_;
    std::array<std::filesystem::path, 26> dirs_;
    char current_ = 'C';
    std::filesystem::path programDir_;
};

// The entry of `dir` whose name equals `part` without regard to case (the exact spelling
// preferred, else the first in name order); empty when there is none.
std::filesystem::path matchEntry(const std::filesystem::path& dir, std::string_view hostPart);

}  // namespace lume
