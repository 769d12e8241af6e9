#!/usr/bin/env bash
# Installs the Debian packages of packages.txt that are not installed yet (through sudo when
# not run as root). Quiet when nothing is missing.
#   ensure-packages.sh run    the [run] section: what building and running the programs need
#   ensure-packages.sh test   both sections: what the test suite needs too (the default)
set -euo pipefail
cd "$(dirname "$0")/.."
want=${1:-test}

wanted=()
section=
while IFS= read -r line; do
  line=${line%%#*}
  line=${line//[[:space:]]/}
  [[ -z $line ]] && continue
  if [[ $line =~ ^\[(.*)\]$ ]]; then
    section=${BASH_REMATCH[1]}
    continue
  fi
  if [[ $want == test || $section == run ]]; then
    wanted+=("$line")
  fi
done <packages.txt

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
((${#missing[@]} == 0)) && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
