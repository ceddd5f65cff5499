#!/usr/bin/env bash
# kvz-sim on one of the demo folder's scripts against its stored output.
# Usage: kvz_sim_script_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM SCRIPT EXPECTED
# (SCRIPT as the game folder names it, e.g. 'sim\kinds.txt').
set -euo pipefail
mkdemo=$1
sim=$2
script=$3
expected=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
"$sim" "$work/game" "$script" > "$work/out"
diff -u "$expected" "$work/out"
echo "kvz-sim $script: ok"
