/*
 * Tests the hand-over of a session block from one program to the next. The block is encoded into a
 * session file whose path travels in an environment variable; the receiver takes the file, removes
 * it and clears the variable. One test does this through a real fork and exec, the others call the
 * functions directly. The environment is shared by the whole process, so tests set or clear the
 * variables they depend on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/block_io.h"
#include "platform/process.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

// The destructor removes the whole tree, even when a failed ASSERT leaves the test early.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/lume-process-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Handover, BlockArrivesUnchangedInTheNextProgram) {
    TempDir dir;
    SharedBlock sent;
    int n = 0;
    // A running counter gives neighbouring fields different values, so a swapped or skipped field
    // shows. From n = 0 a string gets "v0" plus a NUL and 0xC9, then a number gets 2; those two
    // bytes show up text cut at a NUL or converted on the way.
    forEachField(sent, [&](const char*, auto& f) {
        using F = std::decay_t<decltype(f)>;
        auto fill = [&](auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Str>) v = "v" + std::to_string(n++) + std::string("\0\xC9", 2);
            else v = static_cast<V>(++n);
        };
        // Str is kept out of the element loop so that it is filled as one value.
        if constexpr (requires { f.size(); f[0]; } && !std::is_same_v<F, Str>) {
            for (auto& e : f) fill(e);
        } else {
            fill(f);
        }
    });

    std::string error;
    std::string session = writeSessionFile(dir.path.string(), encodeBlock(sent), error);
    ASSERT_FALSE(session.empty()) << error;
    struct stat st {};
    ASSERT_EQ(stat(session.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    fs::path out = dir.path / "received";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("LUME_PROBE_OUT", out.c_str(), 1);
        execProgram(LUME_PROBE, session);
        // Reached only if the exec failed. _exit skips the destructors, so the child does not
        // delete the directory the parent still uses; 99 is none of the probe's own statuses.
        _exit(99);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(session)) << "the next program removes the session file";

    SharedBlock got;
    ASSERT_EQ(decodeBlock(readAll(out), got), "");
    EXPECT_EQ(got, sent);
}

TEST(Handover, ProgramThatCannotStartGivesAReason) {
    std::string why = execProgram("/nonexistent/KTX250", "/tmp/none");
    EXPECT_NE(why.find("cannot start"), std::string::npos);
    EXPECT_EQ(std::getenv(kSessionVariable), nullptr);
}

TEST(Handover, SessionFileOfAnotherKindIsNotTaken) {
    TempDir dir;
    std::string bytes, error;
    unsetenv(kSessionVariable);
    EXPECT_FALSE(takeSessionFile(bytes, error));
    EXPECT_EQ(error, "") << "no hand-over: a new session";

    fs::path open = dir.path / "shared";
    std::ofstream(open) << "x";
    // Sets the mode exactly, whatever the umask left at creation.
    chmod(open.c_str(), 0644);
    setenv(kSessionVariable, open.c_str(), 1);
    EXPECT_FALSE(takeSessionFile(bytes, error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(fs::exists(open)) << "a file that is not ours is left alone";

    // A variable naming a missing file is an error, while an unset one just means a new session.
    setenv(kSessionVariable, (dir.path / "missing").c_str(), 1);
    EXPECT_FALSE(takeSessionFile(bytes, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(std::getenv(kSessionVariable), nullptr);
}

TEST(Handover, SessionDirectoryPrefersTheRuntimeDirectory) {
    TempDir dir;
    setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    EXPECT_EQ(sessionDirectory("/home/x"), dir.path.string());
    // A runtime directory that does not exist counts as none, and the argument is used.
    setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
    EXPECT_EQ(sessionDirectory("/home/x"), "/home/x");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(sessionDirectory("/home/x"), "/home/x");
}

}  // namespace
}  // namespace lume
