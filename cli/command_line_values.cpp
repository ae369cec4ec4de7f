// The output format named on lumen's command line.
#include "cli/commands.h"

namespace lume::cli {

bool parseFormat(const std::string& name, Format& format) {
    if (name == "text") format = Format::Text;
    else if (name == "json") format = Format::Json;
    else if (name == "csv") format = Format::Csv;
    else return false;
    return true;
}

}  // namespace lume::cli
