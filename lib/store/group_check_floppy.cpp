#include "lib/store/group_check_floppy.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "lib/text_helpers.h"
#include "platform/files/numbers.h"

namespace lume::store {
namespace {

Str num(long long v) { return std::to_string(v); }

// A record of nothing but zeros (one never written): every byte equal to the first, a zero.
bool allZero(std::string_view r) {
    return r.empty() || (r[0] == '\0' && std::memcmp(r.data(), r.data() + 1, r.size() - 1) == 0);
}

// The records of a file of fixed-length records, changed in place; numbers from 1. A write
// that changes a byte marks the file changed.
class Records {
public:
    Records(std::string& bytes, int length, bool& changed) : bytes_(bytes), length_(length), changed_(changed) {}
    long held() const { return std::min<long>(static_cast<long>(bytes_.size() / static_cast<std::size_t>(length_)), kMaxRecordNumber); }
    std::string_view at(long n) const {
        return std::string_view(bytes_).substr(static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(length_),
                                               static_cast<std::size_t>(length_));
    }
    Int intAt(long n, int offset) const { return int16FromBytes(at(n).substr(static_cast<std::size_t>(offset), 2)); }
    Int first(long n) const { return intAt(n, 0); }
    void setInt(long n, int offset, Int v) {
        char bytes[2];
        putInt16(bytes, v);
        put(n, offset, std::string_view(bytes, 2));
    }
    void setFirst(long n, Int v) { setInt(n, 0, v); }
    void put(long n, std::string_view r) { put(n, 0, r); }
    void put(long n, int offset, std::string_view r) {
        const std::size_t at = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(length_) + static_cast<std::size_t>(offset);
        if (bytes_.compare(at, r.size(), r) == 0) return;
        bytes_.replace(at, r.size(), r);
        changed_ = true;
    }

private:
    std::string& bytes_;
    int length_;
    bool& changed_;
};

// The free list from `head`: the records it holds up to where it leaves records 2..held or
// comes back on itself, and what went wrong there.
struct FreeWalk {
    // The records reached before any fault; they count as free even when the list goes wrong
    // further on.
    std::vector<long> records;
    // Empty when the list ends properly with 0. It has no full stop, as the callers add one.
    Str fault;
};
FreeWalk walkFree(const Records& f, Int head) {
    FreeWalk out;
    // Two more than the records held, so that a record number can be the index directly.
    std::vector<char> seen(static_cast<std::size_t>(f.held()) + 2, 0);
    for (long r = head, steps = 0; r != 0; ++steps) {
        // Record 1 is the header and can never be free. The range is tested before `seen` is
        // indexed, which also keeps out negative links.
        if (r < 2 || r > f.held()) {
            out.fault = "its free list leads to record " + num(r) + ", outside the file";
            break;
        }
        // With head 5, 5 leading to 7 and 7 back to 5, the records are 5 and 7 and the fault names
        // record 5. The step count is a second bound on the loop.
        if (seen[static_cast<std::size_t>(r)] || steps > f.held()) {
            out.fault = "its free list runs in a circle at record " + num(r);
            break;
        }
        seen[static_cast<std::size_t>(r)] = 1;
        out.records.push_back(r);
        r = f.first(r);
    }
    return out;
}

// The next new record a header should hold: past every record that holds anything.
Int nextNewFor(const Records& f, Int old) {
    long last = 1;
    // Searched from the end, so the first record that is not all zero is the last one written. If
    // there is none, `last` stays at the header and the answer is 2.
    for (long r = f.held(); r >= 2; --r)
        if (!allZero(f.at(r))) {
            last = r;
            break;
        }
    const long needed = last + 1;
    // An old value is kept when it skips no written record and lies at most one past the end. In a
    // file of 10 records with 7 the last written, 8 to 11 are kept, while 6 or 12 becomes 8.
    if (old >= needed && old <= f.held() + 1) return old;
    return static_cast<Int>(std::min<long>(needed, kMaxRecordNumber - 1));
}

// Chains a free list anew, lowest first; returns its head.
Int chainFree(Records& f, std::vector<long> records) {
    std::sort(records.begin(), records.end());
    Int head = 0;
    // Goes from the highest record down, so each gets the number of the next higher one. For 9, 4
    // and 6: 9 gets 0, 6 gets 9, 4 gets 6, and the head is 4. An empty list gives 0.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        f.setFirst(*it, head);
        head = static_cast<Int>(*it);
    }
    return head;
}

// The parts of a chain in the order they must come. phaseAfter() compares these values, so their
// order may not change. kTitle is the starting state and no later record returns to it.
enum Phase { kTitle, kLines, kAlternatePart, kReferencePart };

// The part of the chain a record of `status` begins or continues after `phase`; -1 when it
// cannot stand there.
int phaseAfter(int phase, Int status) {
    // Lines may follow the title or other lines, but not alternates or references.
    if (status >= kTextLine) return phase <= kLines ? kLines : -1;
    if (status == kAlternates) return phase <= kAlternatePart ? kAlternatePart : -1;
    // References need an alternates record somewhere before them, and once they have begun no
    // alternates may follow.
    if (status == kReferences) return phase >= kAlternatePart ? kReferencePart : -1;
    return -1;
}

// The link fields of a text record, read once from its bytes; the key and text are read from
// the bytes where they are wanted.
struct Links {
    Int status = 0, extLink = 0, back = 0, forward = 0;
};

class Scan {
public:
    explicit Scan(TextFloppyInput& in)
        : in_(in),
          layout_(textLayout(in_.w)),
          text_(in_.text, in_.textLength, out_.textChanged),
          ext_(in_.ext, in_.extLength, out_.extChanged) {}

    TextFloppyScan go() {
        out_.floppy = in_.floppy;
        out_.textName = in_.textName;
        out_.extName = in_.extName;
        out_.extThere = in_.extThere;
        out_.keyLength = in_.w.K + 1;
        const auto TL = static_cast<std::size_t>(in_.textLength), XL = static_cast<std::size_t>(in_.extLength);
        if (in_.text.size() % TL != 0) problem(in_.textName, 0, "the file ends in part of a record: it was cut off.");
        if (in_.extThere && in_.ext.size() % XL != 0) problem(in_.extName, 0, "the file ends in part of a record: it was cut off.");
        // The files as read are mended where they lie: whole records only.
        wholeRecords(in_.text, TL, out_.textChanged);
        wholeRecords(in_.ext, XL, out_.extChanged);
        if (in_.text.size() < TL) {
            problem(in_.textName, 1, "the file holds no header.");
            in_.text.assign(TL, '\0');
            out_.textChanged = true;
        }
        if (in_.ext.size() < XL) {
            if (in_.extThere) problem(in_.extName, 1, "the file holds no header.");
            in_.ext.assign(XL, '\0');
            out_.extChanged = true;
        }
        held_ = text_.held();
        out_.records = held_ - 1;
        readText();
        walkChains();
        orphans();
        mendContinuations();
        unreachedContinuations();
        headers();
        // Only what the repair is to write is kept.
        if (out_.textChanged) out_.fixedText = std::move(in_.text);
        if (out_.extChanged) out_.fixedExt = std::move(in_.ext);
        return std::move(out_);
    }

private:
    static void wholeRecords(std::string& bytes, std::size_t length, bool& changed) {
        if (bytes.size() % length == 0) return;
        bytes.resize(bytes.size() / length * length);
        changed = true;
    }

    void problem(const Str& file, long record, const Str& what) { out_.problems.push_back({file, record, what}); }

    Links& links(long n) { return recs_[static_cast<std::size_t>(n)]; }
    const Links& links(long n) const { return recs_[static_cast<std::size_t>(n)]; }
    std::string_view keyOf(long n) const { return text_.at(n).substr(static_cast<std::size_t>(layout_.key), static_cast<std::size_t>(in_.w.K)); }
    std::string_view fieldOf(long n) const { return text_.at(n).substr(static_cast<std::size_t>(layout_.text), static_cast<std::size_t>(in_.w.W)); }
    Str textOf(long n) const { return Str(fieldOf(n)); }
    void setBack(long n, Int v) { text_.setInt(n, layout_.back, v), links(n).back = v; }
    void setForward(long n, Int v) { text_.setInt(n, layout_.forward, v), links(n).forward = v; }
    void setExtLink(long n, Int v) { text_.setInt(n, layout_.extLink, v), links(n).extLink = v; }
    // The text field, blank-padded or cut to W.
    void setText(long n, Str t) {
        t.resize(static_cast<std::size_t>(in_.w.W), ' ');
        text_.put(n, layout_.text, t);
    }

    bool inRange(long r) const { return r >= 2 && r <= held_; }
    // In use: neither free nor empty (as read) and not marked deleted (a salvaged chain is
    // marked so as the walks go on).
    bool inUse(long r) const { return inRange(r) && usedAtStart_[static_cast<std::size_t>(r)] && recs_[static_cast<std::size_t>(r)].status != kDeletedRecord; }

    // Every record's links, whether it is empty, and whether it is in use as read (the free
    // list is followed first).
    void readText() {
        const auto slots = static_cast<std::size_t>(held_) + 2;
        recs_.assign(slots, {});
        free_.assign(slots, 0);
        empty_.assign(slots, 0);
        owner_.assign(slots, 0);
        usedAtStart_.assign(slots, 0);
        backAtStart_.assign(slots, 0);
        header_ = unpackTextHeader(text_.at(1));
        if (header_.floppy != in_.floppy) {
            problem(in_.textName, 1, "its header names TEXT floppy " + num(header_.floppy) + ".");
            header_.floppy = static_cast<Int>(in_.floppy);
        }
        FreeWalk fw = walkFree(text_, header_.freeHead);
        for (long r : fw.records) free_[static_cast<std::size_t>(r)] = 1;
        freeList_ = fw.records;
        if (!fw.fault.empty()) {
            problem(in_.textName, 1, fw.fault + ".");
            freeFault_ = true;
        }
        // Every record is whole and its fields lie within it (the record length is the one the
        // widths make).
        const auto L = static_cast<std::size_t>(in_.textLength);
        const auto int16At = [](const char* p) { return int16FromBytes(std::string_view(p, 2)); };
        for (long r = 2; r <= held_; ++r) {
            const auto i = static_cast<std::size_t>(r);
            Links& l = recs_[i];
            const char* p = in_.text.data() + static_cast<std::size_t>(r - 1) * L;
            l.status = int16At(p + layout_.status);
            l.extLink = int16At(p + layout_.extLink);
            l.back = int16At(p + layout_.back);
            l.forward = int16At(p + layout_.forward);
            empty_[i] = allZero(std::string_view(p, L)) ? 1 : 0;
            usedAtStart_[i] = !free_[i] && !empty_[i] && l.status != kDeletedRecord ? 1 : 0;
            backAtStart_[i] = l.back;
        }
    }

    // Walks every chain from its title: a record in use, of title status, that no other
    // record in use leads to (or that the index names).
    void walkChains() {
        const auto slots = static_cast<std::size_t>(held_) + 2;
        std::vector<char> target(slots, 0), head(slots, 0);
        chainRecords_.reserve(slots);
        for (long r = 2; r <= held_; ++r)
            if (usedAtStart_[static_cast<std::size_t>(r)] && inUse(links(r).forward)) target[static_cast<std::size_t>(links(r).forward)] = 1;
        for (Int t : in_.titlesNamed)
            if (inUse(t) && links(t).status >= kTextLine) head[static_cast<std::size_t>(t)] = 1;
        // A record that heads a chain as read (a walk changes the status of no record it
        // does not walk).
        for (long h = 2; h <= held_; ++h) {
            const auto i = static_cast<std::size_t>(h);
            if (!owner_[i] && (head[i] || (usedAtStart_[i] && recs_[i].status >= kTextLine && !target[i]))) walk(h);
        }
    }

    // The records in use (when the walk began) whose back link names each record, in record
    // order; made the first time a forward link leads nowhere.
    void backLinks() {
        if (!backFrom_.empty()) return;
        backFrom_.assign(static_cast<std::size_t>(held_) + 3, 0);
        for (long r = 2; r <= held_; ++r) {
            const Int b = backAtStart_[static_cast<std::size_t>(r)];
            if (usedAtStart_[static_cast<std::size_t>(r)] && b >= 0 && b <= held_) ++backFrom_[static_cast<std::size_t>(b) + 1];
        }
        for (std::size_t i = 1; i < backFrom_.size(); ++i) backFrom_[i] += backFrom_[i - 1];
        backBy_.assign(static_cast<std::size_t>(backFrom_.back()), 0);
        std::vector<std::uint32_t> fill(backFrom_.begin(), backFrom_.end() - 1);
        for (long r = 2; r <= held_; ++r) {
            const Int b = backAtStart_[static_cast<std::size_t>(r)];
            if (usedAtStart_[static_cast<std::size_t>(r)] && b >= 0 && b <= held_) backBy_[fill[static_cast<std::size_t>(b)]++] = static_cast<Int>(r);
        }
    }

    // The record that follows `cur` by its back link when its forward link leads nowhere.
    long byBackLink(long cur, int phase) {
        backLinks();
        long found = 0;
        for (std::uint32_t k = backFrom_[static_cast<std::size_t>(cur)]; k < backFrom_[static_cast<std::size_t>(cur) + 1]; ++k) {
            const long s = backBy_[k];
            if (s == cur || owner_[static_cast<std::size_t>(s)] || phaseAfter(phase, links(s).status) < 0) continue;
            if (found) return 0;  // two candidates: no way to tell
            found = s;
        }
        return found;
    }

    // Why the forward link to `next` cannot be followed (its status out of order when nothing
    // else is wrong).
    Str wrongForward(long next) const {
        if (!inRange(next)) return "its forward link names record " + num(next) + ", outside the file";
        if (free_[static_cast<std::size_t>(next)]) return "its forward link leads to record " + num(next) + " of the free list";
        if (!inUse(next)) return "its forward link leads to record " + num(next) + ", which is not in use";
        if (owner_[static_cast<std::size_t>(next)]) return "its forward link leads back to record " + num(next) + ", already walked";
        return "its forward link leads to record " + num(next) + " of status " + num(links(next).status) + " out of order";
    }

    void walk(long head) {
        // The chain goes straight into chainRecords_, and out again when it is salvaged.
        const std::size_t first = chainRecords_.size();
        chainRecords_.push_back(static_cast<Int>(head));
        owner_[static_cast<std::size_t>(head)] = 1;
        int phase = kTitle;
        Str broken;
        if (links(head).back != 0) {
            problem(in_.textName, head, "the title record's back link names record " + num(links(head).back) + ", not 0.");
            setBack(head, 0);
        }
        for (long cur = head, steps = 0;; ++steps) {
            const long next = links(cur).forward;
            if (next == 0) break;
            long go = next;
            if (steps > held_ || !inUse(next) || owner_[static_cast<std::size_t>(next)] || phaseAfter(phase, links(next).status) < 0) {
                const Str why = steps > held_ ? Str("the chain is longer than the file") : wrongForward(next);
                go = byBackLink(cur, phase);
                if (go == 0) {
                    problem(in_.textName, cur, why + "; the item cannot be read to its end.");
                    broken = why;
                    break;
                }
                problem(in_.textName, cur, why + "; record " + num(go) + " follows it by its back link.");
                setForward(cur, static_cast<Int>(go));
            }
            if (links(go).back != cur) {
                problem(in_.textName, go, "its back link names record " + num(links(go).back) + ", not " + num(cur) + ".");
                setBack(go, static_cast<Int>(cur));
            }
            phase = phaseAfter(phase, links(go).status);
            owner_[static_cast<std::size_t>(go)] = 1;
            chainRecords_.push_back(static_cast<Int>(go));
            cur = go;
        }
        if (broken.empty() && phase < kAlternatePart) {
            broken = "the chain ends before its alternate subjects";
            problem(in_.textName, chainRecords_.back(), "the item's chain ends before its alternate subjects.");
        }
        if (!broken.empty()) {
            salvage(std::span<const Int>(chainRecords_).subspan(first), broken);
            chainRecords_.resize(first);
            return;
        }
        ScannedItem item;
        item.title = static_cast<Int>(head);
        const std::string_view title = fieldOf(head);
        std::size_t kept = title.size();
        while (kept > 0 && title[kept - 1] == ' ') --kept;
        item.titleAt = static_cast<std::uint32_t>(out_.titles.size());
        item.titleLength = static_cast<std::uint32_t>(kept);
        out_.titles.append(title.substr(0, kept));
        for (std::size_t i = first; i < chainRecords_.size(); ++i)
            if (links(chainRecords_[i]).status == kAlternates) {
                item.firstAlternate = chainRecords_[i];
                break;
            }
        chains_.push_back({std::move(item), first, chainRecords_.size() - first});
    }

    // Kept for the salvage file, marked deleted so that nothing leads to them any more.
    void salvage(std::span<const Int> chain, const Str& why) {
        SalvagedItem s;
        s.floppy = in_.floppy;
        s.first = static_cast<Int>(chain.front());
        s.subject = TrimRight(Str(keyOf(chain.front())));
        s.why = why;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const Int status = links(chain[i]).status;
            if (i == 0 && status >= kTextLine)
                s.title = TrimRight(textOf(chain[i]));
            else if (status >= kTextLine)
                s.lines.push_back(TrimRight(textOf(chain[i])));
            else if (status == kAlternates)
                for (int k = 0; k < kAlternateSlots; ++k) {
                    const Str a = TrimRight(alternateSlot(textOf(chain[i]), in_.w.K, k).subject);
                    if (!a.empty() && !isReservedSlot(a)) s.lines.push_back("Subject: " + a);
                }
        }
        // Their continuations stay with them, as those of any record marked deleted.
        for (long r : chain) {
            salvagedExt_.push_back(links(r).extLink);
            if (links(r).status == kAlternates) {
                const Str t = textOf(r);
                for (int k = 0; k < kAlternateSlots; ++k) salvagedExt_.push_back(alternateSlot(t, in_.w.K, k).extLink);
            }
        }
        for (long r : chain) text_.setFirst(r, kDeletedRecord), links(r).status = kDeletedRecord;
        out_.salvaged.push_back(std::move(s));
    }

    void orphans() {
        std::vector<Int> rest;
        for (long r = 2; r <= held_; ++r)
            if (inUse(r) && !owner_[static_cast<std::size_t>(r)]) rest.push_back(static_cast<Int>(r));
        if (rest.empty()) return;
        for (long r : rest) {
            problem(in_.textName, r, "the record is in use but belongs to no item.");
            owner_[static_cast<std::size_t>(r)] = 1;
        }
        salvage(rest, "records in use that belong to no item");
        out_.salvaged.back().title = "(records belonging to no item)";
    }

    // ---------------------------------------------------------------- key extensions

    void mendContinuations() {
        const long extHeld = ext_.held();
        extUsed_.assign(static_cast<std::size_t>(extHeld) + 2, 0);
        extFree_.assign(static_cast<std::size_t>(extHeld) + 2, 0);
        extHeader_ = unpackKeyExtHeader(ext_.at(1));
        FreeWalk fw = walkFree(ext_, extHeader_.freeHead);
        for (long r : fw.records) extFree_[static_cast<std::size_t>(r)] = 1;
        extFreeList_ = fw.records;
        if (!fw.fault.empty()) {
            problem(in_.extName, 1, fw.fault + ".");
            extFreeFault_ = true;
        }
        const int K = in_.w.K;
        const int referencesPerRecord = referenceSlots(in_.w.W);
        out_.items.reserve(chains_.size());
        for (auto& [item, first, count] : chains_) {
            const std::span<const Int> chain(chainRecords_.data() + first, count);
            item.firstKey = static_cast<std::uint32_t>(keysMade_);
            const Int titleLink = links(item.title).extLink;
            const Int main = follow(titleLink, item.title);
            if (main != titleLink)
                for (long r : chain) setExtLink(r, main);
            addSubjectKey(keyOf(item.title), main);
            for (long r : chain) {
                const Int status = links(r).status;
                if (status == kAlternates) {
                    for (int s = 0; s < kAlternateSlots; ++s) {
                        const AlternateSlotView slot = alternateSlotView(fieldOf(r), K, s);
                        if (slot.subject.find_first_not_of(' ') == std::string_view::npos || isReservedSlot(slot.subject)) continue;
                        const Int link = follow(slot.extLink, r);
                        if (link != slot.extLink) {
                            Str text = textOf(r);
                            putAlternateSlot(text, K, s, {Str(slot.subject), link});
                            setText(r, text);
                        }
                        // (The subject's bytes stay where they are when its link is mended.)
                        addSubjectKey(slot.subject, link);
                    }
                } else if (status == kReferences) {
                    // A reference's key is its 5 bytes, blank-padded (referenceKeyText).
                    const std::string_view text = fieldOf(r);
                    for (int s = 0; s < referencesPerRecord && static_cast<std::size_t>(s) * 5 < text.size(); ++s) {
                        const std::string_view ref = text.substr(static_cast<std::size_t>(s) * 5, 5);
                        // (An empty slot is blanks, below 128 as well.)
                        if (ref.size() < 5 || static_cast<unsigned char>(ref[0]) < 128) continue;
                        addKey(ref, 0);
                    }
                }
            }
            item.keyCount = static_cast<std::uint32_t>(keysMade_) - item.firstKey;
            out_.items.push_back(std::move(item));
        }
        out_.keyExtension.resize(keysMade_);
        out_.keyExtension.shrink_to_fit();
        out_.keyBytes.resize(keysMade_ * static_cast<std::size_t>(in_.w.K + 1));
        out_.keyBytes.shrink_to_fit();
    }

    // A continuation from `link`, cut where it leaves the file, meets the free list or a record
    // another subject uses, or comes back on itself. The link to keep (0 when even the first
    // record cannot be used).
    Int follow(Int link, long textRecord) {
        if (link == 0) return 0;
        const long extHeld = ext_.held();
        long previous = 0;
        // `previous` stays 0 while the link in question is the one in the text record; after that
        // it is the key-extension record that holds the link.
        for (long e = link, steps = 0; e != 0; ++steps) {
            Str why;
            if (!in_.extThere)
                why = "names key-extension record " + num(e) + ", but the key-extension file is missing";
            else if (e < 2 || e > extHeld)
                why = "leads to key-extension record " + num(e) + ", outside the file";
            else if (extFree_[static_cast<std::size_t>(e)])
                why = "leads to key-extension record " + num(e) + " of the free list";
            else if (extUsed_[static_cast<std::size_t>(e)] || steps > extHeld)
                why = "comes back to key-extension record " + num(e);
            if (!why.empty()) {
                // Names the record that holds the bad link, not the one it leads to, because that
                // is where the mending is done.
                problem(previous ? in_.extName : in_.textName, previous ? previous : textRecord,
                        "the rest of a subject " + why + "; the subject is cut there.");
                if (previous == 0) return 0;
                // If 5 leads to 8 and 8 to 40 in a file of 30 records, record 8 gets link 0 and 5
                // is returned: the subject keeps two parts.
                ext_.setFirst(previous, 0);
                break;
            }
            // Marked as soon as it is accepted, so a circle within one subject is caught by the
            // same test as a record shared by two.
            extUsed_[static_cast<std::size_t>(e)] = 1;
            previous = e;
            e = ext_.first(e);
        }
        return link;
    }

    // Key-extension records in use that no subject reaches. Reached are the continuations of
    // the whole items (followed and mended above) and, read as they stand, those of records
    // that stay marked deleted (a deleted item's until the index maintenance gives them back,
    // a salvaged one's) and those an index entry names (a deleted entry keeps the continuation
    // of a subject a Modify replaced until the maintenance gives it back). What nothing reaches
    // is named; it goes back to the free list in the repair, and so does what only an entry
    // reaches, since the index the repair makes holds no entry but the items' own.
    void unreachedContinuations() {
        if (!in_.extThere) return;
        const long extHeld = ext_.held();
        std::vector<char> byRecords(static_cast<std::size_t>(extHeld) + 2, 0), byEntries(byRecords);
        auto mark = [&](long head, std::vector<char>& into) {
            for (long e = head, steps = 0; e >= 2 && e <= extHeld && steps <= extHeld; e = ext_.first(e), ++steps) {
                if (extFree_[static_cast<std::size_t>(e)] || into[static_cast<std::size_t>(e)]) return;
                into[static_cast<std::size_t>(e)] = 1;
            }
        };
        for (long r = 2; r <= held_; ++r) {
            const auto i = static_cast<std::size_t>(r);
            if (!free_[i] && !empty_[i] && recs_[i].status == kDeletedRecord) mark(recs_[i].extLink, byRecords);
        }
        for (Int head : salvagedExt_) mark(head, byRecords);
        for (Int head : in_.extNamed) mark(head, byEntries);
        std::vector<long> unreached;
        for (long e = 2; e <= extHeld; ++e) {
            const auto i = static_cast<std::size_t>(e);
            if (extFree_[i] || extUsed_[i] || byRecords[i] || allZero(ext_.at(e))) continue;
            if (!byEntries[i]) unreached.push_back(e);
            extGiveBack_.push_back(e);
        }
        if (unreached.size() == 1) problem(in_.extName, unreached.front(), "the record is in use, but no subject reaches it.");
        else if (!unreached.empty()) problem(in_.extName, 0, recordList(unreached) + " are in use, but no subject reaches them.");
    }

    // "records 5, 6 and 9", the first ten of a longer list and how many more.
    static Str recordList(const std::vector<long>& records) {
        constexpr std::size_t kShown = 10;
        const std::size_t shown = std::min(records.size(), kShown);
        Str out = "records";
        for (std::size_t i = 0; i < shown; ++i) {
            const bool last = i + 1 == shown && shown == records.size();
            out += (i == 0 ? " " : last ? " and " : ", ") + num(records[i]);
        }
        if (shown < records.size()) out += " and " + num(static_cast<long long>(records.size() - shown)) + " more";
        return out;
    }

    // The key as an index record of this floppy holds it: K characters, blank-padded or cut,
    // and the floppy's number.
    void addKey(std::string_view keyText, Int ext) {
        const auto K = static_cast<std::size_t>(in_.w.K), n = std::min(K, keyText.size());
        char* at = newKey(ext);
        std::memcpy(at, keyText.data(), n);
        std::memset(at + n, ' ', K - n);
    }
    void addSubjectKey(std::string_view subject, Int ext) { putSubjectKeyText(newKey(ext), subject, in_.w.K); }
    // The place of a new key's K characters, the floppy's number after them.
    char* newKey(Int ext) {
        const auto K = static_cast<std::size_t>(in_.w.K);
        // Both grow in steps and are cut to the keys made once they are all made.
        if (keysMade_ == out_.keyExtension.size()) {
            out_.keyExtension.resize(std::max<std::size_t>(2 * keysMade_, 256));
            out_.keyBytes.resize(out_.keyExtension.size() * (K + 1));
        }
        out_.keyExtension[keysMade_] = ext;
        char* at = &out_.keyBytes[keysMade_ * (K + 1)];
        ++keysMade_;
        at[K] = static_cast<char>(static_cast<unsigned char>(std::clamp(in_.floppy, 0, 255)));
        return at;
    }

    // ---------------------------------------------------------------- headers and free lists

    void headers() {
        // Free records that a chain uses now (the list ran into one) leave the list.
        std::vector<long> stillFree;
        for (long r : freeList_)
            if (!owner_[static_cast<std::size_t>(r)]) stillFree.push_back(r);
        if (freeFault_ || stillFree.size() != freeList_.size()) header_.freeHead = chainFree(text_, stillFree);
        out_.freeRecords = static_cast<long>(stillFree.size());
        const Int next = nextNewFor(text_, header_.nextNew);
        if (next != header_.nextNew)
            problem(in_.textName, 1, "its header gives record " + num(header_.nextNew) + " as the next new one; it should be " + num(next) + ".");
        header_.nextNew = next;
        std::string h(text_.at(1));
        packTextHeader(header_, h);
        text_.put(1, h);

        if (!in_.extThere) {
            out_.extChanged = false;
            return;
        }
        std::vector<long> extStillFree;
        for (long r : extFreeList_)
            if (!extUsed_[static_cast<std::size_t>(r)]) extStillFree.push_back(r);
        const bool rechain = extFreeFault_ || extStillFree.size() != extFreeList_.size() || !extGiveBack_.empty();
        extStillFree.insert(extStillFree.end(), extGiveBack_.begin(), extGiveBack_.end());
        if (rechain) extHeader_.freeHead = chainFree(ext_, extStillFree);
        out_.extFreed = static_cast<long>(extGiveBack_.size());
        const Int extNext = nextNewFor(ext_, extHeader_.nextNew);
        if (extNext != extHeader_.nextNew)
            problem(in_.extName, 1, "its header gives record " + num(extHeader_.nextNew) + " as the next new one; it should be " + num(extNext) + ".");
        extHeader_.nextNew = extNext;
        std::string eh(ext_.at(1));
        packKeyExtHeader(extHeader_, eh);
        ext_.put(1, eh);
    }

    // A whole item's chain: records first .. first + count - 1 of chainRecords_.
    struct Chain {
        ScannedItem item;
        std::size_t first = 0, count = 0;
    };

    TextFloppyInput& in_;
    TextFloppyScan out_;
    TextLayout layout_;
    Records text_, ext_;
    long held_ = 0;
    TextHeader header_;
    KeyExtHeader extHeader_;
    std::vector<Links> recs_;
    std::vector<char> free_, empty_, owner_, extUsed_, extFree_;
    std::vector<long> freeList_, extFreeList_;
    std::vector<long> extGiveBack_;  // key-extension records in use that the repair frees
    std::vector<Int> salvagedExt_;   // the continuations the salvaged records name
    bool freeFault_ = false, extFreeFault_ = false;
    std::vector<char> usedAtStart_;  // in use when the walk began
    std::vector<Int> backAtStart_;   // the back links as read
    std::vector<std::uint32_t> backFrom_;  // backBy_[backFrom_[n] .. backFrom_[n + 1]): back links naming n
    std::vector<Int> backBy_;
    std::vector<Chain> chains_;
    std::size_t keysMade_ = 0;  // the keys of out_.keyBytes and keyExtension made
    std::vector<Int> chainRecords_;
};

}  // namespace

Str problemLine(const GroupProblem& p) {
    Str out = p.file;
    // Gives "XRTEXT.001, record 12: ..." with both parts, "Record 12: ..." without a file, and
    // "XRTEXT.001: ..." when the record is 0.
    if (p.record > 0) out += (out.empty() ? "Record " : ", record ") + num(p.record);
    if (!out.empty()) out += ": ";
    return out + p.what;
}

TextFloppyScan scanTextFloppy(TextFloppyInput& in) {
    Scan s(in);
    return s.go();
}

void appendItemKeys(const TextFloppyScan& f, int K, int indexLength, std::vector<maintenance::PendingEntry>& into) {
    const IndexLayout layout = indexLayout(K);
    const auto length = static_cast<std::size_t>(std::max(indexLength, layout.length));
    for (const ScannedItem& it : f.items)
        for (std::uint32_t k = it.firstKey; k < it.firstKey + it.keyCount; ++k) {
            std::string record(length, '\0');
            putInt16(&record[static_cast<std::size_t>(layout.pointer1)], it.title);
            putInt16(&record[static_cast<std::size_t>(layout.pointer2)], it.firstAlternate);
            putInt16(&record[static_cast<std::size_t>(layout.pointer3)], f.keyExtension[k]);
            record.replace(static_cast<std::size_t>(layout.keyField), static_cast<std::size_t>(layout.keyLength), f.key(k));
            maintenance::PendingEntry p;
            p.entry = maintenance::keyedEntry(layout, std::move(record));
            into.push_back(std::move(p));
        }
}

}  // namespace lume::store
