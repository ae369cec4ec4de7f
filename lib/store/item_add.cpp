// Adding a new item: the TEXT floppy with room (or a new one), the item's chain allocated and
// written, its continuations and its pending-changes entries, in one transaction.
#include "lib/store/item_add.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/messages.h"
#include "lib/record_formats.h"
#include "lib/record_io.h"
#include "lib/store/group_place.h"
#include "lib/store/item_edits_run.h"
#include "lib/store/new_files.h"
#include "lib/text_helpers.h"
#include "lib/tune_lines.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::store {
namespace {

using namespace edits;

bool blank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

std::size_t slotsFor(std::size_t n, std::size_t per) { return n == 0 ? 1 : (n + per - 1) / per; }

// Where a file of the group on TEXT floppy n's drive is, its name mapped for the group.
ResolvedName place(SharedBlock& b, int n, Str name) {
    X10000(b, name);
    const Drives* drives = platform().drives;
    if (!drives) return {FileResult::NotOpen, {}, false, 0};
    return drives->resolve(textFloppyDrive(b, n) + name);
}

Str floppyName(const char* base, int n) { return Str(base) + "." + PadZero(n, 3); }

// Record 1 of a record file, read without opening it in the file table.
bool readHeader(const std::filesystem::path& path, int length, std::string& header) {
    RecordFile f;
    const RecordOpenOptions o = readOnlyExisting();
    return length > 0 && f.open(path, length, o) == FileResult::Ok && f.readRecords(1, 1, header) == FileResult::Ok;
}

// What TEXT floppy n's files hold by their headers: the next new record of its text and
// key-extension files and the last record of its drive's pending-changes index (which the
// floppies of one drive share), and so the bytes the capacity test counts.
struct FloppyUse {
    Int textNext = 1, extNext = 1, pendingLast = 1;
    std::filesystem::path pending;  // its drive's pending-changes index
    double bytes(const RecordWidths& w) const {
        return static_cast<double>(pendingLast - 1) * (w.K + 8) + static_cast<double>(extNext - 1) * (w.X + 2) +
               static_cast<double>(textNext - 1) * (w.K + w.W + 10);
    }
};

// False when the floppy's text file is missing or cannot be read.
bool floppyUse(SharedBlock& b, int n, FloppyUse& use) {
    std::string text, ext, pending;
    const ResolvedName t = place(b, n, floppyName("XRTEXT", n));
    if (t.result != FileResult::Ok || !t.exists || !readHeader(t.path, tableRecordLength(b, "XRTEXT.DDF"), text)) return false;
    const TextHeader th = unpackTextHeader(text);
    if (th.floppy != n) return false;
    Int extNext = 1, pendingLast = 1;
    const ResolvedName e = place(b, n, floppyName("XRKEXT", n));
    if (e.result == FileResult::Ok && e.exists && readHeader(e.path, tableRecordLength(b, "XRKEXT.DDF"), ext))
        extNext = unpackKeyExtHeader(ext).nextNew;
    const ResolvedName p = place(b, n, "XRKEYS.TMP");
    if (p.result == FileResult::Ok && p.exists && readHeader(p.path, tableRecordLength(b, "XRKEYS.TMP"), pending))
        pendingLast = static_cast<Int>(int16FromBytes(std::string_view(pending).substr(0, 2)));
    use.textNext = th.nextNew;
    use.extNext = extNext;
    use.pendingLast = pendingLast;
    use.pending = p.result == FileResult::Ok ? p.path.lexically_normal() : std::filesystem::path();
    return true;
}

// The name of a group file on TEXT floppy n's drive as the file table opens it.
Str dosName(SharedBlock& b, int n, Str name) {
    X10000(b, name);
    return textFloppyDrive(b, n) + name;
}

FileResult openRecordFile(Int number, const Str& name, int length) {
    FileTable* t = platform().files;
    if (!t) return FileResult::NotOpen;
    return t->openRecord(number, name, length, readOnlyExisting());
}

void closeFloppyFiles() {
    FileTable* t = platform().files;
    for (Int f : {kTextFileNo, kKeyExtFileNo, kPendingFileNo})
        if (t) t->close(f);
}

// A new TEXT floppy n: its three files made whole where there are none, each made noted in
// `made`. They are put in place whole, outside the journal.
Str makeFloppy(SharedBlock& b, int n, std::vector<std::filesystem::path>& made) {
    const RecordWidths w = recordWidths(b);
    const ResolvedName t = place(b, n, floppyName("XRTEXT", n));
    const ResolvedName e = place(b, n, floppyName("XRKEXT", n));
    const ResolvedName p = place(b, n, "XRKEYS.TMP");
    for (const ResolvedName* r : {&t, &e, &p})
        if (r->result != FileResult::Ok) return "The files of TEXT floppy" + numberText(n) + " have no place on drive " +
                                                textFloppyDrive(b, n) + ".";
    for (const ResolvedName* r : {&t, &e, &p}) {
        std::error_code ec;
        if (r->exists && std::filesystem::is_symlink(r->path, ec)) return linkProblem(textFloppyDrive(b, n) + r->path.filename().string());
    }
    if (t.exists) return "A text file of TEXT floppy" + numberText(n) + " is there already but cannot be read.";
    // A drive folder made here keeps its name through a cut of the power, as the files in it do.
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (std::filesystem::path up = t.path.parent_path(); !up.empty() && !std::filesystem::exists(up, ec); up = up.parent_path()) {
        missing.push_back(up);
        if (up == up.parent_path()) break;
    }
    std::filesystem::create_directories(t.path.parent_path(), ec);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) syncFolder(it->parent_path());
    if (replaceFile(t.path, textFileBytes(w, static_cast<Int>(n), {})) != FileResult::Ok)
        return "The text file of TEXT floppy" + numberText(n) + " could not be made.";
    made.push_back(t.path);
    if (!e.exists) {
        if (createEmptyKeyExtFile(e.path, tableRecordLength(b, "XRKEXT.DDF")) != FileResult::Ok)
            return "The key-extension file of TEXT floppy" + numberText(n) + " could not be made.";
        made.push_back(e.path);
    }
    if (!p.exists) {
        if (createEmptyPendingIndex(p.path, tableRecordLength(b, "XRKEYS.TMP"), w.K) != FileResult::Ok)
            return "The pending-changes index on drive " + textFloppyDrive(b, n) + " could not be made.";
        made.push_back(p.path);
    }
    return "";
}

Str openFloppy(SharedBlock& b, int n) {
    closeFloppyFiles();
    const ResolvedName e = place(b, n, floppyName("XRKEXT", n));
    const ResolvedName p = place(b, n, "XRKEYS.TMP");
    if (!e.exists) {
        // Subjects that go on in a lost key-extension file would be handed the records of the
        // next long subject saved in an empty one made now.
        const ResolvedName t = place(b, n, floppyName("XRTEXT", n));
        RecordFile text;
        const RecordOpenOptions o = readOnlyExisting();
        if (t.exists && text.open(t.path, tableRecordLength(b, "XRTEXT.DDF"), o) == FileResult::Ok &&
            linksToKeyExtensions(text, recordWidths(b)))
            return "The key-extension file of TEXT floppy" + numberText(n) + " is missing. " + kRepairWayOut;
    }
    if (!e.exists && createEmptyKeyExtFile(e.path, tableRecordLength(b, "XRKEXT.DDF")) != FileResult::Ok)
        return "The key-extension file of TEXT floppy" + numberText(n) + " could not be made.";
    if (!p.exists && createEmptyPendingIndex(p.path, tableRecordLength(b, "XRKEYS.TMP"), recordWidths(b).K) != FileResult::Ok)
        return "The pending-changes index on drive " + textFloppyDrive(b, n) + " could not be made.";
    const std::pair<Int, Str> files[] = {
        {kTextFileNo, floppyName("XRTEXT", n)}, {kKeyExtFileNo, floppyName("XRKEXT", n)}, {kPendingFileNo, "XRKEYS.TMP"}};
    const char* lengths[] = {"XRTEXT.DDF", "XRKEXT.DDF", "XRKEYS.TMP"};
    for (std::size_t i = 0; i < 3; ++i) {
        const Str name = dosName(b, n, files[i].second);
        if (const FileResult r = openRecordFile(files[i].first, name, tableRecordLength(b, lengths[i])); r != FileResult::Ok) {
            closeFloppyFiles();
            if (r == FileResult::IsLink) return linkProblem(name);
            return "The files of TEXT floppy" + numberText(n) + " could not be opened.";
        }
        // Record numbers are 2-byte ints: a longer file is damaged, and the merge that follows
        // the addition could not read it.
        if (const long long held = platform().files->record(files[i].first)->count(); held > kMaxRecordNumber) {
            closeFloppyFiles();
            return damageText(name + " holds " + std::to_string(held) + " records, more than a file of the group can.");
        }
    }
    return "";
}

// The item's chain written, its keys with it; the run is started. `reuse`: the records of an
// item it takes the place of, title first, taken before any new one (those left over are
// marked deleted, for the maintenance to free).
bool writeItem(Run& r, const NewItem& item, AddResult& out, const std::vector<Int>& reuse = {}) {
    RecordFile* ext = platform().files->record(kKeyExtFileNo);
    const RecordWidths& w = r.w;
    const std::size_t K = static_cast<std::size_t>(w.K);
    const Str subject = TrimRight(item.mainSubject);

    // Continuations first: the main subject's link is in every record of the chain.
    auto continuation = [&](const Str& s, Int& link) {
        link = 0;
        if (s.size() <= K) return true;
        if (!ext || !r.keyExtWritable) return r.refuse("The key-extension file is not open.");
        const ContinuationWrite c = writeContinuation(*ext, w, s);
        if (!c.problem.empty()) return r.refuse("The rest of a subject could not be written: " + c.problem + ".");
        link = c.link;
        return true;
    };
    Int subjectLink = 0;
    if (!continuation(subject, subjectLink)) return false;
    std::vector<Int> alternateLinks;
    for (const Str& a : item.alternates) {
        Int link = 0;
        if (!continuation(TrimRight(a), link)) return false;
        alternateLinks.push_back(link);
    }
    if (ext && r.keyExtWritable && !headerWritten(r, kKeyExtFileNo, 300.1f)) return false;

    const std::size_t perRef = static_cast<std::size_t>(referenceSlots(w.W));
    const std::size_t altRecords = slotsFor(item.alternates.size(), kAlternateSlots);
    const std::size_t refRecords = slotsFor(item.references.size(), perRef);
    const std::size_t count = 1 + item.lines.size() + altRecords + refRecords;
    std::vector<Int> numbers(reuse.begin(), reuse.begin() + static_cast<std::ptrdiff_t>(std::min(count, reuse.size())));
    while (numbers.size() < count) {
        Int n = 0;
        if (!allocateText(r, n)) return false;
        numbers.push_back(n);
    }
    if (!headerWritten(r, kTextFileNo, 300.2f)) return false;
    for (std::size_t i = count; i < reuse.size(); ++i) {
        TextRecord left;
        if (!readText(r, reuse[i], 300.4f, left)) return false;
        left.status = kDeletedRecord;
        if (!writeText(r, reuse[i], 300.5f, left)) return false;
    }

    // The first K characters of a subject, as the record holding it keeps them.
    auto head = [&](const Str& t) { return PadRight(t.substr(0, std::min(t.size(), K)), w.K); };
    std::vector<TextRecord> chain;
    auto add = [&](Int status, Int lineNumber, const Str& field) {
        chain.push_back({status, head(subject), subjectLink, lineNumber, PadRight(field, w.W), 0, 0});
    };
    add(0, 0, item.title);
    Int lineNumber = 0;
    for (const Str& l : item.lines) add(kTextLine, lineNumber = static_cast<Int>(std::min(lineNumber + 10, 32767)), l);
    for (std::size_t rec = 0; rec < altRecords; ++rec) {
        Str field(static_cast<std::size_t>(w.W), ' ');
        for (int s = 0; s < kAlternateSlots; ++s) {
            const std::size_t i = rec * kAlternateSlots + static_cast<std::size_t>(s);
            AlternateSlot slot{Str(K, ' '), 0};
            if (i < item.alternates.size()) slot = {head(TrimRight(item.alternates[i])), alternateLinks[i]};
            putAlternateSlot(field, w.K, s, slot);
        }
        add(kAlternates, 0, field);
    }
    for (std::size_t rec = 0; rec < refRecords; ++rec) {
        Str field;
        for (std::size_t i = rec * perRef; i < std::min(item.references.size(), (rec + 1) * perRef); ++i)
            field += item.references[i];
        add(kReferences, 0, field);
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        chain[i].back = i == 0 ? Int{0} : numbers[i - 1];
        chain[i].forward = i + 1 < chain.size() ? numbers[i + 1] : Int{0};
        if (!writeText(r, numbers[i], 300.3f, chain[i], true)) return false;
    }
    out.title = numbers.front();
    out.firstAlternate = numbers[1 + item.lines.size()];

    // The keys, each to the INDEX floppy the table names for it.
    auto key = [&](const Str& keyText, Int link) {
        return insertPending(r, indexFloppyOf(r.b, keyText), keyText, out.title, out.firstAlternate, link);
    };
    if (!key(subjectKeyText(subject, w.K), subjectLink)) return false;
    for (std::size_t i = 0; i < item.alternates.size(); ++i)
        if (!key(subjectKeyText(TrimRight(item.alternates[i]), w.K), alternateLinks[i])) return false;
    for (const Str& ref : item.references)
        if (!key(referenceKeyText(ref, w.K), 0)) return false;
    return true;
}

}  // namespace

ItemSize newItemSize(const SharedBlock& b, const NewItem& item) {
    const RecordWidths w = recordWidths(b);
    ItemSize s;
    const std::size_t perRef = static_cast<std::size_t>(std::max(1, referenceSlots(w.W)));
    s.textRecords = static_cast<int>(1 + item.lines.size() + slotsFor(item.alternates.size(), kAlternateSlots) +
                                     slotsFor(item.references.size(), perRef));
    auto ext = [&](const Str& t) { return static_cast<int>(continuationData(TrimRight(t), w).size()); };
    s.extRecords = ext(item.mainSubject);
    for (const Str& a : item.alternates) s.extRecords += ext(a);
    s.pendingEntries = static_cast<int>(1 + item.alternates.size() + item.references.size());
    return s;
}

std::vector<Str> newItemProblems(const SharedBlock& b, const NewItem& item) {
    const RecordWidths w = recordWidths(b);
    if (Str why = widthsProblem(w); !why.empty()) return {"The File Group's record widths are wrong: " + why + "."};
    std::vector<Str> found;
    if (blank(item.mainSubject)) found.push_back("The item needs a main subject.");
    if (blank(item.title) && !item.asStored) found.push_back("The item needs a title.");
    if (static_cast<int>(TrimRight(item.title).size()) > (item.asStored ? w.W : titleWidth(w.W)))
        found.push_back("The title is longer than the " + std::to_string(titleWidth(w.W)) +
                        " characters of the title field (the text width less 4).");
    if (std::any_of(item.alternates.begin(), item.alternates.end(), blank)) found.push_back("An alternate subject is empty.");
    for (const Str& r : item.references)
        if (r.size() != 5 || static_cast<unsigned char>(r[0]) < 130) {
            found.push_back("A reference is not a packed scripture reference.");
            break;
        }
    if (referenceSlots(w.W) < 1 && !item.references.empty()) found.push_back("The text field is too narrow for a scripture reference.");
    for (std::size_t i = 0; i < item.lines.size(); ++i)
        if (static_cast<int>(TrimRight(item.lines[i]).size()) > w.W)
            found.push_back("Line " + std::to_string(i + 1) + " of the text is wider than the text field.");
    if (const TuneProblem p = tuneProblem(item.lines); !p.ok() && !item.asStored)
        found.push_back("Line " + std::to_string(p.line + 1) + " of the text: " + p.reason + ".");
    if (newItemSize(b, item).textRecords > kMaxNewRecords) found.push_back("The item has more lines than a TEXT floppy can hold.");
    return found;
}

Str newItemProblem(const SharedBlock& b, const NewItem& item) {
    std::vector<Str> found = newItemProblems(b, item);
    return found.empty() ? Str() : found.front();
}

namespace {

// Whether a TEXT floppy as its headers say has room for `s` more records and entries.
bool takes(const SharedBlock& b, const FloppyUse& use, const ItemSize& s) {
    const RecordWidths w = recordWidths(b);
    const double needs = static_cast<double>(s.textRecords) * (w.K + w.W + 10) +
                         static_cast<double>(s.extRecords) * (w.X + 2) + static_cast<double>(s.pendingEntries) * (w.K + 8);
    // A capacity of 0 or less is one the configuration does not set: no limit then.
    const bool bytesLeft = b.CFREAL4 <= 0 || use.bytes(w) + needs <= b.CFREAL4;
    // Record numbers are 2-byte integers, and next new must stay one after the item is
    // written: a file whose new records would pass that cannot take the item, however few
    // bytes it holds. Records on the free lists are not counted, so such a floppy may be
    // passed by a little early, never too late.
    return bytesLeft && use.textNext + s.textRecords <= kMaxRecordNumber && use.extNext + s.extRecords <= kMaxRecordNumber;
}

// The room of the TEXT floppies, from the headers of their files, in floppy number order: each
// counted once, when an item first has to look at it (the first with room ends the looking),
// and again only when an item went to it or to its drive's pending-changes index. The floppies
// end at the first that is missing.
class FloppyRoom {
public:
    // The first floppy with room for the item, 0 when none has (every floppy counted then).
    int withRoom(SharedBlock& b, const NewItem& item) {
        const ItemSize s = newItemSize(b, item);
        auto fits = [&](const FloppyUse& use) { return takes(b, use, s); };
        for (std::size_t i = 0; i < floppies_.size(); ++i)
            if (fits(floppies_[i])) return static_cast<int>(i) + 1;
        while (!complete_) {
            if (!countNext(b)) break;
            if (fits(floppies_.back())) return static_cast<int>(floppies_.size());
        }
        return 0;
    }
    // The highest floppy there is; every floppy has been counted when withRoom found none.
    int last() const { return static_cast<int>(floppies_.size()); }

    // Floppy n as its headers say now (after an item went to it, or it was made), and the
    // pending-changes index it shares with the floppies of its drive.
    void recount(SharedBlock& b, int n) {
        FloppyUse use;
        const bool there = floppyUse(b, n, use);
        const auto at = static_cast<std::size_t>(n - 1);
        if (there && !use.pending.empty())
            for (FloppyUse& other : floppies_)
                if (other.pending == use.pending) other.pendingLast = use.pendingLast;
        if (there && at < floppies_.size()) {
            floppies_[at] = use;
        } else if (there && at == floppies_.size()) {
            floppies_.push_back(use);
            complete_ = false;  // the floppy after it is looked for when an item needs it
        } else if (!there && at < floppies_.size()) {
            floppies_.resize(at);
            complete_ = true;
        }
    }

private:
    bool countNext(SharedBlock& b) {
        FloppyUse use;
        const int n = static_cast<int>(floppies_.size()) + 1;
        if (n > 255 || !floppyUse(b, n, use)) {
            complete_ = true;
            return false;
        }
        floppies_.push_back(use);
        return true;
    }

    std::vector<FloppyUse> floppies_;  // [n - 1]: TEXT floppy n
    bool complete_ = false;            // the floppy after the last is missing
};

}  // namespace

int textFloppyWithRoom(SharedBlock& b, const NewItem& item, int& lastFloppy) {
    FloppyRoom room;
    const int n = room.withRoom(b, item);
    lastFloppy = room.last();
    return n;
}

void loadAddFileTable(SharedBlock& b) {
    const char* wanted[] = {"XRKEYS", "XRKEXT", "XRTEXT", "XRCDKY"};
    for (std::size_t i = 0; i < std::size(wanted); ++i) b.XPWANT[i + 1] = wanted[i];
    b.XPW = static_cast<Int>(std::size(wanted));
    X9150(b);
}

namespace {

// The file names a new TEXT floppy's files were made under, for removing them again.
using MadeFiles = std::vector<std::filesystem::path>;

AddResult refusal(const Str& why) {
    AddResult out;
    out.exitCode = -1;
    out.problem = why;
    return out;
}

// One item of the change: its TEXT floppy chosen (or made), the item written under `tx`.
AddResult addOne(SharedBlock& b, const NewItem& item, Transaction& tx, MadeFiles& made, FloppyRoom& room) {
    AddResult out;
    auto refuse = [&](const Str& why) {
        out.exitCode = -1;
        out.problem = why;
        return out;
    };
    int n = room.withRoom(b, item);
    const int last = room.last();
    if (n == 0) {
        if (last >= 255) return refuse("Every TEXT floppy is full, and the group has 255 already.");
        n = last + 1;
        if (Str why = makeFloppy(b, n, made); !why.empty()) return refuse(why);
        out.newFloppy = true;
    }
    if (Str why = openFloppy(b, n); !why.empty()) return refuse(why);
    out.textFloppy = n;
    const OpenIndex none = [](int) { return Int{1}; };
    {
        Run r(b, none, static_cast<Int>(n), &tx);
        if (r.start()) writeItem(r, item, out);
        const EditResult e = r.finish(true);
        if (!e.saved()) {
            out.exitCode = e.exitCode == 0 ? Int{-1} : e.exitCode;
            out.problem = e.problem.empty() ? Str("The item could not be saved.") : e.problem;
            out.busy = e.busy;
            out.title = out.firstAlternate = 0;
        }
    }
    closeFloppyFiles();
    RecordFile::forgetImages();
    room.recount(b, n);
    return out;
}

struct Replaced {
    const ItemEdit& item;
    const OpenIndex& openIndex;
};

// A run on the replaced item's TEXT floppy inside the change, its outcome as an addition's.
// `change` does the work and says whether the floppy is to be noted as changed.
template <class Change>
AddResult onOldFloppy(SharedBlock& b, Transaction& tx, const Replaced& old, Change change) {
    AddResult out;
    if (Str why = openFloppy(b, old.item.textFloppy); !why.empty()) {
        out = refusal(why);
    } else {
        Run r(b, old.openIndex, old.item.textFloppy, &tx);
        const bool noteFloppy = change(r, out);
        const EditResult e = r.finish(noteFloppy);
        if (!e.saved()) {
            out.exitCode = e.exitCode == 0 ? Int{-1} : e.exitCode;
            out.problem = e.problem.empty() ? Str("The item could not be saved.") : e.problem;
            out.busy = e.busy;
        }
    }
    closeFloppyFiles();
    RecordFile::forgetImages();
    return out;
}

// The item written over the one it replaces, in its records, so that it keeps its id: the old
// one kept in the recycle file, its keys removed, the new chain laid out from its title record
// on (records added as needed, those left over marked deleted), the new keys pending. When its
// TEXT floppy has no room for the records it adds, nothing is written and `inPlace` stays
// false: the item is then moved, deleted and added anew.
bool rewriteItem(Run& r, const ItemEdit& old, const NewItem& item, AddResult& out, bool& inPlace) {
    inPlace = false;
    // The floppy's headers as the change found them (it holds the Writing lock), read before
    // its files are opened for writing.
    FloppyUse use;
    const bool counted = floppyUse(r.b, r.floppy, use);
    ItemChain chain;
    if (!r.start() || !walkItem(r, old, chain)) return false;
    if (chain.lines.empty() || chain.lines.front().number != old.title)
        return r.refuse("The item's records are damaged: its chain does not begin at its title.");
    const std::vector<Int> records = chainRecords(chain);
    ItemSize more = newItemSize(r.b, item);
    more.textRecords = std::max(0, more.textRecords - static_cast<int>(records.size()));
    if (!counted || !takes(r.b, use, more)) return true;
    inPlace = true;
    if (!keepOldItem(r, old, "Modified") || !removeItemKeys(r, old, chain)) return false;
    return writeItem(r, item, out, records);
}

// The change of addItems; with an item it replaces, that one written over (or deleted first,
// when the new one must move).
AddAllResult addAll(SharedBlock& b, const std::vector<NewItem>& items, const Replaced* replaced) {
    AddAllResult all;
    auto refuse = [&](std::size_t i, const AddResult& why) {
        all.refused = why;
        all.refusedItem = i;
        all.added.clear();
        return all;
    };
    for (std::size_t i = 0; i < items.size(); ++i)
        if (Str why = newItemProblem(b, items[i]); !why.empty()) return refuse(i, refusal(why));
    for (const char* f : {"XRTEXT.DDF", "XRKEXT.DDF", "XRKEYS.TMP"})
        if (tableRecordLength(b, f) <= 0)
            return refuse(0, refusal(Str("The file-parameter table gives no record length for ") + f + "."));
    if (items.empty()) return all;

    const Arr<Int, 30> IXN2 = b.IXN2;
    const Int CHGCNT = b.CHGCNT;
    const Arr<Int, 50> CHGFLOP = b.CHGFLOP;
    const RecordValues values = recordValues();
    Transaction tx;
    if (const FileResult begun = tx.begin(groupPlace(b)); begun != FileResult::Ok) {
        AddResult why = refusal(tx.problem());
        why.busy = begun == FileResult::Locked;
        return refuse(0, why);
    }
    MadeFiles made;
    // Everything undone: the journal's before-images put back, then the files of the TEXT
    // floppies made for the change removed (a crash before that leaves them empty, harmless).
    auto undo = [&] {
        tx.rollback();
        closeFloppyFiles();
        RecordFile::forgetImages();
        for (auto it = made.rbegin(); it != made.rend(); ++it) removeDurably(*it);
        b.IXN2 = IXN2;
        b.CHGCNT = CHGCNT;
        b.CHGFLOP = CHGFLOP;
        recordValues() = values;
    };
    if (replaced) {
        // Written over the old item where its floppy has room: it keeps its id.
        bool inPlace = false;
        AddResult over = onOldFloppy(b, tx, *replaced, [&](Run& r, AddResult& out) {
            rewriteItem(r, replaced->item, items.front(), out, inPlace);
            return inPlace;
        });
        if (over.saved() && !inPlace) {
            // Moved: the old item goes first, under the same transaction; its records stay
            // taken until the maintenance frees them, so the new item never lands on them.
            over = onOldFloppy(b, tx, *replaced, [&](Run& r, AddResult&) {
                deleteWhole(r, replaced->item, "Modified");
                return true;
            });
        }
        if (!over.saved()) {
            undo();
            return refuse(0, over);
        }
        if (inPlace) {
            over.textFloppy = replaced->item.textFloppy;
            if (tx.commit() != FileResult::Ok) {
                const AddResult why = refusal(tx.problem());
                undo();
                return refuse(0, why);
            }
            all.added.push_back(over);
            return all;
        }
    }
    FloppyRoom room;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const AddResult r = addOne(b, items[i], tx, made, room);
        if (!r.saved()) {
            undo();
            return refuse(i, r);
        }
        all.added.push_back(r);
    }
    if (tx.commit() != FileResult::Ok) {
        const AddResult why = refusal(tx.problem());
        undo();
        return refuse(items.size() - 1, why);
    }
    return all;
}

}  // namespace

AddAllResult addItems(SharedBlock& b, const std::vector<NewItem>& items) { return addAll(b, items, nullptr); }

AddResult replaceItem(SharedBlock& b, const ItemEdit& old, const NewItem& item, const OpenIndex& openIndex) {
    const Replaced replaced{old, openIndex};
    const AddAllResult r = addAll(b, {item}, &replaced);
    return r.saved() ? r.added.front() : r.refused;
}

Str openFloppyForChange(SharedBlock& b, int n) { return openFloppy(b, n); }

void closeFloppyForChange() {
    closeFloppyFiles();
    RecordFile::forgetImages();
}

NewItem newItemOf(const lumebuild::PlannedItem& p, bool asStored) {
    NewItem it;
    it.mainSubject = p.subject;
    it.title = p.title;
    it.alternates = p.alternates;
    it.references = p.references;
    it.lines = p.music;
    it.lines.insert(it.lines.end(), p.lines.begin(), p.lines.end());
    it.asStored = asStored;
    return it;
}

AddResult addItem(SharedBlock& b, const NewItem& item) {
    const AddAllResult r = addItems(b, {item});
    return r.saved() ? r.added.front() : r.refused;
}

}  // namespace lume::store
