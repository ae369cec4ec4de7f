#include "tools/lumebuild/text_floppy_writer.h"

#include <algorithm>
#include <set>

#include "lib/record_formats.h"
#include "lib/text_helpers.h"
#include "platform/files/record_file.h"
#include "tools/lumebuild/record_output.h"

namespace lume::lumebuild {
namespace {

// Sequence numbers of the text lines, with room for the editors' inserts (+ 10) between.
constexpr Int kLineStep = 10;

std::size_t slotsFor(std::size_t values, std::size_t perRecord) {
    return std::max<std::size_t>(1, (values + perRecord - 1) / perRecord);
}

class FloppyWriter {
public:
    FloppyWriter(const GroupPlan& plan, int floppy, const std::filesystem::path& dir, SourceError& err)
        : plan_(plan), floppy_(floppy), err_(err), w_{plan.group.K, plan.group.W, plan.group.X} {
        textPath_ = dir / groupFileName(plan, "TEXT." + PadZero(floppy, 3));
        extPath_ = dir / groupFileName(plan, "KEXT." + PadZero(floppy, 3));
    }

    bool open() {
        std::string rec(static_cast<std::size_t>(textRecordLength(w_)), '\0');
        packTextHeader({0, 2, " ", static_cast<Int>(floppy_), 0}, rec);
        if (!create(text_, textPath_, textRecordLength(w_), rec)) return false;
        std::string ext(static_cast<std::size_t>(keyExtRecordLength(w_.X)), '\0');
        packKeyExtHeader({0, 2}, ext);
        return create(ext_, extPath_, keyExtRecordLength(w_.X), ext);
    }

    bool item(const PlannedItem& it, ItemPlace& place) {
        place.floppy = floppy_;
        ContinuationWrite subject = writeContinuation(ext_, w_, it.subject);
        if (!subject.problem.empty()) return full(it, subject.problem);
        place.subjectLink = subject.link;
        for (const Str& a : it.alternates) {
            ContinuationWrite c = writeContinuation(ext_, w_, a);
            if (!c.problem.empty()) return full(it, c.problem);
            place.alternateLinks.push_back(c.link);
        }

        const std::size_t perRef = static_cast<std::size_t>(referenceSlots(w_.W));
        const std::size_t altRecords = slotsFor(it.alternates.size(), kAlternateSlots);
        const std::size_t refRecords = slotsFor(it.references.size(), perRef);
        const std::size_t count = 1 + it.music.size() + it.lines.size() + altRecords + refRecords;
        std::vector<Int> numbers;
        for (std::size_t i = 0; i < count; ++i) {
            Allocation a = allocateRecord(text_);
            if (a.record == 0) return full(it, a.problem);
            numbers.push_back(a.record);
        }

        std::vector<TextRecord> chain;
        auto add = [&](Int status, Int lineNumber, Str text) {
            TextRecord r;
            r.status = status;
            r.key = it.subject;
            r.extLink = place.subjectLink;
            r.lineNumber = lineNumber;
            r.text = std::move(text);
            chain.push_back(std::move(r));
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

        std::string rec(static_cast<std::size_t>(textRecordLength(w_)), '\0');
        for (std::size_t i = 0; i < chain.size(); ++i) {
            chain[i].back = i == 0 ? Int{0} : numbers[i - 1];
            chain[i].forward = i + 1 < chain.size() ? numbers[i + 1] : Int{0};
            std::fill(rec.begin(), rec.end(), '\0');
            packTextRecord(w_, chain[i], rec);
            if (FileResult r = text_.writeRecords(numbers[i], rec); r != FileResult::Ok)
                return ioFailure(textPath_, describe(r));
        }
        place.title = numbers.front();
        place.firstAlternate = numbers[1 + it.music.size() + it.lines.size()];
        return true;
    }

    bool close(TextFloppy& f, std::vector<std::filesystem::path>& files) {
        f.floppy = floppy_;
        std::string header;
        if (FileResult r = text_.readRecords(1, 1, header); r != FileResult::Ok) return ioFailure(textPath_, describe(r));
        f.textNextNew = unpackTextHeader(header).nextNew;
        if (FileResult r = ext_.readRecords(1, 1, header); r != FileResult::Ok) return ioFailure(extPath_, describe(r));
        f.extNextNew = unpackKeyExtHeader(header).nextNew;
        if (FileResult r = text_.close(); r != FileResult::Ok) return ioFailure(textPath_, describe(r));
        if (FileResult r = ext_.close(); r != FileResult::Ok) return ioFailure(extPath_, describe(r));
        files.push_back(textPath_);
        files.push_back(extPath_);
        return true;
    }

private:
    bool create(RecordFile& f, const std::filesystem::path& path, int length, const std::string& header) {
        if (FileResult r = f.open(path, length); r != FileResult::Ok) return ioFailure(path, describe(r));
        if (FileResult r = f.writeRecords(1, header); r != FileResult::Ok) return ioFailure(path, describe(r));
        return true;
    }

    bool ioFailure(const std::filesystem::path& path, std::string_view why) {
        err_ = {plan_.file, 0, fileProblem(path, "written", why)};
        return false;
    }

    bool full(const PlannedItem& it, const Str& why) {
        err_ = {plan_.file, it.line,
                "TEXT floppy " + std::to_string(floppy_) + " has no room for this item (" + why +
                    "); spread the items over more TEXT floppies (items-per-text-floppy, floppy =)"};
        return false;
    }

    const GroupPlan& plan_;
    int floppy_;
    SourceError& err_;
    RecordWidths w_;
    std::filesystem::path textPath_, extPath_;
    RecordFile text_, ext_;
};

}  // namespace

bool writeTextFloppies(const GroupPlan& plan, const std::filesystem::path& dir, TextFloppiesWritten& out,
                       SourceError& err) {
    out = {};
    out.places.resize(plan.items.size());
    std::set<int> floppies;
    for (const PlannedItem& it : plan.items) floppies.insert(it.floppy);
    for (int floppy : floppies) {
        FloppyWriter w(plan, floppy, dir, err);
        if (!w.open()) return false;
        for (std::size_t i = 0; i < plan.items.size(); ++i)
            if (plan.items[i].floppy == floppy && !w.item(plan.items[i], out.places[i])) return false;
        TextFloppy f;
        if (!w.close(f, out.files)) return false;
        out.floppies.push_back(f);
    }
    return true;
}

double textFloppyBytes(const GroupDescription& g, const TextFloppy& f) {
    // An empty pending-changes index has 3 records.
    const double pendingRecords = 3;
    return (pendingRecords - 1) * (g.K + 8) + (f.extNextNew - 1.0) * (g.X + 2) + (f.textNextNew - 1.0) * (g.K + g.W + 10);
}

}  // namespace lume::lumebuild
