#!/usr/bin/env bash
# kvz-sim's service command: the demo's service vehicle serves a damaged tank beside it (a
# complete service with a budget of 300: 100 energy and 8 health points, 14 action points); once
# it is idle the tank misses nothing, then 40 energy; an enemy gets nothing, and a malformed line
# stops the script with its reason. The water service unit serves a ship through the same
# command.
# Usage: kvz_sim_ant_service_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM
set -euo pipefail
mkdemo=$1
sim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
folder=$(find "$work/game" -maxdepth 1 -iname sim -type d)
cat > "$folder/antservice.txt" <<'END'
terrain -300 -300 300 300 0 40
player 0 alliance 0 team 1 speed 0
player 1 alliance 1 team 2 speed 0
local 0
turn 0
unit ant DemoAnt 0 0 0 0
unit tank DemoPanzer 0 24 0 4
unit enemy DemoPanzer 1 0 30 4
set ant energy 500
set ant ap 100
set tank energy 900
set tank health 90
service ant tank complete 300
wait ant 30
service ant tank recharge -1
set tank energy 960
service ant tank recharge -1
service ant enemy repair -1
service ant tank repair
END
if "$sim" "$work/game" 'sim\antservice.txt' > "$work/out" 2> "$work/err"; then
  echo "the malformed service line was accepted" >&2
  exit 1
fi
cat > "$work/expected" <<'END'
recharge=100 repair=8 upgrade=0 energy=300 ap=14
ant idle t=3.040
recharge=0 repair=0 upgrade=0 energy=0 ap=0
recharge=40 repair=0 upgrade=0 energy=40 ap=7
recharge=0 repair=0 upgrade=0 energy=0 ap=0
END
diff -u "$work/expected" "$work/out"
grep -qx 'kvz-sim: line 19: service NAME TARGET recharge|repair|upgrade|complete AMOUNT' "$work/err"

# The water service unit through the same command: with 90 action points its recharge is refused
# and costs nothing; with 200 it recharges the ship's missing 500 (base 70 + 30 action points,
# 70 + 500 energy); it gives no complete service, and a warship serves nobody.
cat > "$folder/spiderservice.txt" <<'END'
terrain -300 -300 300 300 7 40
player 0 alliance 0 team 1 speed 0
local 0
turn 0
unit spider DemoSpider 0 0 0 2
unit ship DemoOrca 0 30 0 6
set spider maxap 200
set spider ap 90
set spider energy 1000
set ship energy 500
service spider ship recharge -1
set spider ap 200
service spider ship recharge -1
service spider ship complete -1
END
if "$sim" "$work/game" 'sim\spiderservice.txt' > "$work/out" 2> "$work/err"; then
  echo "a complete service of the water service unit was accepted" >&2
  exit 1
fi
printf 'recharge=0 repair=0 upgrade=0 energy=0 ap=0\nrecharge=500 repair=0 upgrade=0 energy=570 ap=100\n' |
  diff -u - "$work/out"
grep -qx 'kvz-sim: line 14: "spider" gives no complete service' "$work/err"
sed -i 's/^service spider ship complete -1$/service ship spider recharge -1/' "$folder/spiderservice.txt"
if "$sim" "$work/game" 'sim\spiderservice.txt' > /dev/null 2> "$work/err"; then exit 1; fi
grep -qx 'kvz-sim: line 14: "ship" is no service vehicle' "$work/err"
