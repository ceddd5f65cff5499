#!/usr/bin/env bash
# Play: a quick click chooses what it lands on. The pointer rests on tank 2; then it jumps onto
# tank 3 and clicks there at once: its move, the press and the release reach the game before any
# frame has looked under the pointer's new place (as a quick hand or a tool's click does, on a
# machine whose frames take a third of a second). Tank 3 is chosen, not tank 2 under the pointer's
# old place, nor nothing: a click on open ground east of it then moves tank 3 there, and tank 2
# stays where it stood.
# Called as: quick_click.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=quick_click
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"
TANK=0x00000003
OTHER=0x00000002

play_make_demo
read -r TARGET_X TARGET_Z <<< "$(play_ground_east_of $TANK 32)"
[ -n "$TARGET_X" ] || exit 1
play_run < <(
  play_to_mission
  play_view_tanks
  cat <<SCRIPT
point $OTHER
wait 5
shot
dump before.txt
quickclickon 0 $TANK
wait 5
untilstate 30000 camera
shot
clickat 0 $TARGET_X $TARGET_Z
untilstate 60000 rest $TANK
shot
dump after.txt
quit
SCRIPT
)

before=$(play_dump before.txt)
after=$(play_dump after.txt)
order=$(play_move_orders)
[ "$(echo "$order" | grep -c .)" = 1 ] || play_fail "the click on the ground gave $(echo "$order" | grep -c .) move orders, not one: the quick click chose no tank"
read -r x0 z0 <<< "$(entity_xz "$before" $TANK)"
read -r x1 z1 <<< "$(entity_xz "$after" $TANK)"
awk -v a="$x1" -v b="$z1" -v x="$TARGET_X" -v z="$TARGET_Z" 'BEGIN { exit !((a - x) ^ 2 + (b - z) ^ 2 <= 16 ^ 2) }' ||
  play_fail "tank $TANK stands at ($x1, $z1), not by ($TARGET_X, $TARGET_Z): from ($x0, $z0)"
[ "$(entity_xz "$before" $OTHER)" = "$(entity_xz "$after" $OTHER)" ] ||
  play_fail "tank $OTHER, under the pointer's old place, moved: $(entity_xz "$before" $OTHER) -> $(entity_xz "$after" $OTHER)"
play_done
