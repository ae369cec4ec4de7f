/*
 * Answers which entries of a folder bear a given name from listings cached by folder path for the
 * whole process. entriesNamed() stamps the folder, uses the cached listing if its stamp is equal,
 * and otherwise reads the folder again, storing the result only when stampSettled() agrees. One
 * mutex is held throughout, the disk reading included.
 */
#include "platform/files/folder_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/cp437.h"

namespace lume {
namespace {

// A change made this close after the folder's modification time may carry the same time.
// Every change of an entry sets that time to the clock's tick, so a listing taken while it
// lay further back than this is told from any later change.
constexpr long long kRacyNanos = 2'000'000'000LL;

// Only a..z change; accented CP437 letters are compared byte for byte, whatever the locale.
std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

long long nanos(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

struct Listing {
    FolderStamp stamp;
    std::unordered_map<std::string, std::vector<std::string>> byName;  // folded CP437 name -> host names
};

bool list(const std::filesystem::path& dir, Listing& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string host = e->d_name;
        if (host == "." || host == "..") continue;
        // Several host names can share a key: "Data.txt" and "DATA.TXT" both go under "DATA.TXT".
        out.byName[folded(utf8ToCp437(host))].push_back(host);
    }
    ::closedir(d);
    for (auto& [name, spellings] : out.byName) std::sort(spellings.begin(), spellings.end());
    return true;
}

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, Listing>& cache() {
    static std::map<std::string, Listing> c;
    return c;
}

}  // namespace

bool folderStamp(const std::filesystem::path& dir, FolderStamp& out) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    out = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), nanos(st.st_mtim),
           nanos(st.st_ctim)};
    return true;
}

bool stampSettled(const FolderStamp& stamp) {
    timespec clock {};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    // For a folder changed at 10.0 s, a look at 11.5 s compares with 9.5 and is not settled; from
    // 12.0 s on it is.
    return stamp.mtime <= nanos(clock) - kRacyNanos;
}

std::vector<std::string> entriesNamed(const std::filesystem::path& dir, std::string_view cp437Part) {
    const std::string key = folded(cp437Part);
    FolderStamp now;
    std::lock_guard<std::mutex> guard(cacheMutex());
    auto& c = cache();
    if (!folderStamp(dir, now)) {
        c.erase(dir.string());
        return {};
    }
    auto it = c.find(dir.string());
    if (it != c.end() && it->second.stamp == now) {
        auto hit = it->second.byName.find(key);
        return hit == it->second.byName.end() ? std::vector<std::string>{} : hit->second;
    }
    Listing fresh;
    // The stamp was taken before the reading. A change made during it gives the folder a newer
    // time, so the next look lists again; a stamp taken afterwards would hide that change.
    fresh.stamp = now;
    if (!list(dir, fresh)) {
        if (it != c.end()) c.erase(it);
        return {};
    }
    auto hit = fresh.byName.find(key);
    std::vector<std::string> out = hit == fresh.byName.end() ? std::vector<std::string>{} : hit->second;
    if (!stampSettled(now)) {
        // The old entry's stamp no longer matches, so it is of no more use.
        if (it != c.end()) c.erase(it);
    } else {
        c[dir.string()] = std::move(fresh);
    }
    return out;
}

}  // namespace lume
