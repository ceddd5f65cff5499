#!/usr/bin/env bash
# Play: the demo mission lost. The scenario loses it when no tank of the player is left on the
# north isle (or when the player ends a turn past the fifth). Three enemy tanks of the computer
# player, which the test puts on the isle (a file of the computer player's objects in the isle's
# folder, read beside the mission's own), look towards the player's two tanks; the player
# box-selects both and sends them towards the enemies. Each move is cut short where the enemies
# can fire, and they fire until both tanks are destroyed: the mission is lost at once, the lost
# screen shows (its red tint complete, 4 s of the game clock), and a click on it ends the campaign
# and brings back the main menu, without a mission behind it.
# Called as: lose.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=lose
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"
TANKS="0x00000002 0x00000003"
ENEMIES="0x10000080 0x10000081 0x10000082"

# East of the tanks, 170 to 200 units away, on the plateau between the academy and the shore.
play_demo_with_enemies 0x10000080 -13479 -14240 4 0x10000081 -13500 -14240 4 0x10000082 -13490 -14180 4

play_run < <(
  play_to_mission
  play_view_tanks
  # The box around both tanks, then a click 60 units east of them, towards the enemies.
  echo "dump before.txt"
  play_box_tanks
  cat <<'SCRIPT'
up 0
wait 5
shot
clickat 0 -13620 -14200
until 60000 EndMission: the mission is lost
untilstate 30000 clock 4.5
shot
dump lost.txt
click 0 320 240
until 30000 Grid::~Grid
wait 10
shot
dump menu.txt
quit
SCRIPT
)

before=$(play_dump before.txt)
lost=$(play_dump lost.txt)
menu=$(play_dump menu.txt)
for tank in $TANKS; do
  [ "$(entity_field "$before" "$tank" health)" = 300.000 ] || play_fail "no whole tank $tank before the move"
done
for enemy in $ENEMIES; do
  [ -n "$(entity_xz "$before" "$enemy")" ] || play_fail "the enemy tank $enemy is not on the isle"
done
play_log | grep -q "EndMission: the mission is lost" || play_fail "the mission was not lost"
for tank in $TANKS; do
  [ -z "$(entity_xz "$lost" "$tank")" ] || play_fail "tank $tank is still there when the mission is lost"
done
# The enemies fired: their action points are spent on the shots.
fired=0
for enemy in $ENEMIES; do
  [ "$(entity_field "$lost" "$enemy" ap)" -lt 100 ] && fired=$((fired + 1))
done
[ "$fired" -gt 0 ] || play_fail "no enemy fired"
# The lost screen: its dark red box with the light red words at a quarter of the height.
box=$(shot_colour_count "$(play_shot 5)" 64 4 0 200 90 440 170)
words=$(shot_colour_count "$(play_shot 5)" 248 68 64 200 90 440 170)
[ "$box" -gt 1500 ] && [ "$words" -gt 100 ] || play_fail "no lost screen: $box pixels of its box, $words of its words"
# The click on it: the mission is gone and the main menu shows as at the start, without "Resume"
# (no mission behind it).
grep -q '^mission  map  state' "$menu" ||
  play_fail "a mission is still loaded after the lost screen: $(grep '^mission' "$menu")"
[ "$(entity_count "$menu" 0)" = 0 ] || play_fail "the player's entities are still there after the lost screen"
# The links' light yellow words: "Campaign" as at the start, no "Resume" as at the start.
for shot in 0 6; do
  links=$(shot_colour_count "$(play_shot $shot)" 248 220 128 37 140 224 170)
  resume=$(shot_colour_count "$(play_shot $shot)" 248 220 128 37 337 224 366)
  [ "$links" -gt 30 ] && [ "$resume" = 0 ] ||
    play_fail "shot $shot is no main menu without \"Resume\": $links pixels of \"Campaign\", $resume of \"Resume\""
done
play_done
