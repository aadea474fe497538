#!/usr/bin/env bash
# The sound rig under Wine, as a test: a Windows program (sound_probe)
# records its default capture device, a virtual microphone saying "hello
# world", and PocketSphinx must hear those words in the recording; then it
# plays the same voice on its default output, a virtual speaker, and the
# speaker's recording must carry them too.
#   rig-test.sh PATH/sound_probe.exe
set -euo pipefail
probe="${1:?usage: rig-test.sh sound_probe.exe}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../wine/env.sh"
source "$here/sound-devices.sh"

work=$(mktemp -d "$TMPDIR/sound-rig.XXXXXX")
name="rig$$"
modules=()
recorder=
# The probe's sound threads are raised as the clients' are in the scenario
# tests: on a busy machine Wine's unraised sound thread left a hole of 30
# ms in the played words.
vel_sound_priority_watch "$name." </dev/null >/dev/null 2>&1 &
watch=$!
cleanup() {
  kill "$watch" 2>/dev/null || true
  [ -z "$recorder" ] || vel_speaker_record_stop "$recorder"
  vel_sound_remove "${modules[@]}"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { vel_fail_keeping "$work" sound-rig-failed "$@"; }

modules+=($(vel_microphone_add "$name.mic") $(vel_speaker_add "$name.speaker"))
vel_speak "hello world" "$work/voice.wav"
sound_env=$(vel_sound_env "$name.speaker" "$name.mic")

# The microphone: the probe records while it speaks.
VEL_SAY_MICROPHONE="$name.mic" VEL_SAY_FILE="$work/voice.wav" vel_record_while_saying \
  env $sound_env "$here/../wine/run.sh" "$probe" record "$(vel_windows_path "$work/heard.wav")" \
  || fail "the probe's recording failed"
heard=$("$here/recognise.sh" "$work/heard.wav")
echo "heard from the microphone: \"$heard\""
[[ " $heard " == *" hello world "* ]] || fail "the microphone's words were not recognised"

# The speaker: its recording runs before the probe plays, and the voice's
# trailing silence covers the way from the probe to the recorder.
recorder=$(vel_speaker_record "$name.speaker" "$work/played.wav")
env $sound_env "$here/../wine/run.sh" "$probe" play "$(vel_windows_path "$work/voice.wav")" || fail "the probe could not play"
vel_speaker_record_stop "$recorder"
recorder=
heard=$("$here/recognise.sh" "$work/played.wav")
echo "heard from the speaker: \"$heard\""
[[ " $heard " == *" hello world "* ]] || fail "the speaker's words were not recognised"
