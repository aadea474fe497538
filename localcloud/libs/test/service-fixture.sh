#!/usr/bin/env bash
# Starts or stops the native local service for the Windows tests of the
# stand-in libraries.
#   service-fixture.sh start <velcloud program> <run dir> <seed file> [switches]
#   service-fixture.sh start-restartable <velcloud program> <run dir> <seed file>
#   service-fixture.sh stop <run dir>
# The service listens on free loopback ports (the test admin port too, which
# lets tests cut an account's links) and writes them to <run dir>/ports; its data lives in <run dir>/data, fresh for every start,
# and its output goes to <run dir>/service.log. It is plain on loopback
# unless further switches say otherwise (--transport tls --listen 127.0.0.2).
# A restartable service is started again, on the same ports and data, each
# time it ends until it is stopped (a test kills it through the test admin
# port); <run dir>/starts gets a line for each start.
set -euo pipefail

start() {
  local program="$1" dir="$2" seed="$3"
  shift 3
  if [ ! -x "$program" ]; then
    echo "local service not built: $program (run tools/build-native.sh)" >&2
    exit 1
  fi
  stop "$dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$seed" "$dir/seed.json"
  if [ "${RESTARTABLE:-0}" = 1 ]; then
    setsid "$0" supervise "$program" "$dir" >"$dir/supervisor.log" 2>&1 </dev/null &
  else
    setsid "$program" --data-dir "$dir/data" --seed "$dir/seed.json" --link-port 0 --http-port 0 \
      --transport plain --port-file "$dir/ports" --test-admin-port 0 "$@" >"$dir/service.log" 2>&1 </dev/null &
  fi
  echo $! >"$dir/pid"
  local i
  for i in $(seq 200); do
    [ -f "$dir/ports" ] && { cat "$dir/ports"; return 0; }
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.05
  done
  echo "local service did not start; see $dir/service.log" >&2
  cat "$dir/service.log" >&2 || true
  exit 1
}

# Runs the service again whenever it ends: first on free ports, then on
# those it took, so that its clients find it where it was.
supervise() {
  local program="$1" dir="$2"
  local link=0 http=0 admin=0 child= failures=0 status
  trap '[ -n "$child" ] && kill "$child" 2>/dev/null; [ -n "$child" ] && wait "$child"; exit 0' TERM
  while :; do
    "$program" --data-dir "$dir/data" --seed "$dir/seed.json" --link-port "$link" --http-port "$http" \
      --transport plain --port-file "$dir/ports" --test-admin-port "$admin" >>"$dir/service.log" 2>&1 </dev/null &
    child=$!
    echo "$child" >>"$dir/starts"
    status=0
    wait "$child" || status=$?
    child=
    if [ -f "$dir/ports" ]; then
      link="$(sed -n 's/^link=.*:\([0-9]*\)$/\1/p' "$dir/ports")"
      http="$(sed -n 's/^http=.*:\([0-9]*\)$/\1/p' "$dir/ports")"
      admin="$(sed -n 's/^admin=.*:\([0-9]*\)$/\1/p' "$dir/ports")"
      rm -f "$dir/ports"
    fi
    # A start that fails (a port still taken) is tried again a few times.
    if [ "$status" = 1 ]; then
      failures=$((failures + 1))
      [ "$failures" -lt 50 ] || exit 1
      sleep 0.1
    else
      failures=0
    fi
  done
}

stop() {
  local dir="$1"
  if [ -f "$dir/pid" ]; then
    local pid
    pid="$(cat "$dir/pid")"
    kill "$pid" 2>/dev/null || true
    local i
    for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -f "$dir/pid"
  fi
}

case "${1:-}" in
  start) shift; start "$@" ;;
  start-restartable) shift; RESTARTABLE=1 start "$@" ;;
  supervise) supervise "$2" "$3" ;;
  stop) stop "$2" ;;
  *) echo "usage: service-fixture.sh start|start-restartable <program> <dir> <seed> | stop <dir>" >&2; exit 2 ;;
esac
