/*
 * Reads a group's index and items through files the reader owns. indexFloppyFor turns a key into
 * an INDEX floppy, openIndex opens and checks its index, and IndexFile then answers searches from
 * the file and single entries from a run of records in memory. An entry leads to a TEXT floppy,
 * which openText makes current, from the kept ones or from disk, before item reads from it. The
 * opening methods return their failures as text, and an empty text means success.
 */
#include "lib/read/group_reader.h"

#include <algorithm>

#include "lib/file_params.h"
#include "lib/floppy_select.h"
#include "lib/messages.h"
#include "lib/sorted_keys.h"
#include "lib/store/index_maintenance_files.h"
#include "lib/text_helpers.h"
#include "platform/files/drives.h"
#include "platform/files/numbers.h"
#include "platform/platform.h"

namespace lume::read {
namespace {

constexpr int kFirstData = 3;
constexpr int kMaxLast = 32766;
// Index records read at a time: a walk over a range costs one read per run, not per entry.
constexpr int kRunRecords = 128;
// TEXT floppies kept open by one reader.
constexpr std::size_t kKeptFloppies = 16;

// The key that ends the entries is made of closing braces alone. The empty test is needed because
// all_of is true for an empty key.
bool endKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c == '}'; });
}

}  // namespace

Str IndexFile::open(const std::filesystem::path& path, const std::filesystem::path& folder, int length, int K,
                    const Str& name) {
    close();
    K_ = K;
    // entry cuts six bytes of pointers and K + 1 bytes of key from each record, so with K = 30 it
    // needs 37 bytes.
    if (length < indexRecordLength(K)) return "The index " + name + " has records too short for its keys.";
    const RecordOpenOptions o = readOnlyExisting();
    const FileResult r = file_.open(path, length, o, folder);
    if (r == FileResult::IsLink) return linkProblem(name);
    if (r != FileResult::Ok) return fileProblem(name, r, "opened");
    char header[2];
    if (file_.readBytes(0, header, sizeof header) != FileResult::Ok) {
        close();
        return "The index " + name + " cannot be read.";
    }
    // The first two bytes of the file give the number of the last record in use. It is held
    // against the file's own count here, because entry and find take last_ as their upper limit.
    last_ = int16FromBytes(std::string_view(header, sizeof header));
    if (last_ < kFirstData || last_ > kMaxLast || last_ > file_.count()) {
        close();
        return "The index " + name + " is damaged: its header names no record it holds.";
    }
    // A binary search in keys out of order misses what it looks for.
    if (const int bad = firstKeyOutOfOrder(file_, 3, K + 1); bad != 0) {
        close();
        return "The index " + name + " is out of order at record " + std::to_string(bad) + ": run lumen check.";
    }
    return "";
}

void IndexFile::close() {
    file_.close();
    last_ = 0;
    runFirst_ = runCount_ = 0;
    run_.clear();
}

bool IndexFile::entry(int position, IndexEntryRead& out) {
    if (!file_.isOpen() || position < 1 || position > last_) return false;
    if (position < runFirst_ || position >= runFirst_ + runCount_) {
        // The run starts a little before the position, so that a walk backward reads runs too.
        const int first = std::max(1, position - kRunRecords / 8);
        const int count = std::min(kRunRecords, last_ - first + 1);
        if (file_.readRecords(first, count, run_) != FileResult::Ok) {
            // A failed read may have spoilt run_, so the run counts as empty and the next call
            // reads again.
            runCount_ = 0;
            return false;
        }
        runFirst_ = first;
        runCount_ = count;
    }
    const int length = file_.recordLength();
    const std::string_view rec = std::string_view(run_).substr(static_cast<std::size_t>((position - runFirst_) * length),
                                                               static_cast<std::size_t>(length));
    auto int16 = [&](int at) { return static_cast<Int>(int16FromBytes(rec.substr(static_cast<std::size_t>(at), 2))); };
    out.pointer1 = int16(0);
    out.pointer2 = int16(2);
    out.pointer3 = int16(4);
    out.key.assign(rec.substr(6, static_cast<std::size_t>(K_ + 1)));
    // The end key still fills out, but the answer is false, so a walk stops there as it does past
    // last_.
    return !endKey(out.key);
}

int IndexFile::find(const Str& key, bool& exact) {
    exact = false;
    // 2 is the position just before the first data record, so a caller that steps on by one comes
    // to record 3.
    if (!file_.isOpen()) return 2;
    // The key is cut to the K + 1 bytes an entry holds, the TEXT floppy byte included.
    const KeyProbe p = probeSortedKeys(file_, 6, K_ + 1, std::string_view(key).substr(0, static_cast<std::size_t>(K_ + 1)), last_);
    exact = p.found && !p.failed;
    return p.position;
}

GroupReader::GroupReader(const SharedBlock& loaded) : config_(loaded), w_(recordWidths(loaded)) {
    // The group is named already: naming its files paints nothing.
    config_.GRLAST = config_.GRABB;
}

int GroupReader::indexFloppyFor(const Str& key) {
    Int floppy = 0, next = 0;
    Str low, high;
    selectIndexFloppy(config_, key, floppy, low, high, next);
    return floppy;
}

// The file is closed before the first check, so an early return leaves no earlier floppy's file
// open in f.
Str GroupReader::openFile(RecordFile& f, const Str& drive, const Str& name, const Str& logical) {
    f.close();
    bool there = false;
    const Str full = store::maintenance::groupFileName(config_, drive, name, there);
    if (!there) return "The file " + full + " is not there.";
    // From the reader's own copy of the file-parameter table: no shared state of the open
    // routine, and no end of the program.
    const int length = parameterRecordLength(config_, logical);
    if (length <= 0) return "The file-parameter table gives " + logical + " no record length.";
    const Drives* drives = platform().drives;
    if (!drives) return "No files can be opened.";
    const ResolvedName where = drives->resolve(full);
    if (where.result != FileResult::Ok) return fileProblem(full, where.result, "opened");
    const RecordOpenOptions o = readOnlyExisting();
    const FileResult r = f.open(where.path, length, o, drives->directory(where.drive));
    if (r == FileResult::IsLink) return linkProblem(full);
    if (r != FileResult::Ok) return fileProblem(full, r, "opened");
    return "";
}

Str GroupReader::openIndex(int n) {
    // Closed before n is checked, so that after a failure the previous floppy's index does not go
    // on answering searches.
    index_.close();
    if (n < 1) return "The index floppy table of " + config_.GRABB + " names no INDEX floppy.";
    bool there = false;
    const Str full = store::maintenance::groupFileName(config_, config_.IXDR, "XRKEYS." + PadZero(n, 3), there);
    if (!there) return "The file " + full + " is not there.";
    const Drives* drives = platform().drives;
    if (!drives) return "No files can be opened.";
    const ResolvedName where = drives->resolve(full);
    if (where.result != FileResult::Ok) return fileProblem(full, where.result, "opened");
    const int length = parameterRecordLength(config_, "XRKEYS.IX1");
    return index_.open(where.path, drives->directory(where.drive), length, w_.K, full);
}

Str GroupReader::openText(int n) {
    auto it = std::find_if(floppies_.begin(), floppies_.end(), [&](const TextFloppy& f) { return f.floppy == n; });
    if (it != floppies_.end()) {
        // splice moves the list node without copying it, so the open files stay where they are and
        // pointers to them stay valid.
        floppies_.splice(floppies_.begin(), floppies_, it);
        current_ = &floppies_.front();
        return "";
    }
    // Cleared before anything can fail: after a failure text() gives null, not the previous
    // floppy's file.
    current_ = nullptr;
    if (n < 1 || n > 255) return "There is no TEXT floppy " + std::to_string(n) + ".";
    // The floppy at the back is the one unused for longest. Its files go with it, so a pointer got
    // earlier from text() or keyExt() must not be kept across calls of openText.
    if (floppies_.size() >= kKeptFloppies) floppies_.pop_back();
    floppies_.emplace_front();
    TextFloppy& f = floppies_.front();
    const Str drive = textFloppyDrive(config_, n);
    Str why = openFile(f.text, drive, "XRTEXT." + PadZero(n, 3), "XRTEXT.DDF");
    if (why.empty()) {
        std::string header(static_cast<std::size_t>(f.text.recordLength()), '\0');
        // The header must name the floppy asked for; a file under the wrong number would give
        // other items for the same ids.
        if (f.text.readBytes(0, header.data(), header.size()) != FileResult::Ok || unpackTextHeader(header).floppy != n)
            why = "The text file of TEXT floppy " + std::to_string(n) + " belongs to another floppy or cannot be read.";
    }
    if (!why.empty()) {
        // A floppy that failed is not kept, so the next request for it tries the disk again.
        floppies_.pop_front();
        return why;
    }
    // No key-extension file: no subject of the floppy is longer than its key.
    (void)openFile(f.ext, drive, "XRKEXT." + PadZero(n, 3), "XRKEXT.DDF");
    f.floppy = n;
    f.records = f.text.count();
    current_ = &f;
    return "";
}

words::Item GroupReader::item(const words::ItemId& id, Int firstAlternate, unsigned parts) {
    if (Str why = openText(id.floppy); !why.empty()) {
        words::Item it;
        it.id = id;
        it.problem = why;
        return it;
    }
    // An empty answer from openText means current_ is set, so text() and current_ need no test
    // here. keyExt() may still be null, when the floppy has no key-extension file.
    return words::readItemParts(*text(), keyExt(), w_, id, firstAlternate, parts, current_->records);
}

}  // namespace lume::read
