#!/usr/bin/env bash
# Runs one Windows program under Wine with the project's prefix.
# CMake uses it as the cross-compiling emulator, so ctest runs tests through it.
source "$(dirname "$0")/env.sh"
exec "$VEL_WINE" "$@"
