# Environment for running the Windows build under Wine. Source it.
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
VEL_WINE="${VEL_WINE:-/usr/lib/wine/wine64}"
VEL_WINESERVER="${VEL_WINESERVER:-/usr/lib/wine/wineserver}"
# A developer running several checkouts at once gives each its own prefix
# (VEL_WINEPREFIX) and run folder (VEL_RUNDIR), so each gets its own display.
VEL_RUNDIR="${VEL_RUNDIR:-$VEL_CACHE/run}"
export WINEPREFIX="${VEL_WINEPREFIX}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A private home and temp folder keep Wine away from the user's own.
export HOME="$VEL_CACHE/home"
export TMPDIR="$VEL_CACHE/tmp"
# Chinese is the client's default language; tests of English behaviour set their own.
export LANG="${VEL_LANG:-zh_CN.UTF-8}"
if [ -z "${DISPLAY:-}" ] && [ -f "$VEL_RUNDIR/display" ]; then
  export DISPLAY="$(cat "$VEL_RUNDIR/display")"
fi
# The session's silent sound server (see session.sh). Programs get no sound
# output by default, as on a machine without a sound card; run.sh hands it
# as PULSE_SERVER to the tests that play sound.
export VEL_SOUND_SERVER="unix:$VEL_RUNDIR/pulse/native"
export VEL_WINE VEL_WINESERVER VEL_RUNDIR
mkdir -p "$HOME" "$TMPDIR" "$VEL_RUNDIR"
