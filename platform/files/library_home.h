// The library home: the directory that holds the user's library (KTX000.SQL, KTXFLT, the
// group files) and the settings file, drive C: by default and the programs' current
// directory. It is $LUMENBROOK_HOME, else $XDG_DATA_HOME/lumenbrook (when that is an absolute
// path), else ~/.local/share/lumenbrook.
//
// First start: a home without KTX000.SQL gets a copy of the bundled sample library, file by
// file, never over a file already there (a name matched without regard to case).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/result.h"
#include "platform/settings.h"

namespace lume {

// The home as the environment names it (relative values taken from the current directory).
// Empty when not even the user's home directory is known.
std::filesystem::path libraryHomePath(const Environment& env = processEnvironment());

struct LibraryHome {
    FileResult result = FileResult::Ok;
    std::filesystem::path path;
    std::string source;   // what names it: "LUMENBROOK_HOME", "XDG_DATA_HOME" or "HOME"
    std::string problem;  // when it cannot be used: what it is and what to do, in one message
};
// The home, created (with its parents) when missing. Refused when it is not a folder (a file, a
// device) or cannot be made.
LibraryHome openLibraryHome(const Environment& env = processEnvironment());

// Where the sample library may be, in the order to try: beside an installed program
// (programDir/../share/lumenbrook), then the source tree's data directory of a build.
std::vector<std::filesystem::path> sampleLibraryCandidates(const std::filesystem::path& programDir,
                                                           const std::filesystem::path& sourceDataDir);
// The first candidate that is a directory holding KTX000.SQL.
std::optional<std::filesystem::path> findSampleLibrary(const std::vector<std::filesystem::path>& candidates);

// True when the home holds KTX000.SQL (any case).
bool libraryPresent(const std::filesystem::path& home);

struct SampleCopy {
    FileResult result = FileResult::Ok;  // NotFound: no sample library among the candidates
    bool needed = false;                 // the home had no library
    std::filesystem::path source;
    int copied = 0;                      // files copied
    int kept = 0;                        // files of the home left as they were
    std::vector<std::string> problems;   // files that could not be copied, and why
};

// Copies every file and directory of `sample` into `home` that the home does not have yet.
// Each file is written under a temporary name and linked into place, so a file is either
// whole or absent, and one that appeared meanwhile is not overwritten.
SampleCopy copySampleLibrary(const std::filesystem::path& sample, const std::filesystem::path& home);

// The first start: when the home has no library, copy the first sample library found.
SampleCopy ensureLibrary(const std::filesystem::path& home,
                         const std::vector<std::filesystem::path>& candidates);

struct HomeReady {
    std::string problem;               // the home cannot be used: what it is and what to do
    std::vector<std::string> notices;  // it can, but the user should know
};
// What every program's start makes of the home: the refusal of openLibraryHome; a home with no
// library that no file can be made in, that holds other things (a folder that is not a library
// home: the user's own home folder, say, which the sample library would be strewn into), or for
// which no sample library is found, refused with what to do; else the sample library copied
// into it at the first start, and a library that cannot be written to named.
HomeReady prepareLibraryHome(const LibraryHome& home, const std::vector<std::filesystem::path>& candidates);

}  // namespace lume
