#!/usr/bin/env bash
# Builds the local service (a native Linux program) and its native tests.
#   tools/build-native.sh [build-dir]
set -euo pipefail
source "$(dirname "$0")/common.sh"
dir="${1:-$VEL_ROOT/build/native}"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$VEL_ROOT/localcloud" -B "$dir" -G Ninja "${VEL_LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j "$VEL_JOBS"
