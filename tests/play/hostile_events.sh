#!/usr/bin/env bash
# Play: the demo mission started from the campaign page with an events file of 2,000 events,
# each without conditions and creating one tank where the demo's "reinforce" event puts its own.
# The mission runs (no crash at its first frame) and holds one more tank for each event: each
# event ran its action once.
PLAY_NAME=hostile_events
PLAY_BUDGET=180
source "$(dirname "$0")/play_lib.sh"

play_make_demo
# The demo mission's tanks of player 0 as the mission checker reports them without the events.
mkdir -p "$PLAY_GAME/data/scenarios/demo/demo"
echo "" > "$PLAY_GAME/data/scenarios/demo/demo/events"
"$PLAY_MISSION" check "$PLAY_GAME" demo --ticks 1 > "$PLAY_DIR/base.txt" 2>&1 || play_fail "kvz-mission failed"
base=$(entity_ids "$PLAY_DIR/base.txt" 0 nashorn | wc -l)
[ "$base" -gt 0 ] || play_fail "no tanks in the demo mission"
awk 'BEGIN { for (i = 0; i < 2000; i++) printf "event { name \"e%d\"; create_object \"nashorn\" 0 -13624 -14136; }\n", i }' \
  > "$PLAY_GAME/data/scenarios/demo/demo/events"
play_run < <(
  play_to_mission "" ""
  echo "untilstate 30000 clock 2"
  echo "shot"
  echo "dump mission.txt"
  echo "quit"
)
mission=$(play_dump mission.txt)
tanks=$(entity_ids "$mission" 0 nashorn | wc -l)
[ "$tanks" -eq $((base + 2000)) ] || play_fail "2,000 events made $((tanks - base)) tanks ($base before)"
play_log | grep -qi '^LoadEvents: data\\scenarios\\demo\\demo\\events' || play_fail "the events file was not read"
play_done
