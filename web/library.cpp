// The Library's reads.
#include "web/library_state.h"

#include "platform/files/drives.h"
#include "platform/platform.h"

namespace lume::web {

Answer errorAnswer(int status, const std::string& message) { return {status, nlohmann::json{{"error", message}}}; }

Library::Library(const LibrarySettings& settings) : s_(std::make_unique<State>()) {
    s_->settings = settings;
    if (const Drives* d = platform().drives) s_->home = d->home().string();
}

Library::~Library() = default;

std::string Library::problem() const { return s_->home.empty() ? "No library home." : ""; }

bool Library::readOnly() const { return s_->settings.readOnly; }

std::string Library::defaultGroup() const { return s_->settings.group.empty() ? s_->firstGroup : s_->settings.group; }

Answer Library::groups() { return errorAnswer(501, "The groups are not served yet."); }

Answer Library::search(const SearchQuery&) { return errorAnswer(501, "The search is not served yet."); }

Answer Library::item(const std::string&, const std::string&) { return errorAnswer(501, "The items are not served yet."); }

Answer Library::keys(const std::string&, const std::string&, bool, long) {
    return errorAnswer(501, "The keys are not served yet.");
}

}  // namespace lume::web
