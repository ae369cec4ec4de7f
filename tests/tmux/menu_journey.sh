#!/usr/bin/env bash
# The menu program as a new user meets it, in a real terminal (tmux): `make run`'s start on a
# fresh library home, the welcome screen, the main menu, a group change to SONG and back, the
# set-up answered N and C and then kept with Enter, Check files and back, and Quit back to the
# shell with the terminal intact.
# Usage: bash menu_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: menu_journey.sh BIN_DIR SOURCE_DIR}
SOURCE_DIR=${2:?usage: menu_journey.sh BIN_DIR SOURCE_DIR}
NAME=menu_journey
SESSION=menu
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
LOG=$(mktemp)
CLEANUP_DIRS+=("$HOME_DIR" "$LOG")

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"

# The short sleep lets the output log attach before the program draws its first screen.
T new-session -d -s "$SESSION" -x 80 -y 25 \
    "sleep 1.5; env TERM=xterm-256color LUMENBROOK_HOME='$HOME_DIR' LUMENBROOK_SOUND=null bash '$SOURCE_DIR/scripts/run.sh' '$BIN_DIR'; echo menu-exit=\$?; $JOURNEY_SHELL" \
    || fail "tmux could not start a session"
T pipe-pane -t "$SESSION" -o "cat >> '$LOG'"

wait_for "Enter Selection:" "the main menu"
# The log holds the terminal's bytes, where the writer skips the blanks between words with
# cursor moves: look for the words.
for w in Welcome Lumenbrook moment please...; do
    grep -qaF -- "$w" "$LOG" || fail "the welcome screen was not shown (no \"$w\")"
done
[ -e "$HOME_DIR/KTX000.SQL" ] || fail "the sample library was not copied into the new home"
screen_now | head -n 1 | grep -qF "[LORE]" || fail "the group name is not at the top right"
screen_now | grep -qF "Search & Modify" || fail "the menu items are missing"

# A group change to SONG, not made the default, and back to the default group.
keys g
wait_for "What is the abbreviation of the File Group:" "the group question"
keys_literal SONG
keys Enter
wait_for "Would you like to make this the default group [N]" "the default question"
keys n
wait_for "[SONG]" "the SONG group"
[ -e "$HOME_DIR/KTXFLT" ] && grep -q SONG "$HOME_DIR/KTXFLT" && fail "N must not make SONG the default"
keys g
wait_for "What is the abbreviation of the File Group:" "the group question again"
keys Enter
wait_for "Would you like to make this the default group [N]" "the default question again"
keys n
wait_for "[LORE]" "back to LORE"

# The set-up: the sample library is set up for colour; answered no colour monitor, data on
# drive C. Asked again, each question offers the answer stored, and Enter keeps it.
keys o
wait_for "Are you using a color monitor [Y]" "the colour question, the colour in force offered"
keys n
wait_for "Name the drive where your LORE files reside [C:]" "the drive question, the current drive offered"
keys c
sleep 0.3
wait_for "Enter Selection:" "the menu after the set-up"
keys o
wait_for "Are you using a color monitor [N]" "the colour question, monochrome now offered"
keys Enter
wait_for "Name the drive where your LORE files reside [C:]" "the drive question again"
keys Enter
sleep 0.3
wait_for "Enter Selection:" "the menu after the set-up kept"
screen_now | grep -qF "▓" && fail "Enter on the colour question changed the monochrome set-up"
screen_now | grep -qF "░" || fail "the monochrome frame is not shown"

# Check files: the check and repair of the group without a power failure; the sample library
# is whole, and N to its question goes back to the menu.
keys c
wait_for "Lumenbrook -- Check and Repair" "the check-and-repair program"
for _ in $(seq 1 20); do
    screen_now | grep -qF "Repair the File Group now? [Y/N]" && break
    screen_now | grep -qF "[More]" && keys Enter
    sleep 0.2
done
wait_for "Repair the File Group now? [Y/N]" "the repair question"
screen_now | grep -qF "No problem found: the File Group is whole." || fail "the sample library does not check whole"
keys Enter
wait_for "Enter Selection:" "back in the main menu after the check"

keys q
wait_for "Press ◄──┘ to exit" "the exit notice of BYEMSG.DAT"
keys Enter
wait_for "menu-exit=0" "leaving the system"
screen_now | grep -qF "╔" && fail "the menu screen is still shown after the program ended"
T send-keys -t "$SESSION" "echo terminal-ok-\$((40+2))" Enter
wait_for "terminal-ok-42" "a working shell after the program"
exit 0
