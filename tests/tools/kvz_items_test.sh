#!/usr/bin/env bash
# kvz-items on the demo folder's technology tree: the items as the definitions give them, after
# research and buildings are done, with the network technology levels and with the mission's
# limit list released, and the requirement texts; then the refusals.
# Usage: kvz_items_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_ITEMS EXPECTED_OUTPUT
set -euo pipefail
mkdemo=$1
items=$2
expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
game=$work/game
{
  echo "== the tree"
  "$items" "$game" | grep -E 'template (hq|academy|ant|sniperrifle|pillbox|heavyweaponfactory|nashorn) '
  echo "== done: hq, academy, the Ant's research and levels 1 and 2, a created Ant"
  "$items" "$game" --player 1 --done hq 2 --done academy 2 --done ant 4 --done ant 5 --done ant 6 --done ant 3 \
    --text ant 7 --text sniperrifle 4 --text ant 3 | grep -E 'template (academy|ant|sniperrifle) |^ '
  echo "== technology level 1"
  "$items" "$game" --done hq 2 --done academy 2 --list UpgLevel1.txt | grep -E 'template ant '
  echo "== the limit list released"
  "$items" "$game" --done hq 2 --list 'data\game\demo_limits.txt' --release | grep -E 'template (ant|sniperrifle) '
} > "$work/out"
if ! diff -u "$expected" "$work/out"; then
  echo "kvz_items_test: unexpected output" >&2
  exit 1
fi
if "$items" "$game" --player 15 > /dev/null 2>&1; then
  echo "kvz_items_test: player 15 accepted" >&2
  exit 1
fi
if "$items" "$game" --done nosuchtemplate 2 > /dev/null 2>&1; then
  echo "kvz_items_test: an unknown template accepted" >&2
  exit 1
fi
echo "kvz_items_test: ok"
