/*
 * Turns record bytes into fields and back by layouts computed from three widths, and follows the
 * links that join records into chains. The small helpers at the top check bounds, so the pack and
 * unpack functions can take a short, damaged record without touching bytes outside it. Walks of
 * the text file share walkChain, which tests each link with badLink and remembers the records
 * passed in Visited; readLongText runs its own loop with the same two. Long texts are cut into
 * pieces, given records through the header in record 1, and then written.
 */
#include "lib/record_formats.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <functional>
#include <memory>

#include "lib/lowlevel.h"
#include "platform/files/numbers.h"

namespace lume {
namespace {

// ---- fields over a record's bytes, cut at its end ----

Int intAt(std::string_view rec, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= rec.size()) return 0;
    return int16FromBytes(rec.substr(static_cast<std::size_t>(offset), 2));
}

Int byteAt(std::string_view rec, int offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= rec.size()) return 0;
    return static_cast<Int>(static_cast<unsigned char>(rec[static_cast<std::size_t>(offset)]));
}

Str textAt(std::string_view rec, int offset, int width) {
    if (offset < 0 || width <= 0 || static_cast<std::size_t>(offset) >= rec.size()) return {};
    return Str(rec.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width)));
}

void putIntAt(std::string& rec, int offset, Int v) {
    if (offset < 0) return;
    const auto at = static_cast<std::size_t>(offset);
    if (at + 2 <= rec.size()) {
        putInt16(rec.data() + at, v);
        return;
    }
    // Reached when fewer than two bytes are left. If the field begins on the record's last byte,
    // the low byte is stored and the high byte dropped; the record never grows.
    char bytes[2];
    putInt16(bytes, v);
    if (at < rec.size()) rec[at] = bytes[0];
}

void putByteAt(std::string& rec, int offset, Int v) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= rec.size()) return;
    // Values outside a byte are held at the nearest limit instead of wrapping: 300 is stored as
    // 255, and -1 as 0.
    rec[static_cast<std::size_t>(offset)] = static_cast<char>(static_cast<unsigned char>(std::clamp<int>(v, 0, 255)));
}

// Left-justified, blank-padded or cut to the width, and cut again at the record's end.
void putTextAt(std::string& rec, int offset, int width, std::string_view text) {
    if (offset < 0 || width <= 0 || static_cast<std::size_t>(offset) >= rec.size()) return;
    const auto at = static_cast<std::size_t>(offset);
    // For a field of width 10 at offset 15 of a 20-byte record, room is 5; a text of 3 characters
    // is then followed by 2 blanks.
    const std::size_t room = std::min(static_cast<std::size_t>(width), rec.size() - at);
    const std::size_t given = std::min(room, text.size());
    std::copy_n(text.data(), given, rec.data() + at);
    std::fill_n(rec.data() + at + given, room - given, ' ');
}

Str padded(std::string_view text, int width) {
    Str s(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
    s.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    return s;
}

bool allZero(std::string_view data) {
    return std::all_of(data.begin(), data.end(), [](char c) { return c == '\0'; });
}

// ---- reading records without touching the file's record buffer ----

FileResult readRecord(const RecordFile& file, long long n, std::string& out) {
    return file.readRecords(n, 1, out);
}

// The cap keeps each accepted link within an Int, and also within the bits that Visited sets
// aside.
long long recordsHeld(const RecordFile& file) { return std::min<long long>(file.count(), kMaxRecordNumber); }

// The records of one walk, so that a chain that turns back on itself is noticed. Most chains
// are a few records long: they are kept in a short list, and only a long one takes a bit for
// every record number a file can have (4 KB, which a walk per item would clear each time).
class Visited {
public:
    bool seen(Int n) const {
        if (n <= 0) return false;
        if (bits_) return bits_->test(static_cast<std::size_t>(n));
        return std::find(few_.begin(), few_.begin() + static_cast<std::ptrdiff_t>(count_), n) !=
               few_.begin() + static_cast<std::ptrdiff_t>(count_);
    }
    void mark(Int n) {
        if (n <= 0) return;
        if (!bits_ && count_ < few_.size()) {
            few_[count_++] = n;
            return;
        }
        // The 65th record marked brings the change to bits. The 64 numbers in the list are copied
        // over first, because seen() looks at the bits alone once they exist, and a loop back to
        // an early record would otherwise be missed.
        if (!bits_) {
            bits_ = std::make_unique<std::bitset<kMaxRecordNumber + 1>>();
            for (std::size_t i = 0; i < count_; ++i) bits_->set(static_cast<std::size_t>(few_[i]));
        }
        bits_->set(static_cast<std::size_t>(n));
    }

private:
    std::array<Int, 64> few_{};
    std::size_t count_ = 0;
    std::unique_ptr<std::bitset<kMaxRecordNumber + 1>> bits_;
};

Str num(long long n) { return std::to_string(n); }

// Why a link may not be followed, or "" when it may. `from` is the record holding the link
// (0: the start of the walk, given by the caller).
Str badLink(Int from, Int to, long long held, const Visited& visited) {
    // The usual good link leaves here before any message is built. The tests below repeat the
    // conditions one at a time to find which of them failed.
    if (to > 1 && to <= held && !visited.seen(to)) return {};
    Str who = from == 0 ? Str("the chain starts at") : "record " + num(from) + " links to";
    if (to < 1) return who + " record " + num(to);
    if (to == 1) return who + " the header (record 1)";
    if (to > held) return who + " record " + num(to) + ", past the end of the file (" + num(held) + " records)";
    if (visited.seen(to)) return who + " record " + num(to) + " again (a loop)";
    return {};
}

Str lengthProblem(const RecordFile& file, int needed) {
    if (!file.isOpen()) return "the file is not open";
    // Only records that are too short are refused. Longer ones pass, and the bytes beyond the
    // layout are ignored when reading.
    if (file.recordLength() < needed)
        return "its records are " + num(file.recordLength()) + " bytes, the layout needs " + num(needed);
    return {};
}

}  // namespace

// ---------------------------------------------------------------- widths and lengths

RecordWidths recordWidths(const SharedBlock& b) { return {b.RB15, b.TXTLEN, b.RB16}; }

Str widthsProblem(const RecordWidths& w) {
    if (w.K < 1) return "bad key width " + num(w.K);
    if (w.W < 1) return "bad text width " + num(w.W);
    if (w.X < 2) return "bad key-extension width " + num(w.X);
    // The main index needs no test of its own: its records are K + 7 bytes, one less than those of
    // the pending index tested here. The widths were checked first, so the sums start from
    // positive numbers.
    if (textRecordLength(w) > kMaxRecordLength || keyExtRecordLength(w.X) > kMaxRecordLength ||
        pendingRecordLength(w.K) > kMaxRecordLength)
        return "records over " + num(kMaxRecordLength) + " bytes";
    return {};
}

int indexRecordLength(int K) { return K + 7; }
int pendingRecordLength(int K) { return K + 8; }
int textRecordLength(const RecordWidths& w) { return w.K + w.W + 10; }
int keyExtRecordLength(int X) { return X + 2; }

// ---------------------------------------------------------------- the index

IndexLayout indexLayout(int K) {
    // With K = 30 the key text takes bytes 6 to 35 and the TEXT floppy byte is at 36, so the key
    // field is 31 bytes and the record 37.
    IndexLayout l;
    l.keyText = 6;
    l.textFloppy = 6 + K;
    l.keyLength = K + 1;
    l.length = indexRecordLength(K);
    return l;
}

IndexLayout pendingIndexLayout(int K) {
    // The INDEX floppy byte goes in front of the key text and moves what follows up by one. With K
    // = 30 the text takes bytes 7 to 36, the TEXT floppy byte is at 37, the key field is 32 bytes
    // and the record 38. keyField stays 6, so the INDEX floppy is the first thing compared.
    IndexLayout l;
    l.indexFloppy = 6;
    l.keyText = 7;
    l.textFloppy = 7 + K;
    l.keyLength = K + 2;
    l.length = pendingRecordLength(K);
    return l;
}

IndexEntry unpackIndexEntry(const IndexLayout& l, std::string_view rec) {
    IndexEntry e;
    e.pointer1 = intAt(rec, l.pointer1);
    e.pointer2 = intAt(rec, l.pointer2);
    e.pointer3 = intAt(rec, l.pointer3);
    if (l.indexFloppy >= 0) e.indexFloppy = byteAt(rec, l.indexFloppy);
    // The distance between the two offsets is K in both layouts, which lets one function serve
    // both indexes without being given the width.
    e.keyText = textAt(rec, l.keyText, l.textFloppy - l.keyText);
    e.textFloppy = byteAt(rec, l.textFloppy);
    return e;
}

void packIndexEntry(const IndexLayout& l, const IndexEntry& e, std::string& rec) {
    putIntAt(rec, l.pointer1, e.pointer1);
    putIntAt(rec, l.pointer2, e.pointer2);
    putIntAt(rec, l.pointer3, e.pointer3);
    if (l.indexFloppy >= 0) putByteAt(rec, l.indexFloppy, e.indexFloppy);
    putTextAt(rec, l.keyText, l.textFloppy - l.keyText, e.keyText);
    putByteAt(rec, l.textFloppy, e.textFloppy);
}

Str indexKey(const IndexLayout& l, const IndexEntry& e) {
    // A layout of a key width below 1 (a damaged configuration) has no key field to make.
    if (l.textFloppy - l.keyText < 1 || l.keyLength < 1 || l.keyField < 0 || l.length < l.keyField + l.keyLength || l.length > kMaxRecordLength) return {};
    // A whole record is packed and the key field cut out of it, so a key to search for is laid out
    // by the same code as a key that is stored. The pointers are packed too, but lie before
    // keyField and do not reach the result.
    std::string rec(static_cast<std::size_t>(l.length), ' ');
    packIndexEntry(l, e, rec);
    return rec.substr(static_cast<std::size_t>(l.keyField), static_cast<std::size_t>(l.keyLength));
}

Str highSentinelKey(const IndexLayout& l) {
    return Str(static_cast<std::size_t>(std::max(l.keyLength, 0)), static_cast<char>(kHighKeyByte));
}

bool endsEntries(std::string_view key) {
    if (key.empty()) return true;
    // The cast matters: where char is signed, a byte of 200 would compare as a negative number and
    // the high sentinel would not be recognised.
    auto first = static_cast<unsigned char>(key[0]);
    return first == kHighKeyByte || first == 0;
}

Str subjectKeyText(const Str& subject, int K) {
    Str s(static_cast<std::size_t>(std::max(K, 0)), ' ');
    putSubjectKeyText(s.data(), subject, K);
    return s;
}

void putSubjectKeyText(char* at, std::string_view subject, int K) {
    // The caller must provide K writable bytes at `at`; no terminating zero is added. A K below 0
    // counts as 0 and writes nothing.
    const auto width = static_cast<std::size_t>(std::max(K, 0)), n = std::min(width, subject.size());
    std::memcpy(at, subject.data(), n);
    std::memset(at + n, ' ', width - n);
    UPS(at, width);
}

// The packed bytes are numbers, not letters, so unlike a subject they are not put in capitals.
// Anything after the fifth byte is dropped before padding.
Str referenceKeyText(const Str& packed, int K) { return padded(std::string_view(packed).substr(0, 5), K); }

// ---------------------------------------------------------------- the text file

TextLayout textLayout(const RecordWidths& w) {
    // With K = 30 and W = 70: key at 2, link to the extension file at 32, line number at 34, text
    // at 36, back link at 106, forward link at 108, record length 110.
    TextLayout l;
    l.extLink = w.K + 2;
    l.lineNumber = w.K + 4;
    l.text = w.K + 6;
    l.back = w.K + w.W + 6;
    l.forward = w.K + w.W + 8;
    l.length = textRecordLength(w);
    return l;
}

TextHeader unpackTextHeader(std::string_view rec) {
    TextHeader h;
    h.freeHead = intAt(rec, 0);
    h.nextNew = intAt(rec, 2);
    h.reserved = textAt(rec, kTextHeaderReserved, 1);
    h.floppy = byteAt(rec, kTextHeaderFloppy);
    h.reservedInt = intAt(rec, kTextHeaderReservedInt);
    return h;
}

void packTextHeader(const TextHeader& h, std::string& rec) {
    // Only the first 8 bytes are set. The rest of `rec` keeps what it held, so a header read,
    // changed and packed into the same buffer loses nothing after them.
    putIntAt(rec, 0, h.freeHead);
    putIntAt(rec, 2, h.nextNew);
    putTextAt(rec, kTextHeaderReserved, 1, h.reserved);
    putByteAt(rec, kTextHeaderFloppy, h.floppy);
    putIntAt(rec, kTextHeaderReservedInt, h.reservedInt);
}

TextRecord unpackTextRecord(const RecordWidths& w, std::string_view rec) {
    const TextLayout l = textLayout(w);
    TextRecord r;
    r.status = intAt(rec, l.status);
    r.key = textAt(rec, l.key, w.K);
    r.extLink = intAt(rec, l.extLink);
    r.lineNumber = intAt(rec, l.lineNumber);
    r.text = textAt(rec, l.text, w.W);
    r.back = intAt(rec, l.back);
    r.forward = intAt(rec, l.forward);
    return r;
}

void packTextRecord(const RecordWidths& w, const TextRecord& r, std::string& rec) {
    const TextLayout l = textLayout(w);
    // `rec` must already have the record's length, since packing does not enlarge it; fields that
    // fall beyond its end are cut or left out.
    putIntAt(rec, l.status, r.status);
    putTextAt(rec, l.key, w.K, r.key);
    putIntAt(rec, l.extLink, r.extLink);
    putIntAt(rec, l.lineNumber, r.lineNumber);
    putTextAt(rec, l.text, w.W, r.text);
    putIntAt(rec, l.back, r.back);
    putIntAt(rec, l.forward, r.forward);
}

AlternateSlot alternateSlot(std::string_view text, int K, int slot) {
    // Copies the subject, so the result may outlive `text`; the view that alternateSlotView
    // returns may not.
    const AlternateSlotView v = alternateSlotView(text, K, slot);
    return {Str(v.subject), v.extLink};
}

AlternateSlotView alternateSlotView(std::string_view text, int K, int slot) {
    AlternateSlotView s;
    if (slot < 0 || slot >= kAlternateSlots || K < 0) return s;
    // With K = 30 slot 2 starts at 64 and its link at 94. In a text field of 70 characters, that
    // slot has 6 characters of subject left and its link reads as 0.
    const int at = slot * (K + 2);
    if (K > 0 && static_cast<std::size_t>(at) < text.size()) s.subject = text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(K));
    s.extLink = intAt(text, at + K);
    return s;
}

void putAlternateSlot(Str& text, int K, int slot, const AlternateSlot& value) {
    if (slot < 0 || slot >= kAlternateSlots || K < 0) return;
    // The same arithmetic as in alternateSlotView, so what is stored here is read back from the
    // same place. A slot that runs past the text field loses its tail, the link first.
    const int at = slot * (K + 2);
    putTextAt(text, at, K, value.subject);
    putIntAt(text, at + K, value.extLink);
}

const Str& reservedSubjectText() {
    static const Str text = "Reserved" + Str(47, '.');
    return text;
}

bool isReservedSlot(std::string_view subject) {
    // The match may lie anywhere in the placeholder, so a slot beginning \"Reserv\" and one of six
    // dots both count as empty. So does a subject of no characters, which is found at position 0.
    // Six blanks do not occur in it and count as a subject.
    return reservedSubjectText().find(subject.substr(0, 6)) != Str::npos;
}

int titleWidth(int W) { return W > 4 ? W - 4 : 0; }

// With W = 72 there are 14 slots, and the last 2 characters of the text field belong to none.
int referenceSlots(int W) { return W < 0 ? 0 : W / 5; }

// A slot beyond the text gives an empty string, which isEmptyReference does not take for an empty
// slot, as it wants exactly five blanks. Callers should therefore keep below referenceSlots(W).
Str referenceSlot(std::string_view text, int slot) { return slot < 0 ? Str() : textAt(text, slot * 5, 5); }

bool isEmptyReference(std::string_view slot) { return slot == "     "; }

// ---------------------------------------------------------------- the key-extension file

KeyExtHeader unpackKeyExtHeader(std::string_view rec) { return {intAt(rec, 0), intAt(rec, 2)}; }

void packKeyExtHeader(const KeyExtHeader& h, std::string& rec) {
    putIntAt(rec, 0, h.freeHead);
    putIntAt(rec, 2, h.nextNew);
}

KeyExtRecord unpackKeyExtRecord(const RecordWidths& w, std::string_view rec) {
    return {intAt(rec, 0), textAt(rec, 2, w.X)};
}

void packKeyExtRecord(const RecordWidths& w, const KeyExtRecord& r, std::string& rec) {
    putIntAt(rec, 0, r.next);
    putTextAt(rec, 2, w.X, r.data);
}

// ---------------------------------------------------------------- operations on the files

Allocation allocateRecord(RecordFile& file) {
    Allocation a;
    auto refuse = [&](FileResult r, Str why) {
        a.record = 0;
        a.result = r;
        a.problem = std::move(why);
        return a;
    };
    // Four bytes are enough for the two numbers used here, which lie at the same place in the
    // headers of both kinds of file.
    if (Str why = lengthProblem(file, 4); !why.empty()) return refuse(FileResult::BadRecordLength, why);
    std::string header;
    if (FileResult r = readRecord(file, 1, header); r != FileResult::Ok)
        return refuse(r, "the header could not be read: " + Str(describe(r)));
    const long long held = file.count();
    Int freeHead = intAt(header, 0);
    Int nextNew = intAt(header, 2);
    Int taken = 0;

    if (freeHead != 0) {
        if (freeHead < 2 || freeHead > held)
            return refuse(FileResult::BadRecordNumber, "the free list starts at record " + num(freeHead) +
                                                           ", outside records 2 to " + num(held));
        std::string freeRecord;
        if (FileResult r = readRecord(file, freeHead, freeRecord); r != FileResult::Ok)
            return refuse(r, "free record " + num(freeHead) + " could not be read: " + Str(describe(r)));
        taken = freeHead;
        // If the header names free record 9 and record 9 begins with 4, the caller gets 9 and the
        // header now names 4. That new head is not checked until the next allocation. Record 9
        // itself is unchanged until the caller writes it.
        putIntAt(header, 0, intAt(freeRecord, 0));
    } else {
        // Next new may lie beyond the end: records allocated and not yet written, or a
        // damaged count. Taking it leaves a hole of zero records and loses nothing.
        if (nextNew < 2)
            return refuse(FileResult::BadRecordNumber,
                          "the header names record " + num(nextNew) + " as the next new one");
        // Stopping here keeps nextNew + 1 within an Int. Record 32766 is the last one given out
        // this way; the header then names 32767, and the next call is refused.
        if (nextNew >= kMaxRecordNumber)
            return refuse(FileResult::NoSpace, "the file has reached record " + num(kMaxRecordNumber));
        if (nextNew <= held) {
            std::string existing;
            if (FileResult r = readRecord(file, nextNew, existing); r != FileResult::Ok)
                return refuse(r, "record " + num(nextNew) + " could not be read: " + Str(describe(r)));
            if (!allZero(existing))
                return refuse(FileResult::BadRecordNumber,
                              "record " + num(nextNew) + " holds data but the header calls it new");
        }
        taken = nextNew;
        putIntAt(header, 2, static_cast<Int>(nextNew + 1));
    }
    // The header is the only thing written, and it comes after all the checks. Since it is written
    // before the caller fills the record, a failure in between can waste a record but does not
    // give it out twice.
    if (FileResult r = file.writeRecords(1, header); r != FileResult::Ok)
        return refuse(r, "the header could not be written: " + Str(describe(r)));
    a.record = taken;
    return a;
}

LongText readLongText(RecordFile& ext, const RecordWidths& w, std::string_view first, Int link) {
    LongText out;
    out.text = Str(first);
    // A text with no continuation returns before the file is looked at, so the key-extension file
    // need not even be open for it.
    if (link == 0) return out;
    if (Str why = lengthProblem(ext, keyExtRecordLength(w.X)); !why.empty()) {
        out.problem = "key-extension file: " + why;
        return out;
    }
    const long long held = recordsHeld(ext);
    Visited visited;
    Int from = 0;
    for (Int at = link; at != 0;) {
        if (Str why = badLink(from, at, held, visited); !why.empty()) {
            out.problem = "key-extension file: " + why;
            return out;
        }
        visited.mark(at);
        std::string rec;
        if (FileResult r = readRecord(ext, at, rec); r != FileResult::Ok) {
            out.problem = "key-extension record " + num(at) + " could not be read: " + Str(describe(r));
            return out;
        }
        KeyExtRecord k = unpackKeyExtRecord(w, rec);
        // A record holding only zeros adds no text, yet it is counted and its link is still
        // followed.
        if (!allZero(k.data)) out.text += k.data;
        ++out.records;
        from = at;
        at = k.next;
    }
    return out;
}

std::vector<Str> continuationData(const Str& text, const RecordWidths& w) {
    std::vector<Str> chunks;
    if (w.K < 0 || w.X < 1 || text.size() <= static_cast<std::size_t>(w.K)) return chunks;
    // With K = 30, X = 20 and a text of 65 characters, the pieces start at 30 and 50; the second
    // has 15 characters and 5 blanks.
    for (std::size_t at = static_cast<std::size_t>(w.K); at < text.size(); at += static_cast<std::size_t>(w.X))
        chunks.push_back(padded(std::string_view(text).substr(at), w.X));
    return chunks;
}

ContinuationWrite writeContinuation(RecordFile& ext, const RecordWidths& w, const Str& text) {
    ContinuationWrite out;
    const std::vector<Str> chunks = continuationData(text, w);
    if (chunks.empty()) return out;
    if (Str why = lengthProblem(ext, keyExtRecordLength(w.X)); !why.empty()) {
        out.problem = "key-extension file: " + why;
        return out;
    }
    std::vector<Int> records;
    // All records are allocated before any is written, because each one must hold the number of
    // the one after it. The free list can give numbers in any order, so the next cannot be worked
    // out from the current one.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        Allocation a = allocateRecord(ext);
        if (a.record == 0) {
            out.problem = "key-extension file: " + a.problem;
            return out;
        }
        records.push_back(a.record);
    }
    std::string rec(static_cast<std::size_t>(ext.recordLength()), '\0');
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // The buffer is cleared for each record so that bytes beyond X + 2, in a file with longer
        // records, are written as zeros.
        std::fill(rec.begin(), rec.end(), '\0');
        packKeyExtRecord(w, {i + 1 < records.size() ? records[i + 1] : Int{0}, chunks[i]}, rec);
        if (FileResult r = ext.writeRecords(records[i], rec); r != FileResult::Ok) {
            out.problem = "key-extension record " + num(records[i]) + " could not be written: " + Str(describe(r));
            return out;
        }
    }
    // Set only after the last write has succeeded, so a caller never receives a link to a
    // half-written chain.
    out.link = records.front();
    return out;
}

namespace {

// Follows forward links from `start`, showing each record as read (`take`, which returns
// false to stop the walk at that record) through one buffer for the whole walk. A problem
// ends the walk and is returned.
template <class Take>
Str walkChain(RecordFile& file, const RecordWidths& w, Int start, Take take) {
    if (Str why = lengthProblem(file, textRecordLength(w)); !why.empty()) return "text file: " + why;
    const TextLayout l = textLayout(w);
    const long long held = recordsHeld(file);
    Visited visited;
    std::string rec;
    Int from = 0;
    Int at = start;
    // The test comes after the body, so a start of 0 goes through badLink and is reported as a
    // problem, not taken for an empty chain. Callers for whom 0 means none must test it first, as
    // walkSubjects does.
    do {
        if (Str why = badLink(from, at, held, visited); !why.empty()) return why;
        visited.mark(at);
        if (FileResult r = readRecord(file, at, rec); r != FileResult::Ok)
            return "record " + num(at) + " could not be read: " + Str(describe(r));
        // A stop asked for by `take` is a normal end with no problem. The record's forward link is
        // then neither read nor checked.
        if (!take(at, std::string_view(rec))) return {};
        from = at;
        at = intAt(rec, l.forward);
    } while (at != 0);
    return {};
}

// Follows forward links from `start` until `stop` says a record ends the run (that record is
// not taken and comes back in `stoppedAt`) or the chain ends. A problem ends it too.
template <class Stop>
Str followChain(RecordFile& file, const RecordWidths& w, Int start, Stop stop, std::vector<ChainRecord>& into,
                ChainRecord& stoppedAt) {
    stoppedAt = {};
    return walkChain(file, w, start, [&](Int at, std::string_view rec) {
        ChainRecord c{at, unpackTextRecord(w, rec)};
        // The record is unpacked before `stop` is asked, since the decision rests on its fields;
        // it is then moved to one place or the other, not copied.
        if (stop(c.record)) {
            stoppedAt = std::move(c);
            return false;
        }
        into.push_back(std::move(c));
        return true;
    });
}

}  // namespace

ChainWalk walkTextLines(RecordFile& text, const RecordWidths& w, Int title) {
    ChainWalk out;
    ChainRecord stop;
    out.problem = followChain(text, w, title, [](const TextRecord& r) { return r.status == kAlternates; },
                              out.records, stop);
    return out;
}

Str visitTextLines(RecordFile& text, const RecordWidths& w, Int title, const std::function<bool(std::string_view)>& visit) {
    const TextLayout l = textLayout(w);
    return walkChain(text, w, title, [&](Int, std::string_view rec) {
        if (intAt(rec, l.status) == kAlternates) return false;
        // substr throws when its start lies past the end, so the start is held to the record's
        // size. `visit` answers true to stop while walkChain wants false, hence the negation.
        const auto from = std::min(rec.size(), static_cast<std::size_t>(l.text));
        return !visit(rec.substr(from, static_cast<std::size_t>(std::max(w.W, 0))));
    });
}

Str visitTextRecords(RecordFile& text, const RecordWidths& w, Int title,
                     const std::function<void(Int number, const TextRecord& record)>& visit) {
    const TextLayout l = textLayout(w);
    TextRecord r;
    // Applies the bounds of textAt but assigns into the existing string, which keeps its storage
    // from record to record. The fields are overwritten on the next step, so `visit` must copy
    // what it wants to keep.
    auto field = [](Str& into, std::string_view rec, int offset, int width) {
        if (offset < 0 || width <= 0 || static_cast<std::size_t>(offset) >= rec.size()) into.clear();
        else into.assign(rec.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width)));
    };
    return walkChain(text, w, title, [&](Int at, std::string_view rec) {
        // As unpackTextRecord reads it.
        r.status = intAt(rec, l.status);
        // Tested before the other fields are taken, so the record that ends the run costs no
        // copying and is not shown to `visit`.
        if (r.status == kAlternates) return false;
        field(r.key, rec, l.key, w.K);
        r.extLink = intAt(rec, l.extLink);
        r.lineNumber = intAt(rec, l.lineNumber);
        field(r.text, rec, l.text, w.W);
        r.back = intAt(rec, l.back);
        r.forward = intAt(rec, l.forward);
        visit(at, r);
        return true;
    });
}

SubjectWalk walkSubjects(RecordFile& text, const RecordWidths& w, Int first) {
    SubjectWalk out;
    if (first == 0) return out;
    // One walk over both parts, so that a reference record linking back into the alternate
    // subjects is a loop like any other.
    std::vector<ChainRecord> chain;
    ChainRecord none;
    out.problem = followChain(text, w, first, [](const TextRecord&) { return false; }, chain, none);
    // The chain is split at the first reference record and everything after it counts as
    // references, whatever its status. If there is none, the references stay empty. After a fault,
    // the records read so far are divided in the same way.
    auto firstReference = std::find_if(chain.begin(), chain.end(),
                                       [](const ChainRecord& c) { return c.record.status == kReferences; });
    out.alternates.assign(std::make_move_iterator(chain.begin()), std::make_move_iterator(firstReference));
    out.references.assign(std::make_move_iterator(firstReference), std::make_move_iterator(chain.end()));
    return out;
}

bool linksToKeyExtensions(const RecordFile& text, const RecordWidths& w) {
    const long long held = std::min<long long>(text.count(), kMaxRecordNumber);
    std::string all;
    // The records after the header are read in one go. A file with no more than its header, or one
    // that cannot be read, gives false.
    if (held < 2 || text.readRecords(2, held - 1, all) != FileResult::Ok) return false;
    const auto L = static_cast<std::size_t>(text.recordLength());
    for (std::size_t at = 0; at + L <= all.size(); at += L) {
        const TextRecord r = unpackTextRecord(w, std::string_view(all).substr(at, L));
        if (r.extLink != 0) return true;
        // Only alternate-subject records are searched for slots. In a text line the same bytes are
        // ordinary characters and would read as links that are not there.
        if (r.status == kAlternates)
            for (int slot = 0; slot < kAlternateSlots; ++slot)
                if (alternateSlot(r.text, w.K, slot).extLink != 0) return true;
    }
    return false;
}

}  // namespace lume
