#!/usr/bin/env bash
# Play: building, research and production through the interface, as a player does them.
# 1. The academy opened by a click on it, the research tab chosen and its research (the sniper
#    rifle) started by a click: the academy's queue holds it and its time runs, and when its time
#    is over the queue is empty (done, not dropped: it ran its whole research time first).
# 2. Once the heavy factory's site, on which the headquarters' drones work from the start, is
#    finished: the headquarters' panel opened by a click on its bottom-bar button, a building
#    ordered from its build menu and placed by a click on open ground of the plateau: the
#    construction site stands in the report as a new building of the player's, and the drones
#    the factory let go build it. (Placed earlier, the drones shared between the two sites could
#    finish it before the save below on a slow machine, whose frames take more game time.)
# 3. The factory opened by a click on it and its first unit (a Ranger) ordered by a click: the
#    unit is made from the materials the tubes bring and stands on the map beside the factory,
#    the factory's queue empty again.
# While the factory produces, the academy researches and the steel works' site is built, a quick
# save (F6) holds that game, as kvz-mission reads the slot back, and its load (F7) gives it back.
PLAY_NAME=build_produce
PLAY_BUDGET=480
source "$(dirname "$0")/play_lib.sh"
ACADEMY=0x0000000d
FACTORY=0x00000004

# What the test checks is that the queues run their whole times and end, not how long the demo's
# times are: in this copy the drones fly four times as fast, the factory's site takes 40 s of
# construction (not 120) and the research 45 s (not 120). The research still outlasts the
# factory's site, the steel works' order and the save, and the steel works' site, of the
# template's time, is still being built when the game is saved.
RESEARCH=45

play_make_demo
play_fast_drones 24
play_factory_site_time 40
play_sniper_research_time $RESEARCH
play_run < <(
  play_to_mission
  # The headquarters' button is the bar's second from the left; its build menu's first column
  # holds the steel works in its second row (65, 318); the ground 100 units east-south-east of
  # the headquarters is free. The academy's panel: its research tab is the third at the top
  # (172, 222), its first item the grid's first cell (65, 265); so is the factory's first unit.
  # The view five wheel notches out, which shows the academy, the factory and the steel works'
  # ground, is kept on F9 (Ctrl+F9) and taken back (F9) for the factory, once the key of an empty
  # group (2) has left nothing selected and put the academy's panel away.
  cat <<'SCRIPT'
dump before.txt
move 320 240
wheel 5
untilstate 30000 camera
keydown 29
key 67
keyup 29
clickon 0 0x0000000d
untilstate 30000 camera
wait 10
click 0 172 222
wait 10
click 0 65 265
wait 10
shot
dump research.txt
key 2
wait 5
untilstate 200000 built 0x00000004
click 0 66 465
wait 10
shot
click 0 65 318
wait 10
pointat -13490 -14150
wait 10
shot
clickat 0 -13490 -14150
wait 10
shot
dump site.txt
key 67
untilstate 30000 camera
clickon 0 0x00000004
untilstate 30000 camera
wait 10
click 0 65 265
wait 10
shot
dump ordered.txt
SCRIPT
  # A save and its load while the factory produces, the academy researches and the steel works'
  # site is being built.
  play_quick_save production
  cat <<'SCRIPT'
until 120000 CreateUnit: ranger
untilstate 30000 done 0x00000004
dump produced.txt
untilstate 200000 done 0x0000000d
dump researched.txt
shot
quit
SCRIPT
)

before=$(play_dump before.txt)
site=$(play_dump site.txt)
research=$(play_dump research.txt)
ordered=$(play_dump ordered.txt)
produced=$(play_dump produced.txt)
researched=$(play_dump researched.txt)

# 2. The new site.
new=$(awk 'FNR == NR && $1 == "entity" { seen[$2] = 1; next }
           $1 == "entity" && $4 == 0 && !($2 in seen) && /building/ { print $2, $6 }' "$before" "$site")
[ "$(echo "$new" | grep -c .)" = 1 ] || play_fail "no one new building of the player's: '$new'"
read -r id template <<< "$new"
[ "$template" = steelworks ] || play_fail "the new building $id is a $template, not the steel works ordered"
[ "$(entity_field "$site" "$id" building)" -lt 4 ] || play_fail "the steel works $id stands finished at once"

# 1. The research: queued, running, then done after its whole time.
queue_seconds() { awk -v id="$2" '$1 == "queue" && $2 == id && $3 == "sniperrifle" { print $NF }' "$1"; }
started=$(queue_seconds "$research" $ACADEMY)
[ -n "$started" ] || play_fail "the click started no research: $(grep "^queue $ACADEMY" "$research")"
last=$(queue_seconds "$produced" $ACADEMY)
[ -z "$last" ] || awk -v a="$started" -v b="$last" 'BEGIN { exit !(b > a) }' || play_fail "the research time did not run: $started -> $last"
[ -z "$(grep "^queue $ACADEMY " "$researched")" ] || play_fail "the research is not done: $(grep "^queue $ACADEMY " "$researched")"
# Done after its whole research time of the game's clock, counted from its start.
t0=$(clock_field "$research" game)
t1=$(clock_field "$researched" game)
awk -v a="$t0" -v b="$t1" -v s="$started" -v r=$RESEARCH 'BEGIN { exit !(b - a + s >= r - 1) }' ||
  play_fail "the research ended after $(awk -v a="$t0" -v b="$t1" -v s="$started" 'BEGIN { print b - a + s }') s, not its $RESEARCH s"

# 3. The factory: finished, the order queued, the unit made and on the map beside it.
[ "$(entity_field "$ordered" $FACTORY building)" = 4 ] || play_fail "the heavy factory is not finished"
grep -q "^queue $FACTORY ranger 1 " "$ordered" || play_fail "the click ordered no Ranger: $(grep "^queue $FACTORY" "$ordered")"
[ -z "$(grep "^queue $FACTORY " "$produced")" ] || play_fail "the factory's queue is not empty: $(grep "^queue $FACTORY " "$produced")"
made=$(awk 'FNR == NR && $1 == "entity" { seen[$2] = 1; next }
            $1 == "entity" && $4 == 0 && !($2 in seen) && $6 == "ranger" { print $2 }' "$ordered" "$produced")
[ "$(echo "$made" | grep -c .)" = 1 ] || play_fail "not one new Ranger on the map: '$made'"
read -r fx fz <<< "$(entity_xz "$produced" $FACTORY)"
read -r ux uz <<< "$(entity_xz "$produced" "$made")"
awk -v a="$fx" -v b="$fz" -v c="$ux" -v d="$uz" 'BEGIN { exit !((a - c) ^ 2 + (b - d) ^ 2 < 100 ^ 2) }' ||
  play_fail "the Ranger $made stands at ($ux, $uz), not beside the factory at ($fx, $fz)"
# The quick save during the production, the research and the construction holds that game, and
# its load gives it back.
play_slot_report quicksave
play_saved_exactly "$(play_dump production_saved.txt)" quicksave
play_loaded_exactly "$(play_dump production_saved.txt)" "$(play_dump production_loaded.txt)" quicksave
for line in "queue $FACTORY ranger 1 " "queue $ACADEMY sniperrifle 1 " "construction $id "; do
  grep -q "^$line" "$(play_dump production_saved.txt)" || play_fail "no \"$line\" in the game saved during the production"
done

# Every text the panels asked for is in the text database.
if grep -q 'Missing key' "$PLAY_GAME/logs/text.log"; then
  grep 'Missing key' "$PLAY_GAME/logs/text.log" | sort | uniq -c | sort -rn | head -n 20 >&2
  play_fail "texts are missing"
fi
echo "  built: site $id; researched: the sniper rifle in $started.. s; produced: Ranger $made at ($ux, $uz)"
play_done
