// The yardstick of the builder: the items of a lumegen source (docs/builder.md) put into an
// SQLite database as a careful user would, to compare lumebuild's time and memory with (run
// side by side by bench/build_against_sqlite.sh). The source is read line by line, the rows
// go in within one transaction through prepared statements, and the indexes are made after
// the rows, as the group's are: one on the subject keys (main and alternate subjects, in
// capitals), one on the reference keys. --words adds a full-text table of each item's text,
// the counterpart of the group's word index.
//
//   lume_sqlite_build [--words] DATABASE SOURCE
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Item {
    std::string title, subject;
    std::vector<std::string> alternates, references, lines;
};

std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class Db {
public:
    explicit Db(const char* path) { ok_ = sqlite3_open(path, &db_) == SQLITE_OK; }
    ~Db() { sqlite3_close(db_); }
    bool ok() const { return ok_; }
    bool exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
        std::fprintf(stderr, "lume_sqlite_build: %s\n", err ? err : "error");
        sqlite3_free(err);
        return false;
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) std::fprintf(stderr, "lume_sqlite_build: %s\n", sqlite3_errmsg(db_));
        return s;
    }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

bool step(sqlite3_stmt* s) {
    const bool done = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return done;
}

void bindText(sqlite3_stmt* s, int n, const std::string& t) { sqlite3_bind_text(s, n, t.data(), static_cast<int>(t.size()), SQLITE_STATIC); }

}  // namespace

int main(int argc, char** argv) {
    bool words = false;
    int at = 1;
    if (at < argc && std::strcmp(argv[at], "--words") == 0) words = true, ++at;
    if (argc - at != 2) {
        std::fputs("usage: lume_sqlite_build [--words] DATABASE SOURCE\n", stderr);
        return 2;
    }
    std::remove(argv[at]);
    Db db(argv[at]);
    std::ifstream in(argv[at + 1]);
    if (!db.ok() || !in) {
        std::fputs("lume_sqlite_build: cannot open the database or the source\n", stderr);
        return 1;
    }
    if (!db.exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN;"
                 "CREATE TABLE items(id INTEGER PRIMARY KEY, title TEXT, subject TEXT);"
                 "CREATE TABLE lines(item INTEGER, n INTEGER, text TEXT);"
                 "CREATE TABLE subjects(key TEXT, item INTEGER);"
                 "CREATE TABLE refs(key TEXT, item INTEGER);") ||
        (words && !db.exec("CREATE VIRTUAL TABLE words USING fts5(body, content='', detail=none);")))
        return 1;
    sqlite3_stmt* item = db.prepare("INSERT INTO items(id, title, subject) VALUES(?1, ?2, ?3)");
    sqlite3_stmt* line = db.prepare("INSERT INTO lines(item, n, text) VALUES(?1, ?2, ?3)");
    sqlite3_stmt* subject = db.prepare("INSERT INTO subjects(key, item) VALUES(?1, ?2)");
    sqlite3_stmt* ref = db.prepare("INSERT INTO refs(key, item) VALUES(?1, ?2)");
    sqlite3_stmt* word = words ? db.prepare("INSERT INTO words(rowid, body) VALUES(?1, ?2)") : nullptr;
    if (!item || !line || !subject || !ref || (words && !word)) return 1;

    long count = 0;
    Item it;
    bool inItem = false, inText = false;
    std::string raw, body;
    auto put = [&]() {
        ++count;
        sqlite3_bind_int64(item, 1, count);
        bindText(item, 2, it.title);
        bindText(item, 3, it.subject);
        bool sound = step(item);
        std::vector<std::string> keys = {upper(it.subject)};
        for (const std::string& a : it.alternates) keys.push_back(upper(a));
        for (const std::string& k : keys) {
            bindText(subject, 1, k);
            sqlite3_bind_int64(subject, 2, count);
            sound = step(subject) && sound;
        }
        for (const std::string& r : it.references) {
            const std::string k = upper(r);
            bindText(ref, 1, k);
            sqlite3_bind_int64(ref, 2, count);
            sound = step(ref) && sound;
        }
        body.clear();
        for (std::size_t n = 0; n < it.lines.size(); ++n) {
            sqlite3_bind_int64(line, 1, count);
            sqlite3_bind_int64(line, 2, static_cast<long long>(n) + 1);
            bindText(line, 3, it.lines[n]);
            sound = step(line) && sound;
            body += it.lines[n];
            body += '\n';
        }
        if (word) {
            sqlite3_bind_int64(word, 1, count);
            bindText(word, 2, body);
            sound = step(word) && sound;
        }
        return sound;
    };
    while (std::getline(in, raw)) {
        if (inText) {
            if (trim(raw) == "[end]") {
                if (!put()) return 1;
                inItem = inText = false;
                continue;
            }
            std::string l = raw;
            while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
            it.lines.push_back(l);
            continue;
        }
        const std::string t = trim(raw);
        if (t == "[item]") {
            it = Item{};
            inItem = true;
        } else if (t == "[text]") {
            inText = inItem;
        } else if (inItem) {
            const std::size_t eq = t.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
            if (key == "title") it.title = value;
            else if (key == "subject") it.subject = value;
            else if (key == "also") it.alternates.push_back(value);
            else if (key == "ref")
                for (std::size_t from = 0; from <= value.size();) {
                    const std::size_t semi = value.find(';', from);
                    const std::string one = trim(value.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
                    if (!one.empty()) it.references.push_back(one);
                    if (semi == std::string::npos) break;
                    from = semi + 1;
                }
        }
    }
    for (sqlite3_stmt* s : {item, line, subject, ref, word})
        if (s) sqlite3_finalize(s);
    if (!db.exec("CREATE INDEX subjects_key ON subjects(key); CREATE INDEX refs_key ON refs(key); COMMIT;")) return 1;
    std::printf("%ld items\n", count);
    return 0;
}
