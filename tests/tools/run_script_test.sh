#!/usr/bin/env bash
# scripts/run with stand-ins for the built mkdemo and kvz: the demo folder is written when it is
# missing, kept (with a player's edits) while mkdemo stays the same, written again when mkdemo
# changes, the script says which, and the game starts in the demo folder with the arguments.
# Usage: run_script_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build"
cat > "$work/build/mkdemo" <<'EOF2'
#!/usr/bin/env bash
mkdir -p "$1/data"
echo "made" > "$1/data/file.txt"
EOF2
cat > "$work/build/kvz" <<'EOF2'
#!/usr/bin/env bash
echo "game in $(pwd) with $*"
EOF2
chmod +x "$work/build/mkdemo" "$work/build/kvz"
export KVZ_RUN_NO_BUILD=1 KVZ_BUILD_DIR="$work/build" KVZ_DEMO_DIR="$work/demo"
export DISPLAY=:stand-in  # no offscreen notice

run() { "$source_dir/scripts/run" "$@" > "$work/out.txt"; }
expect_line() {
  grep -qxF "$1" "$work/out.txt" || { echo "expected the line: $1" >&2; cat "$work/out.txt" >&2; exit 1; }
}

run -setup
expect_line "scripts/run: demo folder $work/demo written (there was none)"
expect_line "game in $work/demo with -setup"
[ "$(cat "$work/demo/data/file.txt")" = made ]

echo "edited by the player" > "$work/demo/data/file.txt"
run
expect_line "scripts/run: demo folder $work/demo kept as it is (mkdemo has not changed)"
[ "$(cat "$work/demo/data/file.txt")" = "edited by the player" ]

echo "# a new mkdemo" >> "$work/build/mkdemo"
run
expect_line "scripts/run: demo folder $work/demo written again (mkdemo has changed)"
[ "$(cat "$work/demo/data/file.txt")" = made ]
run
expect_line "scripts/run: demo folder $work/demo kept as it is (mkdemo has not changed)"
echo "scripts/run test passed"
