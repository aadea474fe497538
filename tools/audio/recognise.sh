#!/usr/bin/env bash
# Prints the words PocketSphinx (its US English model) hears in a sound
# file, on one line: any file FFmpeg reads (WAV, the sound of an MP4, ...).
# The whole file is decoded as one utterance, with the loudness normalised
# over all of it: for short recordings that is steadier than the live
# decoder, whose guess at the start depends on how much silence comes first.
#   recognise.sh FILE
set -euo pipefail
file="${1:?usage: recognise.sh FILE}"
model="${VEL_SPEECH_MODEL:-/usr/share/pocketsphinx/model/en-us}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -nostdin -y -i "$file" -vn -ac 1 -ar 16000 -f s16le "$work/speech.raw"
echo speech > "$work/list"
pocketsphinx_batch -hmm "$model/en-us" -lm "$model/en-us.lm.bin" -dict "$model/cmudict-en-us.dict" \
  -adcin yes -cepdir "$work" -cepext .raw -ctl "$work/list" -hyp "$work/words" -logfn /dev/null >/dev/null 2>&1
sed -e 's/ *(speech.*$//' "$work/words"
