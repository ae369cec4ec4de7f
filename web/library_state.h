// What a Library holds, for the files that implement its methods (library.cpp: the reads;
// library_writes.cpp: the writes).
//
// Threads. Every method may run on several request threads at once; what each shares and how:
// - The platform installed by main is the process's: its console and its numbered file table
//   are one thread's. Each request runs inside a RequestScope: a console and a file table of
//   its own, installed for its thread alone (ThreadPlatform), so that whatever a routine paints
//   or opens by number (the loading of a group's parameter file, the word index's reads, an
//   INDEX floppy opened as file 32, a message of the reference routines) is the request's.
// - A group is loaded (words::openGroupForReading) into a block of its own under loadLock, one
//   load at a time, and kept: its block is only read afterwards. A request copies it into a
//   block of its own (the routines that name references or open files by number write in the
//   block) and reads through a GroupReader of its own, made from it, whose files it opens and
//   closes within the request: nothing stays open between requests to stand in the way of
//   another program's writes.
// - The loaded group is looked at before each request: its parameter file, group reference
//   file and index floppy table (identity, size, times of change) and its folder (every change
//   through the writing layer makes and removes a journal there; the builder renames files
//   into it). When any of them changed - KTX250, KTX300, KTX110, lumen import wrote meanwhile -
//   or the folder's stamp was too near the clock to tell, the group is loaded again; requests
//   under way keep the block they began with.
// - The reference parser gives its answering console to its own thread only (ThreadPlatform)
//   and is made per call; the word index lets one maker at a time make a stale index again
//   (word_index.h); the Open lock, the messages kept for a program without a screen and the
//   record files' images and locks are guarded where they are kept.
// - Changes and reads of this process are kept apart by `changes`: a read holds it shared, a
//   write exclusively, so that no request reads a group half changed by a write of this server
//   (another program's writes hold the files they change locked for writing until they end).
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/store/group_lock.h"
#include "platform/files/file_table.h"
#include "platform/files/folder_names.h"
#include "platform/headless_console.h"
#include "platform/platform.h"
#include "web/library.h"
#include "web/writes_first.h"

namespace lume::web {

// The services of one request, for its thread alone while it lives.
class RequestScope {
public:
    explicit RequestScope(const Platform& process);
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    HeadlessConsole console_;
    FileTable files_;
    Platform own_;
    ThreadPlatform installed_;
};

// What the loaded group is made from, as it was when it was loaded.
struct GroupStamp {
    struct Mark {
        bool there = false;
        unsigned long long dev = 0, ino = 0;
        long long size = 0, mtime = 0, ctime = 0;
        bool operator==(const Mark&) const = default;
    };
    std::vector<Mark> files;
    FolderStamp folder;
    bool folderSeen = false;
    bool operator==(const GroupStamp&) const = default;
};

// A group loaded for the requests to read.
struct LoadedGroup {
    SharedBlock block;                    // as openGroupForReading left it: only read
    std::vector<std::string> stampFiles;  // the files of its stamp
    std::string folder;                   // the folder of its group reference file
    GroupStamp stamp;
    bool settled = false;                 // the folder's stamp can tell a later change
    store::GroupLock open;                // the group's Open lock, held while it is served
    std::chrono::steady_clock::time_point loadedAt;

    std::mutex countsLock;  // the counts of `lumen groups`, made once per load
    std::optional<nlohmann::json> counts;

    // The searches answered, as the text sent, by their criteria; each with the stamp of the
    // group's files (words::groupStamp: every TEXT, KEXT and KEYS file and the index floppy
    // table, by size and time of change) it was made under. Given again only while the stamp is
    // the same, and kept only when every file in it was changed more than the file system's
    // tick of its clock before (as the note beside the INDEX floppies): a later change then
    // always shows. The configuration is this load's: a change of it loads the group again,
    // with nothing kept.
    struct KeptAnswer {
        std::string stamp;
        std::shared_ptr<const std::string> text;
    };
    std::mutex answersLock;
    std::map<std::string, KeptAnswer> answers;
    std::size_t answerBytes = 0;
};

// What the answers kept for one loaded group may take in all, and one of them at most.
inline constexpr std::size_t kKeptAnswersBytes = 64u << 20;
inline constexpr std::size_t kKeptAnswerBytes = 16u << 20;

struct Library::State {
    LibrarySettings settings;
    Platform process;         // the services main installed
    std::string home;         // the library home
    std::string firstGroup;   // the default group when no --group was given
    std::string problem;      // why the library cannot be served

    WritesFirst changes;  // reads shared, writes exclusive (and before the reads that come after them)

    // The loaded groups by the name asked for (in capitals; "" = the default group).
    std::mutex loadLock;
    std::map<std::string, std::shared_ptr<LoadedGroup>> groups;

    // The group asked for, loaded (again when its files changed): the group, or the Answer
    // that says why not (400 a name no group can have, 404 no such group, 409 being rebuilt,
    // 500 a group that cannot be read). Inside a RequestScope.
    std::shared_ptr<LoadedGroup> group(const std::string& name, Answer& refused);
    // Forgets the loaded group: the next request loads it again (after a write).
    void forget(const std::string& name);

    // The writes run on a block of their own, one at a time.
    std::mutex writeLock;
    SharedBlock writeBlock;
};

}  // namespace lume::web
