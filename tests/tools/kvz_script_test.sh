#!/usr/bin/env bash
# kvz-script on the demo scenario: the whole run through its cut-scene and both missions to the
# main menu, a cond skipped by a set string, a lost mission stopping the script, positions saved
# at a yield (their exact text) and resumed from, and the refusals.
# Usage: kvz_script_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SCRIPT
set -euo pipefail
mkdemo=$1
script=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
game=$work/game

expect() {
  if ! diff -u "$work/expected" "$work/out"; then
    echo "kvz_script_test: unexpected trace of: $*" >&2
    exit 1
  fi
}

"$script" scenario "$game" Demo end won won > "$work/out"
cat > "$work/expected" <<'END'
set demo_started
play data\cutscenes\intro.bik
map demo
set second_mission
map demo2
set demo_finished
menu
END
expect whole run

# A finished demo skips the cut-scene; the outcomes run out at the first mission.
"$script" scenario "$game" demo --strings demo_finished,other > "$work/out"
printf 'set demo_started\nmap demo\nwaiting\n' > "$work/expected"
expect strings

"$script" scenario "$game" Demo end lost won > "$work/out"
printf 'set demo_started\nplay data\\cutscenes\\intro.bik\nmap demo\nstopped\n' > "$work/expected"
expect lost

# The position at the first mission (the switch is next) and inside the switch's case body.
"$script" scenario "$game" Demo --pos-after 2 pos2 end > "$work/out"
printf 'set demo_started\nplay data\\cutscenes\\intro.bik\nmap demo\nwaiting\n' > "$work/expected"
expect pos-after 2
printf 'state {\n\tscenario "Demo";\n\tcur_command 4;\n\tstack;\n\texec 0;\n\tstrings "demo_started";\n}' > "$work/expected"
cp "$game/pos2" "$work/out"
expect pos2 text
"$script" scenario "$game" Demo --pos-after 3 pos3 end won > "$work/out"
printf 'state {\n\tscenario "Demo";\n\tcur_command 10;\n\tstack 9\n;\n\texec 0;\n\tstrings "second_mission" "demo_started";\n}' > "$work/expected"
cp "$game/pos3" "$work/out"
expect pos3 text

"$script" scenario "$game" Demo --from-pos pos2 won won > "$work/out"
printf 'set second_mission\nmap demo2\nset demo_finished\nmenu\n' > "$work/expected"
expect from pos2
"$script" scenario "$game" Demo --from-pos pos3 won > "$work/out"
printf 'set demo_finished\nmenu\n' > "$work/expected"
expect from pos3

# Refusals: an unknown scenario, a position naming another, wrong arguments.
if "$script" scenario "$game" Nothing > /dev/null 2>&1; then exit 1; fi
printf 'state { scenario "Other"; cur_command 1; exec 1; }' > "$game/bad"
if "$script" scenario "$game" Demo --from-pos bad > /dev/null 2>&1; then exit 1; fi
set +e
"$script" scenario "$game" Demo maybe > /dev/null 2>&1
[ $? = 2 ] || exit 1
"$script" run "$game" Demo > /dev/null 2>&1
[ $? = 2 ] || exit 1
echo "kvz_script_test: ok"
