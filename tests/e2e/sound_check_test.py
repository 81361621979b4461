"""The music-order check against recordings made by hand: the music's frames in playing order at a
gain, with silence before them and with the losses a recording chain can have, so that a gap or a
skip the check reports is one the recording holds and nothing else."""
import contextlib
import io
import math
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sound_check  # noqa: E402

RATE = sound_check.RATE
START, END = 12000, 42000


def music(silence=None):
    """The index-coded music's frames; silence = (first, count) makes that stretch of it silent."""
    frames = [sound_check.coded(i) for i in range(60000)]
    if silence:
        first, count = silence
        frames[first:first + count] = [(0, 0)] * count
    return frames


def played(frames, seconds):
    """The music in the order it plays: to the loop end, then the loop again and again."""
    out = frames[:END]
    while len(out) < seconds * RATE:
        out += frames[START:END]
    return out[:seconds * RATE]


class MusicOrder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def check(self, pcm_frames, recorded, gain=1.0, lead=0, *options):
        pcm = os.path.join(self.folder.name, 'music.pcm')
        raw = os.path.join(self.folder.name, 'music.raw')
        with open(pcm, 'wb') as f:
            f.write(b''.join(struct.pack('<hh', *frame) for frame in pcm_frames))
        with open(raw, 'wb') as f:
            f.write(bytes(8 * lead))
            for frame in recorded:
                f.write(struct.pack('<ff', *(v * gain / 32768 for v in frame)) if frame else bytes(8))
        text = io.StringIO()
        with contextlib.redirect_stdout(text):
            try:
                sound_check.order(raw, pcm, START, END, *options)
            except SystemExit:
                pass
        return text.getvalue()

    def test_reports_what_the_recording_lost_and_nothing_else(self):
        frames = music()
        order = played(frames, 4)
        at = 2 * RATE + 480  # inside a later pass of the loop
        cases = [
            ('gapless, at a gain, late in the recording', order, 0.5, 4321, '0 gaps and 0 skips', None),
            ('gapless at an odd gain', order, 0.316228, 17, '0 gaps and 0 skips', None),
            ('a run of silence', order[:at] + [None] * 2448 + order[at:], 1.0, 0,
             '1 gaps and 0 skips, the longest 51.0 ms',
             f'gap at recorded {at / RATE:.3f} s, music {at / RATE:.3f} s (file frame {START + (at - END) % (END - START)}, pass 2): 51.0 ms'),
            ('a run of silence, late in the recording', order[:at] + [None] * 2448 + order[at:], 1.0, RATE // 2,
             '1 gaps and 0 skips, the longest 51.0 ms',
             f'gap at recorded {(RATE // 2 + at) / RATE:.3f} s, music {at / RATE:.3f} s'),
            ('three frames dropped twice', order[:at] + order[at + 3:at + RATE // 2] + order[at + RATE // 2 + 3:], 0.7, 100,
             '0 gaps and 2 skips', None),
            ('frames dropped and silence in their place', order[:at] + [None] * 240 + order[at + 240:], 1.0, 0,
             '1 gaps and 1 skips, the longest 5.0 ms', None),
        ]
        for name, recorded, gain, lead, counts, where in cases:
            with self.subTest(name):
                out = self.check(frames, recorded, gain, lead, None, True)
                self.assertIn('first sound: file frame 0 ', out)
                self.assertIn(counts, out)
                self.assertNotIn('FAIL', out)
                if where:
                    self.assertIn(where, out)

    def test_the_musics_own_silence_is_no_gap(self):
        frames = music(silence=(20000, 700))
        out = self.check(frames, played(frames, 3), 0.9, 50, None, False)
        self.assertIn('0 gaps and 0 skips', out)
        self.assertNotIn('FAIL', out)

    def test_a_late_start_fails_unless_any_start_is_asked(self):
        frames = music()
        late = played(frames, 3)[300:]
        self.assertIn('FAIL: the music starts at file frame 300', self.check(frames, late, 1.0, 10, None, False))
        self.assertNotIn('FAIL', self.check(frames, late, 1.0, 10, 'any start', False))

    def test_a_frame_played_twice_fails(self):
        frames = music()
        order = played(frames, 3)
        at = RATE + 100
        out = self.check(frames, order[:at] + order[at - 2:], 1.0, 0, None, False)
        self.assertIn('FAIL: recorded frame', out)



class Sine(unittest.TestCase):
    """The sine check against recordings of a 1 kHz sine made by hand."""
    def check(self, hz, dropped_every=0):
        frames, i = [], 0
        while len(frames) < 3 * RATE:
            if dropped_every and i and i % dropped_every == 0:
                i += 20  # the recorder lost 20 frames here without a silence
            v = 0.5 * math.sin(2 * math.pi * hz * i / RATE)
            frames.append((v, v))
            i += 1
        with tempfile.NamedTemporaryFile(suffix='.raw', delete=False) as f:
            f.write(b''.join(struct.pack('<ff', *p) for p in frames))
        self.addCleanup(os.unlink, f.name)
        with contextlib.redirect_stdout(io.StringIO()):
            try:
                sound_check.sine(f.name, 1000, 0.5)
                return True
            except SystemExit:
                return False

    def test_frames_the_recorder_dropped_leave_the_frequency(self):
        self.assertTrue(self.check(1000, dropped_every=1000))

    def test_a_sine_played_two_percent_fast_fails(self):
        self.assertFalse(self.check(1020))


class Jump(unittest.TestCase):
    """The loop check against recordings of a sound looping from 15999 back to 6000."""
    def check(self, seams):
        """seams: for each pass after the first, (frames the pass ends short, frames its start is late)."""
        frames = [sound_check.coded(i) for i in range(16000)]
        for short, late in seams:
            frames = frames[:len(frames) - short] + [sound_check.coded(i) for i in range(6000 + late, 16000)]
        with tempfile.NamedTemporaryFile(suffix='.raw', delete=False) as f:
            f.write(b''.join(struct.pack('<ff', *(v / 32768 for v in p)) for p in frames))
        self.addCleanup(os.unlink, f.name)
        with contextlib.redirect_stdout(io.StringIO()):
            try:
                sound_check.jump(f.name, 15999, 6000)
                return True
            except SystemExit:
                return False

    def test_exact_seams_pass(self):
        self.assertTrue(self.check([(0, 0)] * 4))

    def test_one_seam_the_recorder_dropped_frames_at_passes(self):
        self.assertTrue(self.check([(0, 0), (160, 0), (0, 0), (0, 0)]))
        self.assertTrue(self.check([(0, 0), (0, 0), (0, 40), (0, 0)]))

    def test_a_player_that_jumps_early_fails(self):
        self.assertFalse(self.check([(160, 0)] * 4))
        self.assertFalse(self.check([(160, 0), (160, 0), (0, 0), (0, 0)]))

    def test_a_seam_past_the_loop_points_fails(self):
        self.assertFalse(self.check([(0, -10), (0, 0), (0, 0), (0, 0)]))


if __name__ == '__main__':
    unittest.main()
