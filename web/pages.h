// The pages of the server, each made from the JSON the API answers (the JSON of lumen's
// commands), so that a page and the API always tell the same. They work without JavaScript;
// every text in them is escaped (web/html.h).
#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include "web/page_frame.h"

namespace lume::web {

// ---- searching

inline constexpr long kHitsPerPage = 50;

// The search form's fields as typed (UTF-8), and the page of hits asked for (from 1).
struct SearchForm {
    std::string group, subject, ref, word;
    bool newMode = false;
    long page = 1;
};

// The search form, with the groups of the API's list to choose from.
std::string homePage(const Frame& frame, const std::vector<GroupSummary>& groups, const SearchForm& form);
// The hits of the API's search answer (an array), a page of kHitsPerPage of them, with the
// form again above them to search on.
std::string searchPage(const Frame& frame, const std::vector<GroupSummary>& groups, const SearchForm& form,
                       const nlohmann::json& hits);

// ---- one item

// Whether one of the item's lines is a music line (its tune).
bool hasTune(const nlohmann::json& item);
// The item whole as the API's item answer gives it.
std::string itemPage(const Frame& frame, const nlohmann::json& item);

enum class PrintAs { Cards, Text };
// The print view: 3x5 cards (one a printed page, laid out as the search program prints them
// at the group's print width) or continuous text; on paper only the item is printed.
std::string printPage(const Frame& frame, const nlohmann::json& item, PrintAs as, int printWidth);

// ---- the forms that write

// The fields of the item form as typed: one alternate subject or reference a line.
struct ItemForm {
    std::string subject, title, alternates, references, text;
};
ItemForm itemFormFrom(const nlohmann::json& item);
// The item JSON the writes take (the item answer without id, floppy and record): lines
// without their carriage returns, empty alternates and references left out, the empty lines
// at the end of the text left out.
nlohmann::json itemJsonFrom(const ItemForm& form);

// The form that adds an item (`id` empty) or changes one; `csrf` is the server's token.
std::string itemFormPage(const Frame& frame, const std::string& id, const ItemForm& form, const std::string& csrf);
// The question before a delete.
std::string deletePage(const Frame& frame, const nlohmann::json& item, const std::string& csrf);

}  // namespace lume::web
