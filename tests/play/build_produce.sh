#!/usr/bin/env bash
# Play: the headquarters' panel opened by a click on its bottom-bar button, a building ordered from
# its build menu and placed by a click on open ground of the plateau: the construction site stands
# in the report as a new building of the player's.
PLAY_NAME=build_produce
PLAY_BUDGET=150
source "$(dirname "$0")/play_lib.sh"

play_make_demo
play_run < <(
  play_to_mission
  # The headquarters' button is the bar's second from the left; its build menu's first column
  # holds the steel works in its second row (65, 318); the ground east of the headquarters is
  # free at (470, 330).
  cat <<'SCRIPT'
dump before.txt
click 0 66 465
wait 10
sleep 1000
shot
click 0 65 318
wait 10
move 470 330
wait 10
shot
click 0 470 330
wait 10
sleep 2000
shot
dump after.txt
quit
SCRIPT
)

before=$(play_dump before.txt)
after=$(play_dump after.txt)
site=$(awk 'FNR == NR && $1 == "entity" { seen[$2] = 1; next }
            $1 == "entity" && $4 == 0 && !($2 in seen) && /building/ { print $2, $6 }' "$before" "$after")
[ "$(echo "$site" | grep -c .)" = 1 ] || play_fail "no one new building of the player's: '$site'"
read -r id template <<< "$site"
[ "$template" = steelworks ] || play_fail "the new building $id is a $template, not the steel works ordered"
[ "$(entity_field "$after" "$id" building)" -lt 4 ] || play_fail "the steel works $id stands finished at once"
play_done
