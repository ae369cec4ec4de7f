#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace lume {
namespace {
Platform installed;
}

Platform& platform() {
    if (!installed.console || !installed.clock) {
        std::fputs("lumenbrook: platform services used before they were installed\n", stderr);
        std::abort();
    }
    return installed;
}

void installPlatform(const Platform& p) { installed = p; }

}  // namespace lume
