/*
 * Appends an item's source text to a group's recycle file as part of a running change. The entry
 * is made first, as UTF-8 text under a dated comment line, and then added at the file's end, after
 * an opening section if the file is empty. The transaction's guard must accept the write before
 * any byte goes out, since it journals the old size that a rollback cuts back to. Failures come
 * back as message text, and an empty string means the entry was appended.
 */
#include "lib/store/recycle_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "lib/messages.h"
#include "lib/text_helpers.h"
#include "lib/source/source_writer.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files/disk_failure.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

// "2026-03-04 14:05", from the program's clock (the tests set one).
std::string now() {
    CalendarDate d;
    TimeOfDay t;
    if (const Clock* c = platform().clock) {
        d = c->date();
        t = c->time();
    } else {
        const std::time_t s = std::time(nullptr);
        std::tm tm{};
        localtime_r(&s, &tm);
        // A tm counts months from 0 and years from 1900, so tm_mon 2 and tm_year 126 become month
        // 3 of 2026.
        d = {tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900};
        t = {tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, t.hour, t.minute);
    return buf;
}

std::string u8(const Str& s) { return cp437ToUtf8(s); }

// The first lines of a recycle file: what it is, and the group lumen import adds its items to.
std::string head(SharedBlock& b, const std::string& name) {
    return "# " + name + ": the items of the File Group " + u8(TrimRight(b.GRABB)) + " as they were before each\n" +
           "# deletion or change, newest last. `lumen import " + name + "` brings them back (or a\n" +
           "# part of it: keep the [group] section and the items wanted).\n\n" + words::groupHead(b);
}

}  // namespace

std::filesystem::path recycleFile(const GroupPlace& place) {
    const std::string name = place.abbreviation + kRecycleKind;
    // An existing file is used under its own spelling, so that a second one differing only in case
    // is not made beside it.
    const std::filesystem::path found = matchEntry(place.folder, name);
    return found.empty() ? place.folder / name : found;
}

std::string recycleEntry(SharedBlock& b, const words::Item& item, const Str& change) {
    std::string out = "# " + now() + " " + u8(change) + "\n";
    // An item that cannot be read in full is still kept, with the reason on a comment line above
    // it.
    if (Str why = words::itemSourceProblem(item); !why.empty())
        out += "# This item was kept as far as it could be read: " + u8(why) + "\n";
    return out + words::itemSource(b, item, false) + "\n";
}

Str appendToRecycleFile(SharedBlock& b, Transaction& tx, const GroupPlace& place, const std::string& entry) {
    if (!place.valid() || !tx.active()) return "The recycle file cannot be written outside a change.";
    const std::filesystem::path path = recycleFile(place);
    const std::string name = path.filename().string();
    struct stat st {};
    // Asked before the open, since O_CREAT does not tell whether the file was there already. Only
    // ENOENT counts as absent; other errors are left for the open to report.
    const bool made = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (made) diskStep({.kind = DiskStepKind::Create, .path = &path});
    // Never through a link, never anything but a regular file (a FIFO would hold the save up).
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        if (errno == ELOOP) return linkProblem(name);
        return fileProblem(name, resultFromErrno(errno), "opened for writing");
    }
    // Closes the descriptor on every return below. The transaction journals through a duplicate of
    // its own, so a later rollback can still reach the file.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) return fileProblem(name, resultFromErrno(errno), "looked at");
    if (!S_ISREG(st.st_mode)) return name + " is not a file: nothing is kept in it, and nothing was changed.";
    const long long size = static_cast<long long>(st.st_size);
    std::string bytes;
    if (size == 0) {
        bytes = head(b, name) + "\n";
    } else {
        // Whatever the file holds now (edited by hand, say), the entry starts on a line of its own.
        char last = '\n';
        if (::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1) return fileProblem(name, FileResult::IoError, "read");
        if (last != '\n') bytes = "\n";
    }
    bytes += entry;
    // The write starts at the old end, so no old bytes need saving: for a file of 900 bytes, the
    // journal notes the size 900 and a rollback cuts it there.
    const FileResult guard = guardWrite(fd, size, static_cast<long long>(bytes.size()));
    if (guard != FileResult::Ok) {
        // A rollback cuts files back but never removes one, so the empty file made above is taken
        // away here.
        if (made && size == 0) removeDurably(path);
        return !tx.problem().empty() ? tx.problem() : fileProblem(name, guard, "written");
    }
    // A write that stops half-way may leave some bytes behind; the caller has to give the change
    // up so that the rollback cuts them off.
    if (FileResult r = pwriteAll(fd, bytes, size); r != FileResult::Ok) return fileProblem(name, r, "written");
    return "";
}

}  // namespace lume::store
