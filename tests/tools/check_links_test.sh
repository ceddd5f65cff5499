#!/usr/bin/env bash
# scripts/check-links on small object folders laid out as the engine's: a link into a higher
# layer fails and is named, unless the allowlist names the symbol; links downwards and within a
# layer pass; an allowlist line that no link needs fails, and so does a folder in no layer.
# Usage: check_links_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cxx=${CXX:-c++}

# An object at src/PATH (under the case's folder) from the code given.
object() {
  local dir=$1 path=$2 code=$3
  mkdir -p "$(dirname "$dir/$path")"
  printf '%s\n' "$code" > "$work/source.cpp"
  "$cxx" -c -o "$dir/$path.o" "$work/source.cpp"
}

failed=0
# Each case: name, objects (PATH|CODE lines), allowlist, expected status, a line the output holds,
# optionally the objects to take (PATH;PATH), as CMake lists a target's objects, and optionally
# the folders that stand for src/ (FOLDER;FOLDER under the case's folder, one per library).
check() {
  local name=$1 objects=$2 allow=$3 status=$4 line=$5 dir="$work/$1" got=0 listed="" folders=""
  mkdir -p "$dir"
  while IFS='|' read -r path code; do
    [ -n "$path" ] && object "$dir" "$path" "$code"
  done <<<"$objects"
  if [ -n "${6:-}" ]; then
    IFS=';' read -r -a taken <<<"$6"
    for path in "${taken[@]}"; do listed+="$dir/$path.o;"; done
  fi
  if [ -n "${7:-}" ]; then
    IFS=';' read -r -a libraries <<<"$7"
    for path in "${libraries[@]}"; do folders+="$dir/$path;"; done
  fi
  printf '%s\n' "$allow" > "$work/$name.allow"
  "$source_dir/scripts/check-links" "${folders:-$dir}" "$work/$name.allow" ${listed:+"$listed"} > "$work/out.txt" 2>&1 || got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$line" "$work/out.txt"; then
    echo "case $name: expected status $status and the line: $line" >&2
    cat "$work/out.txt" >&2
    failed=1
  fi
}

up='namespace kvz { int Up(); } int Low() { return kvz::Up(); }'
high='namespace kvz { int Up() { return 1; } }'
check upward "platform/low.cpp|$up
ui/high.cpp|$high" "" 1 "platform/low.cpp.o [0] -> ui/high.cpp.o [5]: kvz::Up()"
check allowed "platform/low.cpp|$up
ui/high.cpp|$high" "kvz::Up()  # the platform reaches the interface" 0 "check-links: every link stays"
check downward "ui/high.cpp|$up
platform/low.cpp|$high" "" 0 "check-links: every link stays"
check same_layer "game/a.cpp|$up
world/b.cpp|$high" "" 0 "check-links: every link stays"
check the_start_up_is_above_its_folder "app/util.cpp|$up
app/game_app.cpp|$high" "" 1 "app/util.cpp.o [1] -> app/game_app.cpp.o [6]: kvz::Up()"
check stale_allowance "ui/high.cpp|$up
platform/low.cpp|$high" "kvz::Up()  # no longer needed" 1 "kvz::Up() is allowed"
# An object left in the folder by a source that moved (here the upward one) is no part of the
# listed engine.
check left_behind "platform/low.cpp|$up
ui/high.cpp|$high
platform/kept.cpp|int Kept() { return 2; }" "" 0 "check-links: every link stays" "platform/kept.cpp;ui/high.cpp"
check listed_upward "platform/low.cpp|$up
ui/high.cpp|$high" "" 1 "platform/low.cpp.o [0] -> ui/high.cpp.o [5]: kvz::Up()" "platform/low.cpp;ui/high.cpp"
check no_layer "nowhere/a.cpp|$high" "" 1 "src/nowhere/a.cpp: its folder is in no layer"
# The layers' libraries, each with its objects in a folder of its own: a link from one library's
# objects up into another's is found, and one down passes.
check libraries_upward "kvz_platform.dir/src/platform/low.cpp|$up
kvz_ui.dir/src/ui/high.cpp|$high" "" 1 "platform/low.cpp.o [0] -> ui/high.cpp.o [5]: kvz::Up()" "" \
  "kvz_platform.dir/src;kvz_ui.dir/src"
check libraries_listed "kvz_ui.dir/src/ui/high.cpp|$up
kvz_platform.dir/src/platform/low.cpp|$high" "" 0 "check-links: every link stays" \
  "kvz_ui.dir/src/ui/high.cpp;kvz_platform.dir/src/platform/low.cpp" "kvz_platform.dir/src;kvz_ui.dir/src"
check outside_the_libraries "kvz_platform.dir/src/platform/low.cpp|$high
elsewhere/platform/a.cpp|$high" "" 2 "is no object file under" "kvz_platform.dir/src/platform/low.cpp;elsewhere/platform/a.cpp" \
  "kvz_platform.dir/src"

[ "$failed" -eq 0 ] && echo "check_links_test: every case passed"
exit "$failed"
