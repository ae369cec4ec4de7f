// Started by the hand-over test through a real exec: takes the session it was handed, as
// every program of the suite does at its start, and writes the block it found to the file
// named by LUME_PROBE_OUT, so the test can compare it with what was sent.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "lib/block_io.h"
#include "platform/process.h"

int main() {
    std::string bytes, error;
    const char* out = std::getenv("LUME_PROBE_OUT");
    if (!out) return 2;
    if (!lume::takeSessionFile(bytes, error)) {
        std::fprintf(stderr, "no session: %s\n", error.c_str());
        return 3;
    }
    lume::SharedBlock b;
    std::string why = lume::decodeBlock(bytes, b);
    if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 4;
    }
    if (std::getenv(lume::kSessionVariable)) return 5;  // must not leak to the next program
    std::ofstream(out, std::ios::binary) << lume::encodeBlock(b);
    return 0;
}
