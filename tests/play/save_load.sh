#!/usr/bin/env bash
# Play: saving and loading as a player does: from the menu over the mission ("Save game", slot
# save0003, "Save game"; the mission's clock stands meanwhile), back with "Resume", a quick save
# with F6 and its load with F7, then "Load game" of slot save0003 from the menu.
# Each load gives back the game as it was saved: the report written right after the load equals
# the one written right before the save in every line but the clock and the folder the game was
# read from.
PLAY_NAME=save_load
PLAY_BUDGET=180
source "$(dirname "$0")/play_lib.sh"

play_make_demo
play_run < <(
  play_to_mission
  cat <<'SCRIPT'
key 1
wait 5
shot
dump menu_before.txt
move 300 300
wait 2
click 0 130 219
wait 5
click 0 318 164
wait 3
click 0 318 293
wait 5
shot
dump menu_saved.txt
click 0 318 331
wait 5
click 0 130 350
wait 10
shot
dump resumed.txt
wait 5
dump quick_before.txt
key 64
wait 10
keydown 65
dump quick_after.txt
keyup 65
wait 5
shot
key 1
wait 5
move 300 300
wait 2
click 0 130 186
wait 5
click 0 318 164
wait 3
shot
click 0 318 293
dump menu_after.txt
wait 5
shot
quit
SCRIPT
)

# A report without its clock line and without the folder the game was read from.
state_of() {
  awk '$1 == "clock" { next } $1 == "mission" { $6 = "-" } { print }' "$1"
}
same_state() {
  local before=$1 after=$2 what=$3
  if ! diff <(state_of "$before") <(state_of "$after") > "$PLAY_DIR/diff.txt"; then
    head -n 40 "$PLAY_DIR/diff.txt" >&2
    play_fail "$what: the game loaded is not the game saved ($(grep -c '^[<>]' "$PLAY_DIR/diff.txt") lines differ)"
  fi
}

menu_before=$(play_dump menu_before.txt)
menu_saved=$(play_dump menu_saved.txt)
resumed=$(play_dump resumed.txt)
grep -q '^Demo (' "$PLAY_GAME/save/save0003/name" || play_fail "slot save0003 has no name: $(cat "$PLAY_GAME/save/save0003/name")"
[ -s "$PLAY_GAME/save/quicksave/game_data.def" ] || play_fail "F6 wrote no quick save"
# Under the menu the mission stands: the save changed nothing, not even the clock.
diff "$menu_before" "$menu_saved" > /dev/null || play_fail "the mission went on under the menu while it saved"
differs "$(clock_field "$resumed" game)" "$(clock_field "$menu_saved" game)" 0.01 || play_fail "Resume did not let the mission go on"
same_state "$(play_dump quick_before.txt)" "$(play_dump quick_after.txt)" "F6 and F7"
same_state "$menu_before" "$(play_dump menu_after.txt)" "slot save0003"
play_done
