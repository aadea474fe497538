#!/usr/bin/env bash
# Configures and builds the Windows client for one architecture.
#   tools/build.sh [x86_64|i686] [build-dir]
# VEL_SKIP_SETUP=1 skips tools/setup.sh (for repeated builds on a prepared machine).
set -euo pipefail
source "$(dirname "$0")/common.sh"
arch="${1:-x86_64}"
dir="${2:-$VEL_ROOT/build/$arch}"
[ "${VEL_SKIP_SETUP:-0}" = 1 ] || "$VEL_ROOT/tools/setup.sh"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$VEL_ROOT" -B "$dir" -G Ninja "${VEL_LAUNCHER[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$VEL_ROOT/cmake/toolchain-$arch-w64-mingw32.cmake" \
    -DVEL_DEPS_DIR="$VEL_DEPS/$arch" >/dev/null
fi
cmake --build "$dir" -j "$VEL_JOBS"
