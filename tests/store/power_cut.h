// What a cut of the power could leave on the disk at each step of a change. A killed process
// leaves the page cache whole, so the kill tests (crash_child.h) never see a write the disk
// had not yet taken; this recorder does.
//
// While it records, the disk-step hook takes a snapshot of a folder tree before every step:
// every file's bytes (files told apart by device and inode) and every folder's names. A flush
// of a file makes the file's bytes of that moment durable, a flush of a folder its names. For
// a cut before step k the disk may then hold:
// - each file: its bytes at its last flush before k (its first bytes for a file that was there
//   at the start, nothing for a new one), or what was written since, each 512-byte sector
//   taken from any of the versions the file had since that flush, its size from any of them;
// - each folder: its names at its last flush, or the names of a later moment up to k. One
//   moment serves every folder not flushed since (the file system keeps its name changes in
//   order): a rename is not undone in one folder and kept in the other.
// statesAt() gives: only what was flushed; everything written; the bytes written with the
// names as flushed; the names as they stand with only the bytes flushed; then mixtures drawn
// from a seeded generator. layOut() writes one of them into an empty folder, a file with two
// names as two links.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/durable.h"
#include "tests/files/files_test_util.h"

namespace lume::testing {

// Files and folders as a cut may leave them, by path inside the tree.
struct PowerCutState {
    std::vector<std::string> folders;  // parents before their children
    struct File {
        std::vector<std::string> names;
        std::string bytes;
    };
    std::vector<File> files;
    std::string what;  // which kind of state, for messages

    std::string key() const {
        std::string k;
        for (const std::string& f : folders) k += "D" + f + '\n';
        for (const File& f : files) {
            for (const std::string& n : f.names) k += "N" + n + '\n';
            k += "B" + std::to_string(f.bytes.size()) + ':' + f.bytes;
        }
        return k;
    }
};

class PowerCutRecorder {
public:
    static constexpr std::size_t kSector = 512;

    explicit PowerCutRecorder(std::filesystem::path root) : root_(std::move(root)) {}
    ~PowerCutRecorder() { setDiskStepHook({}); }
    PowerCutRecorder(const PowerCutRecorder&) = delete;
    PowerCutRecorder& operator=(const PowerCutRecorder&) = delete;

    // The tree as it stands is taken as on the disk; every step from now on is recorded.
    void start() {
        snapshot(0);
        setDiskStepHook([this](const DiskStep& s) { onStep(s); });
    }
    // The tree at the end of the change.
    void stop() {
        setDiskStepHook({});
        snapshot(static_cast<int>(steps_.size()) + 1);
    }

    // Cuts 1 .. cuts(): cut k falls before step k; the last one after the change's last step.
    int cuts() const { return static_cast<int>(steps_.size()) + 1; }
    int flushes() const { return flushCount_; }
    const std::string& stepText(int k) const {
        static const std::string end = "cut after the last step";
        return k >= 1 && k <= static_cast<int>(steps_.size()) ? steps_[static_cast<std::size_t>(k - 1)] : end;
    }
    // What a cut falls before, for messages.
    std::string cutText(int k) const {
        return k >= 1 && k <= static_cast<int>(steps_.size()) ? "cut before " + stepText(k) : stepText(k);
    }

    std::vector<PowerCutState> statesAt(int cut, int mixtures, std::mt19937& rng) const {
        std::vector<PowerCutState> out;
        out.push_back(state(cut, Pick::Flushed, Pick::Flushed, rng, "only what was flushed"));
        out.push_back(state(cut, Pick::Latest, Pick::Latest, rng, "everything written"));
        out.push_back(state(cut, Pick::Latest, Pick::Flushed, rng, "the bytes written, the names as flushed"));
        out.push_back(state(cut, Pick::Flushed, Pick::Latest, rng, "the names as they stand, the bytes flushed"));
        for (int i = 0; i < mixtures; ++i) out.push_back(state(cut, Pick::Mixed, Pick::Mixed, rng, "a torn mixture"));
        return out;
    }

    static void layOut(const PowerCutState& s, const std::filesystem::path& where) {
        for (const std::string& f : s.folders) std::filesystem::create_directory(where / f);
        for (const PowerCutState::File& f : s.files) {
            filetest::writeFile(where / f.names.front(), f.bytes);
            for (std::size_t i = 1; i < f.names.size(); ++i) std::filesystem::create_hard_link(where / f.names.front(), where / f.names[i]);
        }
    }

private:
    enum class Pick { Flushed, Latest, Mixed };
    struct Entry {
        bool folder = false;
        int id = 0;
        bool operator==(const Entry& o) const { return folder == o.folder && id == o.id; }
    };
    using Names = std::map<std::string, Entry>;
    struct FileTrack {
        std::vector<std::pair<int, std::shared_ptr<const std::string>>> versions;  // from snapshot, bytes
        std::vector<int> flushes;
        bool initial = false;
    };
    struct FolderTrack {
        std::string path;  // inside the tree; "" the tree itself
        std::vector<std::pair<int, std::shared_ptr<const Names>>> versions;  // nullptr: not there
        std::vector<int> flushes;
        bool initial = false;
    };
    using Inode = std::pair<unsigned long long, unsigned long long>;

    void onStep(const DiskStep& s) {
        const int k = static_cast<int>(steps_.size()) + 1;
        snapshot(k);
        struct stat st {};
        const bool known = s.fd >= 0 && ::fstat(s.fd, &st) == 0;
        const Inode ino{known ? st.st_dev : 0, known ? st.st_ino : 0};
        std::string text;
        auto name = [&](const std::filesystem::path* p) { return p ? p->filename().string() : std::string("?"); };
        switch (s.kind) {
            case DiskStepKind::Write:
                text = "write of " + std::to_string(s.length) + " bytes at " + std::to_string(s.offset);
                break;
            case DiskStepKind::Truncate: text = "cut to " + std::to_string(s.offset) + " bytes"; break;
            case DiskStepKind::FlushFile:
                text = "flush of a file";
                if (auto it = liveFiles_.find(ino); known && it != liveFiles_.end()) {
                    files_[static_cast<std::size_t>(it->second)].flushes.push_back(k);
                    ++flushCount_;
                }
                break;
            case DiskStepKind::FlushFolder:
                text = "flush of the folder " + name(s.path);
                if (auto it = liveFolders_.find(ino); known && it != liveFolders_.end()) {
                    folders_[static_cast<std::size_t>(it->second)].flushes.push_back(k);
                    ++flushCount_;
                }
                break;
            case DiskStepKind::Create: text = "creation of " + name(s.path); break;
            case DiskStepKind::MakeFolder: text = "new folder " + name(s.path); break;
            case DiskStepKind::Rename: text = "rename of " + name(s.path) + " to " + name(s.to); break;
            case DiskStepKind::Remove: text = "removal of " + name(s.path); break;
            case DiskStepKind::RemoveTree: text = "removal of the folder " + name(s.path); break;
        }
        if (known && s.kind != DiskStepKind::FlushFolder)
            if (auto it = fileNames_.find(ino); it != fileNames_.end()) text += " (" + it->second + ")";
        steps_.push_back("step " + std::to_string(k) + ": " + text);
    }

    // The tree now, as snapshot `at`.
    void snapshot(int at) {
        std::map<Inode, int> files, folders;
        std::map<Inode, std::string> names;
        std::set<int> seenFolders;
        walk("", at, files, folders, names, seenFolders);
        for (std::size_t id = 0; id < folders_.size(); ++id) {
            FolderTrack& f = folders_[id];
            if (!seenFolders.count(static_cast<int>(id)) && !f.versions.empty() && f.versions.back().second)
                f.versions.emplace_back(at, nullptr);
        }
        liveFiles_ = std::move(files);
        liveFolders_ = std::move(folders);
        fileNames_ = std::move(names);
    }

    void walk(const std::string& rel, int at, std::map<Inode, int>& files, std::map<Inode, int>& folders,
              std::map<Inode, std::string>& names, std::set<int>& seenFolders) {
        const std::filesystem::path dir = rel.empty() ? root_ : root_ / rel;
        struct stat dst {};
        if (::lstat(dir.c_str(), &dst) != 0) return;
        const int folderId = folderOf(rel, at);
        seenFolders.insert(folderId);
        folders[{dst.st_dev, dst.st_ino}] = folderId;
        Names here;
        std::vector<std::string> entries;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") entries.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(entries.begin(), entries.end());
        for (const std::string& n : entries) {
            const std::string path = rel.empty() ? n : rel + "/" + n;
            struct stat st {};
            if (::lstat((root_ / path).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                walk(path, at, files, folders, names, seenFolders);
                here[n] = {true, folderOf(path, at)};
            } else if (S_ISREG(st.st_mode)) {
                const Inode ino{st.st_dev, st.st_ino};
                int id = 0;
                if (auto f = files.find(ino); f != files.end()) {
                    id = f->second;  // a second name of a file seen already
                } else if (auto live = liveFiles_.find(ino); live != liveFiles_.end()) {
                    id = live->second;
                } else {
                    id = static_cast<int>(files_.size());
                    files_.push_back({});
                    files_.back().initial = at == 0;
                }
                files[ino] = id;
                names.emplace(ino, n);
                FileTrack& t = files_[static_cast<std::size_t>(id)];
                auto bytes = std::make_shared<const std::string>(filetest::readFile(root_ / path));
                if (t.versions.empty() || *t.versions.back().second != *bytes) t.versions.emplace_back(at, std::move(bytes));
                here[n] = {false, id};
            }
        }
        FolderTrack& f = folders_[static_cast<std::size_t>(folderId)];
        if (f.versions.empty() || !f.versions.back().second || *f.versions.back().second != here)
            f.versions.emplace_back(at, std::make_shared<const Names>(std::move(here)));
    }

    int folderOf(const std::string& rel, int at) {
        auto it = folderIds_.find(rel);
        if (it != folderIds_.end()) return it->second;
        const int id = static_cast<int>(folders_.size());
        folders_.push_back({rel, {}, {}, at == 0});
        folderIds_[rel] = id;
        return id;
    }

    // The last flush before cut k: 0 for what was there at the start, -1 for never.
    template <class Track>
    static int lastFlush(const Track& t, int cut) {
        int last = t.initial ? 0 : -1;
        for (int j : t.flushes)
            if (j < cut) last = std::max(last, j);
        return last;
    }

    // What a track held at snapshot `at` (nullptr: nothing yet).
    template <class Version>
    static const Version* versionAt(const std::vector<Version>& vs, int at) {
        const Version* out = nullptr;
        for (const Version& v : vs)
            if (v.first <= at) out = &v;
        return out;
    }

    std::string fileBytes(const FileTrack& t, int cut, Pick pick, std::mt19937& rng) const {
        const int flushed = lastFlush(t, cut);
        std::vector<const std::string*> candidates;
        static const std::string nothing;
        const auto* base = flushed >= 0 ? versionAt(t.versions, flushed) : nullptr;
        candidates.push_back(base ? base->second.get() : &nothing);
        for (const auto& v : t.versions)
            if (v.first > flushed && v.first <= cut) candidates.push_back(v.second.get());
        if (pick == Pick::Flushed || candidates.size() == 1) return *candidates.front();
        if (pick == Pick::Latest) return *candidates.back();
        auto any = [&] { return candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng)]; };
        std::string out = *any();
        out.resize(any()->size(), '\0');
        for (std::size_t at = 0; at < out.size(); at += kSector) {
            const std::string& from = *any();
            for (std::size_t i = at; i < std::min(out.size(), at + kSector); ++i) out[i] = i < from.size() ? from[i] : '\0';
        }
        return out;
    }

    const Names* folderNames(const FolderTrack& f, int cut, int moment) const {
        const int flushed = lastFlush(f, cut);
        const int at = std::max(flushed, moment);
        if (at < 0) return nullptr;
        const auto* v = versionAt(f.versions, at);
        return v ? v->second.get() : nullptr;
    }

    PowerCutState state(int cut, Pick bytes, Pick names, std::mt19937& rng, const char* what) const {
        PowerCutState s;
        s.what = what;
        // One moment for the names of every folder not flushed since.
        const int moment = names == Pick::Flushed ? -1
                           : names == Pick::Latest ? cut
                                                   : std::uniform_int_distribution<int>(0, cut)(rng);
        std::map<int, std::size_t> placed;  // file id -> index in s.files
        std::vector<std::pair<std::string, int>> todo{{"", 0}};
        for (std::size_t i = 0; i < todo.size(); ++i) {
            const auto [rel, id] = todo[i];
            const Names* ns = folderNames(folders_[static_cast<std::size_t>(id)], cut, moment);
            if (!ns) continue;
            for (const auto& [n, e] : *ns) {
                const std::string path = rel.empty() ? n : rel + "/" + n;
                if (e.folder) {
                    s.folders.push_back(path);
                    todo.emplace_back(path, e.id);
                    continue;
                }
                auto p = placed.find(e.id);
                if (p == placed.end()) {
                    p = placed.emplace(e.id, s.files.size()).first;
                    s.files.push_back({{}, fileBytes(files_[static_cast<std::size_t>(e.id)], cut, bytes, rng)});
                }
                s.files[p->second].names.push_back(path);
            }
        }
        return s;
    }

    std::filesystem::path root_;
    std::vector<std::string> steps_;
    std::vector<FileTrack> files_;
    std::vector<FolderTrack> folders_;
    std::map<std::string, int> folderIds_;
    std::map<Inode, int> liveFiles_, liveFolders_;
    std::map<Inode, std::string> fileNames_;
    int flushCount_ = 0;
};

// Runs `check` on every state a cut at any step may leave, each laid out afresh in `where`
// (emptied first), states met before skipped. `check` gets what the state is, for messages.
inline int checkEveryCut(const PowerCutRecorder& rec, const std::filesystem::path& where, int mixtures, unsigned seed,
                         const std::function<void(const std::string& what)>& check) {
    std::mt19937 rng(seed);
    std::set<std::size_t> seen;  // hashes of the states met
    int checked = 0;
    for (int cut = 1; cut <= rec.cuts(); ++cut) {
        for (const PowerCutState& s : rec.statesAt(cut, mixtures, rng)) {
            if (!seen.insert(std::hash<std::string>{}(s.key())).second) continue;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(where, ec)) std::filesystem::remove_all(e.path(), ec);
            PowerCutRecorder::layOut(s, where);
            check(rec.cutText(cut) + ", " + s.what);
            ++checked;
            if (::testing::Test::HasFatalFailure()) return checked;
        }
    }
    return checked;
}

}  // namespace lume::testing
