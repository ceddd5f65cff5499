#!/usr/bin/env bash
# Play: an enemy of the first mission destroyed with a player's clicks, with the demo's own data.
# The demo's tanks on the east isle stand before the computer player's base; the nearer of the
# enemy's pair of tanks, 0x10000004, stands within the range (200) of the player's northern tank
# 7. Space brings the camera to the tanks and the wheel takes it out over the isle; a click on
# tank 7 chooses it, and each click on the enemy tank fires one shot, paid with the attack's
# action points and energy (10 and 25), and a shot that hits takes some 90 of the enemy's 300
# health through its front armour (the tank's heavy attack 40 less the armour's 20, weighed by the
# hit curve): four clicks, each waited for. A shot goes wide now and then (at this range one in
# fourteen is scattered): while the enemy still stands, the game is quick-saved (F6), loaded again
# (F7) in a new run, and tank 7 chosen again fires once more, at most three times. The enemy tank
# is destroyed within the player's first turn, gone from the report, its wreck left on the screen
# (a picture), and every click fired exactly one shot.
# Called as: destroy_enemy.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=destroy_enemy
PLAY_BUDGET=360
source "$(dirname "$0")/play_lib.sh"
TANK=0x00000007
ENEMY=0x10000004

play_make_demo
# As in attack_demo_enemy: the computer player's economic plan is off, so that no site of its
# comes down on a slow run; its emplacement and tanks fight as ever.
printf 'EAI_IsActive 0\n' >> "$PLAY_GAME/data/game/GameConstants.def"
# A click on the enemy and its shot: the shooter waited for at rest, and for the second of game
# time after its last act that a unit takes before its next order; a dump NAME after it.
fire() {
  printf 'clickon 0 %s\nwait 5\nuntilstate 30000 rest %s\nuntilstate 30000 clock 1.2\ndump %s\n' "$ENEMY" "$TANK" "$1"
}
# The end of a run while the enemy may stand: a quick save, the picture, the end.
save_and_quit() {
  printf 'key 64\nwait 10\nshot\nquit\n'
}
play_run < <(
  play_to_mission
  play_view_east_isle
  cat <<SCRIPT
dump before.txt
clickon 0 $TANK
wait 10
untilstate 20000 camera
SCRIPT
  for n in 1 2 3 4; do fire "shot$n.txt"; done
  save_and_quit
)
shots=4
last=$(play_dump shot4.txt)
while [ -n "$(entity_xz "$last" $ENEMY)" ] && [ "$shots" -lt 7 ]; do
  shots=$((shots + 1))
  play_run < <(
    cat <<SCRIPT
wait 10
key 65
until 60000 LoadMission: end
untilstate 30000 camera
clickon 0 $TANK
wait 10
untilstate 20000 camera
SCRIPT
    fire "shot$shots.txt"
    save_and_quit
  )
  last=$(play_dump "shot$shots.txt")
done

before=$(play_dump before.txt)
[ -z "$(entity_xz "$last" $ENEMY)" ] || play_fail "$shots clicks did not destroy the enemy tank: health $(entity_field "$last" $ENEMY health) left"
[ "$(clock_field "$last" turn)" = 1 ] || play_fail "the enemy tank was destroyed in turn $(clock_field "$last" turn), not the first"
# Every click fired once: 10 action points and 25 energy each; the enemy lost health at each hit.
previous=$before
for ((n = 1; n <= shots; ++n)); do
  now=$(play_dump "shot$n.txt")
  for field in ap:10 energy:25; do
    name=${field%:*}
    was=$(entity_field "$previous" $TANK "$name")
    is=$(entity_field "$now" $TANK "$name")
    [ $((was - is)) = "${field#*:}" ] || play_fail "click $n on the enemy: the tank's $name went $was -> $is, not one shot's ${field#*:}"
  done
  previous=$now
done
h=$(entity_field "$before" $ENEMY health)
echo "  the enemy tank's health $h, destroyed by $shots clicks of tank $TANK in turn 1"
play_done
