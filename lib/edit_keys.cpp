#include "lib/edit_keys.h"

#include "platform/console.h"

namespace lume {
namespace {

Str ext(int scan) { return Str(1, '\x80') + static_cast<char>(scan); }

}  // namespace

std::array<Str, 20> defaultEditKeys() {
    return {
        Str("\b\x7f"),            // 1 delete back: Backspace, whichever code the terminal sends
        ext(75),                  // 2 left
        ext(71),                  // 3 start of field: Home
        ext(79),                  // 4 end of field: End
        ext(77),                  // 5 right
        ext(82),                  // 6 insert / overtype: Insert
        ext(80),                  // 7 next field: Down
        ext(73),                  // 8 exit 1: PgUp
        ext(81),                  // 9 exit 4: PgDn
        ext(68) + ext(45),        // 10 leave the program: F10, Alt-X
        Str("\x19"),              // 11 clear the field: Ctrl-Y
        ext(72),                  // 12 previous field: Up
        ext(141),                 // 13 exit 8: Ctrl-Up
        ext(145),                 // 14 exit 9: Ctrl-Down
        ext(83),                  // 15 delete under the cursor: Delete
        Str("\x03"),              // 16 Abort prompt: Ctrl-C
        ext(15),                  // 17 previous field (or 6): Shift-Tab
        Str("\t"),                // 18 next field (or 7): Tab
        ext(132),                 // 19 exit 10: Ctrl-PgUp
        ext(118),                 // 20 exit 11: Ctrl-PgDn
    };
}

std::array<const char*, 20> defaultEditKeyNames() {
    return {"Backspace", "Left", "Home", "End", "Right", "Insert", "Down", "PgUp", "PgDn",
            "F10, Alt-X", "Ctrl-Y", "Up", "Ctrl-Up", "Ctrl-Down", "Delete", "Ctrl-C",
            "Shift-Tab", "Tab", "Ctrl-PgUp", "Ctrl-PgDn"};
}

Str editKeyName(const SharedBlock& b, int action) {
    if (action < 1 || action > 20) return "no key";
    const Str& keys = b.zkey[static_cast<std::size_t>(action - 1)];
    if (keys.empty()) return "no key";
    const auto first = static_cast<unsigned char>(keys[0]);
    // Either code of Backspace is the one key the user knows by that name.
    if (first == 8 || first == 127) return "Backspace";
    // An extended key is held as character 128 and its scan code; the console names it from
    // the poll's form, character 0 and the scan code.
    if (first == 128 && keys.size() >= 2) return key::name(std::string(1, '\0') + keys[1]);
    return key::name(keys.substr(0, 1));
}

}  // namespace lume
