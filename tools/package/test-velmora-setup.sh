#!/usr/bin/env bash
# The client's installer as a school's IT runs it: silently, under Wine, in a
# fresh prefix that this test makes in a temporary folder and removes at the
# end. Wrong server settings end the install with nothing installed; a right
# one installs the program folder (the build's program files, nothing of the
# test tree), its settings file, the Start-menu entries and the uninstall
# entry. Installed again for a TLS service of this test, pinned to the
# fingerprint the service printed, the client started from its Start-menu
# entry signs in, enters its class room and says something there, and a
# classmate's message opens its chat window; pinned to another fingerprint it
# is refused with its message. Only a server on this machine named by its
# address gets plain links. The uninstaller then removes all it installed,
# file by file, and nothing a user added.
#   tools/package/test-velmora-setup.sh INSTALLER [program folder]
# The service is VEL_LOCALCLOUD_SERVICE (default build/native/bin/velcloud).
set -euo pipefail
source "$(dirname "$0")/../wine/env.sh"
installer="$(realpath "${1:?usage: test-velmora-setup.sh INSTALLER [program folder]}")"
bin="$(realpath "${2:-$(dirname "$installer")/bin}")"
service_program="${VEL_LOCALCLOUD_SERVICE:-$VEL_ROOT/build/native/bin/velcloud}"
# The test's service runs as a school's does: over TLS, with a self-signed
# certificate whose printed fingerprint the installer pins. It listens on an
# address of its own (127.0.0.2) and on free ports, which the installer takes
# as /LINKPORT= and /HTTPPORT=: nothing collides with other tests' services
# or a developer's tools/run.sh.
server_address=127.0.0.2

fail() { echo "FAILED: $*" >&2; exit 1; }
# An install that should have ended well: what Wine said of it, then why.
install_failed() { tail -n 40 "$work/installer.log" >&2; fail "$@"; }

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
cleanup() {
  "$VEL_WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# A prefix as a new Windows machine has it. Its own wineserver ends once the
# last program of the prefix has ended, which is what "-w" waits for.
echo "making a fresh prefix in $WINEPREFIX"
DISPLAY= "$VEL_WINE" wineboot -i >/dev/null 2>&1 </dev/null
"$VEL_WINESERVER" -w

drive_c="$WINEPREFIX/drive_c"
install_dir="$drive_c/Program Files/Velmora Classroom"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmora Classroom"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraClassroom'

# Runs the installer silently with the given switches; prints its exit code.
run_installer() {
  local status=0
  "$VEL_WINE" "$installer" /S "$@" </dev/null >"$work/installer.log" 2>&1 || status=$?
  "$VEL_WINESERVER" -w
  echo "$status"
}

has_uninstall_key() { "$VEL_WINE" reg query "$uninstall_key" >/dev/null 2>&1 </dev/null; }

# The installed client against a service of this test: started from its
# Start-menu entry, signed in through its login window with the keyboard and
# the pointer, it enters its lesson's class room and says something there
# (read back from the service's database); a message from a classmate opens
# its chat window.
service_pid=
stop_service() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then kill "$service_pid"; wait "$service_pid" || true; fi
  service_pid=
}
trap 'stop_service; cleanup' EXIT

# Waits until COMMAND... succeeds, for at most SECONDS; false when it did not.
wait_until() {
  local seconds="$1" i; shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

service_logged() { grep -qF "$1" "$work/service.log"; }
room_message_count() { sqlite3 "$work/service/localcloud.db" "SELECT count(*) FROM room_messages WHERE body LIKE '%$1%'"; }
room_has_message() { [ "$(room_message_count "$1")" -gt 0 ]; }

# The top-level X window of the installed client with the given title.
client_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
# Clicks the point X,Y of WINDOW, as a user's pointer would.
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

start_service() {
  local app_key
  app_key="$(sed -n 's/.*kAppKey="\([0-9a-f]*\)".*/\1/p' "$VEL_ROOT/resources/server_conf.txt")"
  jq -n --arg key "$app_key" '{
    app_key: $key, app_secret: "setup-test-secret-5b1e",
    accounts: [{accid: "setup_t", password: "velmora01", nick: "Setup Teacher"},
               {accid: "setup_s", password: "velmora01", nick: "Setup Student"}],
    lessons: [{lesson_id: "9301", room_id: 93001, name: "Setup", teacher: "setup_t", students: ["setup_s"]}]
  }' >"$work/seed.json"
  mkdir -p "$work/service"
  "$service_program" --listen "$server_address" --transport tls --link-port 0 --http-port 0 \
    --data-dir "$work/service" --seed "$work/seed.json" --port-file "$work/ports" >"$work/service.log" 2>&1 &
  service_pid=$!
  wait_until 60 test -f "$work/ports" || { cat "$work/service.log" >&2; fail "the service did not start"; }
  link_port="$(sed -n 's/^link=.*:\([0-9]*\)$/\1/p' "$work/ports")"
  http_port="$(sed -n 's/^http=.*:\([0-9]*\)$/\1/p' "$work/ports")"
  # The fingerprint as the service printed it when it started.
  service_fingerprint="$(sed -n 's/^TLS certificate SHA-256 fingerprint: //p' "$work/service.log")"
  [ -n "$link_port" ] && [ -n "$http_port" ] && [ -n "$service_fingerprint" ] ||
    { cat "$work/ports" "$work/service.log" >&2; fail "the service told no ports or no fingerprint"; }
}

# Starts the installed client from its Start-menu entry and signs the
# teacher in through its login window; the client's Wine output goes to the
# file LOG.
start_and_sign_in() {
  # A display without a window manager: Wine places and focuses the windows
  # itself, as the project's own prefix has it (tools/wine/session.sh).
  "$VEL_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null
  "$VEL_WINE" start "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora Classroom\\Velmora Classroom.lnk" \
    </dev/null >"$1" 2>&1
  wait_until 120 eval '[ -n "$(client_window 登录)" ]' || fail "the installed client showed no login window"
  local login; login="$(client_window 登录)"
  # The account, password and lesson boxes, then the sign-in button (places
  # in the login window's skin, its shadow included).
  click_at "$login" 214 226; xdotool type --delay 20 setup_t
  click_at "$login" 214 278; xdotool type --delay 20 velmora01
  click_at "$login" 214 330; xdotool type --delay 20 9301
  click_at "$login" 214 407
}

sign_in_and_chat() {
  start_and_sign_in /dev/null
  wait_until 120 service_logged "entered room 93001: setup_t" ||
    { cat "$work/service.log" >&2; fail "the installed client did not sign in and enter its class room"; }
  wait_until 60 eval '[ -n "$(client_window "房间号：93001")" ]' || fail "the installed client showed no class room"
  echo "the installed client signed in and entered room 93001"

  # The room's input box and its send button, near the window's lower
  # right corner.
  local room width height
  room="$(client_window "房间号：93001")"
  eval "$(xdotool getwindowgeometry --shell "$room" | grep -E '^(WIDTH|HEIGHT)=')"
  width="$WIDTH" height="$HEIGHT"
  click_at "$room" $((width - 234)) $((height - 104))
  xdotool type --delay 20 "Hello from the installed client"
  click_at "$room" $((width - 60)) $((height - 36))
  wait_until 60 room_has_message "Hello from the installed client" ||
    fail "the installed client's message did not reach its class room"
  echo "the installed client's message reached room 93001"

  # A classmate's message opens the chat window with the classmate.
  VELCLOUD_SEED="$work/seed.json" VELCLOUD_HTTP="https://$server_address:$http_port" \
    VELCLOUD_CA_CERT="$work/service/tls/server-cert.pem" \
    "$VEL_ROOT/localcloud/send-message.sh" setup_s setup_t "Hello from a classmate" >/dev/null ||
    fail "the service did not take the classmate's message"
  wait_until 60 eval '[ -n "$(xdotool search --name "^Setup Student\$" 2>/dev/null)" ]' ||
    fail "the classmate's message opened no chat window in the installed client"
  echo "the classmate's message opened the installed client's chat window"
}

fingerprint="$(printf '%02X:' $(seq 100 131) | sed 's/:$//')"
# switches | why it is refused
refused=(
  '/SERVER=school"/>x|a quote would end the settings attribute'
  '/SERVER=a b.example|a space is no part of a host name'
  "/SERVER=127.0.0.2 /FINGERPRINT=${fingerprint:0:47}|a fingerprint of 16 bytes"
  "/SERVER=127.0.0.2 /FINGERPRINT=XY${fingerprint:2}|a fingerprint that is not hexadecimal"
  '/SERVER=127.0.0.2 /LINKPORT=65536|a port beyond 65535'
  '/SERVER=127.0.0.2 /HTTPPORT=8o|a port that is not a number'
)
for case in "${refused[@]}"; do
  read -r -a switches <<<"${case%%|*}"
  status="$(run_installer "${switches[@]}")"
  [ "$status" = 2 ] || fail "${case#*|}: the installer ended with $status, not 2"
  [ ! -e "$install_dir" ] || fail "${case#*|}: the refused install left $install_dir"
  echo "refused: ${case#*|}"
done

start_service
status="$(run_installer /SERVER=127.0.0.2 "/FINGERPRINT=$fingerprint")"
[ "$status" = 0 ] || install_failed "the silent install ended with $status"

# The program folder holds the program's files and nothing else.
expected="$work/expected" installed="$work/installed"
{
  printf '%s\n' velmora.exe vel.dll vel_chatroom.dll vel_tools_http.dll vel_audio.dll image_ole.dll \
    app_ver.dll translation.bin server_conf.txt uninstall.exe
  # (less the skins the toolkit's tests write there)
  (cd "$bin" && find themes lang res -type f -not -path '*/ui_test/*')
} | sort >"$expected"
(cd "$install_dir" && find . -type f -printf '%P\n' | sort) >"$installed"
diff "$expected" "$installed" || fail "the program folder differs from the build's program files (< missing, > extra)"
# The program and its libraries are the build's without their debugging
# information (the build's own files keep it).
for f in velmora.exe vel.dll; do
  "$(dirname "$0")/strip-windows-binary.sh" x86_64 "$bin/$f" "$work/stripped-$f"
  cmp -s "$work/stripped-$f" "$install_dir/$f" || fail "the installed $f is not the build's, stripped"
  x86_64-w64-mingw32-objdump -h "$bin/$f" | grep '\.debug_info' >/dev/null || fail "the build's $f lost its debugging information"
done
for f in translation.bin themes/default/global.xml; do
  cmp -s "$bin/$f" "$install_dir/$f" || fail "the installed $f is not the build's"
done

# The settings file, as the client reads it.
conf="$install_dir/server_conf.txt"
for attribute in 'kVELDefaultLinkAddress="127.0.0.2:37180"' 'kLessonServerAddress="https://127.0.0.2:37181"' \
                 'kAppServerAddress="https://127.0.0.2:37181"' 'kVELChatRoomCreate="https://127.0.0.2:37181"' \
                 "kVELServerCertSha256=\"$fingerprint\"" "$(grep -o 'kAppKey="[^"]*"' "$VEL_ROOT/resources/server_conf.txt")"; do
  grep -qF "$attribute" "$conf" || fail "server_conf.txt has no $attribute"
done
# A server elsewhere is never reached in plain text, pinned or not (then
# its certificate must be one Windows trusts).
! grep -q 'kVELLinkTransport' "$conf" || fail "server_conf.txt lets the links to a pinned server go without TLS"

[ -f "$start_menu/Velmora Classroom.lnk" ] || fail "no Start-menu entry for the program"
[ "$(ls "$start_menu" | wc -l)" = 2 ] || fail "the Start-menu folder holds $(ls "$start_menu" | wc -l) entries, not the program's and the uninstaller's"
has_uninstall_key || fail "no uninstall entry in the registry"
echo "installed into $install_dir"

status="$(run_installer /SERVER=classroom.school.example)"
[ "$status" = 0 ] || install_failed "the silent install without a fingerprint ended with $status"
grep -qF 'kLessonServerAddress="https://classroom.school.example:37181"' "$conf" ||
  fail "server_conf.txt names no HTTPS address for a server without a fingerprint"
! grep -qE 'kVELLinkTransport|kVELServerCertSha256' "$conf" ||
  fail "server_conf.txt for a server without a fingerprint pins one or allows plain links"
echo "installed for a server whose certificate Windows trusts"

# Without a fingerprint only this very machine, named by its address, is
# reached in plain text; a name that merely looks like such an address is
# resolved elsewhere and gets TLS (the lesson's password goes over it).
for case in '127.0.0.1|plain' 'localhost|plain' '127.10.20.30|plain' \
            '127.school.example|tls' '0177.0.0.1|tls' '127.0.0.256|tls'; do
  server="${case%%|*}"
  status="$(run_installer "/SERVER=$server")"
  [ "$status" = 0 ] || install_failed "the silent install for $server ended with $status"
  if [ "${case#*|}" = plain ]; then
    grep -qF 'kVELLinkTransport="plain"' "$conf" && grep -qF "kLessonServerAddress=\"http://$server:37181\"" "$conf" ||
      { cat "$conf" >&2; fail "the install for $server (this machine) does not reach it in plain text"; }
  else
    ! grep -q 'kVELLinkTransport' "$conf" && grep -qF "kLessonServerAddress=\"https://$server:37181\"" "$conf" ||
      { cat "$conf" >&2; fail "the install for $server (another machine) does not reach it over TLS"; }
  fi
  echo "$server: ${case#*|}"
done

# Installed again over the first, for the service this test runs.
status="$(run_installer "/SERVER=$server_address" "/FINGERPRINT=$service_fingerprint" \
  "/LINKPORT=$link_port" "/HTTPPORT=$http_port")"
[ "$status" = 0 ] || install_failed "the second silent install ended with $status"
cat "$conf"
for attribute in "kVELDefaultLinkAddress=\"$server_address:$link_port\"" \
                 "kLessonServerAddress=\"https://$server_address:$http_port\"" \
                 "kVELServerCertSha256=\"$service_fingerprint\""; do
  grep -qF "$attribute" "$conf" || fail "the second install wrote no $attribute"
done
sign_in_and_chat
service_logged "(TLS)" || fail "the service did not run over TLS"
"$VEL_WINESERVER" -k
"$VEL_WINESERVER" -w

# Pinned to another certificate, the client is refused with the libraries'
# message (written with OutputDebugString), never served in plain text.
status="$(run_installer "/SERVER=$server_address" "/FINGERPRINT=$fingerprint" "/LINKPORT=$link_port" "/HTTPPORT=$http_port")"
[ "$status" = 0 ] || install_failed "the silent install with another fingerprint ended with $status"
WINEDEBUG=+debugstr start_and_sign_in "$work/refused.log"
wait_until 120 grep -qF "is not the one pinned in server_conf.txt" "$work/refused.log" ||
  fail "the client pinned to another certificate was not refused with its message"
echo "the client pinned to another certificate was refused"
# The user ends the program (and whatever it started) before uninstalling.
"$VEL_WINESERVER" -k

# A file of the user's in the program folder stays, with its folder; all
# the installer put there goes.
echo "the user's own notes" >"$install_dir/res/notes.txt"
# The uninstaller runs a copy of itself from the temporary folder and
# returns at once; the prefix's server waits for that copy too.
"$VEL_WINE" "$install_dir/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller did not start"
"$VEL_WINESERVER" -w
left="$(cd "$install_dir" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')"
[ "$left" = "res res/notes.txt " ] || fail "the uninstaller left $left in the program folder, not only the user's file"
rm -r "$install_dir"
[ ! -e "$start_menu" ] || fail "the uninstaller left the Start-menu entries"
! has_uninstall_key || fail "the uninstaller left its registry entry"
echo "uninstalled"
