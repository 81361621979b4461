"""Takes and reads the frames of the presentation checks (presentation.sh).

  presentation_check.py WAIT WINDOW PNG STEP   takes the window's frame into PNG until it shows the
                                               step (for up to 15 s); exits 1 when it never does
  presentation_check.py COUNT PNG KIND         pixels of a kind in the message band
  presentation_check.py SHADOW PNG             the shadow's offset from its glyphs, "dx dy"
  presentation_check.py RUBY PNG               "gap height-difference left-difference right-difference"
  presentation_check.py WINDOW PNG             "mean height": the choice window's first line and frame
  presentation_check.py AREA PNG X Y W H KIND  pixels of a kind in an area
"""
import subprocess
import sys
import time

WIDTH, HEIGHT = 640, 480
BAND = (250, 350)  # rows of the message line (its text origin is y = 304), ruby included

KINDS = {
    "white": lambda r, g, b: min(r, g, b) >= 235,
    "dark": lambda r, g, b: max(r, g, b) <= 30,
    # Halfway between the grey ground (128) and white or black: a glyph's smoothed edge over the
    # ground counts alike for the glyph and for its shadow.
    "light": lambda r, g, b: min(r, g, b) >= 192,
    "shade": lambda r, g, b: max(r, g, b) <= 64,
    "red-icon": lambda r, g, b: (r, g, b) == (220, 60, 60),
    "blue-icon": lambda r, g, b: (r, g, b) == (40, 80, 255),
    "green": lambda r, g, b: abs(r - 140) <= 30 and g >= 225 and abs(b - 140) <= 30,
    "yellow": lambda r, g, b: r >= 225 and abs(g - 220) <= 30 and b <= 110,
    "red-text": lambda r, g, b: r >= 225 and abs(g - 120) <= 30 and abs(b - 120) <= 30,
    "frame": lambda r, g, b: (r, g, b) == (200, 200, 220),
}


def reader(data, png):
    if len(data) != WIDTH * HEIGHT * 3:
        sys.exit("%s: %d bytes read" % (png, len(data)))
    return lambda x, y: tuple(data[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3])


def pixels(png):
    return reader(subprocess.run(["convert", png, "-alpha", "off", "-depth", "8", "rgb:-"],
                                 capture_output=True).stdout, png)


def shoot(window, png):
    """The window's frame, written to PNG and read in one pass."""
    shot = subprocess.run("xwd -silent -id %s | convert xwd:- -write %s -alpha off -depth 8 rgb:-" % (window, png),
                          shell=True, capture_output=True).stdout
    return reader(shot, png) if len(shot) == WIDTH * HEIGHT * 3 else None


def points(at, kind, left=0, top=BAND[0], width=WIDTH, height=BAND[1] - BAND[0]):
    test = KINDS[kind]
    return [(x, y) for y in range(top, top + height) for x in range(left, left + width) if test(*at(x, y))]


def box(found):
    xs, ys = [p[0] for p in found], [p[1] for p in found]
    return min(xs), min(ys), max(xs), max(ys)


def shadow(at):
    """The shadow's offset from its glyphs, from their top left edges: the glyphs' left and top
    edges lie on the grey ground, and so do the shadow's, where it reaches past the glyphs."""
    light, shade = points(at, "light"), points(at, "shade")
    if not light or not shade:
        return "none"
    w, d = box(light), box(shade)
    return "%d %d" % (d[0] - w[0], d[1] - w[1])


def ruby(at):
    """The white rows fall into two bands, the ruby over the base: the distance of their tops, and
    how far their heights and their left and right edges differ."""
    rows = sorted({y for _, y in points(at, "white")})
    bands, start = [], None
    for k, y in enumerate(rows):
        if start is None:
            start = y
        if k + 1 == len(rows) or rows[k + 1] != y + 1:
            bands.append((start, y))
            start = None
    if len(bands) != 2:
        return "bands %d" % len(bands)
    (t1, b1), (t2, b2) = bands
    upper = box(points(at, "white", top=t1, height=b1 - t1 + 1))
    lower = box(points(at, "white", top=t2, height=b2 - t2 + 1))
    return "%d %d %d %d" % (t2 - t1, (b2 - t2) - (b1 - t1), lower[0] - upper[0], lower[2] - upper[2])


def window(at):
    """The mean brightness of the window's first line, where the cursor stands, and the height of
    the window's frame."""
    frame = points(at, "frame", top=0, height=HEIGHT)
    if not frame:
        return "0 0"
    left, top, right, bottom = box(frame)
    line = [sum(at(x, y)) for y in range(top + 2, top + 22) for x in range(left + 2, right - 1)]
    return "%d %d" % (sum(line) // max(len(line), 1), bottom - top)


def count(at, kind, *area):
    return len(points(at, kind, *area))


def window_height(at):
    return int(window(at).split()[1])


def typed(at):
    """The key-wait cursor under the message shows once the whole text has typed out."""
    return count(at, "light", 296, 436, 48, 32) > 10


# What each step of the fixture shows; the frames of earlier steps are read from the same folder.
STEPS = {
    "first": lambda at, folder: typed(at) and count(at, "red-icon") > 100 and count(at, "green") == 0,
    "bold": lambda at, folder: typed(at) and count(at, "green") > 20,
    "loaded": lambda at, folder: typed(at) and (count(at, "yellow") > 20 or count(at, "red-text") > 20),
    "plain": lambda at, folder: typed(at) and count(at, "white") > 20 and count(at, "blue-icon") == 0
    and count(at, "yellow") == 0 and count(at, "red-text") == 0,
    "shadow": lambda at, folder: typed(at) and count(at, "dark") > 20,
    "ruby": lambda at, folder: typed(at) and count(at, "white", 0, 250, WIDTH, 50) > 20,
    "choice": lambda at, folder: count(at, "frame", 0, 0, WIDTH, HEIGHT) > 100,
    # The second choice has one line more than the first.
    "taller-choice": lambda at, folder: count(at, "frame", 0, 0, WIDTH, HEIGHT) > 100
    and window_height(at) > window_height(pixels(folder + "/add.png")),
    "strings": lambda at, folder: typed(at) and count(at, "green") > 20 and count(at, "white", 90, 140, 200, 50) > 50,
}


def wait(window, png, step):
    folder = png.rsplit("/", 1)[0]
    end = time.monotonic() + 15
    while time.monotonic() < end:
        at = shoot(window, png)
        if at is not None and STEPS[step](at, folder):
            return 0
        time.sleep(0.3)
    return 1


def main():
    command = sys.argv[1]
    if command == "WAIT":
        sys.exit(wait(*sys.argv[2:5]))
    png = sys.argv[2]
    at = pixels(png)
    if command == "COUNT":
        print(count(at, sys.argv[3]))
    elif command == "SHADOW":
        print(shadow(at))
    elif command == "RUBY":
        print(ruby(at))
    elif command == "WINDOW":
        print(window(at))
    elif command == "AREA":
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        print(count(at, sys.argv[7], x, y, w, h))


if __name__ == "__main__":
    main()
