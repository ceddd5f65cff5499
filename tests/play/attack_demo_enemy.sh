#!/usr/bin/env bash
# Play: an attack on one of the demo's own enemies, as a new player makes it. The demo's three
# tanks on the east isle stand before the computer player's base; its steel works lies a little
# beyond the range (200) of the northern tank, tank 9.
# 1. Space brings the camera to the tanks, the wheel takes it out over the isle and a drag with the
#    right button moves the view east, so that the unit panel at the left covers none of it. A
#    click on tank 9 selects it and leaves the camera where it is: the headquarters stays where it
#    was on the screen.
# 2. Over the steel works the pointer is the attack cursor refused: the red crosshair under a red
#    circle with a slash (a picture). A click on it fires nothing, the tank keeps its points, and
#    the game messages at the top of the screen say why.
# 3. The tank drives 20 units towards it, a cell or so at each order under the fire of the
#    computer player's emplacement: now the pointer over the steel works is the attack cursor
#    alone (a picture), and of eight clicks each fires one shot while the tank can pay for it
#    (three or more after the drive) and none after: the tank pays its attack's action points
#    and energy for each shot, and the steel works' health drops.
# The shots use drawn cursors (hardware cursors do not reach a screenshot); the turn timer is held
# so that a loaded machine cannot lose the turn to the clock.
# Called as: attack_demo_enemy.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=attack_demo_enemy
PLAY_BUDGET=360
source "$(dirname "$0")/play_lib.sh"
TANK=0x00000009
TARGET=0x10000003
HQ=0x10000001

play_make_demo
# The computer player's economic plan is switched off in this copy of the demo: on a slow run the
# plan has time to put a building site down beside the tank's way, where the tank then cannot
# turn towards the steel works. Its emplacement and tanks fight as ever.
printf 'EAI_IsActive 0\n' >> "$PLAY_GAME/data/game/GameConstants.def"
mkdir -p "$PLAY_DIR/config/korvane"
printf '# Korvane settings\n[Software\\Tessmoor\\Korvane-Vrel-Demo\\Settings]\ndword "UseHwCursor" = 0\n' \
  > "$PLAY_DIR/config/korvane/user.settings"
# Where the mission places the tank and the steel works; the tank drives 20 units towards it.
"$PLAY_MISSION" check "$PLAY_GAME" demo 2> /dev/null > "$PLAY_DIR/placed.txt"
read -r tx tz <<< "$(entity_xz "$PLAY_DIR/placed.txt" $TANK)"
read -r sx sz <<< "$(entity_xz "$PLAY_DIR/placed.txt" $TARGET)"
[ -n "$tx" ] && [ -n "$sx" ] || play_fail "the demo places no tank $TANK or no steel works $TARGET"
read -r drive_x drive_z <<< "$(awk -v tx="$tx" -v tz="$tz" -v sx="$sx" -v sz="$sz" 'BEGIN {
  d = sqrt((sx - tx) ^ 2 + (sz - tz) ^ 2)
  printf "%d %d", tx + 20 * (sx - tx) / d, tz + 20 * (sz - tz) / d }')"

play_run < <(
  play_to_mission
  cat <<SCRIPT
turntimer stop
onfail quit
SCRIPT
  play_view_east_isle
  cat <<SCRIPT
move 560 200
wait 2
down 1
wait 2
move 510 200
wait 2
move 460 200
wait 2
move 410 200
wait 2
move 360 200
wait 2
move 310 200
wait 2
move 260 200
wait 2
move 210 200
wait 2
move 160 200
wait 2
up 1
wait 5
untilstate 20000 camera
point $HQ
clickon 0 $TANK
wait 10
untilstate 20000 camera
point $HQ
dump selected.txt
point $TARGET 0 10
wait 20
shot
clickon 0 $TARGET
wait 20
shot
dump refused.txt
SCRIPT
  # Each order moves the tank a cell or so: the computer player's emplacement holds it under fire,
  # and a move under fire ends where the fire can reach it first. A unit takes no move click within
  # a second of game time after its move ended, so each order waits for that second to pass.
  for _ in 1 2 3 4 5 6; do
    printf 'clickat 0 %s %s\nwait 5\nuntilstate 30000 rest %s\nuntilstate 30000 clock 1.2\n' "$drive_x" "$drive_z" "$TANK"
  done
  cat <<SCRIPT
dump moved.txt
point $TARGET 0 10
wait 20
shot
SCRIPT
  # Eight clicks, each waited for: every click fires one shot while the tank's action points and
  # energy pay for it (10 and 25 a shot), and none after that; the tank's 40-odd points after the
  # drive pay four. (A click's press and release come on consecutive ticks; the game takes both
  # at the pointer's place in the frame before, where `clickon` put it, so none is lost.)
  for n in 1 2 3 4 5 6 7 8; do
    printf 'clickon 0 %s\nwait 5\nuntilstate 30000 rest %s\nuntilstate 30000 clock 1.2\ndump fired%d.txt\n' \
      "$TARGET" "$TANK" "$n"
  done
  echo quit
)
failed=$(grep -m1 -B1 '^script: a step failed' "$PLAY_GAME/logs/log.log" | head -1)
[ -z "$failed" ] || play_fail "the script stopped: ${failed#script: }"

# 1. The camera stayed where it was when the tank was chosen.
hq_points=$(sed -n "s/^script: point $HQ at (\([0-9]*\), \([0-9]*\))$/\1 \2/p" "$PLAY_GAME/logs/log.log")
[ "$(echo "$hq_points" | grep -c .)" = 2 ] || play_fail "the headquarters was not found on the screen twice: $hq_points"
[ "$(echo "$hq_points" | sort -u | grep -c .)" = 1 ] ||
  play_fail "choosing the tank moved the camera: the headquarters at $(echo "$hq_points" | tr '\n' ' ')"

# 2. Out of reach: no shot, the points kept, the steel works untouched.
selected=$(play_dump selected.txt)
refused=$(play_dump refused.txt)
for field in ap energy; do
  [ "$(entity_field "$selected" $TANK $field)" = "$(entity_field "$refused" $TANK $field)" ] ||
    play_fail "the click out of reach cost the tank $field: $(entity_field "$selected" $TANK $field) -> $(entity_field "$refused" $TANK $field)"
done
[ "$(entity_field "$selected" $TARGET health)" = "$(entity_field "$refused" $TARGET health)" ] ||
  play_fail "the steel works out of reach was hit"
# What reached the screen: the pointer's 32 pixels square holds the refused cursor's red (the
# crosshair's, the circle's and the slash's) over the steel works out of reach, the crosshair's
# alone in reach; the click's reason is written in the game messages' first line, in the band
# above the isle that nothing else changes between the two pictures.
refused_point=$(sed -n "s/^script: point $TARGET at (\([0-9]*\), \([0-9]*\))$/\1 \2/p" "$PLAY_GAME/logs/log.log" | sed -n 1p)
reach_point=$(sed -n "s/^script: point $TARGET at (\([0-9]*\), \([0-9]*\))$/\1 \2/p" "$PLAY_GAME/logs/log.log" | sed -n 3p)
[ -n "$refused_point" ] && [ -n "$reach_point" ] || play_fail "the steel works was not found on the screen"
red_in() {
  local x y
  read -r x y <<< "$2"
  shot_colour_count "$1" 255 48 48 $((x - 16)) $((y - 16)) $((x + 16)) $((y + 16))
}
out_red=$(red_in "$(play_shot 4)" "$refused_point")
in_red=$(red_in "$(play_shot 6)" "$reach_point")
[ "$out_red" -gt 200 ] && [ "$in_red" -lt 180 ] && [ "$out_red" -gt $((in_red + 80)) ] ||
  play_fail "the cursor out of reach ($out_red red pixels) is not the refused one, in reach ($in_red) not the attack alone"
message=$(shot_changes "$(play_shot 4)" "$(play_shot 5)" 16 88 320 108)
[ "$message" -gt 150 ] || play_fail "the click out of reach put no message on the screen ($message pixels changed)"

# 3. The drive: the tank stands nearer, its points spent on the way; then each click fires once,
# paying the attack's action points and energy, and the steel works is hit.
moved=$(play_dump moved.txt)
read -r x0 z0 <<< "$(entity_xz "$refused" $TANK)"
read -r x1 z1 <<< "$(entity_xz "$moved" $TANK)"
awk -v a="$x0" -v b="$z0" -v c="$x1" -v d="$z1" 'BEGIN { exit !((a - c) ^ 2 + (b - d) ^ 2 > 12 ^ 2) }' ||
  play_fail "the tank did not drive towards the steel works: ($x0, $z0) -> ($x1, $z1)"
ap=$(entity_field "$moved" $TANK ap)
energy=$(entity_field "$moved" $TANK energy)
shots=0
for n in 1 2 3 4 5 6 7 8; do
  fired=$(play_dump fired$n.txt)
  [ -n "$(entity_xz "$fired" $TANK)" ] || play_fail "tank $TANK is gone before click $n"
  ap_now=$(entity_field "$fired" $TANK ap)
  energy_now=$(entity_field "$fired" $TANK energy)
  # The click fired one shot, paying 10 action points and 25 energy, when the tank could pay for
  # it, and none when it could not.
  k=0
  [ "$ap" -ge 10 ] && [ "$energy" -ge 25 ] && k=1
  [ $((ap - ap_now)) = $((10 * k)) ] && [ $((energy - energy_now)) = $((25 * k)) ] ||
    play_fail "click $n with $ap action points and $energy energy: action points -> $ap_now and energy -> $energy_now, not $k shot of 10 and 25"
  shots=$((shots + k))
  ap=$ap_now
  energy=$energy_now
done
[ "$shots" -ge 3 ] || play_fail "eight clicks in reach fired $shots shots: the drive left points for $shots only"
h0=$(entity_field "$moved" $TARGET health)
h3=$(entity_field "$fired" $TARGET health)
awk -v a="$h3" -v b="$h0" 'BEGIN { exit !(a < b) }' || play_fail "the steel works' health did not drop: $h0 -> $h3"
echo "  the tank drove from ($x0, $z0) to ($x1, $z1); the steel works' health $h0 -> $h3"
play_done
