#!/usr/bin/env bash
# Every benchmark once, briefly: the smoke run fails when any benchmark ends with an error (a
# benchmark whose scene cannot be made, or that finds it measured nothing, says so with one),
# and names those benchmarks with their messages. Timings are not looked at.
# Usage: bench_smoke_test.sh KVZ_BENCH
set -euo pipefail
bench=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
# The shortest run a benchmark allows: one iteration unless it asks for more.
if ! "$bench" --benchmark_min_time=0.000001 --benchmark_out="$out/run.json" --benchmark_out_format=json \
  > "$out/console.txt" 2>&1; then
  cat "$out/console.txt"
  echo "bench_smoke: the benchmark program failed" >&2
  exit 1
fi
count=$(grep -c '"run_name":' "$out/run.json" || true)
errors=$(awk '
  /"name":/ { name = $0; sub(/^[^:]*: "/, "", name); sub(/",?$/, "", name) }
  /"error_occurred": true/ { failed = 1 }
  /"error_message":/ && failed { message = $0; sub(/^[^:]*: "/, "", message); sub(/",?$/, "", message); print name ": " message; failed = 0 }
' "$out/run.json")
if [ "$count" -eq 0 ]; then
  cat "$out/console.txt"
  echo "bench_smoke: no benchmark ran" >&2
  exit 1
fi
if [ -n "$errors" ]; then
  echo "bench_smoke: benchmarks that ended with an error:" >&2
  echo "$errors" >&2
  exit 1
fi
echo "bench_smoke: $count benchmarks ran without an error"
