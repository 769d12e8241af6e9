#!/usr/bin/env bash
# Fails when a C++ source of the project is not laid out as .clang-format says.
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
mapfile -t files < <(find app catalogue mainwindow htmlexport player controls tests bench \
  -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
if ((${#files[@]} == 0)); then
  echo "no sources found under $root" >&2
  exit 1
fi
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
