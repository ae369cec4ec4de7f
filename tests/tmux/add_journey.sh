#!/usr/bin/env bash
# Adding an item, in a real terminal (tmux), on the real binaries and the sample library: the
# menu's "Add new items" starts KTX300; a wrong reference is asked again with its reason; the
# item is typed, saved at the question, and leaving hands over to the maintenance program,
# which merges its keys and hands back to the menu; the search then finds the new item by its
# main subject, by an alternate subject and by its reference. No journal is left, the
# power-down flag is clear.
# Usage: bash add_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: add_journey.sh BIN_DIR SOURCE_DIR}
SOURCE_DIR=${2:?usage: add_journey.sh BIN_DIR SOURCE_DIR}
NAME=add_journey
SESSION=add
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

for p in KTX000 KTX250 KTX300 KTX110; do
    [ -x "$BIN_DIR/$p" ] || fail "no program at $BIN_DIR/$p"
done

start_menu "$HOME_DIR"

title() { row 10 | sed 's/^[═╦]*\[//; s/\][═╦]*$//'; }
field() { keys_literal "$1"; keys Enter; }

wait_for "Enter Selection:" "the main menu"
screen_now | grep -qF "Add new items" || fail "the menu offers no \"Add new items\""
keys a
wait_for "Lumenbrook -- Add New Items" "the add program"
wait_for "Type the main subject" "the main subject field"

field "WAYFARERS WELCOMED"
field "TRAVELLERS AT THE DOOR"
field ""
field ""
# A chapter the book does not have: the reason, then the same field again.
field "HAB 9:1"
wait_for "HABAKKUK" "the reason for the wrong reference"
keys Enter
wait_for "Type a scripture reference" "the reference field again"
keys C-y
field "HAB 3:17"
row 7 | grep -qF "HABAKKUK 3:17" || fail "the reference in its display form"
field ""
field ""
field "Room at the Inn"
field "A line of the new item's text."
keys F10
wait_for "Save this item?" "the save question"
keys y
wait_for "TEXT floppy" "where the item went"
keys Enter
wait_for "Add another item?" "the question for another item"
keys n
wait_for "Lumenbrook -- Index Maintenance" "the maintenance program"
wait_for "Index maintenance done." "the maintenance summary"
keys Enter
wait_for "Enter Selection:" "back in the main menu"
[ -e "$HOME_DIR/XRSAVE.JNL" ] && fail "a journal was left after the save"
[ "$(dd if="$HOME_DIR/XRREFR.DDF" bs=1 skip=195 count=1 2>/dev/null)" = "N" ] || fail "the power-down flag is not clear"
grep -a -q "WAYFARERS" "$HOME_DIR"/XRKEYS.00? || fail "the new subject is not in the index files"

keys s
wait_for "Lumenbrook -- Search & Modify" "the search program"

# By the main subject and by the alternate subject.
for subject in "WAYFARERS WELCOMED" "TRAVELLERS AT"; do
    wait_for "Enter subject" "the subject prompt"
    keys C-y
    keys_literal "$subject"
    keys Enter
    wait_for "Enter Scripture" "the scripture field"
    keys PageDown
    to_action_menu
    [ "$(title)" = "Room at the Inn" ] || fail "the subject $subject does not find the new item (got $(title))"
    keys q
done

# By the reference.
wait_for "Enter subject" "the criteria"
keys C-y
keys_literal " "
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys C-y
keys_literal "HAB 3:17"
keys Enter
wait_for "Enter word" "the text-word field"
keys PageDown
to_action_menu
[ "$(title)" = "Room at the Inn" ] || fail "the reference does not find the new item (got $(title))"
keys q
wait_for "Enter subject" "the criteria"
keys F10
wait_for "Quit to menu" "the hand-over list"
keys q
wait_for "Enter Selection:" "back in the main menu"
keys q
wait_for "Press ◄──┘ to exit" "the exit notice"
keys Enter
wait_for "menu-exit=0" "leaving the system"
echo "add_journey: ok"
