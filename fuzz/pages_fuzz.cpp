// The pages' handling of any text: a text and a searched word (split at the first line feed)
// marked and escaped, and read back from a query. Whatever the bytes, the markup holds no
// character of markup but its marks, and taking the marks and entities away gives the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/html.h"

namespace {

std::string unescape(std::string s) {
    const std::pair<const char*, char> entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool done = false;
        for (const auto& [e, c] : entities) {
            const std::size_t n = std::char_traits<char>::length(e);
            if (s.compare(i, n, e) == 0) {
                out += c;
                i += n;
                done = true;
                break;
            }
        }
        if (!done) out += s[i++];
    }
    return out;
}

std::string withoutMarks(std::string s) {
    for (const char* tag : {"<mark>", "</mark>"})
        for (std::size_t at = s.find(tag); at != std::string::npos; at = s.find(tag, at))
            s.erase(at, std::char_traits<char>::length(tag));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = in.find('\n');
    const std::string_view text = in.substr(0, nl), word = nl == std::string_view::npos ? "" : in.substr(nl + 1);

    const std::string marked = lume::web::highlight(text, word);
    const std::string bare = withoutMarks(marked);
    if (bare.find_first_of("<>\"'") != std::string::npos) std::abort();
    if (unescape(bare) != text) std::abort();
    if (unescape(lume::web::escape(in)) != in) std::abort();

    // A value encoded for a link comes back whole from the query it is put in.
    const std::string target = lume::web::url("/search", {{"word", std::string(in)}});
    if (lume::web::queryValue(target, "word") != in) std::abort();
    lume::web::queryValue(in, "word");
    return 0;
}
