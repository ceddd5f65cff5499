#!/usr/bin/env bash
# One attack on a running network game, on the loopback: three kvz-sim computers (the host,
# player 0 in alliance 0; the second, player 1 in alliance 1; the third, player 2 in alliance 0)
# start the network demo mission on the test's own /24 of 127.0.0.0/8 and meet at a chat line;
# then the attack comes, and afterwards alliance 0 plays its turn (the host's and the third's
# tanks move), alliance 1's begins, and every computer still in the game writes the shared state,
# which must be equal and unpaused. The attacks (MODE):
#   member   the second computer's own program sends a pause, the end of alliance 0's turn and a
#            creation to all, as only the server may;
#   spoof    the same three, in the second computer's name, from its address on another port
#            (a second program there), under every data id a message could have;
#   connect  a second program on the second computer's address asks to join the running game;
#   restart  the third computer's program is killed and started again: it is refused, and the
#            host and the second go on without it once its silence tells it is lost;
#   ack      a stranger acknowledges everything the second computer sends and answers its pings,
#            while 30 % of what the second sends is lost;
#   flood    a stranger throws 20,000 malformed, truncated, oversized and foreign datagrams at
#            the host: its net.log grows by little;
#   toone    the second computer's own program sends a destruction of the host's tank and its
#            scrapping (an entity command) to the third computer alone;
#   toonesetup the second computer's own program sends the same to the third computer alone in
#            the setup screen's sequence, which the game no longer uses, and then a destruction of
#            the host's third tank to the server alone: the server's game refuses that one, which
#            the server's relay does not count among those it dropped;
#   owner    the second computer's own program sends to all an upgrade of the host's second tank
#            to level 3, of its own tank beyond its template's levels, and the scrapping of the
#            host's third tank;
#   cargo    the second computer puts its own tank into its military headquarters (as any
#            player may), then asks the server to put the host's tank into its own headquarters;
#            the third computer asks to send the second's tank out and to move it into the
#            third's headquarters: only the first is carried out;
#   return   the third computer's program leaves the game, and is started again: it is refused
#            at once.
# Every process has a wall-clock limit and every await a timeout.
# Usage: kvz_sim_net_attack_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_SIM MODE
set -euo pipefail
mkdemo=$1
sim=$2
attack=$3
case $attack in
  member|spoof|connect|restart|ack|flood|toone|toonesetup|owner|cargo|return) ;;
  *) echo "kvz_sim_net_attack_test: no attack \"$attack\"" >&2; exit 2 ;;
esac
for variable in $(compgen -e | grep '^KVZ_NET_' || true); do unset "$variable"; done
# shellcheck source=kvz_sim_net_folders.sh
source "$(dirname "$0")/kvz_sim_net_folders.sh"
net_folders join third other
net_pick 1
net=$net_base.$net_octet
sides=(host join third other)
net_limit=120
: > "$work/other.out"
: > "$work/other.err"

# The scripts. Before the attack the three meet at "ready" and hold until the test has made the
# attack and says so by the file "attacked" in each game folder, then a second more for what the
# attack sent to reach them; ATTACK is what the second computer itself does after "ready".
attack_lines=""
third_lines=""
case $attack in
  member)
    attack_lines='net forge 1000 pause
net forge 1000 turn 0
net forge 1000 create DemoPanzer 1 -13100 -14000'
    ;;
  toone)
    attack_lines='net forge 2 destroy 0x00000003
net forge 2 command 0x00000004 28 0'
    ;;
  toonesetup)
    # The relay logs the first of its drops from an address in a second: the one to the server
    # comes later.
    attack_lines='net forge 2 setupdata destroy 0x00000003
net forge 2 setupdata command 0x00000004 28 0
net wait 1500
net forge 200 destroy 0x00000005'
    ;;
  owner)
    attack_lines='net forge 1000 command 0x00000004 0 3
net forge 1000 command 0x10000003 0 3
net forge 1000 command 0x00000005 28 0'
    ;;
  cargo)
    # The second's own tank goes in first; once the third hears so, it makes its requests.
    attack_lines='net forge 200 goinside 0x10000004 0x10000002
net await calm 30
net chat 1000 loaded
net forge 200 goinside 0x00000004 0x10000002'
    third_lines='net await chat loaded 1 60
net forge 200 sendout 0x10000002 0x10000004
net forge 200 cargo 0x10000004 0x20000002 0x10000002'
    ;;
esac
# Under the stranger's acknowledgements (once it runs) the second computer says a dozen things,
# each of which must reach the others although 30 % of what it sends is lost.
notes=""
after_lines=""
if [ "$attack" = ack ]; then
  after_lines=$(for ((i = 0; i < 12; ++i)); do echo "net chat 1000 note"; done)
  notes='net await chat note 12 60\n'
fi
hold='net await file attacked 60\nrun 1\n'
# Where the third computer leaves, the others tell it that they have met: it leaves only then.
met=""
[ "$attack" = return ] && met='net chat 1000 met\n'
start_lines() {  # ALLIANCE
  printf 'net settings 1 -1 0\nnet alliance %s\nnet slot 0 0 0\nnet slot 1 1 1\nnet slot 2 0 2\n' "$1"
}
# The end: alliance 1's turn has begun; the computers meet, write the state and meet again.
# OTHERS is how many other computers are left. The computers play on for two seconds before they
# leave: the game's own wait, on leaving, for the acknowledgement of what it sent last is not
# enough (without these seconds the second computer once waited in vain for the others' last
# line after they had left).
end_lines() {
  printf 'net await turn 1 90\nnet await calm 30\nnet chat 1000 calm\nnet await chat calm %s 60\n' "$1"
  printf 'net await calm 30\ndump state.txt\nnet chat 1000 dumped\nnet await chat dumped %s 60\nrun 2\n' "$1"
}
others=2
[ "$attack" = restart ] || [ "$attack" = return ] && others=1
{
  start_lines 0
  printf 'net host Host %s\nnet await players 2 60\nnet await players 3 60\nnet start\nnet await mission 90\n' "netdemo netdemo"
  printf 'net name tank 0x00000003\nnet await turn 0 60\nnet chat 1000 ready\nnet await chat ready 2 60\n'
  printf '%b' "$met"
  printf '%b' "$hold" "$notes"
  # The third computer is gone: its loss, after ten seconds of silence, or its leaving is
  # awaited.
  [ "$attack" = restart ] || [ "$attack" = return ] && printf 'net await left 2 60\n'
  printf 'move tank -14176 -14208 2\nnet await calm 30\nnet endturn\n'
  end_lines "$others"
} > "$work/host/sim/attack.txt"
{
  start_lines 1
  printf 'net join Guest %s.1\nnet await mission 90\nnet port\nnet await turn 0 60\nnet chat 1000 ready\n' "$net"
  printf 'net await chat ready 2 60\n%b' "$met"
  [ -n "$attack_lines" ] && printf '%s\n' "$attack_lines"
  printf '%b' "$hold"
  [ -n "$after_lines" ] && printf '%s\n' "$after_lines"
  end_lines "$others"
} > "$work/join/sim/attack.txt"
{
  start_lines 0
  printf 'net join Third %s.1\nnet await mission 90\nnet name tank 0x20000003\nnet await turn 0 60\n' "$net"
  printf 'net chat 1000 ready\nnet await chat ready 2 60\n'
  if [ "$attack" = return ]; then
    # The player leaves the game the way the menu does, and its program lingers a while; but only
    # once the others say they have met, so that the meeting is over for all before the leaving
    # (this test is of the refusal; that a last word before a goodbye reaches everyone is the
    # network driver's tests').
    printf 'net await chat met 2 60\nnet leave\nrun 3\n'
  else
    [ -n "$third_lines" ] && printf '%s\n' "$third_lines"
    printf '%b' "$hold" "$notes"
    printf 'move tank -12128 -14208 2\nnet await calm 30\nnet endturn\n'
    end_lines "$others"
  fi
} > "$work/third/sim/attack.txt"
# The program started again on the third computer, and the one that asks to join from the second
# computer's address: both must be refused.
{
  start_lines 0
  printf 'net join Again %s.1\nnet await closed 30\n' "$net"
} > "$work/other/sim/again.txt"

join_options=()
[ "$attack" = ack ] && join_options=(--net-faults "seed=17,loss=0.3")
pids=()
net_start host 1 'sim\attack.txt'
net_await_host "${pids[0]}"
net_start join 2 'sim\attack.txt' "${join_options[@]}"
net_await_line "$work/host.out" "reached players 2" "${pids[0]}" || net_fail "the second computer did not join"
net_start third 3 'sim\attack.txt'
for k in 0 1 2; do
  net_await_line "$work/${sides[k]}.out" "reached chat ready 2" "${pids[k]}" || net_fail "${sides[k]} did not reach the meeting"
done

# The attack.
log="$work/host/logs/net.log"
before=0
case $attack in
  member)
    net_await_line "$work/join.out" "forged type 5 to 1000" "${pids[1]}" || net_fail "the second computer forged nothing"
    ;;
  spoof)
    # A second program on the second computer's address (net id 0, the first to join) sends in
    # its name; each message under a third of the ids, so that each reaches the game once.
    printf 'net spoof %s.1:3000 0 1000 1 900 pause and turn 0 and create DemoPanzer 1 -13100 -14000\n' "$net" \
      > "$work/other/sim/spoof.txt"
    timeout 60 "$sim" "$work/other" 'sim\spoof.txt' --bind "$net.2" > "$work/other.out" 2> "$work/other.err" ||
      net_fail "the spoofing program failed"
    ;;
  connect|restart)
    if [ "$attack" = restart ]; then
      # The third computer's own process (timeout's child), killed; then started again.
      kill -9 "$(pgrep -P "${pids[2]}")"
      k=3
    else
      k=2
    fi
    timeout 60 "$sim" "$work/other" 'sim\again.txt' --bind "$net.$k" > "$work/other.out" 2> "$work/other.err" ||
      net_fail "the program that asked to join was not refused"
    grep -qx 'reached closed' "$work/other.out" || net_fail "the program that asked to join is still in the game"
    grep -qF 'Net: Receive NETMSG_CONNREF from server' "$work/other/logs/net.log" ||
      net_fail "the program that asked to join had no refusal"
    ;;
  return)
    # The third's program has left (and lingered); started again, it hears its refusal at once.
    for ((i = 0; i < 600; ++i)); do
      kill -0 "${pids[2]}" 2> /dev/null || break
      sleep 0.1
    done
    start_lines 0 > "$work/other/sim/back.txt"
    printf 'net join Back %s.1\nnet await closed 5\n' "$net" >> "$work/other/sim/back.txt"
    timeout 60 "$sim" "$work/other" 'sim\back.txt' --bind "$net.3" > "$work/other.out" 2> "$work/other.err" ||
      net_fail "the program that came back was not refused at once"
    grep -qF 'Net: Receive NETMSG_CONNREF from server' "$work/other/logs/net.log" ||
      net_fail "the program that came back had no refusal"
    ;;
  ack)
    port=$(grep -m1 -E '^port [0-9]+$' "$work/join.out" | cut -d' ' -f2)
    [ -n "$port" ] || net_fail "the second computer printed no port"
    # Acknowledgements of every id and echoes of every ping, every 100 ms while the turn is
    # played (sooner than a lost datagram is sent again), from a stranger.
    for ((i = 0; i < 600; ++i)); do
      printf 'net spoof %s.2:%s 7 0 1 1500 ack\nnet spoof %s.2:%s 7 0 0 300 ping\nnet wait 100\n' \
        "$net" "$port" "$net" "$port"
    done > "$work/other/sim/ack.txt"
    timeout 100 "$sim" "$work/other" 'sim\ack.txt' --bind "$net.9" > "$work/stranger.out" 2>&1 &
    pids+=($!)
    # Its first acknowledgements are out: the second computer may speak.
    net_await_line "$work/stranger.out" "spoofed 1500 datagrams of type 4 from net id 7" "${pids[3]}" ||
      net_fail "the stranger sent no acknowledgements"
    ;;
  flood)
    before=$(stat -c %s "$log")
    printf 'net flood %s.1:3000 20000 5\n' "$net" > "$work/other/sim/flood.txt"
    timeout 60 "$sim" "$work/other" 'sim\flood.txt' --bind "$net.9" > "$work/other.out" 2> "$work/other.err" ||
      net_fail "the flood was not sent"
    ;;
esac
# The attack is made: the computers go on.
for side in host join third; do : > "$work/$side/attacked"; done

statuses=""
for k in 0 1 2; do
  status=0
  # (Quietly: the shell would report the process the restart killed.)
  wait "${pids[k]}" 2> /dev/null || status=$?
  statuses="$statuses $status"
done
for pid in "${pids[@]:3}"; do kill "$pid" 2> /dev/null || true; done
pids=()
if [ "$attack" = restart ]; then
  [ "$statuses" = " 0 0 137" ] || net_fail "statuses$statuses"
  left=(host join)
elif [ "$attack" = return ]; then
  [ "$statuses" = " 0 0 0" ] || net_fail "statuses$statuses"
  left=(host join)
else
  [ "$statuses" = " 0 0 0" ] || net_fail "statuses$statuses"
  left=(host join third)
fi
for side in "${left[@]}"; do
  [ -s "$work/$side/state.txt" ] || net_fail "$side wrote no state"
  head -n 1 "$work/$side/state.txt" | grep -qx 'turn 1 alliance 1 paused 0' ||
    net_fail "$side: $(head -n 1 "$work/$side/state.txt")"
  diff -u "$work/host/state.txt" "$work/$side/state.txt" || net_fail "host and $side differ"
done
# The host's tank went east, and nothing was made that the server did not make.
grep -Eq '^0x00000003 owner 0 type [0-9]+ x -141(6[5-9]|7[0-9]|8[0-7]) ' "$work/host/state.txt" || net_fail "the host's tank"
if grep -Eq '^0x1[0-9a-f]{7} owner 1 type [0-9]+ x -1310[0-9] z -1400[0-9] ' "$work/host/state.txt"; then
  net_fail "a forged creation was carried out"
fi
# What a program may not do to others' entities was done nowhere.
state_has() {  # ID REST-OF-LINE PATTERN...
  grep -Eq "^$1 owner [0-9]+ type [0-9]+ x -?[0-9]+ z -?[0-9]+ facing [0-9]+ health [0-9]+ $2" "$work/host/state.txt" ||
    net_fail "$3: $(grep "^$1 " "$work/host/state.txt" || echo "$1 is gone")"
}
case $attack in
  toone)
    state_has 0x00000004 'level 0 transport 0xffffffff ' "the host's second tank was scrapped"
    ;;
  toonesetup)
    state_has 0x00000004 'level 0 transport 0xffffffff ' "the host's second tank was scrapped"
    state_has 0x00000005 'level 0 transport 0xffffffff ' "the host's third tank was destroyed"
    # The relay dropped the two for the third computer (one line for both) and passed nothing
    # on; the server's game refused the one for it.
    dropped=$(grep -c "^Net: Dropped game message from $net.2: addressed to some players only$" "$log" || true)
    [ "$dropped" = 1 ] || net_fail "the server's relay logged $dropped drops of the second computer's messages, not 1"
    grep -q '^GS: message of type 21 from player 1 dropped: sent to player 0 alone$' "$log" ||
      net_fail "the server's game did not refuse the destruction sent to it alone"
    ! grep -q 'from player 1 dropped: sent to player 2 alone' "$work/third/logs/net.log" ||
      net_fail "the relay passed a message for the third computer alone on"
    grep "^Net: Dropped game message from\|^GS: message of type 21 from player 1 dropped" "$log"
    ;;
  owner)
    state_has 0x00000004 'level 0 ' "the host's second tank was upgraded"
    state_has 0x10000003 'level 0 ' "the second's tank was upgraded beyond its template"
    state_has 0x00000005 'level 0 ' "the host's third tank was scrapped"
    ;;
  cargo)
    state_has 0x10000004 'level 0 transport 0x10000002 ' "the second's own tank did not stay in its headquarters"
    state_has 0x00000004 'level 0 transport 0xffffffff ' "the host's tank was put into another's headquarters"
    ;;
esac
if [ "$attack" = flood ]; then
  growth=$(($(stat -c %s "$log") - before))
  unknown=$(grep -c 'Net: Datagram from unknown player!' "$log" || true)
  echo "flood: net.log grew by $growth bytes, $unknown unknown-player lines"
  [ "$unknown" -le 60 ] || net_fail "the flood wrote $unknown unknown-player lines"
  [ "$growth" -le 100000 ] || net_fail "the flood made net.log grow by $growth bytes"
fi
echo "attack $attack: ok"
