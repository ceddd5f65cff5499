#!/usr/bin/env bash
# Play: an attack on the north isle against an enemy tank that the test puts there (a file of
# the computer player's objects in the isle's folder, which the mission reads beside its own).
# Tank 3, selected by a click, drives towards the enemy tank, which looks away from it, and three
# clicks on the enemy fire three shots: each costs the tank its attack's action points and
# energy, and the enemy's health in the report drops. (The interception, an enemy that looks
# towards the tank's way, is intercept.sh.)
# Called as: attack.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=attack
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"
TANK=0x00000003
ENEMY=0x10000080

# Tank 3 selected by a click (the camera goes behind it) and the camera three wheel notches out:
# its move range around it, the ground east of it at the right.
select_tank() {
  cat <<'SCRIPT'
clickon 0 0x00000003
untilstate 30000 camera
SCRIPT
  play_view_tanks
}

# The enemy stands 202 units east-south-east, beyond the tank's range of 200, and looks east. A
# click 14 units east of the tank moves it there (the camera follows it), into range. Each click
# on the enemy is followed until the tank is at rest again: its attack turned, aimed, fired and
# turned back, and its shot landed (at this range a shot may go wide, into the sea beyond, where
# no explosion is made and no damage line comes).
play_demo_with_enemies $ENEMY -13466 -14250 0
play_run < <(
  play_to_mission
  play_view_tanks
  select_tank
  cat <<'SCRIPT'
shot
dump before.txt
clickat 0 -13650 -14208
untilstate 60000 rest 0x00000003
untilstate 30000 camera
shot
dump moved.txt
point 0x10000080
wait 10
shot
clickon 0 0x10000080
untilstate 30000 rest 0x00000003
dump shot1.txt
clickon 0 0x10000080
untilstate 30000 rest 0x00000003
shot
dump shot2.txt
clickon 0 0x10000080
untilstate 30000 rest 0x00000003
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

play_done
