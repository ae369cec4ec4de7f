/*
 * Lists the distinct keys of the index from a typed starting point, with the number of entries for
 * each. listKeys() picks the INDEX floppy where the start belongs, searches it, then reads forward
 * and goes on to later floppies of the table. keysJson() converts the collected texts to UTF-8.
 */
#include "lib/read/key_list.h"

#include <algorithm>

#include "lib/floppy_select.h"
#include "lib/index_table.h"
#include "lib/pick_list.h"
#include "lib/read/group_reader.h"
#include "lib/read/reference_range.h"
#include "lib/read/typed_criteria.h"
#include "lib/text_helpers.h"
#include "platform/cp437.h"

namespace lume::read {

KeyListing listKeys(const SharedBlock& loaded, const std::string& typed, bool references, long count) {
    KeyListing out;
    // A copy of the block for the routines that name a reference (they may note a message in it).
    SharedBlock b = loaded;
    const int K = b.RB15;
    Str start;
    if (!references) {
        start = PadRight(typed.empty() ? Str("1") : capitals(typed), K);
    } else {
        Str packed = "\x82";  // Genesis when there is nothing to start from
        if (!typed.empty()) {
            std::string message;
            if (!parseTypedReference(typed, packed, message)) {
                out.problem = message;
                // badStart sets a start that could not be parsed apart from an index that could
                // not be opened.
                out.badStart = true;
                return out;
            }
        }
        start = packed;
    }
    // The INDEX floppy of the start and the ones after it in the table.
    Int floppy = 0, next = 0;
    Str low, high;
    selectIndexFloppy(b, PadRight(start, K), floppy, low, high, next);
    GroupReader reader(b);
    if (Str why = reader.openIndex(floppy); !why.empty()) {
        out.problem = cp437ToUtf8(why);
        return out;
    }
    bool exact = false;
    int position = reader.index().find(references ? referenceStartKey(start, K) : start, exact);
    if (!exact) ++position;
    for (IndexEntryRead entry;;) {
        if (!reader.index().entry(position, entry)) break;
        const Str key = entry.key;
        ++position;
        if (key.empty() || static_cast<unsigned char>(key[0]) == 200 || key[0] == '\0') {
            if (next < 1 || next > std::min<Int>(b.IXCNT, kIndexTableSize)) break;
            if (Str why = reader.openIndex(b.IXVOL[static_cast<std::size_t>(next)]); !why.empty()) {
                // Keys gathered so far are kept, so a later floppy that fails gives a notice and
                // not a problem.
                out.notices.push_back(cp437ToUtf8(why));
                break;
            }
            ++next;
            position = 3;
            continue;
        }
        // Must follow the test for 200, which is also above 127 and would otherwise end the list
        // before the next floppy.
        if (!references && static_cast<unsigned char>(key[0]) > 127) break;
        const Str text = pickEntryText(b, key, K);
        if (!out.keys.empty() && out.keys.back().first == text) {
            ++out.keys.back().second;
            continue;
        }
        // Checked after repeats are merged, so the last key gets its full number. With count 2,
        // the keys A, A, B, B, C give A 2 and B 2 and stop at C. A count of 0 or less sets no
        // limit.
        if (count > 0 && static_cast<long>(out.keys.size()) == count) break;
        out.keys.emplace_back(text, 1);
    }
    return out;
}

nlohmann::json keysJson(const KeyListing& listing) {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& [text, n] : listing.keys) all.push_back({{"key", cp437ToUtf8(text)}, {"entries", n}});
    return all;
}

}  // namespace lume::read
