// The HTML of the pages, made from the library's UTF-8 texts: every text escaped before it
// joins the markup, every value of a link percent-encoded, and the searched word marked.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lume::web {

// The text with &, <, >, " and ' as entities: safe both between tags and inside a quoted
// attribute value.
std::string escape(std::string_view text);

// The text as one query value or path segment: every byte but the unreserved ones (letters,
// digits, - . _ ~) as %XX.
std::string percentEncode(std::string_view text);

// "/path?name=value&..." with the values percent-encoded, the names given as they are; pairs
// with an empty value are left out. Not yet escaped for HTML: pass it through escape() (or
// href()) where it goes into an attribute.
// The text of a query as a browser sends a form: %XX as its byte, and "+" as a blank (a form
// sent by GET writes a blank so). A % not followed by two hex digits stays as it is.
std::string formDecode(std::string_view text);

// The first value of `name` in the query of a request target ("/search?a=1&b=2"), decoded as
// formDecode does; "" when it has none.
std::string queryValue(std::string_view target, std::string_view name);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;
std::string url(std::string_view path, const QueryPairs& query);

// The link to an item's page, or to one of its pages below it ("print", "edit", ...), in the group.
std::string itemUrl(std::string_view id, std::string_view group, std::string_view below = {},
                    const QueryPairs& more = {});

// ` href="..."` with the URL escaped.
std::string href(std::string_view url);

// The text escaped, each place that holds the searched word wrapped in <mark>. The word is
// compared as the search compares it: in the code page of the group's files, with the ASCII
// letters in capitals, so "grace" marks "Grace" and "GRACE". Blanks around the word are not
// marked, but where the word was typed with them the mark stands only where the text has a
// blank (or its start or end) there too. An empty word marks nothing.
std::string highlight(std::string_view text, std::string_view word);

}  // namespace lume::web
