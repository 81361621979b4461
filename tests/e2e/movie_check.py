#!/usr/bin/env python3
"""Checks a recording of the float sink for a movie's tone:

  movie_check.py tone <raw> <hz> <seconds>

The recording must hold at least that many seconds of sound, most of whose power lies at the tone's
frequency (a Goertzel filter over the sounding part), so that another program's sound mixed into
the sink, or a short gap, does not decide the check."""
import array
import math
import sys

RATE = 48000


def tone(path, hz, seconds):
    data = array.array('f')
    with open(path, 'rb') as f:
        raw = f.read()
    data.frombytes(raw[:len(raw) // 8 * 8])
    left = data[0::2]
    sounding = [i for i, v in enumerate(left) if abs(v) > 1e-4]
    if len(sounding) < seconds * RATE:
        sys.exit(f'only {len(sounding) / RATE:.2f} s of sound')
    body = left[sounding[0]:sounding[-1]]
    w = 2 * math.pi * hz / RATE
    coefficient = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in body:
        s1, s2 = v + coefficient * s1 - s2, s1
    at_tone = (s1 * s1 + s2 * s2 - coefficient * s1 * s2) * 2 / len(body) / len(body)
    total = sum(v * v for v in body) / len(body)
    if total <= 0 or at_tone / total < 0.5:
        sys.exit(f'{at_tone / total if total else 0:.2f} of the power at {hz} Hz')


if __name__ == '__main__':
    if sys.argv[1] == 'tone':
        tone(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
