#!/usr/bin/env bash
# kvz-mission's options for the computer players on the demo mission: --turns runs ticks until
# that many alliance turns have ended (the local alliance ends its turn at its first tick), and
# prints "timeout" with exit status 1 when --ticks runs out first; --seed and --ai-trace give the
# same output on every run; bad values are refused.
# The demo's computer player over four turns prints the stored trace (its groups form, move and
# fight, its emplacement fires, and each of its turns ends no earlier than 16 game seconds after
# it began), and writes the same tai.log on a second run; over eight turns its economy builds
# and its first requested unit founds a growing group.
# Usage: kvz_mission_ai_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_MISSION [EXPECTED_DEMO_TRACE]
set -euo pipefail
mkdemo=$1
mission=$2
expected=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

# The first tick ends the local alliance's turn: the computer alliance has it then.
"$mission" check "$work/game" demo --turns 1 --ticks 5 > "$work/one"
grep -q '^clock game [0-9.]* turn 1 alliance 1$' "$work/one"
if grep -q '^timeout$' "$work/one"; then exit 1; fi
# No tick to run: the turn does not end.
set +e
"$mission" check "$work/game" demo --turns 1 --ticks 0 > "$work/timeout"
[ $? = 1 ] || exit 1
set -e
[ "$(head -1 "$work/timeout")" = timeout ]
grep -q '^clock game [0-9.]* turn 1 alliance 0$' "$work/timeout"

# Two runs from one seed print the same.
"$mission" check "$work/game" demo --seed 7 --turns 2 --ai-trace > "$work/first"
"$mission" check "$work/game" demo --seed 7 --turns 2 --ai-trace > "$work/second"
diff -u "$work/first" "$work/second"
grep -q '^clock game [0-9.]* turn 2 alliance 0$' "$work/first"

if [ -n "$expected" ]; then
  for run in 1 2; do
    "$mission" check "$work/game" demo --turns 4 --ai-trace > "$work/demo$run"
    grep -v '^\[\(Open\|Close\)\]' "$work/game/logs/tai.log" > "$work/tai$run"
  done
  grep '^tai ' "$work/demo1" | diff -u "$expected" - || { echo "the demo's trace differs"; exit 1; }
  diff -u "$work/demo1" "$work/demo2"
  diff -u "$work/tai1" "$work/tai2"
  grep -q '^clock game [0-9.]* turn 3 alliance 0$' "$work/demo1"
  # Every turn of the computer ends at least 16 game seconds after it began.
  awk '/^tai 1 endturn / { if ($5 - $7 < 16.0) bad = 1; n++ } END { exit (bad || n < 2) }' "$work/demo1" ||
    { echo "a computer turn ended early"; exit 1; }
fi

# Over eight turns the computer player's economy (EAI_IsActive in the demo's constants) builds
# from its headquarters: an academy, a light factory, more power plants and the tubes that join
# them; its tactical AI asks for a group of units, and the unit its factory delivers founds a
# growing group (status 18). Its convoys carry units: one ferry takes the spawn point's first
# wave aboard at the harbour, the other, under way with two tanks, puts them ashore at the
# water dock marker on the north isle, where they stand on land.
# The run draws from a fixed seed: the computer's choices follow its random draws, and with some
# seeds its tactical AI asks first for deep water units, which the light factory cannot make, so
# that no xodom stands after eight turns.
"$mission" check "$work/game" demo --eai --seed 2 --turns 8 --ai-trace > "$work/eight"
for template in academy lightfactory xodom; do
  grep -q "^entity 0x1[0-9a-f]* player 1 template $template " "$work/eight" || { echo "no $template"; exit 1; }
done
[ "$(grep -c '^entity 0x1[0-9a-f]* player 1 template powerplant ' "$work/eight")" -ge 2 ]
[ "$(grep -c '^tube player 1 template tubecenter ' "$work/eight")" -gt 4 ]
grep -q 'Building group : primary target type' "$work/game/logs/tai.log"
grep -q '^tai 1 [0-9]* group [0-9]* isle [0-9]* status 18 ' "$work/eight" || { echo "no growing group"; exit 1; }
grep -q 'Group : convoy run5 loading execution ( working unit : demoferry )' "$work/game/logs/tai.log"
grep -q 'Loading unit nashorn to transporter : demoferry' "$work/game/logs/tai.log" || { echo "no loading"; exit 1; }
[ "$(grep -c 'Transporter demoferry unloads nashorn' "$work/game/logs/tai.log")" -ge 2 ] || { echo "no unloading"; exit 1; }
# x below -13312 is the north isle's east cluster; its plateau's south slope is above 45.
awk '$1 == "entity" && $4 == 1 && $6 == "nashorn" && $8 < -13312 && $9 > 45 { n++ } END { exit n < 2 }' "$work/eight" ||
  { echo "no tanks put ashore on the north isle"; exit 1; }

set +e
for bad in "--seed x" "--seed -1" "--turns" "--turns 1x"; do
  # shellcheck disable=SC2086
  "$mission" check "$work/game" demo $bad > /dev/null 2>&1
  [ $? = 2 ] || { echo "accepted: $bad"; exit 1; }
done
echo ok
