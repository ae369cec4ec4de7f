// Starting and ending programs: the hand-over to another program of the suite, the end of a
// program and the shell escape.
#pragma once
#include <string>

namespace lume {

// The environment variable that names the session file of a hand-over.
inline constexpr const char* kSessionVariable = "LUMENBROOK_SESSION";

// Where session files go: $XDG_RUNTIME_DIR, or the given home when that is unset.
std::string sessionDirectory(const std::string& home);

// Writes bytes to a new session file readable only by the user (mode 0600). Returns its path,
// or "" with the reason in error.
std::string writeSessionFile(const std::string& dir, const std::string& bytes, std::string& error);

// The session handed to this program: the file named by LUMENBROOK_SESSION, read and removed,
// and the variable cleared so that a program started later does not see it. false with
// error empty when this program was not started by a hand-over.
bool takeSessionFile(std::string& bytes, std::string& error);

// Replaces this process with the program at path, passing sessionPath in the environment.
// Returns only when the program could not be started, with the reason.
std::string execProgram(const std::string& path, const std::string& sessionPath);

// Runs the user's $SHELL (or /bin/sh) and waits for it. Returns its exit status, or -1.
int runShell();

}  // namespace lume
