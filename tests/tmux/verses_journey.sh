#!/usr/bin/env bash
# The text of an item's references, on the real binaries in a real terminal (tmux): an item
# found by its subject, Verses from its action menu, the King James text of its references in
# the text window, paged on with the Display-more keys, and Esc back to the action menu with
# the item's own text.
# Usage: bash verses_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: verses_journey.sh BIN_DIR SOURCE_DIR}
NAME=verses_journey
SESSION=verses
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"

start_menu "$HOME_DIR"
wait_for "Enter Selection:" "the main menu"
keys s
wait_for "Enter subject (partial or comma ok)" "the subject prompt"
keys_literal HONESTY
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys PageDown
to_action_menu
screen_now | grep -qF "The Borrowed Umbrella" || fail "the item on Honesty was not found"
screen_now | grep -qE "Extend {1,2}Verses" || fail "the action menu does not offer Verses"

keys v
wait_for "[Verses]" "the text window's title"
wait_for "PROVERBS 11:3" "the first reference"
wait_for "The integrity of the upright shall guide them" "the text of Proverbs 11:3"
wait_for "Verses: B  Back" "the Verses menu"
row 23 | grep -qF "[More]" || fail "the marker of more verses below"

# Tab moves the verses a line, Ctrl-PgDn a window: the last reference, Proverbs 10:9, comes up.
keys Tab
wait_for "3 The integrity of the upright" "the verses moved up a line"
row 11 | grep -qF "PROVERBS 11:3" && fail "Tab did not move the verses"
keys C-NPage
wait_for "PROVERBS 10:9" "the last reference after a page down"
wait_for "He that walketh uprightly walketh surely" "the text of Proverbs 10:9"

# Esc: the action menu again, with the item's own title and text in the window.
keys Escape
wait_for "[The Borrowed Umbrella]" "the item's title again"
wait_for "A young clerk borrowed an umbrella" "the item's text again"
to_action_menu
echo "verses_journey: ok"
