#!/usr/bin/env bash
# kvz-sim on the demo folder's sim\sea_and_foot.txt against its stored output: a ship sails on
# the deep water beyond the shore, a soldier walks on the land, and the exits of a ship near the
# shore show only deep water.
# Usage: kvz_sim_sea_and_foot_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM EXPECTED
set -euo pipefail
mkdemo=$1
sim=$2
expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
"$sim" "$work/game" 'sim\sea_and_foot.txt' > "$work/out"
diff -u "$expected" "$work/out"
echo "kvz-sim sea and foot: ok"
