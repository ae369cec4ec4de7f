// The Library's writes: an item added, modified or deleted through lib/upkeep's changes without
// a screen, one at a time (writeLock) on the block kept for them, in services of their own, and
// while no request of this server reads (changes, held exclusively). The group written is
// loaded again by the next request, so that it reads the change at once.
#include <exception>

#include "lib/item/item.h"
#include "lib/read/item_lookup.h"
#include "lib/upkeep/item_requests.h"
#include "web/library_state.h"

namespace lume::web {
namespace {

const char* const kReadOnly = "This server is read-only: it changes nothing.";

int statusOf(upkeep::ChangeStatus s) {
    switch (s) {
        case upkeep::ChangeStatus::Done: return 200;
        case upkeep::ChangeStatus::BadInput: return 400;
        case upkeep::ChangeStatus::NotFound: return 404;
        case upkeep::ChangeStatus::InUse: return 409;
        case upkeep::ChangeStatus::Failed: break;
    }
    return 500;
}

struct Changed {
    upkeep::ChangeOutcome outcome;
    Answer refused;  // when the change was not made
    bool done() const { return outcome.status == upkeep::ChangeStatus::Done; }
};

// The item's id from the address, or the answer that says why there is none.
bool itemId(const std::string& text, const std::string& group, words::ItemId& id, Answer& refused) {
    if (std::string why = read::idTextProblem(text); !why.empty()) {
        refused = errorAnswer(400, why);
        return false;
    }
    if (!words::parseItemId(text, id)) {
        refused = errorAnswer(404, "There is no item " + text + " in " + group + ".");
        return false;
    }
    return true;
}

// The change run by `work` on the write block, in services of its own while no request reads;
// `written` then lets the loaded group go. The caller holds writeLock.
template <typename Work, typename Written>
Changed runChange(const Platform& process, WritesFirst& changes, SharedBlock& block, const std::string& group,
                  Work work, Written written) {
    Changed c;
    try {
        const RequestScope scope(process);
        const std::unique_lock<WritesFirst> writing(changes);
        c.outcome = work(block, group);
        written();
    } catch (const ScriptExhausted&) {
        c.outcome = {upkeep::ChangeStatus::Failed, "The change stopped at a question it cannot ask without a screen.", {}, {}};
    } catch (const std::exception& e) {
        c.outcome = {upkeep::ChangeStatus::Failed, std::string("The change could not be made: ") + e.what(), {}, {}};
    }
    if (!c.done()) c.refused = errorAnswer(statusOf(c.outcome.status), c.outcome.message);
    return c;
}

}  // namespace

// The item a write saved, as lumen shows it. The write stands whatever the reading meets (a
// program saving meanwhile): then its id alone, so that a client does not take the write for
// refused and make it again.
Answer Library::savedItem(const std::string& group, const std::string& id, int status) {
    Answer a = item(group, id);
    if (a.status != 200) return Answer{status, nlohmann::json{{"id", id}}};
    a.status = status;
    return a;
}

Answer Library::add(const std::string& asked, const nlohmann::json& body) {
    if (readOnly()) return errorAnswer(403, kReadOnly);
    upkeep::ItemFields fields;
    std::string why;
    if (!upkeep::itemFieldsFromJson(body, fields, why)) return errorAnswer(400, why);
    const std::string group = asked.empty() ? defaultGroup() : asked;
    const std::lock_guard<std::mutex> one(s_->writeLock);
    // The group written is loaded again by the next request, by its name and as the default.
    const auto forget = [&] {
        s_->forget(group);
        s_->forget("");
    };
    const Changed c = runChange(s_->process, s_->changes, s_->writeBlock, group, [&](SharedBlock& b, const std::string& g) { return upkeep::addItem(b, g, fields); }, forget);
    if (!c.done()) return c.refused;
    return savedItem(group, c.outcome.id.text(), 201);
}

Answer Library::modify(const std::string& asked, const std::string& idText, const nlohmann::json& body) {
    if (readOnly()) return errorAnswer(403, kReadOnly);
    const std::string group = asked.empty() ? defaultGroup() : asked;
    words::ItemId id;
    Answer refused;
    if (!itemId(idText, group, id, refused)) return refused;
    upkeep::ItemFields fields;
    std::string why;
    if (!upkeep::itemFieldsFromJson(body, fields, why)) return errorAnswer(400, why);
    const std::lock_guard<std::mutex> one(s_->writeLock);
    // The group written is loaded again by the next request, by its name and as the default.
    const auto forget = [&] {
        s_->forget(group);
        s_->forget("");
    };
    const Changed c =
        runChange(s_->process, s_->changes, s_->writeBlock, group, [&](SharedBlock& b, const std::string& g) { return upkeep::modifyItem(b, g, id, fields); }, forget);
    if (!c.done()) return c.refused;
    // The item as it now is, under the id it now has.
    return savedItem(group, c.outcome.id.text(), 200);
}

Answer Library::remove(const std::string& asked, const std::string& idText) {
    if (readOnly()) return errorAnswer(403, kReadOnly);
    const std::string group = asked.empty() ? defaultGroup() : asked;
    words::ItemId id;
    Answer refused;
    if (!itemId(idText, group, id, refused)) return refused;
    const std::lock_guard<std::mutex> one(s_->writeLock);
    // The group written is loaded again by the next request, by its name and as the default.
    const auto forget = [&] {
        s_->forget(group);
        s_->forget("");
    };
    const Changed c = runChange(s_->process, s_->changes, s_->writeBlock, group, [&](SharedBlock& b, const std::string& g) { return upkeep::deleteItem(b, g, id); }, forget);
    if (!c.done()) return c.refused;
    return Answer{200, nlohmann::json{{"deleted", id.text()}, {"keptIn", c.outcome.keptIn}}};
}

}  // namespace lume::web
