#include "tools/lumebuild/text_floppy_writer.h"

#include <algorithm>
#include <map>

#include "lib/record_formats.h"
#include "lib/store/new_files.h"
#include "lib/text_helpers.h"
#include "tools/lumebuild/record_output.h"

namespace lume::lumebuild {
namespace {

// Sequence numbers of the text lines, with room for the editors' inserts (+ 10) between.
constexpr Int kLineStep = 10;

// Rounds up, but never below one record: with 5 slots a record, 5 values take 1 record, 6 take 2,
// and 0 still take 1.
std::size_t slotsFor(std::size_t values, std::size_t perRecord) {
    return std::max<std::size_t>(1, (values + perRecord - 1) / perRecord);
}

// The text file's records are handed to the replacement whenever this many bytes of them are
// held, and when the items turn to another floppy.
constexpr std::size_t kTextPart = 1 << 20;

}  // namespace

class TextFloppies::Floppy {
public:
    Floppy(const GroupPlan& plan, int floppy, SourceError& err)
        : plan_(plan), floppy_(floppy), err_(err), w_{plan.group.K, plan.group.W, plan.group.X}, text_(w_) {}

    bool item(const PlannedItem& it, ItemPlace& place) {
        place.floppy = floppy_;
        Str why;
        place.subjectLink = continuation(it.subject, why);
        if (!why.empty()) return full(it, why);
        for (const Str& a : it.alternates) {
            place.alternateLinks.push_back(continuation(a, why));
            if (!why.empty()) return full(it, why);
        }

        const std::size_t perRef = static_cast<std::size_t>(referenceSlots(w_.W));
        const std::size_t altRecords = slotsFor(it.alternates.size(), kAlternateSlots);
        const std::size_t refRecords = slotsFor(it.references.size(), perRef);
        const std::size_t count = 1 + it.music.size() + it.lines.size() + altRecords + refRecords;
        std::vector<Int> numbers;
        for (std::size_t i = 0; i < count; ++i) {
            const Int n = takeText(why);
            if (n == 0) return full(it, why);
            numbers.push_back(n);
        }

        // The records of the chain, their strings' room kept from item to item.
        std::vector<TextRecord>& chain = chain_;
        chain.resize(count);
        std::size_t made = 0;
        auto add = [&](Int status, Int lineNumber, const Str& text) {
            TextRecord& r = chain[made++];
            r.status = status;
            r.key.assign(it.subject);
            r.extLink = place.subjectLink;
            r.lineNumber = lineNumber;
            r.text.assign(text);
        };
        // Any status of -1 or more marks a title; 0 tells it from the text lines.
        add(0, 0, it.title);
        Int lineNumber = 0;
        for (const Str& m : it.music) add(kTextLine, lineNumber += kLineStep, m);
        for (const Str& l : it.lines) add(kTextLine, lineNumber += kLineStep, l);
        for (std::size_t r = 0; r < altRecords; ++r) {
            Str field(static_cast<std::size_t>(w_.W), ' ');
            for (int s = 0; s < kAlternateSlots; ++s) {
                std::size_t i = r * kAlternateSlots + static_cast<std::size_t>(s);
                AlternateSlot slot;
                if (i < it.alternates.size()) slot = {it.alternates[i], place.alternateLinks[i]};
                putAlternateSlot(field, w_.K, s, slot);
            }
            add(kAlternates, 0, field);
        }
        for (std::size_t r = 0; r < refRecords; ++r) {
            Str field;
            for (std::size_t i = r * perRef; i < std::min(it.references.size(), (r + 1) * perRef); ++i)
                field += it.references[i];
            add(kReferences, 0, field);
        }
        for (std::size_t i = 0; i < chain.size(); ++i) {
            chain[i].back = i == 0 ? Int{0} : numbers[i - 1];
            chain[i].forward = i + 1 < chain.size() ? numbers[i + 1] : Int{0};
            text_.add(chain[i]);  // its number is the next: the numbers were taken in a row
        }
        place.title = numbers.front();
        place.firstAlternate = numbers[1 + it.music.size() + it.lines.size()];
        return true;
    }

    // The records laid out so far into the text and key-extension files (each begun with
    // the room of its header). false with err: they could not be written.
    bool spill(store::GroupReplacement& files) {
        if (handle_ < 0) {
            if (files.beginFile(groupFileName(plan_, "TEXT." + PadZero(floppy_, 3)), handle_) != FileResult::Ok ||
                files.beginFile(groupFileName(plan_, "KEXT." + PadZero(floppy_, 3)), extHandle_) != FileResult::Ok ||
                files.appendFile(extHandle_, store::keyExtFileBytes(w_, 0, {})) != FileResult::Ok)
                return failed(files.problem());
        }
        if (text_.partBytes() != 0 && files.appendFile(handle_, text_.takePart()) != FileResult::Ok)
            return failed(files.problem());
        if (!ext_.empty() && files.appendFile(extHandle_, ext_) != FileResult::Ok) return failed(files.problem());
        std::string().swap(ext_);
        return true;
    }

    bool close(store::GroupReplacement& files, TextFloppy& f) {
        f.floppy = floppy_;
        f.textNextNew = static_cast<Int>(text_.records() + 2);
        f.extNextNew = static_cast<Int>(extRecords_ + 2);
        if (!spill(files)) return false;
        if (files.rewriteFile(handle_, 0, text_.header(static_cast<Int>(floppy_))) != FileResult::Ok ||
            files.endFile(handle_) != FileResult::Ok ||
            files.rewriteFile(extHandle_, 0, store::keyExtFileBytes(w_, extRecords_, {})) != FileResult::Ok ||
            files.endFile(extHandle_) != FileResult::Ok)
            return failed(files.problem());
        return true;
    }

    std::size_t pending() const { return text_.partBytes() + ext_.size(); }

    bool isFull() const { return full_; }
    const SourceError& fullFault() const { return fault_; }

private:
    // The number the next text record gets, or 0 when the file has no number left for it (as
    // allocations in a new file number them).
    Int takeText(Str& why) {
        if (textTaken_ >= static_cast<std::size_t>(store::kMaxNewRecords)) {
            why = "the file has reached record " + std::to_string(kMaxRecordNumber);
            return 0;
        }
        return static_cast<Int>(textTaken_++ + 2);
    }

    // The continuation records of a text longer than K; the first of them, 0 when it fits.
    Int continuation(const Str& text, Str& why) {
        const std::vector<Str> chunks = continuationData(text, w_);
        if (chunks.empty()) return 0;
        // Numbered in a row from the next, each pointing on to the one after it.
        if (extRecords_ + chunks.size() > static_cast<std::size_t>(store::kMaxNewRecords)) {
            why = "key-extension file: the file has reached record " + std::to_string(kMaxRecordNumber);
            return 0;
        }
        const Int first = static_cast<Int>(extRecords_ + 2);
        const std::size_t n = static_cast<std::size_t>(std::max(keyExtRecordLength(w_.X), 0));
        std::string rec;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            rec.assign(n, '\0');
            packKeyExtRecord(w_, {i + 1 < chunks.size() ? static_cast<Int>(first + i + 1) : Int{0}, chunks[i]}, rec);
            rec.resize(n, '\0');
            ext_ += rec;
        }
        extRecords_ += chunks.size();
        return first;
    }

    bool failed(const std::string& why) {
        err_ = {plan_.file, 0, why};
        return false;
    }

    bool full(const PlannedItem& it, const Str& why) {
        full_ = true;
        fault_ = {plan_.file, it.line,
                  "TEXT floppy " + std::to_string(floppy_) + " has no room for this item (" + why +
                      "); spread the items over more TEXT floppies (items-per-text-floppy, floppy =)"};
        return false;
    }

    const GroupPlan& plan_;
    int floppy_;
    SourceError& err_;
    RecordWidths w_;
    store::TextFileBytes text_;
    std::size_t textTaken_ = 0;
    std::vector<TextRecord> chain_;
    std::string ext_;  // the key-extension file's records 2, 3, ... packed
    std::size_t extRecords_ = 0;
    int handle_ = -1, extHandle_ = -1;
    bool full_ = false;  // an item found no room: fault_ names the first
    SourceError fault_;
};

TextFloppies::TextFloppies(const GroupPlan& plan, store::GroupReplacement& files) : plan_(plan), files_(files) {}

TextFloppies::~TextFloppies() = default;

bool TextFloppies::add(const PlannedItem& it, ItemPlace& place, SourceError& err) {
    std::unique_ptr<Floppy>& f = floppies_[it.floppy];
    if (!f) f = std::make_unique<Floppy>(plan_, it.floppy, failure_);
    auto failed = [&] {
        err = failure_;
        return false;
    };
    // A floppy the items have left is written out so far: most sources give each floppy's
    // items one after another.
    if (last_ && last_ != f.get() && !last_->spill(files_)) return failed();
    last_ = f.get();
    if (f->isFull()) return false;
    if (!f->item(it, place)) {
        full_ = true;
        return false;
    }
    if (f->pending() >= kTextPart && !f->spill(files_)) return failed();
    return true;
}

bool TextFloppies::close(std::vector<TextFloppy>& out, SourceError& err) {
    out.clear();
    // As a build that laid out one floppy after another would have met it: the lowest floppy's.
    if (full_)
        for (const auto& [number, f] : floppies_)
            if (f->isFull()) {
                err = f->fullFault();
                return false;
            }
    for (const auto& [number, f] : floppies_) {
        TextFloppy made;
        if (!f->close(files_, made)) {
            err = failure_;
            return false;
        }
        out.push_back(made);
    }
    return true;
}

double textFloppyBytes(const GroupDescription& g, const TextFloppy& f) {
    // An empty pending-changes index has 3 records.
    const double pendingRecords = 3;
    // A next number less one counts the records with record 1 included: textNextNew 17 with K 17
    // and W 60 gives 16 * 87 = 1392 bytes for the text file.
    return (pendingRecords - 1) * (g.K + 8) + (f.extNextNew - 1.0) * (g.X + 2) + (f.textNextNew - 1.0) * (g.K + g.W + 10);
}

}  // namespace lume::lumebuild
