// The word index brought up to date in place after the group changed, and the index's upkeep
// for the builder and the maintenance, which read the group in a block of their own.
//
// What changed is told by the stamps: the index's holds the size and time of change of every
// text and key-extension file it was made from, so the TEXT floppies whose files differ now
// are the only ones whose items are read again; the index's entries tell the items added and
// the items no longer there. An item read again that is as the index holds it is left alone.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "lib/block.h"
#include "lib/store/group_lock.h"
#include "lib/store/group_open.h"
#include "lib/store/group_place.h"
#include "lib/words/group_files_open.h"
#include "lib/words/group_items.h"
#include "lib/words/word_index.h"
#include "lib/words/word_index_file.h"
#include "lib/words/word_terms.h"

namespace lume::words {
namespace {

namespace fs = std::filesystem;
using namespace wordfile;

// The stamp's lines by file: "path size time" -> path, "size time".
std::map<std::string, std::string> stampFiles(std::string_view stamp) {
    std::map<std::string, std::string> files;
    std::size_t at = 0;
    while (at < stamp.size()) {
        std::size_t end = stamp.find('\n', at);
        if (end == std::string_view::npos) end = stamp.size();
        const std::string_view line = stamp.substr(at, end - at);
        at = end + 1;
        const std::size_t time = line.rfind(' ');
        const std::size_t size = time == std::string_view::npos || time == 0 ? std::string_view::npos : line.rfind(' ', time - 1);
        if (size == std::string_view::npos) continue;  // the index's make-up
        files[std::string(line.substr(0, size))] = std::string(line.substr(size + 1));
    }
    return files;
}

// The TEXT floppies whose text or key-extension file is not as it was (new, gone or changed).
std::set<int> changedTextFloppies(const std::string& before, const std::string& now, const std::string& abb) {
    const auto was = stampFiles(before), is = stampFiles(now);
    std::set<std::string> differ;
    for (const auto& [path, look] : was)
        if (auto it = is.find(path); it == is.end() || it->second != look) differ.insert(path);
    for (const auto& [path, look] : is)
        if (!was.count(path)) differ.insert(path);
    std::set<int> floppies;
    for (const std::string& path : differ) {
        const std::string name = path.substr(path.find_last_of(":/") == std::string::npos ? 0 : path.find_last_of(":/") + 1);
        if (name.size() != abb.size() + 8 || name.compare(0, abb.size(), abb) != 0) continue;
        const std::string kind = name.substr(abb.size(), 5);
        if (kind != "TEXT." && kind != "KEXT.") continue;
        int n = 0;
        for (char c : name.substr(abb.size() + 5)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -1000;
        if (n > 0) floppies.insert(n);
    }
    return floppies;
}

std::string cutTerms(const std::string& body) {
    std::string cut;
    for (const std::string& t : distinctTerms(body)) cut += (cut.empty() ? "" : " ") + t;
    return cut;
}

struct Change {
    std::size_t n = 0;  // 0: an item the index does not hold yet
    Item item;          // empty id: the item is no longer there
};

// The index brought up to date in place. Empty, or why it could not be (nothing written).
Str updateInPlace(SharedBlock& b, const fs::path& path) {
    Db db(path, SQLITE_OPEN_READWRITE);
    if (!db.ok()) return "it cannot be opened: " + db.error();
    const std::string before = comparableStamp(b, storedStamp(db));
    const std::string now = kIndexForm + groupStamp(b);
    if (before == now) return "";
    if (before.compare(0, std::string_view(kIndexForm).size(), kIndexForm) != 0) return "it is of another make-up";

    Statement shape(db, "SELECT value FROM meta WHERE key = 'items'");
    if (!shape.ok() || !shape.row()) return "it names no items: " + db.error();
    std::size_t items = static_cast<std::size_t>(std::max<sqlite3_int64>(shape.number(0), 0));
    std::vector<ListedEntry> entries(items + 1);
    {
        Statement listed(db, "SELECT part, entries FROM listed ORDER BY part");
        if (!listed.ok()) return db.error();
        std::size_t n = 1;
        while (listed.row()) {
            if (static_cast<std::size_t>(listed.number(0)) * kListed + 1 != n) return "its list has a gap";
            ListedReader reader(listed.bytes(1));
            for (std::size_t i = 0; i < kListed && n <= items; ++i, ++n)
                if (!reader.next(entries[n])) return "its list cannot be read";
        }
        if (n != items + 1) return "it does not list every item";
    }
    std::map<ItemId, std::size_t> held;
    for (std::size_t n = 1; n <= items; ++n)
        if (entries[n].floppy != 0) held[{static_cast<int>(entries[n].floppy), static_cast<Int>(entries[n].record)}] = n;

    std::vector<Str> notices;
    const std::map<ItemId, Int> named = namedItems(b, notices);
    if (!notices.empty()) return "the group was not read whole: " + notices.front();
    const std::set<int> changed = changedTextFloppies(before, now, b.GRABB);

    Statement stored(db, "SELECT body FROM texts WHERE n = ?1");
    if (!stored.ok()) return db.error();
    auto storedBody = [&](std::size_t n) {
        stored.again();
        stored.number(1, static_cast<sqlite3_int64>(n));
        return stored.row() ? std::string(stored.bytes(0)) : std::string();
    };
    std::vector<Change> changes;
    for (const auto& [id, n] : held)
        if (!named.count(id)) changes.push_back({n, {}});
    for (const auto& [id, first] : named) {
        const auto it = held.find(id);
        const std::size_t n = it == held.end() ? 0 : it->second;
        if (n != 0 && !changed.count(id.floppy) && entries[n].first == static_cast<std::uint32_t>(first)) continue;
        if (Str why = openTextFloppy(b, id.floppy); !why.empty()) return why;
        Item item = readItem(b, id, first);
        if (!item.problem.empty()) return "item " + id.text() + " cannot be read whole: " + item.problem;
        if (n != 0 && entries[n].first == static_cast<std::uint32_t>(item.firstAlternate) &&
            entries[n].subject == cp437ToUtf8(item.subject) && entries[n].title == cp437ToUtf8(item.title) &&
            storedBody(n) == indexedText(item, b.TXTLEN))
            continue;
        changes.push_back({n, std::move(item)});
    }

    // One transaction with a rollback journal: a run cut off leaves the index as it was, stale.
    if (!db.exec("PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE; BEGIN IMMEDIATE;")) return db.error();
    auto failed = [&]() {
        const Str why = db.error();
        db.exec("ROLLBACK;");
        return why;
    };
    Statement forget(db, "INSERT INTO words(words, rowid, terms) VALUES('delete', ?1, ?2)");
    Statement learn(db, "INSERT INTO words(rowid, terms) VALUES(?1, ?2)");
    Statement drop(db, "DELETE FROM texts WHERE n = ?1");
    Statement keep(db, "INSERT OR REPLACE INTO texts(n, body) VALUES(?1, ?2)");
    if (!forget.ok() || !learn.ok() || !drop.ok() || !keep.ok()) return failed();
    std::set<std::size_t> parts;
    std::set<std::string> newTerms;
    for (Change& c : changes) {
        if (c.n != 0) {
            // The full-text table keeps no text: a row is taken out with the terms it was given.
            const std::string old = storedBody(c.n);
            forget.again();
            forget.number(1, static_cast<sqlite3_int64>(c.n));
            forget.text(2, cutTerms(old));
            drop.again();
            drop.number(1, static_cast<sqlite3_int64>(c.n));
            if (!forget.done() || !drop.done()) return failed();
            entries[c.n] = {};
        } else if (c.item.id.floppy != 0) {
            c.n = ++items;
            entries.emplace_back();
        }
        parts.insert((c.n - 1) / kListed);
        if (c.item.id.floppy == 0) continue;
        const std::string body = indexedText(c.item, b.TXTLEN);
        keep.again();
        keep.number(1, static_cast<sqlite3_int64>(c.n));
        keep.blob(2, body);
        learn.again();
        learn.number(1, static_cast<sqlite3_int64>(c.n));
        learn.text(2, cutTerms(body));
        if (!keep.done() || !learn.done()) return failed();
        for (std::string& t : distinctTerms(body)) newTerms.insert(std::move(t));
        entries[c.n] = {static_cast<std::uint32_t>(c.item.id.floppy), static_cast<std::uint32_t>(c.item.id.title),
                        static_cast<std::uint32_t>(c.item.firstAlternate), cp437ToUtf8(c.item.subject), cp437ToUtf8(c.item.title)};
    }
    Statement row(db, "INSERT OR REPLACE INTO listed(part, entries) VALUES(?1, ?2)");
    if (!row.ok()) return failed();
    for (std::size_t part : parts) {
        std::string bytes;
        for (std::size_t n = part * kListed + 1; n <= std::min(items, (part + 1) * kListed); ++n) putEntry(bytes, entries[n]);
        row.again();
        row.number(1, static_cast<sqlite3_int64>(part));
        row.blob(2, bytes);
        if (!row.done()) return failed();
    }
    // Terms no item holds any more may stay in the list of terms: they lead to no item.
    {
        Statement vocabulary(db, "SELECT terms FROM vocabulary");
        if (!vocabulary.ok() || !vocabulary.row()) return failed();
        std::string all(vocabulary.bytes(0));
        std::set<std::string> missing;
        for (const std::string& t : newTerms)
            if (all.find("\n" + t + "\n") == std::string::npos) missing.insert(t);
        if (!missing.empty()) {
            std::set<std::string> every(missing.begin(), missing.end());
            for (std::size_t at = 1; at < all.size();) {
                const std::size_t end = all.find('\n', at);
                if (end == std::string::npos) break;
                if (end > at) every.insert(all.substr(at, end - at));
                at = end + 1;
            }
            all = "\n";
            for (const std::string& t : every) all += t + "\n";
            Statement write(db, "UPDATE vocabulary SET terms = ?1");
            if (!write.ok()) return failed();
            write.blob(1, all);
            if (!write.done()) return failed();
        }
    }
    Statement meta(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
    if (!meta.ok()) return failed();
    meta.text(1, "items");
    meta.number(2, static_cast<sqlite3_int64>(items));
    if (!meta.done()) return failed();
    meta.again();
    meta.text(1, "stamp");
    meta.text(2, now);
    if (!meta.done() || !db.exec("COMMIT;")) return failed();
    return "";
}

std::size_t heldItems(const fs::path& path) {
    Db db(path, SQLITE_OPEN_READONLY);
    Statement shape(db, "SELECT value FROM meta WHERE key = 'items'");
    if (!db.ok() || !shape.ok() || !shape.row()) return 0;
    return static_cast<std::size_t>(std::max<sqlite3_int64>(shape.number(0), 0));
}

// The group read into a block of its own, its files closed and the Open lock given back as it
// was found when the work is done.
class OwnReading {
public:
    explicit OwnReading(const Str& group) : b_(std::make_unique<SharedBlock>()) {
        b_->GRABB = group;
        b_->GRLAST = group;  // the group's name is not drawn on a screen the program may have
        place_ = store::groupPlace(*b_);
        held_ = place_.valid() && store::holdsGroupOpen(place_);
    }
    ~OwnReading() {
        if (opened_) closeGroupFiles(*b_);
        if (opened_ && held_) store::holdGroupOpen(place_);
    }
    OwnReading(const OwnReading&) = delete;
    OwnReading& operator=(const OwnReading&) = delete;
    // The index's file, found before the group is read.
    fs::path indexPath() const { return place_.folder / (place_.abbreviation + "WORDS.DB"); }
    Str open() {
        opened_ = true;
        return openGroupForReading(*b_, b_->GRABB);
    }
    SharedBlock& block() { return *b_; }

private:
    std::unique_ptr<SharedBlock> b_;
    store::GroupPlace place_;
    bool held_ = false, opened_ = false;
};

}  // namespace

WordIndexUpkeep updateWordIndex(SharedBlock& b) {
    WordIndexUpkeep r;
    const fs::path path = wordIndexPath(b);
    std::error_code ec;
    if (!fs::exists(path, ec)) return r;
    r.present = true;
    const std::string name = path.filename().string();
    const Str why = updateInPlace(b, path);
    if (why.empty()) {
        r.current = true;
        return r;
    }
    // The index's own count, else (an index that cannot tell) the group's.
    std::size_t items = heldItems(path);
    if (items == 0) {
        std::vector<Str> notices;
        items = namedItems(b, notices).size();
    }
    if (items <= kQuickRemakeItems) {
        const Str again = rebuildWordIndex(b);
        r.current = again.empty();
        r.note = again.empty() ? "The word index " + name + " was made again (" + why + ")."
                               : "The word index " + name + " was not brought up to date: " + again + ".";
        return r;
    }
    r.note = "The word index " + name + " was left to be made again by the next word search: " + why + ".";
    return r;
}

Str makeWordIndexOf(const Str& group) {
    OwnReading reading(group);
    if (Str why = reading.open(); !why.empty()) return why;
    return rebuildWordIndex(reading.block());
}

WordIndexUpkeep updateWordIndexOf(const Str& group) {
    OwnReading reading(group);
    WordIndexUpkeep r;
    std::error_code ec;
    if (!fs::exists(reading.indexPath(), ec)) return r;
    if (Str why = reading.open(); !why.empty()) {
        r.present = true;
        r.note = "The word index " + reading.indexPath().filename().string() + " was not brought up to date: " + why;
        return r;
    }
    return updateWordIndex(reading.block());
}

}  // namespace lume::words
