#!/usr/bin/env bash
# Printing and the tune of a song, on the real binaries in a real terminal (tmux): a SONG item
# printed to a file in continuous and in 3x5 card format, and its tune played into a WAV file
# (the sound setting) while I 5, +, L and Q are pressed. The WAV's first note must have the
# tune's pitch and length.
# Usage: bash print_tune_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: print_tune_journey.sh BIN_DIR SOURCE_DIR}
NAME=print_tune_journey
SESSION=song
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")
WAV="$HOME_DIR/tune.wav"

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"
command -v python3 >/dev/null || fail "python3 is needed to measure the WAV file"

T new-session -d -s "$SESSION" -x 80 -y 25 \
    "sleep 0.5; env TERM=xterm-256color LUMENBROOK_HOME='$HOME_DIR' LUMENBROOK_SOUND='wav:$WAV' '$BIN_DIR/KTX000'; echo menu-exit=\$?; $JOURNEY_SHELL" \
    || fail "tmux could not start a session"

# Waits until the print file has been written and closed with the given text in it.
wait_for_file() {
    local text=$1 what=$2
    for _ in $(seq 1 50); do
        [ -f "$HOME_DIR/PRINT.TXT" ] && grep -qF -- "$text" "$HOME_DIR/PRINT.TXT" && return 0
        sleep 0.1
    done
    fail "$what: the print file does not hold \"$text\""
}

wait_for "Enter Selection:" "the main menu"
keys g
wait_for "What is the abbreviation of the File Group:" "the group question"
keys_literal SONG
keys Enter
wait_for "Would you like to make this the default group [N]" "the default question"
keys n
wait_for "[SONG]" "the SONG group"

keys s
wait_for "Enter subject (partial or comma ok)" "the subject prompt"
keys_literal GRACE
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys PageDown
to_action_menu
screen_now | grep -qF "Amazing Grace" || fail "the song Amazing Grace was not found"

# Continuous format (the group's own), to the file the group names.
keys p
wait_for "Printer  File  Change" "the print menu"
keys f
wait_for "Printed to " "the message saying where the print went"
keys Enter
to_action_menu
wait_for_file "Amazing Grace" "continuous format"
cont=$(cat "$HOME_DIR/PRINT.TXT")
grep -qF "~T100" <<<"$cont" && fail "music lines were printed although the group hides them"
[ "$(tail -c 2 "$HOME_DIR/PRINT.TXT" | od -An -c | tr -d ' ')" = '\n\n' ] \
    || fail "continuous format must end with two empty lines"

# 3x5 cards: Change, format 3, the width, printer and verses as they are, then File again.
keys p
wait_for "Printer  File  Change" "the print menu again"
keys c
wait_for "Print in Continuous or 3x5 format:" "the change dialog"
keys 3
keys Enter
keys 1
keys Enter
wait_for "Print file: PRINT.TXT" "the print file field"
keys Enter
wait_for "Printer  File  Change" "the print menu after the change"
screen_now | grep -qF "in 3x5 card format" || fail "the help line does not name the card format"
keys f
wait_for "File PRINT.TXT exists. A'ppend or R'eplace:" "the question about the file printed before"
keys r
wait_for "Printed to " "the message saying where the print went"
keys Enter
to_action_menu
for _ in $(seq 1 50); do
    lines=$(wc -l <"$HOME_DIR/PRINT.TXT")
    [ "$lines" -gt 0 ] && [ $((lines % 18)) -eq 0 ] && head -n 1 "$HOME_DIR/PRINT.TXT" | grep -qE ' 2\.1$' && break
    sleep 0.1
done
[ $((lines % 18)) -eq 0 ] || fail "the cards are not 18 lines each ($lines lines)"
head -n 1 "$HOME_DIR/PRINT.TXT" | grep -qE ' 2\.1$' || fail "the first card of the second print is not numbered 2.1"

# The tune: the keys typed at once wait in the terminal and are read between the groups.
T send-keys -t "$SESSION" u I 5 + L Q
sleep 0.5
to_action_menu
[ -s "$WAV" ] || fail "nothing was played into $WAV"

python3 - "$WAV" <<'PY' || fail "the notes of the tune are wrong"
import struct, sys, wave
w = wave.open(sys.argv[1], "rb")
rate, frames = w.getframerate(), w.readframes(w.getnframes())
s = struct.unpack("<%dh" % (len(frames) // 2), frames)
notes, i = [], 0
while i < len(s) and len(notes) < 3:
    while i < len(s) and s[i] == 0:
        i += 1
    start = i
    while i < len(s) and s[i] != 0:
        i += 1
    if i > start:
        changes = sum(1 for a, b in zip(s[start:i], s[start + 1:i]) if (a < 0) != (b < 0))
        notes.append((start / rate, changes / 2 / ((i - start) / rate), (i - start) / rate))
pitch = lambda n: 440 * 2 ** ((n - 46) / 12)
quarter = 60 / 105  # T100, and I 5 read before the first note: the line begins with a blank
# Amazing Grace begins "T100 MN O3 D4 G2 B8": D4 in octave 3 (MN: 7/8 sounding); "+" then
# puts G2 in octave 4; L makes B8 legato (sounding its whole length); Q ends the tune.
want = [(pitch(39), quarter * 7 / 8), (pitch(56), 2 * quarter * 7 / 8), (pitch(60), quarter / 2)]
ok = len(notes) == 3
for (at, f, d), (wf, wd) in zip(notes, want):
    print("note at %.3f s: %.2f Hz for %.4f s (want %.2f Hz for %.4f s)" % (at, f, d, wf, wd))
    ok = ok and abs(f - wf) / wf < 0.01 and abs(d - wd) < 0.003
ok = ok and abs(notes[1][0] - quarter) < 0.003  # the first note took a quarter at T105
sys.exit(0 if ok else 1)
PY
exit 0
