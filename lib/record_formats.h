// The record layouts of a File Group's content files, in one place: the index (XRKEYS.IX1) and
// the pending-changes index (XRKEYS.TMP), the text file (XRTEXT.DDF) and the key-extension file
// (XRKEXT.DDF); their headers, the reuse of free records, long subjects carried on in
// key-extension records, and the walks along an item's chain of text records.
//
// Widths come from the group configuration: K = RB15 (subject key), W = TXTLEN (text field of a
// text record), X = RB16 (data field of a key-extension record). Integers are 2 bytes, low byte
// first; texts are fixed-width CP437 fields padded with blanks.
//
// Everything here reads bytes it is given or reads files through the record-file layer without
// touching a file's record buffer, so the record values a program holds stay as they were.
// The index is searched, stepped and changed by X7000; this module only says where its fields
// lie.
//
// Damaged files: unpacking a record shorter than its layout reads the missing bytes as zeros
// (and missing text as nothing); packing into one cuts the fields at its end. Walks and reads
// of chains are bounded by the records the file holds: a link past the end, to the header, to
// a record number below 1 or back into the part already walked stops the walk, and what was
// read up to there comes back with a description of the fault. Nothing is ever written by a
// read.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/block.h"
#include "platform/files/record_file.h"
#include "platform/files/result.h"

namespace lume {

// ---------------------------------------------------------------- widths and lengths

struct RecordWidths {
    int K = 0;  // subject key width, RB15
    int W = 0;  // text field of a text record, TXTLEN
    int X = 0;  // data field of a key-extension record, RB16
};
RecordWidths recordWidths(const SharedBlock& b);
// Empty when records of these widths can be laid out; otherwise what is wrong (a group
// configuration with a width of 0 or below, or records longer than a record file takes).
Str widthsProblem(const RecordWidths& w);

int indexRecordLength(int K);                   // K + 7
int pendingRecordLength(int K);                 // K + 8
int textRecordLength(const RecordWidths& w);    // K + W + 10
int keyExtRecordLength(int X);                  // X + 2

// Record numbers are 2-byte ints: no file of these kinds has a record beyond this.
inline constexpr int kMaxRecordNumber = 32767;
// The most bytes a group file of records of this length can hold; one that is longer is
// damaged or crafted, and is never read whole.
inline constexpr long long maxRecordFileBytes(int recordLength) {
    return static_cast<long long>(kMaxRecordNumber) * (recordLength > 0 ? recordLength : 1);
}

// ---------------------------------------------------------------- the index

// Where the fields of an index record lie. The key field that X7000 compares and returns
// (YFK) starts at `keyField` and is `keyLength` bytes long (YL), after `leadingInts` pointers
// (YNI).
struct IndexLayout {
    int pointer1 = 0;      // title record of the item; kDeletedEntry marks a deleted entry
    int pointer2 = 2;      // first alternate-subject record of the item
    int pointer3 = 4;      // first key-extension record of a key longer than K (0 = none)
    int keyField = 6;      // the whole key: [INDEX floppy byte] key text, TEXT floppy byte
    int indexFloppy = -1;  // pending-changes index only: the INDEX floppy the key belongs to
    int keyText = 6;       // the K characters of key text
    int textFloppy = 0;    // the TEXT floppy number of the item
    int keyLength = 0;     // bytes of the key field
    int leadingInts = 3;
    int length = 0;        // record length
};
IndexLayout indexLayout(int K);
IndexLayout pendingIndexLayout(int K);

inline constexpr Int kDeletedEntry = -4;            // pointer 1 of a deleted index entry
inline constexpr unsigned char kHighKeyByte = 200;  // every byte of the high sentinel's key

struct IndexEntry {
    Int pointer1 = 0, pointer2 = 0, pointer3 = 0;
    Int indexFloppy = 0;  // pending-changes index only
    Str keyText;          // K characters
    Int textFloppy = 0;
};
IndexEntry unpackIndexEntry(const IndexLayout& layout, std::string_view record);
void packIndexEntry(const IndexLayout& layout, const IndexEntry& entry, std::string& record);
// The key field of an entry as the index sorts it: [INDEX floppy byte,] key text cut or
// blank-padded to K, TEXT floppy byte.
Str indexKey(const IndexLayout& layout, const IndexEntry& entry);
// The key of the high sentinel record.
Str highSentinelKey(const IndexLayout& layout);
// A key whose first byte is 200 or 0 ends the entries of an INDEX floppy; so does an empty one.
bool endsEntries(std::string_view key);

// Key text of a subject: in capitals, blank-padded or cut to K.
Str subjectKeyText(const Str& subject, int K);
// The same written over the K characters at `at`.
void putSubjectKeyText(char* at, std::string_view subject, int K);
// Key text of a packed scripture reference: its 5 bytes, then blanks to K.
Str referenceKeyText(const Str& packed, int K);

// ---------------------------------------------------------------- the text file

// Status values of a text record.
inline constexpr Int kTextLine = -1;       // -1 or more: the title record or a text line
inline constexpr Int kAlternates = -2;     // alternate-subject record
inline constexpr Int kReferences = -3;     // scripture-reference record
inline constexpr Int kDeletedRecord = -4;

struct TextLayout {
    int status = 0;
    int key = 2;
    int extLink = 0, lineNumber = 0, text = 0, back = 0, forward = 0;
    int length = 0;
};
TextLayout textLayout(const RecordWidths& w);

// Record 1 of a text file.
struct TextHeader {
    Int freeHead = 0;     // first free record, 0 = none
    Int nextNew = 0;      // lowest record never yet written
    Str reserved;         // one character
    Int floppy = 0;       // the TEXT floppy number of the file, one byte
    Int reservedInt = 0;
};
inline constexpr int kTextHeaderReserved = 4, kTextHeaderFloppy = 5, kTextHeaderReservedInt = 6;

// Records 2 and above.
struct TextRecord {
    Int status = 0;       // see the status values; in a free record the next free record
    Str key;              // the item's main subject, K characters
    Int extLink = 0;      // first key-extension record of the rest of the main subject
    Int lineNumber = 0;
    Str text;             // W characters: a line, a title, or packed slots
    Int back = 0;         // previous record of the chain, 0 = none
    Int forward = 0;      // next record of the chain, 0 = end
};

TextHeader unpackTextHeader(std::string_view record);
void packTextHeader(const TextHeader& h, std::string& record);
TextRecord unpackTextRecord(const RecordWidths& w, std::string_view record);
void packTextRecord(const RecordWidths& w, const TextRecord& r, std::string& record);

// Alternate-subject records carry three slots of K + 2 bytes in their text field: K
// characters of subject and the int link to the rest of a longer one.
inline constexpr int kAlternateSlots = 3;
struct AlternateSlot {
    Str subject;     // K characters (fewer when the text field ends inside the slot)
    Int extLink = 0;
};
AlternateSlot alternateSlot(std::string_view text, int K, int slot);  // slot 0..2
// The same, its subject as it lies in `text`.
struct AlternateSlotView {
    std::string_view subject;
    Int extLink = 0;
};
AlternateSlotView alternateSlotView(std::string_view text, int K, int slot);
// Stores the slot into the text field, cut at the field's end.
void putAlternateSlot(Str& text, int K, int slot, const AlternateSlot& value);
// The placeholder the editors write into unused slots: "Reserved" and 47 dots.
const Str& reservedSubjectText();
// A slot is empty when its first 6 characters occur in the placeholder.
bool isReservedSlot(std::string_view subject);

// The longest title an item may have: the title field of the search program's Modify is the
// text width less 4, so a longer title could not be edited whole.
int titleWidth(int W);

// Scripture-reference records carry floor(W / 5) packed references of 5 bytes.
int referenceSlots(int W);
Str referenceSlot(std::string_view text, int slot);  // slot 0 .. referenceSlots(W) - 1
bool isEmptyReference(std::string_view slot);         // 5 blanks

// ---------------------------------------------------------------- the key-extension file

struct KeyExtHeader {
    Int freeHead = 0;
    Int nextNew = 0;
};
struct KeyExtRecord {
    Int next = 0;  // next record of the continuation (0 = last); in a free record the next free
    Str data;      // X characters
};
KeyExtHeader unpackKeyExtHeader(std::string_view record);
void packKeyExtHeader(const KeyExtHeader& h, std::string& record);
KeyExtRecord unpackKeyExtRecord(const RecordWidths& w, std::string_view record);
void packKeyExtRecord(const RecordWidths& w, const KeyExtRecord& r, std::string& record);

// ---------------------------------------------------------------- operations on the files

// A new record of a text or key-extension file (both keep the free head and next new at the
// start of record 1, and the next free record in the first field of a free record): the free
// head when there is one, which the record's first field then replaces; otherwise next new,
// which goes up by 1. The header is written back at once.
//
// Refused, with nothing written, when the header cannot be trusted: a free head outside
// records 2 .. the last record of the file (free records were all written once), a next new
// below 2 or at the largest record number, or a record at next new that already holds data
// (the header was not written back after an earlier allocation, and taking the record would
// overwrite it). A next new beyond the end is taken: the records between read as zeros.
struct Allocation {
    Int record = 0;          // 0 when refused
    FileResult result = FileResult::Ok;
    Str problem;             // empty on success
};
Allocation allocateRecord(RecordFile& file);

// A long text: the K characters held in the record, followed by the data of its key-extension
// records from `link` on (data made only of character 0 adds nothing).
struct LongText {
    Str text;
    int records = 0;  // continuation records read
    Str problem;      // empty when the chain ended with a next of 0
};
LongText readLongText(RecordFile& ext, const RecordWidths& w, std::string_view first, Int link);

// What a text longer than K leaves for continuation records: X characters each, the last
// blank-padded. Nothing for a text of K characters or fewer.
std::vector<Str> continuationData(const Str& text, const RecordWidths& w);
// Allocates and writes the continuation records of a text; `link` is the first of them, 0
// when the text fits in its K characters. On a refusal the records already allocated stay
// allocated (free records are never given back) and link is 0.
struct ContinuationWrite {
    Int link = 0;
    Str problem;
};
ContinuationWrite writeContinuation(RecordFile& ext, const RecordWidths& w, const Str& text);

// One text record of a chain and its record number.
struct ChainRecord {
    Int number = 0;
    TextRecord record;
};
struct ChainWalk {
    std::vector<ChainRecord> records;
    Str problem;  // empty when the walk ended where the chain says it ends
};
// The title record and the text and music lines after it, following forward links up to the
// first record of status -2 (not included) or the end of the chain.
ChainWalk walkTextLines(RecordFile& text, const RecordWidths& w, Int title);
// The same walk without keeping the records: `visit` sees the text field (W characters) of
// each record in turn and ends the walk by returning true. The walk's problem, as above.
Str visitTextLines(RecordFile& text, const RecordWidths& w, Int title, const std::function<bool(std::string_view)>& visit);
// The same walk as walkTextLines, each record unpacked in turn into one record whose strings'
// room is kept from one to the next: `visit` sees its number and fields (valid for the call).
// The walk's problem, as above.
Str visitTextRecords(RecordFile& text, const RecordWidths& w, Int title,
                     const std::function<void(Int number, const TextRecord& record)>& visit);
// From the first alternate-subject record (pointer 2 of the item's index entries) on: the
// alternate-subject records up to the first record of status -3, and the reference records
// from there to the end of the chain.
struct SubjectWalk {
    std::vector<ChainRecord> alternates;
    std::vector<ChainRecord> references;
    Str problem;
};
SubjectWalk walkSubjects(RecordFile& text, const RecordWidths& w, Int first);

// Whether a record of the text file links into the key-extension file: the link of a main
// subject in any record (a free record keeps the one it had), or of an alternate subject.
// A text file that does has lost part of its subjects when its key-extension file is missing.
bool linksToKeyExtensions(const RecordFile& text, const RecordWidths& w);

}  // namespace lume
