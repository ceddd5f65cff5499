#!/usr/bin/env bash
# Play: the player's units and buildings show his logo on their logo plates. The demo's mission
# gives player 0 the logo data\textures\logos\logo_blue.tga; here that picture is a plain
# magenta, a colour nothing else of the demo has. The mission's view over the player's tanks and
# headquarters then shows magenta plates (lit as the models are: red and blue strong, green
# nearly none), where the main menu, which draws no player's model, shows none.
PLAY_NAME=player_logos
PLAY_BUDGET=180
source "$(dirname "$0")/play_lib.sh"

# Pixels of a screenshot whose colour is magenta as the lit plates show it.
magenta_count() {
  local width height depth
  read -r width height depth <<< "$(od -A n -t u2 -j 12 -N 6 "$1" | awk '{ print $1, $2, $3 % 256 }')"
  od -v -A n -t u1 -j 18 -w$((depth / 8)) "$1" |
    awk '{ b = $1; g = $2; r = $3; if (r > 60 && b > 60 && g * 3 < r && g * 3 < b && r - b < 60 && b - r < 60) n++ }
      END { print n + 0 }'
}

play_make_demo
# A 32 x 32 uncompressed 32-bit picture, rows from the bottom, every pixel opaque magenta.
{
  printf '\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20\x00\x20\x00\x20\x08'
  for _ in $(seq 1024); do printf '\xff\x00\xff\xff'; done
} > "$PLAY_GAME/data/textures/logos/logo_blue.tga"

play_run < <(
  play_to_mission
  play_view_tanks
  cat <<SCRIPT
shot
quit
SCRIPT
)

menu=$(play_shot 0)
mission=$(ls "$PLAY_OUTPUT"/play_${PLAY_NAME}_1_*.tga | tail -n 1)
[ -f "$menu" ] && [ -f "$mission" ] || play_fail "no screenshots"
on_menu=$(magenta_count "$menu")
in_mission=$(magenta_count "$mission")
echo "magenta pixels: $on_menu on the main menu, $in_mission in the mission's view ($(basename "$mission"))"
[ "$on_menu" -eq 0 ] || play_fail "the main menu shows $on_menu magenta pixels: the count finds more than logos"
[ "$in_mission" -ge 40 ] || play_fail "the mission's view shows $in_mission magenta pixels: the logo plates keep their own picture"
play_done
