# Sourced by the kvz-mission tests: a save and its load print the same state report, every line:
# the players with their stocks, every entity (the markers of players 10 and 11 too) with its
# cargo, construction and production or research queue, the tube pieces (which a load
# makes anew: listed without their ids), the headquarters' drones, the spawn points, the
# weather, the events with their conditions, the scenario, the user paths, the goals and the
# clock. Only the state folder of the mission line tells where the load read the game from. The
# report of the saving run comes after its last tick (the tick's player tick included); the
# loading run reports the slot as its load left it, before any tick.
# Needs $mission (the kvz-mission program) and $work (a folder holding the game folder "game").

# same_report SAVED LOADED: the report a run printed before its save against the report of the
# run that loaded it.
same_report() {
  grep -v '^saved \|^briefing \|^timeout$' "$1" | sed '1s/ state [^ ]* / state save\\work /' | diff -u - "$2" ||
    { echo "the load of $1 differs"; exit 1; }
}

# round_trip NAME SLOT LOAD_OPTIONS... -- SAVE_OPTIONS...: runs the demo mission with the save
# options and --save SLOT, then loads SLOT with the load options; the two reports are
# $work/NAME.saved and $work/NAME.loaded.
round_trip() {
  local name=$1 slot=$2 load=()
  shift 2
  while [ "$1" != -- ]; do
    load+=("$1")
    shift
  done
  shift
  "$mission" check "$work/game" demo "$@" --save "save\\$slot" > "$work/$name.saved"
  "$mission" check "$work/game" demo --from "save\\$slot" "${load[@]}" > "$work/$name.loaded"
  same_report "$work/$name.saved" "$work/$name.loaded"
}
