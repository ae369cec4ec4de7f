#!/usr/bin/env bash
# Adding to an item and taking from it, in a real terminal (tmux), on the real binaries and the
# sample library: Extend by Scripture (S) adds a reference and Extend by Alt Subjects (A) a
# subject; Modify removes a reference cleared with Ctrl-Y; after the maintenance program has
# run, the new subject and the new reference find the item and the removed one finds nothing.
# Usage: bash extend_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: extend_journey.sh BIN_DIR SOURCE_DIR}
SOURCE_DIR=${2:?usage: extend_journey.sh BIN_DIR SOURCE_DIR}
NAME=extend_journey
SESSION=extend
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"
[ -x "$BIN_DIR/KTX250" ] || fail "no search program at $BIN_DIR/KTX250"

start_menu "$HOME_DIR"

# The item: "Coffee on the Corner", subject WELCOME, references JOHN 3:16 and ROM 15:7, the
# only item of the sample library that refers to JOHN 3:16.
ITEM="Coffee on the Corner"
title() { row 10 | sed 's/^[═╦]*\[//; s/\][═╦]*$//'; }
references() { screen_now | sed -n '5,7p' | cut -c55-80; }

search_for() {
    wait_for "Enter subject" "the subject prompt"
    keys C-y
    keys_literal "$1"
    keys Enter
    wait_for "Enter Scripture" "the scripture field"
    keys PageDown
    to_action_menu
}
# A search by reference alone; the caller waits for what it finds.
search_reference() {
    wait_for "Enter subject" "the subject prompt"
    keys C-y Enter
    wait_for "Enter Scripture" "the scripture field"
    keys C-y
    keys_literal "$1"
    keys Enter
    wait_for "Enter word" "the text-word field"
    keys PageDown
}

wait_for "Enter Selection:" "the main menu"
keys s
wait_for "Lumenbrook -- Search & Modify" "the search program"

# Extend by Scripture: S opens the reference fields, not the subjects.
search_for WELCOME
[ "$(title)" = "$ITEM" ] || fail "the item searched for (got $(title))"
keys e
wait_for "Extend More:" "the Extend-more menu"
keys s
wait_for "Mode: Extend" "the mode word of Extend"
wait_for "Esc: the list of references" "S opening the reference fields"
keys_literal "OBADIAH 1:4"
keys Enter
wait_for "OBADIAH 4" "the reference in its display form (a book of one chapter)"
keys PageDown
wait_for "Save Changes?" "the save question of Extend S"
keys y
wait_for "Extend More:" "the Extend-more menu after the save"

# Extend by Alt Subjects.
keys a
wait_for "Esc: the list of subjects" "the subject fields of Extend A"
keys_literal "OPEN TABLE OF GRACE"
keys Enter
keys PageDown
wait_for "Save Changes?" "the save question of Extend A"
keys y
wait_for "Extend More:" "the Extend-more menu after the second save"
keys n
to_action_menu

# Modify: the first reference cleared with Ctrl-Y and Enter, then saved.
keys q
search_for WELCOME
references | grep -qF "JOHN 3:16" || fail "the reference to clear is not shown"
keys m
wait_for "Mode: Modify" "the mode word of Modify"
keys PageDown
wait_for "Esc: the list of references" "the first reference field"
keys C-y Enter PageDown PageDown
wait_for "Save Changes?" "the save question of Modify"
keys y
to_action_menu
references | grep -qF "JOHN 3:16" && fail "the cleared reference is still shown"

# Leaving after the saves runs the maintenance program.
keys q
wait_for "Enter subject" "the criteria"
keys F10
wait_for "Index maintenance done." "the maintenance summary"
keys Enter
wait_for "Enter Selection:" "back in the main menu"

# The new subject and the new reference find the item; the cleared reference finds nothing.
keys s
wait_for "Lumenbrook -- Search & Modify" "the search program again"
search_for "OPEN TABLE"
[ "$(title)" = "$ITEM" ] || fail "the subject added by Extend A does not find its item (got $(title))"
references | grep -qF "JOHN 3:16" && fail "the next search shows the cleared reference"
references | grep -qF "ROMANS 15:7" || fail "the reference kept is not shown"
keys q
search_reference "OBADIAH 1:4"
to_action_menu
[ "$(title)" = "$ITEM" ] || fail "the reference added by Extend S does not find its item (got $(title))"
keys q
search_reference "JOHN 3:16"
wait_for "Nothing found in selected range." "the cleared reference"
keys Enter
wait_for "Enter subject" "the criteria after the message"
keys F10
wait_for "Quit to menu" "the hand-over list"
keys q
wait_for "Enter Selection:" "back in the main menu"
keys q
wait_for "Press ◄──┘ to exit" "the exit notice"
keys Enter
wait_for "menu-exit=0" "leaving the system"
echo "extend_journey: ok"
