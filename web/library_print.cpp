// The group's settings the pages print and play with, read from the loaded group.
#include <algorithm>
#include <shared_mutex>

#include "lib/print_layout.h"
#include "web/library_state.h"

namespace lume::web {

Library::PrintSettings Library::printSettings(const std::string& group) {
    PrintSettings p;
    try {
        const RequestScope scope(s_->process);
        const std::shared_lock reading(s_->changes);
        Answer refused;
        const std::shared_ptr<LoadedGroup> g = s_->group(group, refused);
        if (!g) return p;
        p.octave = g->block.CFOPT199;
        // As the search program prints: a width outside the print dialog's limits (a
        // configuration never set up) is taken to the nearest limit.
        p.printWidth = std::clamp(static_cast<int>(g->block.RB17), kMinPrintWidth, kMaxPrintWidth);
    } catch (const std::exception&) {
        return PrintSettings{};
    }
    return p;
}

}  // namespace lume::web
