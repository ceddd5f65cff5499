#!/usr/bin/env bash
# kvz-mission's site and relay checks on the demo mission: --site prints the economic AI's site
# for a template (player 0's planned sites first, player 1 around its economy headquarters or
# around a point), or "none" where no footprint fits (player 0 has no iron deposit near its
# planned mines); --relay needs no post within sqrt(3/4) of the longest rail and fails, with no
# post, where the player's items list no relay post; player 1's chain of 500 units across its isle
# lays three posts, created from the far end back; a harbour finds its site on the east isle's west
# shore, facing 6 (land on +x). Bad values are refused.
# Usage: kvz_mission_site_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_MISSION
set -euo pipefail
mkdemo=$1
mission=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

"$mission" check "$work/game" demo --site 0 tubecenter --site 1 tubecenter --site 1 tubecenter -11968,-14400 \
  --site 0 ironmine --relay 0 -13568,-13920 -13568,-13760 --relay 0 -13568,-13920 -13568,-12920 \
  --relay 1 -11968,-14400 -11968,-13900 --site 1 demoharbor > "$work/out"
grep '^\(site\|post\|relay\) ' "$work/out" > "$work/checks"
cat > "$work/expected" <<'END'
site 0 tubecenter -13568 -14032 dir 0
site 1 tubecenter -11968 -14016 dir 0
site 1 tubecenter -11968 -14288 dir 0
site 0 ironmine none
relay true
relay false
post -11958 -13985
post -11936 -14113
post -11952 -14250
relay true
site 1 demoharbor -12192 -14080 dir 6
END
diff -u "$work/expected" "$work/checks"
# The report follows the checks.
grep -q '^clock game ' "$work/out"

for bad in "--site 0" "--site 13 tubecenter" "--relay 0 1,2" "--relay 0 1,2 3" "--relay x 1,2 3,4"; do
  set +e
  # shellcheck disable=SC2086
  "$mission" check "$work/game" demo $bad > /dev/null 2>&1
  status=$?
  set -e
  [ "$status" = 2 ] || { echo "accepted: $bad"; exit 1; }
done
set +e
"$mission" check "$work/game" demo --site 0 nosuchtemplate > /dev/null 2>&1
status=$?
set -e
[ "$status" = 1 ]
