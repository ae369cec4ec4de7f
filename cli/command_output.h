// What lumen's commands share: their output in text, JSON and CSV (UTF-8, no colours), the
// typed text in the group's capitals, the message of a group that cannot be loaded, and the
// other groups of the library named when nothing was found.
#pragma once
#include <nlohmann/json.hpp>

#include <iosfwd>
#include <set>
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

// Typed text (UTF-8) in CP437 capitals, as the group's keys hold it.
Str capitals(const std::string& utf8);

// The message of a group that cannot be loaded, and the status that goes with it (3).
int loadFailed(const Str& why, std::ostream& err);

// A whole item as JSON; as one CSV row under kItemColumns: alternates and references
// separated by "; ", the text lines by line feeds.
nlohmann::json itemJson(SharedBlock& b, const words::Item& it);
extern const std::vector<std::string> kItemColumns;
void itemRow(SharedBlock& b, const words::Item& it, std::ostream& out);

// The abbreviations of the groups whose reference file (XXREFR.DDF) is in the library home.
std::set<std::string> libraryGroups();

// Nothing found in the default group, with no group named: the user is told which group was
// searched, where the library holds others.
void nothingFoundIn(const SharedBlock& b, const std::string& group, std::ostream& err);

}  // namespace lume::cli
