// A small File Group for the index maintenance, built by lumebuild into a fresh library home
// (K 8, W 40, X 6; two INDEX floppies cut at M, two TEXT floppies), loaded into the block as
// the batch mode loads it, with helpers that make the changes the edit writers make (pending
// entries inserted into XRKEYS.TMP through X7000, entries and chains marked deleted) and read
// back every entry of the index.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lib/group_files.h"
#include "lib/record_formats.h"
#include "lib/scripture_tables.h"
#include "lib/sorted_keys.h"
#include "lib/store/index_maintenance.h"
#include "lib/text_helpers.h"
#include "lib/upkeep/maintenance_batch.h"
#include "platform/files/numbers.h"
#include "tests/support/disk_platform.h"
#include "tools/lumebuild/library_build.h"

namespace lume::testing {

namespace fs = std::filesystem;

// Thirteen items: subjects from ANGELS to ZEAL, six of them sharing the alternate GRACE, one
// with a subject longer than K (carried on in key-extension records), references on most.
inline std::string maintenanceSource(const std::string& extra = "") {
    std::string s = R"([group]
abbreviation = XR
name = LORE
key-width = 8
text-width = 40
ext-width = 6
items-per-text-floppy = 7
index-break = M
)" + extra;
    const char* subjects[] = {"ANGELS", "BREAD", "COURAGE UNDER FIRE", "DUTY", "FAITH", "HOPE", "JOY",
                              "MERCY", "PATIENCE", "PRAYER", "SERVICE", "TRUST", "ZEAL"};
    const char* refs[] = {"GEN 1:1", "EXOD 3:14", "PS 23", "ISA 40:31", "MATT 5:9", "JOHN 3:16", "ROM 8:28",
                          "1 COR 13:4", "GAL 5:22", "EPH 2:8", "PHIL 4:13", "HEB 11:1", "REV 22:21"};
    for (int i = 0; i < 13; ++i) {
        s += "\n[item]\ntitle = Item " + std::to_string(i + 1) + "\nsubject = " + subjects[i] + "\n";
        if (i % 3 == 0) s += "also = GRACE\n";
        if (i == 4) s += "also = GRACE\n";
        s += "ref = " + std::string(refs[i]) + "\n[text]\nLine of item " + std::to_string(i + 1) + ".\n[end]\n";
    }
    return s;
}

// One entry of the index as the tests compare them.
struct SeenEntry {
    Str keyText;
    int textFloppy = 0;
    Int title = 0, alternates = 0, extension = 0;
    auto tie() const { return std::tie(keyText, textFloppy, title, alternates, extension); }
    bool operator<(const SeenEntry& o) const { return tie() < o.tie(); }
    bool operator==(const SeenEntry& o) const { return tie() == o.tie(); }
};

class MaintenanceTest : public DiskTest {
protected:
    static constexpr int K = 8;

    void SetUp() override {
        DiskTest::SetUp();
        loadBookTables(b);
        build();
    }

    void build(const std::string& extra = "") {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(homePath(), ec)) fs::remove_all(e.path(), ec);
        const lumebuild::BuildResult r =
            lumebuild::buildGroups({{"fixture.txt", maintenanceSource(extra)}}, homePath(), {3, 1, 2024});
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
        load();
    }

    void load() {
        files->closeAll();
        b.GRABB = "XR";
        b.GRLAST = "";
        ASSERT_EQ(upkeep::loadGroupForMaintenance(b, "XR"), "");
    }

    fs::path file(const std::string& name) const { return homePath() / ("XR" + name); }

    // The group's capacity of one INDEX floppy, written into its configuration.
    void setIndexCapacity(double bytes) {
        std::string refr = filetest::readFile(file("REFR.DDF"));
        GroupConfig c;
        unpackConfig(refr.substr(0, kConfigRecordLength), c);
        c.real19 = bytes;
        refr.replace(0, kConfigRecordLength, packConfig(c));
        filetest::writeFile(file("REFR.DDF"), refr);
        load();
    }

    // A pending entry as the edit writers insert it: X7000 7200 into XRKEYS.TMP as file 42.
    void addPending(int indexFloppy, const Str& keyText, int textFloppy, Int title, Int alternates = 0, Int ext = 0) {
        ASSERT_EQ(files->openRecord(42, "XRKEYS.TMP", K + 8), FileResult::Ok);
        b.Y0 = 42;
        b.YNI = 3;
        b.YL = K + 2;
        b.YH = 0;
        b.YK = Str(1, static_cast<char>(indexFloppy)) + PadRight(keyText, K).substr(0, K) + Str(1, static_cast<char>(textFloppy));
        b.YRA[1] = title;
        b.YRA[2] = alternates;
        b.YRA[3] = ext;
        Int code = 7200;
        X7000(b, code);
        EXPECT_EQ(b.Y4, 0);
        files->close(42);
    }
    void addPendingReference(int indexFloppy, const Str& packed, int textFloppy, Int title, Int alternates) {
        addPending(indexFloppy, referenceKeyText(packed, K), textFloppy, title, alternates);
    }

    // Index files by table order, and the table's entries.
    std::vector<IndexFloppyEntry> table() const {
        const std::string bytes = filetest::readFile(file("CDKY.DDF"));
        const auto len = static_cast<std::size_t>(indexFloppyRecordLength(K));
        Int next = 0, hdr = 0;
        unpackIndexHeader(bytes.substr(0, len), next, hdr);
        std::vector<IndexFloppyEntry> out;
        for (int i = 1; i <= next - 2; ++i) out.push_back(unpackIndexEntry(bytes.substr(static_cast<std::size_t>(i) * len, len), K));
        return out;
    }

    // The entries of one index file, in file order, checked for the structure X7000 needs.
    std::vector<SeenEntry> entriesOf(const fs::path& path, bool pending = false) const {
        const IndexLayout layout = pending ? pendingIndexLayout(K) : indexLayout(K);
        const std::string bytes = filetest::readFile(path);
        const auto L = static_cast<std::size_t>(layout.length);
        EXPECT_EQ(bytes.size() % L, 0u) << path;
        const long last = int16FromBytes(std::string_view(bytes).substr(0, 2));
        EXPECT_EQ(static_cast<std::size_t>(last) * L, bytes.size()) << path;
        EXPECT_EQ(bytes.substr((static_cast<std::size_t>(last) - 1) * L + static_cast<std::size_t>(layout.keyField),
                               static_cast<std::size_t>(layout.keyLength)),
                  highSentinelKey(layout));
        std::vector<SeenEntry> out;
        Str previous;
        for (long n = 3; n < last; ++n) {
            const std::string rec = bytes.substr(static_cast<std::size_t>(n - 1) * L, L);
            const Str key = rec.substr(static_cast<std::size_t>(layout.keyField), static_cast<std::size_t>(layout.keyLength));
            EXPECT_LE(previous, key) << path << " record " << n;
            previous = key;
            const IndexEntry e = unpackIndexEntry(layout, rec);
            out.push_back({e.keyText, e.textFloppy, e.pointer1, e.pointer2, e.pointer3});
        }
        return out;
    }

    // Every entry of the index, over the floppies of the table.
    std::multiset<SeenEntry> index() const {
        std::multiset<SeenEntry> all;
        for (const IndexFloppyEntry& f : table())
            for (const SeenEntry& e : entriesOf(file("KEYS." + PadZero(f.volume, 3)))) all.insert(e);
        return all;
    }
    // The entry of an item's main subject.
    SeenEntry mainEntry(const Str& subject) const {
        for (const SeenEntry& e : index())
            if (e.keyText == PadRight(subject, K).substr(0, K)) return e;
        ADD_FAILURE() << subject;
        return {};
    }
    std::vector<SeenEntry> pending() const { return entriesOf(file("KEYS.TMP"), true); }

    // The entry of a key text for a title record, given pointer 1 = -4 in place (as Remove
    // index entry does), on the floppy whose file holds it.
    void markIndexEntryDeleted(const Str& keyText, Int title) {
        for (const IndexFloppyEntry& f : table()) {
            const fs::path path = file("KEYS." + PadZero(f.volume, 3));
            std::string bytes = filetest::readFile(path);
            const IndexLayout layout = indexLayout(K);
            const auto L = static_cast<std::size_t>(layout.length);
            for (std::size_t at = 2 * L; at + L <= bytes.size(); at += L) {
                const IndexEntry e = unpackIndexEntry(layout, std::string_view(bytes).substr(at, L));
                if (e.keyText == PadRight(keyText, K).substr(0, K) && e.pointer1 == title) {
                    bytes.replace(at, 2, int16ToBytes(kDeletedEntry));
                    filetest::writeFile(path, bytes);
                    return;
                }
            }
        }
        ADD_FAILURE() << "no entry " << keyText << " for " << title;
    }

    // The entries of one item (by title record on a TEXT floppy).
    std::vector<SeenEntry> entriesOfItem(int textFloppy, Int title) const {
        std::vector<SeenEntry> out;
        for (const SeenEntry& e : index())
            if (e.textFloppy == textFloppy && e.title == title) out.push_back(e);
        return out;
    }

    // Delete as the search program does: every index entry of the item -4, every record of its
    // chain status -4.
    void deleteItem(int textFloppy, Int title) {
        for (const SeenEntry& e : entriesOfItem(textFloppy, title)) markIndexEntryDeleted(e.keyText, title);
        const fs::path path = file("TEXT." + PadZero(textFloppy, 3));
        std::string bytes = filetest::readFile(path);
        const RecordWidths w{K, 40, 6};
        const auto L = static_cast<std::size_t>(textRecordLength(w));
        for (Int r = title; r != 0;) {
            TextRecord rec = unpackTextRecord(w, std::string_view(bytes).substr((static_cast<std::size_t>(r) - 1) * L, L));
            bytes.replace((static_cast<std::size_t>(r) - 1) * L, 2, int16ToBytes(kDeletedRecord));
            r = rec.forward;
        }
        filetest::writeFile(path, bytes);
    }

    store::MaintenanceReport run() {
        files->closeAll();
        return store::maintainIndex(b);
    }

    // Every file of the home with its bytes (the lock file aside, and the word index, derived
    // from the others and holding their times).
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(homePath()))
            if (e.path().extension() != ".LCK" && e.path().filename().string().find("WORDS.DB") == std::string::npos)
                out[e.path().filename().string()] = filetest::readFile(e.path());
        return out;
    }

    char powerDown() const { return filetest::readFile(file("REFR.DDF"))[kPowerDownOffset]; }
};

}  // namespace lume::testing
