#!/usr/bin/env bash
# Play: a game folder whose folders are links to a folder outside it, as a save pack unpacked
# over the game folder may leave them: save\work, the autosave slot (with a sub-folder of its
# target that a save would move), the slot save0002, data\temp (where a mission copies the
# players' logos), an object file of the mission's isle, and in the first run logs. Two runs of
# the real game, with every file call traced (strace -f -y: each descriptor is shown with the
# path it stands for):
#   1. logs is a link: the game starts and quits; no log is written through the link, and the
#      terminal says why.
#   2. the others: the game starts (save\work, a link, is replaced by a folder of its own), a
#      campaign's mission starts (its autosave into the linked slot is refused, the linked object
#      file is not read), a save into the linked slot save0002 is refused (its line on the save
#      page says why), a save into save0001 and its load go through.
# Nothing outside the game folder is read, written, moved or deleted: no descriptor of either
# trace stands for a file or folder there, the outside folder is as it was, entry for entry and
# byte for byte, and every link but save\work is still the link it was.
# Called as: link_folders.sh MKDEMO KVZ TEST_OUTPUT_DIR KVZ_SIM KVZ_MISSION
PLAY_NAME=link_folders
PLAY_BUDGET=480
source "$(dirname "$0")/play_lib.sh"

command -v strace > /dev/null || play_fail "strace is needed to trace the game's file calls (scripts/deps installs it)"

OUT=$PLAY_DIR/outside
# The outside folder: one folder for each link, with files of someone's own.
for f in work slot autosave1 logs temp; do
  mkdir -p "$OUT/$f"
  printf 'someone else'\''s %s\n' "$f" > "$OUT/$f/notes.txt"
done
mkdir -p "$OUT/autosave1/keep"
printf 'kept\n' > "$OUT/autosave1/keep/photo.jpg"
printf 'log.log of someone else\n' > "$OUT/logs/log.log"
printf 'player0.tga of someone else\n' > "$OUT/temp/player0.tga"
# Five tanks of player 2 for the isle's object file.
for i in 1 2 3 4 5; do
  printf 'object2 "nashorn" 0x2000008%d {\n\tposition -1366%d 60 -14150;\n\tdirection 2;\n}\n' "$i" "$i"
done > "$OUT/player2"
snapshot() {
  (cd "$OUT" && find . -printf '%y %p %s %T@ %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 md5sum)
}
snapshot > "$PLAY_DIR/outside_before.txt"

play_make_demo
play_quick_computer
play_add_computer_player 2
isle=$(play_isle_folder 0) || exit 1
ln -s "$OUT/player2" "$isle/player2"

# Every run's kvz traced into a file of its own.
REAL_KVZ=$PLAY_KVZ
PLAY_KVZ=$PLAY_DIR/kvz_traced
# LeakSanitizer's check at the end cannot run under a tracer (it ptraces the process itself and
# aborts when it finds one there), so a sanitizer build's traced runs go without it; every other
# run of the game keeps it.
cat > "$PLAY_KVZ" <<WRAPPER
#!/bin/sh
ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS
exec strace -f -qq -y -e trace=file,desc -o "$PLAY_DIR/trace\$KVZ_TRACE_RUN.txt" "$REAL_KVZ" "\$@"
WRAPPER
chmod +x "$PLAY_KVZ"

# Run 1: logs is a link.
rm -rf "$PLAY_GAME/logs"
ln -s "$OUT/logs" "$PLAY_GAME/logs"
export KVZ_TRACE_RUN=1
play_run < <(printf 'wait 10\nquit\n')
grep -q "cannot write .*log.log.*logs is a link to somewhere else.*put the folder or file itself there" "$PLAY_DIR/output.txt" ||
  play_fail "the terminal does not say that logs is a link: $(cat "$PLAY_DIR/output.txt")"
[ -L "$PLAY_GAME/logs" ] || play_fail "logs is no longer the link it was"

# Run 2: logs a folder of the game's own, the other links in place.
rm "$PLAY_GAME/logs"
mkdir -p "$PLAY_GAME/save" "$PLAY_GAME/data"
rm -rf "$PLAY_GAME/save/work" "$PLAY_GAME/save/autosave1" "$PLAY_GAME/save/save0002" "$PLAY_GAME/data/temp"
ln -s "$OUT/work" "$PLAY_GAME/save/work"
ln -s "$OUT/autosave1" "$PLAY_GAME/save/autosave1"
ln -s "$OUT/slot" "$PLAY_GAME/save/save0002"
ln -s "$OUT/temp" "$PLAY_GAME/data/temp"
export KVZ_TRACE_RUN=2
play_run < <(
  play_to_mission
  cat <<'SCRIPT'
dump mission.txt
key 1
wait 5
click 0 130 219
wait 5
shot
click 0 318 263
wait 3
click 0 318 406
until 30000 SaveGame: save\save0002 not saved
wait 5
shot
click 0 318 249
wait 3
click 0 318 406
wait 5
dump saved.txt
click 0 318 444
wait 5
click 0 130 186
wait 5
click 0 318 249
wait 3
click 0 318 406
dump loaded.txt
wait 5
untilstate 30000 camera
dump after_load.txt
quit
SCRIPT
)
log=$PLAY_GAME/logs/log.log
cp "$log" "$PLAY_DIR/game_log.txt"

# What the game said of each link, naming it and what to do.
grep -q 'DeleteFolderFiles: save\\work is a link to somewhere else: it is replaced by an empty folder' "$log" ||
  play_fail "the start did not replace the link save\\work"
[ -d "$PLAY_GAME/save/work" ] && [ ! -L "$PLAY_GAME/save/work" ] || play_fail "save\\work is not a folder of the game's own"
grep -q 'SaveGame: save\\autosave1 not saved: save\\autosave1 is a link to somewhere else.*put the folder or file itself there' "$log" ||
  play_fail "the autosave into a link was not refused"
grep -q 'SaveGame: save\\save0002 not saved: save\\save0002 is a link to somewhere else' "$log" ||
  play_fail "the save into the linked slot was not refused"
grep -q 'CopyFileRaw: data\\temp is a link to somewhere else' "$log" || play_fail "the copy of a logo into data\\temp was not refused"
grep -q 'LoadObjects: data\\scenarios\\demo\\North\\player2 refused: data\\scenarios\\demo\\North\\player2 is a link' "$log" ||
  play_fail "the linked object file was not refused by name"
[ "$(entity_count "$(play_dump mission.txt)" 2)" = 0 ] || play_fail "the linked object file of player 2 was read"
[ "$(entity_count "$(play_dump after_load.txt)" 2)" = 0 ] || play_fail "player 2 came in with the load"
[ -f "$PLAY_GAME/save/save0001/generic_data" ] || play_fail "the save into save0001 did not go through"
grep -q '^Demo (' "$PLAY_GAME/save/save0001/name" || play_fail "slot save0001 has no name"
diff <(grep "^entity " "$(play_dump saved.txt)" | cut -d" " -f1-3) <(grep "^entity " "$(play_dump after_load.txt)" | cut -d" " -f1-3) > /dev/null ||
  play_fail "the load did not bring back the saved entities"

# Nothing outside the game folder: no descriptor of the traces stands for anything there, the
# outside folder is as it was, and every link but save\work is the link it was.
for run in 1 2; do
  [ -s "$PLAY_DIR/trace$run.txt" ] || play_fail "run $run left no trace"
  grep -q 'RESOLVE_NO_SYMLINKS' "$PLAY_DIR/trace$run.txt" || play_fail "run $run opened no path without links"
  if grep -F "<$OUT" "$PLAY_DIR/trace$run.txt" > "$PLAY_DIR/outside_calls$run.txt"; then
    play_fail "run $run used the outside folder: $(head -5 "$PLAY_DIR/outside_calls$run.txt")"
  fi
done
snapshot > "$PLAY_DIR/outside_after.txt"
diff "$PLAY_DIR/outside_before.txt" "$PLAY_DIR/outside_after.txt" > /dev/null ||
  play_fail "the outside folder changed: $(diff "$PLAY_DIR/outside_before.txt" "$PLAY_DIR/outside_after.txt" | head -10)"
for link in save/autosave1 save/save0002 data/temp; do
  [ -L "$PLAY_GAME/$link" ] || play_fail "$link is no longer the link it was"
done
[ -L "$isle/player2" ] || play_fail "the isle's object file is no longer the link it was"
mkdir -p "$PLAY_OUTPUT"
# The calls on the linked names, for people to look at.
grep -E "\"(save/work|save/autosave1|save/save0002|data/temp|logs)\"|work\"|autosave1\"|save0002\"|temp\"|player2\"" "$PLAY_DIR/trace1.txt" "$PLAY_DIR/trace2.txt" > "$PLAY_OUTPUT/play_link_folders_trace.txt" || true
play_done
