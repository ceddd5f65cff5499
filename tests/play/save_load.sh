#!/usr/bin/env bash
# Play: saving and loading as a player does: from the menu over the mission ("Save game", slot
# save0003, "Save game"; the mission's clock stands meanwhile), back with "Resume", a quick save
# with F6 and its load with F7, then "Load game" of slot save0003 from the menu.
# Each save holds the game as it was: the slot, read back by kvz-mission with the game's own load
# code, reports every line of the report the game wrote in the frame the save was taken in (the
# clock too, where it stood under the menu). Each load gives that game back: the report written
# after the load's frame has every line of the slot's, the turn too; only the positions may differ
# by what that one frame moves on its own (markers and drones bob, floating units rock), by no
# more than a frame's step, and the game time by what that frame may run (a few milliseconds, up
# to 0.1 s on a loaded machine). The log keeps the whole session across the loads.
PLAY_NAME=save_load
PLAY_BUDGET=180
source "$(dirname "$0")/play_lib.sh"
MISSION=$5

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
click 0 318 277
wait 3
click 0 318 406
wait 5
shot
dump menu_saved.txt
click 0 318 444
wait 5
click 0 130 350
wait 10
shot
dump resumed.txt
wait 5
dump quick_saved.txt
key 64
wait 10
keydown 65
dump quick_loaded.txt
keyup 65
wait 5
shot
key 1
wait 5
move 300 300
wait 2
click 0 130 186
wait 5
click 0 318 277
wait 3
shot
click 0 318 406
dump menu_loaded.txt
wait 5
shot
quit
SCRIPT
)

# The game's log of the run, before kvz-mission (which opens its own logs in the folder) reads
# the slots.
cp "$PLAY_GAME/logs/log.log" "$PLAY_DIR/game_log.txt"

# A report without the folder the game was read from (a load reads it from save\work).
state_of() {
  awk '$1 == "mission" { $6 = "-" } { print }' "$1"
}
# A slot's game as kvz-mission reads it (the game's load, without playing a frame), into
# slot_SLOT.txt of the test's folder.
slot_report() {
  "$MISSION" check "$PLAY_GAME" demo --from "save\\$1" > "$PLAY_DIR/slot_$1.txt" 2> "$PLAY_DIR/slot_$1.err" ||
    play_fail "kvz-mission cannot read slot $1: $(cat "$PLAY_DIR/slot_$1.err")"
}
# The game the save was taken from is the slot's, line for line. With "running", the mission's
# clock ran on while the save was taken: the save stops it after the frame's game was made, so
# the slot's clock may be later than the frame's, by less than the real time of a frame (5 s
# even in a slow build), and never earlier; every other line stays word for word.
saved_exactly() {
  local report=$1 slot=$2 clock=${3:-}
  local slot_report=$PLAY_DIR/slot_$slot.txt
  if [ "$clock" = running ]; then
    local frame_time saved_time
    frame_time=$(clock_field "$report" game)
    saved_time=$(clock_field "$slot_report" game)
    awk -v f="$frame_time" -v s="$saved_time" 'BEGIN { exit !(s >= f && s - f < 5) }' ||
      play_fail "slot $slot holds the clock $saved_time, the game saved was at $frame_time"
    slot_report=$PLAY_DIR/slot_$slot.noclock.txt
    grep -v '^clock ' "$PLAY_DIR/slot_$slot.txt" > "$slot_report"
    grep -v '^clock ' "$report" > "$PLAY_DIR/frame.noclock.txt"
    report=$PLAY_DIR/frame.noclock.txt
  fi
  if ! diff <(state_of "$report") <(state_of "$slot_report") > "$PLAY_DIR/diff.txt"; then
    head -n 40 "$PLAY_DIR/diff.txt" >&2
    play_fail "slot $slot does not hold the game saved ($(grep -c '^[<>]' "$PLAY_DIR/diff.txt") lines differ)"
  fi
}
# The game after a load's frame is the slot's: the same lines, word for word, but the three
# numbers after "pos" of an entity line, which may each be a frame's motion off, and the game time
# of the clock line, which that frame may have moved on by less than 0.1 s (the turn and the
# alliance are the slot's). On a loaded machine under the sanitizers that frame once moved the
# bobbing drones by 1.5.
loaded_exactly() {
  local report=$1 slot=$2
  awk -v step=2 '
    function join(w,    i, line) { line = w[1]; for (i = 2; i <= length(w); ++i) line = line " " w[i]; return line }
    NR == FNR { want[FNR] = $0; lines = FNR; next }
    { n = FNR; have = $0
      if (n > lines) { print "extra line " n ": " have; bad++; next }
      if (have == want[n]) next
      split(want[n], a, " "); split(have, b, " ")
      if ($1 == "clock" && length(a) == length(b) && a[2] == "game" && b[2] == "game") {
        d = b[3] - a[3]
        a[3] = b[3]
        if (d >= 0 && d < 0.1 && join(a) == join(b)) next
      }
      same = $1 == "entity" && length(a) == length(b)
      for (i = 1; same && i <= length(a); ++i) {
        if (a[i] == b[i]) continue
        if (i > 1 && (a[i - 1] == "pos" || (i > 2 && a[i - 2] == "pos") || (i > 3 && a[i - 3] == "pos"))) {
          d = a[i] - b[i]; if (d < 0) d = -d
          if (d < step) continue
        }
        same = 0
      }
      if (!same) { print "slot:   " want[n]; print "loaded: " have; bad++ } }
    END { if (FNR < lines) { print "missing lines from " FNR + 1; bad++ } exit bad > 0 }
  ' <(state_of "$PLAY_DIR/slot_$slot.txt") <(state_of "$report") > "$PLAY_DIR/diff.txt" || {
    head -n 40 "$PLAY_DIR/diff.txt" >&2
    play_fail "the game loaded from slot $slot is not the game saved ($(grep -c '^\(loaded:\|missing\|extra\)' "$PLAY_DIR/diff.txt") lines differ)"
  }
}

menu_before=$(play_dump menu_before.txt)
menu_saved=$(play_dump menu_saved.txt)
resumed=$(play_dump resumed.txt)
grep -q '^Demo (' "$PLAY_GAME/save/save0003/name" || play_fail "slot save0003 has no name: $(cat "$PLAY_GAME/save/save0003/name")"
[ -s "$PLAY_GAME/save/quicksave/game_data.def" ] || play_fail "F6 wrote no quick save"
# Under the menu the mission stands: the save changed nothing, not even the clock.
diff "$menu_before" "$menu_saved" > /dev/null || play_fail "the mission went on under the menu while it saved"
differs "$(clock_field "$resumed" game)" "$(clock_field "$menu_saved" game)" 0.01 || play_fail "Resume did not let the mission go on"
slot_report save0003
slot_report quicksave
saved_exactly "$menu_saved" save0003
saved_exactly "$(play_dump quick_saved.txt)" quicksave running
loaded_exactly "$(play_dump quick_loaded.txt)" quicksave
loaded_exactly "$(play_dump menu_loaded.txt)" save0003
# The session's log goes on across both loads: it was opened once, and still holds what the run
# wrote before the first load.
[ "$(grep -c '^\[Open\]' "$PLAY_DIR/game_log.txt")" = 1 ] || play_fail "log.log was opened again by a load"
grep -q '^script: click 0 130 155$' "$PLAY_DIR/game_log.txt" || play_fail "log.log lost what came before the loads"
play_done
