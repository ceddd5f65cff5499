#!/usr/bin/env bash
# kvz-mission check over hand-made variants of the demo mission, copied out of the archive as a
# mission "evil" of a scenario "evil" in the game folder: events without conditions each creating
# a tank make one tank each; a chain of events each fulfilled by the tank of the one before it
# nests hooks past their bound and is refused in the log, without a crash; object files of
# 16,000 tanks for five players stop at the mission's bound of entities, the refusal naming the
# file; 1,000 tanks stacked on one spot of an object file load, and 400 through load_units
# events spread around it; isles whose names are no plain
# names are logged with the res file and line and left out.
# Usage: kvz_mission_hostile_test.sh MKDEMO KVZ_MISSION KVZ_PACK
set -euo pipefail
mkdemo=$1
mission=$2
pack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game="$work/game"
"$mkdemo" "$game" > /dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

evil="$game/data/scenarios/evil/evil"
mkdir -p "$evil"
for f in briefing.def eaibldpl1 eaipaths0 eaipaths1 eaipthpl1 east_wave events goals.def mission.def player0 player1 res \
  sounds sun.tga sunm.tga user_paths weather.def; do
  "$pack" extract "$game/data/system.fs" "data\\scenarios\\demo\\demo\\$f" "$evil/$f" > /dev/null
done
"$pack" extract "$game/data/system.fs" 'data\scenarios\demo\def' "$game/data/scenarios/evil/def" > /dev/null
"$pack" extract "$game/data/system.fs" 'data\scenarios\demo\res' "$game/data/scenarios/evil/res" > /dev/null
cp "$evil/events" "$work/events"
cp "$evil/player0" "$work/player0"
cp "$evil/res" "$work/res"

# Runs the check; the report in $work/out, the log in $work/log.
check() {
  "$mission" check "$game" evil "$@" > "$work/out" 2> "$work/err" || { cat "$work/err" >&2; fail "check $* failed"; }
  cp "$game/logs/log.log" "$work/log"
}
count() { grep -c "^entity .* player $1 template $2 " "$work/out" || true; }

# The mission as it stands: its tanks of player 0.
check --ticks 1
base=$(count 0 nashorn)
[ "$base" -gt 0 ] || fail "no tanks in the demo mission"

# E events without conditions, each creating a tank, make E tanks.
for e in 1 2 3 10 2000; do
  awk -v n="$e" 'BEGIN { for (i = 0; i < n; i++) printf "event { name \"e%d\"; create_object \"nashorn\" 0 -13624 -14136; }\n", i }' \
    > "$evil/events"
  check --ticks 1
  [ "$(count 0 nashorn)" = $((base + e)) ] || fail "$e events made $(($(count 0 nashorn) - base)) tanks"
done

# A chain of 400 events, each waiting for a tank of player 1 and creating one, started by the
# last: hooks nested past 128 are refused and logged; every event still ran once.
awk 'BEGIN {
  for (i = 1; i < 400; i++) printf "event { name \"c%d\"; activation_conds { objects_created 1 \"#tank\" 1; } create_object \"nashorn\" 1 -11988 -14236; }\n", i
  print "event { name \"c0\"; create_object \"nashorn\" 1 -11988 -14236; }" }' > "$evil/events"
cp "$evil/player0" "$work/p0"
check --ticks 1
grep -q 'MissionEvents: hook refused: event 127 "c128" raised it in its action 0, 129 hooks deep, deeper than the 128' "$work/log" ||
  fail "no refusal of the nesting logged"
base1=$(grep -c "^entity .* player 1 template nashorn " "$work/out" || true)
[ "$base1" -ge 400 ] || fail "the chain made $base1 tanks of player 1"

# Object files of 16,000 tanks for players 2 to 6: the mission's bound of 65,536 entities
# refuses the fifth file whole, naming it.
for p in 2 3 4 5 6; do
  awk 'BEGIN { for (i = 0; i < 16000; i++) printf "object \"nashorn\" {\n\tposition %d 60 %d;\n}\n", -11988 + (i % 100) * 16, -14236 + int(i / 100) * 2 }' \
    > "$evil/player$p"
done
cp "$work/events" "$evil/events"
check --ticks 0
grep -q 'LoadObjects: data\\scenarios\\evil\\evil\\player6 refused: 16000 objects, and the mission holds [0-9]* entities already: more than the 65536 a mission may hold' "$work/log" ||
  fail "the bound's refusal was not logged"
[ "$(grep -c '^entity ' "$work/out")" -le 65536 ] || fail "more entities than the bound"
[ "$(grep -c '^entity .* player 5 template nashorn ' "$work/out")" = 16000 ] || fail "the files within the bound did not load"
rm "$evil"/player[2-6]

# 1,000 tanks on one spot of player 0's object file load.
{
  cat "$work/player0"
  awk 'BEGIN { for (i = 0; i < 1000; i++) print "object \"nashorn\" {\n\tposition -12128 60 -14196;\n}" }'
} > "$evil/player0"
check --ticks 0
[ "$(count 0 nashorn)" -ge $((base + 1000 - 1)) ] || fail "the stack did not load"
cp "$work/player0" "$evil/player0"

# Four events each load_units a file of 100 tanks on one spot for player 2: all 400 load, the
# free-spot search spreading them over the spot's surroundings (its grid reaches 35 cells of 3
# units each way) rather than stacking them, as many spots as it finds free.
awk 'BEGIN { for (i = 0; i < 100; i++) print "object \"nashorn\" {\n\tposition -12128 60 -14196;\n}" }' > "$evil/stack"
awk 'BEGIN { for (i = 0; i < 4; i++) printf "event { name \"s%d\"; load_units 2 \"stack\"; }\n", i }' > "$evil/events"
check --ticks 1
[ "$(count 2 nashorn)" = 400 ] || fail "load_units of a stack made $(count 2 nashorn) tanks"
grep "^entity .* player 2 template nashorn " "$work/out" | sed 's/.* pos \([^ ]*\) [^ ]* \([^ ]*\) .*/\1 \2/' > "$work/spots"
awk '{ dx = $1 + 12128; dz = $2 + 14196; if (dx < 0) dx = -dx; if (dz < 0) dz = -dz
       if (dx > 108 || dz > 108) { print "far: " $0; bad = 1 } } END { exit bad }' "$work/spots" ||
  fail "a tank of the stack stands beyond the search's reach"
spots=$(sort -u "$work/spots" | wc -l)
[ "$spots" -gt 100 ] || fail "the stack's 400 tanks stand on $spots spots only"
rm "$evil/stack"
cp "$work/events" "$evil/events"

# Isles that are no plain names: said with the res file and line, and left out.
long=$(printf 'x%.0s' $(seq 1 5000))
{
  echo 'resource {'
  echo '  add_isle "data\scenarios\demo\North" 0.000000;'
  echo '  add_isle "data\scenarios\demo\East." 1.000000;'
  echo '  add_isle "data\CON" 2.000000;'
  echo "  add_isle \"data\\$long\" 3.000000;"
  printf '  add_isle "data\\\xff\xfeisle" 4.000000;\n'
  echo '  add_isle "data\scenarios\demo\Nowhere" 5.000000;'
  echo '  tileset "default";'
  echo '}'
} > "$evil/res"
check --ticks 0
for n in 3 4 5 6; do
  grep -q "LoadResFile: data\\\\scenarios\\\\evil\\\\evil\\\\res line $n: path .* refused: isle $((n - 2)) not loaded: " "$work/log" ||
    fail "isle of line $n not logged"
done
grep -q 'LoadResFile: data\\scenarios\\evil\\evil\\res line 7: isle 5 folder "data\\scenarios\\demo\\Nowhere" is missing or empty' \
  "$work/log" || fail "the missing isle folder was not logged"
grep -q '^player 1 control .* isle - ' "$work/out" || fail "the refused isle was kept"
cp "$work/res" "$evil/res"
echo "kvz-mission hostile missions: ok"
