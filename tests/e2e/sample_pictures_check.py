"""The comparisons of the painting's pictures and the television's movie (sample_pictures.sh), all
read in one process from the settled frames (raw RGB, 640 x 480: settled_shot.py).

  sample_pictures_check.py FOLDER

reads FOLDER/pictures-software.rgb, -d3d11.rgb and -d3d9.rgb and prints one line a measurement:
  movie RENDERER CHECKED DIFFERING SIZE   the movie against the software frame's Y, U, V (below)
  exact RENDERER N   hue, invert and level pictures: pixels off by more than 1 in a channel
  blur RENDERER N    the blurred picture: pixels off by more than 2
  lines RENDERER N   the line pictures: pixels off by more than 1
  pattern COLOURS    the distinct colours of software's movie
  white N            how many of the three line points of software's frame are white
A frame of the wrong size gives -1 for its counts.
"""
import os
import sys

WIDTH, HEIGHT = 640, 480
MOVIE = (240, 80, 160, 120)  # left, top, width, height
# Left, top, right, bottom.
EXACT = [(168, 240, 232, 288), (328, 240, 392, 288), (408, 240, 472, 288)]
BLUR = [(248, 240, 312, 288)]
LINES = [(16, 320, 144, 416)]
LINE_POINTS = [(80, 330), (24, 370), (40, 340)]  # across, down, the first slanted line


def read(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    return data if len(data) == WIDTH * HEIGHT * 3 else None


def crop(frame, left, top, width, height):
    return b"".join(frame[((top + y) * WIDTH + left) * 3:((top + y) * WIDTH + left + width) * 3] for y in range(height))


def differing(a, b, rects, tolerance):
    """Pixels inside the rectangles that differ by more than the tolerance in a channel."""
    if a is None or b is None:
        return -1
    count = 0
    for left, top, right, bottom in rects:
        for y in range(top, bottom):
            for x in range(left, right):
                i = (y * WIDTH + x) * 3
                if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > tolerance:
                    count += 1
    return count


def movie(soft, hard):
    """Software mode shows the decoder's own frame, converted in video range (Y 16-235); a Direct3D
    back end converts the frame's planes in full range. Each software pixel that no clamp touched
    gives back Y, U, V (the video range matrix inverted) and with them the full-range pixel."""
    if soft is None or hard is None:
        return 0, 1, 0
    soft, hard = crop(soft, *MOVIE), crop(hard, *MOVIE)
    kr, kgu, kgv, kb, ky = 26148 / 16384, 6406 / 16384, 13320 / 16384, 33062 / 16384, 19070 / 16384
    fr, fgu, fgv, fb = 45940 / 32768, 11272 / 32768, 23396 / 32768, 58064 / 32768
    checked = off = 0
    for i in range(0, min(len(soft), len(hard)) - 2, 3):
        s = soft[i:i + 3]
        if min(s) < 1 or max(s) > 254:
            continue
        r, g, b = (c + 0.5 for c in s)
        # r = a + kr v, g = a - kgu u - kgv v, b = a + kb u, with a = ky (Y - 16), u = U - 128, v = V - 128.
        a = (g + kgu * b / kb + kgv * r / kr) / (1 + kgu / kb + kgv / kr)
        u, v, y = (b - a) / kb, (r - a) / kr, a / ky + 16
        want = (y + fr * v, y - fgu * u - fgv * v, y + fb * u)
        checked += 1
        if any(abs(hard[i + k] - want[k]) > 1.5 for k in range(3)):
            off += 1
    return checked, off, len(hard)


def main():
    folder = sys.argv[1]
    soft = read(os.path.join(folder, "pictures-software.rgb"))
    for renderer in ("d3d11", "d3d9"):
        hard = read(os.path.join(folder, "pictures-%s.rgb" % renderer))
        print("movie", renderer, *movie(soft, hard))
        print("exact", renderer, differing(soft, hard, EXACT, 1))
        print("blur", renderer, differing(soft, hard, BLUR, 2))
        print("lines", renderer, differing(soft, hard, LINES, 1))
    if soft is None:
        print("pattern 0")
        print("white 0")
        return
    m = crop(soft, *MOVIE)
    print("pattern", len(set(m[i:i + 3] for i in range(0, len(m), 3))))
    white = sum(soft[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3] == b"\xff\xff\xff" for x, y in LINE_POINTS)
    print("white", white)


if __name__ == "__main__":
    main()
