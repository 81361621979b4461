#!/usr/bin/env python3
"""Writes the sound fixtures and checks recordings of the sound server's float sink.

  sound_check.py make <folder>                 writes the index-coded WAVE files, the loop text and the sine
  sound_check.py exact <raw> [db:<hundredths>] [--twice]  the index-coded file, sample for sample, at a
      level in hundredths of a decibel (twice: two whole plays)
  sound_check.py jump <raw> <from> <to>        the index-coded file jumping from one index back to another
  sound_check.py follows <raw> <pcm> <end> <start>  the decoded PCM's loop end followed by its loop start
  sound_check.py level <raw> <pcm> <gain>      the decoded PCM heard at that gain (its loudest sample)
  sound_check.py sine <raw> <hz> <peak>        a sine's frequency and level
  sound_check.py tone <raw> <hz> <seconds>     that many seconds of sound, most of whose power is at hz

A run of zeros in a recording is an underrun of the recording chain, never a wrong sample, and
on a loaded machine the chain also drops a few frames now and then (up to 0.4 s as a
stream starts): the checks skip zeros, allow short forward gaps and a late start, and require every
other sample to be exactly the right one, in order.
"""
import math
import struct
import sys

RATE = 48000
PRIME = 32749


def coded(i):
    return 1 + (i * 7) % PRIME, -(1 + i // PRIME)


def wave(path, frames, rate=RATE, smpl=None, samples=None):
    data = bytearray()
    for i in range(frames):
        left, right = samples(i) if samples else coded(i)
        data += struct.pack('<hh', left, right)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + struct.pack('<HHIIHH', 1, 2, rate, rate * 4, 4, 16)
    body += b'data' + struct.pack('<I', len(data)) + bytes(data)
    if smpl:
        chunk = struct.pack('<9I', 0, 0, 0, 60, 0, 0, 0, 1, 0) + struct.pack('<6I', 0, 0, smpl[0], smpl[1], 0, 0)
        body += b'smpl' + struct.pack('<I', len(chunk)) + chunk
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def make(folder):
    wave(f'{folder}/coded.wav', RATE)
    wave(f'{folder}/smpl.wav', RATE, smpl=(12000, 36000))
    wave(f'{folder}/text.wav', RATE)
    with open(f'{folder}/text_loop.txt', 'w') as f:
        f.write('LOOPSTART=6000\r\nLOOPLENGTH=10000\r\n')
    wave(f'{folder}/short.wav', RATE // 4)
    sine = lambda i: (int(16384 * math.sin(2 * math.pi * 1000 * i / 44100)),) * 2
    wave(f'{folder}/sine.wav', 44100 * 2, rate=44100, samples=sine)


def frames(path):
    raw = open(path, 'rb').read()
    n = len(raw) // 8
    values = struct.unpack('<%df' % (2 * n), raw[:n * 8])
    return list(zip(values[0::2], values[1::2]))


def indices(path, gain=1.0):
    """The index of every recorded frame (None for silence, -1 for a frame that is no coded frame)."""
    table = {coded(i): i for i in range(RATE)}
    out = []
    for left, right in frames(path):
        if left == 0 and right == 0:
            out.append(None)
            continue
        values = []
        for v in (left, right):
            x = v * 32768 / gain
            values.append(round(x) if abs(x - round(x)) < 0.02 else None)
        out.append(table.get(tuple(values), -1))
    return out


def runs(seq):
    """Runs of consecutive indices, zeros skipped: a list of [first, last]."""
    result = []
    for i in seq:
        if i is None:
            continue
        if result and i == result[-1][1] + 1:
            result[-1][1] = i
        else:
            result.append([i, i])
    return result


def plays(path, gain=1.0):
    """The recording as plays: each a list of runs going forward; a backward step starts the next."""
    seq = indices(path, gain)
    if -1 in seq:
        fail(f'a sample that is not in the file at frame {seq.index(-1)}')
    result = []
    for run in runs(seq):
        if result and run[0] > result[-1][-1][1] and run[0] - result[-1][-1][1] < RATE // 20:
            result[-1].append(run)
        else:
            result.append([run])
    return result


def covered(play):
    return sum(last - first + 1 for first, last in play)


def fail(message):
    print('FAIL:', message)
    sys.exit(1)


def exact(path, gain, twice):
    got = plays(path, gain)
    if len(got) != (2 if twice else 1):
        fail(f'{len(got)} plays: {got[:4]}')
    for play in got:
        # The recording chain can lose up to 0.4 s as the stream starts on a loaded machine; what
        # it kept must still be every sample in order up to the file's last.
        if play[0][0] > RATE * 2 // 5 or play[-1][1] != RATE - 1 or covered(play) < RATE // 2:
            fail(f'a play runs {play[:6]}, expected 0..{RATE - 1}')


def jump(path, source, target):
    got = plays(path)
    if len(got) < 3 or got[0][0][0] > RATE * 2 // 5:
        fail(f'plays {got[:4]}, expected 0..{source} then {target}..{source} again and again')
    for k, play in enumerate(got):
        if k > 0 and play[0][0] != target:
            fail(f'a loop starts at {play[0][0]}, expected {target}')
        if k < len(got) - 1 and play[-1][1] != source:
            fail(f'a pass ends at {play[-1][1]}, expected {source}')


def follows(path, pcm_path, end, start):
    pcm = open(pcm_path, 'rb').read()
    samples = struct.unpack('<%dh' % (len(pcm) // 2), pcm)
    def frame(i):
        return samples[2 * i] / 32768, samples[2 * i + 1] / 32768
    rec = [f for f in frames(path) if f != (0.0, 0.0)]
    window = [frame(i) for i in range(end - 32, end)] + [frame(i) for i in range(start, start + 32)]
    window = [w for w in window if w != (0.0, 0.0)]
    for k in range(len(rec) - len(window)):
        if rec[k:k + len(window)] == window:
            return
    fail('the loop end is nowhere followed by the loop start')


def level(path, pcm_path, gain):
    """The loudest recorded sample against the file's own loudest: a gain is a plain scale, so the
    ratio is the gain whatever stretch the recording kept, as long as a loud passage sounded. The
    first second of sound is left out: a game raises a new music's volume to its own over its
    first frames."""
    pcm = open(pcm_path, 'rb').read()
    samples = struct.unpack('<%dh' % (len(pcm) // 2), pcm)
    loudest = max(abs(v) for v in samples) / 32768
    rec = frames(path)
    sounding_frames = [f for f in rec if f != (0.0, 0.0)]
    if len(sounding_frames) < 2 * RATE:
        fail(f'only {len(sounding_frames)} frames of sound')
    measured = max(max(abs(a), abs(b)) for a, b in sounding_frames[RATE:]) / loudest
    if abs(measured - gain) > gain * 0.02:
        fail(f'heard at x{measured:.5f}, expected x{gain}')


def sounding(rec):
    """The stretches of a recording between its silences, as [first, end) pairs. Two or more silent
    frames in a row are an underrun of the chain; a tone measured across one would see the gap as
    a slower frequency or a phase jump, so measurements run inside the stretches only."""
    result = []
    for i, f in enumerate(rec):
        if f == (0.0, 0.0):
            continue
        if result and i - result[-1][1] <= 1:
            result[-1][1] = i + 1
        else:
            result.append([i, i + 1])
    return result


def report_gaps(stretches):
    gaps = [b[0] - a[1] for a, b in zip(stretches, stretches[1:])]
    if gaps:
        print(f'{len(gaps)} gaps in the recording, the longest {max(gaps)} frames')


def sine(path, hz, peak):
    rec = frames(path)
    stretches = sounding(rec)
    if sum(end - first for first, end in stretches) < RATE:
        fail(f'only {sum(end - first for first, end in stretches)} frames of sound')
    report_gaps(stretches)
    # The sound's own first and last 0.1 s are left out: the outputs ramp in and out there.
    stretches[0][0] += RATE // 10
    stretches[-1][1] -= RATE // 10
    periods = span = 0
    energy = count = 0.0
    for first, end in stretches:
        body = [left for left, _ in rec[first:end]]
        ups = [k for k, (a, b) in enumerate(zip(body, body[1:])) if a < 0 <= b]
        if len(ups) >= 2:
            periods += len(ups) - 1
            span += ups[-1] - ups[0]
        energy += sum(v * v for v in body)
        count += len(body)
    if not span:
        fail('no whole period of the sine')
    measured = periods * RATE / span
    level = math.sqrt(energy / count) * math.sqrt(2)
    if abs(measured - hz) > hz * 0.01:
        fail(f'frequency {measured:.1f} Hz, expected {hz}')
    if abs(level - peak) > peak * 0.05:
        fail(f'peak level {level:.4f}, expected {peak}')


def tone(path, hz, seconds):
    """Most of the power at one frequency, measured block by block (a Goertzel filter over 0.1 s
    blocks inside the sounding stretches), so that neither another sound in the sink nor a gap or
    a dropped frame, which shifts the tone's phase, decides the check."""
    rec = frames(path)
    stretches = sounding(rec)
    total_frames = sum(end - first for first, end in stretches)
    if total_frames < seconds * RATE:
        fail(f'only {total_frames / RATE:.2f} s of sound')
    report_gaps(stretches)
    block = RATE // 10
    coefficient = 2 * math.cos(2 * math.pi * hz / RATE)
    at_tone = total = 0.0
    for first, end in stretches:
        for start in range(first, end - block + 1, block):
            s1 = s2 = 0.0
            values = [left for left, _ in rec[start:start + block]]
            for v in values:
                s1, s2 = v + coefficient * s1 - s2, s1
            at_tone += (s1 * s1 + s2 * s2 - coefficient * s1 * s2) * 2 / block
            total += sum(v * v for v in values)
    if total <= 0 or at_tone / total < 0.5:
        fail(f'{at_tone / total if total else 0:.2f} of the power at {hz} Hz')


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'make':
        make(sys.argv[2])
    elif command == 'exact':
        level = [a for a in sys.argv[3:] if a.startswith('db:')]
        exact(sys.argv[2], 10 ** (float(level[0][3:]) / 2000) if level else 1.0, '--twice' in sys.argv)
    elif command == 'jump':
        jump(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == 'follows':
        follows(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif command == 'level':
        level(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif command == 'sine':
        sine(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    elif command == 'tone':
        tone(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
