#!/usr/bin/env bash
# The microphone and speaker that the device-loss test takes away from under
# a running client, on the run's PulseAudio server: "add NAME" makes
# NAME.mic and NAME.out (before the test program first asks Windows for its
# devices, which it lists once), "remove NAME" takes them away. Either
# writes DONE_FILE last, when given, for a Windows program that cannot wait
# for a Linux one.
#   sound-loss-devices.sh add|remove NAME [DONE_FILE]
set -u
source "$(dirname "$0")/../../../tools/audio/sound-devices.sh"
name=$2
ids_of() { vel_pactl list short modules | awk -v n="$1" 'index($0, n) { print $1 }'; }
case "$1" in
  add)
    vel_microphone_add "$name.mic" >/dev/null && vel_speaker_add "$name.out" >/dev/null
    ok=$?
    ;;
  remove)
    # The remapped source first, then the sinks under it.
    vel_sound_remove $(ids_of "source_name=$name.mic ") $(ids_of "sink_name=$name.")
    ok=0
    ;;
  *) echo "usage: $0 add|remove NAME [DONE_FILE]" >&2; exit 2 ;;
esac
[ -z "${3:-}" ] || echo "$ok" > "$3"
exit "$ok"
