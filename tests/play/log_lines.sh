#!/usr/bin/env bash
# Play: what the game writes to logs/log.log is in the file within a second, while the game runs
# on, and none of it is lost when the game is ended by an interrupt (SIGINT, Ctrl+C), a
# termination request (SIGTERM) or a fault sent from outside (SIGSEGV). The game is left at the
# main menu, sleeping in its script; the file is looked at until the script's last lines are
# there (for at most a second), then the signal is sent, and the file holds every line the script
# logged, followed by what the end writes: the signal noted and the game's own orderly end, or
# the fault's report. A fault lands wherever the main thread is, the allocator included, where
# the report's look-ups and crash save can wait on the allocator's own lock: the report's watch
# then cuts it short within seconds and says so in the log instead of the channel's close.
PLAY_NAME=log_lines
PLAY_BUDGET=120
source "$(dirname "$0")/play_lib.sh"

play_make_demo

# Starts the game in the demo folder with the script on stdin, in the background, as play_run
# does but without waiting for its end; its process id in PLAY_PID.
start_game() {
  local script=$PLAY_DIR/script_$1.txt
  { printf 'onfail quit\n'; cat; } > "$script"
  rm -f "$PLAY_GAME/ready.txt"
  (
    cd "$PLAY_GAME" || exit 126
    export XDG_CONFIG_HOME=$PLAY_DIR/config SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
    play_gl_env
    export KVZ_INPUT_SCRIPT=$script
    exec "$PLAY_KVZ"
  ) > "$PLAY_DIR/output_$1.txt" 2>&1 &
  PLAY_PID=$!
}

# Waits (at most LIMIT seconds) until the file exists and, with a text, holds it; false when it
# never did.
file_gets() {
  local file=$1 text=$2 limit=$3 start
  start=$(date +%s%N)
  while [ $(($(date +%s%N) - start)) -le $((limit * 1000000000)) ]; do
    if [ -f "$file" ] && { [ -z "$text" ] || grep -qF -- "$text" "$file"; }; then return 0; fi
    sleep 0.02
  done
  return 1
}

# signal, what log.log says of the end after the script's lines, the status the game ends with
# (a signal's 128 + number when the signal ended it).
while read -r signal said status; do
  said=${said//_/ }
  start_game "$signal" <<'SCRIPT'
wait 10
dump ready.txt
# A park: the game must be inside a long step of its script when the signal comes (what the test
# checks is that the held line of this step reaches log.log); the test waits for this line in the
# file, then sends the signal, long before the two minutes of frames could run out.
wait 7200
quit
SCRIPT
  file_gets "$PLAY_GAME/ready.txt" "" 60 || play_fail "$signal: the main menu never came"
  # The game now waits in its script: the line of the wait is held back at most half a second.
  file_gets "$PLAY_GAME/logs/log.log" "script: wait 7200" 1 ||
    play_fail "$signal: the script's last line is not in log.log a second after it was written"
  kill -s "$signal" "$PLAY_PID"
  ended=0
  wait "$PLAY_PID" || ended=$?
  [ "$ended" = "$status" ] || play_fail "$signal: the game ended with status $ended, not $status"
  mkdir -p "$PLAY_OUTPUT"
  cp "$PLAY_GAME/logs/log.log" "$PLAY_OUTPUT/play_${PLAY_NAME}_$signal.log"
  log=$(play_log)
  # Every line the script logged, in its order, then what the end wrote, then the channel's close.
  at_wait=$(grep -n -m1 -F 'script: wait 7200' <<< "$log" | cut -d: -f1)
  at_dump=$(grep -n -m1 -F 'script: dump ready.txt' <<< "$log" | cut -d: -f1)
  at_said=$(grep -n -m1 -F -- "$said" <<< "$log" | cut -d: -f1)
  at_close=$(grep -n -F '[Close]' <<< "$log" | tail -n 1 | cut -d: -f1)
  [ -n "$at_dump" ] && [ -n "$at_wait" ] && [ "$at_dump" -lt "$at_wait" ] ||
    play_fail "$signal: log.log lost the script's lines"
  [ -n "$at_said" ] && [ "$at_wait" -lt "$at_said" ] || play_fail "$signal: log.log does not say \"$said\" after them"
  if [ -z "$at_close" ] && [ "$signal" = SIGSEGV ]; then
    at_close=$(grep -n -F 'Crash report stalled in ' <<< "$log" | tail -n 1 | cut -d: -f1)
  fi
  [ -n "$at_close" ] && [ "$at_said" -lt "$at_close" ] || play_fail "$signal: log.log is not closed after \"$said\""
  echo "$signal: \"$said\" at line $at_said of log.log, closed at line $at_close; the game ended with status $ended"
done <<'ENDS'
SIGTERM Quit_signal_15_received 0
SIGINT Quit_signal_2_received 0
SIGSEGV Exception_(0)_0xc0000005 139
ENDS

play_done
