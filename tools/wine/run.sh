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
# Killed (SIGKILL) after the program had printed: Wine's server kills a
# program's process that is still there about a second after its last
# thread ended (it polls, then sends SIGKILL), and so does the kernel's
# out-of-memory killer. Which one it was is in the kernel's log.
if [ "$status" -eq 137 ]; then
  echo "run.sh: the program's process was killed (SIGKILL) after it printed the above;" \
    "$(grep -c '^\[  PASSED  \]' "$printed") gtest summary line(s) printed before;" \
    "out-of-memory kills in the kernel's log (where readable): $(dmesg 2>/dev/null | grep -c 'Killed process' || true)" >&2
fi
exit "$status"
