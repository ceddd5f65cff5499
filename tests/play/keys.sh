#!/usr/bin/env bash
# Play: keys of the README's table as the game does them, in the demo mission.
# 1. K alone with the pointer on tank 3 destroys nothing (Ctrl+K does: campaign.sh).
# 2. E chooses the headquarters and opens its panel and build menu on the left, and the camera
#    stays where it was (the headquarters stands at the same point of the screen); E again drops
#    it and the panel goes.
# 3. G opens the weather forecast; Esc then does not close it but opens the menu over the mission
#    (its "Campaign" link in a picture).
# Called as: keys.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=keys
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"
TANK=0x00000003
HQ=0x00000001

play_make_demo
play_run < <(
  play_to_mission
  play_view_tanks
  cat <<SCRIPT
point $TANK 0 4
wait 3
key 37
wait 5
dump after_k.txt
point $HQ
wait 3
shot
key 18
wait 10
untilstate 20000 camera
point $HQ
wait 3
shot
key 18
wait 10
shot
key 34
wait 10
shot
key 1
wait 10
shot
quit
SCRIPT
)
# Shots: 0-3 the way to the mission; 4 before E, 5 after E, 6 after the second E, 7 the forecast,
# 8 after Esc.
[ -n "$(entity_xz "$(play_dump after_k.txt)" $TANK)" ] || play_fail "K alone destroyed tank $TANK"
hq_points=$(sed -n "s/^script: point $HQ at (\([0-9]*\), \([0-9]*\))$/\1 \2/p" "$PLAY_GAME/logs/log.log")
[ "$(echo "$hq_points" | grep -c .)" = 2 ] || play_fail "the headquarters was not found on the screen twice: $hq_points"
[ "$(echo "$hq_points" | sort -u | grep -c .)" = 1 ] || play_fail "E moved the camera: the headquarters at $(echo "$hq_points" | tr '\n' ' ')"
opened=$(shot_changes "$(play_shot 4)" "$(play_shot 5)" 0 150 213 440)
closed=$(shot_changes "$(play_shot 4)" "$(play_shot 6)" 0 150 213 440)
[ "$opened" -gt 8000 ] || play_fail "E opened no panel on the left ($opened pixels changed)"
[ "$closed" -lt $((opened / 4)) ] || play_fail "the second E left the panel ($closed pixels differ from the view before, $opened with it)"
forecast=$(shot_changes "$(play_shot 6)" "$(play_shot 7)" 0 0 640 440)
[ "$forecast" -gt 2000 ] || play_fail "G opened no forecast ($forecast pixels changed)"
links=$(shot_colour_count "$(play_shot 8)" 248 220 128 37 140 224 170)
[ "$links" -gt 30 ] || play_fail "Esc over the forecast opened no menu: $links pixels of \"Campaign\""
echo "  E's panel changed $opened pixels, $closed left after the second E; the forecast $forecast"
play_done
