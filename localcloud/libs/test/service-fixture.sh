#!/usr/bin/env bash
# Starts or stops the native local service for the Windows tests of the
# stand-in libraries.
#   service-fixture.sh start <velcloud program> <run dir> <seed file> [switches]
#   service-fixture.sh stop <run dir>
# The service listens on free loopback ports (the test admin port too, which
# lets tests cut an account's links) and writes them to <run dir>/ports; its data lives in <run dir>/data, fresh for every start,
# and its output goes to <run dir>/service.log. It is plain on loopback
# unless further switches say otherwise (--transport tls --listen 127.0.0.2).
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
  setsid "$program" --data-dir "$dir/data" --seed "$dir/seed.json" --link-port 0 --http-port 0 \
    --transport plain --port-file "$dir/ports" --test-admin-port 0 "$@" >"$dir/service.log" 2>&1 </dev/null &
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
  stop) stop "$2" ;;
  *) echo "usage: service-fixture.sh start <program> <dir> <seed> | stop <dir>" >&2; exit 2 ;;
esac
