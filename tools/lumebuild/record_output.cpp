/*
 * Turns a failed add to the replacement into its problem text, success into "".
 */
#include "tools/lumebuild/record_output.h"

namespace lume::lumebuild {

std::string addFile(store::GroupReplacement& out, const Str& name, const std::string& bytes) {
    if (out.add(name, bytes) != FileResult::Ok) return out.problem();
    return "";
}

}  // namespace lume::lumebuild
