"""One look at the door walk's edge strips (door-walk.sh): the window captured twice 0.3 s apart by
this process, where a dump program, an image converter and a crop for each capture and a compare
took several seconds a look on a loaded machine.

  door_frames.py still WINDOW left|right STRIP_PNG
      exits 0 when the 32-pixel column strip at that edge, above the message window (190 rows),
      is the same in both captures; the second capture's strip is kept as STRIP_PNG either way.
"""
import os
import runpy
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
settled = runpy.run_path(os.path.join(here, "settled_shot.py"))
grab, png = settled["grab"], settled["png"]
STRIP, ROWS = 32, 190


def strip(shot, side):
    """The strip as a capture of its own, or None where the capture is not a whole window."""
    if shot is None:
        return None
    w, h, rgb = shot
    if w < STRIP or h < ROWS:
        return None
    left = 0 if side == "left" else w - STRIP
    return STRIP, ROWS, b"".join(rgb[(y * w + left) * 3:(y * w + left + STRIP) * 3] for y in range(ROWS))


def main():
    _, window, side, path = sys.argv[1:5]
    a = strip(grab(window), side)
    time.sleep(0.3)
    b = strip(grab(window), side)
    if b is not None:
        png(path, b)
    return 0 if a is not None and a == b else 1


if __name__ == "__main__":
    sys.exit(main())
