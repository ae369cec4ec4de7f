// The layout of the word index's file, shared by the search, the whole making and the update
// in place: the SQLite handles, the text of an item as the word filter compares it, and the
// rows of the list (what a line of the search's list shows, for kListed items after one
// another, an entry of floppy 0 standing for an item no longer there).
#pragma once
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "lib/lowlevel.h"
#include "lib/text_helpers.h"
#include "lib/words/search_result.h"
#include "platform/cp437.h"

namespace lume::words::wordfile {

// The text as the word filter compares it: the title and each line in capitals, blank-padded
// to the width of the text field as the records hold them, one line each. A word holds no line
// feed, so it is found in this text exactly where it stands within one line. Made into `body`,
// whose room, and that of `line` (a line on its way), a caller making many keeps.
inline void indexedText(const Item& it, int W, std::string& body, Str& line) {
    body.clear();
    auto add = [&](const Str& text) {
        line.assign(text);
        if (static_cast<int>(line.size()) < W) line.resize(static_cast<std::size_t>(W), ' ');
        UPS(line);
        appendCp437AsUtf8(body, line);
    };
    add(it.title);
    for (const Str& l : it.lines) {
        body += '\n';
        add(l);
    }
}

inline std::string indexedText(const Item& it, int W) {
    std::string body;
    Str line;
    indexedText(it, W, body, line);
    return body;
}

// The index's make-up; an index of another make-up is stale whatever its group stamp. Items
// are numbered from 1 in TEXT floppy and record order when the index is made whole; an update
// in place gives an added item the next number, so the hits are put in order after the lookup.
// Make-up 6 adds the table of the items held (held) and a second list of terms, which a
// reader of make-up 5 would not look in; an index of make-up 5 is read as one of 6 that has
// neither yet (its first update in place adds them).
constexpr const char* kIndexForm = "lumen word index 6\n";
constexpr const char* kIndexFormBefore = "lumen word index 5\n";

class Db {
public:
    explicit Db(const std::filesystem::path& path, int flags) { ok_ = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK; }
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

class Statement {
public:
    Statement(Db& db, const char* sql) { sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr); }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return st_ != nullptr; }
    sqlite3_stmt* get() { return st_; }
    bool row() { return sqlite3_step(st_) == SQLITE_ROW; }
    bool done() { return sqlite3_step(st_) == SQLITE_DONE; }
    void again() { sqlite3_reset(st_); }
    void text(int i, std::string_view s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
    void blob(int i, std::string_view s) { sqlite3_bind_blob(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
    // Bound without a copy: the bytes stay as they are until the statement is stepped.
    void textInPlace(int i, std::string_view s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC); }
    void blobInPlace(int i, std::string_view s) { sqlite3_bind_blob(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC); }
    void number(int i, sqlite3_int64 v) { sqlite3_bind_int64(st_, i, v); }
    sqlite3_int64 number(int col) { return sqlite3_column_int64(st_, col); }
    std::string_view bytes(int col) {
        const void* p = sqlite3_column_blob(st_, col);
        return p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string_view();
    }

private:
    sqlite3_stmt* st_ = nullptr;
};

inline std::unique_ptr<Db> openForSearch(const std::filesystem::path& path) { return std::make_unique<Db>(path, SQLITE_OPEN_READONLY); }

// What a line of the list shows, for this many items after one another in one row of the
// index: read as a few large rows, not as a row for each item.
constexpr std::size_t kListed = 256;

inline void putNumber(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
inline void putText(std::string& out, const std::string& s) {
    putNumber(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}
// A CP437 text put as its UTF-8 form, its length before it.
inline void putCp437Text(std::string& out, std::string_view cp437) {
    const std::size_t at = out.size();
    putNumber(out, 0);
    appendCp437AsUtf8(out, cp437);
    const auto n = static_cast<std::uint32_t>(out.size() - at - sizeof(std::uint32_t));
    std::memcpy(out.data() + at, &n, sizeof n);
}

// Reads the entries of one row of the list, one after another.
// One entry of the list decoded whole (for the update in place).
struct ListedEntry {
    std::uint32_t floppy = 0, record = 0, first = 0;  // floppy 0: the item is no longer there
    std::string subject, title;                        // UTF-8
};

inline void putEntry(std::string& out, const ListedEntry& e) {
    putNumber(out, e.floppy);
    putNumber(out, e.record);
    putNumber(out, e.first);
    putText(out, e.subject);
    putText(out, e.title);
}

class ListedReader {
public:
    explicit ListedReader(std::string_view row) : row_(row) {}
    bool next(ListedEntry& e) {
        std::string_view subject, title;
        if (!number(e.floppy) || !number(e.record) || !number(e.first) || !text(subject) || !text(title)) return false;
        e.subject.assign(subject);
        e.title.assign(title);
        return true;
    }
    // The next entry; kept (a hit made of it, its subject and title added to `shown`) or
    // passed over.
    bool next(bool keep, SearchHit& h, std::string& shown) {
        std::uint32_t floppy = 0, record = 0, first = 0;
        std::string_view subject, title;
        if (!number(floppy) || !number(record) || !number(first) || !text(subject) || !text(title)) return false;
        if (!keep) return true;
        h.id = {static_cast<int>(floppy), static_cast<Int>(record)};
        h.firstAlternate = static_cast<Int>(first);
        h.listed = true;
        h.subjectAt = static_cast<std::uint32_t>(shown.size());
        h.subjectSize = static_cast<std::uint32_t>(subject.size());
        shown += subject;
        h.titleAt = static_cast<std::uint32_t>(shown.size());
        h.titleSize = static_cast<std::uint32_t>(title.size());
        shown += title;
        return true;
    }

private:
    bool number(std::uint32_t& v) {
        if (row_.size() < sizeof v) return false;
        std::memcpy(&v, row_.data(), sizeof v);
        row_.remove_prefix(sizeof v);
        return true;
    }
    bool text(std::string_view& t) {
        std::uint32_t n = 0;
        if (!number(n) || row_.size() < n) return false;
        t = row_.substr(0, n);
        row_.remove_prefix(n);
        return true;
    }
    std::string_view row_;
};

inline std::string storedStamp(Db& db) {
    Statement st(db, "SELECT value FROM meta WHERE key = 'stamp'");
    if (!st.ok() || !st.row()) return "";
    return std::string(st.bytes(0));
}

}  // namespace lume::words::wordfile
