# Sourced by the network tests of kvz-sim. net_folders SIDE...: a work folder ($work) that goes
# at the end, with every process of `pids` ended, and the demo folder that $mkdemo writes, in
# $work/host and copied for each SIDE named.
net_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
  for claim in "${net_claims[@]}"; do rm -rf "$claim"; done
}

# net_pick COUNT: a run of COUNT /24s of the loopback that no other test of this machine uses
# while this one runs (tests of other builds and clones included): $net_base (127.A) and
# $net_octet (B), for 127.A.B to 127.A.(B + COUNT - 1). Each /24 is claimed by a folder made for
# it under the temporary folder (made at once or not at all), which goes with the test; a claim
# whose test ended without removing it (its process killed) is taken over.
net_claims=()
net_pick() {
  local count=$1 k dir owner
  local -a made
  while :; do
    net_base=127.$((RANDOM % 100 + 100))
    net_octet=$((RANDOM % (251 - count) + 1))
    made=()
    for ((k = 0; k < count; ++k)); do
      dir=${TMPDIR:-/tmp}/kvz-net-claim.$net_base.$((net_octet + k))
      if ! mkdir "$dir" 2> /dev/null; then
        owner=$(cat "$dir/pid" 2> /dev/null || true)
        # (Moved aside first: of two tests finding the same dead claim only one takes it.)
        [ -n "$owner" ] && [ ! -d "/proc/$owner" ] && mv "$dir" "$dir.$$.$RANDOM" 2> /dev/null &&
          rm -rf "$dir".$$.* && mkdir "$dir" 2> /dev/null || break
      fi
      echo $$ > "$dir/pid"
      made+=("$dir")
    done
    net_claims+=("${made[@]}")
    ((${#made[@]} == count)) && break
    # One of the run is another test's: the claims made go, and another run is tried.
    for dir in "${made[@]}"; do rm -rf "$dir"; done
    net_claims=("${net_claims[@]:0:${#net_claims[@]} - ${#made[@]}}")
  done
}

net_folders() {
  local side
  work=$(mktemp -d)
  pids=()
  trap net_cleanup EXIT
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  "$mkdemo" "$work/host" > /dev/null
  for side in "$@"; do cp -r "$work/host" "$work/$side"; done
}

# net_fail TEXT...: the test's failure with every side's output and the end of its net.log (the
# sides of `sides`, and a fake lobby's when there is one); ends the test.
net_fail() {
  local side
  echo "$(basename "$0" .sh): $*" >&2
  for side in "${sides[@]}"; do
    echo "== $side" >&2
    cat "$work/$side.out" "$work/$side.err" >&2 || true
    # What its driver logged last: why a connection was made or not, which requests came.
    if [ -f "$work/$side/logs/net.log" ]; then
      echo "-- $side: the end of logs/net.log" >&2
      tail -n 40 "$work/$side/logs/net.log" >&2
    fi
  done
  if [ -f "$work/lobby.out" ]; then
    echo "== lobby" >&2
    cat "$work/lobby.out" >&2
  fi
  exit 1
}

# net_await_line FILE LINE PID: waits (at most 120 s) until FILE has the line LINE, or the
# process PID has ended (then status 1).
net_await_line() {
  local i
  for ((i = 0; i < 1200; ++i)); do
    grep -qx "$2" "$1" 2> /dev/null && return 0
    kill -0 "$3" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# net_await_host PID: waits until the host's game (in $work/host, process PID) is open, so that the
# others ask to join only then: on a busy machine a program's start can take longer than a
# computer keeps asking. Ends the test when it does not open.
net_await_host() {
  net_await_line "$work/host/logs/net.log" "CNetDriver: CreatingServer - successfull" "$1" ||
    net_fail "the host opened no game"
}

# net_statuses: waits for every process of `pids`, in turn; their exit statuses in $statuses
# (" S1 S2 ..."), `pids` emptied.
net_statuses() {
  local pid status
  statuses=""
  for pid in "${pids[@]}"; do
    status=0
    wait "$pid" || status=$?
    statuses="$statuses $status"
  done
  pids=()
}

# net_start SIDE K ARGUMENTS...: one kvz-sim computer in the background in SIDE's folder, bound
# to $net.K (in mode netns: in namespace computerK, bound to the any address), with a limit of
# $net_limit seconds (150 unless set); its output in $work/SIDE.out and .err, its pid in `pids`.
net_start() {
  local side=$1 k=$2
  shift 2
  if [ "${mode:-}" = netns ]; then
    ip netns exec "computer$k" timeout "${net_limit:-150}" "$sim" "$work/$side" "$@" --bind 0.0.0.0 \
      > "$work/$side.out" 2> "$work/$side.err" &
  else
    timeout "${net_limit:-150}" "$sim" "$work/$side" "$@" --bind "$net.$k" > "$work/$side.out" 2> "$work/$side.err" &
  fi
  pids+=($!)
}

# net_at_once FUNCTION NAME...: FUNCTION NAME for every NAME, each in a subshell of its own, with
# $work a folder of its own ($work/NAME, with copies of the demo folders of `sides`), $net a /24
# of the loopback of its own and a list `pids` of its own, whose processes end with it. The parts
# mostly wait on the game's clock, so together they take hardly longer than the longest alone;
# but each computer's start and mission load keep a core busy for a while (several times as long
# in a sanitizer build), so at most $net_parts parts run at once (all unless set): the next
# starts when the oldest has ended. Each part's output comes once all have ended, in the order
# named; fails when any part failed.
net_at_once() {
  local run=$1
  shift
  net_pick $#
  local root=$work base=$net_base octet=$net_octet status=0 g side
  local limit=${net_parts:-$#}
  local -a names=("$@") parts=()
  # Waits for part K; its failure is noted in its output.
  collect() {
    wait "${parts[$1]}" || { status=1; echo "$(basename "$0" .sh): ${names[$1]} failed" >> "$root/${names[$1]}.log"; }
  }
  for ((g = 0; g < ${#names[@]}; ++g)); do
    ((g < limit)) || collect $((g - limit))
    (
      work=$root/${names[g]}
      net=$base.$((octet + g))
      pids=()
      trap 'for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done' EXIT
      mkdir "$work"
      for side in "${sides[@]}"; do cp -r "$root/$side" "$work/"; done
      "$run" "${names[g]}"
    ) > "$root/${names[g]}.log" 2>&1 &
    parts+=($!)
    pids+=($!)
  done
  for ((g = ${#names[@]} > limit ? ${#names[@]} - limit : 0; g < ${#names[@]}; ++g)); do collect "$g"; done
  for ((g = 0; g < ${#names[@]}; ++g)); do cat "$root/${names[g]}.log"; done
  pids=()
  return "$status"
}
