// The disk and printer half of the low-level routines, over the drive, settings and printer
// services. A program without those services installed finds nothing and no printer.
#include <algorithm>

#include "lib/lowlevel.h"
#include "platform/files/drives.h"
#include "platform/files/wildcard.h"
#include "platform/platform.h"
#include "platform/printer.h"
#include "platform/settings.h"

namespace lume {
namespace {

// The old find-first took names of at most 63 characters.
constexpr std::size_t kMaxName = 63;

const Drives* drives() { return platform().drives; }

char driveLetter(const Str& text) {
    if (text.empty()) return drives() ? drives()->currentDrive() : 'C';
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c;
}

long countMatches(const Str& pattern) {
    if (!drives() || pattern.empty() || pattern.size() > kMaxName) return 0;
    if (isProgramName(pattern) && pattern.find_first_of("*?") == Str::npos)
        return drives()->findProgram(pattern).result == FileResult::Ok ? 1 : 0;
    FoundFiles found = drives()->find(pattern);
    return found.result == FileResult::Ok ? static_cast<long>(found.files.size()) : 0;
}

}  // namespace

// A plain name is one look, not a listing of its folder.
void EXIST(const Str& name, Int& found) {
    const bool plain = drives() && !name.empty() && name.size() <= kMaxName && !hasWildcards(name) && !isProgramName(name);
    found = (plain ? drives()->holdsFile(name) : countMatches(name) > 0) ? Int{-1} : Int{0};
}

void FCOUNT(const Str& pattern, Int& count) { count = static_cast<Int>(std::min(countMatches(pattern), 32767L)); }

void GETDRIVE(Int& drive) {
    char letter = drives() ? drives()->currentDrive() : 'C';
    drive = static_cast<Int>((static_cast<unsigned>(drive) & 0xFF00u) | static_cast<unsigned char>(letter));
}

void GETSPACE(const Str& drive, Int& bytesPerSector, Int& sectorsPerCluster, Int& freeClusters, Int& totalClusters) {
    char letter = driveLetter(drive);
    if (!drives() || letter < 'A' || letter > 'Z' || !drives()->ready(letter)) {
        sectorsPerCluster = -1;
        return;
    }
    DriveSpace space = drives()->space(letter);
    if (space.result != FileResult::Ok) {
        sectorsPerCluster = -1;
        return;
    }
    // The old service counted in 16-bit clusters: pick the smallest cluster that lets the
    // disk's size fit, and report at most 32767 clusters of 64 sectors beyond that.
    constexpr unsigned long long kSector = 512;
    unsigned long long perCluster = 1;
    while (perCluster < 64 && space.totalBytes() / (kSector * perCluster) > 32767) perCluster *= 2;
    auto clusters = [&](unsigned long long bytes) {
        return static_cast<Int>(std::min<unsigned long long>(bytes / (kSector * perCluster), 32767));
    };
    bytesPerSector = static_cast<Int>(kSector);
    sectorsPerCluster = static_cast<Int>(perCluster);
    freeClusters = clusters(space.freeBytes());
    totalClusters = clusters(space.totalBytes());
}

void PRNREADY(Int& port, Int& ready) {
    ready = 0;
    const Settings* settings = platform().settings;
    if (!settings || port < 1 || port > 3) return;
    if (printerReady(printerTarget(*settings, port))) ready = -1;
}

}  // namespace lume
