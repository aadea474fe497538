#!/usr/bin/env bash
# Sets the machine up, builds everything, starts the local service and the
# client under Wine. Extra arguments go to the client (e.g. /QIRA_LANG enus).
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$VEL_ROOT/tools/setup.sh"
VEL_SKIP_SETUP=1 "$VEL_ROOT/tools/build-native.sh"
VEL_SKIP_SETUP=1 "$VEL_ROOT/tools/build.sh" x86_64

service_pid=
if [ -x "$VEL_ROOT/localcloud/run-service.sh" ]; then
  "$VEL_ROOT/localcloud/run-service.sh" &
  service_pid=$!
fi
cleanup() { [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT

"$VEL_ROOT/tools/wine/session.sh" start
source "$VEL_ROOT/tools/wine/env.sh"
client="$VEL_ROOT/build/x86_64/bin/velmora.exe"
if [ -f "$client" ]; then
  "$VEL_WINE" "$client" "$@"
else
  vel_log "the client program is not built yet; the local service runs until Ctrl-C"
  [ -z "$service_pid" ] || wait "$service_pid"
fi
