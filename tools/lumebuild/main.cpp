// lumebuild: builds File Groups from their plain-text sources into a library directory.
//
//   lumebuild [--date YYYY-MM-DD] LIBRARY-DIR SOURCE...
//
// Each source holds one group (docs/builder.md). Nothing is changed in LIBRARY-DIR unless
// every source is sound; faults are reported as FILE:LINE: reason.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "lib/command_line.h"
#include "lib/program.h"
#include "platform/files/disk_failure.h"
#include "tools/lumebuild/library_build.h"
#include "lib/source/reference_parser.h"

namespace {

// Turns the command line into one call of buildGroups and its result into messages and an exit
// status. Options are settled first, then every source is loaded, and the build starts only when
// all of them were usable. Status 2 means a bad command line, 1 a source or build fault, and
// kDiskFailureStatus a build that failed along with a disk failure.
constexpr const char* kUsage = "usage: lumebuild [--date YYYY-MM-DD] LIBRARY-DIR SOURCE...";

int usage() {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

// The trailing %c catches leftover text: "2024-03-01" converts three fields and gives {3, 1,
// 2024}, while "2024-03-01x" converts four and is refused. On failure d keeps its value.
bool parseDate(const std::string& s, lume::CalendarDate& d) {
    int y = 0, m = 0, day = 0;
    char tail = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &day, &tail) != 3) return false;
    if (y < 1980 || y > 2099 || m < 1 || m > 12 || day < 1 || day > 31) return false;
    d = {m, day, y};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before buildGroups, which parses references through the installed platform
    // services.
    lume::lumebuild::installBatchPlatform();
    lume::CalendarDate today = lume::SystemClock().date();
    const lume::CommandLine line = lume::parseCommandLine(argc, argv, {{"--date", true}}, "lumebuild", kUsage);
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    // Only --date is declared, so each value here is a date; if it is repeated, the last one wins.
    for (const auto& [name, value] : line.options) {
        if (!parseDate(value, today)) {
            std::fputs("lumebuild: --date takes a date such as 2024-03-01\n", stderr);
            return 2;
        }
    }
    const std::vector<std::string>& args = line.operands;
    std::size_t at = 0;
    if (args.size() < 2) return usage();
    const std::filesystem::path library = args[at++];

    std::vector<lume::lumebuild::NamedSource> sources;
    // A bad source doesn't end the loop, so one run reports all of them.
    bool readable = true;
    for (; at < args.size(); ++at) {
        lume::lumebuild::NamedSource s;
        std::string why;
        if (!lume::lumebuild::sourceFileUsable(args[at], s, why)) {
            std::fprintf(stderr, "lumebuild: %s\n", why.c_str());
            readable = false;
        }
        sources.push_back(std::move(s));
    }
    if (!readable) return 1;

    // Taken before the build, so that diskFailureSince reports only failures met during it.
    const unsigned long long failures = lume::diskFailureCount();
    lume::lumebuild::BuildResult r = lume::lumebuild::buildGroups(std::move(sources), library, today);
    for (const std::string& e : r.errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!r.ok()) {
        // Named with the file and the system's reason, whatever step met it.
        const std::string disk = lume::diskFailureSince(failures);
        if (!disk.empty()) std::fprintf(stderr, "lumebuild: %s\n", disk.c_str());
        // Errors with a non-empty written list mean the commit was already made, so the library
        // has changed.
        if (r.written.empty())
            std::fprintf(stderr, "lumebuild: nothing was changed in %s\n", library.string().c_str());
        else
            std::fprintf(stderr,
                         "lumebuild: the new groups are committed in %s; the next program or build that opens them "
                         "puts the rest of their files in place\n",
                         library.string().c_str());
        return disk.empty() ? 1 : lume::kDiskFailureStatus;
    }
    for (const std::string& s : r.summary) std::printf("%s\n", s.c_str());
    // Flushed so the summary precedes the notices when both streams share one output.
    std::fflush(stdout);
    for (const std::string& n : r.notices) std::fprintf(stderr, "lumebuild: %s\n", n.c_str());
    return 0;
}
