#include "cli/group_import.h"

#include <ostream>

#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "lib/item/item.h"
#include "lib/store/item_add.h"
#include "platform/cp437.h"
#include "lib/source/group_plan.h"
#include "lib/source/group_source.h"
#include "lib/source/source_file.h"
#include "lib/source/reference_parser.h"

namespace lume::cli {
using namespace words;
namespace {

std::string u8(const Str& s) { return cp437ToUtf8(s); }

// A width the source gives that is not the group's, as a fault of its line.
void widthMismatch(lumebuild::SourceErrors& faults, const std::string& file, const char* key, int given, int line,
                   int group) {
    if (line == 0 || given == group) return;
    faults.add({file, line,
                std::string(key) + " " + std::to_string(given) + " is not the group's " + std::to_string(group) +
                    ": leave it out, or give the group's own"});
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
    // The whole source is read and checked before anything is added, and every fault of it is
    // named in one run: the reading's, the widths that are not the group's, the builder's
    // checks of each item against the group's own widths and the addition's.
    lumebuild::GroupSource source;
    lumebuild::SourceErrors faults;
    lumebuild::GroupPlan plan;
    lumebuild::ReferenceParser parser;
    lumebuild::readGroupSource(named.name, named.text, source, faults);
    const lumebuild::GroupDescription& g = source.group;
    widthMismatch(faults, named.name, "key-width", g.K, g.keyWidthLine, b.RB15);
    widthMismatch(faults, named.name, "text-width", g.W, g.textWidthLine, b.TXTLEN);
    widthMismatch(faults, named.name, "ext-width", g.X, g.extWidthLine, b.RB16);
    std::vector<store::NewItem> items;
    if (!faults.full()) {
        // The items go where the addition puts them, under the group's own widths, whatever
        // else the source's [group] says.
        source.group.K = b.RB15;
        source.group.W = b.TXTLEN;
        source.group.X = b.RB16;
        source.group.itemsPerTextFloppy = 0;
        source.group.indexBreaks.clear();
        source.group.indexBreakReferences.clear();
        lumebuild::planGroup(source, parser, plan, faults);
        store::loadAddFileTable(b);
        for (const lumebuild::PlannedItem& p : plan.items) {
            store::NewItem it = store::newItemOf(p, plan.group.asStored);
            for (const Str& problem : store::newItemProblems(b, it)) faults.add({named.name, p.line, problem});
            items.push_back(std::move(it));
        }
    }
    if (!faults.list.empty()) {
        faults.inFileOrder();
        for (const lumebuild::SourceError& e : faults.list) err << lumebuild::describe(e) << "\n";
        err << "lumen: nothing was added to " << u8(b.GRABB) << ".\n";
        closeGroupFiles(b);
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
    // What was added stands before whatever the maintenance says on stderr.
    out.flush();
    const int status = runMaintain(b, group, out, err);
    return status == 0 ? 0 : 1;
}

}  // namespace lume::cli
