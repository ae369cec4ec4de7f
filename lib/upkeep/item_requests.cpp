// Add, modify and delete an item from its typed fields, without a screen: the fields checked
// by the builder's planner and the addition's own checks (as lumen import checks a source's
// items), the change made by the writing layer's addition and Delete, then the maintenance.
#include "lib/upkeep/item_requests.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "lib/read/group_reader.h"
#include "lib/read/item_lookup.h"
#include "lib/source/group_plan.h"
#include "lib/source/reference_parser.h"
#include "lib/store/group_lock.h"
#include "lib/store/group_place.h"
#include "lib/store/item_add.h"
#include "lib/store/item_edits.h"
#include "lib/store/recycle_file.h"
#include "lib/text_helpers.h"
#include "lib/upkeep/maintenance_batch.h"
#include "lib/words/group_files_open.h"
#include "platform/cp437.h"
#include "platform/files/drives.h"
#include "platform/platform.h"

namespace lume::upkeep {
namespace {

using words::ItemId;

std::string u8(const Str& s) { return cp437ToUtf8(s); }

ChangeOutcome outcome(ChangeStatus status, std::string message, ItemId id = {}) {
    return {status, std::move(message), id, {}};
}

// ---------------------------------------------------------------- the fields

// Where each value stands in the item the planner is given: the planner names a fault by its
// line, and the line names the field back.
constexpr int kItemLine = 1, kSubjectLine = 2, kTitleLine = 3;
constexpr int kAlternateLines = 100, kReferenceLines = kAlternateLines + 10000, kTextLines = kReferenceLines + 10000;

std::string fieldName(int line) {
    if (line == kSubjectLine) return "Main subject";
    if (line == kTitleLine) return "Title";
    if (line > kTextLines) return "Text line " + std::to_string(line - kTextLines);
    if (line > kReferenceLines) return "Reference " + std::to_string(line - kReferenceLines);
    if (line > kAlternateLines) return "Alternate subject " + std::to_string(line - kAlternateLines);
    return "The item";
}

// A field's UTF-8 in the library's code page: a control character, or one the code page does
// not have, is refused (the conversion would put a '?' in its place unasked).
bool toCp437(const std::string& text, const std::string& field, Str& out, std::string& why) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp = 0;
        std::size_t len = 1;
        if (!utf8At(text, at, cp, len)) {
            why = field + ": the text is not UTF-8.";
            return false;
        }
        if (cp < 0x20 || cp == 0x7F) {
            why = field + ": a control character (a tab or a line end) cannot stand in a field; give each line of the text on its own.";
            return false;
        }
        if (cp >= 0x80 && cp437FromUnicode(cp) < 0) {
            why = field + ": the character \"" + text.substr(at, len) + "\" is not in the library's character set (code page 437).";
            return false;
        }
        at += len;
    }
    out = utf8ToCp437(text);
    return true;
}

Str trimmed(const Str& s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == Str::npos ? Str() : TrimRight(s.substr(first));
}

std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// The planner says where a value was given before by its line: named by its field here.
std::string namedLines(const std::string& reason) {
    static const std::regex given("given already at line ([0-9]+)");
    std::smatch m;
    if (!std::regex_search(reason, m, given)) return reason;
    return m.prefix().str() + "given already as " + fieldName(std::stoi(m[1].str())) + m.suffix().str();
}

// The fields as the group's files will hold them, or every fault found, one a line.
bool planItem(SharedBlock& b, const ItemFields& f, store::NewItem& item, std::string& why) {
    std::vector<std::string> faults;
    lumebuild::SourceItem s;
    s.line = kItemLine;
    // A value in the code page, without the blanks around it (a text line keeps its indent).
    auto value = [&](const std::string& text, int line, lumebuild::Located& out, bool indent = false) {
        std::string bad;
        if (!toCp437(text, fieldName(line), out.text, bad)) {
            faults.push_back(bad);
            return false;
        }
        out.text = indent ? TrimRight(out.text) : trimmed(out.text);
        out.line = line;
        return true;
    };
    value(f.subject, kSubjectLine, s.subject);
    value(f.title, kTitleLine, s.title);
    // Blank entries of a list are no values, as the add program's empty fields are none.
    for (std::size_t i = 0; i < f.alternates.size(); ++i) {
        lumebuild::Located a;
        if (value(f.alternates[i], kAlternateLines + static_cast<int>(i) + 1, a) && !a.text.empty()) s.alternates.push_back(a);
    }
    for (std::size_t i = 0; i < f.references.size(); ++i) {
        lumebuild::Located r;
        if (!value(f.references[i], kReferenceLines + static_cast<int>(i) + 1, r) || r.text.empty()) continue;
        // Typed in capitals, as the reference fields take them.
        std::transform(r.text.begin(), r.text.end(), r.text.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        s.references.push_back(r);
    }
    // The blank lines before and after the text are not saved, as in the add program.
    std::vector<lumebuild::Located> lines;
    for (std::size_t i = 0; i < f.text.size(); ++i) {
        lumebuild::Located l;
        if (value(f.text[i], kTextLines + static_cast<int>(i) + 1, l, true)) lines.push_back(l);
    }
    std::size_t first = 0, last = lines.size();
    while (last > 0 && lines[last - 1].text.empty()) --last;
    while (first < last && lines[first].text.empty()) ++first;
    s.body.assign(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last));
    if (!faults.empty()) {
        why = faults.front();
        for (std::size_t i = 1; i < faults.size(); ++i) why += "\n" + faults[i];
        return false;
    }
    // The add program's own words for a missing subject or title; the rest is checked all the
    // same, over a stand-in, so that every fault is named at once.
    if (s.subject.text.empty()) {
        faults.push_back("The item needs a main subject.");
        s.subject.text = "A";
    }
    if (s.title.text.empty()) {
        faults.push_back("The item needs a title.");
        s.title.text = "A";
    }

    lumebuild::GroupDescription g;
    g.line = kItemLine;
    g.abbreviation = {b.GRABB, kItemLine};
    g.K = b.RB15;
    g.W = b.TXTLEN;
    g.X = b.RB16;
    lumebuild::ReferenceParser parser;
    lumebuild::SourceErrors errors;
    lumebuild::GroupPlanner planner("", g, parser, errors);
    lumebuild::PlannedItem p;
    if (planner.item(s, p) && faults.empty()) {
        item = store::newItemOf(p, item.asStored);
        for (const Str& problem : store::newItemProblems(b, item)) faults.push_back(u8(problem));
    }
    for (const lumebuild::SourceError& e : errors.list) {
        const std::string reason = namedLines(u8(e.reason));
        // A reference's fault names the reference in the parser's own words.
        faults.push_back(e.line > kReferenceLines && e.line <= kTextLines ? capitalised(reason)
                                                                           : fieldName(e.line) + ": " + reason + ".");
    }
    if (faults.empty()) return true;
    why = faults.front();
    for (std::size_t i = 1; i < faults.size(); ++i) why += "\n" + faults[i];
    return false;
}

// ---------------------------------------------------------------- the group

std::string groupName(const std::string& group) { return group.empty() ? std::string("the default group") : group; }

// The group loaded into the block with its Open lock, a cut-off save rolled back; and put back
// as it was found at the end: a program (a server's readers) that held the group's Open lock
// before holds it again.
class OpenGroup {
public:
    OpenGroup(SharedBlock& b, const std::string& group) : b_(b) {
        if (Str bad = words::groupNameProblem(group); !bad.empty()) {
            refused_ = outcome(ChangeStatus::BadInput, u8(bad));
            return;
        }
        const Drives* drives = platform().drives;
        if (drives && !group.empty()) {
            place_ = store::groupPlaceAt(drives->home(), group);
            heldBefore_ = store::holdsGroupOpen(place_);
        }
        const Str why = words::openGroupForReading(b, group);
        if (why.empty()) {
            open_ = true;
            if (!place_.valid()) place_ = store::groupPlace(b);
            return;
        }
        std::error_code ec;
        if (place_.valid() && !std::filesystem::exists(place_.config, ec)) {
            refused_ = outcome(ChangeStatus::NotFound, "There is no File Group " + groupName(group) + " in the library.");
            return;
        }
        // Refused while another program saves or rebuilds the group: it holds the Writing lock.
        store::GroupLock probe;
        if (place_.valid() && probe.acquire(place_, store::GroupLockKind::Writing) == FileResult::Locked) {
            refused_ = outcome(ChangeStatus::InUse, u8(why));
            return;
        }
        refused_ = outcome(ChangeStatus::Failed, u8(why));
    }
    ~OpenGroup() { close(); }
    OpenGroup(const OpenGroup&) = delete;
    OpenGroup& operator=(const OpenGroup&) = delete;

    bool open() const { return open_; }
    const ChangeOutcome& refused() const { return refused_; }

    void close() {
        if (!open_) return;
        open_ = false;
        words::closeGroupFiles(b_);
        if (heldBefore_) store::holdGroupOpen(place_);
    }

private:
    SharedBlock& b_;
    store::GroupPlace place_;
    bool heldBefore_ = false;
    bool open_ = false;
    ChangeOutcome refused_;
};

// The item as its files hold it, looked up as lumen show looks it up, by a reader of its own
// (closed again before anything is written); NotFound when the id names no item.
bool readOld(SharedBlock& b, const ItemId& id, words::Item& out, ChangeOutcome& refused) {
    read::GroupReader reader(b);
    read::ItemLookup found = read::lookUpItem(b, reader, u8(id.text()));
    if (found.status == read::LookupStatus::Found) {
        out = std::move(found.item);
        return true;
    }
    std::string why;
    for (const std::string& m : found.messages) why += (why.empty() ? "" : " ") + m;
    const bool none = found.status == read::LookupStatus::NoItem || found.status == read::LookupStatus::NotAnId;
    refused = outcome(none ? ChangeStatus::NotFound : ChangeStatus::Failed, why);
    return false;
}

// The index of an INDEX floppy, opened for a deletion; why not is kept for the outcome.
store::OpenIndex indexOpener(SharedBlock& b, Str& why) {
    return [&b, &why](int n) {
        why = words::openIndexFloppy(b, n);
        return why.empty() ? Int{0} : Int{5};
    };
}

// The index that could not be opened is the reason when there is one: the writer only knows
// that the change was given up there.
ChangeOutcome refusal(bool busy, const Str& problem, const Str& indexProblem) {
    const Str why = !indexProblem.empty() ? indexProblem : !problem.empty() ? problem : Str("The change could not be saved.");
    return outcome(busy ? ChangeStatus::InUse : ChangeStatus::Failed, u8(why));
}

// The maintenance after the change, as after KTX300 and lumen import: the keys merged, the
// deleted entries dropped, the word index brought up to date. The change stands whatever it
// says; a maintenance that could not run is noted, and the next one merges the keys.
std::string maintain(SharedBlock& b, const std::string& group) {
    words::closeGroupFiles(b);
    std::vector<std::string> lines;
    const int status = runMaintenanceBatch(b, group, lines);
    if (status == 0) return "";
    std::string note = "The change is saved, but the index maintenance could not run:";
    for (const std::string& l : lines) note += " " + u8(l);
    return note;
}

bool sameItem(const words::Item& old, const store::NewItem& item) {
    return TrimRight(old.subject) == TrimRight(item.mainSubject) && TrimRight(old.title) == TrimRight(item.title) &&
           old.alternates == item.alternates && old.references == item.references && old.lines == item.lines;
}

}  // namespace

bool itemFieldsFromJson(const nlohmann::json& j, ItemFields& out, std::string& error) {
    out = {};
    if (!j.is_object()) {
        error = "The item must be a JSON object with subject, title, alternates, references and text.";
        return false;
    }
    for (const auto& [key, value] : j.items()) {
        if (key == "id" || key == "floppy" || key == "record" || key == "problem") continue;  // what show prints besides
        if (key == "subject" || key == "title") {
            if (!value.is_string()) {
                error = "\"" + key + "\" must be a string.";
                return false;
            }
            (key == "subject" ? out.subject : out.title) = value.get<std::string>();
            continue;
        }
        std::vector<std::string>* list = key == "alternates" ? &out.alternates
                                         : key == "references" ? &out.references
                                         : key == "text"       ? &out.text
                                                               : nullptr;
        if (!list) {
            error = "\"" + key + "\" is not a field of an item (subject, title, alternates, references, text).";
            return false;
        }
        if (!value.is_array()) {
            error = "\"" + key + "\" must be an array of strings.";
            return false;
        }
        if (value.size() > kMaxFieldValues) {
            error = "\"" + key + "\" holds " + std::to_string(value.size()) + " values; an item takes at most " +
                    std::to_string(kMaxFieldValues) + ".";
            return false;
        }
        for (const nlohmann::json& v : value) {
            if (!v.is_string()) {
                error = "\"" + key + "\" must be an array of strings.";
                return false;
            }
            list->push_back(v.get<std::string>());
        }
    }
    return true;
}

ChangeOutcome addItem(SharedBlock& b, const std::string& group, const ItemFields& fields) {
    OpenGroup g(b, group);
    if (!g.open()) return g.refused();
    store::NewItem item;
    std::string why;
    if (!planItem(b, fields, item, why)) return outcome(ChangeStatus::BadInput, why);
    store::loadAddFileTable(b);
    const store::AddResult r = store::addItem(b, item);
    if (!r.saved()) return refusal(r.busy, r.problem, "");
    return outcome(ChangeStatus::Done, maintain(b, group), {r.textFloppy, r.title});
}

ChangeOutcome modifyItem(SharedBlock& b, const std::string& group, const ItemId& id, const ItemFields& fields) {
    OpenGroup g(b, group);
    if (!g.open()) return g.refused();
    words::Item old;
    ChangeOutcome refused;
    if (!readOld(b, id, old, refused)) return refused;
    store::NewItem item;
    std::string why;
    if (!planItem(b, fields, item, why)) return outcome(ChangeStatus::BadInput, why);
    // Nothing changed: nothing is written, and the item keeps its id.
    if (sameItem(old, item)) return outcome(ChangeStatus::Done, "", id);
    store::loadAddFileTable(b);
    store::ItemEdit e;
    e.textFloppy = static_cast<Int>(id.floppy);
    e.title = id.title;
    e.firstAlternate = old.firstAlternate;
    Str indexProblem;
    const store::AddResult r = store::replaceItem(b, e, item, indexOpener(b, indexProblem));
    if (!r.saved()) return refusal(r.busy, r.problem, indexProblem);
    const std::string keptIn = store::recycleFile(store::groupPlace(b)).filename().string();
    ChangeOutcome done = outcome(ChangeStatus::Done, maintain(b, group), {r.textFloppy, r.title});
    done.keptIn = keptIn;
    return done;
}

ChangeOutcome deleteItem(SharedBlock& b, const std::string& group, const ItemId& id) {
    OpenGroup g(b, group);
    if (!g.open()) return g.refused();
    words::Item old;
    ChangeOutcome refused;
    if (!readOld(b, id, old, refused)) return refused;
    store::loadAddFileTable(b);
    if (Str why = store::openFloppyForChange(b, id.floppy); !why.empty()) return outcome(ChangeStatus::Failed, u8(why));
    store::ItemEdit e;
    e.textFloppy = static_cast<Int>(id.floppy);
    e.title = id.title;
    e.firstAlternate = old.firstAlternate;
    Str indexProblem;
    const store::EditResult r = store::deleteItem(b, e, indexOpener(b, indexProblem));
    store::closeFloppyForChange();
    if (!r.saved()) return refusal(r.busy, r.problem, indexProblem);
    ChangeOutcome done = outcome(ChangeStatus::Done, maintain(b, group));
    done.keptIn = u8(r.keptIn);
    return done;
}

}  // namespace lume::upkeep
