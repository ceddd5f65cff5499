#!/usr/bin/env bash
# Play: the interception. An enemy tank of the computer player, which the test puts on the north
# isle (a file of its objects in the isle's folder, read beside the mission's own), stands out of
# tank 3's sight and range and looks west towards the way tank 3 is sent: the move that brings
# the tank into the enemy's sight and range is cut short where the enemy first can fire, and the
# enemy fires at it: the tank stands short of the clicked cell, the enemy's action points drop
# and the tank loses health. The interface windows play no part in it: the same rule runs
# headless in kvz-sim, and here with every window of the mission's interface open.
# Called as: intercept.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=intercept
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"
TANK=0x00000003
ENEMY=0x10000080

# The enemy stands 210 units east of tank 3, out of sight and range; the click sends the tank 30
# units east, into its range after a few. The report is written as the first shot hits: the enemy
# goes on firing at the tank that stands in its range, and its fourth hit destroys it.
play_demo_with_enemies $ENEMY -13460 -14256 4
play_run < <(
  play_to_mission
  play_view_tanks
  cat <<'SCRIPT'
clickon 0 0x00000003
untilstate 30000 camera
SCRIPT
  play_view_tanks
  cat <<'SCRIPT'
dump before.txt
clickat 0 -13634 -14208
until 30000 entity 0x00000003 took dmg
dump hit.txt
shot
quit
SCRIPT
)

before=$(play_dump before.txt)
hit=$(play_dump hit.txt)
order=$(play_log | sed -n 's/^Creating path to (\(-\{0,1\}[0-9]*\), \(-\{0,1\}[0-9]*\)) dir = \([0-9]*\)$/\1 \2/p')
[ "$(echo "$order" | grep -c .)" = 1 ] || play_fail "the click gave $(echo "$order" | grep -c .) move orders, not one"
read -r x z <<< "$order"
read -r x0 z0 <<< "$(entity_xz "$before" $TANK)"
[ -n "$(entity_xz "$hit" $TANK)" ] || play_fail "tank $TANK is gone before the report"
read -r x1 z1 <<< "$(entity_xz "$hit" $TANK)"
differs "$x0" "$x1" 1 || differs "$z0" "$z1" 1 || play_fail "the tank did not move from ($x0, $z0)"
# Short of the clicked cell by more than a cell of the move grid (3 units).
awk -v a="$x1" -v b="$z1" -v x="$x" -v z="$z" 'BEGIN { exit !((a - x) ^ 2 + (b - z) ^ 2 > 4 * 4) }' ||
  play_fail "the move was not cut short: the tank stands at ($x1, $z1), the click was ($x, $z)"
e0=$(entity_field "$before" $ENEMY ap)
e1=$(entity_field "$hit" $ENEMY ap)
[ "$e1" -lt "$e0" ] || play_fail "the enemy did not fire: its action points $e0 -> $e1"
h1=$(entity_field "$hit" $TANK health)
awk -v h="$h1" 'BEGIN { exit !(h < 300) }' || play_fail "the tank lost no health: $h1"
echo "  interception: the tank stopped at ($x1, $z1) short of ($x, $z), its health 300 -> $h1"
play_done
