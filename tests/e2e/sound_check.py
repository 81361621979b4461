#!/usr/bin/env python3
"""Writes the sound fixtures and checks recordings of the sound server's float sink.

  sound_check.py make <folder>                 writes the index-coded WAVE files, the loop text and the sine
  sound_check.py exact <raw> [db:<hundredths>] [levels:<hundredths>,...] [--twice | --plays <n> [--play <k>]]
      the index-coded file, sample for sample, at a level in hundredths of a decibel, played whole
      once, twice or n times (with --play only the k-th play, counted from 1, is checked; levels
      lists every level the recording's plays sound at, when they differ)
  sound_check.py jump <raw> <from> <to>        the index-coded file jumping from one index back to another
  sound_check.py follows <raw> <pcm> <end> <start>  the decoded PCM's loop end followed by its loop start,
      at whatever gain it plays
  sound_check.py heard <raw> <pcm> <gain>      a second of the decoded PCM's louder passages at that gain
  sound_check.py level <raw> <pcm> <gain>      the decoded PCM heard at that gain (its loudest sample)
  sound_check.py sounding <raw> <seconds>      the recording holds that many seconds of sound (to wait on)
  sound_check.py sine <raw> <hz> <peak>        a sine's frequency and level
  sound_check.py tone <raw> <hz> <seconds>     that many seconds of sound, most of whose power is at hz
  sound_check.py music <folder>                writes music.wav (60,000 index-coded frames, a "smpl" loop
      6000..42000) and its samples as music.pcm
  sound_check.py order <raw> <pcm> <loop start> <loop end> [--gaps <longest ms> <silent percent>] [--where]
      a piece of music heard from its first block of frames, every frame the next of the PCM's frames played
      up to the loop end and then from the loop start again and again (at whatever gain it plays);
      a run of zeros is a gap, any other frame out of order fails. Prints what it found; with
      --gaps the longest gap and the share of silence are held to those limits; --where lists the five
      longest gaps and skips with their places in the recording, in the music and in the file
  sound_check.py wrap <pcm> <wave> [<loop start> <loop end> <seconds>]  the 48 kHz stereo PCM as a WAVE
      file (for the control); with a loop, the frames in the order the music plays them for the seconds
      (for a native player, which cannot loop)

A run of zeros in a recording is an underrun of the recording chain, never a wrong sample, and
on a loaded machine the chain also drops a few frames now and then (up to 0.4 s as a
stream starts): the checks skip zeros, allow short forward gaps and a late start, and require every
other sample to be exactly the right one, in order.
"""
import array
import json
import math
import os
import re
import struct
import sys

RATE = 48000
PRIME = 32749


def coded(i):
    return 1 + (i * 7) % PRIME, -(1 + i // PRIME)


def wave(path, frames, rate=RATE, smpl=None, samples=None, bits=16, extensible=False):
    """A stereo WAVE of 16-bit samples, or of 32-bit ones whose upper two bytes are those samples and
    whose lower two hold noise (in the extensible format when asked)."""
    data = bytearray()
    for i in range(frames):
        left, right = samples(i) if samples else coded(i)
        if bits == 16:
            data += struct.pack('<hh', left, right)
        else:
            noise = (i * 40503) & 0xFFFF
            data += struct.pack('<HhHh', noise, left, noise ^ 0x5A5A, right)
    align = 2 * bits // 8
    fmt = struct.pack('<HHIIHH', 0xFFFE if extensible else 1, 2, rate, rate * align, align, bits)
    if extensible:
        pcm_guid = struct.pack('<IHH', 1, 0, 0x10) + bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
        fmt += struct.pack('<HHI', 22, bits, 3) + pcm_guid
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    body += b'data' + struct.pack('<I', len(data)) + bytes(data)
    if smpl:
        chunk = struct.pack('<9I', 0, 0, 0, 60, 0, 0, 0, 1, 0) + struct.pack('<6I', 0, 0, smpl[0], smpl[1], 0, 0)
        body += b'smpl' + struct.pack('<I', len(chunk)) + chunk
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def make(folder):
    wave(f'{folder}/coded.wav', RATE)
    wave(f'{folder}/coded32.wav', RATE, bits=32)
    wave(f'{folder}/coded32x.wav', RATE, bits=32, extensible=True)
    wave(f'{folder}/smpl.wav', RATE, smpl=(12000, 36000))
    wave(f'{folder}/text.wav', RATE)
    with open(f'{folder}/text_loop.txt', 'w') as f:
        f.write('LOOPSTART=6000\r\nLOOPLENGTH=10000\r\n')
    wave(f'{folder}/short.wav', RATE // 4)
    sine = lambda i: (int(16384 * math.sin(2 * math.pi * 1000 * i / 44100)),) * 2
    wave(f'{folder}/sine.wav', 44100 * 2, rate=44100, samples=sine)


def recording(path):
    """The recording's frames from its first sounding one to its last, and the first's place in
    the file. Most of a recording is the silence before and after what was played (a program's
    start, the margins), which no check reads: it is passed over at the speed of a byte search
    instead of being unpacked frame by frame."""
    raw = open(path, 'rb').read()
    raw = raw[:len(raw) // 8 * 8]
    first = (len(raw) - len(raw.lstrip(b'\0'))) // 8
    end = max(first, -(-len(raw.rstrip(b'\0')) // 8))
    values = array.array('f')
    values.frombytes(memoryview(raw)[first * 8:end * 8])
    if sys.byteorder != 'little':
        values.byteswap()
    return first, list(zip(values[0::2], values[1::2]))


def frames(path):
    return recording(path)[1]


# A frame heard at the k-th of several gains has the index k x LEVEL_STRIDE + its index in the
# file, so that a change of level breaks a run of consecutive indices as a jump would.
LEVEL_STRIDE = 10 ** 6


def indices(path, gains=(1.0,)):
    """The index of every recorded frame (None for silence, -1 for a frame that is no coded frame
    at any of the gains)."""
    table = {coded(i): i for i in range(RATE)}
    first, rec = recording(path)
    out = [None] * first
    for left, right in rec:
        if left == 0 and right == 0:
            out.append(None)
            continue
        found = -1
        for k, gain in enumerate(gains):
            values = []
            for v in (left, right):
                x = v * 32768 / gain
                values.append(round(x) if abs(x - round(x)) < 0.02 else None)
            i = table.get(tuple(values), -1)
            if i >= 0:
                found = k * LEVEL_STRIDE + i
                break
        out.append(found)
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


def plays(path, gains=(1.0,)):
    """The recording as plays: each a list of runs going forward; a backward step starts the next,
    and so does a change of level. Several checks read the plays of one recording (one a play):
    the plays found are kept beside it, for as long as the recording is what they were found in,
    so that it is walked frame by frame once."""
    stat = os.stat(path)
    key = [stat.st_size, stat.st_mtime_ns, list(gains)]
    kept = path + '.plays.json'
    try:
        with open(kept) as f:
            saved = json.load(f)
        if saved['key'] == key:
            return saved['plays']
    except (OSError, ValueError, KeyError, TypeError):
        pass
    result = walk_plays(path, gains)
    try:
        with open(kept, 'w') as f:
            json.dump({'key': key, 'plays': result}, f)
    except OSError:
        pass
    return result


def walk_plays(path, gains):
    seq = indices(path, gains)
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


def exact(path, gains, level, count, which=None):
    got = plays(path, gains)
    if len(got) != count:
        fail(f'{len(got)} plays: {got[:4]}')
    for play in got if which is None else [got[which - 1]]:
        if play[0][0] // LEVEL_STRIDE != level:
            fail(f'a play at x{gains[play[0][0] // LEVEL_STRIDE]:.6f}, expected x{gains[level]:.6f}')
        play = [[first % LEVEL_STRIDE, last % LEVEL_STRIDE] for first, last in play]
        # The recording chain can lose up to 0.4 s as the stream starts on a loaded machine; what
        # it kept must still be every sample in order up to the file's last.
        if play[0][0] > RATE * 2 // 5 or play[-1][1] != RATE - 1 or covered(play) < RATE // 2:
            fail(f'a play runs {play[:6]}, expected 0..{RATE - 1}')


def jump(path, source, target):
    got = plays(path)
    if len(got) < 3 or got[0][0][0] > RATE * 2 // 5:
        fail(f'plays {got[:4]}, expected 0..{source} then {target}..{source} again and again')
    # On a loaded machine the recorder now and then drops frames without a silence; falling on a
    # seam, a drop shortens that pass's end or moves the next start on, as an early or a late jump
    # would. A player that jumps wrong does so at every seam: one seam may show a drop while at
    # least two others are exact; a seam past the loop points is never a drop.
    broken = []
    for k in range(len(got) - 1):
        end, start = got[k][-1][1], got[k + 1][0][0]
        if end > source or start < target:
            fail(f'a pass ends at {end} and the next starts at {start}, expected {source} then {target}')
        if end != source or start != target:
            broken.append((end, start))
    if broken and (len(broken) > 1 or len(got) - 1 - len(broken) < 2):
        end, start = broken[0]
        if end != source:
            fail(f'a pass ends at {end}, expected {source}')
        fail(f'a loop starts at {start}, expected {target}')
    if broken:
        print(f'one seam shows frames the recording lost: {broken[0][0]} then {broken[0][1]}')


def pcm_frames(pcm_path):
    pcm = open(pcm_path, 'rb').read()
    samples = struct.unpack('<%dh' % (len(pcm) // 2), pcm)
    return [(samples[2 * i] / 32768, samples[2 * i + 1] / 32768) for i in range(len(samples) // 2)]


def follows(path, pcm_path, end, start):
    """The frames around the loop seam, found in the recording at one gain: each recorded sample
    within a third of a 16-bit step (at that gain) of its file sample times the gain."""
    pcm = pcm_frames(pcm_path)
    rec = [f for f in frames(path) if f != (0.0, 0.0)]
    window = [f for f in pcm[end - 32:end] + pcm[start:start + 32] if f != (0.0, 0.0)]
    anchor = max(range(len(window)), key=lambda j: abs(window[j][0]))
    for k in range(len(rec) - len(window)):
        gain = rec[k + anchor][0] / window[anchor][0]
        if gain <= 0:
            continue
        tolerance = gain / 32768 / 3
        if all(abs(r - gain * w) <= tolerance for got, want in zip(rec[k:k + len(window)], window)
               for r, w in zip(got, want)):
            return
    fail('the loop end is nowhere followed by the loop start')


def heard(path, pcm_path, gain):
    loudest = max(max(abs(a), abs(b)) for a, b in pcm_frames(pcm_path))
    louder = sum(1 for a, b in frames(path) if max(abs(a), abs(b)) > loudest * gain / 25)
    if louder < RATE:
        fail(f'only {louder} frames of the louder passages')


def level(path, pcm_path, gain):
    """The loudest recorded sample against the file's own loudest: a gain is a plain scale, so the
    ratio is the gain whatever stretch the recording kept, as long as a loud passage sounded. Every
    frame counts, the first ones too: a music that sounded at another level before the game's
    volume applied would show here."""
    loudest = max(max(abs(a), abs(b)) for a, b in pcm_frames(pcm_path))
    sounding_frames = [f for f in frames(path) if f != (0.0, 0.0)]
    if len(sounding_frames) < 2 * RATE:
        fail(f'only {len(sounding_frames)} frames of sound')
    measured = max(max(abs(a), abs(b)) for a, b in sounding_frames) / loudest
    if abs(measured - gain) > gain * 0.02:
        fail(f'heard at x{measured:.5f}, expected x{gain}')


def enough_sound(path, seconds):
    """Polled while a game plays, so it counts bytes rather than unpacking frames: the stretch from
    the first sound on, less its silent frames."""
    raw = open(path, 'rb').read()
    first = next((m.start() for m in re.finditer(rb'[^\x00]', raw)), len(raw))
    first -= first % 8
    silent = raw[first:].count(bytes(8))
    have = (len(raw) - first) // 8 - silent
    sys.exit(0 if have >= seconds * RATE else 1)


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
    # The frequency is that of the middle period length: on a loaded machine the recorder now and
    # then drops a few frames without a silence, which shortens the one period they fall in, while
    # a sound played at the wrong rate lengthens or shortens every period.
    lengths = []
    energy = count = 0.0
    for first, end in stretches:
        body = [left for left, _ in rec[first:end]]
        ups = [k + a / (a - b) for k, (a, b) in enumerate(zip(body, body[1:])) if a < 0 <= b]
        lengths += [b - a for a, b in zip(ups, ups[1:])]
        energy += sum(v * v for v in body)
        count += len(body)
    if not lengths:
        fail('no whole period of the sine')
    measured = RATE / sorted(lengths)[len(lengths) // 2]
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


def make_music(folder):
    wave(f'{folder}/music.wav', 60000, smpl=(6000, 42000))
    with open(f'{folder}/music.pcm', 'wb') as f:
        f.write(b''.join(struct.pack('<hh', *coded(i)) for i in range(60000)))


def wrap_pcm(pcm_path, wave_path, loop=None):
    pcm = open(pcm_path, 'rb').read()
    if loop:
        start, end, seconds = loop
        played = bytearray(pcm[:end * 4])
        while len(played) < seconds * RATE * 4:
            played += pcm[start * 4:end * 4]
        pcm = bytes(played[:seconds * RATE * 4])
    body = b'WAVE' + b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 2, RATE, RATE * 4, 4, 16)
    body += b'data' + struct.pack('<I', len(pcm)) + pcm
    with open(wave_path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


BLOCK = 256


class MusicOrder:
    """A recording walked against the order the music plays in: position p of that order is file
    frame p up to the loop end, then the loop again and again."""

    def __init__(self, pcm, loop_start, loop_end):
        self.pcm, self.start, self.end = pcm, loop_start, loop_end
        self.where = {}
        for i in range(loop_end):
            self.where.setdefault(pcm[i], []).append(i)

    def index(self, p):
        return p if p < self.end else self.start + (p - self.end) % (self.end - self.start)

    def next_position(self, i, p):
        """The first position at or after p that plays file frame i (None when none does)."""
        if p <= i:
            return i
        if i < self.start:
            return None
        length = self.end - self.start
        base = p if p >= self.end else self.end
        q = base + (i - self.index(base)) % length
        return q if q >= p else q + length

    def locate(self, values, k, p, reach):
        """The first position from p, within reach frames, at which the block of recorded values
        from k on (up to BLOCK frames, up to the next silence) plays; None when there is none."""
        block = []
        for v in values[k:k + BLOCK]:
            if v is None:
                break
            block.append(v)
        length = self.end - self.start
        best = None
        for i in self.where.get(block[0], ()):
            q = self.next_position(i, p)
            while q is not None and q < p + reach and (best is None or q < best):
                if all(self.pcm[self.index(q + j)] == v for j, v in enumerate(block)):
                    best = q
                    break
                q = q + length if i >= self.start else None
        return best


def order(path, pcm_path, loop_start, loop_end, limits=None, show_where=False):
    pcm = [tuple(v) for v in struct.iter_unpack('<hh', open(pcm_path, 'rb').read())]
    # Frame numbers in the recording are counted from the file's start; the walk reads its sounding span.
    offset, rec = recording(path)
    walk = MusicOrder(pcm, loop_start, loop_end)
    first_sound = next((i for i, f in enumerate(pcm) if f != (0, 0)), 0)
    loudest = max(abs(left) for left, _ in pcm[:loop_end])
    peak = max(abs(left) for left, _ in rec) if rec else 0.0
    if peak == 0.0:
        fail('nothing sounded')
    # The gain from the loudest frames, refined on the first block found in order.
    gain = peak / loudest

    def to_ints(g, span=rec):
        out = []
        for left, right in span:
            if left == 0.0 and right == 0.0:
                out.append(None)
                continue
            x, y = left / g, right / g
            rx, ry = round(x), round(y)
            out.append((rx, ry) if abs(x - rx) < 0.34 and abs(y - ry) < 0.34 else (None, None))
        return out

    values = to_ints(gain)
    head = next(k for k, v in enumerate(values) if v is not None)
    if values[head] == (None, None) or walk.locate(values, head, 0, len(pcm)) is None:
        # The loudest frame was lost in a gap: the gain that makes the first frame one of the file's.
        # A gain is tried on the first block alone, all the search reads.
        tries = sorted({abs(rec[head][0]) / abs(left) for left, _ in pcm[:loop_end] if left}, key=lambda g: abs(g - gain))
        for g in tries[:200]:
            trial = to_ints(g, rec[head:head + BLOCK])
            if trial[0] != (None, None) and walk.locate(trial, 0, 0, len(pcm)) is not None:
                gain, values = g, to_ints(g)
                break
    start = walk.locate(values, head, 0, len(pcm)) if values[head] != (None, None) else None
    if start is None:
        fail(f'the first sound (frame {offset + head}) is no frame of the music')
    gaps, skips, wrong, where = [], [], None, []
    p, k, run = start, head, 0
    last_sound = max(k for k, v in enumerate(values) if v is not None)
    while k <= last_sound:
        v = values[k]
        if v is None:
            run += 1
            k += 1
            continue
        if run:
            # Silence the music holds itself is no gap.
            if any(pcm[walk.index(p + j)] != (0, 0) for j in range(run)):
                gaps.append(run)
                where.append(('gap', k - run, p, run))
            else:
                p += run
            run = 0
        if v == pcm[walk.index(p)]:
            p += 1
            k += 1
            continue
        q = walk.locate(values, k, p, RATE // 2) if v != (None, None) else None
        if q is None:
            wrong = (k, walk.index(p), v)
            break
        skips.append(q - p)
        where.append(('skip', k, p, q - p))
        p = q
    span = last_sound - head + 1
    silent = sum(gaps) + sum(skips)
    longest = max(gaps + skips, default=0) * 1000 / RATE
    print(f'first sound: file frame {walk.index(start)} (recorded frame {offset + head}); gain x{gain * 32768:.6f}; '
          f'{span / RATE:.2f} s of music; {len(gaps)} gaps and {len(skips)} skips, the longest {longest:.1f} ms; '
          f'{100 * silent / span:.2f} % silent')
    if show_where:
        # Where the longest losses lie: in the recording, in the order the music plays, and in the file.
        for kind, at, pos, length in sorted(where, key=lambda w: -w[3])[:5]:
            print(f'{kind} at recorded {(offset + at) / RATE:.3f} s, music {pos / RATE:.3f} s (file frame {walk.index(pos)}, '
                  f'pass {(pos - walk.end) // (walk.end - walk.start) + 1 if pos >= walk.end else 0}): '
                  f'{length * 1000 / RATE:.1f} ms')
    if wrong:
        fail(f'recorded frame {offset + wrong[0]} is {wrong[2]}, expected file frame {wrong[1]} or a later one in order')
    # The sound server may drop a few frames as a stream starts; a start later than the music's
    # first block is the player's.
    if limits != 'any start' and (walk.index(start) >= first_sound + BLOCK or start >= walk.end):
        fail(f'the music starts at file frame {walk.index(start)}, expected {first_sound}')
    if limits and limits != 'any start':
        if longest > limits[0]:
            fail(f'a gap of {longest:.1f} ms, allowed {limits[0]}')
        if 100 * silent / span > limits[1]:
            fail(f'{100 * silent / span:.2f} % silent, allowed {limits[1]}')


if __name__ == '__main__':
    command = sys.argv[1]
    if command == 'make':
        make(sys.argv[2])
    elif command == 'exact':
        prefixed = lambda prefix: [a[len(prefix):] for a in sys.argv[3:] if a.startswith(prefix)]
        level = int(prefixed('db:')[0]) if prefixed('db:') else 0
        levels = [int(v) for v in prefixed('levels:')[0].split(',')] if prefixed('levels:') else [level]
        option = lambda name: int(sys.argv[sys.argv.index(name) + 1]) if name in sys.argv else None
        count = 2 if '--twice' in sys.argv else option('--plays') or 1
        exact(sys.argv[2], [10 ** (v / 2000) for v in levels], levels.index(level), count, option('--play'))
    elif command == 'jump':
        jump(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == 'follows':
        follows(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    elif command == 'heard':
        heard(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif command == 'sounding':
        enough_sound(sys.argv[2], float(sys.argv[3]))
    elif command == 'level':
        level(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    elif command == 'sine':
        sine(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
    elif command == 'music':
        make_music(sys.argv[2])
    elif command == 'wrap':
        wrap_pcm(sys.argv[2], sys.argv[3], [int(v) for v in sys.argv[4:7]] if len(sys.argv) >= 7 else None)
    elif command == 'order':
        limits = None
        if '--gaps' in sys.argv:
            at = sys.argv.index('--gaps')
            limits = (float(sys.argv[at + 1]), float(sys.argv[at + 2]))
        order(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]),
              'any start' if '--any-start' in sys.argv else limits, '--where' in sys.argv)
    elif command == 'tone':
        tone(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
