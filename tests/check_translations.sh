#!/usr/bin/env bash
# Fails when a translation in resources/translations/ lacks a text of the window or has one
# unfinished: lupdate reads the sources into a copy of each file, which must then have no
# unfinished or empty entry.
#   check_translations.sh SOURCE_DIR
set -euo pipefail
src=$1
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in "$src"/resources/translations/*.ts; do
  copy=$work/$(basename "$ts")
  cp "$ts" "$copy"
  "$lupdate" -silent -no-obsolete -locations none -extensions cpp,h,ui \
    "$src/mainwindow" "$src/player" "$src/htmlexport" "$src/catalogue" "$src/controls" \
    "$src/resources" -ts "$copy" >/dev/null
  unfinished=$(grep -c 'type="unfinished"' "$copy" || true)
  empty=$(grep -c '<translation></translation>\|<translation/>' "$copy" || true)
  if ((unfinished + empty > 0)); then
    echo "$(basename "$ts"): $unfinished unfinished, $empty empty:" >&2
    grep -B2 'type="unfinished"\|<translation></translation>' "$copy" | grep '<source>' >&2 || true
    status=1
  fi
done
exit $status
