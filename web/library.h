// The library as the web server serves it: one object per server, whose methods give the
// answers of the JSON API (the same JSON `lumen ... --format json` prints, or {"error": "..."}
// with the HTTP status). Every method may be called from several request threads at once.
#pragma once
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>

#include "lib/block.h"

namespace lume::web {

struct Answer {
    Answer() = default;
    Answer(int s, nlohmann::json b, std::shared_ptr<const std::string> t = nullptr)
        : status(s), body(std::move(b)), text(std::move(t)) {}

    int status = 200;
    nlohmann::json body;  // the API's JSON, or {"error": "..."}
    // The body as it is sent (body.dump(2) and a line feed), when it was made already: the
    // searches the API answers again from what it sent before.
    std::shared_ptr<const std::string> text;
};

struct SearchQuery {
    std::string group, subject, ref, word;  // UTF-8, as typed; group "" = the default group
    bool newMode = false;
};

struct LibrarySettings {
    std::string group;      // the --group the server was started with; "" = the library's first
    bool readOnly = false;  // every write refused
};

class Library {  // one per server; every method may be called from several threads at once
public:
    // Over the library home of the installed platform (startProgramWithoutScreen).
    explicit Library(const LibrarySettings& settings);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Empty, or why the library cannot be served (no library home; the --group cannot be
    // loaded).
    std::string problem() const;

    bool readOnly() const;
    std::string defaultGroup() const;  // the --group, else the library's first
    Answer groups();                                                // = lumen groups --format json
    Answer search(const SearchQuery& q);
    // The same as the text it is sent as: answered again from the text sent before while no file
    // of the group has changed since (see library_state.h).
    Answer searchText(const SearchQuery& q);                            // = lumen search --format json
    Answer item(const std::string& group, const std::string& id);   // = lumen show --format json
    Answer keys(const std::string& group, const std::string& from, bool references, long count);
    Answer add(const std::string& group, const nlohmann::json& item);  // 201 + the new item
    Answer modify(const std::string& group, const std::string& id, const nlohmann::json& item);
    Answer remove(const std::string& group, const std::string& id);

    // A copy of the block the group is loaded into, for what the pages follow of its settings
    // (the print width RB17, the tune options CFOPT199 ...): true, or false and the refusal
    // (as the reads refuse a group).
    bool groupBlock(const std::string& group, SharedBlock& out, Answer& refused);

private:
    Answer savedItem(const std::string& group, const std::string& id, int status);  // library_writes.cpp

    struct State;
    std::unique_ptr<State> s_;
};

// {"error": message} with the status.
Answer errorAnswer(int status, const std::string& message);

}  // namespace lume::web
