"""Plays the presentation checks' steps (presentation.sh) and reads their frames. The frames are
read from the X server by this process, without a dump program or an image converter, and kept as
raw RGB files; one process runs every step, so that the steps cost no program starts.

  presentation_check.py RUN WINDOW FOLDER   for each step in order: takes the window's frame until
                                            it shows the step (for up to 90 s), keeps it as
                                            FOLDER/STEP.rgb, prints "ok STEP", and answers the
                                            step with Enter; stops at the first step that never
                                            shows ("missed STEP")
  presentation_check.py MEASURE FOLDER      every measurement of the kept frames, on one line:
      the white pixels of the message band in first, bold and loaded; the red icon's pixels in
      bold; the blue icon's and the red icon's and the red text's in loaded; the dark ones in
      plain; the shadow's offset "dx,dy" in shadow; the ruby's "gap,height,left,right" in ruby;
      the mean of the choice's first line in choice and in taller-choice; the white pixels of
      the slow and of the fast string picture in strings
"""
import ctypes
import ctypes.util
import os
import shutil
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
    # Exact colours are found by a byte search, much faster than a test of every pixel.
    "red-icon": (220, 60, 60),
    "blue-icon": (40, 80, 255),
    "green": lambda r, g, b: abs(r - 140) <= 30 and g >= 225 and abs(b - 140) <= 30,
    "yellow": lambda r, g, b: r >= 225 and abs(g - 220) <= 30 and b <= 110,
    "red-text": lambda r, g, b: r >= 225 and abs(g - 120) <= 30 and abs(b - 120) <= 30,
    "frame": (200, 200, 220),
}


class Frame:
    """A frame's RGB bytes; called with x and y it gives that pixel's (r, g, b)."""

    def __init__(self, data, name):
        if len(data) != WIDTH * HEIGHT * 3:
            sys.exit("%s: %d bytes read" % (name, len(data)))
        self.data = data

    def __call__(self, x, y):
        i = (y * WIDTH + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]


def rgb_of(pixels, order, masks):
    """The RGB bytes of a frame's 32-bit pixels, stored in the byte order given ("<" or ">") with
    the given red, green and blue masks, or None for masks that are not one byte each."""
    shifts = [mask.bit_length() - 8 for mask in masks]
    if sorted(shifts) != [0, 8, 16]:
        return None
    rgb = bytearray(len(pixels) // 4 * 3)
    # Each channel is one byte of the 32-bit pixel: its place in the stored bytes follows the order.
    for channel, shift in enumerate(shifts):
        place = shift // 8 if order == "<" else 3 - shift // 8
        rgb[channel::3] = pixels[place::4]
    return bytes(rgb)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_x = {}


def _display():
    """The X library and this process's connection to the display, opened at the first capture.
    A window gone or not shown is an X error, which would end the process: it is ignored, and
    the capture is then None."""
    if not _x:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        uint = ctypes.POINTER(ctypes.c_uint)
        lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                     uint, uint, uint, uint]
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        lib.XSetErrorHandler(handler)
        display = lib.XOpenDisplay(None)
        if not display:
            sys.exit("cannot open the display")
        _x.update(lib=lib, display=display, handler=handler)
    return _x["lib"], _x["display"]


def grab(window):
    """(width, height, RGB bytes) of the window as it shows, of any size, or None. The pixels are
    read from the X server by this process: a dump program started for each of a comparison's
    thousands of captures cost about 80 ms of processor time each on a loaded machine."""
    lib, display = _display()
    root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = (ctypes.c_uint() for _ in range(4))
    if not lib.XGetGeometry(display, int(window), ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                            ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                            ctypes.byref(depth)):
        return None
    w, h = width.value, height.value
    image = lib.XGetImage(display, int(window), 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
    if not image:
        return None
    try:
        i = image.contents
        if (i.width, i.height, i.bits_per_pixel, i.bytes_per_line) != (w, h, 32, w * 4):
            return None
        pixels = ctypes.string_at(i.data, w * h * 4)
        order = "<" if i.byte_order == 0 else ">"
        masks = (i.red_mask, i.green_mask, i.blue_mask)
    finally:
        lib.XDestroyImage(image)
    rgb = rgb_of(pixels, order, masks)
    return None if rgb is None else (w, h, rgb)


def shoot(window):
    """The window's frame as RGB bytes, or None: only a window of the screen's size, as the dump of
    a whole window was checked."""
    shot = grab(window)
    return shot[2] if shot is not None and shot[:2] == (WIDTH, HEIGHT) else None


def kept(folder, step):
    with open(os.path.join(folder, step + ".rgb"), "rb") as f:
        return Frame(f.read(), step)


def points(at, kind, left=0, top=BAND[0], width=WIDTH, height=BAND[1] - BAND[0]):
    test, data, found = KINDS[kind], at.data, []
    for y in range(top, top + height):
        start = (y * WIDTH + left) * 3
        end = start + width * 3
        if isinstance(test, tuple):
            pattern = bytes(test)
            i = data.find(pattern, start, end)
            while i != -1:
                if (i - start) % 3 == 0:
                    found.append((left + (i - start) // 3, y))
                    i = data.find(pattern, i + 3, end)
                else:
                    i = data.find(pattern, i + 1, end)
        else:
            found += [(left + (i - start) // 3, y) for i in range(start, end, 3) if test(data[i], data[i + 1], data[i + 2])]
    return found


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
    and window_height(at) > window_height(kept(folder, "choice")),
    "strings": lambda at, folder: typed(at) and count(at, "green") > 20 and count(at, "white", 90, 140, 200, 50) > 50,
}


ORDER = ["first", "bold", "loaded", "plain", "shadow", "ruby", "choice", "taller-choice", "strings"]


def wait(window, folder, step):
    end = time.monotonic() + 90
    while time.monotonic() < end:
        data = shoot(window)
        if data is not None and STEPS[step](Frame(data, step), folder):
            with open(os.path.join(folder, step + ".rgb"), "wb") as f:
                f.write(data)
            if os.environ.get("VD_KEEP_E2E"):
                subprocess.run(["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-",
                                os.path.join(folder, step + ".png")], input=data)
            return True
        time.sleep(0.2)
    return False


def press_enter(window):
    """Held long enough for the game, which reads the keyboard once a frame, to see it."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "keydown", "Return"], capture_output=True)
    time.sleep(0.2)
    subprocess.run(["xdotool", "keyup", "Return"], capture_output=True)


def run(window, folder):
    for step in ORDER:
        if not wait(window, folder, step):
            print("missed", step, flush=True)
            return
        print("ok", step, flush=True)
        if step == "first":
            # Icon 1 is replaced on disk: only a set-up after the load reads it.
            shutil.copy(os.path.join(folder, "blue-icon.png"), os.path.join(folder, "Data", "BasicData", "icon001.png"))
        if step != ORDER[-1]:
            press_enter(window)


def measure(folder):
    """A step whose frame was never kept gives "none" for each of its measurements."""
    def of(step, *reads):
        if not os.path.exists(os.path.join(folder, step + ".rgb")):
            return ["none"] * len(reads)
        at = kept(folder, step)
        return [str(read(at)) for read in reads]

    values = of("first", lambda at: count(at, "white"))
    values += of("bold", lambda at: count(at, "white"), lambda at: count(at, "red-icon"))
    values += of("loaded", lambda at: count(at, "white"), lambda at: count(at, "blue-icon"),
                 lambda at: count(at, "red-icon"), lambda at: count(at, "red-text"))
    values += of("plain", lambda at: count(at, "dark"))
    values += of("shadow", lambda at: shadow(at).replace(" ", ","))
    values += of("ruby", lambda at: ruby(at).replace(" ", ","))
    values += of("choice", lambda at: window(at).split()[0])
    values += of("taller-choice", lambda at: window(at).split()[0])
    values += of("strings", lambda at: count(at, "white", 90, 50, 200, 50), lambda at: count(at, "white", 90, 140, 200, 50))
    # The order above is first, bold, loaded ...; the script reads thin, bold, loaded, then the icons.
    thin, bold, red_bold, loaded, blue_loaded, red_loaded, red_text = values[:7]
    return " ".join([thin, bold, loaded, red_bold, blue_loaded, red_loaded, red_text] + values[7:])


def main():
    command = sys.argv[1]
    if command == "RUN":
        run(*sys.argv[2:4])
    elif command == "MEASURE":
        print(measure(sys.argv[2]))


if __name__ == "__main__":
    main()
