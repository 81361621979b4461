"""Plays the screen-effect steps of effects_fixture.py on one renderer and compares what two renderers
showed (effects.sh).

  effects_check.py RUN WINDOW GAME_FOLDER OUT   plays every step of GAME_FOLDER/steps.txt: waits until
      the game has written the step's number, takes the frame once it holds still (OUT/N.rgb), and
      answers with a key; a choice step is captured 150 times over several blinks instead (its
      cursor blinks: OUT/N-k.rgb) and answered with Enter; after the key of a timed step the window is
      captured again and again until the next step's number comes (OUT/N-k.rgb, a pixel in four).
      Prints "ok N" per step, "missed N" at the first that never comes.
  effects_check.py COMPARE STEPS SOFTWARE_OUT DEVICE_OUT DEVICE [device-timed-only]
      Each still frame of DEVICE (d3d11 or d3d9) against software's within TOLERANCE per channel;
      each blinking choice of the device against software's capture of the same blink; each capture of a timed
      effect on either renderer judged by its progress: a fade or a flash must show its two ends
      mixed alike over the whole screen, the transition through the two-halved graphic each half
      mixed alike, the left half ahead, and at some moment the left turned and the right not yet.
      Prints one line per check, naming the effect; the exit status is the number of failures.
      With device-timed-only the timed captures of software are not judged again (the comparison of
      another device has judged them).
"""
import glob
import operator
import os
import re
import runpy
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
frames = runpy.run_path(os.path.join(here, "presentation_check.py"))
shoot, WIDTH, HEIGHT = frames["shoot"], frames["WIDTH"], frames["HEIGHT"]

# Per channel. The software renderer blends a still screen as floor(src * a / 255) +
# floor(dst * (255 - a) / 255), each term short of its exact value by less than 1; the devices
# add the exact terms in floats and round the sum to the nearest level. So the two lie at most
# 2 apart on every fade and flash the scenes draw.
TOLERANCE = 2
MIX_TOLERANCE = 4   # a timed capture against its fitted mix: the blend's own rounding on top
FLASH = (255, 128, 0)
SPARSE = 4          # a timed capture keeps every fourth pixel across and down
CHOICE_EDGE = bytes((200, 200, 220))  # the outer edge of the choice window's frame (effects_fixture.py)


# What a Direct3D back end is known to draw otherwise than software, by back end, with the largest
# channel difference seen: told, not failed, until the renderer is mended; a larger one fails.
KNOWN = {}


def key(window, name):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "keydown", name], capture_output=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "keyup", name], capture_output=True)


def step_written(game):
    try:
        with open(os.path.join(game, "Notes", "step.txt"), "rb") as f:
            return f.read().decode("ascii", "replace").strip()
    except OSError:
        return ""


def sparse(rgb):
    # Taken by whole rows, a channel at a time: a capture is made as often as the window can be
    # read while an effect runs, and a pixel at a time this took most of the player's processor.
    rows = b"".join(rgb[y * WIDTH * 3:(y + 1) * WIDTH * 3] for y in range(0, HEIGHT, SPARSE))
    out = bytearray(len(rows) // SPARSE)
    for c in range(3):
        out[c::3] = rows[c::SPARSE * 3]
    return bytes(out)


def still(window, limit=60):
    """The frame once two captures 0.4 s apart and a third 1.2 s later are equal."""
    end = time.time() + limit
    last = None
    while time.time() < end:
        a = shoot(window)
        time.sleep(0.4)
        b = shoot(window)
        if a and a == b and len(set(b[0:WIDTH * 3 * 8:3])) > 1:
            time.sleep(1.2)
            if shoot(window) == b:
                return b
        last = b
    return last


def window_frame_shows(rgb):
    """Whether a capture shows the choice window's frame edge (CHOICE_EDGE at a pixel's place)."""
    i = rgb.find(CHOICE_EDGE)
    while i != -1:
        if i % 3 == 0:
            return True
        i = rgb.find(CHOICE_EDGE, i + 1)
    return False


def opened(window, limit=60):
    """The first capture that shows the choice window opened, or after the limit the last one (the
    comparison then tells what it lacks)."""
    end, last = time.time() + limit, None
    while time.time() < end:
        rgb = shoot(window)
        if rgb:
            if window_frame_shows(rgb):
                return rgb
            last = rgb
        time.sleep(0.05)
    return last


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(window, game, out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(game, "steps.txt")) as f:
        steps = [line.split(" ", 2) for line in f.read().splitlines()]
    for n, (number, kind, _) in enumerate(steps):
        end = time.time() + 90
        while step_written(game) != number and time.time() < end:
            time.sleep(0.1)
        if step_written(game) != number:
            print("missed", number, flush=True)
            return
        if kind == "choice":
            # The cursor blinks: the frame never holds still. The window fades in, and its cursor is
            # drawn from the frame on which it is opaque: its frame's edge colour shows exactly then.
            frame = opened(window)
        else:
            frame = still(window)
        if frame is None:
            print("missed", number, flush=True)
            return
        write(os.path.join(out, number + ".rgb"), frame)
        if kind == "choice":
            # The blink passes 71 weights twice in 140 frames: so many captures over several blinks
            # show nearly every weight, so that each device capture finds software's within a step.
            for k in range(150):
                write(os.path.join(out, "%s-%03d.rgb" % (number, k)), shoot(window) or b"")
                time.sleep(0.02)
            answer_choice(window, game, number)
        elif kind in ("flash", "fade", "halves"):
            following = steps[n + 1][0] if n + 1 < len(steps) else ""
            before, captures = sparse(frame), []

            def started():
                rgb = shoot(window)
                if rgb:
                    captures.append(sparse(rgb))
                return step_written(game) != number or any(c != before for c in captures)
            answer(window, "z", started)
            end = time.time() + 60
            while step_written(game) != following and time.time() < end:
                rgb = shoot(window)
                if rgb:
                    captures.append(sparse(rgb))
                # The game draws a frame in 1/60 s at the most: read back to back, the window gave
                # the same frame again and again (thousands of captures an effect, each a read of the
                # whole window). A read every 10 ms or so still meets nearly every frame, where the
                # judgement asks for two captures under way (and one between the graphic's halves).
                time.sleep(0.01)
            for k, data in enumerate(captures):
                write(os.path.join(out, "%s-%03d.rgb" % (number, k)), data)
        elif n + 1 < len(steps):
            answer(window, "z", lambda: step_written(game) != number)
        print("ok", number, flush=True)


def answer_choice(window, game, number):
    """Enter on a choice, as answer does, watching the window close. The next choice opens where
    this one stood, and its number comes before its window: a capture of the window open after one
    without it can only be the next one's (see opened). The window stays closed for eight frames
    at least (its opening delay, then its fade), from the frame of the key on: the captures start
    with the key."""
    closed = False
    for _ in range(6):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        subprocess.run(["xdotool", "keydown", "Return"], capture_output=True)
        end = time.time() + 0.2
        while time.time() < end:
            rgb = shoot(window)
            closed = closed or bool(rgb) and not window_frame_shows(rgb)
        subprocess.run(["xdotool", "keyup", "Return"], capture_output=True)
        end = time.time() + 5
        while time.time() < end and not (closed and step_written(game) != number):
            rgb = shoot(window)
            closed = closed or bool(rgb) and not window_frame_shows(rgb)
            time.sleep(0.01)
        if step_written(game) != number:
            return


def answer(window, name, taken):
    """Presses the key until the game has taken it (a key is now and then lost on a loaded
    machine); a step takes well under the five seconds given to each press."""
    for _ in range(6):
        key(window, name)
        end = time.time() + 5
        while time.time() < end:
            if taken():
                return
            time.sleep(0.05)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def differing(a, b, tolerance=TOLERANCE):
    """The pixels of two frames apart by more than the tolerance in a channel, the largest channel
    difference, and the first such pixel (x, y, first colour, second colour)."""
    return differing_span(a, a, b, tolerance)


def misplaced(a, b, tolerance=TOLERANCE):
    """The pixels of the second frame that no pixel of the first within one pixel of the same
    place matches within the tolerance, the largest difference to the nearest, and the first."""
    count, worst, first = 0, 0, None
    row = WIDTH * 3
    for y in range(HEIGHT):
        if a[y * row:(y + 1) * row] == b[y * row:(y + 1) * row]:
            continue
        for x in range(WIDTH):
            i = (y * WIDTH + x) * 3
            p = b[i:i + 3]
            nearest = 256
            for yy in range(max(0, y - 1), min(HEIGHT, y + 2)):
                for xx in range(max(0, x - 1), min(WIDTH, x + 2)):
                    j = (yy * WIDTH + xx) * 3
                    nearest = min(nearest, max(abs(a[j] - p[0]), abs(a[j + 1] - p[1]), abs(a[j + 2] - p[2])))
                    if nearest <= tolerance:
                        break
                if nearest <= tolerance:
                    break
            if nearest > tolerance:
                count += 1
                worst = max(worst, nearest)
                if first is None:
                    first = (x, y, tuple(a[i:i + 3]), tuple(p))
    return count, worst, first


def changed_box(a, b):
    """The rows and columns where two frames differ at all (left, top, right, bottom), or None."""
    box, row = None, WIDTH * 3
    for y in range(HEIGHT):
        ra, rb = a[y * row:(y + 1) * row], b[y * row:(y + 1) * row]
        if ra == rb:
            continue
        xs = [x for x in range(WIDTH) if ra[x * 3:x * 3 + 3] != rb[x * 3:x * 3 + 3]]
        l, r = min(xs), max(xs) + 1
        box = (l, y, r, y + 1) if box is None else (min(box[0], l), box[1], max(box[2], r), y + 1)
    return box


def crop(frame, box):
    l, t, r, b = box
    return b"".join(frame[(y * WIDTH + l) * 3:(y * WIDTH + r) * 3] for y in range(t, b))


def same_blink(device, software, box, tolerance=TOLERANCE, crops=None):
    """The software capture that shows the device capture's blink (the one that differs least inside
    the box), compared with it in full. The captures come one after another in time, and each takes
    longer than a frame: a device capture may show a blink between the nearest software capture and
    the one before or after it, so each of its pixels is judged against the span of that pair.
    crops: the software captures cut to the box, made once for all the device captures of a blink."""
    if not software or len(device) != len(software[0]):
        return -1, 0, None
    if crops is None:
        crops = BlinkCrops(software, box)
    best = crops.nearest(crop(device, box))
    pairs = [k for k in (best - 1, best + 1) if 0 <= k < len(software)]
    found = [differing_span(software[best], software[k], device, tolerance) for k in pairs] or \
        [differing(software[best], device, tolerance)]
    return min(found, key=lambda d: d[0])


class BlinkCrops:
    """The software captures of a blink cut to a box. A blink passes the same weights again and
    again, so most captures repeat one another: each different crop is compared once with each
    different device crop."""

    def __init__(self, software, box):
        self.order = []      # per software capture, the index of its crop among the different ones
        self.different = []
        index = {}
        for frame in software:
            cut = crop(frame, box)
            if cut not in index:
                index[cut] = len(self.different)
                self.different.append(cut)
            self.order.append(index[cut])
        self.known = {}
        self.wide = None

    def nearest(self, inside):
        """The first software capture that differs least from the device crop."""
        counts = self.known.get(inside)
        if counts is None:
            # Each crop is spread into its lanes once: it is compared with every crop of the other side.
            if self.wide is None:
                self.wide = [wide(cut) for cut in self.different]
            spread = wide(inside)
            counts = [0 if cut == inside else differing_lanes(w, spread, len(inside))
                      for cut, w in zip(self.different, self.wide)]
            self.known[inside] = counts
        return min(range(len(self.order)), key=lambda k: counts[self.order[k]])


def differing_span(near, other, b, tolerance=TOLERANCE):
    """As differing, with each channel of b judged against the span between near and other."""
    if len(near) != len(b) or len(other) != len(b) or not b:
        return -1, 0, None
    if near == b or other == b:
        return 0, 0, None
    # Only rows where b parts from near can hold a pixel off the span.
    row = WIDTH * 3
    rows = [top for top in range(0, len(b), row) if near[top:top + row] != b[top:top + row]]
    cut = [b"".join(f[top:top + row] for top in rows) for f in (near, other, b)]
    # A channel is off when b passes both ends of the span on the same side by more than the
    # tolerance (see differing_count for the lanes).
    bias, top_bits, first_lanes = lane_constants(len(cut[2]), tolerance)
    x, y, z = (wide(f) for f in cut)
    off = (((z + bias - x) & (z + bias - y)) | ((x + bias - z) & (y + bias - z))) & top_bits
    marked = ((off | off >> 16 | off >> 32) & first_lanes).to_bytes(2 * len(cut[2]), "little")
    count, worst, first = 0, 0, None
    for found in re.finditer(b"[^\x00]", marked):
        at = found.start() // 2
        i = rows[at // row] + at % row
        d = max(max(min(near[c], other[c]) - b[c], b[c] - max(near[c], other[c])) for c in range(i, i + 3))
        count += 1
        worst = max(worst, d)
        if first is None:
            first = ((i // 3) % WIDTH, (i // 3) // WIDTH, tuple(near[i:i + 3]), tuple(b[i:i + 3]))
    return count, worst, first


def differing_count(a, b, tolerance=TOLERANCE):
    """The pixels of two crops apart by more than the tolerance in a channel. Each byte gets a 16-bit
    lane of one large integer, so that the subtractions and tests run over every channel at once:
    a - b + 511 - tolerance stays within its lane (256 - tolerance to 766 - tolerance) and reaches
    512 exactly when a - b passes the tolerance."""
    if a == b:
        return 0
    return differing_lanes(wide(a), wide(b), len(a), tolerance)


def differing_lanes(x, y, size, tolerance=TOLERANCE):
    """differing_count of two crops of size bytes already spread into their lanes (wide)."""
    bias, top, first = lane_constants(size, tolerance)
    over = ((x + bias - y) | (y + bias - x)) & top
    return ((over | over >> 16 | over >> 32) & first).bit_count()


LANES = {}


def lane_constants(size, tolerance):
    """For crops of size bytes: the bias in every lane, the 512 bit of every lane, and of a pixel's
    first lane."""
    if (size, tolerance) not in LANES:
        lanes = size // 3
        LANES[size, tolerance] = (int.from_bytes((511 - tolerance).to_bytes(2, "little") * size, "little"),
                                  int.from_bytes(b"\x00\x02" * size, "little"),
                                  int.from_bytes((b"\x00\x02" + bytes(4)) * lanes, "little"))
    return LANES[size, tolerance]


def wide(data):
    lanes = bytearray(2 * len(data))
    lanes[0::2] = data
    return int.from_bytes(lanes, "little")


def fit(capture, top, bottom, columns=None):
    """The share a of top in the capture taken as top x a + bottom x (1 - a), over the pixels where the
    two ends differ clearly (columns: the sparse columns to read), and the pixels the mix misses."""
    chosen, den, take, bottoms, spans, base = mixed_pixels(top, bottom, columns)
    if not chosen:
        return None, 0
    # Each channel read of the chosen pixels at once, in the order of bottoms and spans.
    values = take(capture)
    a = (sum(map(operator.mul, values, spans)) - base) / den
    off = [abs(b + s * a - v) > MIX_TOLERANCE for b, s, v in zip(bottoms, spans, values)]
    missed = sum(any(off[k:k + 3]) for k in range(0, len(off), 3)) if any(off) else 0
    return a, missed


MIXED = {}


def mixed_pixels(top, bottom, columns):
    """The pixels fit reads (where the two ends differ clearly), and the sum of their squared spans:
    the same for every capture of an effect. With them the reader of their channels, the bottom's
    channels and the spans (top - bottom) in that order, and the sum of bottom x span: so a fit
    reads a capture in one pass (sum of capture x span, less that sum, is the sum of
    (capture - bottom) x span)."""
    key = (top, bottom, None if columns is None else tuple(sorted(columns)))
    if key not in MIXED:
        width = WIDTH // SPARSE
        chosen = []
        for i in range(0, len(top), 3):
            if columns is not None and (i // 3) % width not in columns:
                continue
            if any(abs(top[i + c] - bottom[i + c]) >= 48 for c in range(3)):
                chosen.append(i)
        places = [i + c for i in chosen for c in range(3)]
        bottoms = [bottom[k] for k in places]
        spans = [top[k] - bottom[k] for k in places]
        den = sum(s * s for s in spans)
        take = operator.itemgetter(*places) if places else None
        MIXED[key] = chosen, den, take, bottoms, spans, sum(map(operator.mul, bottoms, spans))
    return MIXED[key]


def timed_check(kind, before, after, captures):
    """What is wrong with the captures of one timed effect on one renderer, or None; and a summary."""
    width = WIDTH // SPARSE
    if kind == "flash":
        top = bytes(FLASH) * (len(before) // 3)
        bottom = before
    else:  # the captured old screen drawn over the new one
        top, bottom = before, after
    halves = kind == "halves"
    left, right = set(range(width // 2)), set(range(width // 2, width))
    mids = plateau = 0
    # The window is read faster than the game draws: most captures repeat the one before, and each
    # different one is fitted once.
    fitted = {}
    for name, capture in captures:
        if len(capture) != len(before):
            continue
        if halves:
            if capture not in fitted:
                fitted[capture] = fit(capture, top, bottom, left), fit(capture, top, bottom, right)
            (a_left, miss_left), (a_right, miss_right) = fitted[capture]
            if a_left is None or a_right is None:
                return "the two ends look alike", ""
            if miss_left or miss_right:
                return "capture %s is no mix of the two screens in each half (%d pixels off)" % (
                    name, miss_left + miss_right), ""
            # a is the old screen's share: the left half turns first.
            if a_left > a_right + 0.05:
                return "capture %s has the right half ahead of the left (old share %.2f left, %.2f right)" % (
                    name, a_left, a_right), ""
            plateau += a_left < 0.02 and a_right > 0.98
            mids += 0.05 < a_left < 0.95 or 0.05 < a_right < 0.95 or (a_left < 0.02 and a_right > 0.98)
        else:
            if capture not in fitted:
                fitted[capture] = fit(capture, top, bottom)
            a, missed = fitted[capture]
            if a is None:
                return "the two ends look alike", ""
            if missed:
                return "capture %s is no even mix of the two ends (%d pixels off the mix at share %.2f)" % (
                    name, missed, a), ""
            mids += 0.05 < a < 0.95
    if mids < 2:
        return "only %d of %d captures show it under way" % (mids, len(captures)), ""
    if halves and not plateau:
        return "no capture shows the left half turned and the right not yet", ""
    return None, "%d captures under way" % mids


# How far a Direct3D back end may part from software in a step, with the reason. Both devices blend
# each channel exactly in their blend stage and round once there (Direct3D 9 through its texture-stage
# programs, Direct3D 11 through the shaders that stand for them), alpha-test keyed textures at the
# reference 16, and place turned and zoomed texels by their own rules: the same arithmetic as the
# library's renderer tables (D3D11DrawBound in RendererComparison.h). Steps not named keep TOLERANCE.
DEVICE_BOUNDS = {
    # Subtracting a picture with alpha: software's packed masks (2), its 256ths of parameter and alpha
    # (2) and one truncation, the brightness floor (1), the device's half.
    "the fog in subtract blend": 6,
    # The largest of the five modes' bounds: adding and subtracting, as above.
    "the pictures in the five blend modes": 6,
    # Mixing a texel with alpha at a parameter: software's 256ths (2), its truncation and brightness
    # floor (1 each), the device's half.
    "the pictures with soft alpha": 4,
    # Each device pixel shows a texel by the device's own placement, which may be the one beside
    # those software shows within a pixel of the place: the picture's step from texel to texel (5 in
    # red, 4 in green, 3 in blue, its alpha 2 over a mix of at most 255: 7 in a channel once mixed)
    # on top of mixing a texel with alpha (4).
    "the zoomed and rotated pictures": 11,
    # The frame is drawn without a blend mode from a texture with the alpha-test flag: the device
    # leaves out its alphas up to 16, which software mixes in by up to 16 x 255 / 256 + 1; the
    # cursor adds or subtracts within 6, plus 1 for a blink weight the software captures missed.
    "the choice window's frame with its adding cursor": 16,
    "the choice window's frame with its subtracting cursor": 16,
}

# Steps that show a shape at a brightness below white (the square picture under the zoomed,
# rotated and four-corner pictures): a device scales a shape's colour by floor(c x b / 255),
# software by floor(c x b / 256), so a device's channel is software's or one more, and a picture
# mixed over the shape carries at most that one on top of its own tolerance.
SHAPE_COLOUR = {"the zoomed and rotated pictures": 1, "the pictures on four corners": 1}


def compare(steps_file, software, device, device_name, device_timed_only=False):
    with open(steps_file) as f:
        steps = [line.split(" ", 2) for line in f.read().splitlines()]
    failed = 0

    def check(ok, text):
        nonlocal failed
        print(("ok: " if ok else "FAIL: ") + text, flush=True)
        failed += 0 if ok else 1

    def bound(name):
        own = TOLERANCE + SHAPE_COLOUR.get(name, 0)
        return max(DEVICE_BOUNDS.get(name, own), own)

    def judge(name, count, worst, first, claim):
        text = "%s: %s within %d per channel (differing %d, by up to %d, first %s)" % (
            name, claim, bound(name), count, worst, first)
        known = KNOWN.get(name, {}).get(device_name)
        if count > 0 and known and worst <= known[0]:
            print("known: %s; %s" % (text, known[1]), flush=True)
            return
        check(count == 0, text)

    for n, (number, kind, name) in enumerate(steps):
        shown = name if kind in ("held", "choice") else "the frame before " + name
        a, b = read(os.path.join(software, number + ".rgb")), read(os.path.join(device, number + ".rgb"))
        # A run that never reached the step leaves no frame: there is nothing to compare.
        missing = [label for label, frame in (("software", a), (device_name, b)) if len(frame) != WIDTH * HEIGHT * 3]
        if missing:
            check(False, "%s: no whole frame of %s" % (shown, " and ".join(missing)))
            continue
        if kind == "choice":
            soft = [read(p) for p in sorted(glob.glob(os.path.join(software, number + "-*.rgb")))]
            # The window and its cursor: where the choice's frame differs from the first step's.
            box = changed_box(read(os.path.join(software, steps[0][0] + ".rgb")), a) or (0, 0, WIDTH, HEIGHT)
            crops = BlinkCrops(soft, box)
            found = [same_blink(read(p), soft, box, bound(name), crops)
                     for p in sorted(glob.glob(os.path.join(device, number + "-*.rgb")))]
            count, worst, first = max(found, key=lambda d: (d[0] < 0, d[0]), default=(-1, 0, None))
            judge(name, count, worst, first, "every device capture equals the software capture of the same blink")
            continue
        if kind == "placed":
            # Each renderer steps the texels of a stretched or turned draw by its own rule: a run
            # of equal texels may end a pixel apart, and so may a turned edge.
            count, worst, first = misplaced(a, b, bound(name))
            judge(name, count, worst, first, "each device pixel equals a software pixel within one pixel of its place")
            print("info: %s: %d pixels differ in place" % (name, differing(a, b)[0]))
            continue
        count, worst, first = differing(a, b, bound(shown))
        judge(shown, count, worst, first, "the device frame equals software's")
        if kind in ("flash", "fade", "halves") and n + 1 < len(steps):
            following = steps[n + 1][0]
            for label, folder in (("software", software), ("device", device))[1 if device_timed_only else 0:]:
                before = sparse(read(os.path.join(folder, number + ".rgb")))
                after = sparse(read(os.path.join(folder, following + ".rgb")))
                paths = sorted(glob.glob(os.path.join(folder, number + "-*.rgb")))
                captures = [(os.path.basename(p), read(p)) for p in paths]
                problem, summary = timed_check(kind, before, after, captures)
                check(problem is None, "%s on %s: %s" % (name, label, problem or summary))
    return failed


def main():
    if sys.argv[1] == "RUN":
        run(sys.argv[2], sys.argv[3], sys.argv[4])
        return 0
    return compare(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:] == ["device-timed-only"])


if __name__ == "__main__":
    sys.exit(main())
