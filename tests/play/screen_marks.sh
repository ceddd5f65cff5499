#!/usr/bin/env bash
# Play: what the main menu, the mission view and the game map show, read from the screen. The
# main menu's scene has a sky over its sea, not a black top third. The game map (Tab) shows the player's units and buildings in green and the camera's red wedge, each
# standing out from the isle pictures under them; the status icon of the following camera (Z) at
# the top centre is the camera-and-target picture of the interface atlas, not loose letters; and
# Z again takes it away. The home isle's ground, in the view the briefing leaves and five wheel
# notches out, has no bright band across it.
PLAY_NAME=screen_marks
PLAY_BUDGET=150
source "$(dirname "$0")/play_lib.sh"

play_make_demo
play_run < <(
  play_to_mission
  # 4 the view, 5 the game map, 6 the view with the following camera's icon, 7 without it.
  cat <<'SCRIPT'
move 600 300
wait 3
shot
key 15
wait 3
shot
dump map.txt
key 15
wait 3
key 44
wait 3
shot
key 44
wait 3
shot
move 320 240
wheel 5
untilstate 30000 camera
shot
quit
SCRIPT
)

# The pixels of a screenshot's rectangle X0 Y0 X1 Y1 as "R G B" lines, row by row.
shot_pixels() {
  local width height depth
  read -r width height depth <<< "$(od -A n -t u2 -j 12 -N 6 "$1" | awk '{ print $1, $2, $3 % 256 }')"
  od -v -A n -t u1 -j 18 -w$((depth / 8)) "$1" | awk -v w="$width" -v h="$height" \
    -v x0="$2" -v y0="$3" -v x1="$4" -v y1="$5" '
    { x = (NR - 1) % w; y = h - 1 - int((NR - 1) / w)
      if (x >= x0 && x < x1 && y >= y0 && y < y1) print $3, $2, $1 }'
}

# The main menu (shot 0): its top third, above the scene's sea, is the sky's blue, hardly a pixel
# of it black.
read -r black sky <<< "$(shot_pixels "$(play_shot 0)" 0 0 640 160 |
  awk '{ if ($1 + $2 + $3 < 60) k++; if ($3 > $1 + 30 && $3 >= 120) s++ } END { print k + 0, s + 0 }')"
echo "menu: $black black and $sky sky pixels in the top third"
[ "$black" -lt 1000 ] && [ "$sky" -ge 50000 ] || play_fail "the main menu's scene has no sky ($black black, $sky sky pixels of its top third)"

# 640 x 480: the map's square is (148, 68)-(492, 412) (a side of 0.75 x 480 = 360 centred, less
# its 8-pixel frame). The player's markers are pure green (0x00ff00 times the pulse, 0.75 for
# buildings): every pixel of the square whose green stands 100 above its red and its blue. The camera's wedge is red fading out: pixels whose red
# stands 100 above green and blue (the enemy's markers are hidden from the player at the start).
map=$(play_shot 5)
read -r green red <<< "$(shot_pixels "$map" 148 68 492 412 |
  awk '{ if ($2 > $1 + 100 && $2 > $3 + 100) g++; if ($1 > $2 + 100 && $1 > $3 + 100) r++ }
       END { print g + 0, r + 0 }')"
own=$(grep -c '^entity .* player 0 ' "$PLAY_GAME/map.txt")
echo "map: $green marker pixels for $own entities of the player, $red wedge pixels"
[ "$green" -ge "$own" ] || play_fail "the game map shows $green green marker pixels for $own units and buildings"
[ "$red" -ge 20 ] || play_fail "the game map shows no camera wedge ($red red pixels)"
# The isles' own pictures hold no marker green: the markers' pixels are no more than the
# entities' markers can take (a unit is a 2-pixel stroke at this zoom, a building a few pixels
# square). The isles painted in a grass green had a thousand pixels of it.
[ "$green" -le $((40 * own)) ] || play_fail "$green pixels of the game map are the markers' green, more than $own markers take"

# The status icon: 24 x 24 at ((640 - 24) / 2, 4). The atlas's picture, scaled to half its cell,
# has an eye with a blue iris (0x3060a0) over a green target ring on a dark disc; the letters of a
# font page, white on the sky, had none of these.
icon_parts() {
  shot_pixels "$1" 308 4 332 28 |
    awk '{ if ($3 > $1 + 60 && $3 > $2 + 30) blue++; if ($2 > $1 + 60 && $2 > $3 + 60) green++ }
         END { print blue + 0, green + 0 }'
}
read -r iris ring <<< "$(icon_parts "$(play_shot 6)")"
echo "status icon: $iris iris pixels, $ring ring pixels"
[ "$iris" -ge 4 ] && [ "$ring" -ge 8 ] || play_fail "the following camera's icon is not the atlas's picture ($iris iris, $ring ring pixels)"
read -r iris ring <<< "$(icon_parts "$(play_shot 7)")"
[ "$iris" -eq 0 ] && [ "$ring" -eq 0 ] || play_fail "the following camera's icon stays after Z again ($iris iris, $ring ring pixels)"

# The home isle's ground (shots 3, the view the briefing leaves, and 8, five notches out): the
# grass is olive, dark in the mission's evening light. A trough cut through the isle where its two
# clusters meet had lit slopes of a dull yellow-green (green 56..119, 12 over its red, blue
# under 25; the status bars' pure green is not it) in a band across the ground, thousands of
# pixels of each shot's rows 160..400 (the units' bars and brackets take a few hundred).
for n in 3 8; do
  band=$(shot_pixels "$(play_shot $n)" 0 160 640 400 | awk '$2 >= 56 && $2 < 120 && $2 >= $1 + 12 && $3 <= 24 { b++ } END { print b + 0 }')
  echo "ground (shot $n): $band pixels of the band's yellow-green"
  [ "$band" -lt 1000 ] || play_fail "a bright band runs across the ground in shot $n ($band pixels)"
done
play_done
