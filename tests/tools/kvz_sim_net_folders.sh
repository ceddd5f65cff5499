# Sourced by the network tests of kvz-sim. net_folders SIDE...: a work folder ($work) that goes
# at the end, with every process of `pids` ended, and the demo folder that $mkdemo writes, in
# $work/host and copied for each SIDE named.
net_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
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
