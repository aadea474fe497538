#!/usr/bin/env bash
# A voice message recorded with "vel_audio.dll" from the default microphone,
# a virtual one saying "hello world", is transcribed to those words.
#   voice-message-test.sh PATH/sound_probe.exe
set -euo pipefail
probe="${1:?usage: voice-message-test.sh sound_probe.exe}"
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
source "$root/tools/wine/env.sh"
source "$root/tools/audio/sound-devices.sh"
work=$(mktemp -d "$TMPDIR/voice-message.XXXXXX")
name="message$$"
modules=()
trap 'vel_sound_remove "${modules[@]}"; rm -rf "$work"' EXIT
fail() { vel_fail_keeping "$work" voice-message-failed "$@"; }

modules+=($(vel_microphone_add "$name.mic") $(vel_speaker_add "$name.speaker"))
vel_speak "hello world" "$work/voice.wav"
output=$(VEL_SAY_MICROPHONE="$name.mic" VEL_SAY_FILE="$work/voice.wav" vel_record_while_saying \
  env $(vel_sound_env "$name.speaker" "$name.mic") "$root/tools/wine/run.sh" "$probe" message \
  "$(vel_windows_path "$work/user")") || fail "the voice message was not recorded: $output"
file=$(sed -n 's/^file //p' <<<"$output")
[ -n "$file" ] || fail "no file reported: $output"
unix_file="$work/user/audio/$(basename "${file//\\//}")"
[ -f "$unix_file" ] || fail "the reported file $file is not there"
heard=$("$root/tools/audio/recognise.sh" "$unix_file")
echo "heard in the voice message: \"$heard\""
[[ " $heard " == *" hello world "* ]] || fail "the voice message's words were not recognised"
