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
makensis -V2 -WX -INPUTCHARSET UTF8 -DARCH="$arch" -DBIN="$bin" -DSTRIPPED="$stripped" \
  -DICON="$VEL_ROOT/app/res/velmora.ico" \
  -DVERSION="$(vel_app_version)" -DAPP_KEY="$app_key" -DOUTFILE="$out" \
  "$VEL_ROOT/tools/package/velmora-setup.nsi" >&2
echo "$out"
