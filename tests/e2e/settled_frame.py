"""Waits until a game window's frame has settled and keeps it: the frames are read from the X
server by this process (presentation_check.py's reader), where a settle loop of dump programs and
image converters cost a second and more of processor time a look on a loaded machine.

  settled_frame.py WINDOW FILE [GAP [CROP...]]
  settled_frame.py --now WINDOW FILE    keeps the window's frame as it is

Two frames GAP seconds apart (default 0.4) must be equal, and a third one 1.6 s later equal to the
second (on a busy machine a fade can stand still for a moment); a frame of one colour only is the
black window before the first picture and does not count as settled. With CROPs ("WxH+X+Y") only
those parts must be equal. After 60 tries the last frame is kept all the same. The frame is kept
as raw RGB (640 x 480) in FILE, and as FILE.png too with VD_KEEP_E2E set. Prints the tries taken.
"""
import os
import runpy
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
frames = runpy.run_path(os.path.join(here, "presentation_check.py"))
shoot, WIDTH, HEIGHT = frames["shoot"], frames["WIDTH"], frames["HEIGHT"]


def parts(crops):
    """The byte ranges of each row of each crop; the whole frame without crops."""
    if not crops:
        return [(0, WIDTH * HEIGHT * 3)]
    ranges = []
    for crop in crops:
        size, x, y = crop.split("+")
        w, h = (int(v) for v in size.split("x"))
        x, y = int(x), int(y)
        ranges += [(((y + row) * WIDTH + x) * 3, ((y + row) * WIDTH + x + w) * 3) for row in range(h)]
    return ranges


def same(a, b, ranges):
    return a is not None and b is not None and all(a[s:e] == b[s:e] for s, e in ranges)


def one_colour(frame):
    return frame == frame[:3] * (len(frame) // 3)


def settle(window, gap, ranges):
    b = None
    for tries in range(1, 61):
        a = shoot(window)
        time.sleep(gap)
        b = shoot(window) or b
        if b is None or a is None or one_colour(b) or not same(a, b, ranges):
            continue
        time.sleep(1.6)
        if same(shoot(window), b, ranges):
            return tries, b
    return 60, b


def main():
    if sys.argv[1] == "--now":
        window, path = sys.argv[2], sys.argv[3]
        tries, frame = 0, shoot(window)
    else:
        window, path = sys.argv[1], sys.argv[2]
        gap = float(sys.argv[3]) if len(sys.argv) > 3 else 0.4
        tries, frame = settle(window, gap, parts(sys.argv[4:]))
    with open(path, "wb") as f:
        f.write(frame or b"")
    if frame and os.environ.get("VD_KEEP_E2E"):
        subprocess.run(["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-", path + ".png"],
                       input=frame)
    print(tries)


if __name__ == "__main__":
    main()
