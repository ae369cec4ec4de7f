// lumegen: writes the source of a large File Group for lumebuild, for trying the programs and
// measuring them on a library of many thousand items.
//
//   lumegen [--items N] [--seed S] SOURCE-FILE
//   lumebuild LIBRARY-DIR SOURCE-FILE
//
// The items are made up from word lists, the same for the same seed: a main subject and
// alternate subjects from a few thousand ("HOPE, IN TRIALS", "GRACE"), scripture references
// checked against the book, chapter and verse tables, and 4 to 24 lines of text. They are
// spread over TEXT floppies of 1000 items, and the index over as many INDEX floppies as its
// keys need (index-break lines), as the builder requires of a group this large.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lib/command_line.h"
#include "tools/lumegen/generated_group.h"

namespace {

constexpr const char* kUsage = "usage: lumegen [--items N] [--seed S] SOURCE-FILE";

int usage() {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const lume::CommandLine line =
        lume::parseCommandLine(argc, argv, {{"--items", true}, {"--seed", true}}, "lumegen", kUsage);
    if (line.exitStatus >= 0) return lume::endCommandLine(line);
    long items = 20000;
    unsigned long seed = 1;
    for (const auto& [name, value] : line.options) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || value[0] == '-' || !end || *end != '\0' || v == 0) {
            std::fprintf(stderr, "lumegen: %s takes a whole number above 0, not \"%s\"\n", name.c_str(), value.c_str());
            return usage();
        }
        if (name == "--items") {
            if (v > 200000) {
                std::fputs("lumegen: at most 200000 items\n", stderr);
                return 2;
            }
            items = static_cast<long>(v);
        } else {
            seed = v;
        }
    }
    const std::vector<std::string>& args = line.operands;
    const std::size_t at = 0;
    if (args.size() != 1) return usage();

    std::ofstream out(args[at], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "lumegen: cannot write %s\n", args[at].c_str());
        return 1;
    }
    lume::lumegen::writeGeneratedGroupSource(out, items, seed);
    out.close();
    if (!out) {
        std::fprintf(stderr, "lumegen: writing %s failed\n", args[at].c_str());
        return 1;
    }
    std::printf("%s: %ld items\n", args[at].c_str(), items);
    return 0;
}
