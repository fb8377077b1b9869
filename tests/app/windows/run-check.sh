#!/usr/bin/env bash
# Cross-compiles the shared-memory layer for Windows with mingw-w64 and runs the
# two-process check under Wine.
set -euo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" "${wineserver:-true}" -k 2>/dev/null || true; rm -rf "$work"' EXIT

compiler=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)
[[ -n $compiler ]] || { echo "mingw-w64 (g++-mingw-w64-x86-64) is not installed" >&2; exit 1; }
wine=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
[[ -n $wine ]] || { echo "Wine (wine64) is not installed" >&2; exit 1; }
wineserver=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || echo true)

"$compiler" -std=c++17 -O1 -Wall -Wextra -static -I"$source_dir" \
    "$source_dir/tests/app/windows/shmcheck.cpp" "$source_dir/app/namedsharedmemory.cpp" \
    -o "$work/shmcheck.exe"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" "$work/shmcheck.exe" write "TACHYL_CHECK_$$"
