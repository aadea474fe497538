#!/usr/bin/env bash
# Runs one Windows program under Wine with the project's prefix.
# CMake uses it as the cross-compiling emulator, so ctest runs tests through it.
source "$(dirname "$0")/env.sh"
# A test that plays sound (VEL_SOUND_OUTPUT=1, set by its ctest properties)
# gets the session's silent sound output, for itself and the clients it starts.
if [ "${VEL_SOUND_OUTPUT:-0}" = 1 ]; then export PULSE_SERVER="$VEL_SOUND_SERVER"; fi
# Under heavy load Wine has been seen to end a start at once, before the
# program ran, with nothing printed (a test failed in 10 ms). Such a start
# is made again once, saying so; a program that ran keeps its own status.
started=$(date +%s%N)
"$VEL_WINE" "$@"
status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
if [ "$status" -ne 0 ] && [ "$elapsed_ms" -lt 100 ]; then
  echo "run.sh: Wine ended with status $status after $elapsed_ms ms, before the program could run; starting it again" >&2
  exec "$VEL_WINE" "$@"
fi
exit "$status"
