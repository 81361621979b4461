#!/usr/bin/env python3
"""Writes the sample game's data files under sample/Data: a small game called "Sample Quest" of
640 x 480 pixels at 60 frames per second, with UTF-8 texts and scrambled, checksummed bodies.

  BasicData/Game.dat                      basic data
  BasicData/SysDataBase.dat, .project     System DB (map list, start position, variable sets)
  BasicData/DataBase.dat, .project        User DB (heroes, items, enemies)
  BasicData/CDataBase.dat, .project       Variant DB (party, flags)
  BasicData/CommonEvent.dat               seven common events (a self check of the interpreter)
  BasicData/TileSetData.dat               two tile sets
  MapData/Field.mps, MapData/House.mps    two maps with events
  Picture/Title.png                       the title picture
  Picture/Sample.bmp, .tga, .dds          one picture in each of the other formats (DXT1 in the DDS)
  SystemFile/KeyWaitCursor.png            window images: key-wait cursor (4 patterns), choice frame
  SystemFile/ChoiceFrame.png, ChoiceCursor.png  and choice cursor
  BasicData/icon001.png to icon004.png    message icons
  BGM/Field.wav, SE/Chime.wav             the field's looping music (a "smpl" loop) and a sound effect

Usage: make-sample-game.py [--out FOLDER] [--plain] [--japanese]

--japanese writes a copy whose player interface (messages, window title, Game.ini comments) is
Japanese; the game itself is the same.
"""
import argparse
import math
import os
import struct
import zlib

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
CONDITION, TEXT_CONDITION, VARIABLE, LOOP, BREAK, REPEAT, CALL = 111, 112, 121, 170, 171, 179, 210
LABEL, JUMP, CASE, SECOND_CASE, LOOP_END, BRANCH_END = 212, 213, 401, 420, 498, 499
PICTURE = 150

# Variable IDs.
def normal(n):
    return 2000000 + n


def self_variable(n):
    """A self variable of the running common event."""
    return 1600000 + n


def event_self(n):
    """A self variable of the running map event."""
    return 1100000 + n


def user_cell(type_, data, field):
    return 1000000000 + type_ * 1000000 + data * 100 + field


def variant_cell(type_, data, field):
    return 1100000000 + type_ * 1000000 + data * 100 + field


def system_cell(type_, data, field):
    return 1300000000 + type_ * 1000000 + data * 100 + field


STRING_0 = 3000000
RANDOM_0_TO_9 = 8000009
KEY_REPEAT_DELAY = 9000015  # system variable 15, 16 at the start
DONE, PASSED, FAILED = normal(0), normal(90), normal(91)
LITERAL_1, LITERAL_2, CLAMP, LITERAL_RIGHT = 4, 8, 1, 0x10


def var(target, o1, o2=0, assign=0, right=0, flags=0, indent=0):
    """Variable operation: target (assign) o1 (right) o2."""
    return ([VARIABLE, target, o1, o2, flags | assign << 8 | right << 12], (), indent)


def check(left, right, indent=0, op=2, flags=0):
    """Counts a pass when left (op) right holds, else a failure."""
    return [([CONDITION, 1, left, right, op | flags], (), indent),
            ([CASE, 1], (), indent), var(PASSED, 1, assign=1, indent=indent + 1),
            ([SECOND_CASE, 0], (), indent), var(FAILED, 1, assign=1, indent=indent + 1),
            ([BRANCH_END], (), indent)]


def call(event, numbers=(), result=0, indent=0):
    word = len(numbers) | (1 << 24 if result else 0)
    return ([CALL, 500000 + event, word] + list(numbers) + ([result] if result else []), (), indent)



def self_check():
    """Loops, conditions and arithmetic over every kind of variable, each result checked."""
    c = []
    # A counted loop: 1 + 2 + ... + 100.
    c += [([REPEAT, 100], (), 0), var(normal(1), 1, assign=1, indent=1), var(normal(2), normal(1), assign=1, indent=1),
          ([LOOP_END], (), 0)]
    c += check(normal(2), 5050)
    # An endless loop left by a break.
    c += [([LOOP], (), 0), var(normal(3), 1, assign=1, indent=1), ([CONDITION, 1, normal(3), 10, 1], (), 1),
          ([CASE, 1], (), 1), ([BREAK], (), 2), ([BRANCH_END], (), 1), ([LOOP_END], (), 0)]
    c += check(normal(3), 10)
    # Arithmetic: 7 x 6 = 42, mod 5 = 2, minus 10 = -8, absolute 8.
    c += [var(normal(4), 7, 6, right=2), var(normal(4), 5, assign=5), var(normal(4), 10, assign=2),
          var(normal(4), normal(4), assign=8)]
    c += check(normal(4), 8)
    # A sum beyond the limit stops at 2,000,000,000; the clamp flag at 999,999.
    c += [var(normal(5), 1500000000, 1500000000, flags=LITERAL_1 | LITERAL_2),
          var(normal(6), normal(5), flags=CLAMP)]
    c += check(normal(5), 2000000000, flags=LITERAL_RIGHT)
    c += check(normal(6), 999999)
    # The angle of (0, 10) in tenths of a degree.
    c += [var(normal(7), 0, 10, assign=9)]
    c += check(normal(7), 900)
    # This common event's self variable 0: 12 x 12.
    c += [var(self_variable(0), 12), var(self_variable(0), 12, assign=3)]
    c += check(self_variable(0), 144)
    # Another common event doubles its argument and returns it.
    c += [call(4, [21], normal(8))]
    c += check(normal(8), 42)
    # Database cells: the Elixir's price (User DB), the second party slot's level (Variant DB),
    # the start position's X (System DB).
    c += [var(normal(9), user_cell(1, 2, 1), 2, right=2)]
    c += check(normal(9), 1000)
    c += [var(variant_cell(0, 1, 1), 4, assign=1)]
    c += check(variant_cell(0, 1, 1), 5)
    c += [var(normal(10), system_cell(7, 0, 1), 10, right=2)]
    c += check(normal(10), 50)
    # A random number from 0 to 9, and a system variable.
    c += [var(normal(11), RANDOM_0_TO_9)]
    c += check(normal(11), 9, op=3)
    c += check(KEY_REPEAT_DELAY, 16)
    # Texts: the first hero's name and title joined in a string variable.
    c += [var(STRING_0, user_cell(0, 0, 0), user_cell(0, 0, 3))]
    c += [([TEXT_CONDITION, 1, STRING_0], ["AnnKnight"], 0), ([CASE, 1], (), 0), var(PASSED, 1, assign=1, indent=1),
          ([SECOND_CASE, 0], (), 0), var(FAILED, 1, assign=1, indent=1), ([BRANCH_END], (), 0)]
    # A jump over a command that would count a failure.
    c += [([JUMP], ["over"], 0), var(FAILED, 1, assign=1), ([LABEL], ["over"], 0)]
    c += check(FAILED, 0)
    # The result shows as the name of the event that a call too deep refuses.
    c += [([CONDITION, 1, FAILED, 0, 2], (), 0), ([CASE, 1], (), 0), call(5, indent=1),
          ([SECOND_CASE, 0], (), 0), call(6, indent=1), ([BRANCH_END], (), 0)]
    # Picture 1 shown by its four corners, turned; its file need not exist.
    c += [turned_picture()]
    c += map_graphics_commands()
    c += [var(DONE, 1)]
    return c


def turned_picture():
    """Picture show in the four-corner form: corners top left, top right, bottom left, bottom right."""
    extended = 1 << 26
    ints = [PICTURE, extended, 1, 0, 1, 1, 0, 255] + [0] * 18
    corners = [(100, 60), (420, 140), (60, 220), (380, 300)]
    ints[8], ints[9] = corners[0]
    for k, (x, y) in enumerate(corners[1:]):
        ints[20 + 2 * k], ints[21 + 2 * k] = x, y
    ints[10], ints[13] = 100, 0x646464  # zoom, colour
    return (ints, ["Picture/Turned.png"], 0)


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
SOUNDS = {"BGM": [("Field theme", "BGM/Field.wav")], "SE": [("Chime", "SE/Chime.wav")]}
START = (0, 5, 7)  # map, x, y in tiles


def system_database():
    types = []
    maps = DbType("Map settings").text("Map file").number("BGM", -1).number("BGS", -1)
    maps.number("Loop").number("Panorama", -1)
    for index, (name, file_name) in enumerate(MAPS):
        # The first map plays BGM entry 0; the others are silent.
        maps.entry(name, [0 if index == 0 else -1, -1, 0, -1], [file_name])
    types.append(maps)
    for name in ("BGM", "BGS", "SE"):
        kind = DbType(name).text("File").number("Volume", 100).number("Tempo", 100).number("Pan")
        for data_name, file_name in SOUNDS.get(name, ()):
            kind.entry(data_name, [100, 100, 0], [file_name])
        types.append(kind)
    for t in range(4, 7):
        types.append(DbType("Type %d" % t).text("Setting"))
    types.append(DbType("Start position").number("Map").number("X").number("Y").entry("Player", START))
    for t in range(8, 13):
        types.append(DbType("Type %d" % t).text("Setting"))
    types.append(panorama_fog_type())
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

def common_event(out, name, trigger, commands, memo="", variable=2000000, value=0, returned=0):
    """trigger: start kind in bits 0-3, operator in bits 4-7; returned: the self variable that
    holds the return value."""
    out.byte(0x8E).int(0).byte(trigger).int(variable).int(value).byte(0).byte(0).text(name)
    command_list(out, commands)
    out.int(1).byte(0).text(memo)
    out.byte(0x90)  # section 2 follows
    out.int(0).int(0).int(0).int(0).int(0)  # argument texts, bytes, text lists, number lists, numbers
    out.byte(0x90)  # section 3 follows
    out.int(returned)
    for i in range(100):
        out.text("")
    out.byte(0x90)  # ends after section 3


def common_event_file(plain):
    out = Out().byte(0x90).int(7)
    common_event(out, "Greeting", 0x20, [([COMMENT], ["Shown when a villager is spoken to"]),
                                         ([MESSAGE], ["Welcome to Sample Quest!"])], "called by map events")
    common_event(out, "Farewell", 0x20, [([MESSAGE], ["Come back soon."])])
    common_event(out, "Unused", 0x20, [])
    # Starts by itself while variable 0 is 0, once, and checks the interpreter.
    common_event(out, "Self check", 0x21, self_check(), "runs once at the start", variable=DONE, value=0)
    common_event(out, "Double", 0x20, [var(self_variable(1), self_variable(0), 2, right=2)],
                 "returns twice its first number", returned=1)
    # Each calls itself until the calls are 500 deep; the refusal names it in the error window.
    common_event(out, "Self check: all checks passed", 0x20, [([CALL, 600000, 0], (), 0)])
    common_event(out, "Self check: a check failed", 0x20, [([CALL, 600000, 0], (), 0)])
    out.byte(0x90)
    return wrap(out.data, plain, kind=b"C")


# ---- Tile sets ----

def tile_set_file(plain):
    out = Out().byte(0xD2).int(2)  # version 4
    for name, image in (("Outdoor", "MapChip/Outdoor.png"), ("Indoor", "MapChip/Indoor.png")):
        out.text(name).text(image)
        for autotile in autotile_names(name):
            out.text(autotile)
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
                    if layer == 0 and name == "Field" and (x, y) in POND:
                        out.int(pond_cell(x, y))
                    elif layer == 0:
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


def counter_page():
    """Counts in the event's own self variables and has a common event double the count."""
    return [([REPEAT, 3], (), 0), var(event_self(0), 1, assign=1, indent=1), ([LOOP_END], (), 0),
            ([CONDITION, 1, event_self(0), 3, 2], (), 0), ([CASE, 1], (), 0), var(event_self(1), 1, indent=1),
            ([BRANCH_END], (), 0), call(4, [event_self(0)], event_self(2))]


def field_map(plain):
    events = [
        (1, "Villager", 3, 4, [([([MESSAGE], ["Hello! The house is to the east."])], None, "CharaChip/Villager.png")]),
        (2, "Door", 10, 2, [([([MESSAGE], ["The door is locked."])], None),
                            ([([MESSAGE], ["The door is open."])], (0, 1))]),
        (3, "Counter", 6, 9, [(counter_page(), None)]),
    ]
    return map_file("Field", 0, 20, 15, events, plain)


def shelf_page():
    """Looks through five shelves, skips the second and stops at the fourth: variable 20 ends as 1 + 3."""
    return [([REPEAT, 5], (), 0), var(event_self(0), 1, assign=1, indent=1),
            ([CONDITION, 1, event_self(0), 2, 2], (), 1), ([CASE, 1], (), 1), ([JUMP], ["next"], 2), ([BRANCH_END], (), 1),
            ([CONDITION, 1, event_self(0), 4, 2], (), 1), ([CASE, 1], (), 1), ([BREAK], (), 2), ([BRANCH_END], (), 1),
            var(normal(20), event_self(0), assign=1, indent=1), ([LABEL], ["next"], 1), ([LOOP_END], (), 0)]


def house_map(plain):
    events = [(1, "Chest", 4, 3, [([([COMMENT], ["A chest"]), ([MESSAGE], ["You found a Potion."])], None)]),
              (2, "Shelf", 7, 2, [(shelf_page(), None)])]
    return map_file("House", 1, 10, 8, events, plain, with_layers=False)


# ---- Image files ----

def png(width, height, pixel, alpha=False):
    """pixel(x, y) gives (r, g, b) or (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y)[:4 if alpha else 3])
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def bmp(width, height, pixel):
    """A 24-bit bottom-up BMP."""
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in reversed(range(height)):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)[:3]
            line.extend((b, g, r))
        data.extend(line + bytes(row - len(line)))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def tga_rle(width, height, pixel):
    """A 32-bit run-length TGA stored top-down, with the format's footer."""
    data = bytearray()
    for y in range(height):
        x = 0
        while x < width:
            value = pixel(x, y)
            run = 1
            while x + run < width and run < 128 and pixel(x + run, y) == value:
                run += 1
            r, g, b, a = value
            data.append(0x80 | (run - 1))
            data.extend((b, g, r, a))
            x += run
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return header + bytes(data) + struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\x00"


def dds_dxt1(width, height, block_colour):
    """A DXT1 DDS of solid 4 x 4 blocks; block_colour(bx, by) gives (r, g, b)."""
    data = bytearray()
    for by in range((height + 3) // 4):
        for bx in range((width + 3) // 4):
            r, g, b = block_colour(bx, by)
            c = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
            data.extend(struct.pack("<HHI", c, 0, 0))
    header = struct.pack("<4sIIIIIII44xII4sIIIIIII12x", b"DDS ", 124, 0x81007, height, width, len(data), 0, 0,
                         32, 0x4, b"DXT1", 0, 0, 0, 0, 0, 0x1000, 0)
    return header + bytes(data)


def title_picture(x, y):
    # A night sky over hills: a vertical gradient, a moon, and a ridge line.
    r, g, b = 20 + y // 8, 30 + y // 6, 90 + y // 4
    if (x - 480) ** 2 + (y - 110) ** 2 < 45 ** 2:
        r, g, b = 240, 232, 200
    if y > 360 + (x * 37 % 40) // 4 - abs(x - 320) // 8:
        r, g, b = 30, 70 + (y - 360) // 4, 40
    return (min(r, 255), min(g, 255), min(b, 255))


def icon(kind):
    colours = ((220, 60, 60), (60, 180, 80), (70, 110, 230), (230, 200, 60))
    cr, cg, cb = colours[kind]

    def pixel(x, y):
        dx, dy = x - 11.5, y - 11.5
        inside = (dx * dx + dy * dy < 110, abs(dx) < 9 and abs(dy) < 9, abs(dx) + abs(dy) < 11,
                  abs(dx) < 3 or abs(dy) < 3)[kind]
        return (cr, cg, cb, 255) if inside else (0, 0, 0, 0)
    return pixel


def key_wait_cursor(x, y):
    # Four 16 x 16 patterns of a down arrow that bobs by a pixel per pattern.
    pattern, py = divmod(y, 16)
    py -= pattern % 2 + 3
    inside = 0 <= py < 8 and abs(x - 7.5) < 8 - py
    return (255, 255, 255, 230) if inside else (0, 0, 0, 0)


def choice_frame(x, y):
    edge = x < 2 or y < 2 or x > 61 or y > 61
    return (200, 200, 220, 255) if edge else (10, 10, 40, 180)


def choice_cursor(x, y):
    return (255, 255, 160, 60 + abs(x - 32) * 2)


def sample_picture(x, y):
    return ((x * 4) & 255, (y * 5) & 255, ((x + y) * 3) & 255, 255)


def image_files():
    yield "Picture/Title.png", png(WIDTH, HEIGHT, title_picture)
    yield "Picture/Sample.bmp", bmp(64, 48, sample_picture)
    yield "Picture/Sample.tga", tga_rle(64, 48, lambda x, y: sample_picture(x // 8 * 8, y))
    yield "Picture/Sample.dds", dds_dxt1(64, 48, lambda bx, by: sample_picture(bx * 4, by * 4)[:3])
    yield "SystemFile/KeyWaitCursor.png", png(16, 64, key_wait_cursor, alpha=True)
    yield "SystemFile/ChoiceFrame.png", png(64, 64, choice_frame, alpha=True)
    yield "SystemFile/ChoiceCursor.png", png(64, 16, choice_cursor, alpha=True)
    for n in range(4):
        yield "BasicData/icon%03d.png" % (n + 1), png(24, 24, icon(n), alpha=True)
# ---- Sounds ----

# ---- Map graphics: tile sets with a water autotile, character sheets, panorama and fog ----

# The Field map's pond, painted with the water autotile (autotile 1, image 1 of the tile set).
POND = {(x, y) for x in range(13, 18) for y in range(9, 13)} | {(12, 10), (12, 11)}
PARTY_SHEETS = ["CharaChip/Hero.png", "CharaChip/Follower1.png", "CharaChip/Follower2.png"]


def autotile_names(tile_set):
    return ["MapChip/Water.png" if tile_set == "Outdoor" and i == 0 else "" for i in range(31)]


def pond_cell(x, y):
    """Autotile 1's stored value: 200,000 plus the shape digits of the four quarters."""
    def match(dx, dy):
        return (x + dx, y + dy) in POND
    def digit(vertical, horizontal, diagonal):
        if not vertical and not horizontal:
            return 0
        if not horizontal:
            return 1
        if not vertical:
            return 2
        return 4 if diagonal else 3
    quarters = [digit(match(0, -1), match(-1, 0), match(-1, -1)), digit(match(0, -1), match(1, 0), match(1, -1)),
                digit(match(0, 1), match(-1, 0), match(-1, 1)), digit(match(0, 1), match(1, 0), match(1, 1))]
    return 200000 + quarters[0] * 1000 + quarters[1] * 100 + quarters[2] * 10 + quarters[3]


def panorama_fog_type():
    kind = DbType("Panorama and fog").text("File").number("X speed").number("Y speed").number("Divisor")
    kind.entry("Sky", [1, 0, 2], ["Picture/Sky.png"]).entry("Mist", [0, 0, 1], ["Picture/Mist.png"])
    return kind


def map_graphics_commands():
    """The party's sheets (the player and two followers), the sky panorama and the mist fog."""
    c = []
    for k, sheet in enumerate(PARTY_SHEETS):
        c.append(([290, 1 | 50 << 4, -2 - k, 0, 0, 0, 0, 0], [sheet], 0))
    # Fog blend type 0 (alpha) at opacity 110; fog entry 1, panorama entry 0 of the list.
    c += [var(9000064, 0), var(9000065, 110), var(9000061, 1), var(9000066, 0)]
    return c


def noise(x, y, seed):
    return ((x * 374761393 + y * 668265263 + seed * 2246822519) ^ (x * y * 3266489917)) >> 7 & 0xFF


def outdoor_tile(x, y):
    """Eight pieces a row, six rows: grass (piece 0), flowers, sand, and the trees of the border
    (piece 40)."""
    piece, px, py = (y // 32) * 8 + x // 32, x % 32, y % 32
    n = noise(x, y, piece) % 24
    if piece == 40:
        leaf = (px - 16) ** 2 + (py - 13) ** 2 < 150
        if leaf:
            return (20 + n, 90 + n, 30)
        if 13 <= px <= 18 and py >= 20:
            return (100, 64, 30)
        return (40 + n, 130 + n, 50)
    if piece == 1 and (px % 11, py % 9) in ((3, 4), (4, 4), (3, 5), (4, 5)):
        return (230, 80, 120)
    if piece == 2:
        return (200 + n, 180 + n, 120)
    return (50 + n, 140 + n, 60)


def indoor_tile(x, y):
    n = noise(x, y, 5) % 16
    return (150 + n, 110 + n, 70) if (y % 32) != 31 else (90, 60, 40)


def water(x, y):
    """Two animation frames side by side; five 32 x 32 blocks stacked downward, one per shape
    digit: 0 shore all round, 1 shore left and right, 2 shore top and bottom, 3 corner notches,
    4 open water. Each quarter of a cell is taken from its digit's block."""
    frame, bx, by, block = x // 32, x % 32, y % 32, y // 32
    shore = (200, 190, 130)
    edge_left, edge_right, edge_top, edge_bottom = bx < 4, bx > 27, by < 4, by > 27
    if block == 0 and (edge_left or edge_right or edge_top or edge_bottom):
        return shore
    if block == 1 and (edge_left or edge_right):
        return shore
    if block == 2 and (edge_top or edge_bottom):
        return shore
    if block == 3 and (edge_left or edge_right) and (edge_top or edge_bottom):
        return shore
    wave = ((bx + by * 2 + frame * 8) % 16) < 2
    return (70, 140, 230) if wave else (40, 100, 200)


def sheet(body, hair):
    """Six columns (three steps, two halves for the diagonals) by four directions of 32 x 48, with
    an alpha channel: the game loads graphs without colour keying."""
    def pixel(x, y):
        column, px, py = x // 32, x % 32, y % 48
        step = column % 3
        if (px - 16) ** 2 + (py - 14) ** 2 < 64:
            return hair + (255,) if py < 12 else (240, 200, 170, 255)
        if 10 <= px <= 21 and 22 <= py <= 38:
            return body + (255,)
        leg = 12 + step * 2 if py > 38 else None
        if leg is not None and py <= 46 and (leg <= px <= leg + 2 or 24 - step * 2 - 2 <= px <= 24 - step * 2):
            return (60, 40, 30, 255)
        return (0, 0, 0, 0)
    return pixel


def sky(x, y):
    return (90 + y // 8, 150 + y // 10, 230) if noise(x // 8, y // 8, 9) % 23 else (250, 250, 255)


def mist(x, y):
    v = 150 + noise(x // 24, y // 24, 3) % 96
    return (v, v, v + 8)


def map_image_files():
    yield "MapChip/Outdoor.png", png(256, 192, outdoor_tile)
    yield "MapChip/Indoor.png", png(256, 192, indoor_tile)
    yield "MapChip/Water.png", png(64, 160, water)
    for name, body, hair in (("Hero", (40, 60, 200), (90, 50, 20)), ("Follower1", (200, 50, 50), (230, 200, 60)),
                             ("Follower2", (60, 160, 60), (30, 30, 30)), ("Villager", (150, 120, 60), (120, 120, 120))):
        yield "CharaChip/%s.png" % name, png(192, 192, sheet(body, hair), alpha=True)
    yield "Picture/Sky.png", png(WIDTH, HEIGHT, sky)
    yield "Picture/Mist.png", png(WIDTH, HEIGHT, mist)


def wave_file(rate, frames, loop=None):
    """A 16-bit stereo RIFF WAVE image of the given frames, with a "smpl" loop [start, end)."""
    data = b"".join(struct.pack("<hh", left, right) for left, right in frames)
    body = b"WAVE" + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16)
    body += b"data" + struct.pack("<I", len(data)) + data
    if loop:
        smpl = struct.pack("<9I", 0, 0, 0, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, loop[0], loop[1], 0, 0)
        body += b"smpl" + struct.pack("<I", len(smpl)) + smpl
    return b"RIFF" + struct.pack("<I", len(body)) + body


def notes(rate, melody, beat):
    """Soft sine notes with a short fade at each end, one per beat; 0 is a rest."""
    frames = []
    length = int(rate * beat)
    for hz in melody:
        for i in range(length):
            fade = min(1.0, i / 400, (length - i) / 400)
            v = 0.0 if hz == 0 else 0.25 * fade * math.sin(2 * math.pi * hz * i / rate)
            frames.append((int(v * 32767), int(v * 0.8 * 32767)))
    return frames


def field_music():
    rate = 22050
    intro = notes(rate, [262, 330, 392, 523], 0.25)
    theme = notes(rate, [392, 330, 349, 294, 330, 262, 294, 196], 0.25)
    # The intro plays once; the theme loops.
    return wave_file(rate, intro + theme, loop=(len(intro), len(intro) + len(theme)))


def chime():
    return wave_file(22050, notes(22050, [880, 1320], 0.12))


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
    parser.add_argument("--japanese", action="store_true", help="a Japanese player interface")
    args = parser.parse_args()
    if args.japanese:
        # Language codes 2 and up always show the English interface.
        OPTIONS[17], OPTIONS[20] = 1, 0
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
    for relative, data in image_files():
        write(folder, relative, data)
    for relative, data in map_image_files():
        write(folder, relative, data)
    write(folder, SOUNDS["BGM"][0][1], field_music())
    write(folder, SOUNDS["SE"][0][1], chime())


if __name__ == "__main__":
    main()
