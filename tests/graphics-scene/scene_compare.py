"""The comparisons of scenes-agree.sh, answered by one process: each question is a line on standard
input (its fields apart by tabs), each answer a line (a count of pixels, or -1 where a shot cannot be
read). Each shot is read once, where a process for each comparison read both shots again and took
most of the test's time.

  differing INSIDE TILES TOLERANCE FIRST SECOND RECT...    differing in ../e2e/sample-compare.sh
  placed TOLERANCE MODE FIRST SECOND RECT VALUE...         placed_differing there (both ask this,
                                                           a question a process)
  map PNG BOX A B C D E F                                  as map_differing in scenes-agree.sh
  mapped PNG RECT SOURCE_X SOURCE_Y                        as mapped_differing there
"""
import math
import subprocess
import sys

shots = {}


def load(path):
    """(width, height, RGB bytes) of a shot, or (0, 0, b"")."""
    if path not in shots:
        width = int(subprocess.run(["identify", "-format", "%w", path], capture_output=True, text=True).stdout or 0)
        data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
        shots[path] = (width, len(data) // 3 // width if width else 0, data)
    return shots[path]


def box(text):
    return tuple(int(v) for v in text.split(","))


def differing(inside, tiles, tolerance, first, second, *rects):
    """The pixels of two shots apart by more than the tolerance in a channel outside the rectangles
    (inside them with INSIDE 1); with TILES 1 the 32 x 32 tiles that hold such pixels instead."""
    (width, _, a), (_, _, b) = load(first), load(second)
    if not a or len(a) != len(b) or width == 0:
        return -1
    rects, inside, tolerance = [box(r) for r in rects], inside == "1", int(tolerance)
    count, found, row = 0, set(), width * 3
    for top in range(0, len(a), row):
        # Only a row with a differing byte can hold a differing pixel.
        if a[top:top + row] == b[top:top + row]:
            continue
        for i in range(top, top + row, 3):
            if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) <= tolerance:
                continue
            x, y = (i // 3) % width, (i // 3) // width
            if any(l <= x < r and t <= y < bo for l, t, r, bo in rects) == inside:
                count += 1
                found.add((x // 32, y // 32))
    return len(found) if tiles == "1" else count


def placed(tolerance, mode, first, second, rect, *values):
    """The pixels inside the rectangle of the second shot that break the mode's relation to the first."""
    (width, height, a), (_, _, b) = load(first), load(second)
    if not a or len(a) != len(b):
        return -1
    values, tolerance = [int(v) for v in values], int(tolerance)

    def pixel(data, x, y):
        if not (0 <= x < width and 0 <= y < height):
            return (0, 0, 0)
        i = (y * width + x) * 3
        return tuple(data[i:i + 3])

    def near(p, q):
        return max(abs(p[k] - q[k]) for k in range(3)) <= tolerance

    def drawn(data, x, y):
        return not near(pixel(data, x, y), (0, 0, 0))

    def on_edge(data, x, y, reach):
        seen = {drawn(data, x + dx, y + dy) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)}
        return len(seen) == 2

    left, top, right, bottom = box(rect)
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            if mode == "shifted":
                ok = near(pixel(a, x - values[0], y - values[1]), pixel(b, x, y))
            elif mode == "widened":
                expected = pixel(a, x, y) if drawn(a, x, y) else pixel(a, x - 1, y)
                ok = near(expected, pixel(b, x, y))
            else:
                ok = near(pixel(a, x, y), pixel(b, x, y)) or (on_edge(a, x, y, values[0]) and on_edge(b, x, y, values[0]))
            count += not ok
    return count


def mapped_by(path, rect, source):
    """The pixels of the rectangle that differ from the pixel source(x, y) of the same shot: exactly,
    or with TOLERANCE by more than it in a channel."""
    width, _, data = load(path)
    if not width or not data:
        return None
    left, top, right, bottom = box(rect)

    def pixel(x, y):
        i = (y * width + x) * 3
        return data[i:i + 3]
    return [(pixel(x, y), pixel(*source(x, y))) for y in range(top, bottom) for x in range(left, right)]


def map_(path, rect, *values):
    a, b, c, d, e, f = (int(v) for v in values)
    pairs = mapped_by(path, rect, lambda x, y: (a * x + b * y + c, d * x + e * y + f))
    return -1 if pairs is None else sum(p != q for p, q in pairs)


def mapped(path, rect, sx, sy):
    def source(x, y):
        at = {"X": x, "Y": y, "floor": math.floor}
        return int(eval(sx, at)), int(eval(sy, at))
    pairs = mapped_by(path, rect, source)
    return -1 if pairs is None else sum(max(abs(p[k] - q[k]) for k in range(3)) > 2 for p, q in pairs)


ASKED = {"differing": differing, "placed": placed, "map": map_, "mapped": mapped}

for line in sys.stdin:
    fields = line.rstrip("\n").split("\t")
    print(ASKED[fields[0]](*fields[1:]), flush=True)
