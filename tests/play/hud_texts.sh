#!/usr/bin/env bash
# Play: the mission's windows a player opens by key, with readable texts: Tab shows the game map
# (and hides it again), H the keys help, O the mission goals. Each window shows in the picture
# where it belongs, and no text the run asked for is missing from the text database (no
# "Missing key" line in logs/text.log), no unit of the mission warns that it is under the sea and
# no two of the templates the game lists at its start share a type code.
# The windows every mission frame shows stand where they belong too: the compass (the round map)
# in the top right corner, and the bottom edge list with a button for each tank south of the
# view, which empties when the camera, three wheel notches out, has the tanks in view.
PLAY_NAME=hud_texts
PLAY_BUDGET=240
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
move 320 240
wheel 3
untilstate 30000 camera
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
# The compass: its dark blue square behind the round map. The bottom edge list (the strip above
# the bottom bar from x 256): the light grey-blue frames of its buttons, two tanks' worth at the
# first view and none when the tanks are in view.
compass=$(shot_colour_count "$(play_shot 4)" 0 0 128 520 0 640 130)
[ "$compass" -ge 2000 ] || play_fail "no compass in the top right corner ($compass pixels of its blue)"
edge=$(shot_colour_count "$(play_shot 4)" 104 124 136 256 376 640 440)
[ "$edge" -ge 100 ] || play_fail "the bottom edge list shows no tank south of the view ($edge pixels of its frames)"
edge=$(shot_colour_count "$(play_shot 12)" 104 124 136 256 376 640 440)
[ "$edge" -lt 20 ] || play_fail "the bottom edge list still shows tanks that are in view ($edge pixels of its frames)"
# The demo's mission starts without warnings of its units: its ships at sea and the tanks aboard
# its ferry are not "under sea".
if grep -q 'WARNING unit is under sea' "$PLAY_GAME/logs/log.log"; then
  grep 'WARNING unit is under sea' "$PLAY_GAME/logs/log.log" >&2
  play_fail "the mission's start warns of units under the sea"
fi
# The game's start-up lists one template of each class that a network creation names by its type
# code (kvz-sim's test templates stay in sim\fixtures.fs): no two of them share a code.
if grep -q 'share the type code' "$PLAY_GAME/logs/log.log"; then
  grep 'share the type code' "$PLAY_GAME/logs/log.log" >&2
  play_fail "the game's templates share type codes"
fi
if grep -q 'Missing key' "$PLAY_GAME/logs/text.log"; then
  grep 'Missing key' "$PLAY_GAME/logs/text.log" | sort | uniq -c | sort -rn | head -n 20 >&2
  play_fail "texts are missing"
fi
play_done
