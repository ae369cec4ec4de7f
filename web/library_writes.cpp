// The Library's writes.
#include "web/library_state.h"

namespace lume::web {

Answer Library::add(const std::string&, const nlohmann::json&) {
    return errorAnswer(501, "Adding an item is not served yet.");
}

Answer Library::modify(const std::string&, const std::string&, const nlohmann::json&) {
    return errorAnswer(501, "Changing an item is not served yet.");
}

Answer Library::remove(const std::string&, const std::string&) {
    return errorAnswer(501, "Deleting an item is not served yet.");
}

}  // namespace lume::web
