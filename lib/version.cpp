#include "lib/version.h"

// The build defines it for this file alone, from the project's version.
#ifndef LUME_VERSION
#error "LUME_VERSION is set by the build"
#endif

namespace lume {

std::string_view suiteVersion() { return LUME_VERSION; }

}  // namespace lume
