#include "tools/lumebuild/library_build.h"

#include <malloc.h>

#include <fstream>
#include <system_error>

#include "lib/index_table.h"
#include "lib/store/group_replace.h"
#include "lib/upkeep/maintenance_batch.h"
#include "lib/words/word_index.h"
#include "platform/files/drives.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "tools/lumebuild/group_files_writer.h"
#include "lib/source/group_plan.h"
#include "tools/lumebuild/index_writer.h"
#include "lib/source/reference_parser.h"
#include "tools/lumebuild/text_floppy_writer.h"

namespace fs = std::filesystem;

namespace lume::lumebuild {
namespace {

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool writeGroup(GroupPlan& plan, const CalendarDate& today, store::GroupReplacement& files, std::string& summary,
                SourceError& err) {
    TextFloppiesWritten text;
    if (!writeTextFloppies(plan, files, text, err)) return false;
    // The titles and lines are in the text files now; the index needs only the keys.
    for (PlannedItem& it : plan.items) {
        Str().swap(it.title);
        std::vector<Str>().swap(it.music);
        std::vector<Str>().swap(it.lines);
    }
    for (const TextFloppy& f : text.floppies) {
        const double bytes = textFloppyBytes(plan.group, f);
        // The search program calls a TEXT floppy full, and refuses to edit on it, beyond this.
        if (bytes > plan.group.textCapacity) {
            err = {plan.file, plan.group.line,
                   "TEXT floppy " + std::to_string(f.floppy) + " would hold " +
                       std::to_string(static_cast<long long>(bytes)) + " bytes, more than text-capacity (" +
                       std::to_string(static_cast<long long>(plan.group.textCapacity)) +
                       "); spread the items over more TEXT floppies or raise the capacity"};
            return false;
        }
    }

    std::vector<IndexFloppy> index;
    if (!spreadIndex(plan, text, index, err)) return false;
    // The programs keep the INDEX floppies in a table of kIndexTableSize entries: a group with
    // more could not be searched past the table's end.
    if (index.size() > static_cast<std::size_t>(kIndexTableSize)) {
        err = {plan.file, plan.group.line,
               "the index would need " + std::to_string(index.size()) + " INDEX floppies, more than the " +
                   std::to_string(kIndexTableSize) +
                   " the index floppy table holds; put more keys on each INDEX floppy (fewer index-break lines)"};
        return false;
    }
    std::size_t entries = 0;
    for (const IndexFloppy& f : index) entries += f.entries.size();
    if (!writeIndex(plan, index, files, err)) return false;
    if (std::string why = writeGroupFiles(plan, today, files); !why.empty()) {
        err = {plan.file, 0, why};
        return false;
    }
    summary = plan.group.abbreviation.text + " (" + plan.group.name.text + "): " +
              plural(plan.items.size(), "item", "items") + ", " +
              plural(text.floppies.size(), "TEXT floppy", "TEXT floppies") + ", " +
              plural(index.size(), "INDEX floppy", "INDEX floppies") + ", " +
              plural(entries, "index entry", "index entries");
    return true;
}

}  // namespace

namespace {

// A source read as it stands, in memory or a part at a time from its file.
bool readSource(const NamedSource& s, GroupSource& source, SourceErrors& faults, bool& unreadable) {
    unreadable = false;
    if (s.path.empty() || !s.text.empty()) return readGroupSource(s.name, s.text, source, faults);
    SourceLineReader reader(s.name, source, faults);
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
    ReferenceParser references;
    std::vector<GroupPlan> plans;
    for (NamedSource& s : sources) {
        GroupSource source;
        GroupPlan plan;
        // Every fault of the source in one run: the reading's, then the planning's of the
        // items the reading found sound (of none when the group description itself is not).
        SourceErrors faults;
        bool unreadable = false;
        const bool read = readSource(s, source, faults, unreadable);
        if (unreadable) {
            result.errors.push_back(s.name + ": could not be read");
            continue;
        }
        // The text is all in `source` now; a large source is not held twice.
        std::string().swap(s.text);
        const bool planned = !source.groupFaulty && !faults.full() && planGroup(source, references, plan, faults);
        if (!read || !planned) {
            faults.inFileOrder();
            for (const SourceError& e : faults.list) result.errors.push_back(describe(e));
            continue;
        }
        for (const GroupPlan& other : plans)
            if (other.group.abbreviation.text == plan.group.abbreviation.text)
                result.errors.push_back(describe({s.name, plan.group.abbreviation.line,
                                                  "the group " + plan.group.abbreviation.text + " is built from " +
                                                      other.file + " already"}));
        plans.push_back(std::move(plan));
    }
    if (sources.empty()) result.errors.push_back("no group sources were given");
    if (!result.ok()) return result;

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
    } made{fs::exists(library, ec) ? fs::path() : library};
    fs::create_directories(library, ec);
    if (ec) {
        result.errors.push_back(library.string() + ": the library directory could not be made: " + ec.message());
        return result;
    }
    // Finishes what a build cut off here left, then writes every group into a temporary
    // folder; only when all are whole does anything of the library change.
    store::GroupReplacement replacement;
    if (replacement.begin(library) != FileResult::Ok) {
        result.errors.push_back(replacement.problem());
        return result;
    }
    for (GroupPlan& plan : plans) {
        std::string summary;
        SourceError err;
        if (!writeGroup(plan, today, replacement, summary, err)) {
            result.errors.push_back(describe(err));
            result.summary.clear();
            return result;  // the replacement abandons the temporary folder
        }
        result.summary.push_back(summary);
    }
    // No group is replaced under a program that has it open, and none is opened while its
    // files are moved.
    for (const GroupPlan& plan : plans) {
        if (replacement.replaceGroup(plan.group.abbreviation.text) != FileResult::Ok) {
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
    for (const GroupPlan& plan : plans) built.push_back(plan.group.abbreviation.text);
    return result;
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
        // Made after the word index, so that the index files have settled (a note names no file
        // changed within the last two seconds).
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
