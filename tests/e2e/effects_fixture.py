"""Turns a copy of the sample game into a still stage for the renderer comparison of the screen
effects (effects.sh): the field becomes a map without moving parts (grass under an open band where
the sky panorama shows), the house a plain room, and one common event steps through the effects.

Each step sets an effect up, writes its number into Notes/step.txt and waits for a key, so that
the check can take the frame while nothing moves. A step that runs a timed effect (a flash, a
transition) does it after the key and waits for its end before it writes the next number: the
check captures the window all the while and judges each capture by the effect's progress.
The steps are listed in steps.txt beside the data folder, one a line: number, kind (held: a still
frame; placed: a still frame of stretched and turned pictures; choice: a still frame but for the
blinking cursor; flash, fade, halves: a still frame, then
after the key a timed effect of that kind), and the name of what the frame shows, or of the timed
effect.
The transition graphic (SystemFile/Wipe.png) becomes two halves: the left half black, the right
white, so that half way through the left has turned and the right not yet.
"""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
sample = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "..", "..", "tools", "make-sample-game.py")))

STARTED, STEP = sample.normal(40), sample.normal(41)
# The choices are blank (ideographic spaces): each renderer draws glyphs from its own cache, and
# the comparison is of the window and its cursor.
BLANK = "\u3000"
PANORAMA, FOG, FOG_BLEND, FOG_OPACITY = 9000066, 9000061, 9000064, 9000065
TIMED_FRAMES = 90

STEPS = []  # [number, kind, name]


def step(kind, name):
    """The number of a new step, written into the file, then the key wait (a choice waits itself)."""
    number = len(STEPS) + 1
    STEPS.append([number, kind, name])
    c = [sample.var(STEP, number), ([sample.STRING_OPERATION, STEP, 6 << 8, 0], ["Notes/step.txt"], 0)]
    if kind != "choice":
        c.append(([sample.KEY_INPUT, sample.normal(42), 0x80 | 1 << 8], (), 0))
    return c


def timed(kind, name):
    """The step before runs a timed effect after its key: its frame is where the effect starts."""
    STEPS[-1][1:] = [kind, name]


def system(n, value):
    return sample.var(9000000 + n, value, flags=sample.LITERAL_1)


def tone(red, green, blue, flash=False, frames=0):
    return ([151, red | green << 8 | blue << 16 | (1 << 24 if flash else 0), frames], (), 0)


def picture(number, x, y, blend=0, zoom=100, angle=0, opacity=255, name="Picture/Effects.png", source=0,
            size=(1, 1), colour=0x646464):
    flags = source << 4 | blend << 8 | 1 << 12  # placed by its centre
    ints = [sample.PICTURE, flags, number, 0, size[0], size[1], 1, opacity, x, y, zoom, angle, 0, colour, 0]
    return (ints, [name], 0)


def four_corners(number, corners, opacity=255, name="Picture/Effects.png"):
    """A picture shown in the four-corner form: corners top left, top right, bottom left, bottom right."""
    ints = [sample.PICTURE, 1 << 26, number, 0, 1, 1, 0, opacity] + [0] * 18
    ints[8], ints[9] = corners[0]
    for k, (x, y) in enumerate(corners[1:]):
        ints[20 + 2 * k], ints[21 + 2 * k] = x, y
    ints[10], ints[13] = 100, 0x646464  # zoom, colour
    return (ints, [name], 0)


def erase(first, last):
    return ([sample.PICTURE, 2 | 1 << 24, first, 0, 0, 0, last], (), 0)


def wait(frames):
    return ([sample.WAIT, frames], (), 0)


def transition(graphic, frames=TIMED_FRAMES):
    """The transition settings: a graphic of System DB type 11, or -1 for a plain fade."""
    return ([160, graphic, frames], (), 0)


def choice():
    c = [([sample.CHOICE, 2], [BLANK * 4, BLANK * 2], 0)]
    return c + [([sample.CASE, 2], (), 0), ([sample.CASE, 3], (), 0), ([sample.BRANCH_END], (), 0)]


def steps():
    c = [sample.var(STARTED, 1), sample.var(PANORAMA, 0)]
    c += step("held", "the map with its panorama")
    for blend, name in enumerate(("alpha", "add", "subtract", "multiply")):
        c += [sample.var(FOG_BLEND, blend), sample.var(FOG_OPACITY, 150), sample.var(FOG, 1)]
        c += step("held", "the fog in %s blend" % name)
    c += [sample.var(FOG, -1)]
    c += [tone(60, 120, 170)] + step("held", "the screen colour tone")
    c += [tone(100, 100, 100)]
    for k, blend in enumerate(range(5)):
        c += [picture(11 + k, 80 + 120 * k, 150, blend=blend, opacity=200)]
    c += step("held", "the pictures in the five blend modes")
    c += [erase(11, 15)]
    for k, (opacity, colour) in enumerate(((255, 0x646464), (160, 0x646464), (255, 0x503C5A))):
        c += [picture(16 + k, 320, 100 + 80 * k, opacity=opacity, name="Picture/Ramp.png", colour=colour)]
    c += step("held", "the pictures with soft alpha")
    c += [erase(16, 18)]
    c += [picture(20, 320, 240, name="<SQUARE>", source=3, size=(560, 300), colour=0)]
    for k, (zoom, angle) in enumerate(((250, 0), (50, 0), (100, 30), (150, 135))):
        c += [picture(21 + k, 120 + 130 * k, 240, zoom=zoom, angle=angle)]
    c += step("placed", "the zoomed and rotated pictures")
    c += [erase(21, 24)]
    c += [four_corners(25, [(60, 120), (250, 110), (20, 380), (290, 360)]),
          four_corners(26, [(360, 150), (600, 100), (400, 330), (560, 390)], opacity=160)]
    c += step("placed", "the pictures on four corners")
    c += [erase(20, 26)]
    for blend, name in ((1, "adding"), (2, "subtracting")):
        c += [system(22, blend)] + step("choice", "the choice window's frame with its %s cursor" % name) + choice()
    c += step("held", "before the flash")
    timed("flash", "the screen flash")
    c += [tone(100, 50, 0, flash=True, frames=TIMED_FRAMES), wait(TIMED_FRAMES + 20)]
    c += step("held", "after the flash")
    # The transitions start from the screen as it was (captured) and turn to the screen with the
    # pictures shown or taken away.
    for graphic, name, change in ((-1, "the transition command as a plain fade",
                                   [picture(30, 320, 240, zoom=400)]),
                                  (0, "the transition command through its graphic", [erase(30, 30)])):
        c += [transition(graphic), ([161], (), 0)] + change + [([162], (), 0), wait(TIMED_FRAMES + 30)]
        timed("fade" if graphic < 0 else "halves", name)
        c += step("held", "after " + name)
    c += [transition(-1), ([sample.TRANSFER, -1, 5, 7, 1, sample.TRANSFER_WITH_TRANSITION], (), 0),
          wait(TIMED_FRAMES + 30)]
    timed("fade", "the plain-fade transfer transition")
    c += step("held", "the house after the transfer")
    return c


def effects_picture(x, y):
    """Colours across, opacity down: every blend mode meets every alpha."""
    return ((x * 5) & 255, 255 - (y * 4 & 255), (x * 3 + y * 2) & 255, 80 + y * 2)


def ramp_picture(x, y):
    """Every alpha across, faint ones included; colours that spread over every value."""
    return ((x * 7 + y * 131) & 255, (x * 89 + y * 3) & 255 | 1, 255 - ((x * 19 + y * 43) & 255), x)


def choice_frame(x, y):
    """The sample's frame with a faint band under its top edge: the frame is drawn without a blend
    mode, so its alphas 1 to 16 are mixed in as software mixes them."""
    if x < 2 or y < 2 or x > 61 or y > 61:
        return (200, 200, 220, 255)
    return (250, 240, 200, 1 + x % 16) if y < 8 else (10, 10, 40, 180)


def halves(x, y):
    v = 0 if x < sample.WIDTH // 2 else 255
    return (v, v, v)


def grass(x, y):
    return sample.NO_CHIP if y < 3 else (sample.WALL if (x + y) % 7 == 0 else 0)


def floor(x, y):
    return sample.DARK if x in (0, 19) or y in (0, 14) else 0


def common_events(plain):
    out = sample.Out().byte(0x90).int(1)
    sample.common_event(out, "Effects", 0x21, steps(), "steps through the screen effects", variable=STARTED,
                        value=0)
    out.byte(0x90)
    return sample.wrap(out.data, plain, kind=b"C")


def main():
    folder = os.path.abspath(sys.argv[1])
    sample.write(folder, "BasicData/CommonEvent.dat", common_events(False))
    sample.write(folder, "MapData/Field.mps", sample.map_file("Field", 0, 20, 15, [], False, grass))
    sample.write(folder, "MapData/House.mps", sample.map_file("House", 1, 20, 15, [], False, floor))
    sample.write(folder, "Picture/Effects.png", sample.png(96, 64, effects_picture, alpha=True))
    sample.write(folder, "Picture/Ramp.png", sample.png(256, 24, ramp_picture, alpha=True))
    sample.write(folder, "SystemFile/ChoiceFrame.png", sample.png(64, 64, choice_frame, alpha=True))
    sample.write(folder, "SystemFile/Wipe.png", sample.png(sample.WIDTH, sample.HEIGHT, halves))
    with open(os.path.join(folder, "..", "steps.txt"), "w") as f:
        for number, kind, name in STEPS:
            f.write("%d %s %s\n" % (number, kind, name))


if __name__ == "__main__":
    main()
