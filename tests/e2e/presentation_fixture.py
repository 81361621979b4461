"""Writes the sample game with its own common events for the presentation checks. Every step shows a
message (or a choice) and waits for a key, so that the check can take the frame:

  1. the message font thin (system variable 125 = 1), icon 1 the sample's red disc;
  2. saved; the font made bold (125 = 10), a green mark after the text;
  3. the save loaded (the check has put a blue icon 1 in place meanwhile): a yellow mark when system
     variable 24 reads 1, a red one when it does not;
  4. and 5. no shadow, then a shadow distance of 4 (system variable 21);
  6. a ruby in the message font's size (system variable 23), over a base of the same glyph, with
     the shadow off again;
  7. and 8. the choice cursor drawn adding, then subtracting (system variable 22), the second
     choice one line taller;
  9. two string pictures shown with typing speeds 0 and 1,000,000 (system variable 11).

A grey square (picture 1) lies under everything, so that the frames do not depend on the map.
"""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
# The sample's writer, loaded as a library of its builders.
sample = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "..", "..", "tools", "make-sample-game.py")))

STARTED, LOADED = sample.normal(40), sample.normal(42)
BLOCK = "\u25a0"  # a filled square: its glyph has straight edges to measure
TEXT = BLOCK * 4


def system(n, value):
    return sample.var(9000000 + n, value, flags=sample.LITERAL_1)


def message(text, indent=0):
    return ([sample.MESSAGE], [text], indent)


def grey_square():
    """A shape picture the size of the screen in colour (50, 50, 50): brightness 128."""
    flags = 3 << 4
    ints = [sample.PICTURE, flags, 1, 0, 640, 480, 1, 255, 0, 0, 100, 0, 0, 0x323232, 0]
    return (ints, ["<SQUARE>"], 0)


def choice(count):
    c = [([sample.CHOICE, count], ["AAAA", "BBBB", "CCCC"][:count], 0)]
    c += [([sample.CASE, k + 2], (), 0) for k in range(count)] + [([sample.BRANCH_END], (), 0)]
    return c


def first_run():
    return [sample.var(STARTED, 1), grey_square(), system(125, 1),
            message("\\i[1]" + TEXT),
            sample.var(LOADED, 1), ([220, 0, 1], (), 0), sample.var(LOADED, 2),
            system(125, 10),
            message("\\i[1]" + TEXT + "\\c[4]" + BLOCK),
            ([220, 1, 1], (), 0)]


def after_load():
    c = [sample.var(LOADED, 3),
         ([sample.CONDITION, 1, 9000024, 1, 2], (), 0),
         ([sample.CASE, 1], (), 0), message("\\i[1]" + TEXT + "\\c[2]" + BLOCK, 1),
         ([sample.SECOND_CASE, 0], (), 0), message("\\i[1]" + TEXT + "\\c[1]" + BLOCK, 1),
         ([sample.BRANCH_END], (), 0)]
    c += [system(21, 0), message(BLOCK * 2), system(21, 4), message(BLOCK * 2)]
    # The message font's size 22 snaps to 21; a ruby size is taken as it is.
    c += [system(21, 0), system(23, 21), message("\\r[%s,%s]" % (BLOCK, BLOCK))]
    # The second choice has a third line, so that its window is taller than the first's.
    c += [system(22, 1)] + choice(2) + [system(22, 2)] + choice(3)
    c += [system(11, 0), sample.show_picture(2, 2, TEXT, 100, 60),
          system(11, 1000000), sample.show_picture(3, 2, TEXT, 100, 150),
          message("\\c[4]" + BLOCK)]
    return c


def common_events(plain):
    out = sample.Out().byte(0x90).int(2)
    sample.common_event(out, "Presentation", 0x21, first_run(), "runs once at the start", variable=STARTED, value=0)
    sample.common_event(out, "After the load", 0x21, after_load(), "runs once the load is done", variable=LOADED,
                        value=1)
    out.byte(0x90)
    return sample.wrap(out.data, plain, kind=b"C")


def blue_icon(x, y):
    return (40, 80, 255, 255) if 2 <= x < 22 and 2 <= y < 22 else (0, 0, 0, 0)


def main():
    folder = os.path.abspath(sys.argv[1])
    sys.argv = [sys.argv[0], "--out", folder, "--no-opening"]
    sample.main()
    sample.write(folder, "BasicData/CommonEvent.dat", common_events(False))
    # Put in place of icon 1 between the save and the load.
    sample.write(folder, "../blue-icon.png", sample.png(24, 24, blue_icon, alpha=True))


if __name__ == "__main__":
    main()
