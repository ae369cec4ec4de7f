/*
 * Walks the arguments once, left to right, sorting them into options and operands, or stops early
 * with an exit status and a message. Parsing prints nothing: the caller looks at exitStatus and,
 * when it is not -1, hands the result to endCommandLine, which picks the stream and returns the
 * status.
 */
#include "lib/command_line.h"

#include <cstdio>

#include "lib/version.h"

namespace lume {

CommandLine parseCommandLine(int argc, char** argv, const std::vector<CommandOption>& known,
                             std::string_view program, std::string_view usage) {
    CommandLine line;
    const std::string usageLine = std::string(usage) + "\n";
    auto refuse = [&](const std::string& why) {
        line.exitStatus = 2;
        line.message = std::string(program) + ": " + why + "\n" + usageLine;
        return line;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        // A lone "-" and an empty argument are shorter than two characters, so they are operands
        // even before "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            line.exitStatus = 0;
            line.message = usageLine;
            return line;
        }
        if (arg == "--version") {
            line.exitStatus = 0;
            line.message = std::string(program) + " " + std::string(suiteVersion()) + "\n";
            return line;
        }
        std::string name = arg, value;
        const std::size_t eq = arg.find('=');
        // The first "=" splits, so "--date=a=b" gives "--date" and "a=b"; a single-dash argument
        // is looked up whole.
        if (arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const CommandOption* option = nullptr;
        for (const CommandOption& o : known)
            if (o.name == name) option = &o;
        if (!option) return refuse("unknown option " + name);
        if (option->takesValue && eq == std::string::npos) {
            if (i + 1 >= argc) return refuse(name + " needs a value");
            // The next argument is consumed whatever it looks like: in "--date --help", "--help"
            // becomes the value.
            value = argv[++i] ? argv[i] : "";
        } else if (!option->takesValue && eq != std::string::npos) {
            return refuse(name + " takes no value");
        }
        // An empty value ("--date=", or a variable a script left unset) is no value.
        if (option->takesValue && value.empty()) return refuse(name + " needs a value");
        line.options.emplace_back(name, value);
    }
    return line;
}

int endCommandLine(const CommandLine& line) {
    std::fputs(line.message.c_str(), line.exitStatus == 0 ? stdout : stderr);
    return line.exitStatus;
}

}  // namespace lume
