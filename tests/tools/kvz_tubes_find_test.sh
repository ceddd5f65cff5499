#!/usr/bin/env bash
# kvz-tubes find on the demo archipelago: a route across the east part of the north isle with its
# corners (goal first) and the pathfinder's lines in eai.log, a goal on the sea that stays in
# state 0, the same goal reached through a rectangle over the sea, a search stopped by its cap,
# and the refusals of bad arguments and of a missing game folder.
# Usage: kvz_tubes_find_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_TUBES
set -euo pipefail
mkdemo=$1
tubes=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
isles=('data\scenarios\demo\North' 'data\scenarios\demo\East' 'data\scenarios\demo\South')

"$tubes" find "$work/game" "${isles[@]}" --from 3240,3210 --to 3260,3225 > "$work/out"
printf 'state 11 steps 95056\ncell 3260 3225\ncell 3255 3225\ncell 3240 3210\n' | diff -u - "$work/out"
grep -q '^      {Pathfinding} - AddPathStart$' "$work/game/logs/eai.log"
grep -q '^      {Pathfinding} - Optim1$' "$work/game/logs/eai.log"
grep '{Pathfinding}' "$work/game/logs/eai.log" | tail -n 1 | grep -q '^      {Pathfinding} - Ready$'

"$tubes" find "$work/game" "${isles[@]}" --from 3240,3210 --to 3300,3215 > "$work/out"
printf 'state 0 steps 0\n' | diff -u - "$work/out"
"$tubes" find "$work/game" "${isles[@]}" --from 3240,3210 --to 3300,3215 --rect 3250,3300,3214,3216 > "$work/out"
printf 'state 11 steps 360708\ncell 3300 3215\ncell 3264 3215\ncell 3259 3210\ncell 3240 3210\n' | diff -u - "$work/out"

"$tubes" find "$work/game" "${isles[@]}" --from 3240,3210 --to 3260,3225 --cap 1000 > "$work/out"
printf 'state 1 steps 1000\n' | diff -u - "$work/out"

for bad in "--from 3240,3210" "--from 3240 --to 3260,3225" "--from 3240,3210 --to 3260,9000" \
           "--from 1,1 --to 2,2 --rect 1,2,3" "--from 1,1 --to 2,2 --cap -1" "--from 1,1 --to 2,2 --bogus"; do
  # shellcheck disable=SC2086
  if "$tubes" find "$work/game" "${isles[@]}" $bad > /dev/null 2>&1; then
    echo "accepted: $bad"
    exit 1
  fi
done
if "$tubes" find "$work/nothere" "${isles[@]}" --from 1,1 --to 2,2 2> "$work/err"; then exit 1; fi
grep -q 'no game folder' "$work/err"
echo ok
