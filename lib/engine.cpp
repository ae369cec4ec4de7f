/*
 * Gives the field engine its shared small steps: finding colours in the block's table, writing
 * text, switching the cursor, warning the user and marking insert mode. Drawing goes to the
 * platform's console, which must exist beforehand, and each write moves that console's cursor.
 */
#include "lib/engine.h"

#include "lib/lowlevel.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/sound/sound_service.h"

namespace lume::engine {

State& state() { return platform().console->engineMarks(); }

Int colour(const SharedBlock& b, int index) {
    // A nonzero zcolor selects the colour row, and an index outside 0 to 9 falls back to 0, so the
    // lookup stays inside the table.
    int kind = b.zcolor == 0 ? 0 : 1;
    if (index < 0 || index > 9) index = 0;
    return b.zdsp[static_cast<std::size_t>(kind)][static_cast<std::size_t>(index)];
}

Int colourOf(const SharedBlock& b, char position) {
    if (position >= '0' && position <= '9') return colour(b, position - '0');
    if (position == 'H') return colour(b, 1);
    return colour(b, 0);
}

void write(int row, int col, const Str& text, Int attr) {
    Screen& s = platform().console->screen();
    s.cursor.row = row;
    s.cursor.col = col;
    QPRINT(text, attr);
}

void hideCursor() { platform().console->screen().cursor.visible = false; }

void showCursor(const SharedBlock& b) {
    auto& c = platform().console->screen().cursor;
    c.visible = true;
    c.start = b.zcstart;
    c.stop = b.zcstop;
}

void warn(const SharedBlock& b) {
    SoundService* sound = platform().sound;
    // Without a sound the user hears (no device was found, or sound is off) the terminal's
    // bell still tells that the key was refused. A recording sink takes the tune as it is.
    bool recording = sound && (sound->sink().kind() == "wav" || sound->sink().kind() == "memory");
    // An empty tune also ends at the bell.
    if (sound && (sound->soundDevicePresent() || recording) && !b.zsound.empty())
        sound->play(b.zsound);
    else
        platform().console->bell();
}

void drawInsertIndicator(const SharedBlock& b) {
    auto& c = platform().console->screen().cursor;
    // write moves the cursor, so its place is kept and put back; otherwise typing would continue
    // beside the indicator.
    int row = c.row, col = c.col;
    if (b.zovr == 0)
        write(1, 60, "[Insert]", colour(b, 4));
    else
        write(1, 60, "        ", colour(b, 1));
    c.row = row;
    c.col = col;
}

// The cursor is left where this write puts it.
void clearInsertIndicator(const SharedBlock& b) { write(1, 60, "        ", colour(b, 1)); }

}  // namespace lume::engine
