#!/usr/bin/env bash
# kvz-grid on the demo archipelago: the dump's facts, the probe's answers, a resave that reads
# back to the same dump, and the failures (no target folder, bad arguments).
# Usage: kvz_grid_test.sh PATH_TO_MKDEMO PATH_TO_KVZ_GRID
set -euo pipefail
mkdemo=$1
grid=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkdemo" "$work/game" > /dev/null
cd "$work/game"
isles=('data\scenarios\demo\North' 'data\scenarios\demo\East' 'data\scenarios\demo\South')

"$grid" dump "${isles[@]}" > "$work/dump" 2> "$work/log"
cat > "$work/expected" <<'END'
loaded 5
bounds 98 106 98 106
world -15360.0 -10752.0 -15360.0 -10752.0
cluster 100 100 owner 0 names 3 1 heights 30 148 water 1 deposits 0.0
cluster 101 100 owner 0 names 3 1 heights 30 60 water 0 deposits 3000.0
cluster 104 100 owner 1 names 4 3 heights 30 60 water 16 deposits 6100.0
cluster 100 103 owner 2 names 3 0 heights 30 60 water 0 deposits 0.0
cluster 100 104 owner 2 names 3 0 heights 30 60 water 0 deposits 0.0
isle 0 100 100 2 1 texture 64
isle 1 104 100 1 1 texture 32
isle 2 100 103 1 2 texture 64
END
diff -u "$work/expected" "$work/dump"
grep -q '^Grid::Grid: world size is 20x20 clusters, border is 8, move border is 2$' "$work/log"
grep -q '^Grid::Grid: done$' "$work/log"

# The lake tile (water 60 over ground 45), flat land on a "Sand" cell (FieldPath), the sea, and
# a point 1 unit inside the lake tile's east edge: the classes and the surface height are those of
# the cell holding the point (the lake's water at 60 over the shore's ground).
"$grid" probe "${isles[@]}" --at -14000,-14000 --at -13900,-13970 --at 0,0 --at -13953,-14000 > "$work/probe" 2> /dev/null
cat > "$work/expected" <<'END'
point -14000 -14000 ground 45.000 surface 60.000 classes 0 0 7
point -13900 -13970 ground 60.000 surface 60.000 classes 2 0 1
point 0 0 ground 0.000 surface 40.000 classes - - -
point -13953 -14000 ground 52.031 surface 60.000 classes 0 2 7
END
diff -u "$work/expected" "$work/probe"

# Resaved clusters read back to the same grid.
mkdir -p "$work/game/out/a" "$work/game/out/b" "$work/game/out/c"
"$grid" resave out/a "${isles[0]}" 2> /dev/null
"$grid" resave out/b "${isles[0]}" "${isles[1]}" 2> /dev/null
rm out/b/xcl6464 out/b/xcl6564
"$grid" resave out/c "${isles[@]}" 2> /dev/null
rm out/c/xcl6464 out/c/xcl6564 out/c/xcl6864
"$grid" dump out/a out/b out/c > "$work/again" 2> /dev/null
diff -u "$work/dump" "$work/again"

# Failures.
if "$grid" resave missing "${isles[0]}" 2> /dev/null; then echo "resave into a missing folder succeeded"; exit 1; fi
if "$grid" probe "${isles[0]}" 2> /dev/null; then echo "probe without points succeeded"; exit 1; fi
if "$grid" dump 2> /dev/null; then echo "dump without folders succeeded"; exit 1; fi
if "$grid" probe "${isles[0]}" --at 5 2> /dev/null; then echo "a bad point was taken"; exit 1; fi
echo "kvz-grid: ok"
