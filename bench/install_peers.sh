#!/usr/bin/env bash
# Installs the programs the benchmarks compare framewick-export with and nothing the program
# itself needs: GNOME's totem (for totem-gallery-thumbnailer) with the GStreamer libav, good and
# bad plugin sets, and libgd-dev, with which batch_bench builds mtn from ../shared/peers. The
# ffmpeg tool, the other peer, is in packages.txt already.
set -euo pipefail
peers=(totem gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad libgd-dev)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
  "${missing[@]}"
