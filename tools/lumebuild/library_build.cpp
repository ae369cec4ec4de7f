#include "tools/lumebuild/library_build.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

#include "lib/index_table.h"
#include "lib/store/group_replace.h"
#include "lib/store/index_floppy_note.h"
#include "lib/upkeep/maintenance_batch.h"
#include "lib/words/word_index.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "tools/lumebuild/group_writer.h"
#include "lib/source/group_plan.h"
#include "lib/source/reference_parser.h"

namespace fs = std::filesystem;

namespace lume::lumebuild {
namespace {

// A source read as it stands, in memory or a part at a time from its file.
bool readSource(const NamedSource& s, SourceLineReader& reader, bool& unreadable) {
    unreadable = false;
    if (s.path.empty() || !s.text.empty()) {
        const std::string_view text = s.text;
        std::size_t at = 0;
        for (std::size_t nl; !reader.full() && (nl = text.find('\n', at)) != std::string_view::npos; at = nl + 1)
            reader.line(text.substr(at, nl - at));
        return reader.last(reader.full() ? std::string_view() : text.substr(at));
    }
    std::ifstream in(s.path, std::ios::binary);
    constexpr std::size_t kPart = 1 << 20;
    std::string held;  // the part of a line the last read ended in, and what came after
    std::vector<char> part(kPart);
    std::uintmax_t total = 0;
    while (in && !reader.full()) {
        in.read(part.data(), static_cast<std::streamsize>(kPart));
        const auto got = static_cast<std::size_t>(in.gcount());
        total += got;
        if (total > kMaxSourceBytes) break;  // grown since it was looked at
        held.append(part.data(), got);
        std::size_t at = 0;
        for (std::size_t nl; !reader.full() && (nl = held.find('\n', at)) != std::string::npos; at = nl + 1)
            reader.line(std::string_view(held).substr(at, nl - at));
        held.erase(0, at);
    }
    if (in.bad() || total > kMaxSourceBytes) {
        unreadable = true;
        return false;
    }
    return reader.last(reader.full() ? std::string_view() : std::string_view(held));
}

// The groups written and put in place; `built` their abbreviations.
//
// Each source is read, planned and written an item at a time, so that a large one is never
// held whole. What a build reports is what it would report had it read and checked every source
// before writing anything: the faults of the sources first and alone; only when there are none,
// what kept a group from being written (a TEXT floppy without room, an index too large, a file
// that could not be written), the first of those in the order of the sources. Once anything is
// wrong no more is written, and nothing written reaches the library.
BuildResult placeGroups(std::vector<NamedSource> sources, const fs::path& library, const CalendarDate& today,
                        std::vector<std::string>& built) {
    BuildResult result;
    // A build cut off after it committed is finished first, whatever this one makes of its
    // sources. One that cannot be finished is replaced by this build when it makes the same
    // groups (the replacement's commit sees to it).
    std::error_code missing;
    if (fs::is_directory(library, missing)) {
        if (store::Finished f = store::finishReplacement(library); !f.ok() && !f.stuck) {
            result.errors.push_back(library.string() + ": " + f.problem);
            return result;
        }
    }

    std::error_code ec;
    // A library folder this build made goes again when the build is refused after all: it is
    // removed (if empty) once the temporary folder is gone, that is after `replacement` below.
    struct MadeFolder {
        fs::path path;
        bool keep = false;
        ~MadeFolder() {
            std::error_code ignored;
            if (!path.empty() && !keep) fs::remove(path, ignored);
        }
    } made{sources.empty() || fs::exists(library, ec) ? fs::path() : library};
    // The files are written into a temporary folder as the sources are read; only when every
    // group is whole does anything of the library change. A folder that cannot be made or
    // taken is named only if the sources are sound; they are checked all the same.
    store::GroupReplacement replacement;
    std::string unwritable;
    if (!sources.empty()) {
        fs::create_directories(library, ec);
        if (ec) unwritable = library.string() + ": the library directory could not be made: " + ec.message();
        else if (replacement.begin(library) != FileResult::Ok) unwritable = replacement.problem();
    }
    bool writing = unwritable.empty();
    SourceError unwritten;  // the first group that could not be written
    bool failed = false;

    struct Sound {
        Str abbreviation;
        std::string file;
    };
    std::vector<Sound> sound;
    std::vector<std::unique_ptr<GroupPlanner>> planners;  // of the groups written, to their commit
    ReferenceParser references;
    for (NamedSource& s : sources) {
        GroupSource source;
        // Every fault of the source in one run: the reading's, then the planning's of the
        // items the reading found sound (of none when the group description itself is not).
        SourceErrors faults, planFaults;
        std::unique_ptr<GroupPlanner> planner;
        std::unique_ptr<GroupWriter> writer;
        std::size_t planned = 0;
        bool groupFaulty = false;
        auto stopWriting = [&] { writer.reset(); };
        SourceLineReader reader(s.name, source, faults);
        reader.onItem([&](SourceItem& item) {
            if (!planner && !groupFaulty) {
                // The group description is whole now.
                if (source.groupFaulty) {
                    groupFaulty = true;
                    return;
                }
                planner = std::make_unique<GroupPlanner>(s.name, source.group, references, planFaults);
                const Str& abb = source.group.abbreviation.text;
                const bool again = std::any_of(sound.begin(), sound.end(), [&](const Sound& o) { return o.abbreviation == abb; });
                if (writing && !failed && result.errors.empty() && !again)
                    writer = std::make_unique<GroupWriter>(planner->plan(), today, replacement);
            }
            if (!planner || planFaults.full()) return;
            PlannedItem p;
            const bool fine = planner->item(item, p);
            item = SourceItem{};
            if (!fine || !faults.list.empty() || !planFaults.list.empty()) {
                stopWriting();
                return;
            }
            ++planned;
            SourceError err;
            if (writer && !writer->add(p, err)) {
                unwritten = err;
                failed = true;
                stopWriting();
            }
        });
        bool unreadable = false;
        const bool read = readSource(s, reader, unreadable);
        if (unreadable) {
            result.errors.push_back(s.name + ": could not be read");
            continue;
        }
        // The text is all read now; a large source is not held twice.
        std::string().swap(s.text);
        bool planSound = false;
        if (!source.groupFaulty && !faults.full()) {
            if (!planner) planner = std::make_unique<GroupPlanner>(s.name, source.group, references, planFaults);
            planSound = planner->end();
            // The planning's faults after the reading's, as many as the report takes.
            for (const SourceError& e : planFaults.list)
                if (!faults.add(e)) break;
        }
        if (!read || !planSound) {
            faults.inFileOrder();
            for (const SourceError& e : faults.list) result.errors.push_back(describe(e));
            continue;
        }
        const GroupPlan& plan = planner->plan();
        const bool again = std::any_of(sound.begin(), sound.end(), [&](const Sound& o) {
            if (o.abbreviation != plan.group.abbreviation.text) return false;
            result.errors.push_back(describe({s.name, plan.group.abbreviation.line,
                                              "the group " + plan.group.abbreviation.text + " is built from " + o.file +
                                                  " already"}));
            return true;
        });
        sound.push_back({plan.group.abbreviation.text, s.name});
        if (again) continue;
        std::string summary;
        SourceError err;
        if (writer && !failed && result.errors.empty()) {
            if (writer->finish(planned, summary, err)) result.summary.push_back(summary);
            else {
                unwritten = err;
                failed = true;
            }
        }
        writer.reset();
        planners.push_back(std::move(planner));
    }
    if (sources.empty()) result.errors.push_back("no group sources were given");
    if (!result.ok()) {
        result.summary.clear();
        return result;  // the replacement abandons the temporary folder
    }
    if (!unwritable.empty()) {
        result.errors.push_back(unwritable);
        return result;
    }
    if (failed) {
        result.errors.push_back(describe(unwritten));
        result.summary.clear();
        return result;
    }
    // No group is replaced under a program that has it open, and none is opened while its
    // files are moved.
    for (const auto& planner : planners) {
        if (replacement.replaceGroup(planner->plan().group.abbreviation.text) != FileResult::Ok) {
            result.errors.push_back(replacement.problem());
            result.summary.clear();
            return result;
        }
    }
    if (replacement.commit() != FileResult::Ok) {
        result.errors.push_back(replacement.problem());
        if (!replacement.committed()) result.summary.clear();
    }
    result.written = replacement.placed();
    made.keep = true;
    for (const auto& planner : planners) built.push_back(planner->plan().group.abbreviation.text);
    return result;
}

// Waits until the group's index files (XRKEYS.nnn in the library) have settled, so that the note
// beside them can name them: a note names no file changed within the file system's last tick of
// its clock. Without the note the first maintenance after the build reads every INDEX floppy
// through, once. Only a group of many INDEX floppies is waited for, where that reading costs
// more than the wait (a few floppies are read through in less); the wait is what is left of
// the tick after the word index was made, which at that size takes most of it.
constexpr int kNotedAfterWaiting = 16;

void awaitSettledIndex(const fs::path& library, const std::string& abb) {
    long long newest = 0;
    int floppies = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(library, ec)) {
        const std::string name = e.path().filename().string();
        const std::string stem = abb + "KEYS.";
        if (name.size() != stem.size() + 3 || name.compare(0, stem.size(), stem) != 0 ||
            !std::all_of(name.end() - 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        long long size = 0, changed = 0;
        if (!store::maintenance::fileLook(e.path(), size, changed)) continue;
        ++floppies;
        newest = std::max(newest, changed);
    }
    if (floppies < kNotedAfterWaiting) return;
    for (int i = 0; i < 60 && !store::maintenance::settledForNote(newest); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The word index of each group built, read from the library directory as a program reads it.
// It is derived from the group's files: one that cannot be made is named, and the build stands.
void makeWordIndexes(const fs::path& library, const std::vector<std::string>& built, BuildResult& result) {
    const Platform before = platform();
    const Settings settings;
    const Drives drives(library);
    FileTable files(drives, settings);
    Platform here = before;
    here.settings = &settings;
    here.drives = &drives;
    here.files = &files;
    installPlatform(here);
    for (const std::string& abb : built) {
        if (Str why = words::makeWordIndexOf(abb); !why.empty())
            result.notices.push_back(abb + ": the word index " + abb + "WORDS.DB was not made: " + why);
        else
            result.written.push_back(library / (abb + "WORDS.DB"));
        // Made after the word index, once the index files have settled.
        awaitSettledIndex(library, abb);
        upkeep::noteIndexFloppiesOf(abb);
    }
    files.closeAll();
    installPlatform(before);
}

}  // namespace

BuildResult buildGroups(std::vector<NamedSource> sources, const fs::path& library, const CalendarDate& today) {
    std::vector<std::string> built;
    BuildResult result = placeGroups(std::move(sources), library, today, built);
    // What the groups took is given back to the system before the word indexes are made.
    ::malloc_trim(0);
    if (result.ok()) makeWordIndexes(library, built, result);
    return result;
}

}  // namespace lume::lumebuild
