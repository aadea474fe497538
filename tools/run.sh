#!/usr/bin/env bash
# Sets the machine up, builds everything, starts the local service and the
# client under Wine. Extra arguments go to the client (e.g. /QIRA_LANG enus).
#   tools/run.sh --class   a whole class instead: the teacher and two students
#                          of the seeded lesson 1001, each a client of its own,
#                          signed in through the login window's sign-in switches
set -euo pipefail
source "$(dirname "$0")/common.sh"
class_mode=
if [ "${1:-}" = "--class" ]; then
  class_mode=1
  shift
fi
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
if [ -n "$class_mode" ] && [ -f "$client" ]; then
  # Each member signs in at the lesson service as the login window would and
  # starts a client with the reply's sign-in switches; the teacher goes first
  # so that the class is open when the students arrive.
  http="http://127.0.0.1:${VELCLOUD_HTTP_PORT:-37181}"
  app_key=$(grep -o 'kAppKey="[^"]*"' "$VEL_ROOT/resources/server_conf.txt" | cut -d'"' -f2)
  for _ in $(seq 100); do curl -s -o /dev/null "$http/" && break; sleep 0.2; done
  field() { grep -o "\"$1\" *: *\"[^\"]*\"" | head -1 | sed 's/.*: *"\(.*\)"/\1/'; }
  clients=()
  for member in teacher01 student01 student02; do
    reply=$(curl -s -X POST -H 'Content-Type: application/json; charset=utf-8' -H "appKey: $app_key" \
      --data "{\"class_lesson_id\":\"1001\",\"creator\":\"\",\"password\":\"velmora01\",\"username\":\"$member\"}" \
      "$http/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1")
    accid=$(field ACCID <<<"$reply"); token=$(field TOKEN <<<"$reply")
    room=$(field ROOMID <<<"$reply"); role=$(field ROLE <<<"$reply")
    if [ -z "$accid" ] || [ -z "$token" ]; then
      vel_log "the lesson login of $member failed: $reply"
      continue
    fi
    vel_log "starting $member ($role) in room $room"
    "$VEL_WINE" "$client" /ACCID "$accid" /TOKEN "$token" /ROOM_ID "$room" /ROLE "$role" "$@" &
    clients+=($!)
    sleep 3
  done
  [ "${#clients[@]}" -eq 0 ] || wait "${clients[@]}"
elif [ -f "$client" ]; then
  "$VEL_WINE" "$client" "$@"
else
  vel_log "the client program is not built yet; the local service runs until Ctrl-C"
  [ -z "$service_pid" ] || wait "$service_pid"
fi
