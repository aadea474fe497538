#!/usr/bin/env python3
"""Counts the bursts of sound in a WAV recording, also one still being written.

A burst starts where the sound reaches LOUD (of full scale) after at least
QUIET seconds without. Prints "BURSTS QUIET_TAIL_MS": the number of bursts
and how long the recording has been quiet since the last loud sample (its
whole length when it never was loud), so that a test can wait until the
words it expects have come and gone.
  sound-bursts.py FILE.wav
"""
import sys
import wave
from array import array

LOUD = 0.02
QUIET = 0.4


def samples_of(path):
    """The first channel's samples and the rate; the header's length is not trusted."""
    with open(path, 'rb') as stream:
        head = stream.read(12)
        if head[:4] != b'RIFF' or head[8:12] != b'WAVE':
            return array('h'), 16000
        rate, channels = 16000, 1
        while True:
            chunk = stream.read(8)
            if len(chunk) < 8:
                return array('h'), rate
            size = int.from_bytes(chunk[4:8], 'little')
            if chunk[:4] == b'fmt ':
                fmt = stream.read(size)
                channels = int.from_bytes(fmt[2:4], 'little')
                rate = int.from_bytes(fmt[4:8], 'little')
            elif chunk[:4] == b'data':
                raw = stream.read()
                break
            else:
                stream.seek(size, 1)
    samples = array('h')
    samples.frombytes(raw[:len(raw) // 2 * 2])
    if sys.byteorder == 'big':
        samples.byteswap()
    return samples[::max(channels, 1)], rate


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: sound-bursts.py FILE.wav')
    samples, rate = samples_of(sys.argv[1])
    threshold = LOUD * 32768
    bursts, last = 0, None
    for i, sample in enumerate(samples):
        if abs(sample) >= threshold:
            if last is None or i - last > QUIET * rate:
                bursts += 1
            last = i
    tail = len(samples) - (last + 1 if last is not None else 0)
    print('%d %d' % (bursts, tail * 1000 // rate))


if __name__ == '__main__':
    main()
