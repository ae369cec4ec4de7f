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
#include "lib/words/named_items.h"
#include "lib/item/item.h"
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

// The lines of a stamp for the files the items the index names are told by: the INDEX
// floppies' indexes and the index floppy table (not the pending-changes indexes).
std::string namingLines(std::string_view stamp) {
    std::string out;
    std::size_t at = stamp.find('\n');  // the index's make-up first
    at = at == std::string_view::npos ? stamp.size() : at + 1;
    while (at < stamp.size()) {
        std::size_t end = stamp.find('\n', at);
        if (end == std::string_view::npos) end = stamp.size();
        const std::string_view line = stamp.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        std::string_view name = line.substr(0, space);
        const std::size_t cut = name.find_last_of(":/");
        if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
        if (name.size() < 8) continue;
        const std::string_view tail = name.substr(name.size() - 8);
        const bool index = tail.substr(0, 5) == "KEYS." && tail.substr(5).find_first_not_of("0123456789") == std::string_view::npos;
        if (index || tail == "CDKY.DDF") out.append(line).append("\n");
    }
    return out;
}

// The stamp of the group as it was before the maintenance run: the stamp of now with the lines
// of the files the run opened for writing (the only ones it can have changed) as they were.
std::string stampBeforeRun(SharedBlock& b, const std::string& now, const IndexChanges& told) {
    const std::size_t form = now.find('\n');
    auto lines = stampFiles(form == std::string::npos ? std::string_view() : std::string_view(now).substr(form + 1));
    std::vector<fs::path> paths;
    for (const auto& f : told.opened) paths.push_back(f.path);
    const std::vector<std::string> names = stampNames(b, paths);
    for (std::size_t i = 0; i < told.opened.size(); ++i) {
        const auto& f = told.opened[i];
        const std::string& name = names[i];
        if (name.empty()) continue;
        if (!f.existed) {
            lines.erase(name);
            continue;
        }
        lines[name] = std::to_string(f.size) + " " + std::to_string(f.changed / 1'000'000'000LL) + "." +
                      std::to_string(f.changed % 1'000'000'000LL);
    }
    std::string out = kIndexForm;
    for (const auto& [name, look] : lines) out += name + " " + look + "\n";
    return out;
}

// Whether a list of terms ("\n" then each term followed by "\n", in byte order) holds the
// term: a binary search over its bytes.
bool holdsTerm(std::string_view all, std::string_view t) {
    std::size_t lo = 0, hi = all.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t feed = all.rfind('\n', mid);
        if (feed == std::string_view::npos) {
            lo = mid + 1;
            continue;
        }
        const std::size_t start = feed + 1, end = all.find('\n', start);
        if (end == std::string_view::npos) {
            hi = feed;
            continue;
        }
        const std::string_view term = all.substr(start, end - start);
        if (term == t) return true;
        if (term < t) lo = end + 1;
        else hi = feed;
    }
    return false;
}

// The terms of a list added to `into`.
void addTerms(std::string_view all, std::set<std::string>& into) {
    for (std::size_t at = 1; at < all.size();) {
        const std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) break;
        if (end > at) into.emplace(all.substr(at, end - at));
        at = end + 1;
    }
}

// The size the list of terms added since the index was made may reach before it is made one
// with the first.
constexpr std::size_t kAddedTermsBytes = 64 * 1024;

struct Change {
    std::size_t n = 0;  // 0: an item the index does not hold yet
    Item item;          // empty id: the item is no longer there
};

// The entries of the index's list, read a row (kListed items) at a time as they are needed.
class ListedRows {
public:
    ListedRows(Db& db, std::size_t items) : items_(items), read_(db, "SELECT entries FROM listed WHERE part = ?1") {}
    bool ok() { return read_.ok(); }
    // Entry n (1-based, n <= items), its row read first; null when the row cannot be read.
    ListedEntry* at(std::size_t n) {
        const std::size_t part = (n - 1) / kListed;
        auto it = rows_.find(part);
        if (it == rows_.end()) {
            std::vector<ListedEntry> row(std::min(kListed, items_ - part * kListed));
            read_.again();
            read_.number(1, static_cast<sqlite3_int64>(part));
            if (!read_.row()) return nullptr;
            ListedReader reader(read_.bytes(0));
            for (ListedEntry& e : row)
                if (!reader.next(e)) return nullptr;
            it = rows_.emplace(part, std::move(row)).first;
        }
        return &it->second[(n - 1) % kListed];
    }
    // A new entry after the last: its row read first when it holds entries already.
    ListedEntry* add() {
        if (items_ % kListed != 0 && !at(items_)) return nullptr;
        ++items_;
        std::vector<ListedEntry>& row = rows_[(items_ - 1) / kListed];
        row.emplace_back();
        return &row.back();
    }
    std::size_t items() const { return items_; }
    const std::map<std::size_t, std::vector<ListedEntry>>& rows() const { return rows_; }

private:
    std::size_t items_;
    Statement read_;
    std::map<std::size_t, std::vector<ListedEntry>> rows_;
};

// The table of the items the index holds, by address, made with the index; an index made
// before it had one gets it from its list.
constexpr const char* kHeldTable =
    "CREATE TABLE IF NOT EXISTS held(floppy INTEGER, record INTEGER, n INTEGER, first INTEGER, PRIMARY KEY(floppy, record)) WITHOUT ROWID";

bool hasHeldTable(Db& db) {
    Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'held'");
    return st.ok() && st.row();
}

// The index brought up to date in place. Empty, or why it could not be (nothing written).
Str updateInPlace(SharedBlock& b, const fs::path& path, const IndexChanges* told) {
    Db db(path, SQLITE_OPEN_READWRITE);
    if (!db.ok()) return "it cannot be opened: " + db.error();
    const std::string before = comparableStamp(b, storedStamp(db));
    const std::string now = kIndexForm + groupStamp(b);
    if (before == now) return "";
    if (before.compare(0, std::string_view(kIndexForm).size(), kIndexForm) != 0) return "it is of another make-up";

    Statement shape(db, "SELECT value FROM meta WHERE key = 'items'");
    if (!shape.ok() || !shape.row()) return "it names no items: " + db.error();
    const std::size_t heldCount = static_cast<std::size_t>(std::max<sqlite3_int64>(shape.number(0), 0));
    ListedRows entries(db, heldCount);
    if (!entries.ok()) return db.error();
    const std::set<int> changed = changedTextFloppies(before, now, b.GRABB);

    Statement stored(db, "SELECT body FROM texts WHERE n = ?1");
    if (!stored.ok()) return db.error();
    auto storedBody = [&](std::size_t n) {
        stored.again();
        stored.number(1, static_cast<sqlite3_int64>(n));
        return stored.row() ? std::string(stored.bytes(0)) : std::string();
    };
    // An item the group names now, read again and compared with what the index holds of it
    // (n 0: nothing).
    std::vector<Change> changes;
    auto readAgain = [&](const ItemId& id, Int first, std::size_t n) -> Str {
        if (Str why = openTextFloppy(b, id.floppy); !why.empty()) return why;
        Item item = readItem(b, id, first);
        if (!item.problem.empty()) return "item " + id.text() + " cannot be read whole: " + item.problem;
        if (n != 0) {
            const ListedEntry* e = entries.at(n);
            if (!e) return "its list cannot be read";
            if (e->first == static_cast<std::uint32_t>(item.firstAlternate) && e->subject == cp437ToUtf8(item.subject) &&
                e->title == cp437ToUtf8(item.title) && storedBody(n) == indexedText(item, b.TXTLEN))
                return {};
        }
        changes.push_back({n, std::move(item)});
        return {};
    };

    // The items the group names are those the index holds unless the files that name them
    // changed; when they changed only by the merge the maintenance reports (it gives entries
    // to the items it names, and takes out only entries already marked deleted), the index
    // holds every other item still named. Then only the items of the TEXT floppies whose files
    // changed, and those the merge named, are read again.
    const bool heldTable = hasHeldTable(db);
    const std::string naming = namingLines(before);
    const bool sameNames = naming == namingLines(now);
    const bool toldNames = told && told->given && naming == namingLines(stampBeforeRun(b, now, *told));
    bool rewriteHeld = false;
    if (heldTable && (sameNames || toldNames)) {
        std::map<ItemId, std::pair<std::size_t, Int>> look;  // item: its number in the index, first alternate
        Statement onFloppy(db, "SELECT record, n, first FROM held WHERE floppy = ?1");
        Statement one(db, "SELECT n, first FROM held WHERE floppy = ?1 AND record = ?2");
        if (!onFloppy.ok() || !one.ok()) return db.error();
        for (int floppy : changed) {
            onFloppy.again();
            onFloppy.number(1, floppy);
            while (onFloppy.row()) {
                const auto n = static_cast<std::size_t>(onFloppy.number(1));
                if (n < 1 || n > heldCount) return "its table of items names item " + std::to_string(n);
                look[{floppy, static_cast<Int>(onFloppy.number(0))}] = {n, static_cast<Int>(onFloppy.number(2))};
            }
        }
        if (toldNames && !sameNames)
            for (const auto& [id, first] : told->named) {
                if (look.count(id)) continue;
                one.again();
                one.number(1, id.floppy);
                one.number(2, id.title);
                if (one.row()) {
                    const auto n = static_cast<std::size_t>(one.number(0));
                    if (n < 1 || n > heldCount) return "its table of items names item " + std::to_string(n);
                    look[id] = {n, static_cast<Int>(one.number(1))};
                } else {
                    look[id] = {0, first};
                }
            }
        for (const auto& [id, at] : look)
            if (Str why = readAgain(id, at.second, at.first); !why.empty()) return why;
    } else {
        // Every item the index holds against every item the group names.
        std::map<ItemId, std::size_t> held;
        for (std::size_t n = 1; n <= heldCount; ++n) {
            const ListedEntry* e = entries.at(n);
            if (!e) return "its list cannot be read";
            if (e->floppy != 0) held[{static_cast<int>(e->floppy), static_cast<Int>(e->record)}] = n;
        }
        std::vector<Str> notices;
        const std::map<ItemId, Int> named = namedItems(b, notices);
        if (!notices.empty()) return "the group was not read whole: " + notices.front();
        for (const auto& [id, n] : held)
            if (!named.count(id)) changes.push_back({n, {}});
        for (const auto& [id, first] : named) {
            const auto it = held.find(id);
            const std::size_t n = it == held.end() ? 0 : it->second;
            if (n != 0 && !changed.count(id.floppy) && entries.at(n)->first == static_cast<std::uint32_t>(first)) continue;
            if (Str why = readAgain(id, first, n); !why.empty()) return why;
        }
        rewriteHeld = true;
    }

    // One transaction with a rollback journal: a run cut off leaves the index as it was, stale.
    if (!db.exec("PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE; BEGIN IMMEDIATE;")) return db.error();
    auto failed = [&](const Str& why = {}) {
        const Str what = why.empty() ? Str(db.error()) : why;
        db.exec("ROLLBACK;");
        return what;
    };
    if (!db.exec(kHeldTable)) return failed();
    Statement forget(db, "INSERT INTO words(words, rowid, terms) VALUES('delete', ?1, ?2)");
    Statement learn(db, "INSERT INTO words(rowid, terms) VALUES(?1, ?2)");
    Statement drop(db, "DELETE FROM texts WHERE n = ?1");
    Statement keep(db, "INSERT OR REPLACE INTO texts(n, body) VALUES(?1, ?2)");
    Statement unhold(db, "DELETE FROM held WHERE floppy = ?1 AND record = ?2");
    Statement hold(db, "INSERT OR REPLACE INTO held(floppy, record, n, first) VALUES(?1, ?2, ?3, ?4)");
    if (!forget.ok() || !learn.ok() || !drop.ok() || !keep.ok() || !unhold.ok() || !hold.ok()) return failed();
    std::set<std::size_t> parts;
    std::set<std::string> newTerms;
    for (Change& c : changes) {
        ListedEntry* e = nullptr;
        if (c.n != 0) {
            e = entries.at(c.n);
            if (!e) return failed("its list cannot be read");
            // The full-text table keeps no text: a row is taken out with the terms it was given.
            const std::string old = storedBody(c.n);
            forget.again();
            forget.number(1, static_cast<sqlite3_int64>(c.n));
            forget.text(2, cutTerms(old));
            drop.again();
            drop.number(1, static_cast<sqlite3_int64>(c.n));
            unhold.again();
            unhold.number(1, e->floppy);
            unhold.number(2, e->record);
            if (!forget.done() || !drop.done() || !unhold.done()) return failed();
            *e = {};
        } else if (c.item.id.floppy != 0) {
            e = entries.add();
            if (!e) return failed("its list cannot be read");
            c.n = entries.items();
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
        hold.again();
        hold.number(1, c.item.id.floppy);
        hold.number(2, c.item.id.title);
        hold.number(3, static_cast<sqlite3_int64>(c.n));
        hold.number(4, c.item.firstAlternate);
        if (!keep.done() || !learn.done() || !hold.done()) return failed();
        for (std::string& t : distinctTerms(body)) newTerms.insert(std::move(t));
        *e = {static_cast<std::uint32_t>(c.item.id.floppy), static_cast<std::uint32_t>(c.item.id.title),
              static_cast<std::uint32_t>(c.item.firstAlternate), cp437ToUtf8(c.item.subject), cp437ToUtf8(c.item.title)};
    }
    const std::size_t items = entries.items();
    if (rewriteHeld) {
        // The table of items made whole from the list (an index made before it had one).
        if (!db.exec("DELETE FROM held;")) return failed();
        for (std::size_t n = 1; n <= items; ++n) {
            const ListedEntry* e = entries.at(n);
            if (!e) return failed("its list cannot be read");
            if (e->floppy == 0) continue;
            hold.again();
            hold.number(1, e->floppy);
            hold.number(2, e->record);
            hold.number(3, static_cast<sqlite3_int64>(n));
            hold.number(4, e->first);
            if (!hold.done()) return failed();
        }
    }
    Statement row(db, "INSERT OR REPLACE INTO listed(part, entries) VALUES(?1, ?2)");
    if (!row.ok()) return failed();
    for (std::size_t part : parts) {
        std::string bytes;
        for (const ListedEntry& e : entries.rows().at(part)) putEntry(bytes, e);
        row.again();
        row.number(1, static_cast<sqlite3_int64>(part));
        row.blob(2, bytes);
        if (!row.done()) return failed();
    }
    // Terms no item holds any more may stay in the list of terms: they lead to no item. New
    // terms go to a second, small list beside the one the index was made with, so that an
    // update writes what it adds, not every term of the group; the two are made one when the
    // second grows large.
    {
        Statement rows(db, "SELECT rowid, terms FROM vocabulary ORDER BY rowid");
        if (!rows.ok()) return failed();
        std::vector<std::pair<sqlite3_int64, std::string>> lists;
        while (rows.row()) lists.emplace_back(rows.number(0), std::string(rows.bytes(1)));
        if (lists.empty()) return failed("it holds no terms");
        std::set<std::string> added;
        for (const std::string& t : newTerms)
            if (std::none_of(lists.begin(), lists.end(), [&](const auto& l) { return holdsTerm(l.second, t); })) added.insert(t);
        if (!added.empty()) {
            for (std::size_t i = 1; i < lists.size(); ++i) addTerms(lists[i].second, added);
            const bool fold = lists.size() == 1 ? false : [&] {
                std::size_t bytes = 0;
                for (const std::string& t : added) bytes += t.size() + 1;
                return bytes > kAddedTermsBytes;
            }();
            std::string second = "\n";
            for (const std::string& t : added) second += t + "\n";
            if (fold) {
                std::set<std::string> every = added;
                addTerms(lists[0].second, every);
                std::string all = "\n";
                for (const std::string& t : every) all += t + "\n";
                Statement write(db, "UPDATE vocabulary SET terms = ?1 WHERE rowid = ?2");
                Statement rest(db, "DELETE FROM vocabulary WHERE rowid <> ?1");
                if (!write.ok() || !rest.ok()) return failed();
                write.blob(1, all);
                write.number(2, lists[0].first);
                rest.number(1, lists[0].first);
                if (!write.done() || !rest.done()) return failed();
            } else {
                Statement rest(db, "DELETE FROM vocabulary WHERE rowid <> ?1");
                Statement write(db, "INSERT INTO vocabulary(terms) VALUES(?1)");
                if (!write.ok() || !rest.ok()) return failed();
                rest.number(1, lists[0].first);
                write.blob(1, second);
                if (!rest.done() || !write.done()) return failed();
            }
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

WordIndexUpkeep updateWordIndex(SharedBlock& b, const IndexChanges* changes) {
    WordIndexUpkeep r;
    const fs::path path = wordIndexPath(b);
    std::error_code ec;
    if (!fs::exists(path, ec)) return r;
    r.present = true;
    const std::string name = path.filename().string();
    const Str why = updateInPlace(b, path, changes);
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

WordIndexUpkeep updateWordIndexOf(const Str& group, const IndexChanges* changes) {
    OwnReading reading(group);
    WordIndexUpkeep r;
    std::error_code ec;
    if (!fs::exists(reading.indexPath(), ec)) return r;
    if (Str why = reading.open(); !why.empty()) {
        r.present = true;
        r.note = "The word index " + reading.indexPath().filename().string() + " was not brought up to date: " + why;
        return r;
    }
    return updateWordIndex(reading.block(), changes);
}

}  // namespace lume::words
