#include "platform/headless_console.h"

namespace lume {

ScriptExhausted::ScriptExhausted(const std::string& screenText)
    : std::runtime_error("the key script is used up; the screen was:\n" + screenText),
      screen(screenText) {}

void HeadlessConsole::type(std::string_view text) {
    for (char c : text) script_.push_back({std::string(1, c)});
}

void HeadlessConsole::press(const std::string& k) {
    if (!k.empty()) script_.push_back({k});
}

void HeadlessConsole::idle(int n) {
    for (int i = 0; i < n; ++i) script_.push_back({""});
}

std::string HeadlessConsole::next(bool wait) {
    refresh();
    if (!script_.empty()) {
        Entry e = script_.front();
        script_.pop_front();
        if (e.key.empty() && wait) return next(wait);  // an idle step means nothing to a wait
        return e.key;
    }
    // A wait with nothing left to type would wait for ever; a poll may find nothing a while.
    if (wait || ++idleAfterEnd_ > idleLimit_) throw ScriptExhausted(screen_.text());
    return "";
}

std::string HeadlessConsole::pollKey() { return next(false); }

std::string HeadlessConsole::waitKey(int ms) {
    // A bounded wait that finds an idle step returns empty, as the real wait's time-out does.
    if (ms >= 0 && !script_.empty() && script_.front().key.empty()) {
        script_.pop_front();
        refresh();
        return "";
    }
    return next(true);
}

}  // namespace lume
