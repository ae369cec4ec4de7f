#!/usr/bin/env bash
# After a power failure, in a real terminal (tmux), on the real binaries and the sample
# library: a group whose power-down flag is up and whose first index file was cut off. The
# menu asks about the power-down condition; N starts the check-and-repair program, which
# names the cut-off index, writes its report, and on Y repairs the group into a backup folder
# first; the menu comes back with the flag down and the next search finds its items again.
# Usage: bash repair_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: repair_journey.sh BIN_DIR SOURCE_DIR}
SOURCE_DIR=${2:?usage: repair_journey.sh BIN_DIR SOURCE_DIR}
NAME=repair_journey
SESSION=repair
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

for p in KTX000 KTX250 KTX160; do [ -x "$BIN_DIR/$p" ] || fail "no program $p in $BIN_DIR"; done

# The library home filled by a first start without the screen; a whole group checks clean.
env LUMENBROOK_HOME="$HOME_DIR" LUMENBROOK_SOUND=null "$BIN_DIR/KTX160" --check > "$HOME_DIR/first.out" 2>&1 \
    || fail "the sample library does not check clean: $(cat "$HOME_DIR/first.out")"
[ -f "$HOME_DIR/XRKEYS.001" ] || fail "the sample library was not put into the home"

# The power failure: the flag up, the index cut off inside a record.
size=$(stat -c %s "$HOME_DIR/XRKEYS.001")
truncate -s $((size / 2 + 5)) "$HOME_DIR/XRKEYS.001"
printf 'Y' | dd of="$HOME_DIR/XRREFR.DDF" bs=1 seek=195 count=1 conv=notrunc 2>/dev/null
env LUMENBROOK_HOME="$HOME_DIR" "$BIN_DIR/KTX160" --check > "$HOME_DIR/damaged.out" 2>&1 && fail "the check took the cut-off index for whole"
grep -q "XRKEYS.001" "$HOME_DIR/damaged.out" || fail "the check does not name the index file: $(cat "$HOME_DIR/damaged.out")"

start_menu "$HOME_DIR"

wait_for "Power down condition detected (see manual).  Ignore [Y]" "the power-down question"
keys C-y
keys_literal "N"
keys Enter
wait_for "Lumenbrook -- Check and Repair" "the check-and-repair program"
for _ in $(seq 1 20); do
    screen_now | grep -qF "Repair the File Group now? [Y/N]" && break
    screen_now | grep -qF "[More]" && keys Enter
    sleep 0.2
done
wait_for "Repair the File Group now? [Y/N]" "the repair question"
grep -q "XRKEYS.001" "$HOME_DIR/XRCHECK.TXT" || fail "the report file does not name the index file"
keys C-y
keys_literal "Y"
keys Enter
seen=""
for _ in $(seq 1 30); do
    if screen_now | grep -qF "The File Group is whole again."; then seen=yes; keys Enter; break; fi
    screen_now | grep -qF "Enter Selection:" && break
    screen_now | grep -qF "The repair could not finish." && fail "the repair did not finish"
    screen_now | grep -qF "[More]" && keys Enter
    sleep 0.2
done
grep -q "The File Group was repaired" "$HOME_DIR/XRCHECK.TXT" || fail "the report file does not tell of the repair"
wait_for "Enter Selection:" "back in the main menu"
[ "$(dd if="$HOME_DIR/XRREFR.DDF" bs=1 skip=195 count=1 2>/dev/null)" = "N" ] || fail "the power-down flag is still up"
ls -d "$HOME_DIR"/XRBACKUP-* > /dev/null 2>&1 || fail "no backup folder"
[ "$(stat -c %s "$HOME_DIR"/XRBACKUP-*/XRKEYS.001)" = $((size / 2 + 5)) ] || fail "the backup does not hold the index as it was"

# The next search finds the items of the index file that was cut off.
keys s
wait_for "Lumenbrook -- Search & Modify" "the search program"
wait_for "Enter subject" "the subject prompt"
keys C-y
keys_literal "LOVE"
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys PageDown
to_action_menu
keys q
wait_for "Enter subject" "the criteria"
keys F10
wait_for "Quit to menu" "the hand-over list"
keys q
wait_for "Enter Selection:" "back in the main menu"
env LUMENBROOK_HOME="$HOME_DIR" "$BIN_DIR/KTX160" --check > "$HOME_DIR/after.out" 2>&1 || fail "the group does not check clean after the repair: $(cat "$HOME_DIR/after.out")"
keys q
wait_for "Press ◄──┘ to exit" "the exit notice"
keys Enter
wait_for "menu-exit=0" "leaving the system"
echo "repair_journey: ok"
