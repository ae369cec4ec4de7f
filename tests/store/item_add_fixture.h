// Adding items through the writing layer: a fixture group with the file-parameter and index
// floppy tables loaded, items to add, and what a reader finds of them on disk.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lib/index_table.h"
#include "lib/scripture_refs.h"
#include "lib/store/group_check.h"
#include "lib/store/item_add.h"
#include "lib/store/new_files.h"
#include "platform/files/file_table.h"
#include "platform/files/record_file.h"
#include "tests/store/maintenance_fixture.h"

namespace lume::testing {

class ItemAddTest : public MaintenanceTest {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        loadTables();
    }
    void rebuild() {
        build();
        loadTables();
    }
    // The file-parameter table, and the index floppy table as the menu program loads it.
    void loadTables() {
        store::loadAddFileTable(b);
        fixtureProblems = checkProblems();
        std::vector<IndexFloppyEntry> t = table();
        std::stable_sort(t.begin(), t.end(), [](const auto& x, const auto& y) { return x.low < y.low; });
        b.IXCNT = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            Int entry = static_cast<Int>(i + 1), vol = static_cast<Int>(t[i].volume);
            X4400(b, entry, t[i].name, vol, t[i].low, t[i].high, t[i].count1, t[i].count2);
            b.IXCNT = entry;
        }
    }

    Str ref(const Str& typed) {
        Str packed;
        EXPECT_EQ(parseReference(b, typed, packed), 0) << typed;
        return packed;
    }

    store::NewItem kindness() {
        store::NewItem it;
        it.mainSubject = "KINDNESS TO STRANGERS";
        it.title = "Entertaining angels";
        it.alternates = {"HOSPITALITY", "STRANGERS", "LOVE", "NEIGHBOURS"};
        it.references = {ref("LUKE 6:35"), ref("HEB 13:2")};
        it.lines = {"Be not forgetful to entertain strangers.", "Some have entertained angels unawares."};
        return it;
    }

    // The item's records as a reader walks them from its title.
    struct Walked {
        std::vector<Str> lines;  // title first
        std::vector<Str> alternates, references;
        Str mainSubject;
    };
    Walked walk(int floppy, Int title) {
        Walked out;
        RecordFile text, ext;
        RecordOpenOptions o;
        o.access = RecordAccess::ReadOnly;
        o.create = false;
        const RecordWidths w = recordWidths(b);
        EXPECT_EQ(text.open(file("TEXT." + PadZero(floppy, 3)), textRecordLength(w), o), FileResult::Ok);
        EXPECT_EQ(ext.open(file("KEXT." + PadZero(floppy, 3)), keyExtRecordLength(w.X), o), FileResult::Ok);
        const ChainWalk lines = walkTextLines(text, w, title);
        EXPECT_EQ(lines.problem, "");
        if (lines.records.empty()) return out;
        const TextRecord& first = lines.records.front().record;
        out.mainSubject = TrimRight(readLongText(ext, w, first.key, first.extLink).text);
        for (const ChainRecord& c : lines.records) out.lines.push_back(TrimRight(c.record.text));
        const SubjectWalk s = walkSubjects(text, w, lines.records.back().record.forward);
        EXPECT_EQ(s.problem, "");
        for (const ChainRecord& c : s.alternates)
            for (int slot = 0; slot < kAlternateSlots; ++slot) {
                const AlternateSlot a = alternateSlot(c.record.text, w.K, slot);
                if (!TrimRight(a.subject).empty()) out.alternates.push_back(TrimRight(readLongText(ext, w, a.subject, a.extLink).text));
            }
        for (const ChainRecord& c : s.references)
            for (int slot = 0; slot < referenceSlots(w.W); ++slot)
                if (!isEmptyReference(referenceSlot(c.record.text, slot))) out.references.push_back(referenceSlot(c.record.text, slot));
        return out;
    }

    // The key texts of an item's index entries after the maintenance.
    std::multiset<Str> keysFound(int floppy, Int title) const {
        std::multiset<Str> out;
        for (const SeenEntry& e : entriesOfItem(floppy, title)) out.insert(e.keyText);
        return out;
    }
    std::multiset<Str> keysOf(const store::NewItem& it) const {
        std::multiset<Str> out{subjectKeyText(it.mainSubject, K)};
        for (const Str& a : it.alternates) out.insert(subjectKeyText(a, K));
        for (const Str& r : it.references) out.insert(referenceKeyText(r, K));
        return out;
    }

    void expectStored(const store::NewItem& it, const store::AddResult& r) {
        ASSERT_TRUE(r.saved()) << r.problem;
        const Walked w = walk(r.textFloppy, r.title);
        EXPECT_EQ(w.mainSubject, it.mainSubject);
        ASSERT_EQ(w.lines.size(), it.lines.size() + 1);
        EXPECT_EQ(w.lines[0], it.title);
        for (std::size_t i = 0; i < it.lines.size(); ++i) EXPECT_EQ(w.lines[i + 1], it.lines[i]) << i;
        EXPECT_EQ(w.alternates, it.alternates);
        EXPECT_EQ(w.references, it.references);
    }

    Int extHeaderNext(int floppy) const {
        return unpackKeyExtHeader(filetest::readFile(file("KEXT." + PadZero(floppy, 3))).substr(0, 4)).nextNew;
    }

    // The problems KTX160's check finds, one line each.
    std::vector<Str> checkProblems() {
        files->closeAll();
        RecordFile::forgetImages();
        std::vector<Str> out;
        for (const store::GroupProblem& p : store::checkGroup(b).problems) out.push_back(problemLine(p));
        return out;
    }
    // The check finds no more than it found in the fixture before the addition (its parameter
    // file leaves out the display settings, which the check names).
    void expectWhole(const char* when) { EXPECT_EQ(checkProblems(), fixtureProblems) << when; }
    std::vector<Str> fixtureProblems;

    // What an addition may change: the TEXT floppies' files and the indexes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(homePath())) {
            const std::string n = e.path().filename().string();
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".new") == 0) continue;  // a replacement cut off
            if (n.rfind("XRTEXT.", 0) == 0 || n.rfind("XRKEXT.", 0) == 0 || n.rfind("XRKEYS.", 0) == 0)
                out[n] = filetest::readFile(e.path());
        }
        return out;
    }
};

}  // namespace lume::testing
