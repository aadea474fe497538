#!/usr/bin/env bash
# Runs the local service (velcloud) with the default seed on the fixed
# loopback ports the default server_conf.txt points the client at.
#   localcloud/run-service.sh [run]   in the foreground (Ctrl-C stops it)
#   localcloud/run-service.sh start   in the background; returns once it listens
#   localcloud/run-service.sh stop    stops a background service
# Settings (environment): VELCLOUD (program, default build/native/bin/velcloud,
# built when missing), VELCLOUD_DATA (data folder, default
# ~/.cache/velmora-classroom/localcloud), VELCLOUD_SEED, VELCLOUD_LINK_PORT
# (37180), VELCLOUD_HTTP_PORT (37181), VELCLOUD_TRANSPORT (plain, which
# the default server_conf.txt expects on loopback; tls for a certificate
# made in the data folder), VELCLOUD_CONFIG (a configuration file, read
# before the switches).
set -euo pipefail
source "$(dirname "$0")/../tools/common.sh"

program="${VELCLOUD:-$VEL_ROOT/build/native/bin/velcloud}"
data="${VELCLOUD_DATA:-$VEL_CACHE/localcloud}"
seed="${VELCLOUD_SEED:-$VEL_ROOT/localcloud/service/default-seed.json}"
link_port="${VELCLOUD_LINK_PORT:-37180}"
http_port="${VELCLOUD_HTTP_PORT:-37181}"
transport="${VELCLOUD_TRANSPORT:-plain}"
pid_file="$data/velcloud.pid"

args() {
  [ -z "${VELCLOUD_CONFIG:-}" ] || echo --config "$VELCLOUD_CONFIG"
  echo --data-dir "$data" --seed "$seed" --link-port "$link_port" --http-port "$http_port" --transport "$transport" \
    --port-file "$data/ports"
}

ensure_built() {
  [ -x "$program" ] || "$VEL_ROOT/tools/build-native.sh"
  mkdir -p "$data"
}

running() { [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; }

case "${1:-run}" in
  run)
    ensure_built
    # shellcheck disable=SC2046
    exec "$program" $(args)
    ;;
  start)
    if running; then vel_log "velcloud already running (pid $(cat "$pid_file"))"; exit 0; fi
    ensure_built
    rm -f "$data/ports"
    # shellcheck disable=SC2046
    setsid "$program" $(args) >>"$data/velcloud.log" 2>&1 </dev/null &
    echo $! >"$pid_file"
    for _ in $(seq 200); do
      [ -f "$data/ports" ] && { vel_log "velcloud listening: $(tr '\n' ' ' <"$data/ports")(log: $data/velcloud.log)"; exit 0; }
      running || break
      sleep 0.05
    done
    vel_die "velcloud did not start; see $data/velcloud.log"
    ;;
  stop)
    if running; then kill "$(cat "$pid_file")"; vel_log "velcloud stopped"; fi
    rm -f "$pid_file"
    ;;
  *) echo "usage: run-service.sh [run|start|stop]" >&2; exit 2 ;;
esac
