#!/usr/bin/env bash
# Play: a tank selected by a click on it shows its move range; a click on a cell inside the range
# moves it there along its path: over the next frames its position in the report becomes that
# cell's and its action points drop to what the path leaves the tank, which kvz-sim computes for
# the same target and arrival direction on a fresh copy of the demo.
# Called as: select_move.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM
PLAY_NAME=select_move
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"
SIM=$4
TANK=0x00000003

play_make_demo
read -r TARGET_X TARGET_Z <<< "$(play_ground_east_of $TANK 32)"
[ -n "$TARGET_X" ] || exit 1
play_run < <(
  play_to_mission
  # Tank 3 chosen by a click on it (the camera stays where it is); open ground inside its range 32
  # units east of it, clear of its body, found on the screen where the game draws it.
  play_view_tanks
  cat <<SCRIPT
shot
dump before.txt
clickon 0 $TANK
untilstate 30000 camera
pointat $TARGET_X $TARGET_Z
wait 5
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
[ -n "$(entity_xz "$before" $TANK)" ] || play_fail "no tank $TANK in the report"
order=$(play_move_orders)
[ "$(echo "$order" | grep -c .)" = 1 ] || play_fail "the click gave $(echo "$order" | grep -c .) move orders, not one"
read -r x z dir <<< "$order"
read -r x0 z0 <<< "$(entity_xz "$before" $TANK)"
read -r x1 z1 <<< "$(entity_xz "$after" $TANK)"
differs "$x0" "$x1" 1 || differs "$z0" "$z1" 1 || play_fail "the tank did not move from ($x0, $z0)"
# The cell's centre: within half a cell's diagonal of the point clicked.
awk -v a="$x1" -v b="$z1" -v x="$x" -v z="$z" 'BEGIN { exit !((a - x) ^ 2 + (b - z) ^ 2 <= 128) }' ||
  play_fail "the tank stands at ($x1, $z1), not in the cell of ($x, $z)"

# The points the path leaves the tank (its total), by kvz-sim on a fresh demo folder.
simdemo=$PLAY_DIR/simdemo
"$PLAY_MKDEMO" "$simdemo" > /dev/null || play_fail "mkdemo failed"
printf 'mission demo\npath %s %s %s %s\n' $TANK "$x" "$z" "$dir" > "$PLAY_DIR/path.txt"
left=$("$SIM" "$simdemo" "$PLAY_DIR/path.txt" | sed -n 's/^ap=\([0-9]*\) .*/\1/p')
[ -n "$left" ] || play_fail "kvz-sim finds no path to ($x, $z) direction $dir"
ap0=$(entity_field "$before" $TANK ap)
ap1=$(entity_field "$after" $TANK ap)
[ "$ap1" = "$left" ] && [ "$ap1" -lt "$ap0" ] || play_fail "action points $ap0 -> $ap1: the path leaves $left"
play_done
