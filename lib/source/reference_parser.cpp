#include "lib/source/reference_parser.h"

#include "lib/display_defaults.h"
#include "lib/scripture_refs.h"
#include "lib/scripture_tables.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace lume::lumebuild {
namespace {

// Answers every key request with Esc and remembers the message box standing on row 25 when
// it was asked.
class AnsweringConsole : public Console {
public:
    void refresh() override {}
    std::string pollKey() override { return answer(); }
    std::string waitKey(int) override { return answer(); }
    void bell() override {}
    void suspend() override {}
    void resume() override {}

    void reset() {
        asked = 0;
        message.clear();
    }
    int asked = 0;
    Str message;

private:
    std::string answer() {
        ++asked;
        Str row;
        for (int c = 1; c <= 80; ++c) row += static_cast<char>(screen().get(25, c).ch);
        std::size_t open = row.find("[ ");
        std::size_t close = row.find("  Press ");
        if (open != Str::npos && close != Str::npos && close > open) message = row.substr(open + 2, close - open - 2);
        return "\x1b";
    }
};

}  // namespace

class BatchServices {
public:
    AnsweringConsole console;
    SystemClock clock;
    SystemProcesses processes;
    Platform platform() { return Platform{&console, &clock, nullptr, &processes}; }
};

ReferenceParser::ReferenceParser() : services_(std::make_unique<BatchServices>()), block_(std::make_unique<SharedBlock>()) {
    SharedBlock& b = *block_;
    applyDisplayDefaults(b);
    b.zvmode = 2;
    b.zcolor = 1;
    b.MSGP = 4;
    b.zmexit = 0;
    loadBookTables(b);
}

ReferenceParser::~ReferenceParser() = default;

bool ReferenceParser::parse(const Str& typed, Str& packed, std::string& why) {
    packed.clear();
    why.clear();
    if (typed.find_first_not_of(' ') == Str::npos) {
        why = "an empty reference";
        return false;
    }
    if (typed.size() > 25) {
        why = "longer than the 25 characters a reference field takes";
        return false;
    }
    services_->console.reset();
    int code = 0;
    {
        // The answering console for this thread alone: other threads keep theirs meanwhile.
        const ThreadPlatform answering(services_->platform());
        code = parseReference(*block_, typed, packed);
    }

    if (code == 0 && services_->console.asked == 0 && !packed.empty()) return true;
    if (code == 0) {
        why = "no book begins with that name";
    } else {
        why = services_->console.message;
        while (!why.empty() && why.back() == ' ') why.pop_back();
        if (why.empty()) why = "not accepted (error " + std::to_string(code) + ")";
        // The question the screen would ask, put as a hint: no one is here to answer it.
        if (code == 1)
            if (const Str meant = likelyMeantBook(*block_, typed); !meant.empty()) why += " Did you mean " + meant + "?";
    }
    packed.clear();
    return false;
}

Str ReferenceParser::display(const Str& packed) {
    const ThreadPlatform answering(services_->platform());
    return decodeReference(*block_, packed);
}

void installBatchPlatform() {
    // The services the process's platform points to, from main() to the end of the process.
    static BatchServices services;
    installPlatform(services.platform());
}

}  // namespace lume::lumebuild
