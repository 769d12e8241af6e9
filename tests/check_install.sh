#!/usr/bin/env bash
# Installs the build into an empty folder and checks what a desktop needs is there and valid:
#   check_install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_install.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.example.framewick.Framewick
expected=(
  bin/framewick
  bin/framewick-export
  share/applications/$id.desktop
  share/icons/hicolor/scalable/apps/$id.svg
  share/metainfo/$id.metainfo.xml
  share/man/man1/framewick.1
  share/man/man1/framewick-export.1
)
status=0
for file in "${expected[@]}"; do
  if [[ ! -s $prefix/$file ]]; then
    echo "missing after install: $file"
    status=1
  fi
done
[[ -x $prefix/bin/framewick && -x $prefix/bin/framewick-export ]] || { echo "not executable"; status=1; }
desktop-file-validate "$prefix/share/applications/$id.desktop" || status=1
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null || {
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
  status=1
}
# The desktop entry hands the program files, for every video type it takes.
grep -q '^Exec=framewick %F$' "$prefix/share/applications/$id.desktop" || { echo "Exec"; status=1; }
for type in video/mp4 video/x-msvideo video/mpeg video/quicktime video/x-matroska video/webm; do
  grep -q "^MimeType=.*$type;" "$prefix/share/applications/$id.desktop" || {
    echo "MimeType lacks $type"
    status=1
  }
done
# The desktop shows the program's name and summary in English and in Japanese.
for key in Name 'Name\[ja\]' Comment 'Comment\[ja\]' GenericName 'GenericName\[ja\]'; do
  grep -q "^$key=." "$prefix/share/applications/$id.desktop" || { echo "no $key"; status=1; }
done
for element in '<name>' '<name xml:lang="ja">' '<summary>' '<summary xml:lang="ja">'; do
  grep -qF "$element" "$prefix/share/metainfo/$id.metainfo.xml" || { echo "no $element"; status=1; }
done
# The manual pages are well-formed troff.
for page in framewick framewick-export; do
  if LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null | grep -q .; then
    echo "man page $page has warnings"
    status=1
  fi
done
exit $status
