// The output format named on lumen's command line, and a reference typed there read as the
// builder reads one.
#include "cli/commands.h"

#include "cli/command_output.h"
#include "lib/source/reference_parser.h"

namespace lume::cli {

bool parseFormat(const std::string& name, Format& format) {
    if (name == "text") format = Format::Text;
    else if (name == "json") format = Format::Json;
    else if (name == "csv") format = Format::Csv;
    else return false;
    return true;
}

int parseTypedReference(SharedBlock&, const std::string& typed, Str& packed, std::string& message) {
    // The builder's parse: the system's own, with no one there to take a book it offers.
    lumebuild::ReferenceParser parser;
    if (parser.parse(capitals(typed), packed, message)) return 0;
    return 2;
}

}  // namespace lume::cli
