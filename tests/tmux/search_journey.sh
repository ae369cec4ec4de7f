#!/usr/bin/env bash
# The search program as a user meets it, in a real terminal (tmux): the menu, Search & Modify,
# a subject search with Fwd Search through several hits and Bkwd Search back, the Display-more
# menu scrolling and paging a long item, scripture searches, the pick list, Quit to the
# criteria, and leaving through the hand-over list back to the menu program.
# Usage: bash search_journey.sh BIN_DIR SOURCE_DIR
set -u

BIN_DIR=${1:?usage: search_journey.sh BIN_DIR SOURCE_DIR}
SOURCE_DIR=${2:?usage: search_journey.sh BIN_DIR SOURCE_DIR}
NAME=search_journey
SESSION=search
source "$(dirname "$0")/support/tmux_lib.sh"
HOME_DIR=$(mktemp -d)
CLEANUP_DIRS+=("$HOME_DIR")

[ -x "$BIN_DIR/KTX000" ] || fail "no menu program at $BIN_DIR/KTX000"
[ -x "$BIN_DIR/KTX250" ] || fail "no search program at $BIN_DIR/KTX250"

start_menu "$HOME_DIR"

title() { row 10 | sed 's/^[═╦]*//; s/[═╦]*$//'; }

wait_for "Enter Selection:" "the main menu"
keys s
wait_for "Lumenbrook -- Search & Modify" "the search program"
wait_for "Enter subject (partial or comma ok)" "the subject prompt"
row 1 | grep -qF "[LORE]" || fail "the group name is not at the top right"
row 2 | grep -qF "Scripture Ref." || fail "the criteria panel is missing"

# A subject search: LOVE, LOVE OF GOD ... one after the other.
keys_literal LOVE
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys PageDown
to_action_menu
first=$(title)
row 3 | grep -qF "[   1]" || fail "the Found count of the first record"
keys f
to_action_menu
second=$(title)
[ "$second" != "$first" ] || fail "Fwd Search showed the same record again"
keys f
to_action_menu
third=$(title)
row 3 | grep -qF "[   3]" || fail "the Found count after two Fwd Searches"
keys b
to_action_menu
[ "$(title)" = "$second" ] || fail "Bkwd Search did not go back to $second (got $(title))"
row 3 | grep -qF "[   2]" || fail "the Found count after Bkwd Search"

# Quit to the criteria: LOVE is still the subject.
keys q
wait_for "Enter subject" "the criteria after Quit"
row 3 | grep -qF "[LOVE " || fail "the subject was not kept"
row 10 | grep -qF "[Information]" || fail "the title line was not reset"

# A long item: the Display-more menu scrolls its text and pages on.
keys_literal "FAITHFULNESS IN"
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys PageDown
wait_for "Text [↑↓]" "the Display-more menu of a long item"
line1=$(row 11)
keys Tab
sleep 0.3
[ "$(row 11)" != "$line1" ] || fail "Tab did not scroll the text a line down"
keys BTab
sleep 0.3
[ "$(row 11)" = "$line1" ] || fail "Shift-Tab did not scroll back up"
keys t
sleep 0.3
[ "$(row 11)" != "$line1" ] || fail "the text item did not page on"
to_action_menu
keys q
wait_for "Enter subject" "the criteria again"

# Scripture searches: no subject, a reference.
keys_literal " "
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys_literal "1 COR 13:4-7"
keys Enter
wait_for "Enter word" "the text-word field"
row 3 | grep -qF "1 CORINTHIANS 13:4-7" || fail "the reference in its display form"
keys PageDown
wait_for "Nothing found in selected range." "a passage no item refers to"
keys Enter
wait_for "Enter subject" "the criteria after the message"
keys Enter
wait_for "Enter Scripture" "the scripture field"
keys C-y
keys_literal "1 COR 13"
keys Enter
wait_for "Enter word" "the text-word field"
keys PageDown
to_action_menu
row 3 | grep -qF "[1 CORINTHIANS 13         ]" || fail "the reference criterion in the panel"
row 3 | grep -qF "[   1]" || fail "no record found for 1 COR 13"
keys q
wait_for "Enter subject" "the criteria"

# The pick list: Esc in the subject field lists the keys; a letter chooses one.
keys C-y
keys Escape
wait_for "Enter A to" "the pick list"
screen_now | grep -qF "╔═" || fail "the pick list window"
picked=$(row 6 | sed 's/^.*║A\. //; s/ *\[.*$//')
keys a
wait_for "Enter subject" "the subject field with the choice"
row 3 | grep -qF "[$picked" || fail "the choice $picked did not come into the field"

# Leaving: F10, then Quit to menu from the hand-over list.
keys F10
wait_for "Quit to menu" "the hand-over list"
keys q
wait_for "Enter Selection:" "back in the main menu"
row 1 | grep -qF "[LORE]" || fail "the session's group after the hand-over"
keys q
wait_for "Press ◄──┘ to exit" "the exit notice"
keys Enter
wait_for "menu-exit=0" "leaving the system"
echo "search_journey: ok ($first / $second / $third)"
