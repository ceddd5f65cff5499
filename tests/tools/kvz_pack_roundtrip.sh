#!/usr/bin/env bash
# kvz-pack round trip: packs a generated folder, lists it, extracts every file and compares the
# bytes; damaged archives and missing names must fail with a message.
# Usage: kvz_pack_roundtrip.sh PATH_TO_KVZ_PACK
set -euo pipefail
pack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="$work/src"
mkdir -p "$src/data/texts" "$src/data/units/tank" "$src/data/empty" "$src/Mixed Case"

# Text that packs well, noise that does not, a file of exactly one block, an empty file.
for i in $(seq 1 400); do echo "object unit_$i of UnitTank { health 100; armour 0x20; }"; done > "$src/data/texts/objects.eng"
head -c 70000 /dev/urandom > "$src/data/units/tank/model.msh"
head -c 4096 /dev/zero > "$src/data/units/tank/block.bin"
: > "$src/data/units/tank/empty.def"
echo "top level" > "$src/readme.txt"
printf 'spaces in the folder\n' > "$src/Mixed Case/File Name.TXT"

"$pack" create "$work/system.fs" "$src" > /dev/null

# The listing: NAME<TAB>SIZE, one line per file, the names as stored with '\'.
"$pack" list "$work/system.fs" | sort > "$work/listed"
(cd "$src" && find . -type f | sed 's|^\./||' | sort | while read -r f; do
  printf '%s\t%s\n' "${f//\//\\}" "$(stat -c %s "$f")"
done) | sort > "$work/expected"
diff -u "$work/expected" "$work/listed"

# Every file extracts to the same bytes.
count=0
while IFS=$'\t' read -r name size; do
  "$pack" extract "$work/system.fs" "$name" "$work/out"
  cmp "$work/out" "$src/${name//\\//}"
  count=$((count + 1))
done < "$work/listed"
[ "$count" -eq 6 ]

# Names are found in any letter case, as the engine finds them.
"$pack" extract "$work/system.fs" 'DATA\TEXTS\OBJECTS.ENG' "$work/out"
cmp "$work/out" "$src/data/texts/objects.eng"

# A loose file in the working folder does not stand in for the archived one.
mkdir -p "$work/cwd/data/texts"
echo "loose" > "$work/cwd/data/texts/objects.eng"
(cd "$work/cwd" && "$pack" extract "$work/system.fs" 'data\texts\objects.eng' "$work/out")
cmp "$work/out" "$src/data/texts/objects.eng"

expect_failure() {
  if "$@" > /dev/null 2> "$work/err"; then
    echo "expected a failure: $*" >&2
    exit 1
  fi
  grep -q 'kvz-pack: ' "$work/err" || { echo "no message from: $*" >&2; exit 1; }
}
expect_failure "$pack" extract "$work/system.fs" 'data\texts\missing.eng' "$work/out"
expect_failure "$pack" extract "$work/system.fs" "$src/readme.txt" "$work/out"
head -c 1000 "$work/system.fs" > "$work/cut.fs"
expect_failure "$pack" list "$work/cut.fs"
expect_failure "$pack" list "$work/no-such.fs"
expect_failure "$pack" create "$work/x.fs" "$work/no-such-folder"
expect_failure "$pack" create "$src/inside.fs" "$src"
# A damaged packed block: the first file is the 21 stored bytes of "Mixed Case/File Name.TXT",
# the packed text file follows with its block table; its first packed length becomes absurd.
cp "$work/system.fs" "$work/bad.fs"
printf '\xff\xff\xff\x7f' | dd of="$work/bad.fs" bs=1 seek=25 conv=notrunc status=none
expect_failure "$pack" extract "$work/bad.fs" 'data\texts\objects.eng' "$work/out"
"$pack" extract "$work/bad.fs" 'readme.txt' "$work/out"
if "$pack" > /dev/null 2>&1; then echo "no arguments must fail" >&2; exit 1; fi

# Links: a link to a file of the folder is stored once under its own name with the file's bytes;
# links that leave the folder, point at a folder or at nothing, names with "..", and a second name
# that differs only in letter case are skipped with a message; the count is what was stored.
links="$work/links"
mkdir -p "$links/sub" "$links/other"
echo "outside" > "$work/outside.txt"
echo "real" > "$links/real.txt"
echo "deep" > "$links/sub/deep.txt"
echo "first" > "$links/Dup.txt"
echo "second" > "$links/dup.txt"
echo "dots" > "$links/x..y"
ln -s real.txt "$links/to_real"
ln -s ../sub/deep.txt "$links/other/to_deep"
ln -s "$work/outside.txt" "$links/to_outside"
ln -s ../outside.txt "$links/up_outside"
ln -s sub "$links/to_sub"
ln -s "$links" "$links/sub/loop"
ln -s missing.txt "$links/to_nothing"
"$pack" create "$work/links.fs" "$links" > "$work/out.txt" 2> "$work/err.txt"
sort "$work/err.txt" > "$work/err.sorted"
cat > "$work/err.expected" <<'EOF2'
kvz-pack: skipped 'dup.txt': the game cannot tell it from 'Dup.txt' (letter case aside)
kvz-pack: skipped 'sub\loop': a link to a folder
kvz-pack: skipped 'to_nothing': a link to nothing
kvz-pack: skipped 'to_outside': a link that leaves the folder
kvz-pack: skipped 'to_sub': a link to a folder
kvz-pack: skipped 'up_outside': a link that leaves the folder
kvz-pack: skipped 'x..y': a name with ".."
EOF2
diff -u "$work/err.expected" "$work/err.sorted"
"$pack" list "$work/links.fs" | sort > "$work/links.listed"
printf 'Dup.txt\t6\nother\\to_deep\t5\nreal.txt\t5\nsub\\deep.txt\t5\nto_real\t5\n' > "$work/links.expected"
diff -u "$work/links.expected" "$work/links.listed"
grep -qx "kvz-pack: 5 files written to $work/links.fs" "$work/out.txt" || { cat "$work/out.txt" >&2; exit 1; }
"$pack" extract "$work/links.fs" 'to_real' "$work/out"
cmp "$work/out" "$links/real.txt"
"$pack" extract "$work/links.fs" 'other\to_deep' "$work/out"
cmp "$work/out" "$links/sub/deep.txt"
echo "kvz-pack round trip passed"
