#!/usr/bin/env bash
# kvz-net on the demo folder's map descriptions: `mapdesc` on the network demo's description
# (taken out of the archive), on a cut copy and on one with a tenth island, and `maps` on the
# demo folder with one more description on disk beside the archived one.
# Usage: kvz_net_maps_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_PACK PATH_TO_KVZ_NET EXPECTED_OUTPUT
set -euo pipefail
mkdemo=$1
pack=$2
net=$3
expected=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
game=$work/game
"$pack" extract "$game/data/system.fs" 'data\map_desc\netdemo.def' "$work/netdemo.def" > /dev/null
head -c 40 "$work/netdemo.def" > "$work/cut.def"
# "Ab", map set "b", both modes, 9 islands named "I".
printf 'A\0b\0\0\0b\0\0\0\003\0\011' > "$work/nine.def"
for i in 1 2 3 4 5 6 7 8 9; do printf 'I\0\0\0' >> "$work/nine.def"; done
# "alpha isles" on disk: map set "a", normal mode, two islands "N" and "S".
mkdir -p "$game/data/map_desc"
{
  printf 'a\0l\0p\0h\0a\0 \0i\0s\0l\0e\0s\0\0\0'
  printf 'a\0\0\0\001\0\002N\0\0\0S\0\0\0'
} > "$game/data/map_desc/alpha.def"
{
  echo "== mapdesc"
  "$net" mapdesc "$work/netdemo.def" "$work/cut.def" "$work/nine.def" "$game/data/map_desc/alpha.def" || echo "status $?"
  echo "== maps"
  "$net" maps "$game"
} > "$work/out"
if ! diff -u "$expected" "$work/out"; then
  echo "kvz_net_maps_test: unexpected output" >&2
  exit 1
fi
echo "kvz_net_maps_test: ok"
