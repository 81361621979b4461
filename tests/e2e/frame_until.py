"""Takes a game window's frame from the X server until it shows what a step waits for, and keeps
that frame as a PNG file for the step's own checks (messages.sh, window.sh, input.sh).

  frame_until.py WINDOW PNG SECONDS WHAT

The frames are read by this process (presentation_check.py's reader) every fifth of a second: a
dump program and an image converter started for each look cost a few tenths of a second of
processor time, dozens of times a step. WHAT names a rough test of the frame, only to tell when
to stop looking; the script then runs its exact test on the kept file, and looks again here when
that says no. The frame last read is kept also when the time runs out (status 1), so that the
script's checks read the last picture, as they did before.
"""
import os
import runpy
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
frames = runpy.run_path(os.path.join(here, "presentation_check.py"))
shoot, WIDTH, HEIGHT = frames["shoot"], frames["WIDTH"], frames["HEIGHT"]


def count(data, left, top, width, height, test):
    n = 0
    for y in range(top, top + height):
        row = (y * WIDTH + left) * 3
        for i in range(row, row + width * 3, 3):
            n += test(data[i], data[i + 1], data[i + 2])
    return n


def near(colour, distance):
    r0, g0, b0 = colour
    return lambda r, g, b: abs(r - r0) <= distance and abs(g - g0) <= distance and abs(b - b0) <= distance


def fuzzy(colour, percent):
    """Within the image converter's fuzz of a colour: the distance of the channels' root mean
    square, as a share of 255."""
    r0, g0, b0 = colour
    limit = 3 * (255 * percent / 100) ** 2
    return lambda r, g, b: (r - r0) ** 2 + (g - g0) ** 2 + (b - b0) ** 2 <= limit


def grey_over(percent):
    limit = 255 * percent / 100
    return lambda r, g, b: 0.2126 * r + 0.7152 * g + 0.0722 * b > limit


def exact(data, colour):
    pattern, n, i = bytes(colour), 0, data.find(bytes(colour))
    while i != -1:
        if i % 3 == 0:
            n += 1
            i = data.find(pattern, i + 3)
        else:
            i = data.find(pattern, i + 1)
    return n


FRAME, YELLOW = (200, 200, 220), (255, 220, 80)
SHOWS = {
    # The key-wait cursor under a message that has typed out (messages.sh's cursor_pixels).
    "cursor": lambda d: count(d, 304, 440, 32, 32, near((230, 230, 230), 12)) > 10,
    # The choice window's frame, the greeting's coloured line gone.
    "choice": lambda d: exact(d, FRAME) > 100 and count(d, 40, 300, 600, 40, near(YELLOW, 20)) == 0,
    # No window frame, and the self check's white text.
    "result": lambda d: exact(d, FRAME) == 0 and count(d, 10, 300, 600, 40, grey_over(70)) > 50,
    # The greeting's light lines (window.sh's greeting_light), and their colour gone (greeting_colour).
    "greeting": lambda d: count(d, 10, 300, 620, 60, grey_over(70)) > 100,
    "greeting-gone": lambda d: count(d, 10, 300, 620, 26, fuzzy((239, 206, 75), 10)) == 0,
}


def what_shows(what):
    """The test WHAT names; "box:N": more than N bright pixels where the sample's text box stands
    (input.sh's box_white)."""
    if what.startswith("box:"):
        least = int(what[4:])
        return lambda d: count(d, 140, 390, 240, 60, grey_over(60)) > least
    return SHOWS[what]


def keep(data, png):
    subprocess.run(["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-", png],
                   input=data, check=True)


def main():
    window, png, seconds, what = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    end, last, shows = time.monotonic() + seconds, None, what_shows(what)
    while True:
        data = shoot(window)
        if data is not None:
            last = data
            if shows(data):
                keep(data, png)
                return 0
        if time.monotonic() >= end:
            break
        time.sleep(0.2)
    if last is not None:
        keep(last, png)
    return 1


if __name__ == "__main__":
    sys.exit(main())
