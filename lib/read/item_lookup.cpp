#include "lib/read/item_lookup.h"

#include <algorithm>
#include <string_view>

#include "lib/index_table.h"
#include "lib/record_formats.h"
#include "lib/words/group_files_open.h"
#include "platform/cp437.h"

namespace lume::read {
using namespace words;
namespace {

// Two whole numbers with a point between them: an id, though perhaps of no item ("300.1").
bool numberDotNumber(const std::string& text) {
    const std::size_t dot = text.find('.');
    auto digits = [](std::string_view t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dot != std::string::npos && digits(std::string_view(text).substr(0, dot)) &&
           digits(std::string_view(text).substr(dot + 1));
}

// Whether an entry of the index has the item as its title. Asked only of an id that could not
// be read; an item added since the last maintenance, whose keys are pending, is not found here.
bool indexNamesItem(SharedBlock& b, const ItemId& id) {
    for (Int i = 1; i <= std::min<Int>(b.IXCNT, kIndexTableSize); ++i) {
        if (!openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]).empty()) continue;
        for (int pos = 3; pos <= kMaxRecordNumber && readIndexEntry(b, pos); ++pos) {
            if (endsEntries(b.YFK)) break;
            if (b.YRA[1] == kDeletedEntry) continue;
            const int floppy = static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]);
            if (floppy == id.floppy && b.YRA[1] == id.title) return true;
        }
    }
    return false;
}

}  // namespace

std::string idTextProblem(const std::string& idText) {
    ItemId id;
    if (parseItemId(idText, id) || numberDotNumber(idText)) return "";
    return idText + " is no item: write it as the search lists it, FLOPPY.RECORD (\"1.2\").";
}

ItemLookup lookUpItem(SharedBlock& b, GroupReader& reader, const std::string& idText) {
    ItemLookup out;
    if (std::string why = idTextProblem(idText); !why.empty()) {
        out.status = LookupStatus::NotAnId;
        out.messages.push_back(why);
        return out;
    }
    auto noItem = [&] {
        out.status = LookupStatus::NoItem;
        out.messages.push_back("There is no item " + idText + " in " + cp437ToUtf8(b.GRABB) + ".");
        return out;
    };
    ItemId id;
    if (!parseItemId(idText, id)) return noItem();
    Item& it = out.item;
    Str why = reader.openText(id.floppy);
    if (why.empty()) it = reader.item(id, 0, kWholeItem);
    // A record the maintenance freed still holds the fields of the item it belonged to.
    if (why.empty() && reader.text() && freeTextRecord(*reader.text(), id.title)) {
        it = {};
        return noItem();
    }
    const bool unread = !why.empty() || (it.title.empty() && it.subject.empty() && !it.problem.empty());
    if (unread && !indexNamesItem(b, id)) return noItem();
    const std::string named = "the index names the item " + id.text() + "; run lumen check.";
    if (!why.empty()) {
        out.status = LookupStatus::Unreadable;
        out.messages = {cp437ToUtf8(why), named};
        return out;
    }
    if (unread) {
        out.status = LookupStatus::Damaged;
        out.messages = {cp437ToUtf8(it.problem), named};
        return out;
    }
    out.status = LookupStatus::Found;
    if (!it.problem.empty()) out.messages.push_back(cp437ToUtf8(it.problem));
    return out;
}

}  // namespace lume::read
