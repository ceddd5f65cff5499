#!/usr/bin/env bash
# Writes the demo folder DIR as MKDEMO writes it, for the tests that need one as their fixture:
# a copy of the folder MKDEMO wrote once for its build (demo-template beside it), written again
# whenever MKDEMO is another build. mkdemo writes the same bytes every time, and the copy takes
# milliseconds where mkdemo takes seconds (many more under the sanitizers). mkdemo's own tests
# run it.
# Usage: demo_folder.sh MKDEMO DIR
set -euo pipefail
mkdemo=$1
dir=$2
template=$(dirname "$mkdemo")/demo-template
key=$(stat -c '%Y %s %i' "$mkdemo")
# Tests running side by side make the template once and copy it whole.
exec 9> "$template.lock"
flock 9
if [ ! -d "$template" ] || [ "$(cat "$template.key" 2> /dev/null)" != "$key" ]; then
  rm -rf "$template" "$template.new" "$template.key"
  "$mkdemo" "$template.new" > /dev/null
  mv "$template.new" "$template"
  echo "$key" > "$template.key"
fi
mkdir -p "$dir"
cp -R "$template/." "$dir/"
echo "demo game folder copied to $dir from $template"
