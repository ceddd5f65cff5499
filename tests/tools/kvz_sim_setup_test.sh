#!/usr/bin/env bash
# Three kvz-sim computers gather on the network demo map's setup screen (the demo folder's
# sim\setup_host.txt, sim\setup_join.txt and sim\setup_third.txt), each in its own game folder on
# the test's own 127.X.Y.0/24: they choose islands 2, 0 and 1, alliances and logos, the host adds
# a computer player on island 3, and Play starts the mission. Afterwards every logo cache holds
# the other players' custom logos byte for byte, and every computer's data\temp\player<n>.tga is
# the logo of the player whose island is n: each computer's game player number is its island.
# With a third argument "lobby" the same three start from the lobby's parameter files against a
# fake lobby server, which must receive one 600 from each computer with its lobby id; the files
# list the players' logos in the players' order under names that are not theirs, and each row,
# and each computer's data\temp\player<n>.tga, shows the logo of the player's place.
# Usage: kvz_sim_setup_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM [lobby PATH_TO_FAKE_LOBBY]
set -euo pipefail
mkdemo=$1
sim=$2
mode=${3:-screen}
lobby=${4:-}
for variable in $(compgen -e | grep '^KVZ_NET_' || true); do unset "$variable"; done
# shellcheck source=kvz_sim_net_folders.sh
source "$(dirname "$0")/kvz_sim_net_folders.sh"
net_folders join third
net_pick 1
net=$net_base.$net_octet
sides=(host join third)
for side in "${sides[@]}"; do
  sed -i -e "s/127\.0\.0\./$net./g" "$work/$side"/sim/setup_*.txt
done

net_limit=120

if [ "$mode" = lobby ]; then
  # The lobby's files: the host creates the game; every file names the three players' ids and
  # addresses; the islands count from 1.
  port=$((RANDOM % 20000 + 20000))
  "$lobby" "$net.9" "$port" 3 60 > "$work/lobby.out" &
  lobbypid=$!
  pids+=("$lobbypid")
  names=(Host Ann Bob)
  islands=(3 1 2)
  teams=(0 1 0)
  for k in 1 2 3; do
    side=${sides[k - 1]}
    creator=false
    [ "$k" = 1 ] && creator=true
    {
      printf 'GameParamName=netdemo\nMapSet=netdemo\nNumberOfPlayers=3\n'
      printf 'LocalPlayerNickname=%s\nLocalPlayerCreator=%s\nLocalPlayerTeamID=%s\nLocalPlayerIslandID=%s\n' \
        "${names[k - 1]}" "$creator" "${teams[k - 1]}" "${islands[k - 1]}"
      printf 'TurnTime=0\nCombatMode=Normal\nTechLevel=Basic\n'
      printf 'PlayerID0=501\nPlayerID1=502\nPlayerID2=503\n'
      printf 'PlayerIP0=%s.1:6000\nPlayerIP1=%s.2:6000\nPlayerIP2=%s.3:6000\n' "$net" "$net" "$net"
      # The logos in the players' order, under names that are not theirs; the lobby put them
      # into every computer's cache.
      printf 'Player0=logo_small.tga\nPlayer1=logo_large.tga\nPlayer2=player3.tga\n'
    } > "$work/$side/lobby.txt"
    mkdir -p "$work/$side/data/temp/logocache"
    for logo in logo_small logo_large player3; do
      cp "$work/$side/data/logos/$logo.tga" "$work/$side/data/temp/logocache/"
    done
    # The lobby start makes the screen and takes the islands; the host plays once the others
    # said they are there (their island choices go before their chat line). Ann is alone in her
    # alliance, so her leaving ends the game: she leaves only once Bob said that his mission
    # runs, and Bob leaves on his own.
    case $k in
      1) printf 'net await players 3 60\nnet await chat ready 2 60\nnet await logos 60\nsetup print\nsetup play\nnet await setup-start 60\nnet await mission 60\nnet await chat in 1 60\nnet await left 0 60\nnet await left 1 60\nnet leave\n' ;;
      2) printf 'net await players 3 60\nsetup chat ready\nnet await setup-start 60\nnet await mission 60\nnet await chat in 1 60\nnet leave\n' ;;
      *) printf 'net await players 3 60\nsetup chat ready\nnet await setup-start 60\nnet await mission 60\nnet chat 1000 in\nrun 1\nnet leave\n' ;;
    esac > "$work/$side/sim/lobby_run.txt"
  done
  net_start host 1 'sim\lobby_run.txt' --lobby lobby.txt --lobby-server "$net.9:$port"
  net_await_host "${pids[-1]}"
  net_start join 2 'sim\lobby_run.txt' --lobby lobby.txt --lobby-server "$net.9:$port"
  net_start third 3 'sim\lobby_run.txt' --lobby lobby.txt --lobby-server "$net.9:$port"
  statuses=""
  for pid in "${pids[@]:1}"; do
    status=0
    wait "$pid" || status=$?
    statuses="$statuses $status"
  done
  [ "$statuses" = " 0 0 0" ] || net_fail "statuses$statuses"
  wait "$lobbypid" || net_fail "the fake lobby did not hear from every computer"
  pids=()
  # One 600 from each computer with its lobby id, its address in the message.
  for k in 1 2 3; do
    grep -qx "from $net.$k type 600 ack 1 address $net.$k data $((500 + k))" "$work/lobby.out" ||
      net_fail "no mission-started message from $net.$k"
  done
  # After `net leave` one 2001 from each, with its address as data.
  for k in 1 2 3; do
    [ "$(grep -c "^from $net.$k type 2001 ack 1 address $net.$k " "$work/lobby.out")" = 1 ] ||
      net_fail "not one game-ended message from $net.$k"
  done
  # The islands the files gave (counted from 1): the host 2, Ann 0, Bob 1; each row with the
  # logo in the player's place of the files.
  grep -qF 'row 0 state 3 name "Host" alliance 0 island 2 logo "data\temp\logocache\logo_small.tga"' \
    "$work/host.out" || net_fail "the host's row"
  # The clients take rows 1 and 2 in the order they happen to join.
  grep -Eq '^row [12] state 3 name "Ann" alliance 1 island 0 logo "data\\temp\\logocache\\logo_large.tga"$' \
    "$work/host.out" || net_fail "Ann's row"
  grep -Eq '^row [12] state 3 name "Bob" alliance 0 island 1 logo "data\\temp\\logocache\\player3.tga"$' \
    "$work/host.out" || net_fail "Bob's row"
  # The mission's logos on every computer: player n is the player of island n.
  logos="$work/host/data/logos"
  for side in "${sides[@]}"; do
    cmp "$logos/logo_large.tga" "$work/$side/data/temp/player0.tga" || net_fail "$side: player 0 is not Ann's logo"
    cmp "$logos/player3.tga" "$work/$side/data/temp/player1.tga" || net_fail "$side: player 1 is not Bob's logo"
    cmp "$logos/logo_small.tga" "$work/$side/data/temp/player2.tga" || net_fail "$side: player 2 is not the host's logo"
  done
  echo "lobby start: ok"
  exit 0
fi

net_start host 1 'sim\setup_host.txt'
net_await_host "${pids[-1]}"
net_start join 2 'sim\setup_join.txt'
net_start third 3 'sim\setup_third.txt'
net_statuses
[ "$statuses" = " 0 0 0" ] || net_fail "statuses$statuses"
for side in "${sides[@]}"; do
  grep -qx "reached mission" "$work/$side.out" || net_fail "$side did not reach the mission"
done
# The host's screen before Play.
grep -qx 'row 0 state 3 name "Host" alliance 0 island 2 logo "logo_small.tga"' "$work/host.out" || net_fail "host's row"
# The clients take rows 1 and 2 in the order they happen to join.
grep -Eqx 'row [12] state 3 name "Ann" alliance 1 island 0 logo "data\\temp\\logocache\\Ann_Kvz.tga"' "$work/host.out" ||
  net_fail "Ann's row"
grep -Eqx 'row [12] state 3 name "Bob" alliance 0 island 1 logo "player1.tga"' "$work/host.out" || net_fail "Bob's row"
grep -qx 'row 3 state 1 name "" alliance 1 island 3 logo "player3.tga"' "$work/host.out" || net_fail "the computer's row"
grep -qx 'settings combat 1 turnlimit -1 tech 0' "$work/host.out" || net_fail "settings"
logos="$work/host/data/logos"
# The caches: the other players' custom logos, byte for byte.
cmp "$logos/logo_large.tga" "$work/host/data/temp/logocache/Ann_Kvz.tga" || net_fail "the host's cache of Ann's logo"
cmp "$logos/logo_small.tga" "$work/join/data/temp/logocache/Host_Kvz.tga" || net_fail "Ann's cache of the host's logo"
cmp "$logos/logo_small.tga" "$work/third/data/temp/logocache/Host_Kvz.tga" || net_fail "Bob's cache of the host's logo"
cmp "$logos/logo_large.tga" "$work/third/data/temp/logocache/Ann_Kvz.tga" || net_fail "Bob's cache of Ann's logo"
# The mission's logos: player n is the player of island n.
for side in "${sides[@]}"; do
  cmp "$logos/logo_large.tga" "$work/$side/data/temp/player0.tga" || net_fail "$side: player 0 is not Ann"
  cmp "$logos/player1.tga" "$work/$side/data/temp/player1.tga" || net_fail "$side: player 1 is not Bob"
  cmp "$logos/logo_small.tga" "$work/$side/data/temp/player2.tga" || net_fail "$side: player 2 is not the host"
done
echo "setup screen: ok"
