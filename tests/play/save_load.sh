#!/usr/bin/env bash
# Play: saving and loading as a player does, in every state a game passes through, in one run:
#   start     at the mission's start (its heavy factory's site waiting for drones, the computer
#             player's ferry with two tanks aboard): a save from the menu over the mission into
#             slot save0001 and its load from the menu; then a quick save (F6) and its load (F7);
#   research  during a research of the academy (started by clicks on the academy's panel) and
#             the heavy factory's construction, its drones at work on the site (its progress
#             above 0; in this test's copy the drones fly four times as fast: the first reaches
#             the site at about 15 s of the game's clock, and they build it for some 40 s): the
#             save 20 s after the research's start, about half a minute into the game, slot
#             save0002;
#   fight     after a move and a fight in which tank 3 destroys the only tank of a second computer
#             player (player 2, which the test's copy of the demo adds to the computer's alliance
#             with one tank on the north isle): the computer player is wiped out: slot save0003;
#   turn      after the player's turn ended and the computer players' turn came back: slot
#             save0004.
# Each save holds the game as it was: the slot, read back by kvz-mission with the game's own load
# code and without playing a tick, reports every line of the report the game wrote in the frame
# the save was taken in, the clock and every position exactly. Each load gives that game back:
# the report written after the load's first frame is, line for line, the slot's game after that
# same frame as kvz-mission plays it (the game's load code, one tick of that frame's step), and
# that comparison refuses a load's report altered as a faulty load would have it (a site's state
# a step on; the clock half a second ahead with the headquarters moved). The wiped-out player
# stays wiped out after its load.
# The log keeps the whole session across the loads.
# Called as: save_load.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=save_load
PLAY_BUDGET=480
source "$(dirname "$0")/play_lib.sh"
ENEMY=0x20000080

# The menu's links at 640 x 480 and the save and load pages' slot list (quick save at y 221,
# the autosave at 235, save0001 at 249, each next slot 14 lower) and their button.
menu_save() {
  cat <<SCRIPT
key 1
wait 5
move 300 300
wait 2
dump $1_saved.txt
click 0 130 219
wait 5
click 0 318 $((249 + 14 * ($2 - 1)))
wait 3
click 0 318 406
wait 5
dump $1_menu.txt
click 0 318 444
wait 5
click 0 130 186
wait 5
click 0 318 $((249 + 14 * ($2 - 1)))
wait 3
click 0 318 406
dump $1_loaded.txt
wait 5
untilstate 30000 camera
SCRIPT
}

play_make_demo
play_quick_computer
play_fast_drones 24
# The states saved are the mission's start, a research with a site under construction, the fight
# on the north isle and a new turn: the computer's fight against the player's tanks on the east
# isle in its turn is left out.
play_no_east_tanks
# Player 2: a computer player of the computer's alliance, with one weakened tank 58 units north of
# tank 3, looking away from it, on the north isle.
play_add_computer_player 2
isle=$(play_isle_folder 0) || exit 1
printf 'object2 "nashorn" %s {\n\tposition -13664 60 -14150;\n\tdirection 2;\n\thealh 20;\n}\n' $ENEMY > "$isle/player2"
# The fight is one shot, and a shot's inaccuracy is rolled from the game's random sequence, which
# the idle animations' timers (set by the frame rate) draw from too: in this test's copy the tanks
# hit where they aim, so that the shot cannot land beside the tank on a slow run.
play_loose_sed 'data\units\nashorn\def' 's/^\tattack_inaccuracy .*;$/\tattack_inaccuracy 0.000000 0.000000;/' \
  '^.attack_inaccuracy 0.000000 0.000000;$' "make the tanks exact"

play_run < <(
  play_to_mission
  menu_save start 1
  play_quick_save start_quick
  cat <<'SCRIPT'
move 320 240
wheel 5
untilstate 30000 camera
clickon 0 0x0000000d
untilstate 30000 camera
wait 10
click 0 172 222
wait 10
click 0 65 265
wait 10
untilstate 90000 clock 20
SCRIPT
  menu_save research 2
  cat <<'SCRIPT'
key 2
wait 5
move 320 240
wheel 3
untilstate 30000 camera
clickon 0 0x00000003
untilstate 30000 camera
clickon 0 0x20000080
until 30000 CreateUnit: expl_small
untilstate 30000 rest 0x00000003
untilstate 30000 rest 0x20000080
SCRIPT
  menu_save fight 3
  play_end_turn
  echo "untilstate 30000 camera"
  menu_save turn 4
  echo "quit"
)

# The game's log of the run, before kvz-mission (which opens its own logs in the folder) reads
# the slots.
cp "$PLAY_GAME/logs/log.log" "$PLAY_DIR/game_log.txt"

for state in start research fight; do
  saved=$(play_dump ${state}_saved.txt)
  # Under the menu the mission stands: the save changed nothing, not even the clock.
  diff "$saved" "$(play_dump ${state}_menu.txt)" > /dev/null || play_fail "the mission went on under the menu while it saved ($state)"
done
play_slot_report save0001
play_slot_report save0002
play_slot_report save0003
play_slot_report save0004
play_slot_report quicksave
play_find_load_sites "$PLAY_DIR/game_log.txt" "$PLAY_DIR"/slot_*.log "$PLAY_DIR"/slot_*.txt "$PLAY_GAME"/*_loaded.txt
play_saved_exactly "$(play_dump start_saved.txt)" save0001
play_saved_exactly "$(play_dump research_saved.txt)" save0002
play_saved_exactly "$(play_dump fight_saved.txt)" save0003
play_saved_exactly "$(play_dump turn_saved.txt)" save0004
play_saved_exactly "$(play_dump start_quick_saved.txt)" quicksave
for pair in start:save0001 start_quick:quicksave research:save0002 fight:save0003 turn:save0004; do
  state=${pair%:*}
  play_loaded_exactly "$(play_dump ${state}_saved.txt)" "$(play_dump ${state}_loaded.txt)" "${pair#*:}"
done
play_loaded_refuses_faults "$(play_dump start_saved.txt)" "$(play_dump start_loaded.txt)" save0001

# What each state holds: the ferry's cargo; the research under way and the factory's site being
# built; player 2 wiped out by the fight, and not back after its load; the computer's turn over.
grep -q '^cargo 0x10000018 0x1000001a 0x10000019$' "$(play_dump start_saved.txt)" || play_fail "no tanks aboard the ferry"
research=$(play_dump research_saved.txt)
grep -q '^queue 0x0000000d sniperrifle 1 made ' "$research" || play_fail "no research under way when it was saved"
awk '$1 == "construction" && $2 == "0x00000004" && $4 > 0 && $8 > 0 { found = 1 } END { exit !found }' "$research" ||
  play_fail "the factory's site is not being built by its drones when it was saved: $(grep '^construction 0x00000004 ' "$research")"
[ "$(entity_count "$(play_dump start_saved.txt)" 2)" = 1 ] || play_fail "player 2 has not its one tank at the start"
for dump in fight_saved fight_loaded turn_saved turn_loaded; do
  [ "$(entity_count "$(play_dump $dump.txt)" 2)" = 0 ] || play_fail "player 2 is not wiped out in $dump"
done
[ "$(clock_field "$(play_dump turn_saved.txt)" turn)" = 2 ] || play_fail "the turn did not come back before the last save"
for slot in save0001 save0002 save0003 save0004; do
  grep -q '^Demo (' "$PLAY_GAME/save/$slot/name" || play_fail "slot $slot has no name: $(cat "$PLAY_GAME/save/$slot/name")"
done
# The session's log goes on across the loads: it was opened once, and still holds what the run
# wrote before the first load.
[ "$(grep -c '^\[Open\]' "$PLAY_DIR/game_log.txt")" = 1 ] || play_fail "log.log was opened again by a load"
grep -q '^script: click 0 130 155$' "$PLAY_DIR/game_log.txt" || play_fail "log.log lost what came before the loads"
play_done
