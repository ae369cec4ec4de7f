/*
 * Turns items, search hits and verses into JSON values. searchJson() reads the items of all hits
 * through readHitItems(), builds each object with itemJson() and adds the text that matched. Item
 * and key texts are converted from code page 437 on the way, since the JSON library expects UTF-8
 * strings.
 */
#include "lib/read/item_json.h"

#include <algorithm>

#include "lib/scripture_refs.h"
#include "platform/cp437.h"

namespace lume::read {
using nlohmann::json;
using namespace words;

nlohmann::json itemJson(SharedBlock& b, const Item& it) {
    json refs = json::array(), alts = json::array(), lines = json::array();
    for (const Str& r : it.references) refs.push_back(cp437ToUtf8(decodeReference(b, r)));
    for (const Str& a : it.alternates) alts.push_back(cp437ToUtf8(a));
    for (const Str& l : it.lines) lines.push_back(cp437ToUtf8(l));
    json j = {{"id", it.id.text()},
              {"floppy", it.id.floppy},
              {"record", it.id.title},
              {"subject", cp437ToUtf8(it.subject)},
              {"title", cp437ToUtf8(it.title)},
              {"alternates", alts},
              {"references", refs},
              {"text", lines}};
    if (!it.problem.empty()) j["problem"] = cp437ToUtf8(it.problem);
    return j;
}

const std::string& MatchedText::of(const SearchHit& h) {
    // any_ covers the first call: a hit with empty key and reference would otherwise equal the
    // initial fields and get the empty text_ unconverted.
    if (!any_ || h.key != key_ || h.reference != reference_) {
        text_ = cp437ToUtf8(h.key.empty() ? decodeReference(b_, h.reference) : h.key);
        key_ = h.key;
        reference_ = h.reference;
        any_ = true;
    }
    return text_;
}

std::vector<Item> readHitItems(GroupReader& reader, const SearchResult& r, unsigned parts, bool all) {
    // One slot for each hit, so results keep the hits' order whatever the reading order; a hit
    // that is left out keeps a default Item.
    std::vector<Item> read(r.hits.size());
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < r.hits.size(); ++i)
        if (all || !r.hits[i].listed) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return r.hits[x].id < r.hits[y].id; });
    for (std::size_t i : order) read[i] = reader.item(r.hits[i].id, r.hits[i].firstAlternate, parts);
    return read;
}

nlohmann::json searchJson(SharedBlock& b, GroupReader& reader, const SearchResult& r) {
    // Their text lines are not shown: not read.
    const std::vector<Item> read = readHitItems(reader, r, kWholeItem & ~kItemLines, true);
    MatchedText matched(b);
    json all = json::array();
    for (std::size_t i = 0; i < r.hits.size(); ++i) {
        json j = itemJson(b, read[i]);
        // itemJson() writes "text" even when no lines were read, so the empty array is removed.
        j.erase("text");
        j["matched"] = matched.of(r.hits[i]);
        all.push_back(std::move(j));
    }
    return all;
}

nlohmann::json versesJson(const std::string& shown, const verses::ReferenceText& text) {
    // Unlike in itemJson(), the strings go in unconverted, so they must already be UTF-8.
    nlohmann::json list = nlohmann::json::array();
    for (const verses::VerseLine& v : text.verses)
        list.push_back({{"chapter", v.chapter}, {"verse", v.verse}, {"text", v.text}});
    nlohmann::json j = {{"reference", shown}, {"verses", list}};
    if (!text.problem.empty()) j["problem"] = text.problem;
    return j;
}

}  // namespace lume::read
