#!/usr/bin/env python3
"""How a client's echo lines up with its speaker's sound, from the files an
echo canceller records with VEL_ECHO_DUMP (localcloud/libs/media/echo_dump.h).

For each stretch of the microphone's sound in which the speaker's comes
back, prints: when (s), the far sample the echo of the stretch's first
sample was (found by matching the two sounds: coarsely on 10 ms loudness,
then on 8 kHz samples), how far that lies behind the far sample the
canceller took as playing at that moment (the true echo delay in the
canceller's terms) and the delay the canceller used, the echo's gain, the
far sample less the near one (steady while neither stream loses or adds
sound) and how much quieter the canceller made the stretch. Then how the
microphone's frames came (bursts), how the canceller's tie between the two
counts spread, and the rates of both streams.

usage: echo-alignment.py FOLDER [WINDOW_SECONDS]
"""
import math
import sys
from array import array

RATE = 48000
BLOCK = RATE // 100
DECIMATE = 6  # to 8 kHz


def read_pcm(path):
    samples = array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


def loudness_blocks(pcm):
    out = []
    for start in range(0, len(pcm) - BLOCK + 1, BLOCK):
        s = 0
        for v in pcm[start:start + BLOCK]:
            s += v * v
        out.append(math.sqrt(s / BLOCK))
    return out


def decimated(pcm):
    return [sum(pcm[i:i + DECIMATE]) / DECIMATE for i in range(0, len(pcm) - DECIMATE + 1, DECIMATE)]


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return 0.0
    sa = sum(a[:n]); sb = sum(b[:n])
    saa = sum(x * x for x in a[:n]); sbb = sum(x * x for x in b[:n])
    sab = sum(a[i] * b[i] for i in range(n))
    va = saa - sa * sa / n; vb = sbb - sb * sb / n
    if va <= 0 or vb <= 0:
        return 0.0
    return (sab - sa * sb / n) / math.sqrt(va * vb)


def main():
    folder = sys.argv[1]
    window_s = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    far = read_pcm(folder + "/far.raw")
    near = read_pcm(folder + "/near.raw")
    sent = read_pcm(folder + "/sent.raw")
    far_events, near_events = [], []
    with open(folder + "/events.csv") as f:
        for line in f:
            parts = line.strip().split(",")
            if parts[0] == "far":
                far_events.append((int(parts[1]), int(parts[2])))
            elif parts[0] == "near":
                near_events.append((int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4]), int(parts[5])))
    print("far: %.1f s in %d hand-overs; near: %.1f s in %d frames" %
          (len(far) / RATE, len(far_events), len(near) / RATE, len(near_events)))
    if not near_events or not far_events:
        return

    far_loud = loudness_blocks(far)
    near_loud = loudness_blocks(near)
    far8 = decimated(far)
    near8 = decimated(near)
    window_blocks = int(window_s * 100)
    frames_per_window = window_blocks // 2
    print("%7s %10s %9s %9s %7s %6s %9s %7s" % ("at_s", "far_index", "true_ms", "used_ms", "corr", "gain", "f-n_ms", "erle_db"))
    for w in range(0, len(near_events) - frames_per_window, frames_per_window):
        t, n0, far_now, used, _ = near_events[w]
        b0 = n0 // BLOCK
        seg = near_loud[b0:b0 + window_blocks]
        if len(seg) < window_blocks or max(seg) < 100:
            continue
        # Coarse: lags of 10 ms from 1 s behind the tie to 0.2 s ahead.
        tie_block = far_now // BLOCK
        best, best_c = None, 0.3
        for lag in range(-20, 101):
            fb = tie_block - lag
            if fb < 0 or fb + window_blocks > len(far_loud):
                continue
            c = correlation(seg, far_loud[fb:fb + window_blocks])
            if c > best_c:
                best, best_c = lag, c
        if best is None:
            continue
        # Fine: 8 kHz samples, ±12 ms about the coarse lag, on the first 0.5 s.
        n8 = n0 // DECIMATE
        length = min(len(near8) - n8, RATE // DECIMATE // 2)
        a = near8[n8:n8 + length]
        centre = (far_now - best * BLOCK) // DECIMATE
        fine, fine_c = None, 0.0
        for d in range(-96, 97, 2):
            f8 = centre + d
            if f8 < 0 or f8 + length > len(far8):
                continue
            b = far8[f8:f8 + length]
            c = correlation(a, b)
            if abs(c) > abs(fine_c):
                fine, fine_c = d, c
        f_index = far_now - best * BLOCK + (fine or 0) * DECIMATE
        true_ms = (far_now - f_index) / 48.0
        # gain: near RMS / far RMS at the match
        fa = far[f_index:f_index + RATE // 2]
        na = near[n0:n0 + RATE // 2]
        fr = math.sqrt(sum(v * v for v in fa) / max(1, len(fa)))
        nr = math.sqrt(sum(v * v for v in na) / max(1, len(na)))
        gain_db = 20 * math.log10(nr / fr) if fr > 0 and nr > 0 else float("nan")
        sa = sent[n0:n0 + window_blocks * BLOCK]
        sr = math.sqrt(sum(v * v for v in sa) / max(1, len(sa)))
        nw = near[n0:n0 + window_blocks * BLOCK]
        nwr = math.sqrt(sum(v * v for v in nw) / max(1, len(nw)))
        erle = 20 * math.log10(nwr / sr) if sr > 0 and nwr > 0 else float("nan")
        print("%7.2f %10d %9.1f %9.1f %7.2f %6.1f %9.1f %7.1f" %
              ((t - near_events[0][0]) / 1e6, f_index, true_ms, used / 48.0, fine_c, gain_db, (f_index - n0) / 48.0, erle))

    # Bursts: gaps between microphone frames.
    gaps = [(near_events[i][0] - near_events[i - 1][0]) / 1000 for i in range(1, len(near_events))]
    hist = {}
    for g in gaps:
        key = "<2" if g < 2 else "2-15" if g < 15 else "15-25" if g < 25 else "25-60" if g < 60 else ">=60"
        hist[key] = hist.get(key, 0) + 1
    print("microphone frame gaps (ms):", hist, "max %.0f" % max(gaps))
    span = (near_events[-1][0] - near_events[0][0]) / 1e6
    print("microphone rate: %.1f samples/s over %.1f s" % ((near_events[-1][1] - near_events[0][1]) / span, span))
    # The far samples written as each frame came, less the frame's own
    # number (what the canceller ties the two by): spread within each second.
    spreads = []
    for w in range(0, len(near_events) - 50, 50):
        ties = [(e[4] - e[1]) / 48.0 for e in near_events[w:w + 50]]
        spreads.append(max(ties) - min(ties))
    if spreads:
        spreads.sort()
        print("tie spread within a second (ms): median %.0f max %.0f" % (spreads[len(spreads) // 2], spreads[-1]))
    fspan = (far_events[-1][0] - far_events[0][0]) / 1e6
    print("speaker rate: %.1f samples/s over %.1f s" % ((far_events[-1][1] - far_events[0][1]) / fspan, fspan))


if __name__ == "__main__":
    main()
