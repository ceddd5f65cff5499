#!/usr/bin/env bash
# Play: the main menu to the demo mission as a player goes there: Campaign, the demo scenario, its
# intro cut-scene skipped with Esc, the mission's first frames. No mission is loaded while the
# menu and the cut-scene show; afterwards the demo mission runs with player 0 at the turn.
PLAY_NAME=menu_to_mission
PLAY_BUDGET=180
source "$(dirname "$0")/play_lib.sh"

play_make_demo
play_run < <(
  play_to_mission menu.txt cutscene.txt
  # The mission's clock runs: four seconds of it pass (a fast run gets here sooner).
  echo "untilstate 30000 clock 4"
  echo "dump mission.txt"
  echo "quit"
)

menu=$(play_dump menu.txt)
cutscene=$(play_dump cutscene.txt)
mission=$(play_dump mission.txt)
for dump in "$menu" "$cutscene"; do
  [ "$(awk '$1 == "entity"' "$dump" | wc -l)" -eq 0 ] || play_fail "entities before the mission: $dump"
  grep -q '^mission  map' "$dump" || play_fail "a mission before the cut-scene ended: $(head -1 "$dump")"
done
head -1 "$mission" | grep -q '^mission demo map data\\scenarios\\Demo\\demo ' || play_fail "not the demo mission: $(head -1 "$mission")"
grep -q '^player 0 control 2 alliance 0 ' "$mission" || play_fail "player 0 is not the human player"
[ "$(entity_count "$mission" 0)" -gt 5 ] || play_fail "player 0 has too few entities"
[ "$(entity_count "$mission" 1)" -gt 5 ] || play_fail "the computer player has too few entities"
[ "$(entity_ids "$mission" 0 hq | wc -l)" -eq 1 ] || play_fail "player 0 has no headquarters"
[ "$(clock_field "$mission" turn)" = 1 ] || play_fail "not the first turn"
[ "$(clock_field "$mission" alliance)" = 0 ] || play_fail "the player's alliance does not have the turn"
differs "$(clock_field "$mission" game)" 0 3 || play_fail "the mission's clock did not run"
play_log | grep -q '^Loaded: Scenario: Demo, Mission: demo' || play_fail "no load line in the log"
play_done
