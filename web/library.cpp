// The Library's reads, and the loading of the groups they read (see library_state.h).
#include "web/library_state.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>

#include "lib/file_params.h"
#include "lib/lowlevel.h"
#include "lib/read/group_list.h"
#include "lib/read/group_reader.h"
#include "lib/read/item_json.h"
#include "lib/read/item_lookup.h"
#include "lib/read/key_list.h"
#include "lib/read/typed_criteria.h"
#include "lib/store/group_open.h"
#include "lib/store/index_maintenance_files.h"
#include "lib/words/group_files_open.h"
#include "lib/words/word_index.h"
#include "platform/cp437.h"
#include "platform/files/drives.h"

namespace lume::web {
namespace {

using Clock = std::chrono::steady_clock;

// Changes ASCII letters only and ignores the locale, so the bytes of a longer UTF-8 character pass
// unchanged. The loaded groups are keyed by the result, so "abc" and "ABC" share one entry.
std::string upper(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A read the group's files refused: 409 when another program holds them (a change being
// saved, a rebuild), 500 for a file that cannot be read.
int readFailure(const std::string& message) {
    // The cause is known only from the wording of the message, so these phrases must stay as the
    // messages write them; a reworded one would turn a 409 into a 500.
    for (const char* inUse : {"in use by another program", "is being rebuilt", "is saving changes"})
        if (message.find(inUse) != std::string::npos) return 409;
    return 500;
}

long long nanos(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; }

// Takes one mark for each name, in the order given. A file that stat() cannot reach keeps its
// place without being marked as there, so its coming or going shows. Device and inode show a file
// replaced by another of the same size and times, and ctime shows a change after which mtime was
// set back.
GroupStamp stampOf(const std::vector<std::string>& files, const std::string& folder) {
    GroupStamp s;
    for (const std::string& f : files) {
        GroupStamp::Mark m;
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0) {
            m.there = true;
            m.dev = st.st_dev;
            m.ino = st.st_ino;
            m.size = st.st_size;
            m.mtime = nanos(st.st_mtim);
            m.ctime = nanos(st.st_ctim);
        }
        s.files.push_back(m);
    }
    s.folderSeen = !folder.empty() && folderStamp(folder, s.folder);
    return s;
}

// A later change of any of them shows in the stamp: no time of change is too near the clock.
bool settledStamp(const GroupStamp& s) {
    // A folder that could not be stamped counts as unsettled, and group() then loads the group
    // again instead of relying on the stamp.
    if (!s.folderSeen || !stampSettled(s.folder)) return false;
    for (const GroupStamp::Mark& m : s.files) {
        FolderStamp times;
        // The later of the two times decides: with mtime 100 and ctime 900 the file counts as
        // changed at 900.
        times.mtime = std::max(m.mtime, m.ctime);
        if (m.there && !stampSettled(times)) return false;
    }
    return true;
}

// The files a loaded group's configuration is read from, by their full names.
std::vector<std::string> stampFiles(const SharedBlock& loaded) {
    // A copy, because PGDR is emptied below and the loaded block has to keep its own.
    SharedBlock b = loaded;
    std::vector<std::string> files;
    const Drives* drives = platform().drives;
    if (!drives) return files;
    auto add = [&](const Str& name) {
        const ResolvedName where = drives->resolve(name);
        if (where.result == FileResult::Ok) files.push_back(where.path.string());
    };
    Str parameters = "XRFILE", reference = "XRREFR.DDF";
    X10000(b, parameters);
    X10000(b, reference);
    add(parameters);
    add(reference);
    b.PGDR = "";  // the index floppy table lies in the group's own folder, as it is loaded
    bool there = false;
    add(store::maintenance::groupFileName(b, "", "XRCDKY.DDF", there));
    return files;
}

// Runs a request's work inside its own services, reading while no write of this server is
// under way; a fault of the work is answered, never let through to the server.
template <typename Work>
Answer answerRead(const Platform& process, WritesFirst& changes, Work work) {
    try {
        // The scope comes before the lock, so on the way out the lock is released first and the
        // request's services are taken down after it. The work should call State's methods, not
        // the Library's public reads, which would enter here a second time on the same thread.
        const RequestScope scope(process);
        const std::shared_lock<WritesFirst> reading(changes);
        return work();
    } catch (const ScriptExhausted&) {
        return errorAnswer(500, "The work stopped at a question it cannot ask without a screen.");
    } catch (const std::exception& e) {
        return errorAnswer(500, std::string("The request could not be answered: ") + e.what());
    }
}

}  // namespace

Answer errorAnswer(int status, const std::string& message) { return {status, nlohmann::json{{"error", message}}}; }

namespace {

// The process's services with the request's console and file table, no sound and no screen.
Platform requestPlatform(const Platform& process, Console& console, FileTable& files) {
    // The copy borrows the console and the file table by address, so both must outlive its use.
    // The other pointers are still the process's own, shared between requests.
    Platform p = process;
    p.console = &console;
    p.files = &files;
    p.sound = nullptr;
    p.noScreen = true;
    return p;
}

}  // namespace

// Drives and settings are dereferenced here and must not be null; the Library's constructor checks
// both before it makes its first scope. Members are built in the order of their declaration, and
// installed_ needs own_ finished before it.
RequestScope::RequestScope(const Platform& process)
    : files_(*process.drives, *process.settings), own_(requestPlatform(process, console_, files_)), installed_(own_) {}

// Gives the loaded group: the one in the map while its files still bear the stamp taken at
// loading, else a fresh load. Null means that refused holds the answer to send; otherwise refused
// is left as it was. The shared pointer keeps the group alive for a request at work even when the
// map's entry is replaced or forgotten.
std::shared_ptr<LoadedGroup> Library::State::group(const std::string& asked, Answer& refused) {
    const std::string& given = asked.empty() ? settings.group : asked;
    const std::string name = upper(given);
    if (Str why = words::groupNameProblem(given); !why.empty()) {
        refused = errorAnswer(400, cp437ToUtf8(why));
        return nullptr;
    }
    // Taken before the first look into the map, so a load begun later has read the files no
    // earlier than this request came. If this request asks at 10, another's load begins at 12 and
    // the lock is gained at 15, then 12 >= 10 and that load is used, settled or not.
    const Clock::time_point asking = Clock::now();
    // An unsettled group is not current even when the stamps agree: a file changed too near the
    // clock could change again and show the same time.
    auto current = [&](const std::shared_ptr<LoadedGroup>& g) {
        return g && g->settled && stampOf(g->stampFiles, g->folder) == g->stamp;
    };
    std::shared_ptr<LoadedGroup> g;
    {
        // Held for the look-up only; the file checks of current() run after it is released, so
        // they hold up no other request.
        const std::lock_guard<std::mutex> hold(loadLock);
        if (auto it = groups.find(name); it != groups.end()) g = it->second;
    }
    if (current(g)) return g;

    // Held through the whole load, so groups load one at a time and requests that arrive together
    // for the same group can share one load.
    const std::lock_guard<std::mutex> hold(loadLock);
    // Loaded meanwhile by another request, after this one began: as new as a load of its own.
    if (auto it = groups.find(name); it != groups.end() && it->second != g) {
        if (it->second->loadedAt >= asking || current(it->second)) return it->second;
    }
    auto fresh = std::make_shared<LoadedGroup>();
    // Set before any file is read: the comparison with asking needs the start of the load, not its
    // end.
    fresh->loadedAt = Clock::now();
    SharedBlock& b = fresh->block;
    if (Str why = words::openGroupForReading(b, name); !why.empty()) {
        // The entry kept until now goes too, so an old configuration is not served after the group
        // failed to open.
        groups.erase(name);
        const std::string message = cp437ToUtf8(why);
        int status = readFailure(message);
        // A busy group keeps its 409. Only another failure, for a group that is not in the
        // library's list, becomes a 404; a listed group with unreadable files stays a 500.
        if (status == 500 && !read::libraryGroups().count(upper(cp437ToUtf8(b.GRABB)))) status = 404;
        refused = errorAnswer(status, message);
        return nullptr;
    }
    fresh->stampFiles = stampFiles(b);
    const store::GroupPlace& place = store::currentGroupPlace(b);
    fresh->folder = place.folder.string();
    fresh->stamp = stampOf(fresh->stampFiles, fresh->folder);
    fresh->settled = settledStamp(fresh->stamp);
    // Held for as long as the group is served, whatever group the process loads next.
    (void)fresh->open.acquire(place, store::GroupLockKind::Open, std::chrono::milliseconds(2000));
    groups[name] = fresh;
    return fresh;
}

// Drops the map's entry only: requests that hold the group finish with it, and the next one to ask
// loads it anew. The name is resolved as in group(), or the key would be missed. Not to be called
// with loadLock held, which is no recursive mutex.
void Library::State::forget(const std::string& name) {
    const std::lock_guard<std::mutex> hold(loadLock);
    groups.erase(upper(name.empty() ? settings.group : name));
}

Library::Library(const LibrarySettings& settings) : s_(std::make_unique<State>()) {
    s_->settings = settings;
    s_->process = platform();
    // No request scope can be made without these two, so the owner has to look at problem() before
    // it calls a read.
    if (!s_->process.drives || !s_->process.settings) {
        s_->problem = "No library home.";
        return;
    }
    s_->home = s_->process.drives->home().string();
    (void)answerRead(s_->process, s_->changes, [&] {
        Answer refused;
        if (auto g = s_->group(settings.group, refused)) {
            // The abbreviation comes from the loaded block, so defaultGroup() has a name to give
            // even when the server was started without a group.
            s_->firstGroup = cp437ToUtf8(g->block.GRABB);
        } else {
            s_->problem = refused.body.value("error", std::string("The File Group cannot be loaded."));
        }
        return Answer{};
    });
}

Library::~Library() = default;

std::string Library::problem() const { return s_->problem; }

bool Library::readOnly() const { return s_->settings.readOnly; }

std::string Library::defaultGroup() const { return s_->firstGroup; }

Answer Library::groups() {
    return answerRead(s_->process, s_->changes, [&] {
        nlohmann::json all = nlohmann::json::array();
        for (const std::string& abb : read::libraryGroups()) {
            Answer refused;
            const std::shared_ptr<LoadedGroup> g = s_->group(abb, refused);
            if (!g) continue;  // as lumen leaves a group it cannot load out of its list
            // Held while counting, so requests that come together count a loaded group once. The
            // counts live in the LoadedGroup and go with it when the group is loaded again.
            const std::lock_guard<std::mutex> hold(g->countsLock);
            if (!g->counts) {
                SharedBlock b = g->block;
                std::vector<std::string> notices;
                g->counts = read::groupJson(read::countGroup(b, abb, notices));
            }
            all.push_back(*g->counts);
        }
        return Answer{200, all};
    });
}

namespace {

// The search of the criteria in a copy of a loaded group's block: lumen's JSON, or why not.
Answer searchIn(SharedBlock& b, const SearchQuery& q) {
    // The block is passed on as changeable, so callers hand in a copy of their own, not the one
    // that requests share. Criteria that cannot be read are a 400; a search that fails later is a
    // 409 or 500 by its message.
    read::SearchCriteria c;
    if (std::string why = read::readCriteria(b, {q.subject, q.ref, q.word, q.newMode}, c); !why.empty())
        return errorAnswer(400, why);
    read::GroupReader reader(b);
    const words::SearchResult r = read::searchCriteria(b, reader, c);
    if (!r.problem.empty()) return errorAnswer(readFailure(cp437ToUtf8(r.problem)), cp437ToUtf8(r.problem));
    return Answer{200, read::searchJson(b, reader, r)};
}

}  // namespace

Answer Library::search(const SearchQuery& q) {
    return answerRead(s_->process, s_->changes, [&] {
        Answer refused;
        const std::shared_ptr<LoadedGroup> g = s_->group(q.group, refused);
        if (!g) return refused;
        SharedBlock b = g->block;
        return searchIn(b, q);
    });
}

namespace {

// Whether every file a group stamp names was changed longer ago than the clock's tick: its
// lines end in the time of change, seconds and nanoseconds.
bool stampSettledNow(const std::string& stamp) {
    std::size_t at = 0;
    while (at < stamp.size()) {
        std::size_t end = stamp.find('\n', at);
        if (end == std::string::npos) end = stamp.size();
        // A blank found before at belongs to an earlier line, so this line has no time and the
        // whole stamp counts as unsettled.
        const std::size_t space = stamp.rfind(' ', end);
        if (space == std::string::npos || space < at) return false;
        const std::string time = stamp.substr(space + 1, end - space - 1);
        const std::size_t dot = time.find('.');
        if (dot == std::string::npos) return false;
        FolderStamp f;
        try {
            // The part after the dot is a count of nanoseconds, not a decimal fraction:
            // "5.000000020" gives 5 * 1,000,000,000 + 20 = 5,000,000,020.
            f.mtime = std::stoll(time.substr(0, dot)) * 1'000'000'000LL + std::stoll(time.substr(dot + 1));
        } catch (const std::exception&) {
            return false;
        }
        if (!stampSettled(f)) return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

Answer Library::searchText(const SearchQuery& q) {
    return answerRead(s_->process, s_->changes, [&] {
        Answer refused;
        const std::shared_ptr<LoadedGroup> g = s_->group(q.group, refused);
        if (!g) return refused;
        SharedBlock b = g->block;
        std::string key = q.subject;
        // The zero bytes keep the fields apart: without them subject "ab" with ref "c" and subject
        // "a" with ref "bc" would share one key.
        for (const std::string* part : {&q.ref, &q.word}) key += '\0' + *part;
        key += '\0';
        key += q.newMode ? 'N' : 'A';
        // Taken before the search reads anything. It is compared with the stamp of a kept answer,
        // and again with the stamp after the search.
        const std::string before = words::groupStamp(b);
        {
            // Released before the search runs, so a long search blocks no other. Two equal
            // requests may both search; the one that stores last replaces the other's text.
            std::lock_guard<std::mutex> hold(g->answersLock);
            const auto it = g->answers.find(key);
            if (it != g->answers.end() && it->second.stamp == before) return Answer{200, {}, it->second.text};
        }
        const Answer made = searchIn(b, q);
        if (made.status != 200) return made;
        auto text = std::make_shared<const std::string>(made.body.dump(2) + "\n");
        // Kept only when the files stood still around the search and long enough before it.
        if (text->size() <= kKeptAnswerBytes && stampSettledNow(before) && words::groupStamp(b) == before) {
            std::lock_guard<std::mutex> hold(g->answersLock);
            auto& kept = g->answers[key];
            // The size of a replaced text comes off first, so the total counts each key once: 900
            // held, 100 replaced by 150, gives 950.
            if (kept.text) g->answerBytes -= kept.text->size();
            // Past the limit the whole store is emptied. That destroys the entry kept refers to,
            // which is why the new text is stored through a fresh look-up of the key.
            if (g->answerBytes + text->size() > kKeptAnswersBytes) {
                g->answers.clear();
                g->answerBytes = 0;
            }
            g->answers[key] = {before, text};
            g->answerBytes += text->size();
        }
        return Answer{200, {}, text};
    });
}

Answer Library::item(const std::string& group, const std::string& id) {
    return answerRead(s_->process, s_->changes, [&] {
        // Checked before the group is asked for, so a malformed id costs no load and gets its 400
        // whatever state the group is in.
        if (std::string why = read::idTextProblem(id); !why.empty()) return errorAnswer(400, why);
        Answer refused;
        const std::shared_ptr<LoadedGroup> g = s_->group(group, refused);
        if (!g) return refused;
        SharedBlock b = g->block;
        read::GroupReader reader(b);
        const read::ItemLookup found = read::lookUpItem(b, reader, id);
        std::string message;
        for (const std::string& m : found.messages) message += (message.empty() ? "" : "\n") + m;
        switch (found.status) {
            case read::LookupStatus::Found: return Answer{200, read::itemJson(b, found.item)};
            case read::LookupStatus::NotAnId: return errorAnswer(400, message);
            case read::LookupStatus::NoItem: return errorAnswer(404, message);
            default: return errorAnswer(readFailure(message), message);
        }
    });
}

bool Library::groupBlock(const std::string& group, SharedBlock& out, Answer& refused) {
    bool loaded = false;
    // The outcome travels in loaded, since refused is overwritten on success too, with an empty
    // 200. If the work throws, loaded stays false and refused holds the 500.
    refused = answerRead(s_->process, s_->changes, [&] {
        Answer why;
        if (const std::shared_ptr<LoadedGroup> g = s_->group(group, why)) {
            out = g->block;
            loaded = true;
            return Answer{};
        }
        return why;
    });
    return loaded;
}

Answer Library::keys(const std::string& group, const std::string& from, bool references, long count) {
    return answerRead(s_->process, s_->changes, [&] {
        Answer refused;
        const std::shared_ptr<LoadedGroup> g = s_->group(group, refused);
        if (!g) return refused;
        const read::KeyListing listing = read::listKeys(g->block, from, references, count);
        // A bad starting key is the caller's 400; any other problem is a 409 or 500 by its
        // wording.
        if (!listing.problem.empty()) return errorAnswer(listing.badStart ? 400 : readFailure(listing.problem), listing.problem);
        return Answer{200, read::keysJson(listing)};
    });
}

}  // namespace lume::web
