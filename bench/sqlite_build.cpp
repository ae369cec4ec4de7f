// The SQLite yardstick of the cost table (bench/core_costs.sh): the items of a builder source
// as lumegen writes it, put into an SQLite file with the lookups a File Group gives, and the
// subject listing over that file.
//
//   lume_sqlite_build build [--words] SOURCE DB
//                                        every item in one transaction: a table of the items
//                                        (title, main subject, text), a table of subject keys
//                                        (main and alternate) and one of references, each with
//                                        its index on (key, item); prints the counts. --words
//                                        adds a full-text table (FTS5) of each item's title and
//                                        text, the counterpart of the builder's word index
//   lume_sqlite_build list DB SUBJECT    the items with a subject key beginning with SUBJECT
//                                        (capitals), in key order, one line each as lumen
//                                        search lists them: id, key, title
//
// The reading of the source is only as strict as the yardstick needs: sections, `key = value`
// lines and text lines; a source it cannot follow is refused with its line, never guessed at.
// References are kept as typed, in capitals: the builder checks them against the verse tables
// as well, which this does not do.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Item {
    std::string title, subject, text;
    std::vector<std::string> also, refs;
};

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string capitals(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The statements of one connection, finalized with it.
class Db {
public:
    explicit Db(const char* path, int flags) {
        if (sqlite3_open_v2(path, &db_, flags, nullptr) != SQLITE_OK) problem_ = sqlite3_errmsg(db_);
    }
    ~Db() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    bool exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
        problem_ = err ? err : "sqlite3_exec failed";
        sqlite3_free(err);
        return false;
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
            problem_ = sqlite3_errmsg(db_);
            return nullptr;
        }
        statements_.push_back(s);
        return s;
    }
    // Steps a statement of no result rows and makes it ready again.
    bool run(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc == SQLITE_DONE) return true;
        problem_ = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3_int64 lastRow() const { return sqlite3_last_insert_rowid(db_); }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
    std::string problem_;
};

void bindText(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

struct Inserts {
    Db& db;
    sqlite3_stmt* item;
    sqlite3_stmt* subject;
    sqlite3_stmt* reference;
    sqlite3_stmt* words = nullptr;  // with --words
    long items = 0, subjects = 0, references = 0;

    bool add(const Item& it) {
        bindText(item, 1, it.title);
        bindText(item, 2, it.subject);
        bindText(item, 3, it.text);
        if (!db.run(item)) return false;
        const sqlite3_int64 id = db.lastRow();
        ++items;
        if (words) {
            sqlite3_bind_int64(words, 1, id);
            bindText(words, 2, it.title);
            bindText(words, 3, it.text);
            if (!db.run(words)) return false;
        }
        auto key = [&](sqlite3_stmt* s, const std::string& k, int main) {
            bindText(s, 1, k);
            sqlite3_bind_int64(s, 2, id);
            if (main >= 0) sqlite3_bind_int(s, 3, main);
            return db.run(s);
        };
        if (!key(subject, capitals(it.subject), 1)) return false;
        for (const std::string& a : it.also)
            if (!key(subject, capitals(a), 0)) return false;
        subjects += 1 + static_cast<long>(it.also.size());
        for (const std::string& r : it.refs)
            if (!key(reference, r, -1)) return false;
        references += static_cast<long>(it.refs.size());
        return true;
    }
};

int fail(const std::string& what) {
    std::fprintf(stderr, "lume_sqlite_build: %s\n", what.c_str());
    return 1;
}

int build(const char* sourcePath, const char* dbPath, bool words) {
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + sourcePath);
    std::remove(dbPath);
    Db db(dbPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db.ok()) return fail(db.problem());
    // SQLite's own defaults (a rollback journal, full syncs at the commit), as lumebuild
    // flushes every file it writes.
    if (!db.exec("BEGIN;"
                 "CREATE TABLE items(id INTEGER PRIMARY KEY, title TEXT NOT NULL, subject TEXT NOT NULL, text TEXT NOT NULL);"
                 "CREATE TABLE subjects(key TEXT NOT NULL, item INTEGER NOT NULL, main INTEGER NOT NULL);"
                 "CREATE TABLE refs(key TEXT NOT NULL, item INTEGER NOT NULL);"))
        return fail(db.problem());
    Inserts ins{db, db.prepare("INSERT INTO items(title, subject, text) VALUES(?, ?, ?)"),
                db.prepare("INSERT INTO subjects(key, item, main) VALUES(?, ?, ?)"), db.prepare("INSERT INTO refs(key, item) VALUES(?, ?)")};
    if (!ins.item || !ins.subject || !ins.reference) return fail(db.problem());
    if (words) {
        if (!db.exec("CREATE VIRTUAL TABLE words USING fts5(title, text);")) return fail(db.problem());
        ins.words = db.prepare("INSERT INTO words(rowid, title, text) VALUES(?, ?, ?)");
        if (!ins.words) return fail(db.problem());
    }

    enum class In { Outside, Group, Item, Text } where = In::Outside;
    Item it;
    long lineNo = 0;
    auto bad = [&](const std::string& why) { return fail(std::string(sourcePath) + ":" + std::to_string(lineNo) + ": " + why); };
    for (std::string raw; std::getline(in, raw);) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (where == In::Text) {
            if (trimmed(raw) != "[end]") {
                if (!it.text.empty()) it.text += '\n';
                it.text += raw;
                continue;
            }
            if (it.title.empty() || it.subject.empty()) return bad("an item without a title or subject");
            if (!ins.add(it)) return fail(db.problem());
            it = Item{};
            where = In::Outside;
            continue;
        }
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line == "[group]") {
            if (where != In::Outside) return bad("[group] inside an item");
            where = In::Group;
        } else if (line == "[item]") {
            if (where == In::Item) return bad("[item] inside an item");
            where = In::Item;
        } else if (line == "[text]") {
            if (where != In::Item) return bad("[text] outside an item");
            where = In::Text;
        } else if (where == In::Item) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) return bad("a line that is not key = value");
            const std::string key = capitals(trimmed(line.substr(0, eq)));
            const std::string value = trimmed(line.substr(eq + 1));
            if (key == "TITLE") {
                it.title = value;
            } else if (key == "SUBJECT") {
                it.subject = value;
            } else if (key == "ALSO") {
                it.also.push_back(value);
            } else if (key == "REF") {
                for (std::size_t from = 0; from <= value.size();) {
                    std::size_t to = value.find(';', from);
                    if (to == std::string::npos) to = value.size();
                    if (std::string r = trimmed(value.substr(from, to - from)); !r.empty()) it.refs.push_back(capitals(r));
                    from = to + 1;
                }
            }
        } else if (where != In::Group) {
            return bad("a line outside the group description and the items");
        }
    }
    if (where == In::Item || where == In::Text) return bad("the last item has no [end]");
    if (!db.exec("CREATE INDEX subjects_by_key ON subjects(key, item);"
                 "CREATE INDEX refs_by_key ON refs(key, item);"
                 "COMMIT;"))
        return fail(db.problem());
    std::printf("%s: %ld items, %ld subject keys, %ld references\n", dbPath, ins.items, ins.subjects, ins.references);
    return 0;
}

int list(const char* dbPath, const std::string& subject) {
    Db db(dbPath, SQLITE_OPEN_READONLY);
    if (!db.ok()) return fail(db.problem());
    sqlite3_stmt* s = db.prepare(
        "SELECT s.item, s.key, i.title FROM subjects s JOIN items i ON i.id = s.item "
        "WHERE s.key >= ?1 AND s.key < ?1 || char(255) ORDER BY s.key, s.item");
    if (!s) return fail(db.problem());
    const std::string prefix = capitals(subject);
    bindText(s, 1, prefix);
    long hits = 0;
    int rc = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        std::printf("%lld\t%s\t%s\n", static_cast<long long>(sqlite3_column_int64(s, 0)),
                    reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
        ++hits;
    }
    if (rc != SQLITE_DONE) return fail("the listing stopped: " + std::string(sqlite3_errstr(rc)));
    return hits > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "build" && argc == 4) return build(argv[2], argv[3], false);
    if (what == "build" && argc == 5 && std::string(argv[2]) == "--words") return build(argv[3], argv[4], true);
    if (what == "list" && argc == 4) return list(argv[2], argv[3]);
    std::fputs("usage: lume_sqlite_build build [--words] SOURCE DB | list DB SUBJECT\n", stderr);
    return 2;
}
