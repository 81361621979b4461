"""Writes the sample game with its own common events for the input checks: at the start a text
box takes the hero's name, then a key wait runs; a common event named for each expected result is
called until the calls are too deep, so the error log names what was stored."""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
# The sample's writer, loaded as a library of its builders.
sample = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "..", "..", "tools", "make-sample-game.py")))

NAME, KEY = sample.STRING_0 + 1, sample.normal(50)
WAIT = 180


def common_events(plain):
    out = sample.Out().byte(0x90).int(3)
    # The name is checked before the key wait starts, and a second passes before it does, so that
    # the script can hold a key down from before the wait.
    checks = [([sample.STRING_OPERATION, NAME, 3, 8], [""], 0),
              ([sample.TEXT_CONDITION, 1, NAME], ["abc"], 0), ([sample.CASE, 1], (), 0),
              sample.call(1, indent=1), ([sample.BRANCH_END], (), 0),
              ([WAIT, 60], (), 0),
              ([sample.KEY_INPUT, KEY, 0x80 | 1 << 8], (), 0),
              ([sample.CONDITION, 1, KEY, 144, 2], (), 0), ([sample.CASE, 1], (), 0),
              sample.call(2, indent=1), ([sample.BRANCH_END], (), 0),
              sample.var(sample.DONE, 1)]
    sample.common_event(out, "Input check", 0x21, checks, variable=sample.DONE, value=0)
    sample.common_event(out, "Input: the name is abc", 0x20, [([sample.CALL, 600000, 0], (), 0)])
    sample.common_event(out, "Input: the key is 144", 0x20, [([sample.CALL, 600000, 0], (), 0)])
    out.byte(0x90)
    return sample.wrap(out.data, plain, kind=b"C")


def main():
    folder = os.path.abspath(sys.argv[1])
    sys.argv = [sys.argv[0], "--out", folder]
    sample.main()
    sample.write(folder, "BasicData/CommonEvent.dat", common_events(False))


if __name__ == "__main__":
    main()
