// A File Group written byte by byte as another program of the old system would have left it:
// one INDEX floppy, one TEXT floppy, every file laid out here from the record layouts alone,
// without the suite's own packers, so that a test compares two readings of the same layouts.
// It differs from the builder where the layouts leave room: title records carry status -1,
// empty alternate slots hold the "Reserved...." filler, the lower bound is blanks, the text and
// key-extension files each keep a record on their free lists, and the parameter file has DOS
// line ends and a Ctrl-Z end mark.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lume::independent {

// A packed reference as its five values: book 1..66, chapter, first and second verse, form
// (199 single, 1 and following, 2 range, 4 list); 199 is none.
struct Ref {
    int book, chapter = 199, first = 199, second = 199, form = 199;
};

struct Item {
    std::string subject, title;
    std::vector<std::string> lines;  // text and music lines in chain order
    std::vector<std::string> alternates;
    std::vector<Ref> references;
    bool deleted = false;  // deleted from the search: records of status -4, entries of pointer 1 -4
    bool zeroContinuation = false;  // the main subject's continuation begins with a record of zeros
};

struct Group {
    std::string abbreviation = "XR", name = "LORE";
    int K = 17, W = 60, X = 40;
    std::vector<Item> items;
};

namespace detail {

inline std::string int16(int v) {
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

inline void put(std::string& rec, std::size_t at, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size() && at + i < rec.size(); ++i) rec[at + i] = bytes[i];
}

inline std::string padded(const std::string& s, std::size_t width) {
    std::string out = s.substr(0, std::min(s.size(), width));
    out.resize(width, ' ');
    return out;
}

inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// An 8-byte real of a whole number: 7 mantissa bytes low first (the top bit, implied 1, holds
// the sign 0), then the exponent 128 + the number's bit length.
inline std::string real8(std::uint64_t v) {
    if (v == 0) return std::string(8, '\0');
    int bits = 0;
    while ((v >> bits) != 0) ++bits;
    std::uint64_t m = v << (56 - bits);
    m &= ~(std::uint64_t{1} << 55);
    std::string out;
    for (int i = 0; i < 7; ++i) out += static_cast<char>((m >> (8 * i)) & 0xFF);
    out += static_cast<char>(128 + bits);
    return out;
}

inline char stored(int v) { return static_cast<char>(v == 199 ? 1 : v + 1); }

inline std::string packed(const Ref& r) {
    return std::string{stored(128 + r.book), stored(r.chapter), stored(r.first), stored(r.second), stored(r.form)};
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Entry {
    std::string key;  // K + 1 bytes: key text, TEXT floppy number
    int title, firstAlternate, extension;
};

// Header (last record), lower bound, the entries sorted as unsigned bytes, high sentinel.
inline std::string sortedKeys(std::vector<Entry> entries, std::size_t length, std::size_t keyWidth,
                              const std::string& lowKey) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end(),
                                            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    const int last = static_cast<int>(entries.size()) + 3;
    std::string header(length, '\0'), low(length, '\0'), high(length, '\0');
    put(header, 0, int16(last));
    put(low, 6, lowKey);
    std::string file = header + low;
    for (const Entry& e : entries) {
        std::string rec(length, '\0');
        put(rec, 0, int16(e.title));
        put(rec, 2, int16(e.firstAlternate));
        put(rec, 4, int16(e.extension));
        put(rec, 6, e.key);
        file += rec;
    }
    put(high, 0, int16(last));
    put(high, 6, std::string(keyWidth, static_cast<char>(200)));
    return file + high;
}

}  // namespace detail

// Writes the group's files into `dir`.
inline void writeGroup(const std::filesystem::path& dir, const Group& g) {
    using namespace detail;
    const std::size_t K = static_cast<std::size_t>(g.K), W = static_cast<std::size_t>(g.W),
                      X = static_cast<std::size_t>(g.X);
    const std::size_t textLen = K + W + 10, extLen = X + 2, keyLen = K + 7, pendingLen = K + 8;
    const std::string p = dir.string() + "/" + g.abbreviation;

    // Key-extension file: record 2 is a free record left by an earlier deletion.
    std::string ext(extLen, '\0');
    {
        std::string freed(extLen, ' ');
        put(freed, 0, int16(0));
        ext += freed;
    }
    auto carry = [&](const std::string& subject, bool zeros = false) -> int {
        if (subject.size() <= K) return 0;
        const std::string rest = subject.substr(K);
        const int first = static_cast<int>(ext.size() / extLen) + 1;
        if (zeros) {
            std::string rec(extLen, '\0');
            put(rec, 0, int16(first + 1));
            ext += rec;
        }
        for (std::size_t at = 0; at < rest.size(); at += X) {
            const int number = static_cast<int>(ext.size() / extLen) + 1;
            std::string rec(extLen, ' ');
            put(rec, 0, int16(at + X < rest.size() ? number + 1 : 0));
            put(rec, 2, padded(rest.substr(at, X), X));
            ext += rec;
        }
        return first;
    };

    // Text file: record 2 is free as well; the items follow it.
    std::string text(textLen, '\0');
    {
        std::string freed(textLen, ' ');
        put(freed, 0, int16(0));
        text += freed;
    }
    std::vector<Entry> entries;
    const std::string filler = "Reserved...............................................";
    const std::size_t refSlots = W / 5;
    for (const Item& it : g.items) {
        const int subjectLink = carry(it.subject, it.zeroContinuation);
        std::vector<int> altLinks;
        for (const std::string& a : it.alternates) altLinks.push_back(carry(a));
        struct Rec {
            int status, line;
            std::string field;
        };
        std::vector<Rec> chain;
        chain.push_back({-1, 0, padded(it.title, W)});
        int line = 0;
        for (const std::string& l : it.lines) chain.push_back({-1, line += 10, padded(l, W)});
        const std::size_t firstAlt = chain.size();
        for (std::size_t r = 0; r == 0 || r * 3 < it.alternates.size(); ++r) {
            std::string field(W, ' ');
            for (std::size_t s = 0; s < 3; ++s) {
                const std::size_t i = r * 3 + s;
                const std::string slot = i < it.alternates.size() ? padded(it.alternates[i], K) : padded(filler, K);
                put(field, s * (K + 2), slot + int16(i < it.alternates.size() ? altLinks[i] : 0));
            }
            chain.push_back({-2, 0, field});
        }
        for (std::size_t r = 0; r * refSlots < it.references.size(); ++r) {
            std::string field(W, ' ');
            for (std::size_t s = 0; s < refSlots && r * refSlots + s < it.references.size(); ++s)
                put(field, s * 5, packed(it.references[r * refSlots + s]));
            chain.push_back({-3, 0, field});
        }
        const int first = static_cast<int>(text.size() / textLen) + 1;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            std::string rec(textLen, '\0');
            put(rec, 0, int16(it.deleted ? -4 : chain[i].status));
            put(rec, 2, padded(it.subject, K));
            put(rec, K + 2, int16(subjectLink));
            put(rec, K + 4, int16(chain[i].line));
            put(rec, K + 6, chain[i].field);
            put(rec, K + W + 6, int16(i == 0 ? 0 : first + static_cast<int>(i) - 1));
            put(rec, K + W + 8, int16(i + 1 < chain.size() ? first + static_cast<int>(i) + 1 : 0));
            text += rec;
        }
        const int alt = first + static_cast<int>(firstAlt), title = it.deleted ? -4 : first;
        const std::string floppy(1, '\1');
        entries.push_back({padded(upper(it.subject), K) + floppy, title, alt, subjectLink});
        for (std::size_t i = 0; i < it.alternates.size(); ++i)
            entries.push_back({padded(upper(it.alternates[i]), K) + floppy, title, alt, altLinks[i]});
        for (const Ref& r : it.references) entries.push_back({padded(packed(r), K) + floppy, title, alt, 0});
    }
    // Headers: free head 2, next new past the last record; the text file names its floppy.
    put(text, 0, int16(2) + int16(static_cast<int>(text.size() / textLen) + 1) + " " + "\1" + int16(0));
    put(ext, 0, int16(2) + int16(static_cast<int>(ext.size() / extLen) + 1));
    writeBytes(p + "TEXT.001", text);
    writeBytes(p + "KEXT.001", ext);
    const std::string keys = sortedKeys(entries, keyLen, K + 1, std::string(K + 1, ' '));
    writeBytes(p + "KEYS.001", keys);
    writeBytes(p + "KEYS.TMP", sortedKeys({}, pendingLen, K + 2, std::string(K + 2, ' ')));

    // Index floppy table: one floppy, its lowest and highest key, the records of its index.
    {
        const std::size_t len = 2 * K + 6;
        std::string header(len, '\0'), floppy(len, ' ');
        put(header, 0, int16(3) + std::string(1, '\0'));
        const std::string lowest = keys.substr(2 * keyLen + 6, K), highest = keys.substr(keys.size() - 2 * keyLen + 6, K);
        put(floppy, 0, std::string("1") + "\1" + (entries.empty() ? std::string(K, ' ') : lowest) +
                           (entries.empty() ? std::string(K, ' ') : highest) + int16(static_cast<int>(keys.size() / keyLen)) + int16(0));
        writeBytes(p + "CDKY.DDF", header + floppy);
    }

    // Group reference file: the configuration record, then the drive map.
    {
        std::string c(256, '\0');
        put(c, 0, std::string{static_cast<char>(26), static_cast<char>(12), static_cast<char>(31)});
        put(c, 19, real8(1457664));
        put(c, 27, std::string(40, ' '));
        put(c, 79, std::string(30, ' '));
        put(c, 109, "NNN");
        put(c, 148, int16(g.K) + int16(g.X) + int16(60) + "C:C:C:" + int16(g.W));
        put(c, 162, std::string(30, ' '));
        put(c, 192, "NNNNHCN0N");
        put(c, 201, real8(1457664));
        put(c, 209, padded(g.name, 10) + padded(g.abbreviation, 4) + "\2");
        put(c, 234, " ");
        put(c, 237, int16(707) + " 1NNNNN");
        std::string map = std::string(255, 'C') + " ";
        writeBytes(p + "REFR.DDF", c + map);
    }

    // Display settings: attributes in hexadecimal, texts, edit keys (a byte 0 stands for 128),
    // the warning tune.
    {
        std::string v;
        auto rec = [&](const std::string& s) { v += padded(s, 20); };
        rec("0707070F700F07070F70");
        rec("1E1F4F3F1A1B71707F1E");
        for (int i = 0; i < 13; ++i) rec("");
        rec("\r");
        rec("\x1b");
        rec(std::string{'\0', 'Q'});
        for (int i = 3; i < 20; ++i) rec("");
        rec("T120 O3 C8 E8 G4");
        writeBytes(p + "VDEO.DDF", v);
    }

    // Parameter file, as DOS wrote it.
    {
        std::string f = "\"N00\",\"\"\r\n";
        auto line = [&](const char* name, std::size_t len) {
            f += "\"\",\"C:" + std::string(name) + "\"," + std::to_string(len) + ",\"R\",1\r\n";
        };
        line("XRREFR.DDF", 256);
        line("XRCDKY.DDF", 2 * K + 6);
        line("XRVDEO.DDF", 20);
        line("XRTEXT.DDF", textLen);
        line("XRKEXT.DDF", extLen);
        line("XRKEYS.IX1", keyLen);
        line("XRKEYS.TMP", pendingLen);
        f += '\x1a';
        writeBytes(p + "FILE", f);
    }
}

}  // namespace lume::independent
