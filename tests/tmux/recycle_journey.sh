#!/usr/bin/env bash
# The way back after a deletion, in a real terminal (tmux), on the real binaries and the
# sample library: an item deleted in the search program is said to be kept in XRDELETED.TXT;
# after the maintenance no search finds it; `lumen import XRDELETED.TXT` brings it back, found
# again under its subject and its scripture reference, and the group checks whole.
# Usage: bash recycle_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: recycle_journey.sh BIN_DIR SOURCE_DIR}
SOURCE_DIR=${2:?usage: recycle_journey.sh BIN_DIR SOURCE_DIR}
NAME=recycle_journey
SESSION=recycle
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"
[ -x "$BIN_DIR/lumen" ] || fail "no lumen at $BIN_DIR/lumen"
lumen() { env LUMENBROOK_HOME="$HOME_DIR" LUMENBROOK_SOUND=null "$BIN_DIR/lumen" "$@"; }

start_menu "$HOME_DIR"
title() { row 10 | sed 's/^[═╦]*\[//; s/\][═╦]*$//'; }

wait_for "Enter Selection:" "the main menu"
keys s
wait_for "Lumenbrook -- Search & Modify" "the search program"
wait_for "Enter subject" "the subject prompt"
keys C-y
keys_literal "FAITHFULNESS IN S"
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys PageDown
to_action_menu
gone=$(title)
[ "$gone" = "The Lighthouse Keeper's Log" ] || fail "the search for FAITHFULNESS found $gone"

keys d
wait_for "Are you sure you want to delete this?" "the delete question"
keys y
wait_for "Deleted.  Kept in XRDELETED.TXT." "the message of the deletion"
keys Enter
wait_for "Fwd Search  Bkwd Search  Quit" "the restricted menu"
[ -s "$HOME_DIR/XRDELETED.TXT" ] || fail "no recycle file in the library home"
grep -qF "title = $gone" "$HOME_DIR/XRDELETED.TXT" || fail "the recycle file does not hold the item"

# Leaving after the deletion runs the maintenance program, which drops the item's keys.
keys q
wait_for "Enter subject" "the criteria"
keys F10
wait_for "Index maintenance done." "the maintenance summary"
keys Enter
wait_for "Enter Selection:" "back in the main menu"
keys q
wait_for "Press ◄──┘ to exit" "the exit notice"
keys Enter
wait_for "menu-exit=0" "leaving the system"

lumen search --subject "faithfulness" | grep -qF "$gone" && fail "the deleted item is still found"
out=$(lumen import "$HOME_DIR/XRDELETED.TXT" 2>&1) || fail "lumen import of the recycle file: $out"
echo "$out" | grep -qF "XR: 1 item added." || fail "lumen import said: $out"
lumen search --subject "faithfulness" | grep -qF "$gone" || fail "its subject does not find the item again"
lumen search --ref "gal 6:9" | grep -qF "$gone" || fail "its reference does not find the item again"
lumen check >/dev/null || fail "the group is not whole after the import"
echo "recycle_journey: ok ($gone deleted and brought back)"
