#include "lib/words/word_index.h"

#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "lib/words/group_files_open.h"
#include "lib/words/handoff.h"
#include "lib/words/named_items.h"
#include "lib/words/word_index_file.h"
#include "lib/words/word_terms.h"
#include "lib/lowlevel.h"
#include "lib/record_formats.h"
#include "lib/store/group_place.h"
#include "lib/text_helpers.h"
#include "platform/cp437.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/platform.h"

namespace lume::words {
namespace {

namespace fs = std::filesystem;

// Removes the new indexes that makers which ended before renaming them left beside the target
// (NAME.new-PID, the process gone). A maker still running keeps its own.
void removeLeftNewIndexes(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".new-";
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code gone;
            fs::remove(it->path(), gone);
        }
    }
}
using namespace wordfile;

// The items of the index holding the word, in their order (TEXT floppy, then record), each
// with what a line of the list shows. False, and why, when the index cannot answer.
bool indexedHits(Db& db, const Str& word, SearchResult& out, std::string& why) {
    const std::string wanted = cp437ToUtf8(word);
    const WordPieces split = splitWord(wanted);
    auto failed = [&](const char* what = nullptr) {
        why = what ? what : db.error();
        return false;
    };
    Statement shape(db, "SELECT value FROM meta WHERE key = 'items'");
    Statement vocabulary(db, "SELECT terms FROM vocabulary ORDER BY rowid");
    Statement holders(db, "SELECT rowid FROM words WHERE words MATCH ?1");
    if (!shape.ok() || !shape.row() || !vocabulary.ok() || !holders.ok()) return failed();
    const auto items = static_cast<std::size_t>(std::max<sqlite3_int64>(shape.number(0), 0));
    if (items > static_cast<std::size_t>(255) * kMaxRecordNumber) return failed("the index names more items than a group holds");
    // Every term of the group, sorted, each between two line feeds, as one value (and the terms
    // updates added since, as a second): the terms that can hold a piece of the word are found
    // in one pass over each.
    std::vector<std::string> lists;
    while (vocabulary.row()) lists.emplace_back(vocabulary.bytes(0));
    if (lists.empty()) return failed("the index holds no terms");
    // How many pieces of the word each item has met so far: an item is a candidate when it
    // holds a fitting term for every piece.
    std::vector<unsigned char> met(items + 1, 0);
    for (std::size_t i = 0; i < split.pieces.size(); ++i) {
        const WordPiece& piece = split.pieces[i];
        const std::string withFeed = piece.starts ? "\n" + piece.text : piece.text;
        bool any = false;
        for (const std::string& list : lists) {
            const std::string_view terms = list;
            std::size_t at = 0;
            while ((at = terms.find(withFeed, at)) != std::string_view::npos) {
                // The term holding the match; the next match is looked for from its end on.
                const std::size_t from = piece.starts ? at + 1 : terms.rfind('\n', at) + 1;
                const std::size_t to = terms.find('\n', at + 1);
                if (to == std::string_view::npos) break;
                at = to;
                const std::string_view term = terms.substr(from, to - from);
                if (!termFits(term, piece)) continue;
                any = true;
                holders.again();
                holders.text(1, "\"" + std::string(term) + "\"");
                int rc = 0;
                while ((rc = sqlite3_step(holders.get())) == SQLITE_ROW) {
                    const auto n = static_cast<std::size_t>(holders.number(0));
                    if (n <= items && met[n] == i) met[n] = static_cast<unsigned char>(i + 1);
                }
                if (rc != SQLITE_DONE) return failed();
            }
        }
        if (!any) return true;
    }
    const auto all = static_cast<unsigned char>(split.pieces.size());
    if (!split.exact) {
        // Candidates only: the word itself in the item's text.
        Statement text(db, "SELECT body FROM texts WHERE n = ?1");
        if (!text.ok()) return failed();
        for (std::size_t n = 1; n <= items; ++n) {
            if (met[n] != all) continue;
            text.again();
            text.number(1, static_cast<sqlite3_int64>(n));
            if (!text.row() || text.bytes(0).find(wanted) == std::string_view::npos) met[n] = 0;
        }
    }
    Statement listed(db, "SELECT entries FROM listed WHERE part = ?1");
    if (!listed.ok()) return failed();
    std::size_t found = 0;
    for (std::size_t n = 1; n <= items; ++n) found += met[n] == all;
    out.hits.reserve(found);
    SearchHit h;
    h.key = word;
    for (std::size_t part = 0; part * kListed < items; ++part) {
        const std::size_t first = part * kListed + 1, last = std::min(items, first + kListed - 1);
        std::size_t wantedHere = 0;
        for (std::size_t n = first; n <= last; ++n) wantedHere += met[n] == all;
        if (wantedHere == 0) continue;
        listed.again();
        listed.number(1, static_cast<sqlite3_int64>(part));
        if (!listed.row()) return failed("the index does not list every item");
        ListedReader reader(listed.bytes(0));
        for (std::size_t n = first; n <= last && wantedHere > 0; ++n) {
            const bool keep = met[n] == all;
            if (!reader.next(keep, h, out.shown)) return failed("the index does not list every item");
            if (!keep) continue;
            out.hits.push_back(h);
            --wantedHere;
        }
    }
    // Items added by an update in place stand after the others.
    const auto byId = [](const SearchHit& x, const SearchHit& y) { return x.id < y.id; };
    if (!std::is_sorted(out.hits.begin(), out.hits.end(), byId)) std::stable_sort(out.hits.begin(), out.hits.end(), byId);
    return true;
}

}  // namespace

fs::path wordIndexPath(SharedBlock& b) {
    const store::GroupPlace& place = store::groupPlace(b);
    return place.folder / (b.GRABB + "WORDS.DB");
}

namespace {

// The folders of the group's files, each by its one full name (the same however the library
// home was named to the program: relative, through a link), with the drive a stamp names it
// by: the first letter, in alphabetical order, of the group's drives set to it; none for the
// group's own folder when no drive is set to it.
std::vector<std::pair<fs::path, std::string>> stampFolders(SharedBlock& b) {
    std::vector<std::pair<fs::path, std::string>> folders;
    auto add = [&](const fs::path& dir, const std::string& drive) {
        std::error_code ec;
        fs::path full = fs::weakly_canonical(dir, ec);
        if (ec) full = dir;
        for (auto& [known, name] : folders)
            if (known == full) {
                if (name.empty()) name = drive;
                return;
            }
        folders.emplace_back(full, drive);
    };
    if (const Drives* d = platform().drives) {
        const Str used = b.PGDR.substr(0, 1) + b.IXDR.substr(0, 1) + b.TXDR.substr(0, 1) + TrimRight(b.RBDR);
        for (char c = 'A'; c <= 'Z'; ++c)
            if (used.find(c) != Str::npos) {
                const fs::path dir = d->directory(c);
                if (!dir.empty()) add(dir, std::string(1, c) + ":");
            }
    }
    const store::GroupPlace place = store::groupPlace(b);
    if (place.valid()) add(place.folder, "");
    return folders;
}

std::string joinSorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::string stamp;
    for (const std::string& l : lines) stamp += l + "\n";
    return stamp;
}

}  // namespace

namespace {

// Whether the stamp names a file of this name: the group's text, key-extension and index
// files and its index floppy table.
bool stamped(const std::string& name, const std::string& abb) {
    if (name.size() != abb.size() + 8 || name.compare(0, abb.size(), abb) != 0) return false;
    const std::string kind = name.substr(abb.size(), 5);
    return kind == "TEXT." || kind == "KEXT." || kind == "KEYS." || name.substr(abb.size()) == "CDKY.DDF";
}

// The stamp's lines for the group's files.
std::string stampOf(SharedBlock& b) {
    const std::string abb = b.GRABB;
    std::vector<std::string> lines;
    for (const auto& [dir, drive] : stampFolders(b)) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (!stamped(name, abb)) continue;
            // Size and time of change from one look at the file: a search makes this stamp
            // each time, over every file of the group.
            struct stat st {};
            if (::stat(e.path().c_str(), &st) != 0) continue;
            lines.push_back(drive + name + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec));
        }
    }
    return joinSorted(std::move(lines));
}

}  // namespace

std::vector<std::string> stampNames(SharedBlock& b, const std::vector<fs::path>& files) {
    std::vector<std::string> names(files.size());
    std::vector<std::pair<fs::path, std::string>> folders;
    std::map<fs::path, fs::path> full;  // a file's folder: its one full name
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        if (!stamped(name, b.GRABB)) continue;
        if (folders.empty()) folders = stampFolders(b);
        auto [at, fresh] = full.try_emplace(files[i].parent_path());
        if (fresh) {
            std::error_code ec;
            at->second = fs::weakly_canonical(files[i].parent_path(), ec);
            if (ec) at->second = files[i].parent_path();
        }
        for (const auto& [dir, drive] : folders)
            if (dir == at->second) {
                names[i] = drive + name;
                break;
            }
    }
    return names;
}

std::string groupStamp(SharedBlock& b) { return stampOf(b); }

std::string comparableStamp(SharedBlock& b, const std::string& given) {
    std::string stored = given;
    if (stored.rfind(kIndexFormBefore, 0) == 0) stored.replace(0, std::string_view(kIndexFormBefore).size(), kIndexForm);
    if (stored.find('/') == std::string::npos) return stored;
    // A stamp that names its files by full path: each file of a folder the group uses now by
    // the name the stamp gives that folder now. A file of another folder (the library was
    // moved since) keeps its full name and matches nothing.
    const auto folders = stampFolders(b);
    // The first line is the index's make-up.
    std::size_t at = stored.find('\n');
    if (at == std::string::npos) return stored;
    const std::string form = stored.substr(0, ++at);
    std::vector<std::string> lines;
    while (at < stored.size()) {
        std::size_t end = stored.find('\n', at);
        if (end == std::string::npos) end = stored.size();
        std::string line = stored.substr(at, end - at);
        at = end + 1;
        const std::size_t time = line.rfind(' ');
        const std::size_t size = time == std::string::npos || time == 0 ? std::string::npos : line.rfind(' ', time - 1);
        if (size == std::string::npos) continue;
        const fs::path file = line.substr(0, size);
        for (const auto& [dir, drive] : folders)
            if (file.parent_path() == dir) {
                line = drive + file.filename().string() + line.substr(size);
                break;
            }
        lines.push_back(line);
    }
    return form + joinSorted(std::move(lines));
}

bool wordIndexIsCurrent(SharedBlock& b) {
    const fs::path path = wordIndexPath(b);
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    auto db = openForSearch(path);
    return db->ok() && comparableStamp(b, storedStamp(*db)) == kIndexForm + groupStamp(b);
}

namespace {

// The sorted list of the full-text table's terms, each between two line feeds, read back from
// the table once every item is in it (its vocabulary gives them in byte order): the build
// keeps no table of terms of its own beside the table's buffers. The table's tokenizer keeps
// its terms in small ASCII letters; the text it was given is in capitals, so each term is put
// back in capitals, which keeps their order (no term character lies between the two cases).
// The list is held in parts of kTermPart bytes, not as one string that doubles as it grows.
constexpr std::size_t kTermPart = 64 << 10;

bool madeTermList(Db& db, std::vector<std::string>& parts, std::size_t& total) {
    if (!db.exec("CREATE VIRTUAL TABLE temp.made_terms USING fts5vocab(main, words, row);")) return false;
    Statement terms(db, "SELECT term FROM temp.made_terms");
    if (!terms.ok()) return false;
    parts.assign(1, "\n");
    parts.back().reserve(kTermPart);
    total = 1;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(terms.get())) == SQLITE_ROW) {
        const std::string_view term = terms.bytes(0);
        if (parts.back().size() + term.size() + 1 > kTermPart) {
            parts.emplace_back();
            parts.back().reserve(std::max(kTermPart, term.size() + 1));
        }
        std::string& part = parts.back();
        for (const char c : term) part += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        part += '\n';
        total += term.size() + 1;
    }
    return rc == SQLITE_DONE;
}

// Writes bytes into a row made with room for them, part after part: a value bound whole would
// be copied again into the row SQLite assembles.
bool writeRowBlob(Db& db, const char* table, const char* column, sqlite3_int64 row, const std::vector<std::string>& parts,
                  std::size_t total) {
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db.get(), "main", table, column, row, 1, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return false;
    }
    bool good = static_cast<std::size_t>(sqlite3_blob_bytes(blob)) == total;
    std::size_t at = 0;
    for (const std::string& part : parts) {
        if (!good) break;
        good = sqlite3_blob_write(blob, part.data(), static_cast<int>(part.size()), static_cast<int>(at)) == SQLITE_OK;
        at += part.size();
    }
    return sqlite3_blob_close(blob) == SQLITE_OK && good && at == total;
}

}  // namespace

namespace {
// The maker of an index in this process: one at a time, since the new file is named for the
// process (NAME.new-PID); a search on another thread that finds the index stale waits for the
// maker under way and then uses what it made.
std::recursive_mutex& makerLock() {
    static std::recursive_mutex m;
    return m;
}
}  // namespace

Str rebuildWordIndex(SharedBlock& b) {
    const std::lock_guard<std::recursive_mutex> making(makerLock());
    const std::string stamp = kIndexForm + groupStamp(b);
    std::vector<Str> notices;
    // The items are read one at a time as they go into the index (in TEXT floppy and record
    // order): a large group is never held whole.
    const std::vector<std::pair<ItemId, Int>> named = namedItemList(b, notices);
    if (!notices.empty()) return "the group was not read whole: " + notices.front();
    const std::size_t count = named.size();
    const fs::path target = wordIndexPath(b);
    const fs::path fresh = target.string() + ".new-" + std::to_string(::getpid());
    std::error_code ec;
    removeLeftNewIndexes(target);
    fs::remove(fresh, ec);
    {
        Db db(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!db.ok()) return fresh.filename().string() + " cannot be made: " + db.error();
        // Pages of 64 KB: a search reads a few large pages rather than many small ones. The terms
        // go to the full-text table already cut, one blank between them, so that its
        // tokenizer (every non-ASCII character a term character) takes each whole. The build
        // keeps a small page cache (twenty pages: with fewer, the full-text table's merges read
        // the pages of its segments back from the file again and again) and lets the full-text
        // table hold 256 KB of pending terms before it writes a segment, not 1 MB: the file is
        // written once, front to back, so a larger cache buys little time for its memory. Its segments are merged
        // sixteen at a time rather than four: the terms are rewritten fewer times over, and the
        // index ends with no more segments to look in.
        if (!db.exec("PRAGMA page_size=65536; PRAGMA cache_size=-1280; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                     "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
                     "CREATE TABLE listed(part INTEGER PRIMARY KEY, entries BLOB);"
                     "CREATE TABLE texts(n INTEGER PRIMARY KEY, body BLOB);"
                     "CREATE TABLE vocabulary(terms BLOB);"
                     "CREATE TABLE held(floppy INTEGER, record INTEGER, n INTEGER, first INTEGER, PRIMARY KEY(floppy, record)) WITHOUT ROWID;"
                     "CREATE VIRTUAL TABLE words USING fts5(terms, content='', detail=none, tokenize='ascii');"
                     "INSERT INTO words(words, rank) VALUES('hashsize', 262144); INSERT INTO words(words, rank) VALUES('automerge', 16);")) {
            const std::string why = db.error();
            fs::remove(fresh, ec);
            return fresh.filename().string() + " cannot be made: " + why;
        }
        Statement list(db, "INSERT INTO listed(part, entries) VALUES(?1, ?2)");
        Statement text(db, "INSERT INTO texts(n, body) VALUES(?1, ?2)");
        Statement words(db, "INSERT INTO words(rowid, terms) VALUES(?1, ?2)");
        Statement terms(db, "INSERT INTO vocabulary(terms) VALUES(zeroblob(?1))");
        Statement meta(db, "INSERT INTO meta(key, value) VALUES(?1, ?2)");
        Statement held(db, "INSERT OR REPLACE INTO held(floppy, record, n, first) VALUES(?1, ?2, ?3, ?4)");
        bool good = list.ok() && text.ok() && words.ok() && terms.ok() && meta.ok() && held.ok();
        // Each item is read, put as its entry of the list and cut into its terms on a thread of
        // its own while SQLite takes the items before it; the making touches the block, the
        // group's files and `notices`, which nothing here touches until it has stopped.
        struct Ready {
            int floppy = 0;
            Int record = 0, first = 0;
            std::string listed, body, cut;
        };
        bool unread = false;
        std::size_t next = 0;
        TermCutter cutter;
        Item it;
        Str line;
        Handoff<Ready> ready(32, [&](Ready& r) {
            if (next == named.size()) return false;
            const auto& [id, first] = named[next++];
            if (!readNamedItem(b, id, first, it, notices) || !notices.empty()) {
                unread = true;
                return false;
            }
            r.floppy = it.id.floppy;
            r.record = it.id.title;
            r.first = it.firstAlternate;
            r.listed.clear();
            putNumber(r.listed, static_cast<std::uint32_t>(it.id.floppy));
            putNumber(r.listed, static_cast<std::uint32_t>(it.id.title));
            putNumber(r.listed, static_cast<std::uint32_t>(it.firstAlternate));
            putCp437Text(r.listed, it.subject);
            putCp437Text(r.listed, it.title);
            indexedText(it, b.TXTLEN, r.body, line);
            r.cut.clear();
            for (const std::string_view t : cutter.cut(r.body)) {
                if (!r.cut.empty()) r.cut += ' ';
                r.cut += t;
            }
            return true;
        });
        std::string entries;
        sqlite3_int64 n = 0;
        while (good) {
            const Ready* r = ready.next();
            if (!r) break;
            ++n;
            entries += r->listed;
            if (static_cast<std::size_t>(n) % kListed == 0 || static_cast<std::size_t>(n) == count) {
                list.again();
                list.number(1, (n - 1) / static_cast<sqlite3_int64>(kListed));
                list.blob(2, entries);
                good = list.done();
                entries.clear();
            }
            // The item's bytes stay as they are until the insert is made: bound, not copied.
            text.again();
            text.number(1, n);
            text.blobInPlace(2, r->body);
            words.again();
            words.number(1, n);
            words.textInPlace(2, r->cut);
            held.again();
            held.number(1, r->floppy);
            held.number(2, r->record);
            held.number(3, n);
            held.number(4, r->first);
            good = good && text.done() && words.done() && held.done();
        }
        ready.stop();
        if (unread || ready.broken()) good = false;
        std::vector<std::string> all;
        std::size_t allBytes = 0;
        good = good && madeTermList(db, all, allBytes);
        terms.number(1, static_cast<sqlite3_int64>(allBytes));
        good = good && terms.done() &&
               writeRowBlob(db, "vocabulary", "terms", sqlite3_last_insert_rowid(db.get()), all, allBytes);
        meta.text(1, "items");
        meta.number(2, n);
        good = good && meta.done();
        if (good) {
            meta.again();
            meta.text(1, "stamp");
            meta.text(2, stamp);
            good = meta.done() && db.exec("COMMIT;");
        }
        if (!good) {
            const std::string why = db.error();
            fs::remove(fresh, ec);
            if (!notices.empty()) return "the group was not read whole: " + notices.front();
            return fresh.filename().string() + " cannot be written: " + why;
        }
    }
    // On the disk before it stands in for the old one: a crash leaves the old index or the new.
    FileResult r = syncPath(fresh);
    if (r == FileResult::Ok) r = renameDurably(fresh, target);
    if (r != FileResult::Ok) {
        fs::remove(fresh, ec);
        return target.filename().string() + " cannot be put in place: " + Str(describe(r));
    }
    return "";
}

SearchResult searchWord(SharedBlock& b, const Str& word) {
    SearchResult out;
    const fs::path path = wordIndexPath(b);
    bool indexed = false;
    // A word with no letter or digit meets no term, and one with a line feed is no word of a
    // line: every item is read for those.
    const std::size_t pieces = splitWord(cp437ToUtf8(word)).pieces.size();
    const bool servable = pieces > 0 && pieces < 256 && word.find('\n') == Str::npos;
    if (servable) {
        Str why;
        std::string problem;
        auto db = openForSearch(path);
        std::error_code ec;
        auto stale = [&] { return !fs::exists(path, ec) || !db->ok() || comparableStamp(b, storedStamp(*db)) != kIndexForm + groupStamp(b); };
        if (stale()) {
            db.reset();
            const std::lock_guard<std::recursive_mutex> making(makerLock());
            db = openForSearch(path);
            if (stale()) {
                db.reset();
                why = rebuildWordIndex(b);
                if (why.empty()) db = openForSearch(path);
            }
        }
        if (why.empty() && !db->ok()) problem = db->error();
        else if (why.empty() && indexedHits(*db, word, out, problem)) indexed = true;
        if (!indexed) {
            out.hits.clear();
            out.shown.clear();
            out.notices.push_back("The word index " + path.filename().string() + " was not used: " + (why.empty() ? problem : why) + ".");
        }
    }
    if (indexed) return out;
    std::vector<Str> notices;
    const std::map<ItemId, Int> named = namedItems(b, notices);
    for (const Str& n : notices) out.notices.push_back(n);
    for (const auto& [id, first] : named) {
        if (Str why = openTextFloppy(b, id.floppy); !why.empty()) {
            out.notices.push_back(why);
            continue;
        }
        if (!itemHoldsWord(b, id.title, word, out.notices)) continue;
        SearchHit h;
        h.id = id;
        h.firstAlternate = first;
        h.key = word;
        out.hits.push_back(h);
    }
    return out;
}

}  // namespace lume::words
