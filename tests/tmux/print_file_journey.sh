#!/usr/bin/env bash
# A sermon's cards in one file, on the real binaries in a real terminal (tmux): the print file
# named in the Change dialog, two items of the default group printed into it one after the
# other, the second added to the first (Append), and the message saying where it was written.
# Usage: bash print_file_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: print_file_journey.sh BIN_DIR SOURCE_DIR}
NAME=print_file_journey
SESSION=cards
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")
OUT="$HOME_DIR/Sermon.txt"

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"

start_menu "$HOME_DIR"

# Finds an item by its subject and brings up its action menu.
find_item() {
    keys_literal "$1"
    keys Enter
    wait_for "Enter Scripture" "the scripture field after $1"
    keys PageDown
    to_action_menu
}

wait_for "Enter Selection:" "the main menu"
keys s
wait_for "Enter subject (partial or comma ok)" "the subject prompt"
find_item HONESTY
screen_now | grep -qF "The Borrowed Umbrella" || fail "the item on Honesty was not found"

# The Change dialog: format, width, printer and verses as they are, then the file name.
keys p
wait_for "Printer  File  Change" "the print menu"
keys c
wait_for "Print in Continuous or 3x5 format:" "the change dialog"
keys Enter Enter Enter Enter
wait_for "Print file: " "the print file field"
keys_literal Sermon.txt
keys Enter
wait_for "Selection: P  Printer  File  Change" "the print menu again"
keys Right
wait_for "Output to file Sermon.txt" "the File item naming the new file"
keys f
wait_for "Printed to $HOME_DIR/Sermon.txt." "the message saying where the print went"
keys Enter
to_action_menu
[ -f "$OUT" ] || fail "no print file at $OUT"
first=$(wc -l <"$OUT")
[ "$first" -eq 18 ] || fail "the first item is not one card of 18 lines ($first lines)"

# The second item: back to the criteria, a new search, File again, and Append.
keys q
wait_for "Enter subject (partial or comma ok)" "the subject prompt again"
find_item PATIENCE
screen_now | grep -qF "The Bamboo's Hidden Years" || fail "the item on Patience was not found"
keys p
wait_for "Printer  File  Change" "the print menu"
keys Right
wait_for "Output to file Sermon.txt" "the File item keeping the file name"
keys f
wait_for "File Sermon.txt exists. A'ppend or R'eplace:" "the question about the file"
keys a
wait_for "Printed to $HOME_DIR/Sermon.txt." "the message after the second print"
keys Enter
to_action_menu

lines=$(wc -l <"$OUT")
[ $((lines % 18)) -eq 0 ] && [ "$lines" -gt "$first" ] || fail "the second item was not added as whole cards ($lines lines)"
grep -qF "The Borrowed Umbrella" "$OUT" || fail "the first item is gone from the file"
grep -qF "Bamboo" "$OUT" || fail "the second item is not in the file"
head -n 1 "$OUT" | grep -qE '^HONESTY +1\.1$' || fail "the first card is not Honesty's 1.1: $(head -n 1 "$OUT")"
sed -n "$((first + 1))p" "$OUT" | grep -qE '^PATIENCE +2\.1$' || fail "the second item's card is not numbered 2.1"
echo "print_file_journey: ok"
