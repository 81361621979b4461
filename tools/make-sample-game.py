#!/usr/bin/env python3
"""Writes the sample game's data files under sample/Data: a small game called "Sample Quest" of
640 x 480 pixels at 60 frames per second, with UTF-8 texts and scrambled, checksummed bodies.

  BasicData/Game.dat                      basic data
  BasicData/SysDataBase.dat, .project     System DB (map list, start position, variable sets)
  BasicData/DataBase.dat, .project        User DB (heroes, items, enemies)
  BasicData/CDataBase.dat, .project       Variant DB (party, flags)
  BasicData/CommonEvent.dat               three common events
  BasicData/TileSetData.dat               two tile sets
  MapData/Field.mps, MapData/House.mps    two maps with events

Usage: make-sample-game.py [--out FOLDER] [--plain]
"""
import argparse
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(ROOT, "sample", "Data")

TITLE = "Sample Quest"
WIDTH, HEIGHT = 640, 480
FRAME_RATE = 60
TILE_SIZE = 32
LANGUAGE = 5          # English game: code page 1252 texts, English interface
DATA_VERSION = 311    # version word of the game data
REQUIRED_VERSION = 311
SEEDS = (0x3A, 0x91, 0x5C)  # passes 1, 2, 3; stored at bytes 0, 8, 6

# Option bytes 0 to 34.
OPTIONS = [
    TILE_SIZE,  # 0 tile size
    8, 8,       # 1, 2 eight-direction characters and steps
    0,          # 3 play MIDI music (the sample has none)
    FRAME_RATE, # 4 frame rate
    1,          # 5 drawing setting
    0,          # 6 MIDI device
    3,          # 7 animation patterns per direction
    0, 0,       # 8, 9 movement settings
    0, 6, 6,    # 10-12 message layout
    0,          # 13
    0,          # 14 font setting
    4, 4,       # 15, 16
    LANGUAGE,   # 17 language code
    0,          # 18 full-screen scaling
    1,          # 19 keep running while inactive
    1,          # 20 English interface (language codes 0 and 1 only)
    1,          # 21 screen size from numbers 16 and 17
] + [1] * 10 + [1, 1, 0]  # 22-31 test-play switches, 32, 33, 34

# Texts 0 to 12.
TEXTS = [TITLE, "", "", "", "", "", "", "", "", "", "", "", ""]

# 16-bit numbers 0 to 21.
NUMBERS = [0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64,
           DATA_VERSION, WIDTH, HEIGHT, REQUIRED_VERSION, 0, 0, 0]

TABLE_LENGTH = 0   # entries of the two tables the player does not read
CLOSING_BYTE = 0xC3


def classic_rand(seed):
    """The classic C run-time generator: the scramble depends on its exact sequence."""
    state = seed & 0xFFFFFFFF
    while True:
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        yield (state >> 16) & 0x7FFF


def scramble(data, start, seeds):
    """Three XOR passes (every byte, every second, every fifth); the same call undoes itself."""
    for seed, step in zip(seeds, (1, 2, 5)):
        values = classic_rand(seed)
        for i in range(start, len(data), step):
            data[i] ^= next(values) >> 12


def text_field(text):
    raw = text.encode("utf-8") + b"\0"
    return struct.pack("<i", len(raw)) + raw


def build_game_dat(plain=False):
    header = bytearray(10)
    if plain:
        for offset, letter in zip((1, 4, 5, 7, 8), b"ZIRNM"):
            header[offset] = letter
    else:
        header[0], header[8], header[6] = SEEDS
    header[9] = ord("U")

    body = bytearray()
    body += struct.pack("<i", len(OPTIONS)) + bytes(OPTIONS)
    body += struct.pack("<i", len(TEXTS)) + b"".join(text_field(t) for t in TEXTS)
    closing_field = len(header) + len(body)
    body += struct.pack("<iii", 0, TABLE_LENGTH, len(NUMBERS))
    body += struct.pack("<%dh" % len(NUMBERS), *NUMBERS)
    table1 = len(header) + len(body) + 8
    table2 = table1 + 2 * TABLE_LENGTH
    body += struct.pack("<ii", table1, table2)
    body += bytes(4 * TABLE_LENGTH)
    closing = len(header) + len(body)
    body.append(CLOSING_BYTE)

    data = header + body
    struct.pack_into("<i", data, closing_field, closing)
    if not plain:
        scramble(data, len(header), SEEDS)
    return bytes(data)


# ---- The other data files ----
# Each has a 10-byte header (20 for maps): seeds at 0, 3 and 9, the check byte at 2 (the 8-bit sum of
# the plain body), 'U' at 6 (16 for maps) for UTF-8 texts, and the plain-file marker Z I R N + kind
# letter at 1, 4, 5, 7, 8 (10 to 14 for maps) when the body is stored unscrambled.
FILE_SEEDS = (0x6D, 0x2B, 0xC4)


class Out:
    """Little-endian writer of the data-file forms."""

    def __init__(self):
        self.data = bytearray()

    def byte(self, value):
        self.data.append(value & 0xFF)
        return self

    def int(self, value):
        self.data += struct.pack("<i", value)
        return self

    def text(self, text):
        self.data += text_field(text)
        return self


def wrap(body, plain, header_length=10, utf8_at=6, plain_at=(1, 4, 5, 7, 8), kind=b"M"):
    header = bytearray(header_length)
    header[0], header[3], header[9] = FILE_SEEDS
    header[2] = sum(body) & 0xFF
    header[utf8_at] = ord("U")
    if plain:
        for offset, letter in zip(plain_at, b"ZIRN" + kind):
            header[offset] = letter
    data = header + bytearray(body)
    if not plain:
        scramble(data, header_length, FILE_SEEDS)
    return bytes(data)


# Event command codes the sample uses.
MESSAGE, COMMENT, END = 101, 103, 0


def command(out, ints, texts=(), indent=0):
    out.byte(len(ints))
    for value in ints:
        out.int(value)
    out.byte(indent).byte(len(texts))
    for t in texts:
        out.text(t)
    out.byte(0)  # no move route


def command_list(out, commands):
    """The commands and the editor's closing command, after their count."""
    out.int(len(commands) + 1)
    for c in commands:
        command(out, *c)
    command(out, [END])


def move_route(out, commands=()):
    out.byte(3).byte(3).byte(3).byte(0).byte(3).byte(2)  # settings 1, 2, 3, 0, 4, 5
    out.int(len(commands))
    for code, args in commands:
        out.byte(code).byte(len(args))
        for a in args:
            out.int(a)
        out.byte(1).byte(0)


# ---- Databases ----

class DbType:
    def __init__(self, name, memo=""):
        self.name, self.memo = name, memo
        self.fields = []  # (name, code, default)
        self.entries = []  # (data name, numbers, texts)

    def number(self, name, default=0):
        n = sum(1 for _, c, _ in self.fields if 1000 <= c < 2000)
        self.fields.append((name, 1000 + n, default))
        return self

    def text(self, name):
        n = sum(1 for _, c, _ in self.fields if 2000 <= c < 3000)
        self.fields.append((name, 2000 + n, 0))
        return self

    def entry(self, data_name, numbers=(), texts=()):
        self.entries.append((data_name, list(numbers), list(texts)))
        return self


def database_files(types, plain):
    version = 0xC2
    dat = Out().byte(version).int(len(types))
    for t in types:
        dat.int(-2).int(0).int(len(t.fields))
        for _, code, _ in t.fields:
            dat.int(code)
        dat.int(len(t.entries))
        for _, numbers, texts in t.entries:
            for n in numbers:
                dat.int(n)
            for x in texts:
                dat.text(x)
    dat.byte(version)
    project = Out().int(len(types))
    for t in types:
        project.text(t.name).int(len(t.fields))
        for name, _, _ in t.fields:
            project.text(name)
        project.int(len(t.entries))
        for data_name, _, _ in t.entries:
            project.text(data_name)
        project.text(t.memo)
        project.int(0)  # field setting bytes
        project.int(0)  # field texts
        project.int(0)  # field text lists
        project.int(0)  # field number lists
        project.int(len(t.fields))
        for _, _, default in t.fields:
            project.int(default)
    return wrap(dat.data, plain), bytes(project.data)


MAPS = [("Field", "MapData/Field.mps"), ("House", "MapData/House.mps")]
START = (0, 5, 7)  # map, x, y in tiles


def system_database():
    types = []
    maps = DbType("Map settings").text("Map file").number("BGM", -1).number("BGS", -1)
    maps.number("Loop").number("Panorama", -1)
    for name, file_name in MAPS:
        maps.entry(name, [-1, -1, 0, -1], [file_name])
    types.append(maps)
    for name in ("BGM", "BGS", "SE"):
        types.append(DbType(name).text("File").number("Volume", 100).number("Tempo", 100).number("Pan"))
    for t in range(4, 7):
        types.append(DbType("Type %d" % t).text("Setting"))
    types.append(DbType("Start position").number("Map").number("X").number("Y").entry("Player", START))
    for t in range(8, 14):
        types.append(DbType("Type %d" % t).text("Setting"))
    normal = DbType("Normal variables").text("Name")
    for i in range(100):
        normal.entry("Variable %d" % i, texts=[""])
    types.append(normal)
    for k in range(1, 10):
        types.append(DbType("Spare variables %d" % k).text("Name"))
    return types


def user_database():
    hero = DbType("Hero", "the playable characters").text("Name").number("HP", 100).number("Attack", 10).text("Title")
    hero.entry("Ann", [120, 14], ["Ann", "Knight"]).entry("Bob", [80, 9], ["Bob", "Mage"])
    item = DbType("Item").text("Name").number("Price")
    for name, price in (("Potion", 25), ("Ether", 90), ("Elixir", 500)):
        item.entry(name, [price], [name])
    enemy = DbType("Enemy").text("Name").number("HP", 10).number("Gold")
    enemy.entry("Slime", [12, 3], ["Slime"]).entry("Bat", [8, 5], ["Bat"])
    return [hero, item, enemy]


def variant_database():
    party = DbType("Party").number("Member", -1).number("Level", 1)
    party.entry("Slot 1", [0, 1]).entry("Slot 2", [1, 1])
    flags = DbType("Flags").number("Value")
    flags.entry("Door opened", [0]).entry("Chest taken", [0])
    return [party, flags]


# ---- Common events ----

def common_event(out, name, trigger, commands, memo=""):
    out.byte(0x8E).int(0).byte(trigger).int(2000000).int(0).byte(0).byte(0).text(name)
    command_list(out, commands)
    out.int(1).byte(0).text(memo)
    out.byte(0x90)  # section 2 follows
    out.int(0).int(0).int(0).int(0).int(0)  # argument texts, bytes, text lists, number lists, numbers
    out.byte(0x90)  # section 3 follows
    out.int(0)
    for i in range(100):
        out.text("")
    out.byte(0x90)  # ends after section 3


def common_event_file(plain):
    out = Out().byte(0x90).int(3)
    common_event(out, "Greeting", 0x20, [([COMMENT], ["Shown when a villager is spoken to"]),
                                         ([MESSAGE], ["Welcome to Sample Quest!"])], "called by map events")
    common_event(out, "Farewell", 0x20, [([MESSAGE], ["Come back soon."])])
    common_event(out, "Unused", 0x20, [])
    out.byte(0x90)
    return wrap(out.data, plain, kind=b"C")


# ---- Tile sets ----

def tile_set_file(plain):
    out = Out().byte(0xD2).int(2)  # version 4
    for name, image in (("Outdoor", "MapChip/Outdoor.png"), ("Indoor", "MapChip/Indoor.png")):
        out.text(name).text(image)
        for i in range(31):
            out.text("")
        out.byte(0xFF)
        chips = 48
        out.int(chips)
        for i in range(chips):
            out.byte(0)
        out.byte(0).int(chips)
        for i in range(chips):
            out.int(0x0F if i == 40 else 0)  # one chip blocks every direction
    out.byte(0xCF)
    return wrap(out.data, plain)


# ---- Maps ----

def page(out, commands, condition=None, graphic=""):
    out.byte(0x79).int(-1).text(graphic)
    out.byte(2).byte(1).byte(255).byte(0).byte(0)  # direction, pattern, opacity, display, start kind
    flags, variables, values = [0x20] * 4, [0] * 4, [0] * 4
    if condition:
        flags[0], variables[0], values[0] = 0x21, condition[0], condition[1]  # in use, equal
    for f in flags:
        out.byte(f)
    for v in variables:
        out.int(v)
    for v in values:
        out.int(v)
    move_route(out)
    command_list(out, commands)
    out.int(3).byte(0).byte(0).byte(0)
    out.byte(0x7A)


def map_file(name, tile_set, width, height, events, plain, with_layers=True):
    out = Out().int(0).byte(ord("f")).text(name).int(tile_set).int(width).int(height).int(len(events))
    if with_layers:
        for layer in range(3):
            for x in range(width):
                for y in range(height):
                    if layer == 0:
                        out.int(40 if x in (0, width - 1) or y in (0, height - 1) else 0)
                    else:
                        out.int(100000)
    else:
        out.int(-1)
    for event_id, event_name, x, y, pages in events:
        out.byte(0x6F).int(0).int(event_id).text(event_name).int(x).int(y).int(len(pages)).int(0)
        for p in pages:
            page(out, *p)
        out.byte(0x70)
    out.byte(0x66)
    return wrap(out.data, plain, header_length=20, utf8_at=16, plain_at=(10, 11, 12, 13, 14))


def field_map(plain):
    events = [
        (1, "Villager", 3, 4, [([([MESSAGE], ["Hello! The house is to the east."])], None, "CharaChip/Villager.png")]),
        (2, "Door", 10, 2, [([([MESSAGE], ["The door is locked."])], None),
                            ([([MESSAGE], ["The door is open."])], (0, 1))]),
    ]
    return map_file("Field", 0, 20, 15, events, plain)


def house_map(plain):
    events = [(1, "Chest", 4, 3, [([([COMMENT], ["A chest"]), ([MESSAGE], ["You found a Potion."])], None)])]
    return map_file("House", 1, 10, 8, events, plain, with_layers=False)


def write(folder, relative, data):
    path = os.path.join(folder, *relative.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=DEFAULT_OUT, help="data folder to write (default: the sample game's)")
    parser.add_argument("--plain", action="store_true", help="store the bodies unscrambled")
    args = parser.parse_args()
    folder, plain = os.path.abspath(args.out), args.plain
    write(folder, "BasicData/Game.dat", build_game_dat(plain))
    for base, types in (("SysDataBase", system_database()), ("DataBase", user_database()),
                        ("CDataBase", variant_database())):
        dat, project = database_files(types, plain)
        write(folder, "BasicData/%s.dat" % base, dat)
        write(folder, "BasicData/%s.project" % base, project)
    write(folder, "BasicData/CommonEvent.dat", common_event_file(plain))
    write(folder, "BasicData/TileSetData.dat", tile_set_file(plain))
    write(folder, MAPS[0][1], field_map(plain))
    write(folder, MAPS[1][1], house_map(plain))


if __name__ == "__main__":
    main()
