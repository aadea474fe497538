#!/usr/bin/env bash
# A call recording carries the call's sound as AAC: a tone fed to the
# recorder comes out as a mono 48 kHz AAC track of the tone's length and
# pitch, and a voice saying "hello world" comes out with words PocketSphinx
# recognises.
#   recording-sound-test.sh PATH/recording_probe.exe
set -euo pipefail
probe="${1:?usage: recording-sound-test.sh recording_probe.exe}"
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
source "$root/tools/wine/env.sh"
source "$root/tools/audio/sound-devices.sh"
work=$(mktemp -d "$TMPDIR/recording-sound.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { vel_fail_keeping "$work" recording-sound-failed "$@"; }
probe_field() {  # FILE ENTRY [STREAM]: one entry of the sound stream (or of STREAM, e.g. v:0)
  ffprobe -v error -select_streams "${3:-a:0}" -show_entries "stream=$2" -of default=noprint_wrappers=1:nokey=1 "$1"
}

# A tone of 2 s.
summary=$("$root/tools/wine/run.sh" "$probe" tone "$(vel_windows_path "$work/tone.mp4")" 2000) \
  || fail "the tone was not recorded"
echo "$summary"
late_ms=$(sed -n 's/.*late_ms=\([0-9]*\).*/\1/p' <<<"$summary")
[ "$(probe_field "$work/tone.mp4" codec_name)" = aac ] || fail "no AAC sound track"
[ "$(probe_field "$work/tone.mp4" sample_rate)" = 48000 ] || fail "the sound is not at 48 kHz"
[ "$(probe_field "$work/tone.mp4" channels)" = 1 ] || fail "the sound is not mono"
duration=$(probe_field "$work/tone.mp4" duration)
pictures=$(probe_field "$work/tone.mp4" duration v:0)
echo "sound track: $duration s, pictures: $pictures s"
# The sound lasts as long as the tone, or as the pictures (with their last
# one, which ffprobe leaves out) when they last longer on a busy machine, in
# whole AAC frames of 1024 samples; a tone that reached the recorder late
# (a busy machine held the probe) starts that much later.
awk -v d="$duration" -v p="$pictures" -v late="${late_ms:-0}" \
  'BEGIN { p += 1 / 15; m = p > 2 ? p : 2; exit !(d >= 1.99 && d <= m + late / 1000 + 0.03) }' \
  || fail "the sound lasts $duration s, not 2 s"
ffmpeg -v error -nostdin -i "$work/tone.mp4" -vn -ac 1 -ar 48000 "$work/tone.wav"
pitch=$(sox "$work/tone.wav" -n trim 0.2 1.5 stat 2>&1 | awk '/Rough   frequency/ { print $3 }')
echo "pitch: $pitch Hz"
awk -v f="$pitch" 'BEGIN { exit !(f >= 420 && f <= 460) }' || fail "the tone comes out at $pitch Hz, not 440 Hz"

# Speech.
vel_speak "hello world" "$work/voice.wav"
"$root/tools/wine/run.sh" "$probe" speech "$(vel_windows_path "$work/speech.mp4")" "$(vel_windows_path "$work/voice.wav")" \
  || fail "the voice was not recorded"
heard=$("$root/tools/audio/recognise.sh" "$work/speech.mp4")
echo "heard in the recording: \"$heard\""
[[ " $heard " == *" hello world "* ]] || fail "the recording's words were not recognised"
