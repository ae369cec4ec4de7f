#include "cli/group_import.h"

#include <ostream>

#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "lib/words/group_items.h"
#include "lib/store/item_add.h"
#include "platform/cp437.h"
#include "tools/lumebuild/group_plan.h"
#include "tools/lumebuild/group_source.h"
#include "tools/lumebuild/library_build.h"
#include "tools/lumebuild/reference_parser.h"

namespace lume::cli {
using namespace words;
namespace {

std::string u8(const Str& s) { return cp437ToUtf8(s); }

// A width the source gives that is not the group's.
Str widthMismatch(const char* key, int given, int line, int group) {
    if (line == 0 || given == group) return "";
    return std::string(key) + " " + std::to_string(given) + " (line " + std::to_string(line) + ") is not the group's " +
           std::to_string(group);
}

}  // namespace

int runImport(SharedBlock& b, const std::string& group, const std::string& sourcePath, std::ostream& out, std::ostream& err) {
    lumebuild::NamedSource named;
    std::string why;
    if (!lumebuild::readSourceFile(sourcePath, named, why)) {
        err << "lumen: " << why << "\n";
        return 2;
    }
    if (Str bad = openGroupForReading(b, group); !bad.empty()) {
        err << "lumen: " << u8(bad) << "\n";
        return 3;
    }
    // The whole source is read and checked against the group's widths before anything is added.
    lumebuild::GroupSource source;
    lumebuild::SourceErrors errors;
    lumebuild::GroupPlan plan;
    static lumebuild::ReferenceParser parser;
    bool good = lumebuild::readGroupSource(named.name, named.text, source, errors);
    Str widths;
    for (const Str& w : {widthMismatch("key-width", source.group.K, source.group.keyWidthLine, b.RB15),
                         widthMismatch("text-width", source.group.W, source.group.textWidthLine, b.TXTLEN),
                         widthMismatch("ext-width", source.group.X, source.group.extWidthLine, b.RB16)})
        if (!w.empty()) widths += (widths.empty() ? "" : "; ") + w;
    if (good && widths.empty()) {
        source.group.K = b.RB15;
        source.group.W = b.TXTLEN;
        source.group.X = b.RB16;
        source.group.indexBreaks.clear();
        source.group.indexBreakReferences.clear();
        good = lumebuild::planGroup(source, parser, plan, errors);
    }
    if (!widths.empty()) err << named.name << ": " << u8(widths) << ".\n";
    for (const lumebuild::SourceError& e : errors.list) err << lumebuild::describe(e) << "\n";
    if (!good || !widths.empty()) {
        err << "lumen: nothing was added to " << u8(b.GRABB) << ".\n";
        return 2;
    }
    std::vector<store::NewItem> items;
    for (const lumebuild::PlannedItem& p : plan.items) {
        store::NewItem it;
        it.mainSubject = p.subject;
        it.title = p.title;
        it.alternates = p.alternates;
        it.references = p.references;
        it.lines = p.music;
        it.lines.insert(it.lines.end(), p.lines.begin(), p.lines.end());
        it.asStored = plan.group.asStored;
        items.push_back(std::move(it));
    }
    store::loadAddFileTable(b);
    for (const store::NewItem& it : items)
        if (Str bad = store::newItemProblem(b, it); !bad.empty()) {
            err << named.name << ": " << u8(it.title) << ": " << u8(bad) << "\n";
            err << "lumen: nothing was added to " << u8(b.GRABB) << ".\n";
            return 2;
        }
    closeGroupFiles(b);
    if (Str bad = openGroupForReading(b, group); !bad.empty()) {
        err << "lumen: " << u8(bad) << "\n";
        return 3;
    }
    store::loadAddFileTable(b);
    // One change: a cut-off or refused import adds nothing, and importing again adds nothing twice.
    const store::AddAllResult r = store::addItems(b, items);
    if (!r.saved()) {
        const Str what = r.refusedItem < items.size() ? items[r.refusedItem].title + ": " : Str();
        err << "lumen: " << u8(what + r.refused.problem) << "\n";
        err << "lumen: nothing was added to " << u8(b.GRABB) << ".\n";
        closeGroupFiles(b);
        return 2;
    }
    for (std::size_t i = 0; i < r.added.size(); ++i)
        out << ItemId{r.added[i].textFloppy, r.added[i].title}.text() << "\t" << u8(items[i].title) << "\n";
    const std::size_t added = r.added.size();
    out << u8(b.GRABB) << ": " << added << (added == 1 ? " item added.\n" : " items added.\n");
    closeGroupFiles(b);
    const int status = runMaintain(b, group, out, err);
    return status == 0 ? 0 : 1;
}

}  // namespace lume::cli
