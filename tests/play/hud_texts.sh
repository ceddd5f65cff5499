#!/usr/bin/env bash
# Play: the mission's windows a player opens by key, with readable texts: Tab shows the game map
# (and hides it again), H the keys help, O the mission goals. Each window shows in the picture
# where it belongs, and no text the run asked for is missing from the text database (no
# "Missing key" line in logs/text.log) and no unit of the mission warns that it is under the sea.
PLAY_NAME=hud_texts
PLAY_BUDGET=150
source "$(dirname "$0")/play_lib.sh"

play_make_demo
play_run < <(
  play_to_mission
  # Each window shown and hidden again three ticks apart, a shot of each: 4 and 5 nothing (how
  # much the scene alone changes), 6 the game map and 7 without it, 8 the keys help and 9
  # without it, 10 the goals and 11 without them.
  cat <<'SCRIPT'
move 600 300
wait 5
shot
wait 3
shot
key 15
wait 3
shot
key 15
wait 3
shot
key 35
wait 3
shot
key 1
wait 3
shot
key 24
wait 3
shot
key 24
wait 3
shot
dump mission.txt
quit
SCRIPT
)

mission=$(play_dump mission.txt)
[ "$(clock_field "$mission" turn)" = 1 ] || play_fail "the mission did not run on"
# 640 x 480. The game map, a square of three quarters of the height in the middle, changes that
# part of the picture far more than the scene alone does in as many ticks; the keys help's frame
# is drawn in its text colour 0xaaffaa, the goals window's title and lines in 0xdddddd.
map=$(shot_changes "$(play_shot 6)" "$(play_shot 7)" 200 100 440 380)
scene=$(shot_changes "$(play_shot 4)" "$(play_shot 5)" 200 100 440 380)
[ "$map" -ge 20000 ] && [ "$map" -gt $((4 * scene)) ] || play_fail "Tab showed no game map ($map pixels changed, $scene by the scene)"
help=$(($(shot_colour_count "$(play_shot 8)" 170 255 170 0 0 640 480) - $(shot_colour_count "$(play_shot 9)" 170 255 170 0 0 640 480)))
[ "$help" -ge 100 ] || play_fail "H showed no keys help ($help pixels of its frame)"
goals=$(($(shot_colour_count "$(play_shot 10)" 221 221 221 160 0 480 300) - $(shot_colour_count "$(play_shot 11)" 221 221 221 160 0 480 300)))
[ "$goals" -ge 300 ] || play_fail "O showed no goals ($goals pixels of their texts)"
# The demo's mission starts without warnings of its units: its ships at sea and the tanks aboard
# its ferry are not "under sea".
if grep -q 'WARNING unit is under sea' "$PLAY_GAME/logs/log.log"; then
  grep 'WARNING unit is under sea' "$PLAY_GAME/logs/log.log" >&2
  play_fail "the mission's start warns of units under the sea"
fi
if grep -q 'Missing key' "$PLAY_GAME/logs/text.log"; then
  grep 'Missing key' "$PLAY_GAME/logs/text.log" | sort | uniq -c | sort -rn | head -n 20 >&2
  play_fail "texts are missing"
fi
play_done
