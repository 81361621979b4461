"""Captures the top rows of a game window again and again into numbered raw RGB files until a stop
file shows, keeping the last few hundred (door-walk.sh).

  band_captures.py WINDOW FOLDER STOP_FILE ROWS KEEP [distinct]

With distinct, a capture equal to the one before it is not kept, and captures are read every 20 ms
(for a search of one frame, which may stay on the screen for 1/60 s only).

The frames are read from the X server by this process (presentation_check.py): a dump program
started for each capture cost tens of milliseconds of processor time, hundreds of times a walk.
A capture is read every 40 ms or so: the judgement of a transition asks for a few captures under way
(three), not for every frame; a one-second transition still gives twenty and more, where a capture
every 20 ms cost three sessions side by side more processor time than the dump programs did.
Files are named from 1000 on, so that they sort in the order taken; a window not readable at a moment is skipped. The
captures end after two minutes if the stop file never comes.
"""
import os
import runpy
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
frames = runpy.run_path(os.path.join(here, "presentation_check.py"))
shoot, WIDTH = frames["shoot"], frames["WIDTH"]


def main():
    window, folder, stop, rows, keep = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    distinct, last = sys.argv[6:] == ["distinct"], None
    os.makedirs(folder, exist_ok=True)
    k, end = 1000, time.time() + 120  # a walk that never stops its captures still ends them
    while not os.path.exists(stop) and time.time() < end:
        rgb = shoot(window)
        rgb = rgb and rgb[:WIDTH * rows * 3]
        if rgb and not (distinct and rgb == last):
            last = rgb
            with open(os.path.join(folder, "%d.rgb" % k), "wb") as f:
                f.write(rgb)
            try:
                os.remove(os.path.join(folder, "%d.rgb" % (k - keep)))
            except OSError:
                pass
            k += 1
        time.sleep(0.02 if distinct else 0.04)


if __name__ == "__main__":
    main()
