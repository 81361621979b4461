"""Writes over a copy of the sample game's data for the error-window check: one common event that
starts by itself (outside test play) shows nine message boxes through debug comments, one after
another; the even ones hold an escape that the expansion reports in the game's error window before
the box shows. After the last box the event writes Notes/done.txt and quits.

  error_windows_fixture.py FOLDER brackets|ranges"""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
sample = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "..", "..", "tools", "make-sample-game.py")))

DEBUG_COMMENT, QUIT, OUTPUT = 106, 175, 6 << 8
# The texts of the boxes: a missing "]" in one game, values out of range in the other.
BOXES = {"brackets": ["first", "m=\\v[1 and 7", "third", "q=\\s[2", "fifth", "m=\\v[1 and 7", "seventh", "q=\\s[2", "ninth"],
         "ranges": ["first", "\\c[12000]", "third", "o\\font[7]", "fifth", "\\c[12000]", "seventh", "o\\font[7]",
                    "ninth"]}


def common_events(kind):
    out = sample.Out().byte(0x90).int(1)
    commands = [([DEBUG_COMMENT], ["MessageBox:" + text], 0) for text in BOXES[kind]]
    commands += [([sample.STRING_OPERATION, sample.STRING_0, OUTPUT, 0], ["Notes/done.txt"], 0), ([QUIT], (), 0)]
    sample.common_event(out, "Error windows", 0x21, commands, variable=sample.DONE, value=0)
    out.byte(0x90)
    return sample.wrap(out.data, False, kind=b"C")


def main():
    folder, kind = os.path.abspath(sys.argv[1]), sys.argv[2]
    sample.write(folder, "BasicData/CommonEvent.dat", common_events(kind))


if __name__ == "__main__":
    main()
