// The options of a program's command line, checked the same way by every program and tool:
// "--help" (or "-h") prints the usage and ends the program at once, "--version" the program's
// name and the suite's version (lib/version.h); an argument that starts with "-" and is not
// one of the program's options is refused with the usage, so that no mistyped option is ever
// taken for a file name; "--" ends the options (a file name may then begin with "-"). An
// option that takes a value refuses an empty one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lume {

struct CommandOption {
    std::string name;         // "--date"
    bool takesValue = false;  // the next argument is its value
};

struct CommandLine {
    // Options as given, in order, with their values ("" for one without).
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;  // everything else, in order
    int exitStatus = -1;                // -1: go on; otherwise end the program with it
    std::string message;                // what to print before ending: stdout for 0, stderr else
};

// Reads argv[1..] against the options. The usage line is "usage: ..." as the program prints it.
CommandLine parseCommandLine(int argc, char** argv, const std::vector<CommandOption>& known,
                             std::string_view program, std::string_view usage);

// Prints the message as the status says (usage on stdout for 0, the refusal on stderr
// otherwise) and gives the status back.
int endCommandLine(const CommandLine& line);

}  // namespace lume
