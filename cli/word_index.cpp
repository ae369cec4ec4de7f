/*
 * Finds the items holding a word, from an SQLite full-text file where possible and otherwise by
 * reading the items. A search compares the stamp stored in that file with one computed from the
 * group's files now, rebuilds the file if they differ, and then queries it. Hits from the index
 * are taken as they are, while items gathered from the group's own index floppies are each tested
 * against their text. All of it works on the group loaded in the shared block, whose fields give
 * the folder, the widths and the floppies.
 */
#include "cli/word_index.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "cli/group_export.h"
#include "cli/group_files_open.h"
#include "lib/lowlevel.h"
#include "lib/record_formats.h"
#include "lib/store/group_place.h"
#include "lib/text_helpers.h"
#include "platform/cp437.h"
#include "platform/files/drives.h"
#include "platform/platform.h"
#include "search/search_program.h"

namespace lume::cli {
namespace {

namespace fs = std::filesystem;

// The text as the word filter compares it: the title and each line in capitals, blank-padded
// to the width of the text field as the records hold them, one line each. The index's phrase
// of the word's trigrams then matches exactly where the word stands within one line: a word
// holds no line feed, so no match runs over the end of a line.
std::string indexedText(const Item& it, int W) {
    std::string body;
    // The width is never less than the line's own length, so with W at 40 a 45-character line
    // keeps its 45. The padding matters for a word ending in a blank: "LORD " is found at the end
    // of a shorter line only because blanks follow it.
    Str line = PadRight(it.title, std::max<int>(W, static_cast<int>(it.title.size())));
    UPS(line);
    body += cp437ToUtf8(line);
    for (const Str& l : it.lines) {
        line = PadRight(l, std::max<int>(W, static_cast<int>(l.size())));
        UPS(line);
        // Padding and capitals come before the conversion, since one CP437 character can take two
        // or three bytes in UTF-8 and the width would be miscounted.
        body += "\n" + cp437ToUtf8(line);
    }
    return body;
}

// Owns one SQLite connection. A failed open usually still leaves a handle, which error() reads and
// the destructor must close. Declare each Statement after its Db so that it is finalized first:
// sqlite3_close refuses to close a connection that still has statements.
class Db {
public:
    explicit Db(const fs::path& path, int flags) { ok_ = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK; }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    bool ok() const { return ok_; }
    sqlite3* get() { return db_; }
    std::string error() const { return db_ ? sqlite3_errmsg(db_) : "cannot be opened"; }
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

// Owns one prepared statement. If the SQL does not compile, st_ stays null and ok() is false;
// finalizing null does nothing.
class Statement {
public:
    Statement(Db& db, const char* sql) { sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr); }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return st_ != nullptr; }
    sqlite3_stmt* get() { return st_; }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary such as it.id.text() can be
    // bound. Parameters count from 1.
    void text(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }

private:
    sqlite3_stmt* st_ = nullptr;
};

// A file that is absent, unreadable or without a stamp gives "", which cannot equal a stamp naming
// at least one file, so the search rebuilds the index.
std::string storedStamp(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return "";
    Db db(path, SQLITE_OPEN_READONLY);
    if (!db.ok()) return "";
    Statement st(db, "SELECT value FROM meta WHERE key = 'stamp'");
    if (!st.ok() || sqlite3_step(st.get()) != SQLITE_ROW) return "";
    const unsigned char* v = sqlite3_column_text(st.get(), 0);
    return v ? reinterpret_cast<const char*>(v) : "";
}

// The items the index names for the word: an FTS5 phrase of the word's trigrams.
bool candidates(const fs::path& path, const Str& word, std::vector<std::pair<ItemId, Int>>& out, std::string& why) {
    Db db(path, SQLITE_OPEN_READONLY);
    if (!db.ok()) {
        why = db.error();
        return false;
    }
    Statement st(db, "SELECT id, first FROM words WHERE words MATCH ?1");
    if (!st.ok()) {
        why = db.error();
        return false;
    }
    std::string phrase = "\"";
    for (char c : cp437ToUtf8(word)) {
        // Inside an FTS5 phrase a quote is written twice: A"B becomes "A""B". Left single, it
        // would end the phrase early.
        if (c == '"') phrase += '"';
        phrase += c;
    }
    phrase += "\"";
    st.text(1, "body : " + phrase);
    int rc = 0;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        ItemId id;
        const unsigned char* v = sqlite3_column_text(st.get(), 0);
        if (v && parseItemId(reinterpret_cast<const char*>(v), id))
            out.emplace_back(id, static_cast<Int>(sqlite3_column_int(st.get(), 1)));
    }
    // Anything but SQLITE_DONE is an error, and out may then hold part of the rows; searchWord
    // clears them before it falls back.
    if (rc != SQLITE_DONE) {
        why = db.error();
        return false;
    }
    // Ids compare as numbers, floppy first: 1.9 comes before 1.10, and both before 2.1.
    std::sort(out.begin(), out.end());
    return true;
}

// Every item the index names, with its first alternate-subject record.
std::map<ItemId, Int> namedItems(SharedBlock& b, std::vector<Str>& notices) {
    // An item has an entry for each of its keys, but emplace keeps only the first one met, so it
    // is listed once. The map's order is the same as that of the sorted candidates.
    std::map<ItemId, Int> named;
    for (Int i = 1; i <= std::min<Int>(b.IXCNT, 30); ++i) {
        // A floppy that does not open costs only its own entries; the notice tells the user that
        // the list may be short.
        if (Str why = openIndexFloppy(b, b.IXVOL[static_cast<std::size_t>(i)]); !why.empty()) {
            notices.push_back(why);
            continue;
        }
        for (int pos = 3; pos <= kMaxRecordNumber && ktx250::readEntry(b, pos); ++pos) {
            if (endsEntries(b.YFK)) break;
            if (b.YRA[1] == kDeletedEntry) continue;
            // The byte just after the key is the TEXT floppy number: with a key width of 30 it is
            // at index 30. It is read as unsigned so that values above 127 do not turn negative.
            named.emplace(ItemId{static_cast<unsigned char>(b.YFK[static_cast<std::size_t>(b.RB15)]), b.YRA[1]}, b.YRA[2]);
        }
    }
    return named;
}

}  // namespace

fs::path wordIndexPath(SharedBlock& b) {
    const store::GroupPlace& place = store::groupPlace(b);
    return place.folder / (b.GRABB + "WORDS.DB");
}

std::string groupStamp(SharedBlock& b) {
    // A set, so that a folder reached through several drive letters is listed once and its files
    // are not stamped twice.
    std::set<fs::path> folders;
    const store::GroupPlace place = store::groupPlace(b);
    if (place.valid()) folders.insert(place.folder);
    if (const Drives* d = platform().drives) {
        Str letters = b.PGDR.substr(0, 1) + b.IXDR.substr(0, 1) + b.TXDR.substr(0, 1) + TrimRight(b.RBDR);
        for (char c : letters)
            if (c >= 'A' && c <= 'Z') {
                fs::path dir = d->directory(c);
                if (!dir.empty()) folders.insert(dir);
            }
    }
    const std::string abb = b.GRABB;
    std::vector<std::string> lines;
    for (const fs::path& dir : folders) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() != abb.size() + 8 || name.compare(0, abb.size(), abb) != 0) continue;
            const std::string kind = name.substr(abb.size(), 5);
            // The index file itself passes the length test, as "WORDS.DB" also has 8 characters,
            // and is dropped here. If it were stamped, each rebuild would make its own result
            // stale.
            if (kind != "TEXT." && kind != "KEXT." && kind != "KEYS." && name.substr(abb.size()) != "CDKY.DDF") continue;
            std::error_code e1, e2;
            const auto size = fs::file_size(e.path(), e1);
            const auto time = fs::last_write_time(e.path(), e2);
            if (e1 || e2) continue;
            // The line holds the full path, so moving the group to another folder also makes the
            // index stale.
            lines.push_back(e.path().string() + " " + std::to_string(size) + " " +
                            std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count()));
        }
    }
    // Directories are listed in no fixed order; without the sort, unchanged files could give a
    // different stamp.
    std::sort(lines.begin(), lines.end());
    std::string stamp;
    for (const std::string& l : lines) stamp += l + "\n";
    return stamp;
}

Str rebuildWordIndex(SharedBlock& b) {
    // Taken before the items are read: a change made during the reading then leaves an old stamp
    // in the index, and the next search rebuilds it. Taken afterwards, it would pass old text off
    // as current.
    const std::string stamp = groupStamp(b);
    std::vector<Str> notices;
    const std::vector<Item> items = groupItems(b, notices);
    // One notice is enough to give up, because an index lacking some items would later miss them
    // without a word to the user.
    if (!notices.empty()) return "the group was not read whole: " + notices.front();
    const fs::path target = wordIndexPath(b);
    // The process number keeps two rebuilds at once from writing the same file, and staying in the
    // target's folder lets the rename work within one file system.
    const fs::path fresh = target.string() + ".new-" + std::to_string(::getpid());
    std::error_code ec;
    fs::remove(fresh, ec);
    {
        Db db(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!db.ok()) return fresh.filename().string() + " cannot be made: " + db.error();
        // No journal and no syncing, for speed: a build that fails is deleted, not rolled back.
        // All the inserts share the transaction begun here.
        if (!db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                     "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
                     "CREATE VIRTUAL TABLE words USING fts5(id UNINDEXED, first UNINDEXED, body, tokenize='trigram case_sensitive 1');")) {
            const std::string why = db.error();
            fs::remove(fresh, ec);
            return fresh.filename().string() + " cannot be made: " + why;
        }
        Statement put(db, "INSERT INTO words(id, first, body) VALUES(?1, ?2, ?3)");
        bool good = put.ok();
        for (const Item& it : items) {
            if (!good) break;
            put.text(1, it.id.text());
            sqlite3_bind_int(put.get(), 2, it.firstAlternate);
            put.text(3, indexedText(it, b.TXTLEN));
            good = sqlite3_step(put.get()) == SQLITE_DONE;
            // A statement must be reset before its parameters can be bound again for the next
            // item.
            sqlite3_reset(put.get());
        }
        Statement meta(db, "INSERT INTO meta(key, value) VALUES('stamp', ?1)");
        if (good && meta.ok()) {
            meta.text(1, stamp);
            good = sqlite3_step(meta.get()) == SQLITE_DONE;
        }
        good = good && meta.ok() && db.exec("COMMIT;");
        if (!good) {
            // The message is fetched before anything else is done, since it describes only the
            // connection's latest failure.
            const std::string why = db.error();
            fs::remove(fresh, ec);
            return fresh.filename().string() + " cannot be written: " + why;
        }
    }
    // The inner block has closed the database by now. The rename replaces the old index in one
    // step, so another search sees either the old file or the new one whole.
    fs::rename(fresh, target, ec);
    if (ec) {
        fs::remove(fresh, ec);
        return target.filename().string() + " cannot be put in place: " + ec.message();
    }
    return "";
}

SearchResult searchWord(SharedBlock& b, const Str& word) {
    SearchResult out;
    const fs::path path = wordIndexPath(b);
    std::vector<std::pair<ItemId, Int>> items;
    bool indexed = false;
    // Three characters make the index's smallest unit: a shorter word needs every item read.
    if (word.size() >= 3) {
        // The length was counted on the CP437 word, where a byte is a character; in UTF-8 a
        // two-letter accented word could pass for three.
        Str why;
        if (storedStamp(path) != groupStamp(b)) why = rebuildWordIndex(b);
        std::string problem;
        // A failed rebuild is told in why and a failed query in problem; the notice prints
        // whichever is set, and indexed stays false.
        if (why.empty() && candidates(path, word, items, problem)) indexed = true;
        else out.notices.push_back("The word index " + path.filename().string() + " was not used: " + (why.empty() ? problem : why) + ".");
    }
    if (!indexed) {
        items.clear();
        std::vector<Str> notices;
        for (const auto& named : namedItems(b, notices)) items.push_back(named);
        for (const Str& n : notices) out.notices.push_back(n);
    }
    for (const auto& [id, first] : items) {
        if (!indexed) {
            // itemHoldsWord is given only the title record, so the item's own TEXT floppy has to
            // be opened first.
            if (Str why = openTextFloppy(b, id.floppy); !why.empty()) {
                out.notices.push_back(why);
                continue;
            }
            if (!itemHoldsWord(b, id.title, word, out.notices)) continue;
        }
        SearchHit h;
        h.id = id;
        h.firstAlternate = first;
        h.key = word;
        out.hits.push_back(h);
    }
    return out;
}

}  // namespace lume::cli
