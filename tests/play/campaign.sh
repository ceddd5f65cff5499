#!/usr/bin/env bash
# Play: the demo campaign from the main menu to its end, as a player plays it, and its lost end.
# 1. The first mission won through its goals: Enter calls a tank to the north isle, Space (with
#    the tanks there) reports the isle held, and the turns are ended until the mission is won
#    (today when the computer's alliance starts its second turn); the won screen shows, and a click
#    on it starts the second mission, whose briefing is skipped. The second mission won through
#    its goals: a tank selected by a click on it, then the turns ended until the mission is won,
#    which happens in its turn 3 (the turn of its goal "until turn 3"). Its won screen shows, and a
#    click on it ends the campaign: the main menu comes back without "Resume" (no mission behind
#    it) and no mission is loaded.
# 2. The second mission lost: its start, kept by the autosave of its first frame, loaded from the
#    main menu's "Load game"; the player's three tanks on the isle destroy themselves (Ctrl+K with
#    the pointer on each), and with no tank left on the isle the mission is lost at once: the lost
#    screen shows, and a click on it brings back the main menu without "Resume". (The first
#    mission's lost end, by the enemy's fire, is lose.sh.)
# 3. The second goal as it is worded: from the same autosave, a tank chosen by a quick click (the
#    pointer's move, press and release before a frame has looked there; the first goal),
#    turns 1 and 2 ended, and in turn 3 two of the three tanks destroy themselves (Ctrl+K with the
#    pointer on each); at the end of turn 3 one tank holds the isle, and the mission is lost, not
#    won: its second goal stays open and the text box says why.
# The won and lost screens are left in test-output as pictures (play_campaign_1_04, _05,
# play_campaign_2_01, play_campaign_3_01), and the main menu after each end (play_campaign_1_06,
# _2_02).
# Called as: campaign.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=campaign
PLAY_BUDGET=900
source "$(dirname "$0")/play_lib.sh"

# The turns ended one after the other, at most four, each waited for until the turn is the
# player's again or the mission has ended (a key to end a turn does nothing then).
end_turns_until_won() {
  for _ in 1 2 3 4; do
    printf 'key 14\nwait 5\nuntilstate 150000 myturn\n'
  done
  echo "until 1000 EndMission: the mission is won"
}

# The won or lost screen's picture once its tint is complete (4 s of the game clock).
end_screen() {
  printf 'untilstate 30000 clock 4.5\nshot\n'
}

play_make_demo
play_quick_computer
# The campaign's goals and ends do not look at the player's tanks on the east isle of the first
# mission: they are left out, with the computer's fight against them.
play_no_east_tanks
play_run < <(
  play_to_mission
  cat <<'SCRIPT'
dump m1_start.txt
key 28
until 30000 CreateUnit: nashorn
untilstate 30000 rest 0x00000002
key 57
wait 10
dump m1_held.txt
SCRIPT
  end_turns_until_won
  end_screen
  cat <<'SCRIPT'
dump m1_won.txt
click 0 320 240
until 120000 BriefingPlayer: started
key 1
until 60000 BriefingPlayer: stopped
untilstate 30000 camera
dump m2_start.txt
move 320 240
wheel 3
untilstate 30000 camera
clickon 0 0x00000002
wait 10
SCRIPT
  end_turns_until_won
  end_screen
  cat <<'SCRIPT'
dump m2_won.txt
click 0 320 240
until 30000 Grid::~Grid
wait 10
shot
dump menu.txt
quit
SCRIPT
)

start=$(play_dump m1_start.txt)
held=$(play_dump m1_held.txt)
won1=$(play_dump m1_won.txt)
start2=$(play_dump m2_start.txt)
won2=$(play_dump m2_won.txt)
menu=$(play_dump menu.txt)
log=$(play_log)
grep -q '^Loaded: Scenario: Demo, Mission: demo$' <<< "$log" || play_fail "the campaign's first mission did not start"
head -1 "$start" | grep -q '^mission demo ' || play_fail "not the first mission: $(head -1 "$start")"
grep -q '^goal 0 "[^"]*" 1$' "$held" || play_fail "Space with the tanks on the isle reached no goal: $(grep '^goal' "$held")"
grep -q '^goal 1 "[^"]*" 0$' "$held" || play_fail "the second goal was reached before its turn"
[ "$(grep -c '^goal [0-9]* "[^"]*" 1$' "$won1")" = "$(grep -c '^goal ' "$won1")" ] ||
  play_fail "the first mission was won without its goals: $(grep '^goal' "$won1")"
head -1 "$start2" | grep -q '^mission demo2 ' || play_fail "the second mission did not follow: $(head -1 "$start2")"
grep -q '^Loaded: Scenario: Demo, Mission: demo2$' <<< "$log" || play_fail "the second mission is not the campaign's"
[ "$(grep -c '^goal [0-9]* "[^"]*" 1$' "$won2")" = "$(grep -c '^goal ' "$won2")" ] ||
  play_fail "the second mission was won without its goals: $(grep '^goal' "$won2")"
[ "$(clock_field "$won2" turn)" = 3 ] || play_fail "the second mission ended in its turn $(clock_field "$won2" turn), not 3"
grep -q '^mission  map  state' "$menu" || play_fail "a mission is still loaded after the campaign: $(grep '^mission' "$menu")"
# The won screens: their dark green box with the light green words at a quarter of the height.
for shot in 4 5; do
  box=$(shot_colour_count "$(play_shot $shot)" 4 64 0 150 90 490 170)
  words=$(shot_colour_count "$(play_shot $shot)" 68 248 68 150 90 490 170)
  [ "$box" -gt 1500 ] && [ "$words" -gt 100 ] || play_fail "shot $shot is no won screen: $box pixels of its box, $words of its words"
done
main_menu_without_resume() {
  local links resume
  links=$(shot_colour_count "$1" 248 220 128 37 140 224 170)
  resume=$(shot_colour_count "$1" 248 220 128 37 337 224 366)
  [ "$links" -gt 30 ] && [ "$resume" = 0 ] ||
    play_fail "$(basename "$1") is no main menu without \"Resume\": $links pixels of \"Campaign\", $resume of \"Resume\""
}
main_menu_without_resume "$(play_shot 6)"

# 2. The second mission's lost end, from the autosave of its first frame.
[ -s "$PLAY_GAME/save/autosave1/generic_data" ] || play_fail "no autosave of the second mission"
grep -q '^demo2$' "$PLAY_GAME/save/autosave1/generic_data" || play_fail "the autosave is not the second mission's"
# The player's tanks on the isle when the second mission starts (the two of the first mission's
# start and the one called there; the isle's square of the mission's events).
tanks=$(awk '$1 == "entity" && $4 == 0 && $6 == "nashorn" {
  for (i = 7; i < NF; ++i) if ($i == "pos") { x = $(i + 1); z = $(i + 3) }
  if (x >= -14336 && x <= -13313 && z >= -14336 && z <= -13825) print $2 }' "$start2")
[ "$(echo "$tanks" | grep -c .)" = 3 ] || play_fail "not three tanks on the isle at the second mission's start: $tanks"
# The script lines that load the autosave from the main menu's "Load game", with a dump NAME
# after the load, and take the camera out over the tanks.
load_autosave() {
  cat <<SCRIPT
wait 10
shot
click 0 130 186
wait 10
click 0 318 235
wait 3
click 0 318 406
until 60000 LoadMission: end
untilstate 30000 camera
dump $1
move 320 240
wheel 3
untilstate 30000 camera
SCRIPT
}
# The script lines of a tank's self-destruction: Ctrl+K with the pointer on it, until it is gone.
destroy_tank() {
  printf 'point %s 0 4\nwait 3\nkeydown 29\nkey 37\nkeyup 29\n' "$1"
  [ -z "${2:-}" ] || printf 'untilstate 30000 rest %s\n' "$1"
}
play_run < <(
  load_autosave m2_loaded.txt
  # Each tank gone before the next (the last one's end ends the mission).
  last=$(echo "$tanks" | tail -n 1)
  for tank in $tanks; do
    if [ "$tank" = "$last" ]; then destroy_tank "$tank"; else destroy_tank "$tank" wait; fi
  done
  cat <<'SCRIPT'
until 30000 EndMission: the mission is lost
SCRIPT
  end_screen
  cat <<'SCRIPT'
dump m2_lost.txt
click 0 320 240
until 30000 Grid::~Grid
wait 10
shot
dump menu2.txt
quit
SCRIPT
)

loaded=$(play_dump m2_loaded.txt)
lost=$(play_dump m2_lost.txt)
head -1 "$loaded" | grep -q '^mission demo2 ' || play_fail "the autosave loaded no second mission: $(head -1 "$loaded")"
for tank in $tanks; do
  [ -n "$(entity_xz "$loaded" "$tank")" ] || play_fail "tank $tank is not in the loaded second mission"
  [ -z "$(entity_xz "$lost" "$tank")" ] || play_fail "tank $tank is still there when the mission is lost"
done
box=$(shot_colour_count "$(play_shot 1)" 64 4 0 150 90 490 170)
words=$(shot_colour_count "$(play_shot 1)" 248 68 64 150 90 490 170)
[ "$box" -gt 1500 ] && [ "$words" -gt 100 ] || play_fail "no lost screen: $box pixels of its box, $words of its words"
grep -q '^mission  map  state' "$(play_dump menu2.txt)" || play_fail "a mission is still loaded after the lost screen"
main_menu_without_resume "$(play_shot 2)"

# 3. Two tanks lost in turn 3: the goal "Keep two tanks on the north isle to the end of your turn
# 3" is not met, and the mission is lost when that turn ends.
first=$(echo "$tanks" | sed -n 1p)
second=$(echo "$tanks" | sed -n 2p)
kept=$(echo "$tanks" | sed -n 3p)
play_run < <(
  load_autosave m3_loaded.txt
  # The tank chosen by a quick click (its move, press and release before a frame looked there).
  printf 'quickclickon 0 %s\nwait 10\ndump m3_selected.txt\n' "$kept"
  for _ in 1 2; do printf 'key 14\nwait 5\nuntilstate 150000 myturn\n'; done
  echo "dump m3_turn3.txt"
  destroy_tank "$first" wait
  destroy_tank "$second" wait
  cat <<'SCRIPT'
wait 5
dump m3_short.txt
key 14
until 150000 EndMission: the mission is lost
SCRIPT
  end_screen
  cat <<'SCRIPT'
dump m3_lost.txt
quit
SCRIPT
)
selected3=$(play_dump m3_selected.txt)
turn3=$(play_dump m3_turn3.txt)
short=$(play_dump m3_short.txt)
lost3=$(play_dump m3_lost.txt)
grep -q '^goal 0 "[^"]*" 1$' "$selected3" || play_fail "the click on tank $kept reached no first goal: $(grep '^goal' "$selected3")"
[ "$(clock_field "$turn3" turn)" = 3 ] || play_fail "the tanks were destroyed in turn $(clock_field "$turn3" turn), not 3"
[ "$(clock_field "$short" turn)" = 3 ] || play_fail "the turn ended before the tanks were gone"
for tank in $first $second; do
  [ -z "$(entity_xz "$short" "$tank")" ] || play_fail "tank $tank is still there after its Ctrl+K"
done
[ -n "$(entity_xz "$lost3" "$kept")" ] || play_fail "tank $kept, which held the isle, is gone"
grep -q 'EndMission: the mission is won' "$PLAY_GAME/logs/log.log" && play_fail "the mission was won with one tank on the isle"
grep -q '^goal 1 "[^"]*" 0$' "$lost3" || play_fail "the second goal was reached with one tank: $(grep '^goal' "$lost3")"
[ "$(clock_field "$lost3" turn)" = 3 ] || play_fail "the mission was lost in turn $(clock_field "$lost3" turn), not at the end of turn 3"
box=$(shot_colour_count "$(play_shot 1)" 64 4 0 150 90 490 170)
words=$(shot_colour_count "$(play_shot 1)" 248 68 64 150 90 490 170)
[ "$box" -gt 1500 ] && [ "$words" -gt 100 ] || play_fail "no lost screen after turn 3: $box pixels of its box, $words of its words"
play_done
