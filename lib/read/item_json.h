// The JSON of an item and of a search's list, as lumen prints them (`lumen show --format json`,
// `lumen search --format json`) and the web server answers them: one place, so that both give
// the same bytes. Texts are UTF-8.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/item/item.h"
#include "lib/verses/verse_text.h"
#include "lib/read/group_reader.h"
#include "lib/words/search_result.h"

namespace lume::read {

// A whole item: id, floppy, record, subject, title, alternates, references (as the system
// writes them), text, and "problem" when part of it could not be read. The block is the group's
// (its book names; a reference of no known book is named through its message routine).
nlohmann::json itemJson(SharedBlock& b, const words::Item& it);

// The text of one reference (shown: its display form, UTF-8): {"reference", "verses": [{"chapter",
// "verse", "text"}...]} and "problem" when it has no text, or not all of it.
nlohmann::json versesJson(const std::string& shown, const verses::ReferenceText& text);

// What matched each hit of a search, as its list shows it: the subject key, or the reference as
// the system writes it. Hits of the same key in a row are named once.
class MatchedText {
public:
    explicit MatchedText(SharedBlock& b) : b_(b) {}
    const std::string& of(const words::SearchHit& h);

private:
    SharedBlock& b_;
    std::string text_;
    Str key_, reference_;
    bool any_ = false;
};

// The parts (words::ItemPart) of the hits' items, by the hits' order; read floppy by floppy,
// each floppy's files opened once rather than at every change of floppy in the search's order.
// `all`: every hit's item; otherwise only of the hits the result does not list itself.
std::vector<words::Item> readHitItems(GroupReader& reader, const words::SearchResult& r, unsigned parts, bool all);

// The list of a search: each hit's item without its text lines, with "matched".
nlohmann::json searchJson(SharedBlock& b, GroupReader& reader, const words::SearchResult& r);

}  // namespace lume::read
