#!/usr/bin/env bash
# Runs every test: sets the machine up, builds the local service and the
# Windows client, then runs the native tests and the Windows tests under Wine.
#   tools/test.sh [ctest arguments...]
# Tests labelled "long" (the half-hour benchmark runs) are left out unless
# VEL_TEST_EXCLUDE_LABEL is set to something else, or to nothing:
#   VEL_TEST_EXCLUDE_LABEL= tools/test.sh -R session_benchmark_full -V
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$VEL_ROOT/tools/setup.sh"
VEL_SKIP_SETUP=1 "$VEL_ROOT/tools/build-native.sh"
VEL_SKIP_SETUP=1 "$VEL_ROOT/tools/build.sh" x86_64

exclude=()
if [ -n "${VEL_TEST_EXCLUDE_LABEL-long}" ]; then exclude=(-LE "${VEL_TEST_EXCLUDE_LABEL-long}"); fi

status=0
vel_log "native tests"
(cd "$VEL_ROOT/build/native" && ctest --output-on-failure -j "$VEL_JOBS" "${exclude[@]}" "$@") || status=1

vel_log "Windows tests under Wine"
# Stop the Wine session afterwards only when this run started it: a developer
# may be running other Windows programs on the same server.
if pgrep -x wineserver >/dev/null || pgrep -x wineserver64 >/dev/null; then
  "$VEL_ROOT/tools/wine/session.sh" start
else
  "$VEL_ROOT/tools/wine/session.sh" start
  trap '"$VEL_ROOT/tools/wine/session.sh" stop' EXIT
fi
source "$VEL_ROOT/tools/wine/env.sh"
(cd "$VEL_ROOT/build/x86_64" && ctest --output-on-failure -j "$VEL_JOBS" "${exclude[@]}" "$@") || status=1
if [ $status -ne 0 ]; then
  vel_log "why the failed tests failed"
  "$VEL_ROOT/tools/failed-tests.sh" "$VEL_ROOT/build/native"
  "$VEL_ROOT/tools/failed-tests.sh" "$VEL_ROOT/build/x86_64"
fi
exit $status
