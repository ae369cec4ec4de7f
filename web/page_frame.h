// The frame every page of the server stands in: the document head (the style sheet, the one
// script), a header naming the group with its counts, the links to searching and adding, the
// page's own notice or error, and its content.
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace lume::web {

// A group as the groups list of the API describes it.
struct GroupSummary {
    std::string group, name;
    long items = 0, entries = 0;
    bool listed = false;  // the library's list holds it (else only its abbreviation is known)
};
// The groups of the API's list (`lumen groups --format json`); entries that are not objects
// with a group are passed over.
std::vector<GroupSummary> groupSummaries(const nlohmann::json& groups);
// The one named (ASCII letters in either case, as the library takes a group's name), or one
// with only the abbreviation when the list does not hold it.
GroupSummary findGroup(const std::vector<GroupSummary>& groups, const std::string& group);

struct Frame {
    std::string title;          // of the document, after "Lumenbrook"
    GroupSummary group;
    bool writable = false;      // links to the forms that write
    std::string notice;         // a line of what was done, shown first
    std::string error;          // what went wrong, shown first as an alert
    bool suggestions = false;   // the page loads the script that fills the subject suggestions
    std::string bodyClass;      // the print views: how their paper is laid out
};

// The whole page; `content` is markup made by the page.
std::string pageHtml(const Frame& frame, std::string_view content);

// The error line of a page (also inside forms).
std::string errorHtml(std::string_view message);

// A string or a list of strings of the API's JSON; what is missing or of another type gives
// nothing.
std::string jsonText(const nlohmann::json& j, const char* key);
std::vector<std::string> jsonTexts(const nlohmann::json& j, const char* key);

}  // namespace lume::web
