#!/usr/bin/env bash
# The service's Debian package: built, checked with lintian (no errors),
# unpacked into a temporary folder (never installed on this machine), and
# its service started from the unpacked tree as its systemd unit starts it,
# with the packaged configuration (its paths moved into the temporary folder,
# its server name set as the README tells an administrator): it makes its
# self-signed certificate in its data folder, prints that certificate's
# fingerprint, and answers over HTTPS, where the unpacked seed's application
# key answers a lesson sign-in. The unit's hardening is checked (with
# systemd-analyze where it can judge a unit file offline), and when this
# test runs as root the service runs as an unprivileged user without
# capabilities, new privileges or a umask other than the unit's, where its
# document converters' sandbox (bubblewrap) must still start.
#   tools/package/test-velcloud-deb.sh [velcloud program] [output folder]
set -euo pipefail
source "$(dirname "$0")/../common.sh"
program="${1:-$VEL_ROOT/build/native/bin/velcloud}"
out="${2:-$VEL_ROOT/build/package}"

fail() { echo "FAILED: $*" >&2; exit 1; }

deb="$("$VEL_ROOT/tools/package/make-velcloud-deb.sh" "$program" "$out")"
echo "built $deb"

work="$(mktemp -d)"
service_pid=
cleanup() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then kill "$service_pid"; wait "$service_pid" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# No errors; its warnings and notes are printed.
status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$status" = 0 ] || fail "lintian found errors in $deb"
root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/sbin/velcloud lib/systemd/system/velcloud.service etc/velcloud/seed.json etc/velcloud/velcloud.conf \
         usr/share/doc/velcloud/copyright usr/share/man/man8/velcloud.8.gz; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
control="$work/control"
dpkg-deb -e "$deb" "$control"
grep -qx '/etc/velcloud/seed.json' "$control/conffiles" || fail "the seed is not a conffile"
grep -qx '/etc/velcloud/velcloud.conf' "$control/conffiles" || fail "the configuration is not a conffile"
unit="$root/lib/systemd/system/velcloud.service"
grep -qx 'User=velcloud' "$unit" || fail "the unit does not run as the user velcloud"
grep -qx 'StateDirectory=velcloud' "$unit" || fail "the unit keeps no data under /var/lib/velcloud"
grep -qx 'ExecStart=/usr/sbin/velcloud --config /etc/velcloud/velcloud.conf' "$unit" ||
  fail "the unit does not run the service with the packaged configuration"
# The unit's hardening: what it may see, keep, call and open.
for directive in 'NoNewPrivileges=yes' 'ProtectSystem=strict' 'ProtectHome=yes' 'PrivateTmp=yes' 'PrivateDevices=yes' \
                 'UMask=0077' 'CapabilityBoundingSet=' 'RestrictSUIDSGID=yes' 'SystemCallFilter=@system-service @mount' \
                 'RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK' \
                 'RestrictNamespaces=user mnt net pid ipc uts' 'MemoryMax=2G'; do
  grep -qx "$directive" "$unit" || fail "the unit lacks \"$directive\""
done
if systemd-analyze security --help 2>/dev/null | grep -q -- '--offline'; then
  # An exposure of 3.5 at most ("OK"); the sandbox's namespaces cost some.
  systemd-analyze security --offline=yes --threshold=35 "$unit" >"$work/security.txt" 2>&1 ||
    { cat "$work/security.txt" >&2; fail "systemd-analyze security finds the unit too exposed"; }
  tail -1 "$work/security.txt"
fi
grep -q '^Depends:.*\bbubblewrap\b' "$control/control" || fail "the package does not depend on bubblewrap"
conf="$root/etc/velcloud/velcloud.conf"
for setting in 'listen = 0.0.0.0' 'data_dir = /var/lib/velcloud' 'seed = /etc/velcloud/seed.json' 'transport = tls'; do
  grep -qx "$setting" "$conf" || fail "the packaged configuration has no \"$setting\""
done
grep -q 'adduser --system' "$control/postinst" || fail "the package makes no system user"

# The unit's command with the package's paths moved into the unpacked tree;
# the service listens on loopback, on free ports (switches given last win).
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
[ -n "$exec_start" ] || fail "the unit has no ExecStart"
read -r -a command <<<"$exec_start"
for i in "${!command[@]}"; do
  case "${command[$i]}" in
    /usr/* | /etc/*) command[$i]="$root${command[$i]}" ;;
  esac
done
# The packaged configuration files name the package's paths too; the data
# folder is this test's (systemd makes /var/lib/velcloud). The server's name
# is set as an administrator sets it.
sed -i -e "s#/etc/velcloud#$root/etc/velcloud#g" -e "s#/var/lib/velcloud#$work/data#g" "$conf"
server_name=velcloud.test
echo "public_host = $server_name" >>"$conf"
mkdir -p "$work/data"
# As the unit runs it: an unprivileged user, no capabilities or new
# privileges, files its own only.
runner=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs --bounding-set=-all)
  chmod 0755 "$work"
  chown nobody:nogroup "$work/data"
  install -m 0777 -d "$work/run"
else
  mkdir -p "$work/run"
fi
(umask 0077 && exec "${runner[@]}" "${command[@]}" --listen 127.0.0.1 --link-port 0 --http-port 0 \
  --port-file "$work/run/ports") >"$work/service.log" 2>&1 &
service_pid=$!
# Waits for the service to say where it listens (or to end).
for _ in $(seq 1200); do
  [ -f "$work/run/ports" ] && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log" >&2; fail "the unpacked service ended at its start"; }
  sleep 0.05
done
[ -f "$work/run/ports" ] || fail "the unpacked service did not start listening"
cat "$work/run/ports"
[ -f "$work/data/localcloud.db" ] || fail "the service keeps no database in its data folder"
[ "$(stat -c %a "$work/data/localcloud.db")" = 600 ] || fail "the database is readable by others"
# The converters' sandbox starts under those restrictions (the service says
# so once, on its converters' thread).
for _ in $(seq 1200); do
  grep -q 'document converters run in a sandbox\|documents are not converted' "$work/service.log" && break
  sleep 0.05
done
grep 'document converters run in a sandbox\|documents are not converted' "$work/service.log" || true
grep -q 'document converters run in a sandbox' "$work/service.log" ||
  fail "the document converters' sandbox does not start as the unit runs the service"


# The certificate made in the data folder, for the server's name; its
# fingerprint is the one printed (what the clients' installer takes).
cert="$work/data/tls/server-cert.pem"
[ -f "$cert" ] || fail "the service made no certificate in its data folder"
fingerprint="$(openssl x509 -in "$cert" -noout -fingerprint -sha256 | sed 's/^.*=//')"
grep -qx "TLS certificate SHA-256 fingerprint: $fingerprint" "$work/service.log" ||
  { cat "$work/service.log" >&2; fail "the service did not print its certificate's fingerprint $fingerprint"; }
grep -qx "fingerprint=$fingerprint" "$work/run/ports" || fail "the port file has not the certificate's fingerprint"
echo "the certificate's fingerprint: $fingerprint"

http="$(sed -n 's/^http=//p' "$work/run/ports")"
[[ "$http" == "https://$server_name:"* ]] || fail "the service's web API is not HTTPS at its server name: $http"
http_port="${http##*:}"
app_key="$(jq -r .app_key "$root/etc/velcloud/seed.json")"
sign_in() {  # app key -> HTTP status and reply
  # The made certificate is the only one trusted, for the server's name.
  curl -sS --cacert "$cert" --resolve "$server_name:$http_port:127.0.0.1" -w '\n%{http_code}' \
    -H "appKey: $1" -H 'Content-Type: application/json' \
    -d '{"class_lesson_id": "1001", "password": "velmora01", "username": "teacher01"}' \
    "$http/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1&QIRA_LANG=enus"
}
reply="$(sign_in "$app_key")"
echo "sign-in with the packaged key: $reply"
# The packaged seed holds no accounts: the built-in test accounts do not exist.
[ "$(tail -1 <<<"$reply")" = 200 ] && grep -q '"Wrong account or password"' <<<"$reply" ||
  fail "the packaged service did not answer a sign-in with its seed's key"
reply="$(sign_in 00000000000000000000000000000000)"
[ "$(tail -1 <<<"$reply")" = 403 ] || fail "the packaged service took a wrong application key"

kill "$service_pid"
wait "$service_pid" && status=0 || status=$?
service_pid=
[ "$status" = 0 ] || { cat "$work/service.log" >&2; fail "the unpacked service ended with status $status when stopped"; }
