// The index keys from a start on, as the pick list shows them (a subject's text up to its
// comma, slash or bracket; a reference as the system writes it), each with the number of
// entries under it: lumen's keys and the web server's pick list give the same through this.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "lib/block.h"

namespace lume::read {

struct KeyListing {
    std::vector<std::pair<Str, long>> keys;  // the text shown, and its entries
    std::string problem;                     // why nothing could be listed (UTF-8), else empty
    bool badStart = false;                   // the problem is the start: a reference refused
    std::vector<std::string> notices;        // an INDEX floppy further on that could not be read
};

// From `start` (UTF-8: a subject, or a typed reference with `references`; "" = the first) in
// the group loaded into the block, at most `count` keys (0 = to the end). The block is only
// read; the index files are opened by a reader of this call's own.
KeyListing listKeys(const SharedBlock& b, const std::string& start, bool references, long count);

// As `lumen keys --format json` prints it: [{"key": ..., "entries": n}, ...].
nlohmann::json keysJson(const KeyListing& listing);

}  // namespace lume::read
