// A headless set of platform services for screen tests: the in-memory console and a clock
// the test sets. Installed for the life of the fixture.
#pragma once
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/headless_console.h"
#include "platform/platform.h"

namespace lume::testing {

class HeadlessPlatform : public ::testing::Test {
protected:
    void SetUp() override { installPlatform(Platform{&console, &clock}); }
    Screen& screen() { return console.screen(); }
    std::string row(int r) { return screen().rowText(r); }

    HeadlessConsole console;
    FixedClock clock;
};

}  // namespace lume::testing
