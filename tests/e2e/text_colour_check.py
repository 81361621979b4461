"""Reads the text colour check's frames (text_colour.sh) from the X server in this process
(presentation_check.py's reader) and answers its error windows, without a dump program, an image
converter and a text parse for each look at the window.

  text_colour_check.py ERROR WINDOW FILE SECONDS
      takes the window's frame until it shows the error window's band (for up to SECONDS), keeps
      the last frame taken as FILE (raw RGB, 640 x 480) and prints its band pixels
  text_colour_check.py CLOSE WINDOW LOG CLICKS
      closes the error windows one after another with a click each, at most CLICKS clicks, until
      a frame shows no band; prints the clicks made

The error window stands over the frame as drawn so far and waits for a click; the next report of
the same frame shows its own window at once, so the band alone does not tell whether a click was
taken: a new entry in the game's error log does. A click is made again only when, for 3 s, neither
a new entry came nor the band went (a click the game missed on a busy machine).
"""
import os
import runpy
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
frames = runpy.run_path(os.path.join(here, "presentation_check.py"))
shoot, WIDTH = frames["shoot"], frames["WIDTH"]

BAND_ROWS = range(192, 288)  # the error window's dark green band, drawn at alpha 240 over the map
BAND_SHOWS = 20000  # band pixels of a frame that shows the window (a whole band is about 60,000)


def band_pixels(rgb):
    r, g, b = rgb[0::3], rgb[1::3], rgb[2::3]
    first, end = BAND_ROWS[0] * WIDTH, (BAND_ROWS[-1] + 1) * WIDTH
    return sum(1 for k in range(first, end) if r[k] < 40 and 30 < g[k] < 80 and b[k] < 40)


def band_shows(rgb):
    return rgb is not None and band_pixels(rgb) > BAND_SHOWS


def entries(log):
    try:
        with open(log, "rb") as f:
            return sum(1 for line in f if line.startswith(b"--------------------"))
    except OSError:
        return 0


def click(window):
    subprocess.run(["xdotool", "mousemove", "--window", window, "320", "120", "mousedown", "1"], capture_output=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)


def error(window, path, seconds):
    end, rgb = time.monotonic() + seconds, None
    while True:
        rgb = shoot(window) or rgb
        if band_shows(rgb) or time.monotonic() > end:
            break
        time.sleep(0.1)
    with open(path, "wb") as f:
        f.write(rgb or b"")
    print(band_pixels(rgb) if rgb else 0)


def close(window, log, most):
    clicks = 0
    while clicks < most:
        before = entries(log)
        click(window)
        clicks += 1
        end, answered = time.monotonic() + 3, False
        while not answered and time.monotonic() < end:
            rgb = shoot(window)
            if rgb is not None and not band_shows(rgb):
                # A frame between two reports' windows would show none either.
                time.sleep(0.5)
                if entries(log) == before:
                    break
            answered = entries(log) > before
            time.sleep(0.1)
        if answered:
            # The next report's window: a click before it waits for one would be lost.
            time.sleep(0.3)
            continue
        rgb = shoot(window)
        if rgb is not None and not band_shows(rgb):
            break
    print(clicks)


def main():
    command, window = sys.argv[1], sys.argv[2]
    if command == "ERROR":
        error(window, sys.argv[3], float(sys.argv[4]))
    elif command == "CLOSE":
        close(window, sys.argv[3], int(sys.argv[4]))


if __name__ == "__main__":
    main()
