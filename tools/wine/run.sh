#!/usr/bin/env bash
# Runs one Windows program under Wine with the project's prefix.
# CMake uses it as the cross-compiling emulator, so ctest runs tests through it.
source "$(dirname "$0")/env.sh"
# A test that plays sound (VEL_SOUND_OUTPUT=1, set by its ctest properties)
# gets the session's silent sound output, for itself and the clients it starts.
if [ "${VEL_SOUND_OUTPUT:-0}" = 1 ]; then export PULSE_SERVER="$VEL_SOUND_SERVER"; fi
# Under heavy load Wine has been seen to end a start before the program ran,
# with nothing printed (tests failed after 10 ms and after 0.85 s). Such a
# start is made again once, saying so; a program that printed anything keeps
# its own status. What it prints still goes out as it comes.
printed=$(mktemp "${TMPDIR:-/tmp}/run-printed.XXXXXX")
trap 'rm -f "$printed"' EXIT
"$VEL_WINE" "$@" | tee "$printed"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && [ ! -s "$printed" ]; then
  echo "run.sh: Wine ended with status $status before the program printed anything; starting it again" >&2
  rm -f "$printed"
  exec "$VEL_WINE" "$@"
fi
# A program that printed its results and still ended badly ended in Wine's
# exit, unseen otherwise.
if [ "$status" -ne 0 ]; then echo "run.sh: Wine ended with status $status" >&2; fi
exit "$status"
