// The saved window: one framed rectangle over the screen whose cells are put back when it closes.
#include "lib/engine.h"
#include "lib/lowlevel.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace lume::engine {
namespace {

struct Rect {
    Int top, left, bottom, right;
};
Rect rectOf(const SharedBlock& b) {
    return {static_cast<Int>(b.z0 / 100), static_cast<Int>(b.z0 % 100), static_cast<Int>(b.zlen / 100),
            static_cast<Int>(b.zlen % 100)};
}

}  // namespace

void openWindow(SharedBlock& b) {
    Rect r = rectOf(b);
    state().windowSaved = true;
    SCRNSAVE(r.top, r.left, r.bottom, r.right);
    Int attr = colour(b, 6), zero = 0;
    WIND2(r.top, r.left, r.bottom, r.right, zero, attr);
    hideCursor();
    int inner = r.right - r.left - 1;
    Str rule = inner > 0 ? Str(static_cast<std::size_t>(inner), '\xCD') : Str();
    write(r.top, r.left, "\xC9" + rule + "\xBB", attr);
    for (int row = r.top + 1; row < r.bottom; ++row) {
        write(row, r.left, "\xBA", attr);
        write(row, r.right, "\xBA", attr);
    }
    if (r.bottom > r.top) write(r.bottom, r.left, "\xC8" + rule + "\xBC", attr);
}

void closeWindow(SharedBlock& b) {
    if (!state().windowSaved) {
        // Closing a window that was never opened is a fault of the program itself.
        Int attr = 0x07;
        QPRINT("In 9850 - must save window first", attr);
        platform().console->bell();
        platform().processes->endProgram(1, "In 9850 - must save window first");
    }
    Rect r = rectOf(b);
    SCRNREST(r.top, r.left, r.bottom, r.right);
    state().windowSaved = false;
}

}  // namespace lume::engine
