/*
 * Turns UTF-8 text into pieces of HTML and links, and reads values back out of a request's query.
 * The two codings are kept apart: url() percent-encodes values as it joins them, itemUrl() builds
 * on it, and escaping for markup comes last, in href() or highlight(). queryValue() goes the other
 * way, cutting the query at its separators before formDecode() is applied. highlight() compares in
 * CP437 capitals but cuts and escapes the original text. Nothing is kept between calls.
 */
#include "web/html.h"

#include "lib/lowlevel.h"
#include "platform/cp437.h"

namespace lume::web {

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string percentEncode(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, since a plain char may be negative from 0x80 on and would then index outside
        // hex. Byte 0xC3 gives 195 >> 4 = 12 and 195 & 15 = 3, so "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a plus sign. It stays one, because the index then
            // moves past both digits and a decoded byte is not read again.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string queryValue(std::string_view target, std::string_view name) {
    const std::size_t q = target.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view rest = target.substr(q + 1);
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // Decoded only after the cuts at "&" and "=", so an encoded %26 or %3D stays part of its
        // name or value. A name without "=" counts as found, with an empty value.
        if (formDecode(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return {};
}

std::string url(std::string_view path, const QueryPairs& query) {
    std::string out(path);
    char sep = '?';
    for (const auto& [name, value] : query) {
        // The separator changes only once a pair is written, so a dropped first pair leaves no
        // stray "&": "/p" with a = "" and b = "x y" gives "/p?b=x%20y".
        if (value.empty()) continue;
        out += sep;
        out += name;
        out += '=';
        out += percentEncode(value);
        sep = '&';
    }
    return out;
}

std::string itemUrl(std::string_view id, std::string_view group, std::string_view below, const QueryPairs& more) {
    // A slash in the id becomes %2F, so the id stays one path segment; below is joined as given.
    std::string path = "/items/" + percentEncode(id);
    if (!below.empty()) path += "/" + std::string(below);
    QueryPairs q{{"group", std::string(group)}};
    q.insert(q.end(), more.begin(), more.end());
    return url(path, q);
}

std::string href(std::string_view u) { return " href=\"" + escape(u) + "\""; }

namespace {

// The word as the search compares it: CP437 with the ASCII letters in capitals.
Str capitals(std::string_view utf8) {
    Str s = utf8ToCp437(utf8);
    UPS(s);
    return s;
}

bool blankOrEdge(const Str& caps, std::size_t at) { return at >= caps.size() || caps[at] == ' '; }

}  // namespace

std::string highlight(std::string_view text, std::string_view word) {
    Str w = capitals(word);
    const std::size_t first = w.find_first_not_of(' ');
    if (first == Str::npos) return escape(text);
    const std::size_t last = w.find_last_not_of(' ');
    // For " art " first is 1, last is 3 and the size 5: both flags are set, and the word to find
    // is "ART".
    const bool blankBefore = first > 0, blankAfter = last + 1 < w.size();
    w = w.substr(first, last - first + 1);

    // One CP437 character for each character of the text, and where each begins in the text.
    Str caps;
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp = 0;
        std::size_t len = 1;
        int c = -1;
        if (utf8At(text, at, cp, len))
            c = cp437FromUnicode(cp);
        else
            c = static_cast<unsigned char>(text[at]);  // taken as CP437 already, as on the way in
        // A character CP437 lacks still takes one place, so caps and starts keep the same
        // numbering.
        char ch = c < 0 ? '?' : static_cast<char>(c);
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        caps += ch;
        starts.push_back(at);
        at += len;
    }
    // One start more than there are characters, so starts[end] and starts[done] exist when a match
    // reaches the end of the text.
    starts.push_back(text.size());

    std::string out;
    std::size_t done = 0;  // characters of the text written
    for (std::size_t pos = caps.find(w); pos != Str::npos; pos = caps.find(w, pos + 1)) {
        const std::size_t end = pos + w.size();
        // Overlapping matches are skipped: "aa" in "aaa" is marked at 0 to 2, and the match at 1
        // lies before done = 2.
        if (pos < done) continue;
        if (blankBefore && !(pos == 0 || caps[pos - 1] == ' ')) continue;
        if (blankAfter && !blankOrEdge(caps, end)) continue;
        out += escape(text.substr(starts[done], starts[pos] - starts[done]));
        out += "<mark>" + escape(text.substr(starts[pos], starts[end] - starts[pos])) + "</mark>";
        done = end;
    }
    out += escape(text.substr(starts[done]));
    return out;
}

}  // namespace lume::web
