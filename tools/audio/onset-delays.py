#!/usr/bin/env python3
"""Delays from speech onsets in one recording to the onsets they caused in another.

Both recordings come from one FFmpeg run with their capture times kept
(-copyts), so their start times are on one clock. An onset is where a
track's sound first reaches a tenth of its loudest sample after at least
QUIET seconds without; each onset of the first track is paired with the
first onset of the second track that follows it within a second. Prints
one delay in milliseconds a line, in the order of the first track's onsets.
With --all, every onset of the first track: its time (seconds on the
recordings' clock) and its delay, -1 where none followed within a second.
  onset-delays.py [--all] MOUTH.nut EAR.nut
"""
import subprocess
import sys
from array import array

RATE = 16000
QUIET = 0.4
PAIR_WITHIN = 1.0


def track(path):
    start = subprocess.check_output(
        ['ffprobe', '-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=start_time',
         '-of', 'csv=p=0', path]).decode().strip()
    raw = subprocess.check_output(
        ['ffmpeg', '-v', 'error', '-nostdin', '-i', path, '-ac', '1', '-ar', str(RATE), '-f', 's16le', '-'])
    samples = array('h')
    samples.frombytes(raw[:len(raw) // 2 * 2])
    if sys.byteorder == 'big':
        samples.byteswap()
    return float(start), samples


def onsets(start, samples):
    loudest = max((abs(s) for s in samples), default=0)
    if loudest == 0:
        return []
    threshold = loudest / 10
    found, last = [], None
    for i, sample in enumerate(samples):
        if abs(sample) >= threshold:
            if last is None or i - last > QUIET * RATE:
                found.append(start + i / RATE)
            last = i
    return found


def main():
    args = sys.argv[1:]
    every = args[:1] == ['--all']
    if every:
        args = args[1:]
    if len(args) != 2:
        sys.exit('usage: onset-delays.py [--all] MOUTH EAR')
    mouth = onsets(*track(args[0]))
    ear = onsets(*track(args[1]))
    for said in mouth:
        heard = [t for t in ear if said - 0.005 <= t < said + PAIR_WITHIN]
        if every:
            print('%.3f %.1f' % (said, (heard[0] - said) * 1000 if heard else -1))
        elif heard:
            print('%.1f' % ((heard[0] - said) * 1000))


if __name__ == '__main__':
    main()
