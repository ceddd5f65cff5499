#!/usr/bin/env bash
# kvz-sim's voice chat: two computers start the network demo mission; the second talks a 440 Hz
# tone (--capture sine:440, `voice talk on`) and the host, which listens (--capture silence),
# writes what its voice sample played (--play-out): the tone is there, well above its
# neighbours. At the same time, in folders of their own and on a /24 of their own, a computer
# whose captured sound has only low bytes (--capture lowbytes) sends no voice: the host hears
# silence. The addresses are the test's own /24s of the loopback.
# Usage: kvz_sim_voice_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM
set -euo pipefail
mkdemo=$1
sim=$2
# shellcheck source=kvz_sim_net_folders.sh
source "$(dirname "$0")/kvz_sim_net_folders.sh"
net_folders join
sides=(host join)
# The two computers' scripts in $work, for $net.
scripts() {
cat > "$work/host/sim/voice.txt" << END
net settings 1 -1 0
net alliance 0
net slot 0 0 0
net slot 1 1 1
net host Host netdemo netdemo
net await players 2 30
net start
net await mission 60
net await chat done 1 60
END
cat > "$work/join/sim/voice.txt" << END
net settings 1 -1 0
net alliance 1
net slot 0 0 0
net slot 1 1 1
net join Guest $net.1
net await mission 60
voice talk on
run 3
voice talk off
net chat 1000 done
run 1
END
}

# The power of a frequency in the 16-bit samples of a WAV file (after its 44-byte header),
# from the second second on (Goertzel).
power() {
  od -An -t d2 -v -j 44 "$1" | tr -s ' ' '\n' | grep -v '^$' |
    awk -v hz="$2" 'BEGIN { k = 2 * cos(2 * 3.14159265358979 * hz / 8000); s1 = 0; s2 = 0 }
      NR > 8000 { s0 = $1 + k * s1 - s2; s2 = s1; s1 = s0 }
      END { printf "%.0f\n", s1 * s1 + s2 * s2 - k * s1 * s2 }'
}

play() {
  rm -f "$work/heard.wav" "$work/host/logs/net.log"
  timeout 90 "$sim" "$work/host" 'sim\voice.txt' --bind "$net.1" --capture silence --play-out "$work/heard.wav" \
    > "$work/host.out" 2> "$work/host.err" &
  pids=($!)
  net_await_host "${pids[0]}"
  timeout 90 "$sim" "$work/join" 'sim\voice.txt' --bind "$net.2" --capture "$1" > "$work/join.out" 2> "$work/join.err" &
  pids+=($!)
  local host=0 join=0
  wait "${pids[0]}" || host=$?
  wait "${pids[1]}" || join=$?
  pids=()
  if [ "$host" != 0 ] || [ "$join" != 0 ] || [ ! -s "$work/heard.wav" ]; then
    echo "host $host, join $join" >&2
    cat "$work/host.out" "$work/host.err" "$work/join.out" "$work/join.err" >&2
    exit 1
  fi
}

# Whether the host heard the tone well above its neighbours; says why not on stderr.
heard_tone() {
  local tone other hz
  tone=$(power "$work/heard.wav" 440)
  for hz in 300 350 530 600 880; do
    other=$(power "$work/heard.wav" "$hz")
    if [ "$(awk -v t="$tone" -v o="$other" 'BEGIN { print (t > 30 * o && t > 1e9) ? 1 : 0 }')" != 1 ]; then
      echo "kvz_sim_voice_test: 440 Hz $tone, $hz Hz $other" >&2
      return 1
    fi
  done
}

# The capture is fed in real time: on a machine too busy to keep up the host hears gaps, so the
# tone gets three tries.
tone() {
  local heard=0 attempt
  for attempt in 1 2 3; do
    play sine:440
    if heard_tone; then heard=1; break; fi
    echo "kvz_sim_voice_test: try $attempt did not carry the tone" >&2
  done
  [ "$heard" = 1 ]
}

low_bytes() {
  local loudest
  play lowbytes
  loudest=$(od -An -t d2 -v -j 44 "$work/heard.wav" | tr -s ' ' '\n' | grep -v '^$' |
    awk '{ v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
  [ "$loudest" = 0 ] || { echo "kvz_sim_voice_test: low bytes were heard ($loudest)" >&2; exit 1; }
}

# The two parts at once, each in folders of its own and on a /24 of its own: each mostly waits
# while the tone is talked in real time.
part() {
  scripts
  "$1"
}
net_at_once part tone low_bytes
echo "kvz-sim voice: ok"
