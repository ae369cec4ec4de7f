// The search going back to a TEXT floppy it opened before: its files are taken back from the
// file table's kept files when nothing changed, and whatever changed is what it reads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "lib/file_numbers.h"
#include "lib/record_formats.h"
#include "lib/store/group_open.h"
#include "lib/store/journal.h"
#include "tests/store/item_edits_fixture.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using store::EditOperation;
using store::ItemEdit;

class KeptFloppies : public testing::ItemEditsTest {
protected:
    void SetUp() override {
        ItemEditsTest::SetUp();
        b.IXCAP = 1e9;
        items = {{"GRACE", "Amazing", {"line one"}, {}, {}}, {"HOPE", "Anchor", {"line two"}, {}, {}}};
        items[1].floppy = 2;
        build();
        // The library's folder as it is in use: last changed long enough ago that a change now
        // shows in its times (a folder changed within the clock's tick is looked at afresh).
        fs::last_write_time(homePath(), fs::file_time_type::clock::now() - std::chrono::minutes(1));
        openFloppy(1);
    }
    unsigned long long textSerial() { return files->record(kTextFileNo)->openSerial(); }
    // Line n (0: the title) of item i as the open text file gives it.
    Str lineRead(std::size_t i, int n = 0) {
        Str found;
        int at = 0;
        visitTextLines(*files->record(kTextFileNo), widths(), built[i].title, [&](std::string_view line) {
            if (at++ == n) found = TrimRight(Str(line));
            return at > n;
        });
        return found;
    }
};

TEST_F(KeptFloppies, AFloppyGoneBackToIsTakenBackAsItWasLeft) {
    const unsigned long long first = textSerial();
    const TextHeader header = recordValues().text.header;
    openFloppy(2);
    EXPECT_EQ(recordValues().text.header.floppy, 2);
    EXPECT_EQ(files->keptFiles(), 2) << "floppy 1's text and key-extension files";
    ASSERT_EQ(s.files.opened[1].floppy, 1) << "what the open found is remembered";
    openFloppy(1);
    EXPECT_EQ(textSerial(), first) << "the same open, not a new one";
    EXPECT_EQ(recordValues().text.header.floppy, 1);
    EXPECT_EQ(recordValues().text.header.nextNew, header.nextNew);
    EXPECT_EQ(s.files.openTextFloppy, 1);
    EXPECT_EQ(lineRead(0), "Amazing");
}

TEST_F(KeptFloppies, ASaveThroughTheWritingLayerIsReadWhenTheSearchComesBack) {
    openFloppy(2);
    openFloppy(1);
    ItemEdit e = itemOf(0, EditOperation::Modify);
    e.lines[1] = "line one, changed";
    e.textChanged = true;
    ASSERT_TRUE(store::saveModification(b, e, openIndex()).saved());
    openFloppy(2);
    openFloppy(1);
    EXPECT_EQ(lineRead(0, 1), "line one, changed");
    EXPECT_EQ(recordValues().text.header.nextNew, textHeader(1).nextNew);
}

TEST_F(KeptFloppies, AWriteMadeWhileTheFloppyIsKeptIsReadWhenItIsTakenBack) {
    openFloppy(2);  // floppy 1's files kept, their images filled
    ASSERT_GE(files->keptBytes(), 4096);
    {
        // A record file of this program writing the title record, as the writing layer's do.
        RecordFile writer;
        ASSERT_EQ(writer.open(file("TEXT.001"), textRecordLength(widths())), FileResult::Ok);
        ASSERT_EQ(writer.read(built[0].title), FileResult::Ok);
        TextRecord title = unpackTextRecord(widths(), writer.buffer());
        title.text = PadRight("Written", W);
        packTextRecord(widths(), title, writer.buffer());
        ASSERT_EQ(writer.write(built[0].title), FileResult::Ok);
    }
    openFloppy(1);
    EXPECT_EQ(lineRead(0), "Written");
}

TEST_F(KeptFloppies, ATextFileTheBuilderReplacedIsReadAfresh) {
    openFloppy(2);
    // The builder writes a group's new files beside the old ones and renames them into place.
    std::string bytes = bytesOf("TEXT.001");
    const std::size_t at = static_cast<std::size_t>(built[0].title - 1) * static_cast<std::size_t>(textRecordLength(widths()));
    TextRecord title = unpackTextRecord(widths(), std::string_view(bytes).substr(at, static_cast<std::size_t>(textRecordLength(widths()))));
    title.text = PadRight("Rebuilt", W);
    Str record(static_cast<std::size_t>(textRecordLength(widths())), '\0');
    packTextRecord(widths(), title, record);
    bytes.replace(at, record.size(), record);
    filetest::writeFile(homePath() / "new.tmp", bytes);
    fs::rename(homePath() / "new.tmp", file("TEXT.001"));
    openFloppy(1);
    EXPECT_EQ(lineRead(0), "Rebuilt");
}

TEST_F(KeptFloppies, ASaveCutOffMeanwhileIsRolledBackBeforeTheFloppyIsReadAgain) {
    openFloppy(2);
    openFloppy(1);
    openFloppy(2);  // the folder's look has served the look for a journal since
    // What a save killed part-way leaves: a record written, its journal beside the group.
    const std::string before = bytesOf("TEXT.001");
    std::string cut = before;
    cut.replace(0, 4, "XXXX");
    filetest::writeFile(file("TEXT.001"), cut);
    const store::GroupPlace& place = store::currentGroupPlace(b);
    store::Journal j;
    j.files.push_back({'C', file("TEXT.001").filename().string(), static_cast<long long>(before.size())});
    j.ranges.push_back({0, 0, before.substr(0, 4)});
    filetest::writeFile(place.journal, store::journalHeader("XR") + store::journalFileEntry(0, j.files[0]) +
                                           store::journalRangeEntry(j.ranges[0]));
    openFloppy(1);
    EXPECT_FALSE(fs::exists(place.journal));
    EXPECT_EQ(bytesOf("TEXT.001"), before);
    EXPECT_EQ(lineRead(0), "Amazing");
}

}  // namespace
}  // namespace lume
