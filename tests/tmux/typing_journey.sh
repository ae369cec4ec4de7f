#!/usr/bin/env bash
# Typing criteria as people write them, in a real terminal (tmux): "Jn 3:16" and "1Cor 13" as
# references, "café" as a word of the text with its accented letter, a list of references
# refused with its message, a criterion cleared with Ctrl-Y and Enter, and a character that
# code page 437 has not refused without reaching the field.
# Usage: bash typing_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: typing_journey.sh BIN_DIR SOURCE_DIR}
SOURCE_DIR=${2:?usage: typing_journey.sh BIN_DIR SOURCE_DIR}
NAME=typing_journey
SESSION=typing
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"
[ -x "$BIN_DIR/KTX250" ] || fail "no search program at $BIN_DIR/KTX250"

start_menu "$HOME_DIR"


wait_for "Enter Selection:" "the main menu"
keys s
wait_for "Enter subject (partial or comma ok)" "the subject prompt"
row 24 | grep -qF "Enter takes what you typed; Tab, Down, PgDn keep the old. Ctrl-Y, Enter clears" \
    || fail "the help on row 24"

# "Jn 3:16": the letters come as capitals, the abbreviation names JOHN.
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys_literal "Jn 3:16"
keys Enter
wait_for "Enter word" "the text-word field"
row 3 | grep -qF "JOHN 3:16 " || fail "Jn 3:16 was not read as JOHN 3:16"
keys PageDown
to_action_menu
row 10 | grep -qF "Coffee on the Corner" || fail "the item on JOHN 3:16 was not found"
keys q
wait_for "Enter subject" "the criteria after Quit"

# "1Cor 13": the number touching the name.
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys C-y
keys_literal "1Cor 13"
keys Enter
wait_for "Enter word" "the text-word field"
row 3 | grep -qF "1 CORINTHIANS 13 " || fail "1Cor 13 was not read as 1 CORINTHIANS 13"
keys PageDown
to_action_menu
row 3 | grep -qF "[   1]" || fail "no record found for 1Cor 13"
keys q
wait_for "Enter subject" "the criteria"

# A list of references is refused with its message, and the typed text stays for correction.
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys C-y
keys_literal "ROM 5:1; 8:28"
keys Enter
wait_for "One reference at a time." "the message for a list"
keys Enter
wait_for "Enter Scripture" "the scripture field again"
row 3 | grep -qF "ROM 5:1; 8:28" || fail "the list was not kept in the field"

# The reference cleared for real: Ctrl-Y, Enter.
keys C-y Enter
wait_for "Enter word" "the text-word field"
row 3 | grep -qF "JOHN" && fail "the cleared reference came back"
row 3 | grep -qF "1 CORINTHIANS" && fail "the old reference came back after Ctrl-Y, Enter"

# "café" as a word of the text, under the subject WELCOME; a euro sign is refused on the way.
keys Up
wait_for "Enter Scripture" "the scripture field"
keys Up
wait_for "Enter subject" "the subject field"
keys_literal "WELCOME"
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys Enter
wait_for "Enter word" "the text-word field"
keys_literal "caf€é"
keys Enter
wait_for "A'll = every one" "the All/New field"
row 3 | grep -qF "CAFé " || fail "the word was not typed as CAFé (the euro sign refused)"
keys Enter
to_action_menu
row 10 | grep -qF "Coffee on the Corner" || fail "the item with café was not found"
keys q
wait_for "Enter subject" "the criteria"

# Without the accent it is another word.
keys Enter Enter
wait_for "Enter word" "the text-word field"
keys C-y
keys_literal "cafe"
keys Enter
wait_for "A'll = every one" "the All/New field"
keys Enter
wait_for "Nothing found in selected range." "CAFE is no word of the item"
keys Enter
wait_for "Enter subject" "the criteria after the message"

# Leaving: F10, then Quit to menu from the hand-over list.
keys F10
wait_for "Quit to menu" "the hand-over list"
keys q
wait_for "Enter Selection:" "back in the main menu"
keys q
wait_for "Press ◄──┘ to exit" "the exit notice"
keys Enter
wait_for "menu-exit=0" "leaving the system"
echo "typing_journey: ok"
