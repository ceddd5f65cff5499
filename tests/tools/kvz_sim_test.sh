#!/usr/bin/env bash
# kvz-sim on the demo folder's sim\land.txt: the tank drives until the enemy comes into sight,
# halts there and, after a turn of each alliance, hits it; and a script line it does not know
# stops it with its line number; and the routes of the route planner.
# Usage: kvz_sim_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM
set -euo pipefail
mkdemo=$1
sim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null

"$sim" "$work/game" 'sim\land.txt' > "$work/out"
cat > "$work/expected" <<'END'
t=0.000 a x=0 z=0 h=40 fx=0.00 fz=0.00 facing=2 ap=100 energy=1000 busy=0 orders=0 health=400
t=0.000 b x=198 z=0 h=40 fx=200.00 fz=0.00 facing=6 ap=100 energy=1000 busy=0 orders=0 health=400
turn 0
run 0 13
halt
ap=21 energy=992 cells=13
a idle t=1.640
t=1.640 a x=39 z=0 h=40 fx=39.00 fz=0.00 facing=0 ap=21 energy=992 busy=0 orders=0 health=400
a idle t=3.300
t=3.300 a x=39 z=0 h=40 fx=39.00 fz=0.00 facing=0 ap=70 energy=892 busy=0 orders=0 health=400
t=3.300 b x=198 z=0 h=40 fx=200.00 fz=0.00 facing=6 ap=100 energy=1000 busy=0 orders=0 health=284
object2 "demopanzer" 0x10000001 {
	prev_time 3.300000;
	service_energy 40000.000000;
	position 198 40 0;
	anim_position 200.000000 40.000000 0.000000;
	direction 6;
	healh 284;
	upgrade 0;
	destruction_time_begin 0.000000;
	destruction_time -1.000000;
	is_dead 0;
	con_priority 0.000000;
	scrap_resources 0 0 0 0;
	level 0;
	experience 0.000000;
	current_state 0x000003e8 0x00000064;
	target_pos 0.000000 0.000000 0.000000 0x00000000;
	ai_order "No order";
}

END
diff -u "$work/expected" "$work/out"

# The route planner: a straight route, a land route over tiles crossed whole (their centres),
# and a water route between points on the shore, both moved to the open sea within two tiles
# (the clusters beside the map's, grid 8184).
# And the work state a computer player's wait goes on with: none 78, a move not yet started 76,
# a refused one 77.
cat > "$work/game/sim/route.txt" <<'END'
terrain 0 0 1000 1000 2 50
route straight 0 0 24 8
route land 8196 8197 8238 8199 3
route water 8196 8196 8236 8196
player 1 alliance 1 team 2 speed 1
turn 0
unit b DemoPanzer 1 200 200 6
waitstate b 0
waitstate b 4
waitstate b 6
END
"$sim" "$work/game" 'sim\route.txt' > "$work/route"
cat > "$work/route.expected" <<'END'
0 0
8 8
16 8
24 8
8196 8196
8204 8196
8212 8196
8220 8196
8228 8196
8236 8196
8184 8184
8192 8184
8200 8184
8208 8184
8216 8184
8224 8184
78
76
77
END
diff -u "$work/route.expected" "$work/route"

printf 'turn 0\nbogus 1 2\n' > "$work/game/sim/bad.txt"
if "$sim" "$work/game" 'sim\bad.txt' > /dev/null 2> "$work/err"; then
  echo "an unknown command was accepted" >&2
  exit 1
fi
grep -q '^kvz-sim: line 2: unknown command "bogus"$' "$work/err"
echo "kvz-sim: ok"
