#!/usr/bin/env bash
# kvz-sim's mission command on the demo folder's sim\mission.txt: the demo mission loads as the
# menu starts it and lists its entities by id (as the files place them: the headquarters and
# the waiting site on the plateau at 60, and player 0's tube pieces); a tank of the script's own drives east on the
# plateau. A mission after a script's own map, a mission that does not exist and a second
# mission are refused with their line numbers. A tank attacks a headquarters by its id.
# Usage: kvz_sim_mission_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM
set -euo pipefail
mkdemo=$1
sim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

"$sim" "$work/game" 'sim\mission.txt' > "$work/out"
# The entities of the mission's files in ascending id order, and the 38 tube pieces that player
# 0's tubes net makes from its eaipaths0 at the load; the drones come with the headquarters'
# first update.
grep '^0x' "$work/out" | grep -v ' tubecenter ' | cut -d' ' -f1-3 > "$work/ids"
[ "$(grep -c '^0x000000[0-3][0-9a-f] tubecenter player 0 ' "$work/out")" = 38 ]
cat > "$work/expected" <<'END'
0x00000001 hq player
0x00000002 nashorn player
0x00000003 nashorn player
0x00000004 heavyfactory player
0x00000005 powerplant player
0x00000006 demoshipyard player
0x00000007 nashorn player
0x00000008 nashorn player
0x00000009 nashorn player
0x0000000a ironmine player
0x0000000b aldiniummine player
0x0000000c steelworks player
0x0000000d academy player
0x10000001 hq player
0x10000002 nashorn player
0x10000003 steelworks player
0x10000004 nashorn player
0x10000005 nashorn player
0x10000006 nashorn player
0x10000007 ant player
0x10000008 nashorn player
0x10000009 magpie player
0x1000000a ionstar player
0x1000000b titan player
0x1000000c klaywor player
0x1000000d nashorn player
0x1000000e nashorn player
0x1000000f demoferry player
0x10000010 spider player
0x10000011 powerplant player
0x10000012 pumpingstation player
0x10000013 ironmine player
0x10000014 aldiniummine player
0x10000015 heavyfactory player
0x10000016 demoharbor player
0x10000017 demoferry player
0x10000018 demoferry player
0x10000019 nashorn player
0x1000001a nashorn player
0xa0000001 dc_air player
0xa0000002 dc_water player
0xb0000001 ground player
0xb0000002 water player
0xb0000003 spawn player
END
diff -u "$work/expected" "$work/ids"
grep -qx '0x00000001 hq player 0 x=-13568 z=-14080 h=60 facing=0' "$work/out"
grep -qx '0x00000004 heavyfactory player 0 x=-13440 z=-13952 h=60 facing=0' "$work/out"
grep -qx '0x10000001 hq player 1 x=-11968 z=-14080 h=60 facing=4' "$work/out"
# A mission unit by its id, at its file's place.
grep -q '^t=[0-9.]* 0x00000002 x=-1369[0-9] z=-14208 .* fx=-13696.00 fz=-14208.00 facing=2 ' "$work/out"
# The script's tank, from x -13500: 32 units east at the plateau's height, its move done.
grep -q '^t idle t=' "$work/out"
line=$(grep '^t=[0-9.]* t ' "$work/out")
fx=$(sed 's/.* fx=\([-0-9.]*\) .*/\1/' <<< "$line")
awk -v fx="$fx" 'BEGIN { exit !(fx >= -13476 && fx <= -13464) }'
grep -q ' h=60 ' <<< "$line"

fail() {
  printf "$1" > "$work/game/sim/bad.txt"
  if "$sim" "$work/game" 'sim\bad.txt' > /dev/null 2> "$work/err"; then
    echo "accepted: $1" >&2
    exit 1
  fi
  grep -qx "$2" "$work/err"
}
fail 'terrain -300 -300 300 300 0 40\nmission demo\n' 'kvz-sim: line 2: the script has its own map already'
fail 'mission nowhere\n' 'kvz-sim: line 1: mission nowhere could not be loaded'
fail 'mission demo\nmission demo\n' 'kvz-sim: line 2: a mission is loaded already'
fail 'mission demo\nterrain -300 -300 300 300 0 40\n' "kvz-sim: line 2: the map is the mission's"
# The drone command: the headquarters has no drone before its first frame; a building of another
# player is refused; once the site is built its drones are free, but none is sent to a finished
# building.
fail 'mission demo\ndrone 0x00000001 0x00000004\n' 'kvz-sim: line 2: the headquarters has no free drone'
fail 'mission demo\nrun 1\ndrone 0x10000001 0x00000004\n' "kvz-sim: line 3: \"0x00000004\" is not the headquarters' player's"
fail 'mission demo\nrun 150\ndrone 0x00000001 0x00000004\n' 'kvz-sim: line 3: no drone was sent to "0x00000004"'
# attack addresses any entity: a tank of player 0 beside player 1's headquarters fires at the
# building; a target that does not exist is refused with its line number.
cat > "$work/game/sim/attack.txt" <<'END'
mission demo
unit t DemoPanzer 0 -12100 -14080 2
print 0x10000001
turn 1
turn 0
set t ap 100
attack t 0x10000001
wait t 30
print 0x10000001
END
"$sim" "$work/game" 'sim\attack.txt' > "$work/attack"
health() { grep "^t=[0-9.]* 0x10000001 " "$work/attack" | sed -n "$1p" | sed 's/.* health=\([0-9]*\).*/\1/'; }
[ -n "$(health 1)" ] && [ -n "$(health 2)" ] && [ "$(health 2)" -lt "$(health 1)" ] ||
  { echo "the headquarters was not hit"; cat "$work/attack"; exit 1; }
fail 'mission demo\nunit t DemoPanzer 0 -12100 -14080 2\nattack t 0x10000fff\n' 'kvz-sim: line 3: entity "0x10000fff" is gone'
fail 'mission demo\nunit t DemoPanzer 0 -12100 -14080 2\nattack t nobody\n' 'kvz-sim: line 3: no entity "nobody"'
echo "kvz-sim mission: ok"
