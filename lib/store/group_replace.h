// Putting the new files of whole File Groups into a library folder all or nothing.
//
// The new files are written and flushed into a temporary folder ".lumebuild-XXXXXX" inside the
// library folder. When every one is there, each group being replaced is locked (Replacing:
// refused while any program has it open or is writing), and a replacement plan LUMEBUILD.PLN
// is put in the library folder (replaceFile): every move from the temporary folder to the
// library, every old file of the replaced groups that the new set no longer has (the files of
// TEXT and INDEX floppies no longer used, a rollback journal of a cut-off save, which would
// otherwise be rolled back over the new files) to remove. Once the plan is on disk the
// replacement is committed: the plan is carried out in its order (a removal before the first
// move flushed at once; the moves and the removals after them flushed together at the end),
// then the temporary folder and the plan are removed.
//
// The plan gives each new file's size and CRC-32. A process ended at any step leaves either no
// plan (the old files stand untouched; the temporary folder is rubbish) or a plan that
// finishReplacement carries out again, judging each move by both of its sides rather than
// trusting a rename between folders to be one atomic step (on FAT and exFAT it is not): a move
// is made when the file in the library is the new one (size and checksum), to be made again
// when the temporary folder holds the new one whole, and impossible otherwise (in neither
// place, torn in the library and gone from the temporary folder, torn in both). A plan with an
// impossible move is refused before any of it is done, and kept: the next build that makes
// every group the plan names replaces it. Every program that opens a group finishes a left plan
// first (recoverGroup), and so does every build.
//
// A plan read from the disk is not believed: its names are files of a group directly in the
// library folder, its sizes bounded, its temporary folder a real folder of this user's (never a
// link, whose files a move would carry in from elsewhere).
//
// One build at a time works in a library folder: it holds an exclusive lock on the folder
// itself from its start to its end. finishReplacement takes the same lock, so that it never
// carries out the plan of a build that is still running or clears away its temporary folder.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/block.h"
#include "lib/store/group_lock.h"
#include "platform/files/file_lock.h"
#include "platform/files/result.h"

namespace lume::store {

inline constexpr const char* kReplacementPlan = "LUMEBUILD.PLN";
inline constexpr const char* kReplacementFolderPrefix = ".lumebuild-";
// How long a program opening a group waits for a build that is putting its files in place.
inline constexpr std::chrono::milliseconds kReplaceWait{2000};

struct Finished {
    FileResult result = FileResult::Ok;  // Locked: a build is putting files in place right now
    bool rolledForward = false;          // a left plan was carried out
    // A sound plan that cannot be finished safely: nothing of it was done, it stays.
    bool stuck = false;
    std::vector<Str> groups;  // the groups whose files a stuck plan names
    Str problem;
    bool ok() const { return result == FileResult::Ok; }
};

// Carries out a plan a killed build left in `folder` and removes its temporary folder and the
// plan; removes temporary folders of builds that died before they committed. Costs one look at
// the folder when there is nothing to do.
Finished finishReplacement(const std::filesystem::path& folder, std::chrono::milliseconds wait = kReplaceWait);

// Whether `name` is one of the files the builder makes for the group `abbreviation` (its
// reference file, display settings, parameter file, index floppy file, pending-changes index,
// the index, text and key-extension files of its floppies) or its rollback journal; letters in
// any case.
bool isGroupFile(std::string_view name, const Str& abbreviation);

// What moves a new file from the temporary folder into the library: a rename, unless a
// test puts a move of its own in its place (a copy, then a removal, the way a move between
// folders goes on a FAT stick). An empty function restores the rename.
void setMoveIntoPlace(std::function<FileResult(const std::filesystem::path& from, const std::filesystem::path& to)> move);

class GroupReplacement {
public:
    GroupReplacement() = default;
    GroupReplacement(const GroupReplacement&) = delete;
    GroupReplacement& operator=(const GroupReplacement&) = delete;
    ~GroupReplacement();  // abandons what was not committed

    // Takes the folder's build lock (Locked: another build is running there), finishes what an
    // earlier build left, and makes the temporary folder. An earlier plan that cannot be
    // finished is no failure here: commit replaces it when this build makes all its groups,
    // and refuses otherwise.
    FileResult begin(const std::filesystem::path& library);
    // The whole new content of the library's file `name` (a file of a group), written and
    // flushed into the temporary folder.
    FileResult add(const std::string& name, std::string_view bytes);
    // A file too large to be held whole, written a part at a time: beginFile makes it, empty,
    // in the temporary folder and gives its handle; appendFile adds bytes at its end and
    // rewriteFile puts bytes over those at `at` (a header that counts what follows); endFile
    // flushes it and takes it as add takes a whole file, its size and checksum read back from
    // the disk. A file begun and not ended is no part of the replacement.
    FileResult beginFile(const std::string& name, int& handle);
    FileResult appendFile(int handle, std::string_view bytes);
    FileResult rewriteFile(int handle, std::uint64_t at, std::string_view bytes);
    FileResult endFile(int handle);
    // The group whose files are being replaced: its Replacing lock is taken now and held to the
    // end. Locked: a program has the group open or is writing to it.
    FileResult replaceGroup(const Str& abbreviation);
    // Writes the plan and carries it out. After a failure before the plan was on disk the
    // library is as it was; after one while it was carried out, the plan stays for the next
    // program or build to finish (committed() tells which).
    FileResult commit();
    bool committed() const { return committed_; }
    // Removes the temporary folder; the library stays as it was.
    void abandon();

    // The temporary folder, for a scratch file of the build's own (one that is no file of the
    // library); empty before begin.
    const std::filesystem::path& scratchFolder() const { return temporary_; }
    // The files put in place by the commit.
    const std::vector<std::filesystem::path>& placed() const { return placed_; }
    const std::string& problem() const { return problem_; }

private:
    struct Added {
        std::string name;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
    };
    struct Part {
        std::string name;
        int fd = -1;
        std::uint64_t size = 0;
    };
    Part* part(int handle);
    void closeParts();
    bool named(const std::string& name) const;
    void finish();
    // Whether the temporary folder is still the folder begin made (not replaced by a link).
    bool temporaryIsOurs() const;

    std::filesystem::path library_, temporary_;
    FileLock buildLock_;
    std::vector<std::unique_ptr<GroupLock>> locks_;
    std::vector<Str> groups_;
    std::vector<Added> added_;
    std::vector<Part> parts_;
    std::uint64_t madeDevice_ = 0, madeInode_ = 0;
    Finished superseded_;  // a stuck plan found by begin
    std::vector<std::filesystem::path> placed_;
    bool committed_ = false;
    std::string problem_;
};

}  // namespace lume::store
