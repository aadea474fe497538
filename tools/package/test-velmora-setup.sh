#!/usr/bin/env bash
# The client's installer as a school's IT runs it: silently, under Wine, in a
# fresh prefix that this test makes in a temporary folder and removes at the
# end. Wrong server settings end the install with nothing installed; a right
# one installs the program folder (the build's program files, nothing of the
# test tree), its settings file, the Start-menu entries and the uninstall
# entry; the uninstaller removes them all again.
#   tools/package/test-velmora-setup.sh INSTALLER [program folder]
set -euo pipefail
source "$(dirname "$0")/../wine/env.sh"
installer="$(realpath "${1:?usage: test-velmora-setup.sh INSTALLER [program folder]}")"
bin="$(realpath "${2:-$(dirname "$installer")/bin}")"

fail() { echo "FAILED: $*" >&2; exit 1; }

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
  "$VEL_WINE" "$installer" /S "$@" </dev/null >/dev/null 2>&1 || status=$?
  "$VEL_WINESERVER" -w
  echo "$status"
}

has_uninstall_key() { "$VEL_WINE" reg query "$uninstall_key" >/dev/null 2>&1 </dev/null; }

fingerprint="$(printf '%02X:' $(seq 100 131) | sed 's/:$//')"
# switches | why it is refused
refused=(
  '/SERVER=school"/>x|a quote would end the settings attribute'
  '/SERVER=a b.example|a space is no part of a host name'
  "/SERVER=127.0.0.2 /FINGERPRINT=${fingerprint:0:47}|a fingerprint of 16 bytes"
  "/SERVER=127.0.0.2 /FINGERPRINT=XY${fingerprint:2}|a fingerprint that is not hexadecimal"
)
for case in "${refused[@]}"; do
  read -r -a switches <<<"${case%%|*}"
  status="$(run_installer "${switches[@]}")"
  [ "$status" = 2 ] || fail "${case#*|}: the installer ended with $status, not 2"
  [ ! -e "$install_dir" ] || fail "${case#*|}: the refused install left $install_dir"
  echo "refused: ${case#*|}"
done

status="$(run_installer /SERVER=127.0.0.2 "/FINGERPRINT=$fingerprint")"
[ "$status" = 0 ] || fail "the silent install ended with $status"

# The program folder holds the program's files and nothing else.
expected="$work/expected" installed="$work/installed"
{
  printf '%s\n' velmora.exe vel.dll vel_chatroom.dll vel_tools_http.dll vel_audio.dll image_ole.dll \
    app_ver.dll translation.bin server_conf.txt uninstall.exe
  (cd "$bin" && find themes lang res -type f)
} | sort >"$expected"
(cd "$install_dir" && find . -type f -printf '%P\n' | sort) >"$installed"
diff "$expected" "$installed" || fail "the program folder differs from the build's program files (< missing, > extra)"
for f in velmora.exe vel.dll translation.bin themes/default/global.xml; do
  cmp -s "$bin/$f" "$install_dir/$f" || fail "the installed $f is not the build's"
done

# The settings file, as the client reads it.
conf="$install_dir/server_conf.txt"
for attribute in 'kVELDefaultLinkAddress="127.0.0.2:37180"' 'kLessonServerAddress="https://127.0.0.2:37181"' \
                 'kAppServerAddress="https://127.0.0.2:37181"' 'kVELChatRoomCreate="https://127.0.0.2:37181"' \
                 "fingerprint=\"$fingerprint\"" "$(grep -o 'kAppKey="[^"]*"' "$VEL_ROOT/resources/server_conf.txt")"; do
  grep -qF "$attribute" "$conf" || fail "server_conf.txt has no $attribute"
done

[ -f "$start_menu/Velmora Classroom.lnk" ] || fail "no Start-menu entry for the program"
[ "$(ls "$start_menu" | wc -l)" = 2 ] || fail "the Start-menu folder holds $(ls "$start_menu" | wc -l) entries, not the program's and the uninstaller's"
has_uninstall_key || fail "no uninstall entry in the registry"
echo "installed into $install_dir"

cat "$conf"

# The uninstaller runs a copy of itself from the temporary folder and
# returns at once; the prefix's server waits for that copy too.
"$VEL_WINE" "$install_dir/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller did not start"
"$VEL_WINESERVER" -w
[ ! -e "$install_dir" ] || { find "$install_dir" >&2; fail "the uninstaller left the program folder"; }
[ ! -e "$start_menu" ] || fail "the uninstaller left the Start-menu entries"
! has_uninstall_key || fail "the uninstaller left its registry entry"
echo "uninstalled"
