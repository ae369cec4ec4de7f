// The console the tests drive: an in-memory screen, a script of keys to type and a record
// of what was asked for. A run that has used up its script ends with ScriptExhausted,
// naming the screen it stopped on, instead of waiting for ever.
#pragma once
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace lume {

class ScriptExhausted : public std::runtime_error {
public:
    explicit ScriptExhausted(const std::string& screenText);
    std::string screen;
};

class HeadlessConsole : public Console {
public:
    // Each character of text is one ordinary key.
    void type(std::string_view text);
    // One poll result: "\0H" (key::Up), "\x1b", "a" ...
    void press(const std::string& k);
    // The next n polls find no key waiting (for code that polls while it works).
    void idle(int n);
    std::size_t keysLeft() const { return script_.size(); }

    // How many polls without a key a run may make after its script is used up before it is
    // stopped; code that polls in a loop would otherwise spin for ever.
    void setIdleLimit(long n) { idleLimit_ = n; }

    void refresh() override { ++refreshes_; }
    std::string pollKey() override;
    std::string waitKey(int ms) override;
    void bell() override { ++bells_; }
    void suspend() override { ++suspends_; }
    void resume() override { ++resumes_; }

    int bells() const { return bells_; }
    int suspends() const { return suspends_; }
    int resumes() const { return resumes_; }
    long refreshes() const { return refreshes_; }

private:
    struct Entry {
        std::string key;  // empty: one idle poll
    };
    std::string next(bool wait);
    std::deque<Entry> script_;
    long idleLimit_ = 100000;
    long idleAfterEnd_ = 0;
    int bells_ = 0, suspends_ = 0, resumes_ = 0;
    long refreshes_ = 0;
};

}  // namespace lume
