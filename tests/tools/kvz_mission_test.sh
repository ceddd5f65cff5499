#!/usr/bin/env bash
# kvz-mission on the demo mission: the report of a fresh start (players from mission.def, the
# isles and start resources of the res file, the entities of the isle folders' object files, the
# goals), the briefing that the first tick starts and the tick it stops in, a save into a slot
# that --from loads back to the same report, every line (kvz_mission_save_test.sh saves at
# further points of the game), the waiting construction site built by the drones
# of the headquarters, player 0's economy (its tubes join every finished building to the
# headquarters, the energy net links them, the mines and works fill the stocks, the tubes-net
# files of the save load back to the same nets), the mission events run by
# --start and --hook with their flags and counts kept by a save, and the refusals (a mission that
# does not exist, a corrupt slot, bad arguments).
# Usage: kvz_mission_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_MISSION PATH_TO_KVZ_SAVE
set -euo pipefail
mkdemo=$1
mission=$2
save=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# shellcheck source=tests/tools/kvz_mission_report.sh
source "$(dirname "$0")/kvz_mission_report.sh"

"$mission" check "$work/game" demo --ticks 5 --save 'save\save0001' > "$work/first"
grep -qx 'mission demo map data\\scenarios\\demo\\demo state data\\scenarios\\demo\\demo tileset default' "$work/first"
# res: start resources energy 800, aldinium 50, steel 600, HG steel 20, water 300, iron 500,
# printed as iron, aldinium, steel, HG steel, energy, water.
grep -qx 'player 0 control 2 alliance 0 flags 0x00 isle data\\scenarios\\demo\\North stocks 500.000 50.000 600.000 20.000 800.000 300.000' "$work/first"
# Player 1 carries mission.def's erase flags: its forces stay behind when the campaign goes on.
grep -q '^player 1 control 1 alliance 1 flags 0x87 isle data\\scenarios\\demo\\East stocks ' "$work/first"
grep -q '^player 12 control 0 alliance 0 flags 0x00 isle - stocks ' "$work/first"
[ "$(grep -c '^player ' "$work/first")" = 13 ]
# The entities in ascending id order, buildings with their state; each economy headquarters
# makes its first four builder drones, after the tube pieces that the tubes nets made from
# eaipaths0 (one "TubeCenter" per cell of player 0's runs: 38, the heavy factory's site's among them) and eaipaths1, which the
# report lists apart ("tube" lines, without their ids: a load makes them anew); the economic AI
# of the computer player 1 places its first sites meanwhile (0x10000021 and on, between its
# drones).
grep '^entity ' "$work/first" | cut -d' ' -f2-5 > "$work/entities"
cat > "$work/expected" <<'END'
0x00000001 player 0 template
0x00000002 player 0 template
0x00000003 player 0 template
0x00000004 player 0 template
0x00000005 player 0 template
0x00000006 player 0 template
0x00000007 player 0 template
0x00000008 player 0 template
0x00000009 player 0 template
0x0000000a player 0 template
0x0000000b player 0 template
0x0000000c player 0 template
0x0000000d player 0 template
0x00000034 player 0 template
0x00000035 player 0 template
0x00000036 player 0 template
0x00000037 player 0 template
0x10000001 player 1 template
0x10000002 player 1 template
0x10000003 player 1 template
0x10000004 player 1 template
0x10000005 player 1 template
0x10000006 player 1 template
0x10000007 player 1 template
0x10000008 player 1 template
0x10000009 player 1 template
0x1000000a player 1 template
0x1000000b player 1 template
0x1000000c player 1 template
0x1000000d player 1 template
0x1000000e player 1 template
0x1000000f player 1 template
0x10000010 player 1 template
0x10000011 player 1 template
0x10000012 player 1 template
0x10000013 player 1 template
0x10000014 player 1 template
0x10000015 player 1 template
0x10000016 player 1 template
0x10000017 player 1 template
0x10000018 player 1 template
0x10000019 player 1 template
0x1000001a player 1 template
0x1000001f player 1 template
0x10000020 player 1 template
0x10000021 player 1 template
0x10000022 player 1 template
0x10000023 player 1 template
0x10000024 player 1 template
0x10000025 player 1 template
0x10000026 player 1 template
0xa0000001 player 10 template
0xa0000002 player 10 template
0xb0000001 player 11 template
0xb0000002 player 11 template
0xb0000003 player 11 template
END
diff -u "$work/expected" "$work/entities"
[ "$(grep -c '^tube player 0 template tubecenter pos .* building 4 ' "$work/first")" = 38 ]
if grep -q '^entity .* template tubecenter ' "$work/first"; then exit 1; fi
# The buildings stand on the plateau at 60, as their files place them; the site waits for its
# first drone, which is on its way. Every finished building of player 0 is joined to the
# headquarters by the tubes of eaipaths0 and linked into its energy net; the site is joined by a
# run from the steel works (its materials come that way once it is built) but in no energy net.
# Player 1's map ships one built run, from its headquarters to its heavy factory; its other
# buildings are in its energy net only.
grep -qx 'entity 0x00000001 player 0 template hq pos -13568.000 60.000 -14080.000 facing 0 health 1000.000 upgrade 0 building 4 connected 1 enet 1 energy 0 ap 0 transport 0x00000000' "$work/first"
grep -qx 'entity 0x00000004 player 0 template heavyfactory pos -13440.000 60.000 -13952.000 facing 0 health 1000.000 upgrade 0 building 0 connected 1 enet 0 energy 0 ap 0 transport 0x00000000' "$work/first"
for building in 00000005 0000000a 0000000b 0000000c 0000000d; do
  grep -q "^entity 0x$building player 0 template [a-z]* pos .* building 4 connected 1 enet 1 energy 0 ap 0 transport 0x00000000\$" "$work/first"
done
grep -q '^entity 0x10000003 player 1 template steelworks pos .* building 4 connected 0 enet 1 energy 0 ap 0 transport 0x00000000$' "$work/first"
grep -q '^entity 0x10000015 player 1 template heavyfactory pos .* building 4 connected 1 enet 1 energy 0 ap 0 transport 0x00000000$' "$work/first"
grep -q '^entity 0x00000034 player 0 template creator pos ' "$work/first"
grep -q '^entity 0xb0000001 player 11 template ground pos ' "$work/first"
grep -q '^entity 0xb0000002 player 11 template water pos ' "$work/first"
# The spawn point of the east isle's "Spawn" marker is read at the mission load.
grep -q '^entity 0xb0000003 player 11 template spawn pos ' "$work/first"
grep -q 'SpawnPoint_Load: Start(data\\scenarios\\demo\\demo\\east_wave)' "$work/game/logs/log.log"
grep -q '^entity 0x10000002 player 1 template nashorn pos .* facing 6 health 300.000 upgrade 0 energy 1000 ap 100 transport 0x00000000$' "$work/first"
# The first ticks start the demo briefing, which still plays after five.
grep -qx 'briefing running' "$work/first"
grep -qx 'goal 0 "goal_build" 0' "$work/first"
grep -qx 'goal 1 "goal_hold" 0' "$work/first"
grep -q '^clock game [0-9.]* turn 1 alliance 0$' "$work/first"
[ "$(tail -n 1 "$work/first")" = 'saved save\save0001' ]

# The slot loads back to the same report, every line (kvz_mission_report.sh; more cases in
# kvz_mission_save_test.sh): at the start the briefing plays, the clock stands at the saved 0.750,
# the computer player has its own stocks (not the map's again), the harbour holds the spawned
# tanks in their order, and the markers, the spawn point of the "Spawn" marker and the
# headquarters' first drones are kept.
"$mission" check "$work/game" demo --from 'save\save0001' > "$work/second"
same_report "$work/first" "$work/second"
grep -qx 'clock game 0.750 turn 1 alliance 0' "$work/second"
grep -qx 'mission demo map data\\scenarios\\demo\\demo state save\\work tileset default' "$work/second"
grep '^player 0 ' "$work/second" | grep -q ' stocks 500.000 50.000 600.000 20.000 800.000 300.000$'
# (player 0's 38 tube pieces and the 4 of player 1's run)
[ "$(grep -c '^tube player [01] template tubecenter pos .* building 4 ' "$work/second")" = 42 ]
grep -q '^entity 0xb0000003 player 11 template spawn pos ' "$work/second"
grep -q '^spawn east_wave player 1 pos -11888 -14016 ground ' "$work/second"
grep -q '^cargo 0x10000018 0x1000001a 0x10000019$' "$work/second"
grep -q '^ehq 0x00000001 first 1 per 5 ' "$work/second"

# The slot holds the tubes nets' files: player 0's graph (eaipaths0, and eaipthpl0 with the same
# built runs before an empty plan) and both players' planned buildings, and the items nets' files. A load and a second save
# gives the same entries, each graph's nodes and paths in reverse order (the loaders put every
# entry at the head of its list).
(cd "$work/game" && "$save" info 'save\save0001') > "$work/info"
grep -q '^eaipaths 0 path [0-9]* [0-9]* [0-9]* 3248,3217 3248,3218 3248,3219 3248,3220 3248,3221 3248,3222 3248,3223 3248,3224$' "$work/info"
# (the shipyard by the lake adds a pair of nodes at its centre and the path between them, as the
# headquarters has, the academy's tube run three nodes and three paths, and the run from the
# steel works to the heavy factory's site a node and two paths: 21 nodes and 19 paths)
[ "$(grep -c '^eaipaths 0 node ' "$work/info")" = 21 ]
[ "$(grep -c '^eaipaths 0 path ' "$work/info")" = 19 ]
[ "$(grep -c '^eaipthpl 0 path ' "$work/info")" = 19 ]
grep -q '^eaibldpl 1 BWindmill 0 -11840 -14080$' "$work/info"
# With EAI_IsActive (the demo's constants) the standing buildings join no plan: player 1 keeps only
# its file's windmill and player 0 has none to save.
[ "$(grep -c '^eaibldpl ' "$work/info")" = 1 ]
# The items nets' done items: the buildings and units each player owns.
grep -qx 'eaiitm 0 2 hq' "$work/info"
grep -qx 'eaiitm 0 3 nashorn' "$work/info"
grep -qx 'eaiitm 1 2 steelworks' "$work/info"
"$mission" check "$work/game" demo --from 'save\save0001' --save 'save\save0002' > /dev/null
(cd "$work/game" && "$save" info 'save\save0002') > "$work/info2"
# The entries without their indices, in any order.
entries() { grep '^eai' "$1" | sed -E 's/^(eai[a-z]+ [0-9]+ node) [0-9]+/\1/; s/^(eai[a-z]+ [0-9]+ path) [0-9]+ [0-9]+ [0-9]+/\1/' | sort; }
diff -u <(entries "$work/info") <(entries "$work/info2")
for file in eaipaths0 eaipaths1 eaipthpl0 eaipthpl1 eaibldpl1 eaiitm0 eaiitm1; do
  [ -f "$work/game/save/save0002/$file" ]
  [ "$(stat -c %s "$work/game/save/save0001/$file")" = "$(stat -c %s "$work/game/save/save0002/$file")" ]
done

# Player 0's economy over a minute: the mines add iron and aldinium, the steel works turns iron
# into steel (stocks printed as iron, aldinium, steel, HG steel, energy, water). The demo
# briefing plays first (a 3 s flight, waits of 2, 0.6 and 0.5 s: it stops in tick 65), and the
# economy stands still while it plays; the drones below fly by the game clock, which runs on.
"$mission" check "$work/game" demo --ticks 240 > "$work/economy"
grep -qx 'briefing stopped tick 65' "$work/economy"
grep '^player 0 ' "$work/economy" | sed 's/.* stocks //' | {
  read -r iron aldinium steel _
  awk -v a="$aldinium" -v s="$steel" -v i="$iron" 'BEGIN { exit !(a > 50.5 && s > 600.5 && i > 0) }'
}

# The waiting site is built by the four drones of player 0's headquarters. They leave home 6.0 s
# apart (0, 6, 12, 18 s), climb to 65 above the ground, fly across and sink to hover one above
# the other, 5 units apart from 10 above the footprint's 40: at 25 s all four are still on their
# way and the site waits; at 60 s three work at the site (construction, state 3) and the last
# one sinks to its place. The site is finished within 120 s, and by 200 s the drones are back at
# the headquarters' creator node, the "Creatorpos" of its door model 18 before its door (raised to
# the ground's height + their footprint's 12).
"$mission" check "$work/game" demo --ticks 250 > "$work/building"
grep -q '^entity 0x00000004 player 0 template heavyfactory pos .* building 0 connected [01] enet [01] energy 0 ap 0 transport 0x00000000$' "$work/building"
[ "$(grep -Ec '^entity 0x000000(3[4-7]) player 0 template creator pos -13440.000 ' "$work/building")" = 0 ]
"$mission" check "$work/game" demo --ticks 600 > "$work/building"
grep -q '^entity 0x00000004 player 0 template heavyfactory pos .* building 3 connected [01] enet [01] energy 0 ap 0 transport 0x00000000$' "$work/building"
grep -E '^entity 0x000000(3[4-7]) player 0 template creator pos -13440.000 ' "$work/building" | cut -d' ' -f9 | sort > "$work/heights"
printf '110.000\n115.000\n120.000\n' | diff -u - "$work/heights"
"$mission" check "$work/game" demo --ticks 1200 > "$work/built"
grep -q '^entity 0x00000004 player 0 template heavyfactory pos -13440.000 60.000 -13952.000 .* building 4 connected [01] enet [01] energy 0 ap 0 transport 0x00000000$' "$work/built"
"$mission" check "$work/game" demo --ticks 2000 > "$work/built"
[ "$(grep -Ec '^entity 0x000000(3[4-7]) player 0 template creator pos -13568.000 72.000 -14098.000 ' "$work/built")" = 4 ]

# The demo mission's events: the opening text at the start, the tank that Enter calls (counted
# by its creation, which also finds the two tanks in the north isle's square), the first goal on
# Space and the second at turn 2, which shows the won text (what a click on the won screen does)
# and wins the mission; the two ways to lose it (no tank left on the north isle, turn 6) stay
# unmet.
"$mission" check "$work/game" demo --start --hook enter --hook space --hook turn 2 > "$work/events"
grep '^action \|^event ' "$work/events" > "$work/trace"
cat > "$work/expected" <<'END'
action 0 12
action 1 5
action 2 10
action 3 17
action 3 25
action 4 12
action 4 17
event 0 "opening" flags 0x03
event 1 "reinforce" flags 0x03
event 2 "tank_arrived" flags 0x03
event 3 "north_held" flags 0x03
event 4 "second_turn" flags 0x03
event 5 "north_lost" flags 0x00
event 6 "too_late" flags 0x00
END
diff -u "$work/expected" "$work/trace"
grep -qx 'goal 1 "goal_hold" 1' "$work/events"
# Saved after Space, the flags and counts come back: turn 2 alone then ends the chain.
"$mission" check "$work/game" demo --start --hook enter --hook space --save 'save\save0002' > "$work/events"
grep -qx 'event 4 "second_turn" flags 0x00' "$work/events"
grep -qx $'\tevent_actcond_flags 0x04 0x00000001 0x00000000;' "$work/game/save/save0002/event_flags.def"
grep -qx $'\tevent_actcond_flags 0x02 0.000000;' "$work/game/save/save0002/event_counts.def"
"$mission" check "$work/game" demo --from 'save\save0002' --hook turn 2 > "$work/events"
grep '^action \|^event 4 ' "$work/events" > "$work/trace"
printf 'action 4 12\naction 4 17\nevent 4 "second_turn" flags 0x03\n' | diff -u - "$work/trace"

# --step: each tick moves the clocks by that many milliseconds (0: a frame that moves no clock).
for step in 0 250; do
  clock=$("$mission" check "$work/game" demo --from 'save\save0001' --ticks 4 --step $step | awk '$1 == "clock" { print $3 }')
  from=$("$mission" check "$work/game" demo --from 'save\save0001' | awk '$1 == "clock" { print $3 }')
  awk -v a="$from" -v b="$clock" -v s=$step 'BEGIN { d = b - a - 4 * s / 1000; exit !(d > -0.0015 && d < 0.0015) }' || exit 1
done
# A mission that does not exist, a slot with a 20-byte state.bin, bad arguments.
if "$mission" check "$work/game" nowhere > "$work/out" 2> "$work/err"; then exit 1; fi
grep -q '^kvz-mission: the mission could not be loaded$' "$work/err"
head -c 20 /dev/zero > "$work/game/save/save0001/state.bin"
if "$mission" check "$work/game" demo --from 'save\save0001' > "$work/out" 2> "$work/err"; then exit 1; fi
grep -q '^kvz-mission: slot save\\save0001 was refused$' "$work/err"
set +e
"$mission" check "$work/game" > /dev/null 2>&1
[ $? = 2 ] || exit 1
"$mission" check "$work/game" demo --ticks many > /dev/null 2>&1
[ $? = 2 ] || exit 1
for step in -1 60001 fast; do
  "$mission" check "$work/game" demo --ticks 1 --step $step > /dev/null 2>&1
  [ $? = 2 ] || exit 1
done
echo ok
