#!/usr/bin/env bash
# Prints the words PocketSphinx (its US English model) hears in a sound
# file, on one line: any file FFmpeg reads (WAV, the sound of an MP4, ...).
# The whole file is decoded as one utterance, with the loudness normalised
# over all of it: for short recordings that is steadier than the live
# decoder, whose guess at the start depends on how much silence comes first.
# With --each-burst, each burst of sound (as sound-bursts.py finds them) is
# heard on its own, its words on a line of their own: heard as one
# utterance, a second saying is guessed from the first, and a clipped
# sound at its start changes more words than its own.
#   recognise.sh [--each-burst] FILE
set -euo pipefail
each=false
if [ "${1:-}" = --each-burst ]; then each=true; shift; fi
file="${1:?usage: recognise.sh [--each-burst] FILE}"
here="$(cd "$(dirname "$0")" && pwd)"
model="${VEL_SPEECH_MODEL:-/usr/share/pocketsphinx/model/en-us}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The words in $work/speech.raw (16 kHz mono, 16-bit).
hear() {
  echo speech > "$work/list"
  pocketsphinx_batch -hmm "$model/en-us" -lm "$model/en-us.lm.bin" -dict "$model/cmudict-en-us.dict" \
    -adcin yes -cepdir "$work" -cepext .raw -ctl "$work/list" -hyp "$work/words" -logfn /dev/null >/dev/null 2>&1
  sed -e 's/ *(speech.*$//' "$work/words"
}

if ! $each; then
  ffmpeg -v error -nostdin -y -i "$file" -vn -ac 1 -ar 16000 -f s16le "$work/speech.raw"
  hear
  exit 0
fi
ffmpeg -v error -nostdin -y -i "$file" -vn -ac 1 -ar 16000 "$work/all.wav"
# A little of the quiet around each burst, as a saying on its own has.
python3 "$here/sound-bursts.py" --spans "$work/all.wav" | while read -r first last; do
  from=$(( first > 300 ? first - 300 : 0 ))
  ffmpeg -v error -nostdin -y -i "$work/all.wav" -ss "${from}ms" -t "$(( last - from + 300 ))ms" \
    -f s16le "$work/speech.raw"
  hear
done
