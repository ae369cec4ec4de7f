// Runs one of the real programs (build/bin) as a user would start it from a script: in a
// scratch home of its own (HOME and LUMENBROOK_HOME), with no terminal, no session handed
// over and no sound, its output caught in files of the scratch folder.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/files/files_test_util.h"

namespace lume::testing {

struct ProgramRun {
    int status = -1;  // -1: ended by a signal
    std::string out, err;
};

struct ProgramStart {
    std::filesystem::path home;                               // LUMENBROOK_HOME; dir/library when empty
    std::vector<std::pair<std::string, std::string>> environment;  // more variables for the program
};

// In a child that has its standard files set: the program started in its scratch home with no
// session, no sound, no terminal and no password of the web server, with the variables given.
[[noreturn]] inline void execInScratchHome(const std::string& program, const std::vector<std::string>& args,
                                           const std::filesystem::path& dir, const std::filesystem::path& home,
                                           const std::vector<std::pair<std::string, std::string>>& environment) {
    setenv("HOME", dir.c_str(), 1);
    setenv("LUMENBROOK_HOME", home.c_str(), 1);
    setenv("LUMENBROOK_SOUND", "null", 1);
    unsetenv("LUMENBROOK_SESSION");
    unsetenv("LUMENBROOK_WEB_PASSWORD");
    unsetenv("XDG_DATA_HOME");
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    setsid();  // no controlling terminal
    const std::string path = std::string(LUME_BIN_DIR) + "/" + program;
    std::vector<std::string> all = {path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dir,
                             const ProgramStart& start = {}) {
    ProgramRun r;
    const std::filesystem::path outFile = dir / "stdout", errFile = dir / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execInScratchHome(program, args, dir, start.home.empty() ? dir / "library" : start.home, start.environment);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = filetest::readFile(outFile);
    r.err = filetest::readFile(errFile);
    return r;
}

}  // namespace lume::testing
