#!/usr/bin/env bash
# Play: a right click alone drops the selection, and the action panel goes with it. The academy
# chosen by a click on it opens its panel over the left of the view (a picture); a right click on
# open ground then leaves nothing chosen: the panel is gone from the screen (the view there is
# the view before the academy was chosen, a picture), and a click on the ground orders nothing.
# Called as: right_click.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=right_click
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"
ACADEMY=0x0000000d

play_make_demo
play_run < <(
  play_to_mission
  # The view five wheel notches out shows the academy; the ground 100 units east-south-east of the
  # headquarters is open.
  cat <<SCRIPT
move 320 240
wheel 5
untilstate 30000 camera
pointat -13490 -14150
wait 10
shot
clickon 0 $ACADEMY
untilstate 30000 camera
wait 10
shot
clickat 1 -13490 -14150
wait 10
shot
clickat 0 -13490 -14150
wait 10
shot
quit
SCRIPT
)
# Shots: 0-3 the way to the mission; 4 the view with the pointer on the ground, 5 the academy
# chosen, 6 after the right click, 7 after the left click on the ground.
before=$(play_shot 4)
chosen=$(play_shot 5)
dropped=$(play_shot 6)
# The left third of the view between the text box and the bottom bar, where the building panels
# lie (above it, where the view's edge draws nothing over them, a panel's pixels can stay). The
# view itself changes a little between the pictures (the light of the day goes on, more so on a
# loaded machine): the view after the right click lies far nearer the view before than the
# panel did.
opened=$(shot_changes "$before" "$chosen" 0 150 213 440)
left=$(shot_changes "$before" "$dropped" 0 150 213 440)
[ "$opened" -gt 8000 ] || play_fail "choosing the academy opened no panel on the left ($opened pixels changed)"
[ "$left" -lt $((opened / 4)) ] ||
  play_fail "after the right click the left of the view is not the view before ($left pixels differ, $opened with the panel)"
[ -z "$(play_log | grep '^Creating path to')" ] || play_fail "a click on the ground after the right click gave an order"
echo "  the panel changed $opened pixels; after the right click $left differ from the view before"
play_done
