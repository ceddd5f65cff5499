#!/usr/bin/env bash
# Play: the player ends the turn with Backspace; the computer player's turn runs (its units move
# or its buildings grow, or the player's units are hit) and the turn comes back to the player
# with the turn counter one higher. The computer player's least turn time, a game constant, is
# cut to a second in the demo folder's constants, so its turn lasts as long as its work.
PLAY_NAME=end_turn
PLAY_BUDGET=360
source "$(dirname "$0")/play_lib.sh"

play_make_demo
play_quick_computer
play_run < <(
  play_to_mission
  cat <<'SCRIPT'
dump before.txt
key 14
wait 3
shot
dump ended.txt
until 120000 Start new turn with alliance 0
wait 3
dump back.txt
shot
quit
SCRIPT
)

before=$(play_dump before.txt)
ended=$(play_dump ended.txt)
back=$(play_dump back.txt)
[ "$(clock_field "$before" turn) $(clock_field "$before" alliance)" = "1 0" ] || play_fail "the first turn is not the player's"
[ "$(clock_field "$ended" turn) $(clock_field "$ended" alliance)" = "1 1" ] || play_fail "Backspace did not give the turn to the computer player"
[ "$(clock_field "$back" alliance)" = 0 ] || play_fail "the turn did not come back"
[ "$(clock_field "$back" turn)" = 2 ] || play_fail "the turn counter is $(clock_field "$back" turn), not 2"

# What the computer player did: a unit of its own moved on the ground, a building of its own is
# new or further built, or a unit of the player's lost health.
changes=$(awk '
  FNR == NR && $1 == "entity" { key[$2] = $0; next }
  $1 == "entity" {
    if (!($2 in key)) { if ($4 == 1) print "new", $2, $6; next }
    split(key[$2], old, " ")
    if ($4 == 1 && $6 != "creator") {
      for (i = 3; i < NF; ++i) if ($i == "pos") { dx = $(i + 1) - old[i + 1]; dz = $(i + 3) - old[i + 3] }
      if (dx * dx + dz * dz > 4) print "moved", $2, $6
      for (i = 3; i < NF; ++i) if ($i == "building" && $(i + 1) != old[i + 1]) print "building", $2, $6
    }
    if ($4 == 0) for (i = 3; i < NF; ++i) if ($i == "health" && $(i + 1) < old[i + 1]) print "hit", $2, $6
  }' "$before" "$back")
[ -n "$changes" ] || play_fail "the computer player's turn changed nothing"
echo "$changes" | sed 's/^/  /'
play_done
