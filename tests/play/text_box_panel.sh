#!/usr/bin/env bash
# Play: the mission's text box and a building's panel side by side, as they reach the screen. The
# demo mission opens with its three-line text box at the top left; the academy's panel, opened by
# a click on the academy, and the headquarters' panel with its build menu, opened by its
# bottom-bar button, start under the box's bottom edge: the panel's info band lay under the box's
# last lines.
PLAY_NAME=text_box_panel
PLAY_BUDGET=150
source "$(dirname "$0")/play_lib.sh"
ACADEMY=0x0000000d

play_make_demo
play_run < <(
  play_to_mission
  # 4 the academy's panel, 5 the headquarters' panel and build menu.
  cat <<SCRIPT
move 320 240
wheel 5
untilstate 30000 camera
clickon 0 $ACADEMY
untilstate 30000 camera
wait 10
shot
dump academy.txt
click 0 66 465
wait 10
shot
quit
SCRIPT
)

# The pixels of a screenshot's column X from row Y0 to Y1 (excluded) as "Y R G B" lines.
shot_column() {
  local width height depth
  read -r width height depth <<< "$(od -A n -t u2 -j 12 -N 6 "$1" | awk '{ print $1, $2, $3 % 256 }')"
  od -v -A n -t u1 -j 18 -w$((depth / 8)) "$1" | awk -v w="$width" -v h="$height" -v c="$2" -v y0="$3" -v y1="$4" '
    { x = (NR - 1) % w; y = h - 1 - int((NR - 1) / w)
      if (x == c && y >= y0 && y < y1) print y, $3, $2, $1 }' | sort -n
}

for n in 4 5; do
  shot=$(play_shot "$n")
  # The box's frame is a line of 0x6abf6a: its bottom edge is the lowest row of that colour in
  # its left edge's column (x 31).
  box=$(shot_column "$shot" 31 0 200 | awk '$2 >= 96 && $2 <= 116 && $3 >= 181 && $3 <= 201 && $4 >= 96 && $4 <= 116 { b = $1 } END { print b + 0 }')
  # The panel's info band starts with a light rim; in column 8, left of the box, the first row
  # from the top that is not the view's: the panel's first row, found as the first of a run of
  # 40 rows of one colour family (the band's gradient, whose channels differ by under 40).
  band=$(shot_column "$shot" 8 40 200 | awk '
    { same = ($2 - $3 < 40 && $3 - $2 < 40 && $3 - $4 < 40 && $4 - $3 < 40 && $2 < 140)
      if (same) { if (run == 0) start = $1; run++ } else run = 0
      if (run == 40 && !found) { print start; found = 1 } }
    END { if (!found) print 0 }')
  echo "shot $n: the text box ends at row $box, the panel starts at row $band"
  [ "$box" -gt 0 ] || play_fail "no text box in shot $n"
  [ "$band" -gt 0 ] || play_fail "no panel in shot $n"
  [ "$band" -gt "$box" ] || play_fail "the panel (from row $band) lies under the text box (to row $box) in shot $n"
done
play_done
