#!/usr/bin/env bash
# Builds the client's Windows installer with NSIS from a build's program
# folder: the program, its libraries, skins, texts and pinyin table.
#   tools/package/make-velmora-setup.sh x86_64|i686 [program folder] [installer]
# Prints the installer's path.
set -euo pipefail
source "$(dirname "$0")/../common.sh"
arch="${1:?usage: make-velmora-setup.sh x86_64|i686 [program folder] [installer]}"
bin="${2:-$VEL_ROOT/build/$arch/bin}"
out="${3:-$VEL_ROOT/build/$arch/velmora-setup-$arch.exe}"
case "$arch" in x86_64 | i686) ;; *) vel_die "unknown architecture $arch" ;; esac
[ -f "$bin/velmora.exe" ] || vel_die "no velmora.exe in $bin (tools/build.sh $arch builds it)"
# The application key the service's seed names, as the default settings file has it.
app_key="$(sed -n 's/.*kAppKey="\([0-9a-f]*\)".*/\1/p' "$VEL_ROOT/resources/server_conf.txt")"
[ -n "$app_key" ] || vel_die "no kAppKey in resources/server_conf.txt"
mkdir -p "$(dirname "$out")"
# The build's program and libraries carry their debugging information (-g):
# the installer takes stripped copies, the build's own files stay as they are.
stripped="$(mktemp -d)"
trap 'rm -rf "$stripped"' EXIT
for file in velmora.exe vel.dll vel_chatroom.dll vel_tools_http.dll vel_audio.dll image_ole.dll; do
  [ -f "$bin/$file" ] || vel_die "no $file in $bin"
  "$VEL_ROOT/tools/package/strip-windows-binary.sh" "$arch" "$bin/$file" "$stripped/$file"
done
# The uninstaller removes the files of the installed folders one by one and
# then the folders, deepest first, each only when empty: what a user put
# there stays. Taken from the folders as "File /r /x ui_test" takes them.
installed_folders="$stripped/installed-folders.nsh"
nsis_path() { sed -e 's#/#\\#g' -e 's/\$/$$/g' -e 's/"/$\\"/g' <<<"$1"; }
(
  cd "$bin"
  find themes lang res -type f -not -path '*/ui_test/*' -not -name ui_test | sort | while IFS= read -r file; do
    printf 'Delete "$INSTDIR\\%s"\n' "$(nsis_path "$file")"
  done
  # Reversed, a folder comes after the folders in it.
  find themes lang res -type d -not -path '*/ui_test/*' -not -name ui_test | sort -r | while IFS= read -r folder; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(nsis_path "$folder")"
  done
) >"$installed_folders"
makensis -V2 -WX -INPUTCHARSET UTF8 -DARCH="$arch" -DBIN="$bin" -DSTRIPPED="$stripped" \
  -DINSTALLED_FOLDERS="$installed_folders" \
  -DICON="$VEL_ROOT/app/res/velmora.ico" \
  -DVERSION="$(vel_app_version)" -DAPP_KEY="$app_key" -DOUTFILE="$out" \
  "$VEL_ROOT/tools/package/velmora-setup.nsi" >&2
echo "$out"
