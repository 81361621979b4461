"""Waits until a window's frames have settled and keeps one (settled_shot in sample-compare.sh):
two captures GAP seconds apart (default 0.4) equal, the second not of one colour only (the black
window before the first picture), and a third 1.6 s later equal to it still (on a busy machine a
fade can stand still for a moment); with crops ("WxH+X+Y") only those parts must be equal. After
60 tries the last capture is kept all the same.

  settled_shot.py WINDOW FILE [GAP [CROP...]]
  settled_shot.py --now WINDOW FILE    keeps the window's frame as it is

A FILE named *.rgb gets the raw RGB bytes (read by the scripts without an image converter; beside
it FILE.png too with VD_KEEP_E2E set), any other name a PNG.

The window is read from the X server by this process: a dump program and an image converter for
each capture took a second and more each on a loaded machine, several times a try.
"""
import os
import runpy
import struct
import sys
import time
import zlib

here = os.path.dirname(os.path.abspath(__file__))
frames = runpy.run_path(os.path.join(here, "presentation_check.py"))
grab = frames["grab"]


def parts(shot, crops):
    """The bytes of each crop of a capture (the whole capture without crops)."""
    w, h, rgb = shot
    if not crops:
        return [rgb]
    out = []
    for crop in crops:
        size, x, y = crop.split("+")
        cw, ch = (int(v) for v in size.split("x"))
        x, y = int(x), int(y)
        # As the image converter crops: to the part inside the capture.
        l, r, t, b = max(x, 0), min(x + cw, w), max(y, 0), min(y + ch, h)
        out.append(b"".join(rgb[(row * w + l) * 3:(row * w + r) * 3] for row in range(t, b)))
    return out


def same(a, b, crops):
    return a is not None and b is not None and a[:2] == b[:2] and parts(a, crops) == parts(b, crops)


def png(path, shot):
    w, h, rgb = shot
    raw = b"".join(b"\0" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def settle(window, gap, crops):
    b = None
    for _ in range(60):
        a = grab(window)
        time.sleep(gap)
        b = grab(window) or b
        if b is None or b[2] == b[2][:3] * (len(b[2]) // 3) or not same(a, b, crops):
            continue
        time.sleep(1.6)
        if same(grab(window), b, crops):
            break
    return b


def main():
    if sys.argv[1] == "--now":
        window, path = sys.argv[2], sys.argv[3]
        shot = grab(window)
    else:
        window, path = sys.argv[1], sys.argv[2]
        gap = float(sys.argv[3]) if len(sys.argv) > 3 else 0.4
        shot = settle(window, gap, sys.argv[4:])
    if not path.endswith(".rgb"):
        if shot is not None:
            png(path, shot)
        return
    with open(path, "wb") as f:
        f.write(shot[2] if shot else b"")
    if shot and os.environ.get("VD_KEEP_E2E"):
        png(path + ".png", shot)


if __name__ == "__main__":
    main()
