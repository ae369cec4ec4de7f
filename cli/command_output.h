// What lumen's commands share: their output in text and CSV (UTF-8, no colours; the JSON they
// share with the web server is lib/read/item_json.h), the message of a group that cannot be
// loaded, and the other groups of the library named when nothing was found.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/item/item.h"

namespace lume::cli {

// CP437 text as UTF-8.
std::string u8(const Str& cp437);

// A field of a CSV row, quoted when it must be; a whole row with its line feed.
std::string csvField(const std::string& s);
void csvRow(std::ostream& out, const std::vector<std::string>& fields);

// The message of a group that cannot be loaded, and the status that goes with it (3).
int loadFailed(const Str& why, std::ostream& err);

// A whole item as one CSV row under kItemColumns: alternates and references separated by
// "; ", the text lines by line feeds.
extern const std::vector<std::string> kItemColumns;
void itemRow(SharedBlock& b, const words::Item& it, std::ostream& out);

// Nothing found in the default group, with no group named: the user is told which group was
// searched, where the library holds others.
void nothingFoundIn(const SharedBlock& b, const std::string& group, std::ostream& err);

}  // namespace lume::cli
