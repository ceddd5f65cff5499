#!/usr/bin/env bash
# Play: combat on the north isle against an enemy tank that the test puts there (a file of the
# computer player's objects in the isle's folder, which the mission reads beside its own).
# 1. The attack: tank 3, selected by a click, drives towards an enemy tank that looks away from
#    it, and two clicks on the enemy fire two shots: each costs the tank its attack's action
#    points and energy, and the enemy's health in the report drops.
# 2. The interception: on a fresh folder an enemy tank looks towards tank 3's way; the move that
#    brings tank 3 into its sight and range is cut short where the enemy first can fire, and the
#    enemy fires at it: the tank stands short of the clicked cell, the enemy's action points drop
#    and the tank loses health.
# Called as: attack.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=attack
PLAY_BUDGET=300
source "$(dirname "$0")/play_lib.sh"
TANK=0x00000003
ENEMY=0x10000080

# A fresh demo folder with one enemy tank of player 1 at (X, Z) on the plateau of player 0's
# isle, facing F; the mission must place it there.
make_demo_with_enemy() {
  play_make_demo
  local isle
  isle=$(play_isle_folder 0) || exit 1
  play_tank_object $ENEMY "$1" "$2" "$3" > "$isle/player1"
  "$PLAY_MISSION" check "$PLAY_GAME" demo 2> /dev/null > "$PLAY_DIR/placed.txt"
  [ "$(entity_xz "$PLAY_DIR/placed.txt" $ENEMY)" = "$1.000 $2.000" ] ||
    play_fail "the enemy tank is not placed at ($1, $2): $(entity_xz "$PLAY_DIR/placed.txt" $ENEMY)"
}

# The view after selecting tank 3 by a click (the camera goes behind it) and three wheel notches
# out: its move range around it, the ground east of it at the right.
select_tank() {
  printf 'click 0 263 347\nwait 10\n'
  play_view_tanks
}

# 1. The attack. The enemy stands 202 units east-south-east, beyond the tank's range of 200, and
# looks east. A click at (370, 262) moves the tank 14 units east (the camera follows it, the enemy
# then at (402, 66) near the top edge, over the top edge list's empty strip). Each click on the
# enemy is followed until the shot lands (its explosion is made, hit or miss: at this range a
# shot may go wide, and the enemy's damage line then never comes), and the report waits for the
# tank to turn back (a fixed wait let a loaded machine report before the shot).
make_demo_with_enemy -13466 -14250 0
play_run < <(
  play_to_mission
  play_view_tanks
  select_tank
  cat <<'SCRIPT'
shot
dump before.txt
click 0 370 262
wait 5
sleep 5000
wait 5
shot
dump moved.txt
move 402 66
wait 10
shot
click 0 402 66
until 30000 CreateUnit: expl_small
wait 30
sleep 1500
wait 5
dump shot1.txt
click 0 402 66
until 30000 CreateUnit: expl_small
wait 30
sleep 1500
wait 5
shot
dump shot2.txt
click 0 402 66
until 30000 CreateUnit: expl_small
wait 30
sleep 1500
wait 5
dump shot3.txt
quit
SCRIPT
)

before=$(play_dump before.txt)
moved=$(play_dump moved.txt)
shot1=$(play_dump shot1.txt)
shot2=$(play_dump shot2.txt)
shot3=$(play_dump shot3.txt)
[ -n "$(entity_xz "$before" $TANK)" ] || play_fail "no tank $TANK in the report"
read -r x0 z0 <<< "$(entity_xz "$before" $TANK)"
read -r x1 z1 <<< "$(entity_xz "$moved" $TANK)"
differs "$x0" "$x1" 4 || play_fail "tank $TANK did not move towards the enemy: ($x0, $z0) -> ($x1, $z1)"
[ "$(entity_field "$moved" $TANK health)" = 300.000 ] || play_fail "the enemy looking away fired at the moving tank"
# Each click is one shot: the tank pays the same action points and energy for each.
ap1=$(entity_field "$moved" $TANK ap)
ap2=$(entity_field "$shot1" $TANK ap)
ap3=$(entity_field "$shot2" $TANK ap)
ap4=$(entity_field "$shot3" $TANK ap)
en1=$(entity_field "$moved" $TANK energy)
en2=$(entity_field "$shot1" $TANK energy)
en3=$(entity_field "$shot2" $TANK energy)
en4=$(entity_field "$shot3" $TANK energy)
[ "$ap2" -lt "$ap1" ] && [ $((ap1 - ap2)) = $((ap2 - ap3)) ] && [ $((ap2 - ap3)) = $((ap3 - ap4)) ] ||
  play_fail "the clicks on the enemy fired no three shots: action points $ap1 -> $ap2 -> $ap3 -> $ap4"
[ "$en2" -lt "$en1" ] && [ $((en1 - en2)) = $((en2 - en3)) ] && [ $((en2 - en3)) = $((en3 - en4)) ] ||
  play_fail "the clicks on the enemy fired no three shots: energy $en1 -> $en2 -> $en3 -> $en4"
# At this range about one shot in seven goes wide: of three, one hits but for about one run in
# three hundred (two shots failed about one run in fifty). Three hits destroy the enemy.
h0=$(entity_field "$moved" $ENEMY health)
h3=$(entity_field "$shot3" $ENEMY health)
[ -n "$h0" ] || play_fail "no enemy $ENEMY in the report"
[ -z "$h3" ] || { differs "$h0" "$h3" 1 && awk -v a="$h3" -v b="$h0" 'BEGIN { exit !(a < b) }'; } ||
  play_fail "the enemy's health did not drop: $h0 -> $h3"
echo "  attack: the enemy's health $h0 -> ${h3:-destroyed}, the tank's action points $ap1 -> $ap4"

# 2. The interception. The enemy stands 210 units away, out of sight and range, and looks west
# towards the tank; the click sends the tank about 30 units east, into its range after a few.
make_demo_with_enemy -13460 -14256 4
play_run < <(
  play_to_mission
  play_view_tanks
  select_tank
  cat <<'SCRIPT'
dump before.txt
click 0 430 262
wait 5
until 20000 entity 0x00000003 took dmg
wait 2
shot
dump hit.txt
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
