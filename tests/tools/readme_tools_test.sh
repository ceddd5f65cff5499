#!/usr/bin/env bash
# Every program the build makes from tools/ (tools/datakit is a library) is named in the README's
# tool list, as a list item that begins with its name in backquotes.
# Usage: readme_tools_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
tools=$(sed -n '/^## Tools$/,/^## /p' "$source_dir/README.md")
[ -n "$tools" ] || { echo "README.md has no '## Tools' section" >&2; exit 1; }
missing=0
for dir in "$source_dir"/tools/*/; do
  name=$(basename "$dir")
  [ "$name" = datakit ] && continue
  if ! grep -q -- "^- \`$name[ \`]" <<<"$tools"; then
    echo "README.md's tool list does not name $name" >&2
    missing=1
  fi
done
exit $missing
