#!/usr/bin/env bash
# Starts or stops the native local service for the Windows tests of the
# stand-in libraries.
#   service-fixture.sh start <velcloud program> <run dir> <seed file> [switches]
#   service-fixture.sh start-restartable <velcloud program> <run dir> <seed file>
#   service-fixture.sh start-ca-signed <velcloud program> <run dir> <seed file> <address>
#   service-fixture.sh stop <run dir>
# The service listens on free loopback ports (the test admin port too, which
# lets tests cut an account's links) and writes them to <run dir>/ports; its data lives in <run dir>/data, fresh for every start,
# and its output goes to <run dir>/service.log. It is plain on loopback
# unless further switches say otherwise (--transport tls --listen 127.0.0.2).
# A restartable service is started again, on the same ports and data, each
# time it ends until it is stopped (a test kills it through the test admin
# port); <run dir>/starts gets a line for each start.
# A CA-signed service speaks TLS only on <address>, with a certificate for
# that address signed by a test CA made for the run (<run dir>/tls/ca-cert.pem,
# which no store trusts until a test puts it there).
set -euo pipefail

# The tests register many accounts from loopback and sign in often: a cheap
# password hash and no registration limit to speak of (loopback only).
fast_accounts="--password-iterations 1000 --registrations-per-hour 100000"

# A CA and a server certificate it signed for an IP address, in <dir>.
make_ca_signed_certificate() {
  local dir="$1" address="$2"
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
    -subj "/CN=Velmora Test CA $$" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$dir/ca-key.pem" -out "$dir/ca-cert.pem" 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$address" \
    -keyout "$dir/server-key.pem" -out "$dir/server.csr" 2>/dev/null
  # Wine's crypt32 matches the server's name only against DNS names (WinHTTP
  # refuses an address named as IP:), so the address is a DNS name as well.
  printf 'subjectAltName=IP:%s,DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nkeyUsage=critical,digitalSignature\n' \
    "$address" "$address" >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca-cert.pem" -CAkey "$dir/ca-key.pem" -CAcreateserial \
    -days 30 -extfile "$dir/server.ext" -out "$dir/server-cert.pem" 2>/dev/null
  cat "$dir/ca-cert.pem" >>"$dir/server-cert.pem"
  chmod 600 "$dir/server-key.pem" "$dir/ca-key.pem"
}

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
  if [ -n "${CA_SIGNED_ADDRESS:-}" ]; then
    make_ca_signed_certificate "$dir/tls" "$CA_SIGNED_ADDRESS"
    set -- --transport tls --listen "$CA_SIGNED_ADDRESS" --tls-cert "$dir/tls/server-cert.pem" \
      --tls-key "$dir/tls/server-key.pem" "$@"
  fi
  if [ "${RESTARTABLE:-0}" = 1 ]; then
    setsid "$0" supervise "$program" "$dir" >"$dir/supervisor.log" 2>&1 </dev/null &
  else
    setsid "$program" --data-dir "$dir/data" --seed "$dir/seed.json" --link-port 0 --http-port 0 \
      --transport plain --port-file "$dir/ports" --test-admin-port 0 $fast_accounts "$@" >"$dir/service.log" 2>&1 </dev/null &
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
      --transport plain --port-file "$dir/ports" --test-admin-port "$admin" $fast_accounts >>"$dir/service.log" 2>&1 </dev/null &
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
  start-ca-signed) CA_SIGNED_ADDRESS="$5" start "$2" "$3" "$4" ;;
  supervise) supervise "$2" "$3" ;;
  stop) stop "$2" ;;
  *) echo "usage: service-fixture.sh start|start-restartable|start-ca-signed <program> <dir> <seed> | stop <dir>" >&2; exit 2 ;;
esac
