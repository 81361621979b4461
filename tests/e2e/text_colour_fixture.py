"""Writes the sample game for the text colour check: its System DB text colours stop at colour 2,
so the text box's colours 10 to 12 are missing and read as the fields' defaults (white). A common
event at the start gives the hero a graphic whose file is missing, which the frame reports while it
is drawn, and opens the text box; the typed name is written to Notes/name.txt."""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
# The sample's writer, loaded as a library of its builders.
sample = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "..", "..", "tools", "make-sample-game.py")))

NAME = sample.STRING_0 + 1
GRAPHIC_LIST, TEXT_COLOURS = 8, 12
MOVE_ROUTE, SET_GRAPHIC, PLAYER = 201, 44, -2
OUTPUT, NAME_FILE = 6 << 8, "Notes/name.txt"


def system_database():
    kinds = sample.system_database()
    kinds[GRAPHIC_LIST] = sample.DbType("Graphics").text("File").entry("Missing", texts=["CharaChip/Missing.png"])
    colours = sample.DbType("Text colours").number("Red", 255).number("Green", 255).number("Blue", 255)
    for k, rgb in enumerate(sample.TEXT_COLOURS[:3]):
        colours.entry("Colour %d" % k, list(rgb))
    kinds[TEXT_COLOURS] = colours
    return kinds


def common_events():
    out = sample.Out().byte(0x90).int(1)
    start = [([MOVE_ROUTE, PLAYER], (), 0, ([(SET_GRAPHIC, [0])],)),
             ([sample.STRING_OPERATION, NAME, 3, 8], [""], 0),
             ([sample.STRING_OPERATION, NAME, OUTPUT, 0], [NAME_FILE], 0),
             sample.var(sample.DONE, 1)]
    sample.common_event(out, "Text colour check", 0x21, start, variable=sample.DONE, value=0)
    out.byte(0x90)
    return sample.wrap(out.data, False, kind=b"C")


def main():
    folder = os.path.abspath(sys.argv[1])
    sys.argv = [sys.argv[0], "--out", folder]
    sample.main()
    dat, project = sample.database_files(system_database(), False)
    sample.write(folder, "BasicData/SysDataBase.dat", dat)
    sample.write(folder, "BasicData/SysDataBase.project", project)
    sample.write(folder, "BasicData/CommonEvent.dat", common_events())


if __name__ == "__main__":
    main()
