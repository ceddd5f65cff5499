#!/usr/bin/env bash
# Play: the menu over a running mission keeps it paused, whatever page of it is open. Esc in the
# mission opens the menu; its "Save game", "Load game" and "Options" pages (and the sound page
# of the options) each open over it, and Esc on each, with the pointer away from the page, goes
# back one page: to the options page, then to the menu, which stays over the mission. While any
# of them is open the game clock stands (the dumps' clock line, a second's frames apart).
# Only Esc on the menu itself leaves it, and the mission's clock runs on from where it stood.
# A shot of each page and of the menu it went back to: each page's frame is drawn while it is
# open and gone after Esc.
PLAY_NAME=menu_pause
PLAY_BUDGET=240
source "$(dirname "$0")/play_lib.sh"

# The two `wait 60` let a second's frames (at the display's rate) go by while a page or the menu
# is open: a running clock would move on by about a second, and it must stand; after the menu is
# left the test waits for the clock itself to run on.
# At 640 x 480 the options link of the main page lies at (37..224, 239..267) and the sound link
# of the options page at (226..414, 253..281). The pointer waits at (600, 60), beside every page.
play_make_demo
play_run < <(
  play_to_mission
  cat <<'SCRIPT'
key 1
wait 5
dump menu.txt
shot
click 0 130 219
wait 5
move 600 60
wait 5
dump save_page.txt
# A second's frames with the page open: the game's clock must stand through them.
wait 60
wait 5
dump save_page_later.txt
shot
key 1
wait 5
dump back_from_save.txt
shot
# A second's frames again, with the menu itself open over the mission.
wait 60
wait 5
dump menu_later.txt
click 0 130 186
wait 5
move 600 60
wait 5
dump load_page.txt
shot
key 1
wait 5
click 0 130 250
wait 5
click 0 300 265
wait 5
move 600 60
wait 5
dump sound_page.txt
shot
key 1
wait 5
dump options_page.txt
shot
key 1
wait 5
dump back_from_options.txt
shot
key 1
wait 5
# A second of the game's clock after the menu is left: a clock the menu left stopped never gets
# there, and the wait runs out.
untilstate 30000 clock 1
wait 5
dump resumed.txt
shot
quit
SCRIPT
)

menu=$(play_dump menu.txt)
stood=$(clock_field "$menu" game)
[ -n "$stood" ] || play_fail "the menu's report has no clock line"
# Every page and every return to the menu finds the clock where the menu stopped it.
for report in save_page save_page_later back_from_save menu_later load_page sound_page options_page \
  back_from_options; do
  clock=$(clock_field "$(play_dump "$report.txt")" game)
  differs "$clock" "$stood" 0.0005 && play_fail "the mission's clock ran under the menu: $clock in $report, $stood when the menu opened"
done
# Leaving the menu lets the mission go on: its clock has moved on from where the menu stopped it.
resumed=$(clock_field "$(play_dump resumed.txt)" game)
awk -v a="$resumed" -v b="$stood" 'BEGIN { exit !(a - b > 0.3) }' ||
  play_fail "the mission did not go on after the menu was left: $resumed, stood at $stood"
# What reaches the screen: each page is drawn while it is open (its frame's light border, colour
# 160 180 192 at x 494..506, right of its rows and of the menu's links), and after Esc on the
# save page and on the options page the menu shows without any page over it (the menu's scene
# moves behind it, so only the border's colour is counted).
border() { shot_colour_count "$(play_shot "$1")" 160 180 192 494 212 506 470; }
for step in 5 7 8 9; do
  [ "$(border $step)" -gt 1200 ] || play_fail "shot $step shows no page over the menu ($(border $step) pixels of its border)"
done
for step in 6 10; do
  [ "$(border $step)" -lt 100 ] || play_fail "shot $step, after Esc on a page, still shows a page ($(border $step) pixels of its border)"
done
play_done
