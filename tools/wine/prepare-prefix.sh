#!/usr/bin/env bash
# Creates the Wine prefix used by tests and the run command, once per machine.
set -euo pipefail
source "$(dirname "$0")/env.sh"
RECIPE=2   # raise when the steps below change, to rebuild existing prefixes
ready="$WINEPREFIX/.velmora-ready"
[ -f "$ready" ] && [ "$(cat "$ready")" = "$RECIPE" ] && exit 0

vel_log "preparing the Wine prefix in $WINEPREFIX"
# Programs started on a prefix half made end with it.
[ ! -d "$WINEPREFIX" ] || "$VEL_WINESERVER" -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
DISPLAY= "$VEL_WINE" wineboot -i >/dev/null 2>&1 </dev/null
"$VEL_WINESERVER" -w

reg() { DISPLAY= "$VEL_WINE" reg add "$@" /f >/dev/null 2>&1 </dev/null; }
# A crash must end the process, not wait for somebody to close a dialog.
reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
# Sound only through PulseAudio: the build machines have no sound card, and
# programs reach the session's silent server only when they are given it
# (see session.sh); the others find no device.
reg 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d pulse
# The faces the skins ask for, mapped onto installed fonts.
cjk="WenQuanYi Micro Hei"
for face in "Microsoft YaHei" "微软雅黑" "SimSun" "新宋体" "NSimSun" "宋体"; do
  reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "$cjk"
done
for face in "Arial" "Segoe UI"; do
  reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "Liberation Sans"
done
# Mixed Latin and Chinese text falls back to the CJK face.
for face in "Tahoma" "Liberation Sans" "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2"; do
  reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,$cjk"
done
"$VEL_WINESERVER" -w
# Wine's own fonts (Tahoma among them) inside the prefix.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
echo "$RECIPE" > "$ready"
vel_log "Wine prefix ready"
