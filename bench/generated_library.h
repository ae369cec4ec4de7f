// The generated library of the benchmarks (tools/lumegen, built by lumebuild into a scratch
// home once per run) and a search program on it as the menu program hands it over, with a
// headless user that answers the menus.
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/display_defaults.h"
#include "lib/group_files.h"
#include "lib/index_table.h"
#include "lib/scripture_refs.h"
#include "lib/scripture_tables.h"
#include "lib/text_helpers.h"
#include "platform/clock.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/files/folder_names.h"
#include "platform/headless_console.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/sound/sound_service.h"
#include "search/search_program.h"

namespace lume::benchlib {

namespace fs = std::filesystem;
using ktx250::Step;

inline constexpr int kItems = 20000;

// Runs a program of the build with its arguments, no shell in between.
inline bool runTool(const fs::path& tool, const std::vector<std::string>& args, std::string& why) {
    std::vector<std::string> all = {tool.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        why = "cannot start " + tool.string();
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = tool.filename().string() + " failed";
        return false;
    }
    return true;
}

// A generated library of `items` items in a scratch folder, made once per size for the whole
// run and removed at its end; `home` is the library. Benchmarks that change a library work on
// a copy of it (copy()), so that the others find it as it was built.
struct Library {
    fs::path root, home;
    std::string problem;
    explicit Library(long items) {
        std::string tmpl = (fs::temp_directory_path() / "lume-bench-library-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            problem = "no scratch directory";
            return;
        }
        root = tmpl;
        home = root / "library";
        fs::create_directories(home);
        const fs::path bin = programDirectory().parent_path() / "bin";
        const std::string source = (root / "generated.txt").string();
        if (!runTool(bin / "lumegen", {"--items", std::to_string(items), source}, problem)) return;
        runTool(bin / "lumebuild", {"--date", "2026-01-01", home.string(), source}, problem);
        std::error_code ec;
        fs::remove(source, ec);  // 160 MB at 200,000 items; the library holds it all
        // A folder changed within the last couple of seconds is looked at afresh by the search
        // (a later change could carry the same time): the figures are those of a library in
        // use, whose folder has settled.
        for (int wait = 0; wait < 50; ++wait) {
            FolderStamp stamp;
            if (!folderStamp(home, stamp) || stampSettled(stamp)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Library() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    // The library copied afresh into root/name; empty when it could not be.
    fs::path copy(const std::string& name) const {
        std::error_code ec;
        const fs::path to = root / name;
        fs::remove_all(to, ec);
        fs::copy(home, to, fs::copy_options::recursive, ec);
        return ec ? fs::path() : to;
    }
};

inline const Library& library(long items = kItems) {
    static std::map<long, std::unique_ptr<Library>> made;
    auto& l = made[items];
    if (!l) l = std::make_unique<Library>(items);
    return *l;
}

class BenchProcesses : public Processes {
public:
    [[noreturn]] void endProgram(int, const std::string& message) override {
        std::fprintf(stderr, "the program ended: %s\n", message.c_str());
        std::exit(1);
    }
    std::string handOver(const std::string&, const std::string&) override { return "no hand-over in a benchmark"; }
    int runShell() override { return 0; }
};

// The user: Nothing in the Display-more menu, Fwd Search (or, to stop after the first
// record, PgUp) in the action menu, Enter for a message.
class BenchUser : public HeadlessConsole {
public:
    bool stopAtRecord = false;
    long records = 0;
    std::string pollKey() override { return ""; }
    std::string waitKey(int) override {
        const std::string menu = screen().rowText(24);
        if (menu.find("Display more:") != std::string::npos) return "n";
        if (menu.find("Fwd Search") != std::string::npos) {
            ++records;
            return stopAtRecord ? std::string("\0I", 2) : std::string("f");
        }
        return "\r";
    }
};

// A search program as the menu program hands it over, on the generated group.
struct Session {
    BenchUser user;
    FixedClock clock;
    std::unique_ptr<SoundService> sound = makeSoundService("memory");
    BenchProcesses processes;
    Settings settings;
    Drives drives;
    FileTable files;
    SharedBlock b;
    ktx250::SearchState s;

    explicit Session(const fs::path& home) : drives(home), files(drives, settings) {
        Platform p{&user, &clock, sound.get(), &processes};
        p.settings = &settings;
        p.drives = &drives;
        p.files = &files;
        installPlatform(p);

        b.GRABB = "GEN";
        GroupConfig config;
        std::string refr;
        if (RecordFile f; f.open(home / "GENREFR.DDF", kConfigRecordLength) == FileResult::Ok && f.read(1) == FileResult::Ok) {
            unpackConfig(f.buffer(), config);
            if (f.read(2) == FileResult::Ok) refr = f.buffer();
        }
        configToBlock(config, b);
        b.GRNAM = TrimRight(config.groupName);
        b.GRLAST = b.GRABB;
        b.GRDR = TrimRight(unpackDriveMap(refr));
        applyDisplayDefaults(b);
        b.zcolor = 1;
        loadBookTables(b);
        if (RecordFile f; f.open(home / "GENCDKY.DDF", indexFloppyRecordLength(b.RB15)) == FileResult::Ok &&
                          f.read(1) == FileResult::Ok) {
            Int next = 0, hdr = 0;
            unpackIndexHeader(f.buffer(), next, hdr);
            for (Int i = 1; i <= next - 2 && i <= kIndexTableSize && f.read(i + 1) == FileResult::Ok; ++i) {
                IndexFloppyEntry e = unpackIndexEntry(f.buffer(), b.RB15);
                Int vol = static_cast<Int>(e.volume);
                X4400(b, i, e.name, vol, e.low, e.high, e.count1, e.count2);
                b.IXCNT = i;
            }
        }
        ktx250::startUp(b, s);
    }

    void criteria(const Str& subject, const Str& reference, const Str& word) {
        s.criteria.subject = subject;
        s.criteria.word = word;
        s.criteria.reference.clear();
        if (!reference.empty()) parseReference(b, reference, s.criteria.reference);
        s.criteria.referenceShown = decodeReference(b, s.criteria.reference);
    }

    // From the search's start to the first record on the screen.
    Step toFirstRecord() {
        ktx250::resetRunState(s);
        Step step = ktx250::searchStart(b, s);
        while (step == Step::Scan) step = ktx250::scan(b, s);
        return step;
    }
};

}  // namespace lume::benchlib
