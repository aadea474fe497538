#!/usr/bin/env python3
"""Counts the bursts of sound in a WAV recording, also one still being written.

A burst starts where the sound reaches LOUD (of full scale) after at least
QUIET seconds without. Prints "BURSTS QUIET_TAIL_MS": the number of bursts
and how long the recording has been quiet since the last loud sample (its
whole length when it never was loud), so that a test can wait until the
words it expects have come and gone. With --spans, prints each burst's
first and last loud moment instead, "START_MS END_MS" a line.
  sound-bursts.py [--spans] FILE.wav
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



def bursts_of(samples, rate):
    """Each burst's first and last loud sample."""
    threshold = LOUD * 32768
    spans = []
    for i, sample in enumerate(samples):
        if abs(sample) >= threshold:
            if not spans or i - spans[-1][1] > QUIET * rate:
                spans.append([i, i])
            spans[-1][1] = i
    return spans


def main():
    args = sys.argv[1:]
    spans_wanted = args[:1] == ['--spans']
    if spans_wanted:
        args = args[1:]
    if len(args) != 1:
        sys.exit('usage: sound-bursts.py [--spans] FILE.wav')
    samples, rate = samples_of(args[0])
    spans = bursts_of(samples, rate)
    if spans_wanted:
        for first, last in spans:
            print('%d %d' % (first * 1000 // rate, (last + 1) * 1000 // rate))
        return
    tail = len(samples) - (spans[-1][1] + 1 if spans else 0)
    print('%d %d' % (len(spans), tail * 1000 // rate))


if __name__ == '__main__':
    main()
