#include "lib/sorted_keys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files/file_table.h"
#include "platform/files/numbers.h"
#include "platform/files/record_file.h"
#include "platform/platform.h"

namespace lume {
namespace {

constexpr int kLowEnd = 2;       // record 2: never compared
constexpr int kFirstData = 3;    // the first data record; also the smallest sound header
constexpr int kMaxLast = 32766;  // so that YT = last + 1 and YH after the last read fit an Int
constexpr char kEndChar = '}';
constexpr char kSentinelChar = static_cast<char>(200);

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// One call's view of the key file. The record buffer of the file is the old FIELD buffer:
// integer i (1-based) at bytes 2(i-1), 2(i-1)+1, then the key of YL bytes.
struct KeyFile {
    SharedBlock& b;
    RecordFile& f;
    int ni;     // YNI
    int keyAt;  // 2 * YNI, or 2 when YNI is 0
    int yl;     // YL

    std::string_view bufferKey() const {
        return std::string_view(f.buffer()).substr(at(keyAt), at(yl));
    }
    // YFK and YF(1..YNI) show the buffer, as the fields bound to it did.
    void bind() {
        b.YFK.assign(bufferKey());
        for (int i = 1; i <= ni; ++i) b.YF[at(i)].assign(f.buffer().data() + 2 * (i - 1), 2);
    }
    // The layout fits the record (layoutFits), so the integers lie inside the buffer.
    Int intAt(int i) const {
        const auto* p = reinterpret_cast<const unsigned char*>(f.buffer().data()) + 2 * (i - 1);
        return static_cast<Int>(static_cast<std::int16_t>(p[0] | (p[1] << 8)));
    }
    void pointersToBuffer() {
        if (ni == 0) {
            f.putInt16(0, b.YR);
        } else {
            for (int i = 1; i <= ni; ++i) f.putInt16(2 * (i - 1), b.YRA[at(i)]);
        }
    }
    void pointersFromBuffer() {
        if (ni == 0) {
            b.YR = intAt(1);
        } else {
            for (int i = 1; i <= ni; ++i) b.YRA[at(i)] = intAt(i);
        }
    }
    void clearPointers() {
        if (ni == 0) {
            b.YR = 0;
        } else {
            for (int i = 1; i <= ni; ++i) b.YRA[at(i)] = 0;
        }
    }
    void savePointers() {
        if (ni == 0) {
            b.YRS[0] = b.YR;
        } else {
            for (int i = 1; i <= ni; ++i) b.YRS[at(i)] = b.YRA[at(i)];
        }
    }
    void restorePointers() {
        if (ni == 0) {
            b.YR = b.YRS[0];
        } else {
            for (int i = 1; i <= ni; ++i) b.YRA[at(i)] = b.YRS[at(i)];
        }
    }
    void keyToBuffer(std::string_view key) { f.putText(Field{keyAt, yl}, key); }
};

// The steps of one insert or delete reach the file in as few writes as the record layer can
// make of them (RecordFile::holdWrites); whatever way the operation ends, they are written.
class HeldWrites {
public:
    explicit HeldWrites(RecordFile& f) : f_(f) { f_.holdWrites(); }
    ~HeldWrites() { f_.flushWrites(); }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;
    bool flush() { return f_.flushWrites() == FileResult::Ok; }

private:
    RecordFile& f_;
};

bool ok(FileResult r) { return r == FileResult::Ok; }

// The header's last record number, read without touching the record buffer; false when the
// header cannot be read or is not sound: the last record must lie between 3 (an empty file:
// header, low end, high end) and both the records the file holds and kMaxLast.
//
// A reading loop asks this at every record: the answer is kept for the open file until a
// record file of this program is written (RecordFile::changeCount; other programs cannot
// write a file this one holds open). Each thread keeps its own answer, so that readers on
// threads of their own neither share nor race for it; it needs no forgetting, since it names
// the open file and the writes it holds for.
bool soundLast(const KeyFile& k, int& last) {
    struct Known {
        unsigned long long serial = 0, changes = 0;
        int last = 0;
    };
    thread_local Known known;
    const unsigned long long serial = k.f.openSerial(), changes = RecordFile::changeCount();
    if (serial != 0 && known.serial == serial && known.changes == changes) {
        last = known.last;
        return true;
    }
    char header[2];
    if (!ok(k.f.readBytes(0, header, sizeof header))) return false;
    last = int16FromBytes(std::string_view(header, sizeof header));
    const bool sound = last >= kFirstData && last <= kMaxLast && last <= k.f.count();
    if (sound) known = {serial, changes, last};
    return sound;
}

// Whether record n holds a key made only of characters 200 (the high end an insert writes)
// or only of "}" (the end key sequential reading stops at); false when it cannot be read. The
// record buffer is not touched.
bool holdsEndKey(const KeyFile& k, int n) {
    // The usual keys fit on the stack: an insert then allocates nothing for this.
    char small[64];
    std::string large;
    char* key = small;
    if (at(k.yl) > sizeof small) {
        large.resize(at(k.yl));
        key = large.data();
    }
    const long long from = static_cast<long long>(n - 1) * k.f.recordLength() + k.keyAt;
    if (!ok(k.f.readBytes(from, key, at(k.yl)))) return false;
    const std::string_view v(key, at(k.yl));
    return std::all_of(v.begin(), v.end(), [](char c) { return c == kSentinelChar; }) ||
           std::all_of(v.begin(), v.end(), [](char c) { return c == kEndChar; });
}

// 7090. The caller has made sure the file is usable; false when the read failed.
bool readHeader(KeyFile& k) {
    if (!ok(k.f.read(1))) return false;
    k.bind();
    if (k.ni == 0) {
        k.b.YT = k.f.getInt16(0);
    } else {
        for (int i = 1; i <= k.ni; ++i) k.b.YHD[at(i)] = k.f.getInt16(2 * (i - 1));
        k.b.YT = k.b.YHD[1];
    }
    return true;
}

// 7000, on a file whose header was found sound. False when a read failed (Y4 = 1).
bool search(KeyFile& k) {
    SharedBlock& b = k.b;
    if (!readHeader(k)) {
        b.Y4 = 1;
        return false;
    }
    const int last = b.YT;
    b.Y4 = 1;
    b.YK += b.YPAD;
    if (b.YK.size() > at(k.yl)) b.YK.resize(at(k.yl));
    k.clearPointers();
    const KeyProbe probe = probeSortedKeys(k.f, k.keyAt, k.yl, b.YK, last);
    const int yb = probe.low, yt = probe.high, yh = probe.position, lastRead = probe.lastCompared;
    bool readOk = !probe.failed;
    if (probe.found) b.Y4 = 0;
    if (probe.failed) {
        // The buffer as the old routine's reads left it: the last record compared, then the
        // failed read again.
        if (lastRead != 1) k.f.read(lastRead);
        k.f.read(yh);
    }
    if (readOk && lastRead != 1 && !ok(k.f.read(lastRead))) {
        readOk = false;
        b.Y4 = 1;
    }
    if (readOk && b.Y4 == 0) k.pointersFromBuffer();
    b.YB = static_cast<Int>(yb);
    b.YT = static_cast<Int>(yt);
    b.YH = static_cast<Int>(yh);
    k.bind();
    if (!readOk) b.Y4 = 1;
    return readOk;
}

void readHeaderOp(KeyFile& k) {
    int last = 0;
    const bool sound = soundLast(k, last);
    if (!readHeader(k) || !sound) k.b.Y4 = 1;
}

void searchOp(KeyFile& k) {
    int last = 0;
    if (!soundLast(k, last)) {
        k.b.Y4 = 1;
        return;
    }
    search(k);
}

void readOnOp(KeyFile& k) {
    SharedBlock& b = k.b;
    int last = 0;
    if (!soundLast(k, last) || b.YH < 0) {
        b.Y4 = 1;
        return;
    }
    if (b.YH == 0 && !search(k)) return;
    if (b.YH > last) {  // past the high end: the end, whatever the last record holds
        b.Y4 = 1;
        return;
    }
    if (!ok(k.f.read(b.YH))) {
        b.Y4 = 1;
        return;
    }
    k.pointersFromBuffer();
    k.bind();
    b.Y4 = std::all_of(b.YFK.begin(), b.YFK.end(), [](char c) { return c == kEndChar; }) && b.YFK.size() == at(k.yl) ? 1 : 0;
    b.YH = static_cast<Int>(b.YH + 1);
}

// What an insert and a delete do first: refuse a file they may not change, and without a
// position search YK, keeping the caller's pointers. false when the operation stops there.
bool positionForChange(KeyFile& k, int& last) {
    SharedBlock& b = k.b;
    if (!k.f.writable() || !soundLast(k, last) || b.YH < 0) {
        b.Y4 = 1;
        return false;
    }
    if (b.YH == 0) {
        k.savePointers();
        const bool searched = search(k);
        k.restorePointers();
        if (!searched) return false;
    }
    return true;
}

void insertOp(KeyFile& k) {
    SharedBlock& b = k.b;
    int last = 0;
    if (!positionForChange(k, last)) return;
    // The new record goes to YH + 1: after the low end at the earliest, before the high end
    // at the latest, and the new last record must still fit.
    const int pos = b.YH;
    if (pos < kLowEnd || pos >= last || last + 1 > kMaxLast) {
        b.Y4 = 1;
        return;
    }
    // The header's integers as they are on the file, not a copy the caller may hold from
    // before (the layout fits the record: they lie inside it).
    char header[10];
    const std::size_t headerInts = at(std::max(k.ni, 1));
    if (!ok(k.f.readBytes(0, header, 2 * headerInts))) {
        b.Y4 = 1;
        return;
    }
    // With YNI > 0 the last record is moved up and then overwritten by the new high end: it
    // must be an end record, or the entry it holds would be lost.
    if (k.ni > 0 && !holdsEndKey(k, last)) {
        b.Y4 = 1;
        return;
    }
    if (k.ni == 0) {
        b.YT = static_cast<Int>(last);
    } else {
        for (int i = 1; i <= k.ni; ++i)
            b.YHD[at(i)] = int16FromBytes(std::string_view(header + 2 * (i - 1), 2));
    }
    // Records last down to pos + 1 one further. The old routine's last read was record
    // pos + 1, so that is what its buffer held when the new record was put into it.
    HeldWrites held(k.f);
    if (!ok(k.f.read(pos + 1)) || !ok(k.f.moveRecords(pos + 1, last - pos, 1))) {
        b.Y4 = 1;
        return;
    }
    k.pointersToBuffer();
    k.keyToBuffer(b.YK);
    if (!ok(k.f.write(pos + 1))) {
        b.Y4 = 1;
        return;
    }
    const auto newLast = static_cast<Int>(last + 1);
    k.f.putInt16(0, newLast);
    if (!ok(k.f.write(1))) {
        b.Y4 = 1;
        return;
    }
    if (k.ni > 0) {
        k.keyToBuffer(Str(at(k.yl), kSentinelChar));
        if (!ok(k.f.write(newLast))) {
            k.bind();
            b.Y4 = 1;
            return;
        }
        b.YHD[1] = newLast;
        b.YT = newLast;
    }
    k.bind();
    b.Y4 = held.flush() ? 0 : 1;
}

void rewriteOp(KeyFile& k) {
    SharedBlock& b = k.b;
    if (!k.f.writable() || b.YH < 0 || b.YH >= 32767) {
        b.Y4 = 1;
        return;
    }
    k.pointersToBuffer();
    k.keyToBuffer(b.YK);
    k.bind();
    if (!ok(k.f.write(b.YH + 1))) b.Y4 = 1;
}

void deleteOp(KeyFile& k) {
    SharedBlock& b = k.b;
    int last = 0;
    const bool searchFirst = b.YH == 0;
    if (!positionForChange(k, last)) return;
    if (searchFirst && b.Y4 != 0) return;  // not found: nothing deleted, Y4 stays 1
    // Only a data record goes: never the low end, the high end or a record past it.
    const int pos = b.YH;
    if (pos < kFirstData || pos >= last) {
        b.Y4 = 1;
        return;
    }
    if (!readHeader(k)) {
        b.Y4 = 1;
        return;
    }
    // Records pos + 1 .. last one back; the old routine's last read was record last, which
    // the move leaves where it was, so the header is written over a copy of it.
    HeldWrites held(k.f);
    if (!ok(k.f.moveRecords(pos + 1, last - pos, -1)) || !ok(k.f.read(last))) {
        b.Y4 = 1;
        return;
    }
    k.f.putInt16(0, static_cast<Int>(last - 1));
    k.bind();
    b.Y4 = ok(k.f.write(1)) && held.flush() ? 0 : 1;
}

// The record length must hold the integers and the key: 2 * YNI + YL, at least 2 + YL when
// YNI is 0 and at least 6 + YL when YNI > 0 (room for the header's three integers).
bool layoutFits(const SharedBlock& b, const RecordFile& f) {
    if (b.YNI < 0 || b.YNI > 5 || b.YL < 1) return false;
    const int ints = b.YNI == 0 ? 2 : std::max(2 * b.YNI, 6);
    return f.recordLength() >= ints + b.YL;
}

}  // namespace

KeyProbe probeSortedKeys(const RecordFile& f, int keyAt, int keyLength, std::string_view key, int last) {
    KeyProbe p;
    int yb = kLowEnd;
    int yt = last + 1;
    int yh = 0;
    // The probes compare in place, with no copy of the record compared.
    const std::size_t n = std::min(key.size(), at(keyLength));
    for (;;) {
        yh = (yb + yt) / 2;
        if (yh == yt || yh == yb) break;
        int c = 0;
        const long long keyOffset = static_cast<long long>(yh - 1) * f.recordLength() + keyAt;
        if (!ok(f.compareBytes(keyOffset, key.substr(0, n), c))) {
            p.failed = true;
            break;
        }
        p.lastCompared = yh;
        // A key that begins another sorts before it.
        if (c == 0 && key.size() < at(keyLength)) c = -1;
        if (c < 0) {
            yt = yh;
        } else if (c > 0) {
            yb = yh;
        } else {
            p.found = true;
            break;
        }
    }
    p.low = yb;
    p.high = yt;
    p.position = yh;
    return p;
}

int firstKeyOutOfOrder(const RecordFile& f, int YNI, int YL) {
    if (!f.isOpen() || YNI < 0 || YNI > 5 || YL < 1) return 0;
    const int keyAt = YNI == 0 ? 2 : 2 * YNI;
    const int length = f.recordLength();
    if (length < (YNI == 0 ? 2 : std::max(2 * YNI, 6)) + YL) return 0;
    char header[2];
    if (!ok(f.readBytes(0, header, sizeof header))) return 0;
    const int last = int16FromBytes(std::string_view(header, sizeof header));
    if (last < kFirstData + 2 || last > kMaxLast || last > f.count()) return 0;
    std::string records;
    if (!ok(f.readRecords(kFirstData, last - kFirstData, records))) return 0;
    const std::string_view all(records);
    auto key = [&](int n) { return all.substr(at((n - kFirstData) * length + keyAt), at(YL)); };
    // string_view orders char as unsigned char, byte by byte, as the keys are sorted.
    for (int n = kFirstData + 1; n < last; ++n)
        if (key(n) < key(n - 1)) return n;
    return 0;
}

void X7000(SharedBlock& b, Int& code) {
    switch (code) {
        case 7000: case 7090: case 7100: case 7200: case 7290: case 7300: break;
        default: return;  // 7390 and any other code: nothing happens
    }
    FileTable* table = platform().files;
    RecordFile* f = table ? table->record(b.Y0) : nullptr;
    if (!f || !f->isOpen() || !layoutFits(b, *f)) {
        b.Y4 = 1;
        return;
    }
    // The key file is read through its image in memory (record_file.h): a search, a range of
    // reads and the moves of an insert or delete then cost no system call beyond the writes.
    f->setImage(true);
    KeyFile k{b, *f, b.YNI, b.YNI == 0 ? 2 : 2 * b.YNI, b.YL};
    switch (code) {
        case 7000: searchOp(k); break;
        case 7090: readHeaderOp(k); break;
        case 7100: readOnOp(k); break;
        case 7200: insertOp(k); break;
        case 7290: rewriteOp(k); break;
        case 7300: deleteOp(k); break;
        default: break;
    }
}

}  // namespace lume
