// A File Group opened for reading by one reader: the group's configuration copied from a block
// the group was loaded into (words::openGroupForReading), and the reader's own open files - the
// index of one INDEX floppy and the text and key-extension files of the TEXT floppies it was
// asked for - so that every reader reads on its own, whatever other readers do.
//
// Threads: a GroupReader belongs to one thread; make one reader per thread from the same
// loaded block. The block is only read, in the constructor (several threads may construct
// readers from it at once while nobody changes it); the reader keeps its own copy of the
// group's configuration and names its files from that copy. It opens its files itself,
// read-only, each with its own descriptor, and reads them with positioned reads that touch no
// shared record buffer and no shared image. Nothing global mutable lies on its read path (the
// folder listings the drives look names up in are kept behind their own lock in
// platform/files). The block the group was loaded into stays its owner's - the screen's, in
// the search program - and the program's file table is not used.
//
// Every byte read is checked: an index whose header names records the file does not hold, or
// whose keys are out of order, is named and not searched; an entry pointing outside the text
// file is an item that cannot be read, named in its problem.
#pragma once
#include <list>
#include <memory>
#include <string>

#include "lib/block.h"
#include "lib/read/index_source.h"
#include "lib/record_formats.h"
#include "lib/item/item.h"
#include "platform/files/record_file.h"

namespace lume::read {

// The index of one INDEX floppy, read a run of records at a time.
class IndexFile : public IndexSource {
public:
    // Empty, or why the file cannot be searched.
    Str open(const std::filesystem::path& path, const std::filesystem::path& folder, int length, int K, const Str& name);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    int last() const { return last_; }

    bool entry(int position, IndexEntryRead& out) override;
    int find(const Str& key, bool& exact) override;

private:
    RecordFile file_;
    int K_ = 0, last_ = 0;
    int runFirst_ = 0, runCount_ = 0;  // the records held in run_
    std::string run_;
};

class GroupReader {
public:
    explicit GroupReader(const SharedBlock& loaded);
    GroupReader(const GroupReader&) = delete;
    GroupReader& operator=(const GroupReader&) = delete;

    const RecordWidths& widths() const { return w_; }
    const Str& group() const { return config_.GRABB; }

    // The INDEX floppy the index floppy table gives a key (0 when the table is empty).
    int indexFloppyFor(const Str& key);
    // Opens the index of INDEX floppy n (the one open before is closed). Empty, or why not.
    Str openIndex(int n);
    IndexFile& index() { return index_; }

    // Makes TEXT floppy n's text file (and its key-extension file, when it has one) the
    // current one; a floppy opened before in this reader is taken back from the few kept open.
    // Empty, or why not.
    Str openText(int n);
    RecordFile* text() { return current_ ? &current_->text : nullptr; }
    RecordFile* keyExt() { return current_ && current_->ext.isOpen() ? &current_->ext : nullptr; }
    int textFloppy() const { return current_ ? current_->floppy : 0; }

    // The asked parts of an item (words::ItemPart), read from its TEXT floppy.
    words::Item item(const words::ItemId& id, Int firstAlternate, unsigned parts);

private:
    struct TextFloppy {
        int floppy = 0;
        long long records = 0;  // of the text file, when it was opened
        RecordFile text, ext;
    };
    Str openFile(RecordFile& f, const Str& drive, const Str& name, const Str& logical);

    SharedBlock config_;  // this reader's copy: file names and the index floppy table
    RecordWidths w_;
    IndexFile index_;
    std::list<TextFloppy> floppies_;  // the most recent first
    TextFloppy* current_ = nullptr;
};

}  // namespace lume::read
