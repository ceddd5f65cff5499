#!/usr/bin/env bash
# Play: the chat window of a network game, between two games on the loopback. Both start as a
# lobby starts them (a parameter file with the two players' ids and addresses, and the tests'
# stand-in lobby server): the host's setup screen shows the second player once he is there, and
# its Play button starts the network demo mission on both. In the mission the second player
# presses Enter, which opens the chat window's input line, types a line and sends it with Enter;
# the host's screen shows it under his name, and the host answers the same way. The pictures of
# both screens are checked for the lines and left in test-output.
PLAY_NAME=chat_window
PLAY_BUDGET=120
source "$(dirname "$0")/play_lib.sh"
LOBBY=$PLAY_TOOLS/kvz-fake-lobby
LINE="Hello from Ann"
ANSWER="Welcome Ann"

# A /24 of the loopback of the test's own; the host at .1, the second player at .2, the lobby .9.
NET=127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1))
PORT=$((RANDOM % 20000 + 20000))
play_make_demo
ANN=$PLAY_DIR/ann
cp -r "$PLAY_GAME" "$ANN"
"$LOBBY" "$NET.9" "$PORT" 2 $((PLAY_BUDGET - 20)) > "$PLAY_DIR/lobby.out" 2>&1 &
lobby=$!
# The lobby ends with the test, before the folder goes.
eval "$(trap -p EXIT | sed "s/^trap -- '/trap -- 'kill $lobby 2> \/dev\/null; /")"
names=(Host Ann)
for k in 0 1; do
  folder=$PLAY_GAME
  [ "$k" = 1 ] && folder=$ANN
  creator=false
  [ "$k" = 0 ] && creator=true
  {
    printf 'GameParamName=netdemo\nMapSet=netdemo\nNumberOfPlayers=2\n'
    printf 'LocalPlayerNickname=%s\nLocalPlayerCreator=%s\nLocalPlayerTeamID=%s\nLocalPlayerIslandID=%s\n' \
      "${names[k]}" "$creator" "$k" "$((k + 1))"
    printf 'TurnTime=0\nCombatMode=Normal\nTechLevel=Basic\nPlayerID0=501\nPlayerID1=502\n'
    printf 'PlayerIP0=%s.1:6000\nPlayerIP1=%s.2:6000\n' "$NET" "$NET"
  } > "$folder/lobby.txt"
done

# The host: Play (the setup screen's bottom right button) once the second player is there (his
# island and his alliance taken: before that the start check refuses Play); in the mission, a picture once his line has come, then an answer typed into its
# own chat line, and the end once the answer has left.
cat > "$PLAY_DIR/host.txt" <<SCRIPT
onfail quit
until 60000 Change island for player == 1
until 60000 Setup: player 1 is in alliance 1
wait 5
shot
click 0 580 468
until 120000 LoadMission: end
until 90000 GS: chat of player 1: $LINE
wait 10
shot
key 28
wait 2
text $ANSWER
key 28
until 30000 Send message type 18
quit
SCRIPT
# The second player: in the mission (after its first frames) Enter, the line, a picture of the
# chat window with it, Enter; the end once the host's answer has come and is on the screen.
cat > "$PLAY_DIR/ann.txt" <<SCRIPT
onfail quit
until 120000 LoadMission: end
wait 30
key 28
wait 2
text $LINE
wait 5
shot
key 28
wait 10
shot
until 90000 GS: chat of player 0: $ANSWER
wait 10
shot
quit
SCRIPT

run_game() {
  local folder=$1 address=$2 script=$3 out=$4
  (
    cd "$folder" || exit 126
    export XDG_CONFIG_HOME=$folder/.config SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
    play_gl_env
    export KVZ_INPUT_SCRIPT=$script KVZ_NET_BIND=$address
    exec timeout -k 5 $((PLAY_BUDGET - 20)) "$PLAY_KVZ" -P lobby.txt -IP "$NET.9:$PORT"
  ) > "$out" 2>&1
}
run_game "$PLAY_GAME" "$NET.1" "$PLAY_DIR/host.txt" "$PLAY_DIR/host.out" &
host=$!
# The second player's game starts once the host's setup screen stands.
for _ in $(seq 1 300); do
  grep -q "CB_PlayerName: Name == Host" "$PLAY_GAME/logs/net.log" 2> /dev/null && break
  sleep 0.1
done
run_game "$ANN" "$NET.2" "$PLAY_DIR/ann.txt" "$PLAY_DIR/ann.out" &
ann=$!
host_status=0
wait "$host" || host_status=$?
ann_status=0
wait "$ann" || ann_status=$?

mkdir -p "$PLAY_OUTPUT"
n=0
for shot in "$PLAY_GAME"/sshot*.tga; do
  [ -f "$shot" ] && cp "$shot" "$(printf '%s/play_%s_host_%02d.tga' "$PLAY_OUTPUT" "$PLAY_NAME" "$n")" && n=$((n + 1))
done
n=0
for shot in "$ANN"/sshot*.tga; do
  [ -f "$shot" ] && cp "$shot" "$(printf '%s/play_%s_ann_%02d.tga' "$PLAY_OUTPUT" "$PLAY_NAME" "$n")" && n=$((n + 1))
done
for side in host ann; do
  folder=$PLAY_GAME
  [ "$side" = ann ] && folder=$ANN
  # Every wait must hold.
  failed=$(awk '/^script: onfail quit/ { n = NR } { line[NR] = $0 } END { for (i = n; i <= NR; i++) if (line[i] ~ /^script: (until ran out|untilstate ran out|cannot point)/) { print line[i]; exit } }' "$folder/logs/log.log" 2> /dev/null || true)
  [ -z "$failed" ] || { tail -n 30 "$folder/logs/net.log" >&2; play_fail "$side: ${failed#script: }"; }
done
[ "$host_status" = 0 ] || play_fail "the host's game ended with status $host_status"
[ "$ann_status" = 0 ] || play_fail "the second player's game ended with status $ann_status"
# The host heard the line from the second player (player 1).
grep -q "GS: chat of player 1: .*$LINE" "$PLAY_GAME/logs/net.log" ||
  play_fail "the host's game has no chat line \"$LINE\": $(grep 'chat of player' "$PLAY_GAME/logs/net.log")"
echo "  host: $(grep -m1 'GS: chat of player' "$PLAY_GAME/logs/net.log")"
grep -q "GS: chat of player 0: $ANSWER" "$ANN/logs/net.log" ||
  play_fail "the second player's game has no chat line \"$ANSWER\""
# What reached the screens. The chat's lines stand over its window, 14 pixels apart, the last in
# y 392..401 from x 256; each line is a header (the sender, the time) and the text. Ann's picture
# while typing has the line in the input field (y 412..427); her last one her two lines and the
# host's two; the host's its two lines from Ann, their text drawn as on Ann's screen.
python3 - "$PLAY_OUTPUT/play_${PLAY_NAME}_ann_00.tga" "$PLAY_OUTPUT/play_${PLAY_NAME}_ann_02.tga" \
  "$PLAY_OUTPUT/play_${PLAY_NAME}_host_01.tga" <<'PY' || play_fail "the chat's lines are not on the screens as sent"
import struct, sys
def load(path):
    d = open(path, 'rb').read()
    w, h = struct.unpack('<HH', d[12:16]); bp = d[16] // 8; top = d[17] & 0x20
    px = d[18 + d[0]:]
    def lit(x, y):
        i = ((y if top else h - 1 - y) * w + x) * bp
        return min(px[i], px[i + 1], px[i + 2]) >= 180
    return lit
typing, ann, host = (load(p) for p in sys.argv[1:])
def band(lit, y0, x0=256, x1=500):
    return [[lit(x, y) for x in range(x0, x1)] for y in range(y0, y0 + 10)]
def count(rows):
    return sum(map(sum, rows))
ok = True
def check(what, good):
    global ok
    print(('  ' if good else '  FAILED: ') + what)
    ok = ok and good
check('the line typed into the input field: %d lit pixels' % count(band(typing, 414, 364, 630)),
      count(band(typing, 414, 364, 630)) > 60)
for name, lit, lines in (('Ann', ann, 4), ('host', host, 2)):
    counts = [count(band(lit, 392 - 14 * k)) for k in range(lines + 1)]
    check("%s's screen: %d lines of chat over the window, none above (lit pixels %s)" % (name, lines, counts),
          all(c > 40 for c in counts[:lines]) and counts[lines] == 0)
# The host's last line (Ann's text) is drawn as Ann's own, two lines higher on her screen.
check("the host's line from Ann is Ann's line pixel for pixel", band(host, 392) == band(ann, 364))
sys.exit(0 if ok else 1)
PY
play_done
