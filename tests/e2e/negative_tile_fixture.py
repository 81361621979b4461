"""Writes a small game for the negative-tile check: the sample game without its opening, whose
first map holds the tile code -7 in the lowest layer of cell (3, 3), in view at the start.

  negative_tile_fixture.py FOLDER"""
import os
import runpy
import sys
import types

here = os.path.dirname(os.path.abspath(__file__))
sample = types.SimpleNamespace(**runpy.run_path(os.path.join(here, "..", "..", "tools", "make-sample-game.py")))

BAD_CELL = (3, 3)
BAD_CODE = -7


def main():
    folder = os.path.abspath(sys.argv[1])
    sys.argv = [sys.argv[0], "--out", folder, "--no-opening"]
    sample.main()
    name, path = sample.MAPS[0]
    ground = lambda x, y: BAD_CODE if (x, y) == BAD_CELL else 0
    sample.write(folder, path, sample.map_file(name, 0, 20, 15, [], False, ground))


if __name__ == "__main__":
    main()
