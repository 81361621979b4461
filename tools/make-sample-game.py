#!/usr/bin/env python3
"""Writes the sample game's data files under sample/Data: a small Japanese game called "Sample Quest"
of 640 x 480 pixels at 60 frames per second, with UTF-8 texts and scrambled, checksummed bodies. It
opens with a greeting message, a choice and the message that reports its self check (also written
into Notes/self-check.txt in the game's folder), then the title fades out to the field. The house's
arrival check reports the same way (Notes/map-check.txt).

  BasicData/Game.dat                      basic data
  BasicData/SysDataBase.dat, .project     System DB (map list, window images, text colours, start
                                          position, variable sets)
  BasicData/DataBase.dat, .project        User DB (heroes, items, enemies)
  BasicData/CDataBase.dat, .project       Variant DB (party, flags)
  BasicData/CommonEvent.dat               five common events (a self check of the interpreter)
  BasicData/TileSetData.dat               two tile sets
  MapData/Field.mps, MapData/House.mps    two maps with events
  MapChip/*.png, CharaChip/*.png          the tile sets, the water autotile, the characters' sheets
                                          and the still objects' (door, signpost, stone, furniture)
  Picture/Sky.png, Picture/Mist.png       the field's panorama and fog
  Picture/Title.png                       the title picture
  Picture/Logo.png, Picture/Frame.png     the title's logo sheet and the nine-piece frame
  Picture/Sample.bmp, .tga, .dds          one picture in each of the other formats (DXT1 in the DDS)
  SystemFile/KeyWaitCursor.png            window images: key-wait cursor (4 patterns), choice frame
  SystemFile/ChoiceFrame.png, ChoiceCursor.png  and choice cursor
  BasicData/icon001.png to icon004.png    message icons
  BGM/Field.wav, SE/Chime.wav             the field's looping music (a "smpl" loop) and a sound effect
  BGM/Title.ogg, SE/Cursor.wav            the music started at the title (Ogg Vorbis with LOOPSTART and
                                          LOOPLENGTH tags) and the choice window's cursor sound
  Movie/Sample_loop.ogv                   a looping Ogg Theora movie with sound, shown by the house's
                                          television; the house's painting shows Picture/Sample.bmp
                                          through four filter effects

BGM/Title.ogg is encoded once and kept: --title-wave FILE writes its music as a WAVE file, which
encode_vorbis (tools/sample-sound, built with the tests) turns into the Ogg file with the tags
printed by --title-wave. Writing to another folder copies the kept file. Movie/Sample_loop.ogv is
kept the same way: write_movie (tools/movie-writer, built with the tests) makes it with
"write_movie Sample_loop.ogv 160 120 40 10" (four seconds of flat-colour frames growing brighter,
with a tone).

Usage: make-sample-game.py [--out FOLDER] [--plain] [--japanese] [--midi] [--restart-fixture]
                           [--no-opening] [--picture-fixture]

--picture-fixture adds a common event that starts by itself and leaves the television's movie, the
painting's four filtered pictures and line shapes on the screen (for the renderer comparisons).

--midi writes a copy whose title music is a standard MIDI file, BGM/Title.mid, played through the
outside MIDI library (the tests put a logging stand-in beside the executable).

--music FILE writes a copy made to listen to one piece of music: the file becomes BGM entry 2
(BGM/Music and the file's extension, its loop field --music-loop milliseconds), the first map is
silent and the opening never starts; one common event plays the entry through the BGM command,
waits --quit-after seconds and quits the game.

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
LANGUAGE = 0          # Japanese game (UTF-8 texts); option 20 keeps the English interface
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
MESSAGE, CHOICE, COMMENT, END = 101, 102, 103, 0
CONDITION, TEXT_CONDITION, VARIABLE, LOOP, BREAK, REPEAT, CALL = 111, 112, 121, 170, 171, 179, 210
LABEL, JUMP, CASE, SECOND_CASE, LOOP_END, BRANCH_END = 212, 213, 401, 420, 498, 499
PICTURE, EFFECT, WAIT = 150, 290, 180
TRANSFER, MOVE_ROUTE, PARTY = 130, 201, 270
STRING_OPERATION, KEY_INPUT = 122, 123

# Variable IDs.
def normal(n):
    return 2000000 + n


# The map check: the walker's route done, its passes and failures, the house reached.
ROUTE_DONE, MAP_PASSED, MAP_FAILED, ARRIVED = normal(30), normal(40), normal(41), normal(31)
WALL = 8             # a base-image tile whose flags block every direction: a hedge outside, a wall indoors
BORDER_TREE = 40     # the trees round the field
DOOR_MAT = 2         # the house's way out
DARK = 9             # indoors: the dark beyond the room, which blocks like a wall
SKIRTED_WALL = 10    # indoors: the back wall's lower tile
NO_CHIP = 100000     # an empty cell: what lies below shows through
FIELD_DOOR = (10, 7)
HOUSE_SIZE = (20, 15)  # the house map fills the screen: walls round the room in its middle
ROOM = (5, 3)          # the room's top-left corner on the house map; the room is 10 x 8 with its walls


def in_room(x, y):
    return ROOM[0] + x, ROOM[1] + y


HOUSE_ENTRY = in_room(2, 4)
HOUSE_EXIT = in_room(2, 6)
WALKER_START = (14, 10)
TRANSFER_WITH_TRANSITION = 1 << 4
THROUGH = 3 | 8      # the page's flags: animated, and others walk through it
RANDOM_MOVES = 2     # the move type
ROUTE_WAITS = 4 | 2  # the move-route command waits for the end; steps that cannot be done are skipped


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


def check(left, right, indent=0, op=2, flags=0, passed=None, failed=None):
    """Counts a pass when left (op) right holds, else a failure."""
    passed, failed = passed or PASSED, failed or FAILED
    return [([CONDITION, 1, left, right, op | flags], (), indent),
            ([CASE, 1], (), indent), var(passed, 1, assign=1, indent=indent + 1),
            ([SECOND_CASE, 0], (), indent), var(failed, 1, assign=1, indent=indent + 1),
            ([BRANCH_END], (), indent)]


def call(event, numbers=(), result=0, indent=0):
    word = len(numbers) | (1 << 24 if result else 0)
    return ([CALL, 500000 + event, word] + list(numbers) + ([result] if result else []), (), indent)



def self_check():
    """Loops, conditions and arithmetic over every kind of variable, each result checked."""
    c = start_title_sounds()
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
    # Picture 1 shown by its four corners, turned and fully transparent: the test-play list
    # outlines it, the screen does not show it.
    c += [turned_picture()]
    c += [var(DONE, 1)]
    c += title_screen()
    c += opening_messages()
    return c


# Window images (System DB type 10): file, pattern count; text colours (type 12): red, green, blue.
WINDOW_IMAGES = [("Key-wait cursor", "SystemFile/KeyWaitCursor.png", 4), ("Choice frame", "SystemFile/ChoiceFrame.png", 1),
                 ("Choice cursor", "SystemFile/ChoiceCursor.png", 1)]
# Colours 10 to 12 are also the text-input box's text, clause and further IME colours; colour 13 is
# the ruby's.
TEXT_COLOURS = [(255, 255, 255), (255, 120, 120), (255, 220, 80), (120, 200, 255), (140, 255, 140)] + \
    [(200, 200, 200)] * 5 + [(255, 255, 255), (255, 220, 0), (160, 160, 160)] + [(255, 255, 255)]


def presentation_type(t):
    if t == 10:
        images = DbType("Window images").text("File").number("Patterns", 1)
        for name, file_name, patterns in WINDOW_IMAGES:
            images.entry(name, [patterns], [file_name])
        return images
    if t == 12:
        colours = DbType("Text colours").number("Red").number("Green").number("Blue")
        for k, rgb in enumerate(TEXT_COLOURS):
            colours.entry("Colour %d" % k, list(rgb))
        return colours
    return None


GREETING = "\\c[2]\\i[1] ようこそ、サンプルクエストへ！\n\\c[0]キーを押してください。"
CHOICES = ["はい", "いいえ"]
CHOSEN = normal(92)


def opening_messages():
    """The greeting (a colour and icon 1) waits for a key; the choice follows on its own; then the
    self check's result: all passed, or how many failed."""
    c = [([MESSAGE], [GREETING], 0), ([COMMENT], ["the choice comes after the key"], 0)]
    c += [([CHOICE, len(CHOICES)], CHOICES, 0)]
    for k in range(len(CHOICES)):
        c += [([CASE, k + 2], (), 0), var(CHOSEN, k + 1, indent=1)]
    c += [([BRANCH_END], (), 0)]
    c += report(FAILED, "セルフチェック：すべて合格", "セルフチェック：失敗 \\v[91] 件", SELF_CHECK_FILE)
    return c + closing_title()


REPORT = STRING_0 + 2
SELF_CHECK_FILE, MAP_CHECK_FILE = "Notes/self-check.txt", "Notes/map-check.txt"


def report(failed, passed_text, failed_text, file_name):
    """A check's result: written into file_name (for whoever checks the game without looking at it),
    then shown in a message that waits for a key."""
    return [([CONDITION, 1, failed, 0, 2], (), 0),
            ([CASE, 1], (), 0), ([STRING_OPERATION, REPORT, 0, 0], [passed_text], 1),
            ([SECOND_CASE, 0], (), 0), ([STRING_OPERATION, REPORT, 0, 0], [failed_text], 1),
            ([BRANCH_END], (), 0),
            ([STRING_OPERATION, REPORT, 6 << 8, 0], [file_name], 0),
            ([MESSAGE], ["\\s[2]"], 0)]


TITLE_PICTURES = (10, 40)
TITLE_FADE = 30


def closing_title():
    """The title's pictures fade out together, the field's music takes over from the title's, and
    the opening ends once the field shows."""
    first, last = TITLE_PICTURES
    fade = ([PICTURE, 2 | 1 << 24, first, TITLE_FADE, 0, 0, last], (), 0)
    play_field_music = [140, sound_id("BGM", "Field theme") << 8, 0]
    return [fade, (play_field_music, (), 0), ([WAIT, TITLE_FADE], (), 0)]


def turned_picture():
    """Picture show in the four-corner form: corners top left, top right, bottom left, bottom right."""
    extended = 1 << 26
    ints = [PICTURE, extended, 1, 0, 1, 1, 0, 0] + [0] * 18
    corners = [(100, 60), (420, 140), (60, 220), (380, 300)]
    ints[8], ints[9] = corners[0]
    for k, (x, y) in enumerate(corners[1:]):
        ints[20 + 2 * k], ints[21 + 2 * k] = x, y
    ints[10], ints[13] = 100, 0x646464  # zoom, colour
    return (ints, ["Picture/Sample.bmp"], 0)


def show_picture(number, source, name, x, y, frames=0, opacity=255, anchor=0, zoom=100, size=(1, 1),
                 colour=0x646464):
    """Picture show: source kind 0 a file, 2 a string picture, 3 a shape or nine-piece frame.
    The colour's bytes are red, green and blue, 100 each leaving the picture as it is."""
    flags = source << 4 | anchor << 12
    ints = [PICTURE, flags, number, frames, size[0], size[1], 1, opacity, x, y, zoom, 0, 0, colour, 0]
    return (ints, [name], 0)


def move_picture(number, x, y, frames, opacity=255):
    ints = [PICTURE, 1, number, frames, 0, 0, -1000000, opacity, x, y, -1000000, -1000000, 0, 0x1000000, 0]
    return (ints, (), 0)


# The message window draws only its text: the map's messages stand on the same nine-piece frame as the
# title's greeting, a picture below the text shown before them and taken away after.
MESSAGE_FRAME = 90


def framed(commands):
    shown = show_picture(MESSAGE_FRAME, 3, "Picture/Frame.png", 8, 296, size=(624, 176))
    return [shown] + list(commands) + [([PICTURE, 2, MESSAGE_FRAME, 0], (), 0)]


def title_screen():
    """The title: a background, a logo cut from its sheet, a nine-piece frame behind the message and
    the game's name in Japanese, fading in and moving into place, each above the one numbered
    below it."""
    return [show_picture(10, 0, "Picture/Title.png", 0, 0, frames=30),
            show_picture(20, 0, "<CUT/X0-320/Y0-96>Picture/Logo.png", 290, 40, frames=30, anchor=1),
            move_picture(20, 290, 130, 60),
            show_picture(30, 3, "Picture/Frame.png", 8, 296, frames=45, size=(624, 176)),
            show_picture(40, 2, "サンプルクエスト", 320, 215, frames=60, anchor=1, zoom=200)]


def command(out, ints, texts=(), indent=0, route=None):
    out.byte(len(ints))
    for value in ints:
        out.int(value)
    out.byte(indent).byte(len(texts))
    for t in texts:
        out.text(t)
    if route is None:
        out.byte(0)  # no move route
    else:
        out.byte(1)
        move_route(out, *route)


def command_list(out, commands):
    """The commands and the editor's closing command, after their count."""
    out.int(len(commands) + 1)
    for c in commands:
        command(out, *c)
    command(out, [END])


def move_route(out, commands=(), move_type=0, frequency=3, options=2, flags=3):
    """options (setting 5): 1 repeat, 2 skip what cannot be done, 4 the command waits for the end."""
    for setting in (3, 3, frequency, move_type, flags, options):  # settings 1, 2, 3, 0, 4, 5
        out.byte(setting)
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
SOUNDS = {"BGM": [("Field theme", "BGM/Field.wav"), ("Title theme", "BGM/Title.ogg")],
          "SE": [("Chime", "SE/Chime.wav"), ("Cursor", "SE/Cursor.wav")]}
START = (0, 5, 7)  # map, x, y in tiles
START_MAP_MUSIC = 0  # the BGM entry the first map plays (-1: none)


def system_database():
    types = []
    maps = DbType("Map settings").text("Map file").number("BGM", -1).number("BGS", -1)
    maps.number("Loop").number("Panorama", -1)
    for index, (name, file_name) in enumerate(MAPS):
        # The first map plays its music; the others are silent.
        maps.entry(name, [START_MAP_MUSIC if index == 0 else -1, -1, 0, -1], [file_name])
    types.append(maps)
    for name in ("BGM", "BGS", "SE"):
        kind = DbType(name).text("File").number("Volume", 100).number("Tempo", 100).number("Pan")
        add_sound_entries(kind, name)
        types.append(kind)
    for t in range(4, 7):
        types.append(DbType("Type %d" % t).text("Setting"))
    types.append(DbType("Start position").number("Map").number("X").number("Y").entry("Player", START))
    for t in range(8, 13):
        types.append(presentation_type(t) or transition_graphic_type(t) or DbType("Type %d" % t).text("Setting"))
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


def common_event_file(plain, no_opening=False, pictures=False):
    out = Out().byte(0x90).int(6 if pictures else 5)
    common_event(out, "Greeting", 0x20, [([COMMENT], ["Shown when a villager is spoken to"]),
                                         ([MESSAGE], ["Welcome to Sample Quest!"])], "called by map events")
    common_event(out, "Farewell", 0x20, [([MESSAGE], ["Come back soon."])])
    common_event(out, "Unused", 0x20, [])
    # Starts by itself while variable 0 is 0, once, and checks the interpreter.
    common_event(out, "Self check", 0x21, self_check(), "runs once at the start", variable=DONE,
                 value=-1 if no_opening else 0)
    common_event(out, "Double", 0x20, [var(self_variable(1), self_variable(0), 2, right=2)],
                 "returns twice its first number", returned=1)
    if pictures:
        picture_fixture_event(out)
    out.byte(0x90)
    return wrap(out.data, plain, kind=b"C")


def music_fixture_file(plain, seconds):
    """One common event that starts by itself: the music entry through the BGM command, a wait and
    the end of the game."""
    play = [140, sound_id("BGM", "Music") << 8, 0]
    commands = [(play, (), 0), ([WAIT, int(seconds * FRAME_RATE)], (), 0), ([175], (), 0)]
    out = Out().byte(0x90).int(1)
    common_event(out, "Music", 0x21, commands, "plays the music and quits", variable=normal(40), value=0)
    out.byte(0x90)
    return wrap(out.data, plain, kind=b"C")


def restart_fixture_file(plain):
    """The common events of the restart fixture, each starting by itself. The first run finds no
    marker: it saves, changes a value and loads the save again, which ends its list at once; the
    second event, started by the loaded value, writes that value and the marker and restarts the
    game. The run after the restart finds the marker, writes a second file and quits."""
    marker, seen, loaded = normal(40), normal(41), normal(42)
    first = [([122, marker, 5 << 8, 0], ["<<GET_FILE_EXIST>>restarted.txt"], 0), var(seen, 1),
             ([CONDITION, 1, marker, 1, 2], (), 0), ([CASE, 1], (), 0),
             ([122, marker, 6 << 8, 0], ["second.txt"], 1), ([175], (), 1),
             ([SECOND_CASE, 0], (), 0),
             var(loaded, 1, indent=1), ([220, 0, 1], (), 1), var(loaded, 2, indent=1), ([220, 1, 1], (), 1),
             ([122, loaded, 6 << 8, 0], ["notreached.txt"], 1),
             ([BRANCH_END], (), 0)]
    after_load = [([122, loaded, 6 << 8, 0], ["loaded.txt"], 0), var(loaded, 3),
                  ([122, marker, 6 << 8, 0], ["restarted.txt"], 0), ([10001, 14], (), 0)]
    out = Out().byte(0x90).int(2)
    common_event(out, "Restart check", 0x21, first, "saves, loads and restarts once", variable=seen, value=0)
    common_event(out, "After the load", 0x21, after_load, "runs once the load is done", variable=loaded, value=1)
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
            out.int(0x0F if i - 32 in (WALL, DARK, SKIRTED_WALL) else 0)  # the walls block every direction
    out.byte(0xCF)
    return wrap(out.data, plain)


# ---- Maps ----

def page(out, commands, condition=None, graphic="", start=0, route=()):
    """start: 0 decide key, 1 by itself, 2 in parallel, 3 player touch, 4 event touch; route: the
    arguments of the page's move route."""
    out.byte(0x79).int(-1).text(graphic)
    out.byte(2).byte(1).byte(255).byte(0).byte(start)  # direction, pattern, opacity, display, start kind
    flags, variables, values = [0x20] * 4, [0] * 4, [0] * 4
    if condition:
        flags[0], variables[0], values[0] = 0x21, condition[0], condition[1]  # in use, equal
    for f in flags:
        out.byte(f)
    for v in variables:
        out.int(v)
    for v in values:
        out.int(v)
    move_route(out, *route)
    command_list(out, commands)
    out.int(3).byte(0).byte(0).byte(0)
    out.byte(0x7A)


def map_file(name, tile_set, width, height, events, plain, ground):
    """ground(x, y): the chip of the lowest layer; the two layers above it are empty."""
    out = Out().int(0).byte(ord("f")).text(name).int(tile_set).int(width).int(height).int(len(events))
    for layer in range(3):
        for x in range(width):
            for y in range(height):
                out.int(ground(x, y) if layer == 0 else NO_CHIP)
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
    # The villager wanders at random inside a pen in the south-west corner; the walker takes its
    # route east of the wall; the player walks east from the start onto the door.
    pen = {(x, 10) for x in range(1, 5)} | {(5, y) for y in range(10, 14)}
    wall = {(12, y) for y in range(3, 12)}
    events = [
        (1, "Villager", 2, 12, [(framed([([MESSAGE], ["Hello! The house is to the east."])]), None,
                                 "CharaChip/Villager.png", 0, ((), RANDOM_MOVES, 1))]),
        (2, "Door", *FIELD_DOOR, [([([TRANSFER, -1, *HOUSE_ENTRY, 1, TRANSFER_WITH_TRANSITION], ())], None,
                                   "CharaChip/Door.png", 3, ((), 0, 3, 2, THROUGH))]),
        (3, "Counter", 6, 9, [(counter_page(), None)]),
        (4, "Walker", *WALKER_START, [(walker_page(), (ROUTE_DONE, 0), "CharaChip/Walker.png", 2),
                                      ([], (ROUTE_DONE, 1), "CharaChip/Walker.png")]),
    ] + input_events() + [scenery_event()]
    width, height = 20, 15

    def ground(x, y):
        if (x, y) in POND:
            return pond_cell(x, y)
        if y == 0 and 0 < x < width - 1:
            return NO_CHIP  # the sky panorama shows above the trees
        if x in (0, width - 1) or y in (0, height - 1):
            return BORDER_TREE
        return WALL if (x, y) in pen | wall else 0
    return map_file("Field", 0, width, height, events, plain, ground)


def event_attribute(event, n):
    """Attribute n of a map event: 2 and 3 its half-tile X and Y, 6 its direction."""
    return 9100000 + event * 10 + n


def party_attribute(member, n):
    """The same of a party member: 0 the player, 1 to 5 the followers."""
    return 9180000 + member * 10 + n


def walker_page():
    """Two followers join; the walker takes a forced route (four half-tile steps east, two south,
    then faces west) and checks where it stands."""
    c = [([PARTY, 1, 2], ["CharaChip/Ann.png"]), ([PARTY, 1, 3], ["CharaChip/Bob.png"]), ([PARTY, 4 | 9 << 4], ())]
    route = [(2, ())] * 4 + [(0, ())] * 2 + [(9, ())]
    c += [([MOVE_ROUTE, -1], (), 0, (route, 0, 3, ROUTE_WAITS))]
    x, y = WALKER_START
    for n, expected in ((2, 2 * x + 4), (3, 2 * y + 2), (6, 4)):
        c += check(event_attribute(4, n), expected, passed=MAP_PASSED, failed=MAP_FAILED)
    c += [var(ROUTE_DONE, 1)]
    return c


def arrival_check():
    """Runs once the player has come into the house: the walker's checks passed, the player stands
    in the entry's row and the followers were put back onto it."""
    passed, failed = normal(42), normal(43)
    x, y = HOUSE_ENTRY
    c = [var(ARRIVED, 1)]
    c += check(MAP_FAILED, 0, passed=passed, failed=failed)
    c += check(MAP_PASSED, 3, passed=passed, failed=failed)
    c += check(party_attribute(0, 3), 2 * y, passed=passed, failed=failed)
    c += check(party_attribute(0, 2), 2 * x, op=1, passed=passed, failed=failed)
    c += check(party_attribute(1, 3), 2 * y, passed=passed, failed=failed)
    c += check(party_attribute(2, 3), 2 * y, passed=passed, failed=failed)
    return c + framed(report(failed, "Map check: all checks passed", "Map check: \\v[43] checks failed",
                             MAP_CHECK_FILE))


NAME_STRING = STRING_0 + 1  # the hero's name, typed at the signpost
PRESSED_KEY = normal(50)    # the key pressed at the stone


def input_events():
    """A signpost that asks for the hero's name, a bard who greets the hero by it, and a stone that
    waits for a key pressed while it waits (a key already held does not count)."""
    text_input = 3  # the string operation's source: text typed by the player
    wait_for_keyboard = 0x80 | 1 << 8
    return [
        (5, "Signpost", 7, 5, [(framed([([MESSAGE], ["What is your name, traveller?"]),
                                        ([STRING_OPERATION, NAME_STRING, text_input, 8], [""]),
                                        ([MESSAGE], ["Welcome, \\s[1]."])]), None, "CharaChip/Signpost.png")]),
        (6, "Bard", 9, 5, [(framed([([MESSAGE], ["Nice to meet you, \\s[1]!"])]), None, "CharaChip/Villager.png")]),
        (7, "Stone", 7, 9, [(framed([([MESSAGE], ["Press a key."]),
                                     ([KEY_INPUT, PRESSED_KEY, wait_for_keyboard], ()),
                                     ([MESSAGE], ["You pressed key \\v[50]."])]), None, "CharaChip/Stone.png")]),
    ]


def shelf_page():
    """Looks through five shelves, skips the second and stops at the fourth: variable 20 ends as 1 + 3."""
    return [([REPEAT, 5], (), 0), var(event_self(0), 1, assign=1, indent=1),
            ([CONDITION, 1, event_self(0), 2, 2], (), 1), ([CASE, 1], (), 1), ([JUMP], ["next"], 2), ([BRANCH_END], (), 1),
            ([CONDITION, 1, event_self(0), 4, 2], (), 1), ([CASE, 1], (), 1), ([BREAK], (), 2), ([BRANCH_END], (), 1),
            var(normal(20), event_self(0), assign=1, indent=1), ([LABEL], ["next"], 1), ([LOOP_END], (), 0)]


def house_file_events():
    """A save point that saves into slot 1, and a bookcase that counts its visits in a text file:
    the count is read from Notes/visit.txt (0 while the file is missing), raised by one and written
    back, then shown."""
    visits = normal(60)
    save_point = [([220, 0, 1], (), 0)] + framed([([MESSAGE], ["Your progress was saved."], 0)])
    bookcase = [([122, visits, 5 << 8, 0], ["Notes/visit.txt"], 0), var(visits, 1, assign=1),
                ([122, visits, 6 << 8, 0], ["Notes/visit.txt"], 0)]
    bookcase += framed([([MESSAGE], ["You have looked at the bookcase \\v[60] times."], 0)])
    return [(5, "SavePoint", 8, 5, [(save_point, None, "CharaChip/SavePoint.png")]),
            (6, "Bookcase", 2, 2, [(bookcase, None, "CharaChip/Bookcase.png")])]


# The picture filter effects the painting shows, one picture each: (effect, values, frames). The
# level effect takes its output maximum from the frames field.
PICTURE_FILTERS = ((21, (120, 0, 0), 0),      # hue turned by 120 degrees
                   (23, (4, 0, 0), 0),        # blurred
                   (24, (0, 0, 0), 0),        # inverted
                   (26, (32, 224, 0), 255))   # levels 32-224 stretched to 0-255
FILTERED_PICTURES = 51                        # the first of their picture numbers


def filtered_pictures(x, y):
    """The sample picture shown four times side by side from (x, y), each with one filter effect."""
    shown = []
    for k, (effect, values, frames) in enumerate(PICTURE_FILTERS):
        n = FILTERED_PICTURES + k
        shown.append(show_picture(n, 0, "Picture/Sample.bmp", x + 80 * k, y))
        shown.append(([EFFECT, effect << 4, frames, n, n] + list(values), (), 0))
    return shown


def painting_event():
    """A painting that shows the sample picture through four filter effects while its message is
    open, then takes them away."""
    erase = [([PICTURE, 2, FILTERED_PICTURES + k, 0], (), 0) for k in range(len(PICTURE_FILTERS))]
    shown = filtered_pictures(168, 120) + framed([([MESSAGE], ["The painting changes as you look at it."], 0)])
    shown += erase
    return (8, "Painting", 3, 2, [(shown, None, "CharaChip/Painting.png")])


def line_pictures(x, y):
    """Line shapes on a dark square of 128 x 96 from (x, y): across, down, and two slanted ones whose
    longer side is odd, so that no pixel lies half way between two rows or columns."""
    lines = [((8, 10), (100, 0)), ((8, 20), (0, 60)), ((24, 20), (75, 22)), ((44, 24), (20, 55)),
             ((70, 50), (51, 37))]
    shown = [show_picture(60, 3, "<SQUARE>", x, y, size=(128, 96), colour=0)]
    for k, ((dx, dy), size) in enumerate(lines):
        shown.append(show_picture(61 + k, 3, "<LINE>", x + dx, y + dy, size=size))
    return shown


def picture_fixture_event(out):
    """For the picture check: starts by itself once and leaves the television's movie, the
    painting's filtered pictures and line shapes on the screen."""
    shown = normal(44)
    commands = ([show_picture(50, 0, "Movie/Sample_loop.ogv", 240, 80)] + filtered_pictures(168, 240) +
                line_pictures(16, 320))
    common_event(out, "Picture check", 0x21, commands + [var(shown, 1)], "shows the movie, the filters and lines",
                 variable=shown, value=0)


def television_event():
    """A television that shows the sample movie as picture 50 while its message is open, then
    takes it away."""
    show = show_picture(50, 0, "Movie/Sample_loop.ogv", 240, 80)
    erase = ([PICTURE, 2, 50, 0], (), 0)
    shown = [show] + framed([([MESSAGE], ["The television shows a movie."], 0)]) + [erase]
    return (7, "Television", 5, 2, [(shown, None, "CharaChip/Television.png")])


def house_map(plain):
    events = [(1, "Chest", 4, 3, [([([COMMENT], ["A chest"])] + framed([([MESSAGE], ["You found a Potion."])]), None,
                                   "CharaChip/Chest.png")]),
              (2, "Shelf", 7, 2, [(shelf_page(), None, "CharaChip/Shelf.png")]),
              (3, "Door", 2, 6, [([([TRANSFER, -1, FIELD_DOOR[0] - 1, FIELD_DOOR[1], 0, TRANSFER_WITH_TRANSITION], ())],
                                  None, "", 3, ((), 0, 3, 2, THROUGH))]),
              (4, "Arrival", 8, 6, [(arrival_check(), (ARRIVED, 0), "", 1)])]
    events += house_file_events()
    events.append(television_event())
    events.append(painting_event())
    events.append(indoors_event())
    # The events above stand where the room puts them.
    events = [(number, name, *in_room(x, y), pages) for number, name, x, y, pages in events]

    def ground(x, y):
        """Walls round a wooden floor, two tiles high at the back; a mat before the way out."""
        if (x, y) == HOUSE_EXIT:
            return DOOR_MAT
        rx, ry = x - ROOM[0], y - ROOM[1]
        if 1 <= rx <= 8 and 2 <= ry <= 6:
            return 0
        if 1 <= rx <= 8 and 0 <= ry <= 1:
            return WALL if ry == 0 else SKIRTED_WALL
        return DARK
    return map_file("House", 1, *HOUSE_SIZE, events, plain, ground)


def indoors_event():
    """Indoors there is no mist; the field sets its graphics again when the party goes back out."""
    no_fog = -1
    return (9, "Indoors", 0, 0, [([var(9000061, no_fog), var(SCENERY_SET, 0)], None, "", 2)])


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


def logo_sheet(x, y):
    # Two 320 x 96 logos one above the other; the title cuts the upper one. A gold ring with a
    # star, and a bar of gold beside it.
    top = y < 96
    ly = y % 96
    gold = (250, 210, 90, 255) if top else (150, 200, 250, 255)
    dx, dy = x - 60, ly - 48
    r2 = dx * dx + dy * dy
    if 30 ** 2 <= r2 < 40 ** 2:
        return gold
    if r2 < 30 ** 2 and abs(dx) + abs(dy) < 22 - abs(abs(dx) - abs(dy)) // 3:
        return gold
    if 115 <= x < 300 and 36 <= ly < 60 and (x - 115) % 24 < 18:
        return gold
    if 115 <= x < 300 and 64 <= ly < 68:
        return (gold[0] // 2, gold[1] // 2, gold[2] // 2, 255)
    return (0, 0, 0, 0)


def frame_cells(x, y):
    # Nine 16 x 16 cells: a light edge two pixels wide round a dark, half-transparent middle.
    edge = x < 2 or y < 2 or x > 45 or y > 45
    inner = x < 4 or y < 4 or x > 43 or y > 43
    if edge:
        return (230, 230, 250, 255)
    if inner:
        return (90, 100, 160, 255)
    return (10, 14, 50, 190)


def image_files():
    yield "Picture/Title.png", png(WIDTH, HEIGHT, title_picture)
    yield "Picture/Logo.png", png(320, 192, logo_sheet, alpha=True)
    yield "Picture/Frame.png", png(48, 48, frame_cells, alpha=True)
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

# The Field map's pond, painted with the water autotile (autotile 1, image 1 of the tile set), in
# the north-east clear of the walker's route.
POND = {(x, y) for x in range(14, 19) for y in range(2, 6)}
SCENERY_SET = normal(32)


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
    kind.entry("Sky", [0, 0, 2], ["Picture/Sky.png"]).entry("Mist", [0, 0, 1], ["Picture/Mist.png"])
    return kind


def map_graphics_commands():
    """The player's sheet (the followers take theirs from the party command), the sky panorama and
    the mist fog."""
    c = [([290, 1 | 50 << 4, -2, 0, 0, 0, 0, 0], ["CharaChip/Hero.png"], 0)]
    # Fog blend type 0 (alpha) at opacity 110; fog entry 1, panorama entry 0 of the list.
    c += [var(9000064, 0), var(9000065, 110), var(9000061, 1), var(9000066, 0)]
    return c + wipe_transition() + [var(SCENERY_SET, 1)]


# The transitions of the doors wipe from left to right through this graphic (System DB type 11).
WIPE = "SystemFile/Wipe.png"
WIPE_FRAMES = 60


def transition_graphic_type(t):
    return DbType("Transition graphics").text("File").entry("Wipe", texts=[WIPE]) if t == 11 else None


def wipe_transition():
    """System graphic 0 (the wipe) for the transitions that follow, each WIPE_FRAMES long."""
    return [([160, 0, WIPE_FRAMES], (), 0)]


def wipe(x, y):
    """Dark on the left, light on the right: the left goes first."""
    v = x * 255 // (WIDTH - 1)
    return (v, v, v)


def scenery_event():
    """Sets the map's graphics once, in parallel with whatever runs at the start."""
    return (8, "Scenery", 1, 1, [(map_graphics_commands(), (SCENERY_SET, 0), "", 2), ([], (SCENERY_SET, 1))])


def noise(x, y, seed):
    return ((x * 374761393 + y * 668265263 + seed * 2246822519) ^ (x * y * 3266489917)) >> 7 & 0xFF


def outdoor_tile(x, y):
    """Eight pieces a row, six rows: grass (piece 0), flowers, sand, the hedge (piece 8) and the
    trees of the border (piece 40)."""
    piece, px, py = (y // 32) * 8 + x // 32, x % 32, y % 32
    n = noise(x, y, piece) % 24
    if piece == WALL:
        leaf = (px // 4 + py // 4) % 3 == 0 or py < 3
        return (20 + n // 2, 70 + n, 25) if leaf else (30 + n, 100 + n, 35)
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
    """Floor boards (piece 0), the mat (piece 2), the back wall (pieces 8 and 10: plaster, the
    lower with a skirting) and the dark round the room (piece 9)."""
    piece, px, py = (y // 32) * 8 + x // 32, x % 32, y % 32
    n = noise(x, y, 5) % 16
    if piece == WALL:
        return (205 + n // 2, 195 + n // 2, 170)
    if piece == SKIRTED_WALL:
        return (90, 60, 40) if py >= 26 else (205 + n // 2, 195 + n // 2, 170)
    if piece == DARK:
        return (40 + n // 2, 30 + n // 2, 30)
    if piece == DOOR_MAT and 3 <= px <= 28 and 6 <= py <= 25:
        return (170, 40, 40) if (px + py) % 6 else (210, 170, 60)
    return (150 + n, 110 + n, 70) if py != 31 else (90, 60, 40)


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


def object_sheet(draw):
    """A sheet of the same size as a character's whose every cell shows one still object: draw(x, y)
    gives the colour at a place of the 32 x 48 cell, whose lower 32 x 32 stand on the tile."""
    return lambda x, y: draw(x % 32, y % 48)


CLEAR = (0, 0, 0, 0)


def door(x, y):
    """A wooden door in a stone frame."""
    if not (2 <= x <= 29 and 6 <= y <= 47):
        return CLEAR
    if x < 5 or x > 26 or y < 9:
        return (130, 130, 140, 255)
    if (x, y) in ((22, 28), (22, 29), (23, 28), (23, 29)):
        return (240, 210, 90, 255)
    return (90, 55, 25, 255) if (x - 5) % 7 == 0 else (140, 90, 45, 255)


def signpost(x, y):
    """A board on a post."""
    if 3 <= x <= 28 and 8 <= y <= 24:
        edge = x in (3, 28) or y in (8, 24)
        writing = 7 <= x <= 24 and y in (13, 14, 18, 19) and x % 4 != 0
        return (80, 50, 20, 255) if edge or writing else (210, 170, 110, 255)
    return (120, 80, 40, 255) if 14 <= x <= 17 and 25 <= y <= 46 else CLEAR


def stone(x, y):
    """A grey boulder, lighter at the top left."""
    dx, dy = (x - 16) / 13, (y - 36) / 10
    if dx * dx + dy * dy > 1:
        return CLEAR
    v = 150 - int(40 * (dx + dy))
    return (v, v, v + 6, 255)


def television(x, y):
    """A box on short legs whose screen is dark until the movie plays over it."""
    if 2 <= x <= 29 and 12 <= y <= 40:
        screen = 5 <= x <= 26 and 15 <= y <= 34
        return (40, 60, 80, 255) if screen else (50, 50, 55, 255)
    return (30, 30, 30, 255) if y > 40 and y <= 46 and x in (6, 7, 24, 25) else CLEAR


def painting(x, y):
    """A framed landscape on an easel."""
    if 4 <= x <= 27 and 4 <= y <= 30:
        if x < 7 or x > 24 or y < 7 or y > 27:
            return (200, 160, 60, 255)
        return (90, 160, 230, 255) if y < 18 else (70, 150, 70, 255)
    legs = y > 30 and y <= 46 and (abs(x - (10 - (y - 30) // 4)) <= 1 or abs(x - (21 + (y - 30) // 4)) <= 1)
    return (110, 70, 35, 255) if legs else CLEAR


def bookcase(x, y):
    """Three shelves of coloured books."""
    if not (1 <= x <= 30 and 2 <= y <= 47):
        return CLEAR
    if x < 3 or x > 28 or y < 4 or y in (16, 17, 30, 31) or y > 44:
        return (100, 60, 30, 255)
    colours = ((180, 40, 40), (40, 90, 170), (50, 140, 60), (200, 170, 60), (120, 60, 140))
    return colours[(x // 3 + y // 14) % len(colours)] + (255,)


def save_point(x, y):
    """A bright crystal over a ring of light."""
    dx, dy = abs(x - 15.5), abs(y - 26)
    if dx / 8 + dy / 14 <= 1:
        v = int(255 - 60 * (dx / 8 + dy / 14))
        return (v - 40, v, 255, 255)
    ring = ((x - 15.5) / 13) ** 2 + ((y - 42) / 4) ** 2
    return (150, 230, 255, 200) if 0.6 <= ring <= 1 else CLEAR


def chest(x, y):
    """A wooden chest with a gold band and lock."""
    if not (3 <= x <= 28 and 22 <= y <= 46):
        return CLEAR
    if y in (31, 32, 33) or (14 <= x <= 17 and 29 <= y <= 37):
        return (220, 180, 60, 255)
    return (90, 55, 25, 255) if x in (3, 28) or y in (22, 46) else (150, 95, 45, 255)


def shelf(x, y):
    """A low shelf with jars."""
    if not (2 <= x <= 29 and 14 <= y <= 47):
        return CLEAR
    if x < 4 or x > 27 or y < 16 or y in (30, 31) or y > 44:
        return (110, 70, 35, 255)
    jar = (x - 4) % 8 < 5 and (18 <= y < 30 or 34 <= y < 44)
    return (120, 180, 200, 255) if jar else (60, 40, 20, 255)


OBJECTS = {"Door": door, "Signpost": signpost, "Stone": stone, "Television": television, "Painting": painting,
           "Bookcase": bookcase, "SavePoint": save_point, "Chest": chest, "Shelf": shelf}


def sky(x, y):
    return (90 + y // 8, 150 + y // 10, 230) if noise(x // 8, y // 8, 9) % 23 else (250, 250, 255)


def mist(x, y):
    v = 150 + noise(x // 24, y // 24, 3) % 96
    return (v, v, v + 8)


def map_image_files():
    yield "MapChip/Outdoor.png", png(256, 192, outdoor_tile)
    yield "MapChip/Indoor.png", png(256, 192, indoor_tile)
    yield "MapChip/Water.png", png(64, 160, water)
    for name, body, hair in (("Hero", (40, 60, 200), (90, 50, 20)), ("Ann", (200, 50, 50), (230, 200, 60)),
                             ("Bob", (60, 160, 60), (30, 30, 30)), ("Villager", (150, 120, 60), (120, 120, 120)),
                             ("Walker", (120, 60, 160), (200, 200, 200))):
        yield "CharaChip/%s.png" % name, png(192, 192, sheet(body, hair), alpha=True)
    for name, draw in OBJECTS.items():
        yield "CharaChip/%s.png" % name, png(192, 192, object_sheet(draw), alpha=True)
    yield "Picture/Sky.png", png(WIDTH, HEIGHT, sky)
    yield WIPE, png(WIDTH, HEIGHT, wipe)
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


# Entry volumes in percent; the title music plays at 102, which the volume scale 2.5 makes the
# library's full volume 255, so that its output is the decoded file itself.
SOUND_VOLUMES = {"BGM/Title.ogg": 102}
SOUND_LOOPS = {}
TITLE_MUSIC_RATE = 48000


def add_sound_entries(kind, name):
    """The list entries of a sound type (the loader adds the ten file slots after them); the
    number after the tempo is the entry's loop point in milliseconds."""
    for data_name, file_name in SOUNDS.get(name, ()):
        kind.entry(data_name, [SOUND_VOLUMES.get(file_name, 100), 100, SOUND_LOOPS.get(file_name, 0)], [file_name])


def sound_id(kind, data_name):
    return [d for d, _ in SOUNDS[kind]].index(data_name)


def start_title_sounds():
    """At the start: the title music, and the cursor sound of the choice window (system variable 18)."""
    play_bgm = [140, sound_id("BGM", "Title theme") << 8, 0]
    return [(play_bgm, (), 0), var(9000018, sound_id("SE", "Cursor"))]


def title_music():
    """Half a second of intro, then a one-second phrase that loops; the loop tags in samples."""
    intro = notes(TITLE_MUSIC_RATE, [392, 523], 0.25)
    phrase = notes(TITLE_MUSIC_RATE, [659, 587, 523, 587], 0.25)
    tags = ["LOOPSTART=%d" % len(intro), "LOOPLENGTH=%d" % len(phrase)]
    return wave_file(TITLE_MUSIC_RATE, intro + phrase), tags


def use_midi_title_music():
    """The title music becomes a MIDI file, and the basic data asks for the MIDI library."""
    OPTIONS[3] = 1
    SOUNDS["BGM"][1] = ("Title theme", "BGM/Title.mid")
    SOUND_VOLUMES["BGM/Title.mid"] = 100


def midi_title_music():
    """One track of four quarter notes."""
    events = b""
    for note in (67, 72, 76, 72):
        events += bytes([0x00, 0x90, note, 0x60, 0x60, 0x80, note, 0x00])
    events += bytes([0x00, 0xFF, 0x2F, 0x00])
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) +
            b"MTrk" + struct.pack(">I", len(events)) + events)


def cursor_blip():
    return wave_file(22050, notes(22050, [1568], 0.05))


def write_kept_title_music(folder):
    """The kept Ogg file goes with every copy of the sample."""
    kept = os.path.join(DEFAULT_OUT, "BGM", "Title.ogg")
    if os.path.abspath(folder) != os.path.abspath(DEFAULT_OUT) and os.path.exists(kept):
        with open(kept, "rb") as f:
            write(folder, "BGM/Title.ogg", f.read())


def write_kept_movie(folder):
    """The kept movie goes with every copy of the sample."""
    kept = os.path.join(DEFAULT_OUT, "Movie", "Sample_loop.ogv")
    if os.path.abspath(folder) != os.path.abspath(DEFAULT_OUT) and os.path.exists(kept):
        with open(kept, "rb") as f:
            write(folder, "Movie/Sample_loop.ogv", f.read())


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
    parser.add_argument("--restart-fixture", action="store_true",
                        help="common events that restart the game once (for the restart check)")
    parser.add_argument("--midi", action="store_true", help="title music as a MIDI file")
    parser.add_argument("--no-opening", action="store_true",
                        help="the self check and the opening never start (for the picture fixture)")
    parser.add_argument("--picture-fixture", action="store_true",
                        help="a common event that shows the movie and the filtered pictures at the start")
    parser.add_argument("--data-version", type=int, metavar="N", help="the basic data's version word (default %d)" % DATA_VERSION)
    parser.add_argument("--title-volume", type=int, metavar="PERCENT", help="the title music's entry volume")
    parser.add_argument("--silent-start-map", action="store_true",
                        help="the first map plays no music, so that the title music is all that sounds at the start")
    parser.add_argument("--title-wave", metavar="FILE", help="write the title music as WAVE for the encoder, and stop")
    parser.add_argument("--music", metavar="FILE", help="a copy that plays this music through the BGM command and quits")
    parser.add_argument("--music-loop", type=int, default=0, metavar="MS", help="the music entry's loop field")
    parser.add_argument("--quit-after", type=float, default=10, metavar="SECONDS", help="how long the music plays")
    args = parser.parse_args()
    if args.title_wave:
        wave, tags = title_music()
        with open(args.title_wave, "wb") as f:
            f.write(wave)
        print(" ".join(tags))
        return
    if args.japanese:
        # Language codes 2 and up always show the English interface.
        OPTIONS[17], OPTIONS[20] = 1, 0
    if args.midi:
        use_midi_title_music()
    if args.data_version is not None:
        NUMBERS[15] = args.data_version
    if args.title_volume is not None:
        SOUND_VOLUMES["BGM/Title.ogg"] = args.title_volume
    music = None
    if args.music:
        with open(args.music, "rb") as f:
            music = ("BGM/Music" + os.path.splitext(args.music)[1], f.read())
        SOUNDS["BGM"].append(("Music", music[0]))
        SOUND_LOOPS[music[0]] = args.music_loop
    if args.silent_start_map or music:
        global START_MAP_MUSIC
        START_MAP_MUSIC = -1
    folder, plain = os.path.abspath(args.out), args.plain
    write(folder, "BasicData/Game.dat", build_game_dat(plain))
    for base, types in (("SysDataBase", system_database()), ("DataBase", user_database()),
                        ("CDataBase", variant_database())):
        dat, project = database_files(types, plain)
        write(folder, "BasicData/%s.dat" % base, dat)
        write(folder, "BasicData/%s.project" % base, project)
    if music:
        events = music_fixture_file(plain, args.quit_after)
        write(folder, music[0], music[1])
    elif args.restart_fixture:
        events = restart_fixture_file(plain)
    else:
        events = common_event_file(plain, args.no_opening, args.picture_fixture)
    write(folder, "BasicData/CommonEvent.dat", events)
    write(folder, "BasicData/TileSetData.dat", tile_set_file(plain))
    write(folder, MAPS[0][1], field_map(plain))
    write(folder, MAPS[1][1], house_map(plain))
    for relative, data in image_files():
        write(folder, relative, data)
    for relative, data in map_image_files():
        write(folder, relative, data)
    write(folder, SOUNDS["BGM"][0][1], field_music())
    write(folder, SOUNDS["SE"][0][1], chime())
    write(folder, "SE/Cursor.wav", cursor_blip())
    if args.midi:
        write(folder, "BGM/Title.mid", midi_title_music())
    else:
        write_kept_title_music(folder)
    write_kept_movie(folder)


if __name__ == "__main__":
    main()
