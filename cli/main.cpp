// lumen: the library from the command line, for scripts and pipes. Searches as the search
// program does, shows items, lists the groups and the index keys, and runs the check, the
// repair and the index maintenance without a screen. Output is UTF-8 without colours.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "cli/group_import.h"
#include "lib/messages.h"
#include "lib/program.h"
#include "lib/version.h"
#include "platform/cp437.h"
#include "platform/files/disk_failure.h"

namespace {

// A --format value the command takes.
CLI::Option* addFormat(CLI::App* app, std::string& value) {
    // The default puts a valid name in the variable even when --format is not given, and any other
    // name is refused while parsing.
    return app->add_option("--format", value, "Output format")->check(CLI::IsMember({"text", "json", "csv"}))->default_val("text");
}

// The names that reach this have passed the check in addFormat, so the result of parseFormat is
// not looked at; f starts as Text.
lume::cli::Format formatOf(const std::string& name) {
    lume::cli::Format f = lume::cli::Format::Text;
    lume::cli::parseFormat(name, f);
    return f;
}

// `lumen serve ARGS...` is the program lumen-serve beside lumen, given the arguments, as `git
// foo` runs git-foo: the server is a front-end of its own. Returns only when it could not be
// started.
int serve(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path server = (ec ? std::filesystem::path(argv[0]).parent_path() : self.parent_path()) / "lumen-serve";
    std::vector<std::string> args = {server.string()};
    for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> argvOut;
    for (std::string& a : args) argvOut.push_back(a.data());
    argvOut.push_back(nullptr);
    execv(server.c_str(), argvOut.data());
    std::cerr << "lumen: " << server.string() << " cannot be started: " << std::strerror(errno) << "\n";
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "serve") return serve(argc, argv);
    CLI::App app{"lumen: search, show and look after the File Groups of a Lumenbrook library"};
    app.set_version_flag("--version", "lumen " + std::string(lume::suiteVersion()));
    app.require_subcommand(1);
    app.footer("A deleted item, and an item as it was before a change was saved, is kept in the group's recycle file\n"
               "XRDELETED.TXT in the library home (XR: the group's abbreviation); `lumen import XRDELETED.TXT`,\n"
               "or of a part of it, brings it back.");

    std::string group, format;
    std::vector<CLI::Option*> groupOptions;
    lume::cli::SearchOptions search;
    CLI::App* s = app.add_subcommand("search", "Find items as the search program does");
    groupOptions.push_back(s->add_option("--group,-g", group, "File Group abbreviation (default: the library's first)"));
    s->add_option("--subject,-s", search.subject, "Subject, or its beginning");
    s->add_option("--ref,-r", search.reference, "Scripture reference (JOHN 3:16, PS 23, ROM 8:28ff, ...)");
    s->add_option("--word,-w", search.word, "A word or phrase in the text");
    s->add_flag("--new", search.newMode, "Each item once, however many of its keys match");
    addFormat(s, format);

    std::string id;
    CLI::App* show = app.add_subcommand("show", "Show one item whole");
    groupOptions.push_back(show->add_option("--group,-g", group, "File Group abbreviation"));
    show->add_option("ID", id, "The item, FLOPPY.RECORD as the search lists it")->required();
    bool showVerses = false;
    show->add_flag("--verses", showVerses, "Each reference followed by its text (the King James Version)");
    addFormat(show, format);

    std::vector<std::string> verseWords;
    CLI::App* verse = app.add_subcommand("verse", "The text of scripture references (JOHN 3:16; PS 23)");
    verse->add_option("REF", verseWords, "References as people write them; \";\" between two")->required();
    verse->add_option("--format", format, "Output format")->check(CLI::IsMember({"text", "json"}))->default_val("text");

    CLI::App* groups = app.add_subcommand("groups", "List the File Groups of the library with their counts");
    addFormat(groups, format);

    lume::cli::KeysOptions keys;
    CLI::App* k = app.add_subcommand("keys", "List the index keys from a start, as the pick list shows them");
    groupOptions.push_back(k->add_option("--group,-g", group, "File Group abbreviation"));
    k->add_option("START", keys.start, "Subject (or reference with --ref) to start from");
    k->add_flag("--ref", keys.references, "List the scripture references");
    k->add_option("--count,-n", keys.count, "At most this many keys")->check(CLI::NonNegativeNumber);
    addFormat(k, format);

    std::string exportFormat;
    CLI::App* exp = app.add_subcommand("export", "Write out a whole File Group");
    groupOptions.push_back(exp->add_option("--group,-g", group, "File Group abbreviation"));
    exp->add_option("--format", exportFormat, "source (the builder's format), json or csv")
        ->check(CLI::IsMember({"source", "json", "csv"}))
        ->default_val("source");

    std::string importSource;
    CLI::App* imp = app.add_subcommand("import", "Add the items of a builder source to a File Group, then maintain its index");
    groupOptions.push_back(imp->add_option("--group,-g", group, "File Group abbreviation"));
    imp->add_option("SOURCE", importSource, "Items in the builder's format (docs/builder.md)")->required();

    CLI::App* check = app.add_subcommand("check", "Check a File Group (read-only)");
    groupOptions.push_back(check->add_option("--group,-g", group, "File Group abbreviation"));
    CLI::App* repair = app.add_subcommand("repair", "Check and repair a File Group (backup first)");
    groupOptions.push_back(repair->add_option("--group,-g", group, "File Group abbreviation"));
    CLI::App* maintain = app.add_subcommand("maintain", "Merge pending index changes, split and reclaim");
    // Listed for the help; `lumen serve` runs lumen-serve before the options are read.
    app.add_subcommand("serve", "Serve the library over HTTP (lumen serve --help for its options)")->prefix_command();
    groupOptions.push_back(maintain->add_option("--group,-g", group, "File Group abbreviation"));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    // An empty --group is a mistake (a variable not set in a script), not a wish for the default.
    for (const CLI::Option* o : groupOptions) {
        if (o->count() > 0 && group.empty()) {
            std::cerr << "lumen: --group needs the abbreviation of a File Group.\nRun with --help for more information.\n";
            return 2;
        }
    }
    if (std::string why = lume::words::groupNameProblem(group); !why.empty()) {
        std::cerr << "lumen: " << why << "\n";
        return 3;
    }
    // The start moves into the library home; the source the user named is found from where
    // lumen was started.
    if (*imp) {
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(importSource, ec);
        if (!ec) importSource = whole.string();
    }
    lume::SharedBlock b;
    lume::ProgramServices services;
    if (std::string why = lume::startProgramWithoutScreen("lumen", b, services); !why.empty()) {
        std::cerr << "lumen: " << why << "\n";
        return 3;
    }
    for (const std::string& n : services.notices) std::cerr << "lumen: " << n << "\n";

    const unsigned long long failures = lume::diskFailureCount();
    const auto run = [&]() -> int {
        if (*s) {
            search.group = group;
            search.format = formatOf(format);
            return lume::cli::runSearch(b, search, std::cout, std::cerr);
        }
        if (*show) return lume::cli::runShow(b, group, id, formatOf(format), std::cout, std::cerr, showVerses);
        if (*verse) return lume::cli::runVerse(verseWords, formatOf(format), std::cout, std::cerr);
        if (*groups) return lume::cli::runGroups(b, formatOf(format), std::cout, std::cerr);
        if (*k) {
            keys.group = group;
            keys.format = formatOf(format);
            return lume::cli::runKeys(b, keys, std::cout, std::cerr);
        }
        if (*exp) {
            const auto f = exportFormat == "json"  ? lume::cli::ExportFormat::Json
                           : exportFormat == "csv" ? lume::cli::ExportFormat::Csv
                                                   : lume::cli::ExportFormat::Source;
            return lume::cli::runExport(b, group, f, std::cout, std::cerr);
        }
        if (*imp) return lume::cli::runImport(b, group, importSource, std::cout, std::cerr);
        if (*check) return lume::cli::runCheck(b, group, false, std::cout, std::cerr);
        if (*repair) return lume::cli::runCheck(b, group, true, std::cout, std::cerr);
        if (*maintain) return lume::cli::runMaintain(b, group, std::cout, std::cerr);
        return 2;
    };
    const int status = lume::runWithoutScreen("lumen", run);
    // The output stands before the messages that follow it, where both go to one log.
    std::cout.flush();
    for (const lume::Str& m : lume::takeUnshownMessages()) std::cerr << "lumen: " << lume::cp437ToUtf8(m) << "\n";
    // A refusal the disk caused is named with its file and reason, whatever the layers above
    // made of it. An import whose items were saved but whose maintenance was refused keeps its
    // own status: the items are in, and `lumen maintain` finishes the rest.
    const std::string disk = lume::diskFailureSince(failures);
    if (status == 0 || disk.empty()) return status;
    std::cerr << "lumen: " << disk << "\n";
    return *imp && status == 1 ? status : lume::kDiskFailureStatus;
}
