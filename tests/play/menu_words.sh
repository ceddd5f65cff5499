#!/usr/bin/env bash
# Play: the main menu tells the player why when he asks for what it cannot do. "Save game" with no
# mission running opens no page and shows, in front of the menu, that there is no game to save;
# "Load game" on a slot that holds no game loads nothing and shows that the slot holds none. Each
# notice is the dark green box with its green words in the middle of the screen (counted in the
# shots, none before it), and log.log has its words.
PLAY_NAME=menu_words
PLAY_BUDGET=120
source "$(dirname "$0")/play_lib.sh"

# The notice box's fill (0x004000) and ink (0x00ff00) in the middle of the screen.
notice_fill() { shot_colour_count "$1" 0 64 0 120 160 520 320; }
notice_ink() { shot_colour_count "$1" 0 255 0 120 160 520 320; }

play_make_demo
# Shots: 0 the main menu, 1 after "Save game", 2 the load page with an empty slot chosen, 3 after
# its "Load". The notice keeps the pointer until its close corner is clicked: the load is asked
# in a second run.
play_run <<'SCRIPT'
wait 10
move 600 60
wait 3
shot
click 0 130 220
wait 5
shot
quit
SCRIPT
grep -qF 'Menu: No game to save' "$PLAY_GAME/logs/log.log" || play_fail "log.log lacks the words of \"Save game\""
play_run <<'SCRIPT'
wait 10
click 0 130 186
wait 5
# The sixth slot (save0004): a slot the demo's fresh folder leaves empty. The page's slots lie
# 14 pixels apart from y 221, its "Load game" at (318, 406).
click 0 318 291
wait 3
move 600 60
wait 3
shot
click 0 318 406
wait 5
shot
quit
SCRIPT

menu=$(printf '%s/play_%s_1_00.tga' "$PLAY_OUTPUT" "$PLAY_NAME")
saved=$(printf '%s/play_%s_1_01.tga' "$PLAY_OUTPUT" "$PLAY_NAME")
chosen=$(printf '%s/play_%s_2_00.tga' "$PLAY_OUTPUT" "$PLAY_NAME")
loaded=$(printf '%s/play_%s_2_01.tga' "$PLAY_OUTPUT" "$PLAY_NAME")
for shot in "$menu" "$saved" "$chosen" "$loaded"; do [ -f "$shot" ] || play_fail "no shot $shot"; done
echo "notice fill/ink pixels: menu $(notice_fill "$menu")/$(notice_ink "$menu"), after Save game" \
  "$(notice_fill "$saved")/$(notice_ink "$saved"), load page $(notice_fill "$chosen")/$(notice_ink "$chosen")," \
  "after Load $(notice_fill "$loaded")/$(notice_ink "$loaded")"
[ "$(notice_fill "$menu")" -eq 0 ] || play_fail "the main menu shows a notice's fill before anything was asked"
[ "$(notice_fill "$chosen")" -eq 0 ] || play_fail "the load page shows a notice's fill before its Load"
[ "$(notice_fill "$saved")" -ge 2000 ] && [ "$(notice_ink "$saved")" -ge 100 ] ||
  play_fail "\"Save game\" with no mission showed no notice"
[ "$(notice_fill "$loaded")" -ge 2000 ] && [ "$(notice_ink "$loaded")" -ge 100 ] ||
  play_fail "\"Load\" on an empty slot showed no notice"
log=$(play_log)
grep -qF 'Menu: This slot holds no saved game' <<< "$log" || play_fail "log.log lacks the empty slot's words"
! grep -qF 'LoadGame: ' <<< "$log" || play_fail "the empty slot was handed to the load"
play_done
