#!/usr/bin/env bash
# Play: two tanks box-selected with the left button and sent to a far point by one click both
# move towards it (a group order) as far as their points take them this turn. The digit groups stay as they were: key 1 afterwards selects digit
# group 0, which holds nothing, so a further click moves no tank.
PLAY_NAME=group_move
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"
TANKS="0x00000002 0x00000003"

play_make_demo
play_run < <(
  play_to_mission
  # The box around tanks 2 and 3, shot before the button is let go; the far point 300 units
  # north-east of them, on the plateau north of the headquarters. The group moves one tank after
  # the other, tank 3 first (net.log's "Move:" lines): the report waits for tank 2's move to end.
  play_view_tanks
  echo "dump before.txt"
  play_box_tanks
  cat <<'SCRIPT'
shot
up 0
wait 5
shot
clickat 0 -13450 -13980
until 60000 Move: Unit 2 moves
untilstate 60000 rest 0x00000002
untilstate 60000 rest 0x00000003
shot
dump moved.txt
key 2
wait 5
clickat 0 -13700 -13980
wait 20
untilstate 60000 rest 0x00000002
untilstate 60000 rest 0x00000003
shot
dump after.txt
quit
SCRIPT
)

before=$(play_dump before.txt)
moved=$(play_dump moved.txt)
after=$(play_dump after.txt)
for tank in $TANKS; do
  [ -n "$(entity_xz "$before" "$tank")" ] || play_fail "no tank $tank in the report"
  read -r x0 z0 <<< "$(entity_xz "$before" "$tank")"
  read -r x1 z1 <<< "$(entity_xz "$moved" "$tank")"
  read -r x2 z2 <<< "$(entity_xz "$after" "$tank")"
  # A turn's points take a demo tank 35 to 50 units of way towards the far point.
  awk -v a="$x0" -v b="$z0" -v c="$x1" -v d="$z1" 'BEGIN { exit !((a - c) ^ 2 + (b - d) ^ 2 > 24 * 24) }' ||
    play_fail "tank $tank did not move towards the point: ($x0, $z0) -> ($x1, $z1)"
  ! differs "$x1" "$x2" 0.5 && ! differs "$z1" "$z2" 0.5 ||
    play_fail "key 1 selected tank $tank for another move: ($x1, $z1) -> ($x2, $z2)"
done
play_done
