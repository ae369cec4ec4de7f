#include "lib/store/group_check_floppy.h"

#include <algorithm>
#include <map>

#include "lib/text_helpers.h"
#include "platform/files/numbers.h"

namespace lume::store {
namespace {

Str num(long long v) { return std::to_string(v); }

bool allZero(std::string_view r) {
    return std::all_of(r.begin(), r.end(), [](char c) { return c == '\0'; });
}

// The records of a file of fixed-length records, changed in place; numbers from 1.
class Records {
public:
    Records(std::string& bytes, int length) : bytes_(bytes), length_(length) {}
    long held() const { return std::min<long>(static_cast<long>(bytes_.size() / static_cast<std::size_t>(length_)), kMaxRecordNumber); }
    std::string_view at(long n) const {
        return std::string_view(bytes_).substr(static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(length_),
                                               static_cast<std::size_t>(length_));
    }
    Int first(long n) const { return int16FromBytes(at(n).substr(0, 2)); }
    void setFirst(long n, Int v) { bytes_.replace(static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(length_), 2, int16ToBytes(v)); }
    void put(long n, std::string_view r) {
        bytes_.replace(static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(length_), r.size(), r);
    }

private:
    std::string& bytes_;
    int length_;
};

// The free list from `head`: the records it holds up to where it leaves records 2..held or
// comes back on itself, and what went wrong there.
struct FreeWalk {
    std::vector<long> records;
    Str fault;
};
FreeWalk walkFree(const Records& f, Int head) {
    FreeWalk out;
    std::vector<char> seen(static_cast<std::size_t>(f.held()) + 2, 0);
    for (long r = head, steps = 0; r != 0; ++steps) {
        if (r < 2 || r > f.held()) {
            out.fault = "its free list leads to record " + num(r) + ", outside the file";
            break;
        }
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
    for (long r = f.held(); r >= 2; --r)
        if (!allZero(f.at(r))) {
            last = r;
            break;
        }
    const long needed = last + 1;
    if (old >= needed && old <= f.held() + 1) return old;
    return static_cast<Int>(std::min<long>(needed, kMaxRecordNumber - 1));
}

// Chains a free list anew, lowest first; returns its head.
Int chainFree(Records& f, std::vector<long> records) {
    std::sort(records.begin(), records.end());
    Int head = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        f.setFirst(*it, head);
        head = static_cast<Int>(*it);
    }
    return head;
}

enum Phase { kTitle, kLines, kAlternatePart, kReferencePart };

// The part of the chain a record of `status` begins or continues after `phase`; -1 when it
// cannot stand there.
int phaseAfter(int phase, Int status) {
    if (status >= kTextLine) return phase <= kLines ? kLines : -1;
    if (status == kAlternates) return phase <= kAlternatePart ? kAlternatePart : -1;
    if (status == kReferences) return phase >= kAlternatePart ? kReferencePart : -1;
    return -1;
}

class Scan {
public:
    explicit Scan(TextFloppyInput in) : in_(std::move(in)), text_(out_.fixedText, in_.textLength), ext_(out_.fixedExt, in_.extLength) {}

    TextFloppyScan go() {
        out_.floppy = in_.floppy;
        out_.textName = in_.textName;
        out_.extName = in_.extName;
        out_.extThere = in_.extThere;
        out_.text = in_.text;
        out_.ext = in_.ext;
        const auto TL = static_cast<std::size_t>(in_.textLength), XL = static_cast<std::size_t>(in_.extLength);
        out_.fixedText = in_.text.substr(0, in_.text.size() / TL * TL);
        out_.fixedExt = in_.ext.substr(0, in_.ext.size() / XL * XL);
        if (in_.text.size() % TL != 0) problem(in_.textName, 0, "the file ends in part of a record: it was cut off.");
        if (in_.extThere && in_.ext.size() % XL != 0) problem(in_.extName, 0, "the file ends in part of a record: it was cut off.");
        if (out_.fixedText.size() < TL) {
            problem(in_.textName, 1, "the file holds no header.");
            out_.fixedText.assign(TL, '\0');
        }
        if (out_.fixedExt.size() < XL) {
            if (in_.extThere) problem(in_.extName, 1, "the file holds no header.");
            out_.fixedExt.assign(XL, '\0');
        }
        held_ = text_.held();
        out_.records = held_ - 1;
        readText();
        walkChains();
        orphans();
        mendContinuations();
        unreachedContinuations();
        headers();
        return std::move(out_);
    }

private:
    void problem(const Str& file, long record, const Str& what) { out_.problems.push_back({file, record, what}); }

    TextRecord rec(long n) const { return unpackTextRecord(in_.w, text_.at(n)); }
    void put(long n, const TextRecord& r) {
        std::string bytes(text_.at(n));
        packTextRecord(in_.w, r, bytes);
        text_.put(n, bytes);
        recs_[static_cast<std::size_t>(n)] = r;
    }
    bool inRange(long r) const { return r >= 2 && r <= held_; }
    bool inUse(long r) const {
        const auto i = static_cast<std::size_t>(r);
        return inRange(r) && !free_[i] && !empty_[i] && recs_[i].status != kDeletedRecord;
    }

    void readText() {
        const auto slots = static_cast<std::size_t>(held_) + 2;
        recs_.assign(slots, {});
        free_.assign(slots, 0);
        empty_.assign(slots, 0);
        owner_.assign(slots, 0);
        for (long r = 2; r <= held_; ++r) {
            recs_[static_cast<std::size_t>(r)] = rec(r);
            empty_[static_cast<std::size_t>(r)] = allZero(text_.at(r)) ? 1 : 0;
        }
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
    }

    // Walks every chain from its title: a record in use, of title status, that no other
    // record in use leads to (or that the index names).
    void walkChains() {
        std::vector<char> target(static_cast<std::size_t>(held_) + 2, 0);
        for (long r = 2; r <= held_; ++r)
            if (inUse(r) && inUse(recs_[static_cast<std::size_t>(r)].forward)) target[static_cast<std::size_t>(recs_[static_cast<std::size_t>(r)].forward)] = 1;
        for (long r = 2; r <= held_; ++r)
            if (inUse(r)) backOf_.emplace(recs_[static_cast<std::size_t>(r)].back, r);
        std::set<long> heads;
        for (long r = 2; r <= held_; ++r)
            if (inUse(r) && recs_[static_cast<std::size_t>(r)].status >= kTextLine && !target[static_cast<std::size_t>(r)]) heads.insert(r);
        for (Int t : in_.titlesNamed)
            if (inUse(t) && recs_[static_cast<std::size_t>(t)].status >= kTextLine) heads.insert(t);
        for (long h : heads)
            if (!owner_[static_cast<std::size_t>(h)]) walk(h);
    }

    // The record that follows `cur` by its back link when its forward link leads nowhere.
    long byBackLink(long cur, int phase) const {
        long found = 0;
        auto [from, to] = backOf_.equal_range(static_cast<Int>(cur));
        for (auto it = from; it != to; ++it) {
            const long s = it->second;
            if (s == cur || owner_[static_cast<std::size_t>(s)] || phaseAfter(phase, recs_[static_cast<std::size_t>(s)].status) < 0) continue;
            if (found) return 0;  // two candidates: no way to tell
            found = s;
        }
        return found;
    }

    void walk(long head) {
        std::vector<long> chain{head};
        owner_[static_cast<std::size_t>(head)] = 1;
        int phase = kTitle;
        Str broken;
        if (recs_[static_cast<std::size_t>(head)].back != 0) {
            problem(in_.textName, head, "the title record's back link names record " + num(recs_[static_cast<std::size_t>(head)].back) + ", not 0.");
            TextRecord r = recs_[static_cast<std::size_t>(head)];
            r.back = 0;
            put(head, r);
        }
        for (long cur = head, steps = 0;; ++steps) {
            const long next = recs_[static_cast<std::size_t>(cur)].forward;
            if (next == 0) break;
            Str why;
            if (!inRange(next))
                why = "its forward link names record " + num(next) + ", outside the file";
            else if (free_[static_cast<std::size_t>(next)])
                why = "its forward link leads to record " + num(next) + " of the free list";
            else if (!inUse(next))
                why = "its forward link leads to record " + num(next) + ", which is not in use";
            else if (owner_[static_cast<std::size_t>(next)])
                why = "its forward link leads back to record " + num(next) + ", already walked";
            else if (phaseAfter(phase, recs_[static_cast<std::size_t>(next)].status) < 0)
                why = "its forward link leads to record " + num(next) + " of status " +
                      num(recs_[static_cast<std::size_t>(next)].status) + " out of order";
            if (steps > held_) why = "the chain is longer than the file";
            long go = next;
            if (!why.empty()) {
                go = byBackLink(cur, phase);
                if (go == 0) {
                    problem(in_.textName, cur, why + "; the item cannot be read to its end.");
                    broken = why;
                    break;
                }
                problem(in_.textName, cur, why + "; record " + num(go) + " follows it by its back link.");
                TextRecord r = recs_[static_cast<std::size_t>(cur)];
                r.forward = static_cast<Int>(go);
                put(cur, r);
            }
            TextRecord n = recs_[static_cast<std::size_t>(go)];
            if (n.back != cur) {
                problem(in_.textName, go, "its back link names record " + num(n.back) + ", not " + num(cur) + ".");
                n.back = static_cast<Int>(cur);
                put(go, n);
            }
            phase = phaseAfter(phase, n.status);
            owner_[static_cast<std::size_t>(go)] = 1;
            chain.push_back(go);
            cur = go;
        }
        if (broken.empty() && phase < kAlternatePart) {
            broken = "the chain ends before its alternate subjects";
            problem(in_.textName, chain.back(), "the item's chain ends before its alternate subjects.");
        }
        if (!broken.empty()) {
            salvage(chain, broken);
            return;
        }
        ScannedItem item;
        item.title = static_cast<Int>(head);
        item.titleText = TrimRight(recs_[static_cast<std::size_t>(head)].text);
        for (long r : chain)
            if (recs_[static_cast<std::size_t>(r)].status == kAlternates) {
                item.firstAlternate = static_cast<Int>(r);
                break;
            }
        chains_.push_back({std::move(item), std::move(chain)});
    }

    // Kept for the salvage file, marked deleted so that nothing leads to them any more.
    void salvage(const std::vector<long>& chain, const Str& why) {
        SalvagedItem s;
        s.floppy = in_.floppy;
        s.first = static_cast<Int>(chain.front());
        s.subject = TrimRight(recs_[static_cast<std::size_t>(chain.front())].key);
        s.why = why;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const TextRecord& r = recs_[static_cast<std::size_t>(chain[i])];
            if (i == 0 && r.status >= kTextLine)
                s.title = TrimRight(r.text);
            else if (r.status >= kTextLine)
                s.lines.push_back(TrimRight(r.text));
            else if (r.status == kAlternates)
                for (int k = 0; k < kAlternateSlots; ++k) {
                    const Str a = TrimRight(alternateSlot(r.text, in_.w.K, k).subject);
                    if (!a.empty() && !isReservedSlot(a)) s.lines.push_back("Subject: " + a);
                }
        }
        // Their continuations stay with them, as those of any record marked deleted.
        for (long r : chain) {
            const TextRecord& c = recs_[static_cast<std::size_t>(r)];
            salvagedExt_.push_back(c.extLink);
            if (c.status == kAlternates)
                for (int k = 0; k < kAlternateSlots; ++k) salvagedExt_.push_back(alternateSlot(c.text, in_.w.K, k).extLink);
        }
        for (long r : chain) text_.setFirst(r, kDeletedRecord), recs_[static_cast<std::size_t>(r)].status = kDeletedRecord;
        out_.salvaged.push_back(std::move(s));
    }

    void orphans() {
        std::vector<long> rest;
        for (long r = 2; r <= held_; ++r)
            if (inUse(r) && !owner_[static_cast<std::size_t>(r)]) rest.push_back(r);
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
        for (auto& [item, chain] : chains_) {
            TextRecord title = recs_[static_cast<std::size_t>(item.title)];
            const Int main = follow(title.extLink, item.title);
            if (main != title.extLink)
                for (long r : chain) {
                    TextRecord c = recs_[static_cast<std::size_t>(r)];
                    c.extLink = main;
                    put(r, c);
                }
            addKey(item, subjectKeyText(title.key, K), main);
            for (long r : chain) {
                TextRecord c = recs_[static_cast<std::size_t>(r)];
                if (c.status == kAlternates) {
                    bool changed = false;
                    for (int s = 0; s < kAlternateSlots; ++s) {
                        AlternateSlot slot = alternateSlot(c.text, K, s);
                        if (TrimRight(slot.subject).empty() || isReservedSlot(slot.subject)) continue;
                        const Int link = follow(slot.extLink, r);
                        if (link != slot.extLink) {
                            slot.extLink = link;
                            putAlternateSlot(c.text, K, s, slot);
                            changed = true;
                        }
                        addKey(item, subjectKeyText(slot.subject, K), link);
                    }
                    if (changed) put(r, c);
                } else if (c.status == kReferences) {
                    for (int s = 0; s < referenceSlots(in_.w.W); ++s) {
                        const Str ref = referenceSlot(c.text, s);
                        if (ref.size() < 5 || isEmptyReference(ref) || static_cast<unsigned char>(ref[0]) < 128) continue;
                        addKey(item, referenceKeyText(ref, K), 0);
                    }
                }
            }
            out_.items.push_back(std::move(item));
        }
    }

    // A continuation from `link`, cut where it leaves the file, meets the free list or a record
    // another subject uses, or comes back on itself. The link to keep (0 when even the first
    // record cannot be used).
    Int follow(Int link, long textRecord) {
        if (link == 0) return 0;
        const long extHeld = ext_.held();
        long previous = 0;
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
                problem(previous ? in_.extName : in_.textName, previous ? previous : textRecord,
                        "the rest of a subject " + why + "; the subject is cut there.");
                if (previous == 0) return 0;
                ext_.setFirst(previous, 0);
                break;
            }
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

    void addKey(ScannedItem& item, const Str& keyText, Int ext) {
        const IndexLayout layout = indexLayout(in_.w.K);
        IndexEntry e;
        e.pointer1 = item.title;
        e.pointer2 = item.firstAlternate;
        e.pointer3 = ext;
        e.keyText = keyText;
        e.textFloppy = static_cast<Int>(in_.floppy);
        std::string record(static_cast<std::size_t>(in_.indexLength > 0 ? in_.indexLength : layout.length), '\0');
        packIndexEntry(layout, e, record);
        maintenance::PendingEntry p;
        p.entry = maintenance::keyedEntry(layout, std::move(record));
        item.keys.push_back(std::move(p));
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
            out_.fixedExt.clear();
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

    struct Chain {
        ScannedItem item;
        std::vector<long> records;
    };

    TextFloppyInput in_;
    TextFloppyScan out_;
    Records text_, ext_;
    long held_ = 0;
    TextHeader header_;
    KeyExtHeader extHeader_;
    std::vector<TextRecord> recs_;
    std::vector<char> free_, empty_, owner_, extUsed_, extFree_;
    std::vector<long> freeList_, extFreeList_;
    std::vector<long> extGiveBack_;  // key-extension records in use that the repair frees
    std::vector<Int> salvagedExt_;   // the continuations the salvaged records name
    bool freeFault_ = false, extFreeFault_ = false;
    std::multimap<Int, long> backOf_;
    std::vector<Chain> chains_;
};

}  // namespace

Str problemLine(const GroupProblem& p) {
    Str out = p.file;
    if (p.record > 0) out += (out.empty() ? "Record " : ", record ") + num(p.record);
    if (!out.empty()) out += ": ";
    return out + p.what;
}

TextFloppyScan scanTextFloppy(TextFloppyInput in) {
    Scan s(std::move(in));
    return s.go();
}

}  // namespace lume::store
