#!/usr/bin/env bash
# Keeping the library up to date, in a real terminal (tmux), on the real binaries and the
# sample library: an item's title and first line modified and saved, found so by the next
# search; an item deleted, passed by afterwards; an item's text and subjects extended; leaving
# the search after the saves runs the maintenance program, after which the deleted item's keys
# are gone from the index files and the new subject finds its item; the files are left with no
# journal and the power-down flag clear.
# Usage: bash edit_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: edit_journey.sh BIN_DIR SOURCE_DIR}
SOURCE_DIR=${2:?usage: edit_journey.sh BIN_DIR SOURCE_DIR}
NAME=edit_journey
SESSION=edit
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"
[ -x "$BIN_DIR/KTX250" ] || fail "no search program at $BIN_DIR/KTX250"

start_menu "$HOME_DIR"

title() { row 10 | sed 's/^[═╦]*\[//; s/\][═╦]*$//'; }
line1() { row 11 | sed 's/^ *║//; s/║ *$//; s/ *$//'; }

# A subject search from the criteria to the first record's action menu.
search_for() {
    wait_for "Enter subject" "the subject prompt"
    keys C-y
    keys_literal "$1"
    keys Enter
    wait_for "Enter Scripture" "the scripture field"
    keys PageDown
    to_action_menu
}

wait_for "Enter Selection:" "the main menu"
keys s
wait_for "Lumenbrook -- Search & Modify" "the search program"

# Modify: the title and the first text line of the first LOVE item.
search_for LOVE
first=$(title)
keys m
wait_for "Modify" "the mode word of Modify"
keys PageDown PageDown
wait_for "Title:" "the title field"
keys C-y
keys_literal "A Title Changed Here"
keys Enter
keys C-y
keys_literal "A first line written anew."
keys Enter
keys Escape
wait_for "Save Changes?" "the save question"
keys y
to_action_menu
[ "$(title)" = "A Title Changed Here" ] || fail "the title line after the save (got $(title))"
[ -e "$HOME_DIR/XRSAVE.JNL" ] && fail "a journal was left after the save"

# The next search finds the item as it was saved.
keys q
search_for LOVE
[ "$(title)" = "A Title Changed Here" ] || fail "the next search shows the old title (got $(title))"
[ "$(line1)" = "A first line written anew." ] || fail "the next search shows the old first line (got $(line1))"

# Delete it: the record area empties, three items are left, F goes on to another item.
keys d
wait_for "Are you sure you want to delete this?" "the delete question"
keys y
wait_for "Kept in XRDELETED.TXT." "the message of the deletion"
keys Enter
wait_for "Fwd Search  Bkwd Search  Quit" "the restricted menu"
screen_now | grep -qF "A Title Changed Here" && fail "the deleted item is still on the screen"
keys f
to_action_menu
[ "$(title)" != "A Title Changed Here" ] || fail "Fwd Search showed the deleted item"
second=$(title)

# The next search passes the deleted item by.
keys q
search_for LOVE
[ "$(title)" != "A Title Changed Here" ] || fail "the next search found the deleted item"

# Extend the text of an item that shows all of it.
keys q
search_for "TRUTH, STAND"
keys e
wait_for "Extend More:" "the Extend-more menu"
keys t
if screen_now | grep -qF "Cannot extend until last page displayed."; then
    fail "the item chosen for Extend is longer than a page"
fi
wait_for "Extend" "the mode word of Extend"
keys_literal "A line added at the end."
keys Enter
keys PageDown
wait_for "Save Changes?" "the save question of Extend"
keys y
wait_for "Extend More:" "the Extend-more menu after the save"
screen_now | grep -qF "A line added at the end." || fail "the added line is not on the screen"
# ... and a subject of its own, which the maintenance program puts into the index.
keys a
wait_for "Extend" "the alternate subjects of Extend"
keys_literal "ZEAL FOR TRUTH"
keys Enter
keys PageDown
wait_for "Save Changes?" "the save question for the subject"
keys y
wait_for "Extend More:" "the Extend-more menu after the second save"
keys n
to_action_menu
keys q
search_for "TRUTH, STAND"
for _ in 1 2 3 4 5 6; do
    screen_now | grep -qF "A line added at the end." && break
    screen_now | grep -qF "Display more:" || break
    keys t
    sleep 0.3
done

# Leaving after saves runs the maintenance program, which hands back to the menu.
grep -a -q "SACRIFICE FOR OTH" "$HOME_DIR"/XRKEYS.00? || fail "the deleted item's subject was never in the index"
keys q
wait_for "Enter subject" "the criteria"
keys F10
wait_for "Lumenbrook -- Index Maintenance" "the maintenance program"
wait_for "Index maintenance done." "the maintenance summary"
screen_now | grep -qF "deleted entries dropped." || fail "the summary of the maintenance"
keys Enter
wait_for "Enter Selection:" "back in the main menu"
grep -a -q "SACRIFICE FOR OTH" "$HOME_DIR"/XRKEYS.00? && fail "the deleted item's subject is still in the index files"

# The subject added by Extend is found by the next search.
keys s
wait_for "Lumenbrook -- Search & Modify" "the search program again"
search_for "ZEAL FOR TR"
[ "$(title)" = "The Tuning Fork" ] || fail "the new subject does not find its item (got $(title))"
keys q
wait_for "Enter subject" "the criteria"
keys F10
wait_for "Quit to menu" "the hand-over list"
keys q
wait_for "Enter Selection:" "back in the main menu"
grep -a -q . "$HOME_DIR/XRREFR.DDF" || fail "the group reference file is gone"
[ "$(dd if="$HOME_DIR/XRREFR.DDF" bs=1 skip=195 count=1 2>/dev/null)" = "N" ] || fail "the power-down flag is not clear"
keys q
wait_for "Press ◄──┘ to exit" "the exit notice"
keys Enter
wait_for "menu-exit=0" "leaving the system"
echo "edit_journey: ok ($first deleted after its change; then $second)"
