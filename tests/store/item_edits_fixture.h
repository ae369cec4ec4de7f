// A small File Group on disk for the edit writers: the search fixture's items, the TEXT
// floppy opened as the search program opens it (files 2, 3 and the pending-changes index 42),
// the program's own index open handed in, an ItemEdit filled as the record view fills it, and
// readers of the records and index entries on disk.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "lib/record_io.h"
#include "lib/store/item_edits.h"
#include "lib/text_helpers.h"
#include "platform/files/file_table.h"
#include "platform/files/record_file.h"
#include "tests/search/search_fixture.h"

namespace lume::testing {

class ItemEditsTest : public SearchTest {
protected:
    // Writes the group and opens the TEXT floppy.
    void make(int floppy = 1) {
        build();
        openFloppy(floppy);
    }
    void openFloppy(int floppy) {
        // The file-parameter table as the search program loads it at its start.
        for (std::size_t i = 0; i < std::size(ktx250::kWantedFiles); ++i) b.XPWANT[i + 1] = ktx250::kWantedFiles[i];
        b.XPW = static_cast<Int>(std::size(ktx250::kWantedFiles));
        X9150(b);
        ktx250::textFloppyOpen(b, s, floppy);
        ASSERT_EQ(b.zexit2, 0);
    }
    void closeAll() {
        files->closeAll();
        for (auto& f : b.fo) f = 0;
        RecordFile::forgetImages();
    }

    store::OpenIndex openIndex() {
        return [this](int n) {
            ++indexOpens;
            if (n == giveUpAt) return Int{1};
            s.files.indexFloppy = n;
            read::indexOpen(b, s.files);
            return b.zexit2;
        };
    }

    // Two TEXT floppies' worth of index and two items: GRACE with a long chain of references
    // (its alternates and references spread over several records), HOPE a short one.
    void useTwoItemsOnTwoFloppies() {
        floppies = {{1, "A", "MZZ"}, {2, "N", std::string(15, '\xFF')}};
        FixtureItem grace{"GRACE", "Amazing", {"one", "two"}, {"MERCY", "LOVE", "ZEAL"}, {}, 1};
        for (int v = 1; v <= 12; ++v) grace.references.push_back(packRef(19, 23, v));
        items = {grace, {"HOPE", "Anchor", {}, {"FAITH"}, {packRef(1, 1, 1)}, 1}};
    }

    // A Modify of the first item that touches every kind of record: an alternate subject
    // replaced, a reference cleared, a line of the text changed.
    store::ItemEdit typicalModification() const {
        store::ItemEdit e = itemOf(0);
        e.alternates[2] = "FORGIVENESS ABCD";
        e.alternatesChanged = true;
        e.referencesBefore[1] = packRef(19, 23, 4);
        e.references[1] = "";
        e.referenceCleared[1] = true;
        e.referencesChanged = true;
        e.lines[3] = "three";
        e.textChanged = true;
        return e;
    }

    // The item as the record view describes it with its first page and its last batch of
    // alternate subjects on screen, the values before editing those on screen.
    store::ItemEdit itemOf(std::size_t i, store::EditOperation op = store::EditOperation::Modify) const {
        const FixtureItem& it = items[i];
        const BuiltItem& at = built[i];
        store::ItemEdit e;
        e.operation = op;
        e.textFloppy = static_cast<Int>(at.floppy);
        e.title = at.title;
        e.firstAlternate = at.firstAlternate;
        e.firstReference = at.firstReference;
        e.alternateBatch = static_cast<Int>(at.firstReference - 1);
        e.previousBatch = e.alternateBatch > at.firstAlternate ? static_cast<Int>(e.alternateBatch - 1) : Int{0};
        e.pageStart = it.lines.empty() ? at.title : static_cast<Int>(at.title + 1);
        e.lastText = static_cast<Int>(at.title + static_cast<Int>(it.lines.size()));
        const std::size_t firstShown = static_cast<std::size_t>(e.alternateBatch - at.firstAlternate) * 3;
        if (op == store::EditOperation::Modify) {
            for (std::size_t n = 1; n <= 3; ++n) {
                if (firstShown + n - 1 < it.alternates.size()) e.alternates[n] = it.alternates[firstShown + n - 1];
                if (n - 1 < it.references.size()) e.references[n] = it.references[n - 1];
            }
            e.lines[0] = it.title;
            for (std::size_t n = 1; n <= 12 && n - 1 < it.lines.size(); ++n) e.lines[n] = it.lines[n - 1];
            e.alternatesBefore = e.alternates;
            e.referencesBefore = e.references;
            e.linesBefore = e.lines;
        }
        return e;
    }

    std::filesystem::path file(const std::string& base) const { return homePath() / name(base); }
    std::string bytesOf(const std::string& base) const { return filetest::readFile(file(base)); }

    // The files an edit may change, by name.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const char* f : {"TEXT.001", "TEXT.002", "KEXT.001", "KEXT.002", "KEYS.001", "KEYS.002", "KEYS.TMP"})
            if (std::filesystem::exists(file(f))) out[f] = bytesOf(f);
        return out;
    }

    TextHeader textHeader(int floppy = 1) const {
        return unpackTextHeader(bytesOf("TEXT." + PadZero(floppy, 3)).substr(0, textRecordLength(widths())));
    }
    TextRecord textRecord(Int n, int floppy = 1) const {
        const std::size_t len = static_cast<std::size_t>(textRecordLength(widths()));
        const std::string bytes = bytesOf("TEXT." + PadZero(floppy, 3));
        return unpackTextRecord(widths(), std::string_view(bytes).substr(static_cast<std::size_t>(n - 1) * len, len));
    }
    KeyExtHeader extHeader(int floppy = 1) const {
        return unpackKeyExtHeader(bytesOf("KEXT." + PadZero(floppy, 3)).substr(0, keyExtRecordLength(X)));
    }
    KeyExtRecord extRecord(Int n, int floppy = 1) const {
        const std::size_t len = static_cast<std::size_t>(keyExtRecordLength(X));
        const std::string bytes = bytesOf("KEXT." + PadZero(floppy, 3));
        return unpackKeyExtRecord(widths(), std::string_view(bytes).substr(static_cast<std::size_t>(n - 1) * len, len));
    }

    // The entries of an index file (records 3 up to the high sentinel), with their record.
    struct OnDisk {
        int record = 0;
        IndexEntry entry;
        Str key;
    };
    std::vector<OnDisk> entries(const std::string& base) const {
        const bool pending = base == "KEYS.TMP";
        const IndexLayout layout = pending ? pendingIndexLayout(K) : indexLayout(K);
        const std::size_t len = static_cast<std::size_t>(layout.length);
        const std::string bytes = bytesOf(base);
        std::vector<OnDisk> out;
        if (bytes.size() < 3 * len) return out;
        const int last = int16FromBytes(std::string_view(bytes).substr(0, 2));
        for (int r = 3; r < last && static_cast<std::size_t>(r) * len <= bytes.size(); ++r) {
            const std::string_view rec = std::string_view(bytes).substr(static_cast<std::size_t>(r - 1) * len, len);
            out.push_back({r, unpackIndexEntry(layout, rec),
                           Str(rec.substr(static_cast<std::size_t>(layout.keyField), static_cast<std::size_t>(layout.keyLength)))});
        }
        return out;
    }
    // The entries of a key text (K characters, blank-padded here).
    std::vector<OnDisk> entriesOf(const std::string& base, const Str& keyText) const {
        std::vector<OnDisk> out;
        for (const OnDisk& e : entries(base))
            if (e.entry.keyText == PadRight(keyText, K)) out.push_back(e);
        return out;
    }

    // Packed references one after another, as a reference record's text holds them.
    static Str refsOf(const std::vector<Str>& refs) {
        Str out;
        for (const Str& r : refs) out += r;
        return out;
    }

    int indexOpens = 0;
    int giveUpAt = -1;
};

}  // namespace lume::testing
