// A headless set of platform services for screen tests: the in-memory console, a clock the
// test sets, sound rendered into memory and a recorder in place of the processes.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/headless_console.h"
#include "platform/platform.h"
#include "platform/sound/sound_service.h"

namespace lume::testing {

// Thrown where the real program would have ended.
struct ProgramEnded : std::runtime_error {
    ProgramEnded(int c, const std::string& m) : std::runtime_error("program ended: " + m), code(c), message(m) {}
    int code;
    std::string message;
};

class RecordingProcesses : public Processes {
public:
    [[noreturn]] void endProgram(int code, const std::string& message) override { throw ProgramEnded(code, message); }
    std::string handOver(const std::string& path, const std::string& sessionPath) override {
        handOvers.push_back(path);
        lastSession = sessionPath;
        return "not started: this is a test";
    }
    int runShell() override {
        ++shells;
        return 0;
    }
    std::vector<std::string> handOvers;
    std::string lastSession;
    int shells = 0;
};

class HeadlessPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        sound = makeSoundService("memory");
        installPlatform(Platform{&console, &clock, sound.get(), &processes});
    }
    Screen& screen() { return console.screen(); }
    std::string row(int r) { return screen().rowText(r); }
    // Whether the text stands anywhere on the screen.
    bool shows(const std::string& text) {
        for (int r = 1; r <= 25; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
    // The file name of the program the last hand-over started, empty when there was none.
    static std::string lastStarted(const RecordingProcesses& p) {
        return p.handOvers.empty() ? std::string() : std::filesystem::path(p.handOvers.back()).filename().string();
    }
    std::string started() const { return lastStarted(processes); }
    // The glyphs of len cells of a row from column col, as UTF-8.
    std::string text(int r, int col, int len) {
        std::string out;
        for (int c = col; c < col + len; ++c) appendUtf8(out, cp437Glyph(screen().get(r, c).ch));
        return out;
    }

    HeadlessConsole console;
    FixedClock clock;
    RecordingProcesses processes;
    std::unique_ptr<SoundService> sound;
};

}  // namespace lume::testing
