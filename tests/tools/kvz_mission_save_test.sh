#!/usr/bin/env bash
# Saved games of the demo mission load back to the same game (kvz_mission_report.sh compares
# the state reports, every line): the spawn waves go on after a load, and a save during a
# construction, after six turns of the computer player's economy, during a research and with a
# computer player wiped out loads back to the report it was saved with.
# Usage: kvz_mission_save_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_MISSION
set -euo pipefail
mkdemo=$1
mission=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# shellcheck source=tests/tools/kvz_mission_report.sh
source "$(dirname "$0")/kvz_mission_report.sh"

# The spawn point of the "Spawn" marker keeps its delay in the save: its first wave, due 5.35 s
# after the start, comes 4.6 s after a load at 0.75 s.
"$mission" check "$work/game" demo --ticks 5 --save 'save\save0001' > /dev/null
"$mission" check "$work/game" demo --from 'save\save0001' --ticks 100 > /dev/null
grep -q 'Spawn point: generate 2 units' "$work/game/logs/log.log" || { echo "no spawn wave after the load"; exit 1; }

# During the economy's construction: the heavy factory is being built by three drones.
round_trip building save0003 -- --ticks 600
grep -q '^construction 0x00000004 progress [1-9][0-9.]* levelled 0 creators 3 1 ' "$work/building.loaded"
# After ten turns of the computer player's economic AI: its factory produces, a ferry carries
# a tank, its sites wait for drones.
round_trip turns save0004 --eai -- --eai --turns 10
grep -q '^queue 0x10000015 [a-z]* 1 made ' "$work/turns.loaded"
grep -q '^cargo 0x10000017 0x1[0-9a-f]*' "$work/turns.loaded"
# With this seed the economy joins a building short of its resource by a route of its own
# before the save: the route's pieces stand when it is saved, as they do after the load.
round_trip turns3 save0009 --eai --seed 3 -- --eai --seed 3 --turns 4
[ "$(grep -c '^tube player 1 ' "$work/turns3.loaded")" -gt 4 ] || { echo "no route of the economy's own"; exit 1; }
# During a research: the academy of player 0 researches the sniper rifle (put into its queue in
# the slot), saved halfway through and loaded back with every second and amount spent.
"$mission" check "$work/game" demo --ticks 100 --save 'save\save0005' > /dev/null
sed -i 's/^object2 "academy" 0x0000000d {$/&\n\tcreating_entity "sniperrifle" 0x01;/' "$work/game/save/save0005/North.p00"
round_trip research save0006 -- --from 'save\save0005' --ticks 100
grep -q '^queue 0x0000000d sniperrifle 1 made [0-9.]* [1-9][0-9.]* .* [1-9][0-9.]*$' "$work/research.loaded"
# A computer player that has lost everything stays wiped out: a slot whose object files hold
# nothing of player 1 is loaded and saved again, and that save loads without player 1's
# entities (the map's own files of player 1 are not read in their place).
"$mission" check "$work/game" demo --ticks 100 --save 'save\save0007' > /dev/null
for file in "$work"/game/save/save0007/*.p01; do
  printf '#\n# File generated with fast script technology. Do not edit.\n#\n\n' > "$file"
done
round_trip wiped save0008 -- --from 'save\save0007'
if grep -q '^entity 0x1\|^ehq 0x1' "$work/wiped.loaded"; then
  echo "player 1 came back"
  exit 1
fi

echo ok
