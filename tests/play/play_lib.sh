# What the whole-program play tests share (sourced by each): a fresh demo folder, the real game
# started offscreen in it with an input script, the state reports the script's `dump` commands
# write, and the script's screenshots left in the build's test-output folder.
#
# Each test is called as: TEST.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION. It sets PLAY_NAME and PLAY_BUDGET
# (seconds of real time the whole test may take in the optimised build, twice that in the
# sanitizers' build, KVZ_PLAY_BUDGET_SCALE: its ctest timeout too) before sourcing this file; a
# test that ends past its budget fails.
#
# A test waits for what the game does, never for a time: for a log line (`until`), a state of the
# game (`untilstate`: a unit at rest, the camera still, a selection box drawn), or the next game
# ticks (`wait`, for what the very next frames do, as a menu page opening). Every click on a
# unit, building or enemy finds its screen point from the game in that frame (`clickon`,
# `point`), a click on the ground its world point (`clickat`). Every script starts with
# `onfail quit` (a wait that runs out, or a point that finds nothing, ends the run at once and
# fails the test) and `turntimer stop` (the player's turn never runs out on a slow machine).
#
# At 640 x 480 the main menu's links lie in a column at x 37..224: "Campaign" at y 140..169,
# "Load game" 173..201, "Save game" 206..234, "Resume" 337..365 (shown only over a mission); a
# sub-page's first list starts at (150, 112), its lines 14 pixels apart; its first button is at
# (318, 293), its "Back" at (318, 331).

set -u
[ -z "${PLAY_BUDGET:-}" ] || PLAY_BUDGET=$((PLAY_BUDGET * ${KVZ_PLAY_BUDGET_SCALE:-1}))
PLAY_MKDEMO=$1
PLAY_KVZ=$2
PLAY_OUTPUT=$3
PLAY_MISSION=${5:-}
PLAY_TOOLS=$(dirname "$PLAY_KVZ")
PLAY_START=$(date +%s)
PLAY_DIR=$(mktemp -d "${TMPDIR:-/tmp}/kvz_play_${PLAY_NAME}.XXXXXX")
# PLAY_KEEP=1 keeps the test's folder, PLAY_KEEP=failed only when the test failed.
trap 'play_status=$?
  case ${PLAY_KEEP:-} in "") rm -rf "$PLAY_DIR" ;; failed) [ "$play_status" != 0 ] || rm -rf "$PLAY_DIR" ;; esac' EXIT
PLAY_GAME=$PLAY_DIR/game
PLAY_RUNS=0

# A failed check: what the game logged and printed, then the test ends.
play_fail() {
  echo "FAIL ($PLAY_NAME): $*" >&2
  if [ -f "$PLAY_GAME/logs/log.log" ]; then
    # Up to the first step that failed, where there is one (what follows is the program's end).
    local at
    at=$(grep -n -m1 -E '^script: (until ran out|untilstate ran out|cannot point)' "$PLAY_GAME/logs/log.log" | cut -d: -f1)
    echo "--- logs/log.log (${at:+up to line $at, }end):" >&2
    if [ -n "$at" ]; then
      head -n "$at" "$PLAY_GAME/logs/log.log" | tail -n 60 >&2
    else
      tail -n 40 "$PLAY_GAME/logs/log.log" >&2
    fi
  fi
  if [ -f "$PLAY_DIR/output.txt" ]; then
    echo "--- output of the game:" >&2
    tail -n 20 "$PLAY_DIR/output.txt" >&2
  fi
  exit 1
}

play_check() {
  local message=$1
  shift
  "$@" || play_fail "$message"
}

# A fresh demo folder.
play_make_demo() {
  rm -rf "$PLAY_GAME"
  "$PLAY_MKDEMO" "$PLAY_GAME" > /dev/null || play_fail "mkdemo failed"
}

# The GL driver's environment of a game the test starts: the software driver draws on the calling
# thread, and its shaders are compiled once for all the play tests of the build and kept in a
# cache in the build folder, as a player's driver keeps them in the user's cache (compiled anew at
# each start they cost about 2 s of processor time a run). Games started side by side may share
# the cache: the driver writes each entry whole under a lock.
play_gl_env() {
  export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=false MESA_SHADER_CACHE_DIR=$PLAY_TOOLS/play-shader-cache
}

# Runs the game once in the demo folder with the script given on stdin (after `onfail quit` and
# `turntimer stop`), within what is left of the budget; the game must end by the script's quit
# with status 0, and no step may have failed. The script's screenshots go to test-output as
# play_NAME_R_NN.tga (R the run, NN the step); the files of its dumps stay in the game folder.
play_run() {
  PLAY_RUNS=$((PLAY_RUNS + 1))
  local script=$PLAY_DIR/script$PLAY_RUNS.txt
  # A wait's limit is real time, as the budget is: the sanitizers' build, at about half the speed,
  # has its waits scaled as its budget is (a computer player's turn there outlived 120 s).
  { printf 'onfail quit\nturntimer stop\n'; cat; } |
    awk -v scale="${KVZ_PLAY_BUDGET_SCALE:-1}" 'match($0, /^(until|untilstate) [0-9]+/) {
      split(substr($0, 1, RLENGTH), head, " ")
      print head[1] " " head[2] * scale substr($0, RLENGTH + 1)
      next
    }
    { print }' > "$script"
  local left=$((PLAY_BUDGET - ($(date +%s) - PLAY_START)))
  [ "$left" -gt 0 ] || play_fail "the budget of $PLAY_BUDGET s is spent before run $PLAY_RUNS"
  rm -f "$PLAY_GAME"/sshot*.tga
  local status=0
  (
    cd "$PLAY_GAME" || exit 126
    export XDG_CONFIG_HOME=$PLAY_DIR/config SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
    play_gl_env
    export KVZ_INPUT_SCRIPT=$script
    exec timeout -k 5 "$left" "$PLAY_KVZ"
  ) > "$PLAY_DIR/output.txt" 2>&1 || status=$?
  mkdir -p "$PLAY_OUTPUT"
  local shot n=0
  for shot in "$PLAY_GAME"/sshot*.tga; do
    [ -f "$shot" ] || continue
    cp "$shot" "$(printf '%s/play_%s_%d_%02d.tga' "$PLAY_OUTPUT" "$PLAY_NAME" "$PLAY_RUNS" "$n")"
    n=$((n + 1))
  done
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || play_fail "run $PLAY_RUNS did not end within the budget of $PLAY_BUDGET s"
  # A wait that ran out or a point that found nothing: the script ended there.
  local failed
  failed=$(grep -m1 -E '^script: (until ran out|untilstate ran out|cannot point)' "$PLAY_GAME/logs/log.log" 2> /dev/null ||
    true)
  [ -z "$failed" ] || play_fail "run $PLAY_RUNS: ${failed#script: }"
  [ "$status" -eq 0 ] || play_fail "run $PLAY_RUNS ended with status $status"
}

# The game's constants of the demo folder: the computer player's least turn time cut to a second,
# so that its turn lasts as long as its work.
play_quick_computer() {
  printf 'TAI_TURN_MINIMAL_TIME 1\n' >> "$PLAY_GAME/data/game/GameConstants.def"
}

# A file of the demo's archive written loose into the game folder (where it takes precedence over
# the archive's copy), for a test to change: its path in the folder is printed. Called as
# file=$(play_loose_file 'data\scenarios\demo\demo\mission.def') || exit 1.
play_loose_file() {
  local path
  path=$PLAY_GAME/$(echo "$1" | tr '\\' /)
  mkdir -p "$(dirname "$path")"
  "$PLAY_TOOLS/kvz-pack" extract "$PLAY_GAME/data/system.fs" "$1" "$path" > /dev/null ||
    play_fail "the archive has no $1"
  echo "$path"
}

# A file of the demo's archive written loose into the game folder and changed there by a sed
# script; the change must leave a line that matches WANTED, else the test fails with "cannot
# WHAT". Called as play_loose_sed PATH SCRIPT WANTED WHAT.
play_loose_sed() {
  local file
  file=$(play_loose_file "$1") || exit 1
  sed -i "$2" "$file"
  grep -q "$3" "$file" || play_fail "cannot $4"
}

# The demo's building drones made to fly at SPEED (the template's is 6) in this demo folder: a
# test that checks that a site is built, not how long the drones take to reach it, does not wait
# the ~45 s of game time of their flight from the headquarters to the heavy factory's site.
play_fast_drones() {
  play_loose_sed 'data\units\creator\def' "s/^\tspeed [0-9.]*;\$/\tspeed $1.000000;/" "^.speed $1.000000;\$" \
    "make the drones fly at $1"
}

# The construction time of the heavy factory's site on the player's isle (the mission's 120 s) set
# to SECONDS in this demo folder.
play_factory_site_time() {
  local file
  file=$(play_loose_file 'data\scenarios\demo\North\player0') || exit 1
  awk -v t="$(printf '0x%08x' "$1")" '/^object2 "heavyfactory" 0x00000004 / { site = 1 }
    site && $1 == "building_data" && $7 == "0x00000078" { $7 = t; sub(/^/, "\t"); site = 0; done = 1 }
    { print } END { exit !done }' "$file" > "$file.new" || play_fail "the heavy factory's site has no construction time of 120 s"
  mv "$file.new" "$file"
}

# The research time of the sniper rifle (the template's 120 s) set to SECONDS in this demo folder.
play_sniper_research_time() {
  play_loose_sed 'data\technologies\sniperrifle\def' "s/^\tresearch_unit 120.000000 /\tresearch_unit $1.000000 /" \
    "^.research_unit $1.000000 " "set the sniper rifle's research time to $1 s"
}

# The player's three tanks on the east isle, before the computer player's base, left out of this
# copy of the demo mission: the computer's first turn spends half a minute of the game's clock
# destroying them one shot after the other (a test of that turn and its fight is end_turn's).
play_no_east_tanks() {
  local east
  east=$(play_loose_file 'data\scenarios\demo\demo\player0') || exit 1
  grep -q '^object2 "nashorn" 0x00000009 {$' "$east" || play_fail "the demo mission's east isle holds no tank 9"
  printf '# The player has no units on the east isle in this copy.\n' > "$east"
}

# Player P (2 and up) added to the demo mission as a computer player of the computer's
# alliance; its entities come from an object file "playerP" in an isle's folder.
play_add_computer_player() {
  play_loose_sed 'data\scenarios\demo\demo\mission.def' \
    "s/^\tplayer_control \"Computer\" 1.000000 1.000000;\$/&\n\tplayer_control \"Computer\" $1.000000 1.000000;/" \
    "player_control \"Computer\" $1" "add player $1 to the mission"
}

# The folder of the isle of player P in the game folder (made when missing), as kvz-mission
# finds it in the mission: an object file "playerN" put there brings player N's entities onto
# that isle beside the mission's own. Called as isle=$(play_isle_folder P) || exit 1.
play_isle_folder() {
  local isle
  isle=$("$PLAY_MISSION" check "$PLAY_GAME" demo 2> /dev/null |
    awk -v p="$1" '$1 == "player" && $2 == p { for (i = 3; i < NF; ++i) if ($i == "isle") print $(i + 1) }')
  [ -n "$isle" ] || play_fail "kvz-mission finds no isle of player $1"
  isle=$PLAY_GAME/$(echo "$isle" | tr '\\' /)
  mkdir -p "$isle" || play_fail "cannot make $isle"
  echo "$isle"
}

# The object block of a demo tank with the id ID at (X, Z) on the isles' plateau (height 60),
# facing F.
play_tank_object() {
  printf 'object2 "nashorn" %s {\n\tposition %s 60 %s;\n\tdirection %s;\n}\n' "$1" "$2" "$3" "$4"
}

# A fresh demo folder with enemy tanks of player 1 on the plateau of player 0's isle (a file of the
# computer player's objects in the isle's folder, which the mission reads beside its own), each
# given as ID X Z F (facing); the mission must place each where it is given.
play_demo_with_enemies() {
  play_make_demo
  local isle
  isle=$(play_isle_folder 0) || exit 1
  local -a tanks=("$@")
  local i
  for ((i = 0; i + 3 < ${#tanks[@]}; i += 4)); do
    play_tank_object "${tanks[i]}" "${tanks[i + 1]}" "${tanks[i + 2]}" "${tanks[i + 3]}"
  done > "$isle/player1"
  "$PLAY_MISSION" check "$PLAY_GAME" demo 2> /dev/null > "$PLAY_DIR/placed.txt"
  for ((i = 0; i + 3 < ${#tanks[@]}; i += 4)); do
    [ "$(entity_xz "$PLAY_DIR/placed.txt" "${tanks[i]}")" = "${tanks[i + 1]}.000 ${tanks[i + 2]}.000" ] ||
      play_fail "the enemy tank ${tanks[i]} is not placed at (${tanks[i + 1]}, ${tanks[i + 2]})"
  done
}

# A dump file of the game folder; fails when the script did not write it.
play_dump() {
  [ -s "$PLAY_GAME/$1" ] || play_fail "no state report $1"
  echo "$PLAY_GAME/$1"
}

# The value after FIELD on the line of entity ID (0x........) in a dump; empty when there is none.
entity_field() {
  awk -v id="$2" -v field="$3" '$1 == "entity" && $2 == id {
    for (i = 3; i < NF; ++i) if ($i == field) { print $(i + 1); exit }
    if (field == "pos") exit
  }' "$1"
}

# The position of an entity as "X Z".
entity_xz() {
  awk -v id="$2" '$1 == "entity" && $2 == id { for (i = 3; i < NF; ++i) if ($i == "pos") { print $(i + 1), $(i + 3); exit } }' "$1"
}

# The ids of a player's entities of a template, one a line.
entity_ids() {
  awk -v player="$2" -v template="$3" '$1 == "entity" && $4 == player && $6 == template { print $2 }' "$1"
}

# The number of entity lines of a player.
entity_count() {
  awk -v player="$2" '$1 == "entity" && $4 == player { n++ } END { print n + 0 }' "$1"
}

# The value after WORD on the report's clock line.
clock_field() {
  awk -v word="$2" '$1 == "clock" { for (i = 2; i < NF; ++i) if ($i == word) { print $(i + 1); exit } }' "$1"
}

# Whether two numbers differ by more than a tolerance.
differs() {
  awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d > t) }'
}

# The script lines of a quick save (F6) and its load (F7), with a dump NAME_saved.txt in the frame
# whose state the save key's handler finds and NAME_loaded.txt after the load's first frame.
play_quick_save() {
  cat <<SCRIPT
dump $1_saved.txt
key 64
wait 10
keydown 65
dump $1_loaded.txt
keyup 65
wait 5
untilstate 30000 camera
SCRIPT
}

# A report without the folder the game was read from (a load reads it from save\work).
# A computer player's build plan is not part of a save: a load starts it afresh, and that start
# may put down at once the building sites the plan wants (with their headquarters' requests and
# the tubes that join them), which the saved game would have placed at its plan's next check.
# PLAY_LOAD_SITES holds those sites' ids (play_find_load_sites reads them from the logs of the
# loads) and PLAY_LOAD_SITE_PLAYERS their owners: the reports are compared without them, their
# requests, and their owners' tubes.
play_state_of() {
  awk -v ids="${PLAY_LOAD_SITES:-}" -v players="${PLAY_LOAD_SITE_PLAYERS:-}" '
    BEGIN { sites = split(ids, l, " "); for (i = 1; i <= sites; ++i) site[l[i]] = 1
            n = split(players, l, " "); for (i = 1; i <= n; ++i) owner[l[i]] = 1 }
    NR == FNR { if ($1 == "entity") player[$2] = $4; next }
    $1 == "mission" { $6 = "-" }
    ($1 == "entity" || $1 == "construction") && ($2 in site) { next }
    $1 == "tube" && ($3 in owner) { next }
    # A headquarters sends its free drones to those sites at once: the free and working drones of
    # the headquarters of their owners are compared as one set.
    $1 == "ehq" && (player[$2] in owner) {
      line = $1; k = 0; list = 0
      for (i = 2; i <= NF; ++i) {
        split($i, r, "/")
        if (index($i, "/") && (r[1] in site)) continue
        if ($i == "free" || $i == "working") { list = 1; continue }
        if ($i == "requests") {
          for (a = 2; a <= k; ++a) for (b = a; b > 1 && drones[b - 1] > drones[b]; --b) {
            t = drones[b]; drones[b] = drones[b - 1]; drones[b - 1] = t }
          line = line " drones"; for (a = 1; a <= k; ++a) line = line " " drones[a]
          list = 0
        }
        if (list) { drones[++k] = $i; continue }
        line = line " " $i
      }
      $0 = line
    }
    { print }' "$1" "$1"
}
# The sites that the plan's start put down in the loads of saves whose logs are given (the lines
# between such a load's "Loaded:" and the script's next step), into PLAY_LOAD_SITES, and their owners, as the
# given reports show them, into PLAY_LOAD_SITE_PLAYERS.
play_find_load_sites() {
  local logs=() reports=() arg
  for arg in "$@"; do case $arg in *.log|*_log.txt) logs+=("$arg") ;; *) reports+=("$arg") ;; esac; done
  PLAY_LOAD_SITES=$(awk '/^LoadMission: mission directory / { saved = $NF ~ /^save/ }
    /^Loaded: Scenario/ { loading = saved; next } /^script: / { loading = 0 }
    loading && /^---- AskForCreator: / { id = $NF; gsub(/[()]/, "", id); print "0x" id }' "${logs[@]}" | sort -u | tr '\n' ' ')
  PLAY_LOAD_SITE_PLAYERS=$(awk -v ids="$PLAY_LOAD_SITES" 'BEGIN { n = split(ids, l, " "); for (i = 1; i <= n; ++i) site[l[i]] = 1 }
    $1 == "entity" && ($2 in site) { print $4 }' "${reports[@]}" | sort -u | tr '\n' ' ')
  [ -z "$PLAY_LOAD_SITES" ] || echo "  the loads' plan starts put down the sites $PLAY_LOAD_SITES(players $PLAY_LOAD_SITE_PLAYERS)"
}
# A slot's game as kvz-mission reads it (the game's load, without playing a frame), with the log
# of that load.
play_slot_report() {
  "$PLAY_MISSION" check "$PLAY_GAME" demo --from "save\\$1" > "$PLAY_DIR/slot_$1.txt" 2> "$PLAY_DIR/slot_$1.err" ||
    play_fail "kvz-mission cannot read slot $1: $(cat "$PLAY_DIR/slot_$1.err")"
  cp "$PLAY_GAME/logs/log.log" "$PLAY_DIR/slot_$1.log"
}
# The game the save was taken from is the slot's, line for line, the clock and the positions
# too. Only the amounts a production or research has paid, which the save writes with six
# decimals, may read back a thousandth off in the report's third decimal.
play_saved_exactly() {
  local report=$1 slot=$2
  awk '
    NR == FNR { want[FNR] = $0; lines = FNR; next }
    { n = FNR
      if ($0 == want[n]) next
      split(want[n], a, " "); split($0, b, " ")
      same = a[1] == "queue" && $1 == "queue" && length(a) == length(b)
      for (i = 1; same && i <= length(a); ++i) {
        if (a[i] == b[i]) continue
        d = a[i] - b[i]; if (d < 0) d = -d
        same = a[i] ~ /^[0-9.]+$/ && b[i] ~ /^[0-9.]+$/ && d < 0.0015
      }
      if (!same) { print "frame: " want[n]; print "slot:  " $0; bad++ } }
    END { if (n != lines) { print "lines: " lines " in the frame, " n " in the slot"; bad++ } exit bad > 0 }
  ' <(play_state_of "$report") <(play_state_of "$PLAY_DIR/slot_$slot.txt") > "$PLAY_DIR/diff.txt" || {
    head -n 40 "$PLAY_DIR/diff.txt" >&2
    play_fail "slot $slot does not hold the game saved from $(basename "$report") ($(grep -c '^\(slot\|lines\)' "$PLAY_DIR/diff.txt") differences)"
  }
}
# The game after a load's frame is the slot's game after that same frame: kvz-mission loads the
# slot with the game's own load code and plays one tick with the frame's own step (the game time
# the loaded frame's clock line moved on from the saved one), and its report is the loaded
# frame's, line for line, but for the folder the game was read from. No tolerance stands in for
# the frame: a site whose start delay the load lost, a clock ahead of the saved one or a building
# moved shows as a line of its own. Called as play_loaded_differences SAVED LOADED SLOT; prints
# the differences and fails when there are any.
play_loaded_differences() {
  local saved=$1 loaded=$2 slot=$3 step
  step=$(awk 'NR == FNR { if ($1 == "clock") t0 = $3; next } $1 == "clock" { t1 = $3 }
    END { d = t1 - t0; if (d < 0 || d > 1) exit 1; printf "%d", d * 1000 + 0.5 }' "$saved" "$loaded") || {
    echo "the clock went from $(clock_field "$saved" game) to $(clock_field "$loaded" game) in the load's frame"
    return 1
  }
  local frame=$PLAY_DIR/frame_$slot.txt
  "$PLAY_MISSION" check "$PLAY_GAME" demo --from "save\\$slot" --ticks 1 --step "$step" > "$frame" 2> "$frame.err" || {
    echo "kvz-mission cannot play the first frame of slot $slot: $(cat "$frame.err")"
    return 1
  }
  awk 'NR == FNR { want[FNR] = $0; lines = FNR; next }
    { n = FNR; a = want[n]; b = $0
      # The folder the game was read from: the slot itself, or the work folder of the load.
      if ($1 == "mission") { split(a, w, " "); w[6] = $6; a = w[1]; for (i = 2; i <= length(w); ++i) a = a " " w[i] }
      if (a != b) { print "slot:   " want[n]; print "loaded: " $0; bad++ } }
    END { if (n != lines) { print "lines: " lines " in the frame of the slot, " n " loaded"; bad++ } exit bad > 0 }
  ' "$frame" "$loaded"
}
play_loaded_exactly() {
  play_loaded_differences "$@" > "$PLAY_DIR/diff.txt" || {
    head -n 40 "$PLAY_DIR/diff.txt" >&2
    local count
    count=$(grep -c '^\(loaded:\|lines\|the clock\|kvz-mission\)' "$PLAY_DIR/diff.txt")
    play_fail "the game loaded into $(basename "$2") is not the game of slot $3 after that frame ($count differences)"
  }
}
# The comparison after a load refuses loads that went wrong: the loaded report altered as such a
# load would have it, once with a building site's state one step on (a site that lost its start
# delay, or its levelling), once with the clock half a second ahead and the headquarters 0x00000001
# moved 7 units east, is not the slot's game.
play_loaded_refuses_faults() {
  local saved=$1 loaded=$2 slot=$3 altered=$PLAY_DIR/altered.txt
  awk '!done && $1 == "entity" { for (i = 3; i < NF; ++i) if ($i == "building" && $(i + 1) < 4) { $(i + 1) += 1; done = 1; break } }
    { print }' "$loaded" > "$altered"
  ! cmp -s "$loaded" "$altered" || play_fail "$(basename "$loaded") holds no building site to alter"
  ! play_loaded_differences "$saved" "$altered" "$slot" > /dev/null ||
    play_fail "the comparison after a load took a site a step on for slot $slot's game"
  awk '$1 == "clock" { $3 = sprintf("%.3f", $3 + 0.5) }
    $1 == "entity" && $2 == "0x00000001" { for (i = 3; i < NF; ++i) if ($i == "pos") { $(i + 1) = sprintf("%.3f", $(i + 1) + 7); break } }
    { print }' "$loaded" > "$altered"
  ! play_loaded_differences "$saved" "$altered" "$slot" > /dev/null ||
    play_fail "the comparison after a load took a clock 0.5 s ahead and a headquarters moved 7 units for slot $slot's game"
}

# The number of pixels inside the rectangle X0 Y0 X1 Y1 (from the top left, ends excluded) that
# differ between two of the run's screenshots (uncompressed TGA, 24 or 32 bits, rows from the
# bottom).
shot_changes() {
  local width height depth
  read -r width height depth <<< "$(od -A n -t u2 -j 12 -N 6 "$1" | awk '{ print $1, $2, $3 % 256 }')"
  cmp -l "$1" "$2" | awk -v w="$width" -v h="$height" -v b=$((depth / 8)) \
    -v x0="$3" -v y0="$4" -v x1="$5" -v y1="$6" '
    { p = int(($1 - 19) / b); x = p % w; y = h - 1 - int(p / w)
      if (x >= x0 && x < x1 && y >= y0 && y < y1 && !(p in seen)) { seen[p] = 1; n++ } }
    END { print n + 0 }'
}

# The number of pixels of the colour R G B inside the rectangle X0 Y0 X1 Y1 of a screenshot: what
# a window draws opaque in a colour of its own. Each channel may be 8 off (the picture keeps five
# or six bits of a channel).
shot_colour_count() {
  local width height depth
  read -r width height depth <<< "$(od -A n -t u2 -j 12 -N 6 "$1" | awk '{ print $1, $2, $3 % 256 }')"
  od -v -A n -t u1 -j 18 -w$((depth / 8)) "$1" | awk -v w="$width" -v h="$height" \
    -v r="$2" -v g="$3" -v b="$4" -v x0="$5" -v y0="$6" -v x1="$7" -v y1="$8" '
    { x = (NR - 1) % w; y = h - 1 - int((NR - 1) / w)
      if (x >= x0 && x < x1 && y >= y0 && y < y1 && near($3, r) && near($2, g) && near($1, b)) n++ }
    function near(a, c) { return a - c <= 8 && c - a <= 8 }
    END { print n + 0 }'
}

# A screenshot of the run, by its step number.
play_shot() { printf '%s/play_%s_%d_%02d.tga' "$PLAY_OUTPUT" "$PLAY_NAME" "$PLAY_RUNS" "$1"; }

# The log lines the game wrote, or a text of a log (logs/NAME).
play_log() { cat "$PLAY_GAME/logs/${1:-log.log}"; }

# The move orders the game logged, one "X Z DIRECTION" a line (its "Creating path to" lines).
play_move_orders() {
  play_log | sed -n 's/^Creating path to (\(-\{0,1\}[0-9]*\), \(-\{0,1\}[0-9]*\)) dir = \([0-9]*\)$/\1 \2 \3/p'
}

# The test's time, said at its end; past its budget the test fails.
play_done() {
  local spent=$(($(date +%s) - PLAY_START))
  [ "$spent" -le "$PLAY_BUDGET" ] || play_fail "the test took $spent s, past its budget of $PLAY_BUDGET s"
  echo "$PLAY_NAME: passed in $spent s of its budget of $PLAY_BUDGET s"
}

# The script lines that take the camera three wheel notches out from the screen's centre, over
# the demo mission's first view, until it stands still: the tanks south of the headquarters come
# into view.
play_view_tanks() {
  cat <<SCRIPT
move 320 240
wheel 3
untilstate 30000 camera
SCRIPT
}

# The script lines that bring the camera to the demo's tanks on the east isle (Space) and take it
# seven wheel notches out over the isle, until it stands still: the computer player's base and
# its tanks come into view.
play_view_east_isle() {
  cat <<SCRIPT
key 57
wait 5
untilstate 20000 camera
move 320 240
wheel 7
wait 5
untilstate 20000 camera
SCRIPT
}

# The ground DX units east of where the mission places entity ID, as "X Z" (whole units).
play_ground_east_of() {
  local x z
  read -r x z <<< "$("$PLAY_MISSION" check "$PLAY_GAME" demo 2> /dev/null | awk -v id="$1" '$1 == "entity" && $2 == id {
    for (i = 3; i < NF; ++i) if ($i == "pos") { print $(i + 1), $(i + 3); exit } }')"
  [ -n "$x" ] || play_fail "the demo places no $1"
  awk -v x="$x" -v z="$z" -v d="$2" 'BEGIN { printf "%d %d\n", x + d, z }'
}

# The script lines that draw a box around tanks 2 and 3 of that view (tank 2 at the lower left,
# tank 3 at the upper right) from open ground beside tank 2, up to the moment before the button
# is let go: the button held on the ground until the game draws the box, then dragged past tank 3.
play_box_tanks() {
  cat <<SCRIPT
point 0x00000002 -40 30
wait 2
down 0
untilstate 10000 box
point 0x00000003 40 -30
wait 3
SCRIPT
}

# The script lines of a turn's end by its key (Backspace) and the computer player's turn, up to the
# turn's coming back to the player (the game server's line in net.log).
play_end_turn() {
  cat <<SCRIPT
key 14
until 120000 Start new turn with alliance 0
SCRIPT
}

# The script lines that take the game from its start to the demo mission's first frames: the main
# menu, the campaign page, the demo campaign chosen by a click and started by Play, the intro
# cut-scene skipped with Esc, and the mission's briefing skipped with Esc as soon as it starts
# (with PLAY_BRIEFING=full left to end); then the camera at rest. A Play that does not start the
# campaign (the game's log line of its start) ends the run at the wait right after the click, not
# when the mission never comes. A shot at each step; with arguments, a dump into the first file at
# the main menu and into the second during the cut-scene.
play_to_mission() {
  cat <<SCRIPT
wait 10
shot
${1:+dump $1}
click 0 130 155
wait 10
shot
click 0 170 235
wait 5
click 0 318 400
until 30000 EnterMission: campaign
wait 20
shot
${2:+dump $2}
key 1
until 60000 BriefingPlayer: started
$([ "${PLAY_BRIEFING:-}" = full ] || echo "key 1")
until 120000 BriefingPlayer: stopped
untilstate 30000 camera
shot
SCRIPT
}
