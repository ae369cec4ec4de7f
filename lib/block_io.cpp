/*
 * Turns a SharedBlock into one byte string and back. Both directions hand a visitor to
 * forEachField, so that list alone sets which fields travel and in what order. Each field goes out
 * as name length, name, type code, element count and values, and the reader checks the first four
 * before it takes a value. Decoding fills a separate block and moves it over the caller's only
 * when the whole string was accepted, so an error leaves the caller's block as it was.
 */
#include "lib/block_io.h"

#include <cstring>
#include <type_traits>

namespace lume {
namespace {

constexpr char kMagic[] = "LUMENBROOK BLOCK 1\n";
constexpr std::size_t kMaxText = 1 << 20;  // no field of the block comes near this

// Left undefined, so a field of a type without a code fails to compile.
template <class T> struct Kind;
template <> struct Kind<Int> { static constexpr char code = 'i'; };
template <> struct Kind<Str> { static constexpr char code = 's'; };
template <> struct Kind<Dbl> { static constexpr char code = 'd'; };
template <> struct Kind<Sng> { static constexpr char code = 'f'; };

// An Arr<Int, 5> counts as 6 elements of Int, a plain field as one of its own type.
template <class T> struct Elements { using type = T; static constexpr std::size_t count = 1; };
template <class T, std::size_t N> struct Elements<std::array<T, N>> {
    using type = T;
    static constexpr std::size_t count = N;
};

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

template <class T>
void putRaw(std::string& out, const T& v) {
    char buf[sizeof(T)];
    std::memcpy(buf, &v, sizeof(T));  // the hand-over never leaves this machine
    out.append(buf, sizeof(T));
}

// The length in front lets a text hold any byte: "XR" becomes 02 00 00 00 58 52.
void putValue(std::string& out, const Str& s) {
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}
template <class T>
void putValue(std::string& out, const T& v) { putRaw(out, v); }

struct Writer {
    std::string& out;
    template <class F>
    void operator()(const char* name, const F& field) {
        using E = Elements<F>;
        out += static_cast<char>(std::strlen(name));
        out += name;
        out += Kind<typename E::type>::code;
        putU32(out, static_cast<std::uint32_t>(E::count));
        if constexpr (E::count == 1 && !std::is_class_v<F>) {
            putValue(out, field);
        } else if constexpr (std::is_same_v<F, Str>) {
            putValue(out, field);
        } else {
            for (const auto& e : field) putValue(out, e);
        }
    }
};

struct Reader {
    const std::string& in;
    std::size_t pos = 0;
    std::string error;

    bool take(std::size_t n) {
        // pos moves only past bytes already checked, so this subtraction cannot wrap, as pos + n
        // could.
        if (in.size() - pos < n) {
            if (error.empty()) error = "the session file ends too soon";
            return false;
        }
        return true;
    }
    bool getU32(std::uint32_t& v) {
        if (!take(4)) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
        pos += 4;
        return true;
    }
    bool getValue(Str& s) {
        std::uint32_t n = 0;
        if (!getU32(n)) return false;
        if (n > kMaxText) {
            error = "the session file holds a text too long to be real";
            return false;
        }
        if (!take(n)) return false;
        s.assign(in, pos, n);
        pos += n;
        return true;
    }
    template <class T>
    bool getValue(T& v) {
        if (!take(sizeof(T))) return false;
        std::memcpy(&v, in.data() + pos, sizeof(T));
        pos += sizeof(T);
        return true;
    }

    template <class F>
    void operator()(const char* name, F& field) {
        // forEachField cannot be stopped, so after the first error the remaining calls do nothing
        // and that message stands.
        if (!error.empty()) return;
        using E = Elements<F>;
        std::size_t len = std::strlen(name);
        // Covers length byte, name and type code, 5 bytes for "YNI", so the comparisons below stay
        // inside the string.
        if (!take(1 + len + 1)) return;
        if (static_cast<unsigned char>(in[pos]) != len || in.compare(pos + 1, len, name) != 0 ||
            in[pos + 1 + len] != Kind<typename E::type>::code) {
            error = std::string("the session file does not match this program at field ") + name;
            return;
        }
        pos += len + 2;
        std::uint32_t count = 0;
        if (!getU32(count)) return;
        if (count != E::count) {
            error = std::string("the session file has another size for field ") + name;
            return;
        }
        if constexpr (E::count == 1 && !std::is_class_v<F>) {
            getValue(field);
        } else if constexpr (std::is_same_v<F, Str>) {
            getValue(field);
        } else {
            for (auto& e : field)
                if (!getValue(e)) return;
        }
    }
};

}  // namespace

std::string encodeBlock(const SharedBlock& b) {
    std::string out = kMagic;
    forEachField(b, Writer{out});
    return out;
}

std::string decodeBlock(const std::string& bytes, SharedBlock& b) {
    // sizeof counts the closing zero byte, hence the 1 taken off; input shorter than the mark
    // compares unequal, so reading starts within the string.
    if (bytes.compare(0, sizeof kMagic - 1, kMagic) != 0) return "this is not a Lumenbrook session file";
    SharedBlock fresh;
    Reader r{bytes, sizeof kMagic - 1, {}};
    forEachField(fresh, r);
    if (r.error.empty() && r.pos != bytes.size()) r.error = "the session file has bytes after its last field";
    if (!r.error.empty()) return r.error;
    b = std::move(fresh);
    return "";
}

}  // namespace lume
