#!/usr/bin/env bash
# start: makes sure a display (Xvfb with a compositor, unless one is set) and one
#        persistent wineserver are up, so each Windows program starts warm.
# stop:  ends what start began.
set -euo pipefail
source "$(dirname "$0")/env.sh"

# Wine waits up to 2 s for a window manager to confirm each hide of a
# top-level window (a closed login window, a closed toast, ...). The Xvfb
# started here has no window manager, so there Wine stacks and focuses the
# windows itself (its unmanaged mode); on a desktop with a window manager,
# the manager does.
match_window_management() {
  local key='HKCU\Software\Wine\X11 Driver'
  if [ -f "$VEL_RUNDIR/xvfb.pid" ] && [ "$(cat "$VEL_RUNDIR/display" 2>/dev/null)" = "${DISPLAY:-}" ]; then
    "$VEL_WINE" reg add "$key" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null || true
  else
    "$VEL_WINE" reg delete "$key" /v Managed /f >/dev/null 2>&1 </dev/null || true
  fi
}

# Whether this prefix's desktop process runs (other prefixes may have theirs).
prefix_has_desktop() {
  local pid
  for pid in $(pgrep -f 'explorer.exe /desktop'); do
    tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

# A PulseAudio server with one null sink, reached only through its socket in
# the run folder (VEL_SOUND_SERVER): Wine's sound driver plays into it at the
# real pace and nothing is heard.
# Without rewinds: an idle null sink that may rewind renders two seconds
# ahead at a time and does not rewind for a stream that has never played,
# so a new stream waited up to two seconds before it was played. Wine's
# driver does not wait with it: it keeps its clock and drops what its
# 100 ms buffer cannot hold, and the first words a speaker played were
# lost. Without rewinds the sink renders at most 50 ms ahead.
SILENT_SINK_ARGS="sink_name=silent norewinds=1"
start_sound_server() {
  command -v pulseaudio >/dev/null 2>&1 || return 0
  local folder="$VEL_RUNDIR/pulse"
  if [ -f "$VEL_RUNDIR/pulseaudio.pid" ] && kill -0 "$(cat "$VEL_RUNDIR/pulseaudio.pid")" 2>/dev/null; then
    # A server started with another sink (by an older checkout) is replaced.
    PULSE_SERVER="unix:$folder/native" pactl list short modules 2>/dev/null | grep -qF "$SILENT_SINK_ARGS" && return 0
    stop_sound_server
  fi
  mkdir -p "$folder"
  rm -f "$folder/native"
  HOME="$folder" XDG_RUNTIME_DIR="$folder" XDG_CONFIG_HOME="$folder" \
    setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
      -L "module-null-sink $SILENT_SINK_ARGS" \
      -L "module-native-protocol-unix socket=$folder/native auth-anonymous=1" \
      >"$folder/log" 2>&1 </dev/null &
  echo $! > "$VEL_RUNDIR/pulseaudio.pid"
  local i; for i in $(seq 100); do [ -S "$folder/native" ] && break; sleep 0.05; done
  # Chosen, not left to the server: it would otherwise make a test's virtual
  # microphone or speaker, loaded later, every other program's default. A
  # server slow to start on a busy machine takes them once it answers.
  for i in $(seq 200); do
    PULSE_SERVER="unix:$folder/native" pactl set-default-sink silent >/dev/null 2>&1 &&
      PULSE_SERVER="unix:$folder/native" pactl set-default-source silent.monitor >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "session: the sound server did not take its default devices; see $folder/log" >&2
}

# Prefixes prepared before the sound server came had Wine's sound drivers
# switched off; PulseAudio's is the one the server needs.
match_sound_driver() {
  command -v pulseaudio >/dev/null 2>&1 || return 0
  "$VEL_WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d pulse /f >/dev/null 2>&1 </dev/null || true
}

# Wine keeps every sound device it has seen in the registry, and each
# program's first use of a sound API reads them all, the slower the more
# there are: the sound tests' virtual devices, named anew each run, made it
# take over half a minute. Wine lists the devices present again when needed.
forget_sound_devices() {
  "$VEL_WINE" reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\MMDevices\Audio' /f \
    >/dev/null 2>&1 </dev/null || true
}

start() {
  start_sound_server
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    local n
    for n in $(seq 90 120); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
      echo $! > "$VEL_RUNDIR/xvfb.pid"
      local i; for i in $(seq 100); do DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
      echo ":$n" > "$VEL_RUNDIR/display"
      export DISPLAY=":$n"
      # Layered windows need a compositor for correct alpha.
      xcompmgr >/dev/null 2>&1 </dev/null &
      echo $! > "$VEL_RUNDIR/xcompmgr.pid"
      break
    done
  fi
  # The prefix first: a persistent server cannot start for a prefix not yet
  # made (a second checkout's own, VEL_WINEPREFIX), and the programs would
  # then run on one that ends whenever they all have, each restart leaving
  # the desktop and system processes to whichever test's program came next,
  # holding its output open (ctest waits for them).
  "$VEL_ROOT/tools/wine/prepare-prefix.sh"
  # A persistent server; its output must not hold anybody's pipe open.
  "$VEL_WINESERVER" -p >/dev/null 2>&1 </dev/null &
  "$VEL_WINE" cmd /c exit >/dev/null 2>&1 </dev/null || true
  match_window_management
  match_sound_driver
  forget_sound_devices
  # The desktop process is started by the first program that opens a window
  # and inherits that program's output; started here, it holds no test's pipe
  # open (ctest would wait for it). A second one exits at once.
  if ! prefix_has_desktop; then
    setsid "$VEL_WINE" explorer.exe /desktop >/dev/null 2>&1 </dev/null &
  fi
}

# Ends a process of the session by its pid file.
stop_process() {
  if [ -f "$VEL_RUNDIR/$1.pid" ]; then kill "$(cat "$VEL_RUNDIR/$1.pid")" 2>/dev/null || true; rm -f "$VEL_RUNDIR/$1.pid"; fi
}

stop_sound_server() {
  local pid; pid=$(cat "$VEL_RUNDIR/pulseaudio.pid" 2>/dev/null || true)
  stop_process pulseaudio
  local i; for i in $(seq 100); do [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
}

stop() {
  "$VEL_WINESERVER" -k >/dev/null 2>&1 || true
  stop_process xcompmgr
  stop_process xvfb
  stop_sound_server
  rm -f "$VEL_RUNDIR/display"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: session.sh start|stop" >&2; exit 2 ;;
esac
