#!/usr/bin/env bash
# Remakes the client's ring tones under resources/res/audio/ with SoX
# (Debian packages sox and libsox-fmt-mp3): synthesised tones, mono, small.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/resources/res/audio"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rate=22050
# tone <file> <seconds> <synth arguments...>: one faded tone segment.
tone() {
  local file=$1 seconds=$2
  shift 2
  sox -n -r $rate -c 1 -b 16 "$tmp/$file" synth "$seconds" "$@" fade q 0.01 "$seconds" 0.03 vol 0.6
}
silence() { sox -n -r $rate -c 1 -b 16 "$tmp/$1" trim 0 "$2"; }

# New message: a rising two-note chime.
tone a.wav 0.12 sine 880
tone b.wav 0.22 sine 1318.5
sox "$tmp/a.wav" "$tmp/b.wav" "$out/new_message.wav"

# Connecting: a ring-back of 440 + 480 Hz, one second on, two off, twice.
tone rb.wav 1.0 sine 440 sine 480 remix -
silence gap2.wav 2.0
sox "$tmp/rb.wav" "$tmp/gap2.wav" "$tmp/rb.wav" "$tmp/gap2.wav" "$tmp/connecting.wav"

# No response: three falling notes.
tone n1.wav 0.25 sine 784
tone n2.wav 0.25 sine 659.3
tone n3.wav 0.45 sine 523.3
sox "$tmp/n1.wav" "$tmp/n2.wav" "$tmp/n3.wav" "$tmp/no_response.wav"

# Peer busy: the busy tone of 480 + 620 Hz, half a second on and off.
tone busy.wav 0.5 sine 480 sine 620 remix -
silence gap05.wav 0.5
sox "$tmp/busy.wav" "$tmp/gap05.wav" "$tmp/busy.wav" "$tmp/gap05.wav" "$tmp/busy.wav" \
    "$tmp/peer_busy.wav"

# Peer reject: two short low beeps.
tone r.wav 0.18 square 330 vol 0.5
silence gap01.wav 0.1
sox "$tmp/r.wav" "$tmp/gap01.wav" "$tmp/r.wav" "$tmp/peer_reject.wav"

# Incoming call: a warbling ring, twice.
tone w.wav 0.8 sine 1000 sine 1250 remix - tremolo 20 80
silence gap1.wav 1.0
sox "$tmp/w.wav" "$tmp/gap1.wav" "$tmp/w.wav" "$tmp/gap1.wav" "$tmp/ring.wav"

for name in connecting no_response peer_busy peer_reject ring; do
  sox "$tmp/$name.wav" -C 32 "$out/voip_$name.mp3"
done
ls -l "$out"
