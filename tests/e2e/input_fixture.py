"""Gives a copy of the sample game its own common events for the input checks: at the start a text
box takes the hero's name, which the game writes to Notes/name.txt. Then it waits until the x key
is held, writes Notes/waiting.txt and starts a key wait, so that x is down from before the wait's
first look; the key the wait stores goes to Notes/key.txt."""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
# The sample's writer, loaded as a library of its builders.
sample = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "..", "..", "tools", "make-sample-game.py")))

NAME, REPORT, KEY, HELD = sample.STRING_0 + 1, sample.STRING_0 + 2, sample.normal(50), sample.normal(51)
X_KEY = 145  # the keyboard code of x
KEYBOARD, ASKED_KEY, WAITING = 1 << 8, 0x1000, 0x80
TYPED, OUTPUT = 3, 6 << 8
LOOP, BREAK, LOOP_END, WAIT = 170, 171, 498, 180
NAME_FILE, WAITING_FILE, KEY_FILE = "Notes/name.txt", "Notes/waiting.txt", "Notes/key.txt"


def write(text, file_name):
    """The text, escape codes expanded, written into the file."""
    return [([sample.STRING_OPERATION, REPORT, 0, 0], [text], 0),
            ([sample.STRING_OPERATION, REPORT, OUTPUT, 0], [file_name], 0)]


def common_events(plain):
    out = sample.Out().byte(0x90).int(1)
    checks = [([sample.STRING_OPERATION, NAME, TYPED, 8], [""], 0),
              ([sample.STRING_OPERATION, NAME, OUTPUT, 0], [NAME_FILE], 0),
              ([LOOP], (), 0),
              ([sample.KEY_INPUT, HELD, KEYBOARD | ASKED_KEY, X_KEY], (), 1),
              ([sample.CONDITION, 1, HELD, X_KEY, 2], (), 1), ([sample.CASE, 1], (), 1), ([BREAK], (), 2),
              ([sample.BRANCH_END], (), 1),
              ([WAIT, 1], (), 1),
              ([LOOP_END], (), 0)]
    checks += write("x is held", WAITING_FILE)
    checks += [([sample.KEY_INPUT, KEY, WAITING | KEYBOARD], (), 0)]
    checks += write("\\v[%d]" % (KEY - sample.normal(0)), KEY_FILE)
    checks += [sample.var(sample.DONE, 1)]
    sample.common_event(out, "Input check", 0x21, checks, variable=sample.DONE, value=0)
    out.byte(0x90)
    return sample.wrap(out.data, plain, kind=b"C")


def main():
    """Over a copy of the sample's data folder: only the common events differ."""
    sample.write(os.path.abspath(sys.argv[1]), "BasicData/CommonEvent.dat", common_events(False))


if __name__ == "__main__":
    main()
