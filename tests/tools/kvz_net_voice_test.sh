#!/usr/bin/env bash
# kvz-net voice: 150 samples of a square wave encode into two 54-byte packets (the second filled
# up with silence), which decode into 202 samples starting with the input's first sample and
# following its sign; input that is not whole samples or whole packets is refused with status 1.
# Usage: kvz_net_voice_test.sh PATH_TO_KVZ_NET
set -euo pipefail
net=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# +2000 for 25 samples, -2000 for 25, three times (150 samples, little-endian).
for _ in 1 2 3; do
  for _ in $(seq 25); do printf '\320\007'; done
  for _ in $(seq 25); do printf '\060\370'; done
done > "$work/in.raw"
"$net" voice encode "$work/in.raw" "$work/voice.bin"
[ "$(stat -c %s "$work/voice.bin")" = 108 ] || fail "encoded size $(stat -c %s "$work/voice.bin")"
[ "$(od -An -tx1 -N4 "$work/voice.bin" | tr -d ' ')" = d0070000 ] || fail "first packet header"
[ "$(od -An -tx1 -j56 -N2 "$work/voice.bin" | tr -d ' ')" != 00 ] || fail "the index is not carried"
"$net" voice decode "$work/voice.bin" "$work/out.raw"
[ "$(stat -c %s "$work/out.raw")" = 404 ] || fail "decoded size $(stat -c %s "$work/out.raw")"
[ "$(od -An -tx1 -N2 "$work/out.raw" | tr -d ' ')" = d007 ] || fail "first sample"
# Samples 20 and 45 (well inside a half period) keep the input's sign.
[ "$(od -An -td2 -j40 -N2 "$work/out.raw" | tr -d ' ')" -gt 1000 ] || fail "sample 20"
[ "$(od -An -td2 -j90 -N2 "$work/out.raw" | tr -d ' ')" -lt -1000 ] || fail "sample 45"
head -c 55 "$work/voice.bin" > "$work/cut.bin"
set +e
out=$("$net" voice decode "$work/cut.bin" "$work/x.raw")
status=$?
set -e
[ "$status" = 1 ] && [ "$out" = "refused: the input is not whole 54-byte packets" ] || fail "cut packet: $status $out"
head -c 3 "$work/in.raw" > "$work/odd.raw"
set +e
out=$("$net" voice encode "$work/odd.raw" "$work/x.bin")
status=$?
set -e
[ "$status" = 1 ] && [ "$out" = "refused: the PCM input is not whole 16-bit samples" ] || fail "odd input: $status $out"
echo "kvz-net voice: ok"
