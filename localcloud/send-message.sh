#!/usr/bin/env bash
# Sends a one-to-one text in an account's name through the local service's
# server API, signed with the application secret of the seed file, as an
# application's own server would.
#   localcloud/send-message.sh FROM TO TEXT
# Settings (environment): VELCLOUD_SEED, VELCLOUD_HTTP_PORT (37181), or
# VELCLOUD_HTTP (the service's web API, e.g. https://127.0.0.2:41000) with
# VELCLOUD_CA_CERT (the certificate its HTTPS is checked against).
set -euo pipefail
source "$(dirname "$0")/../tools/common.sh"
if [ $# -ne 3 ]; then
  echo "usage: $0 FROM TO TEXT" >&2
  exit 2
fi
seed="${VELCLOUD_SEED:-$VEL_ROOT/localcloud/service/default-seed.json}"
http="${VELCLOUD_HTTP:-http://127.0.0.1:${VELCLOUD_HTTP_PORT:-37181}}"
tls=()
[ -z "${VELCLOUD_CA_CERT:-}" ] || tls=(--cacert "$VELCLOUD_CA_CERT")
app_key=$(jq -r '.app_key // empty' "$seed")
secret=$(jq -r '.app_secret // empty' "$seed")
if [ -z "$secret" ]; then
  echo "the seed file $seed has no app_secret: the server API is off" >&2
  exit 1
fi
nonce=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
now=$(date +%s)
checksum=$(printf '%s' "$secret$nonce$now" | sha1sum | cut -d' ' -f1)
body=$(jq -cn --arg from "$1" --arg to "$2" --arg text "$3" '{from: $from, to: $to, text: $text}')
reply=$(curl -s "${tls[@]}" -X POST -H 'Content-Type: application/json; charset=utf-8' -H "AppKey: $app_key" -H "Nonce: $nonce" \
  -H "CurTime: $now" -H "CheckSum: $checksum" --data "$body" "$http/api/msg/send")
echo "$reply"
[ "$(jq -r '.code' <<<"$reply")" = "200" ]
