#!/usr/bin/env python3
"""Reads the captures of the sample's door transition on one renderer against the software
renderer's. For each capture and each column of the band above the message window it finds how far
the column has turned from the field to the house (0 the field, 1 the house), from the pixels
where the two differ clearly; the wipe's edge is where that share crosses one half.
    wipe_edge.py SOFTWARE_FOLDER DEVICE_FOLDER [edge-only]
Each folder holds field.png, house.png and captures/*.rgb, the band's raw RGB (door-walk.sh). Prints one line per check
and what it found; the exit status is the number of failed checks.
A capture of the device during the transition must show the house left of its edge and the field
right of it; a plain fade turns every column alike and has no edge. The transition steps its border
once a frame, so every capture, whenever it was taken, shows one of the frames' edges: each
renderer's captures must have their edge at a column its own arithmetic gives for some frame, and
at every frame the device's arithmetic must put the edge at software's column within a few pixels.
Where a software capture happens to show the same progress (the edge within a few columns), the two
must turn alike in every column; with edge-only the columns beside the edge are left to the
device: a renderer that weighs the border by its own ramp turns them otherwise than software, at
the same edge."""
import glob
import os
import subprocess
import sys

WIDTH, BAND = 640, 190  # the band above the message window
EDGE_SLACK = 4          # columns between the device's edge and software's at the same progress
SHARE_SLACK = 0.06      # of the turn, column by column, between captures at the same progress
CLEAR = 96              # the band's half width beyond which a column has turned fully

# The sample's transitions (tools/make-sample-game.py): 60 frames through its wipe graphic, whose
# blend value is x * 255 / 639 in every row, drawn by the shell with a border range of 64 and the
# border 255 - countdown * 255 / 60 (countdown 60 down to 0, a step a frame).
FRAMES, BORDER_RANGE = 60, 64
# A column's share is read from pixels where house and field differ by at least 48 levels of a
# channel, and each renderer rounds its mix by less than one level: the share is off by at most
# 1/48. Both renderers turn a column over 255/4 blend values (software's table by 256/65 a value,
# the devices' factor times 4), 2.5 columns a value: the share changes by 4/639 a column, so the
# edge a capture shows lies within 639/(4 x 48) = 3.3 columns of the one its renderer's arithmetic
# gives. Half a frame's step (12 to 15 columns) is more than twice that.
OWN_SLACK = 639 / (4 * 48)
SAME_COLUMN = 4         # "the same column within a few pixels" between the renderers' arithmetic


def blend_value(x):
    return x * 255 // (WIDTH - 1)


def software_weight(v, border):
    """The old screen's weight through software's border table for the blend value v."""
    r = BORDER_RANGE + 1
    shift = 256 - (border * ((65536 // r) + 256)) // 256
    return min(max(v * 256 // r + shift, 0), 255) / 255


def device_weight(v, border):
    """The old screen's weight through the devices' wipe stages at a border range of 64: the blend
    value moved by the factor's alpha (subtracted below the border's midpoint, added above it),
    then times 4."""
    n, q, scale = 1280, 1024, 4
    u = n - border * n // 255
    shift = -(255 - u * 255 // q) if u < q else (u - q) // scale
    return min(max(scale * (v + shift) / 255, 0.0), 1.0)


def frame_edges(weight):
    """{countdown: edge column} for each frame whose edge lies on the screen."""
    out = {}
    for countdown in range(FRAMES + 1):
        border = 255 - countdown * 255 // FRAMES
        at = edge([1 - weight(blend_value(x), border) for x in range(WIDTH)])
        if at is not None:
            out[countdown] = at
    return out


def nearest_frame(at, edges):
    countdown = min(edges, key=lambda c: abs(edges[c] - at))
    return countdown, at - edges[countdown]


def rgb(path):
    data = subprocess.run(["convert", path, "-crop", f"{WIDTH}x{BAND}+0+0", "+repage", "-depth", "8", "rgb:-"],
                          capture_output=True).stdout
    return data if len(data) == WIDTH * BAND * 3 else None


def columns(field, house):
    """Per column, the pixels that tell house from field (every other row, the channel where they
    differ most, by at least 48 levels): (place in the band, field's level, house's less field's).
    They are the same for every capture of a folder, which is read a few hundred times over."""
    out = []
    for x in range(WIDTH):
        column = []
        for y in range(0, BAND, 2):
            i = (y * WIDTH + x) * 3
            c = max(range(3), key=lambda k: abs(house[i + k] - field[i + k]))
            span = house[i + c] - field[i + c]
            if abs(span) >= 48:
                column.append((i + c, field[i + c], span))
        out.append(column)
    return out


def shares(capture, columns):
    """The turned share of each column, or None for a column where house and field look alike."""
    return [sum((capture[i] - f) / span for i, f, span in column) / len(column) if column else None
            for column in columns]


def edge(profile):
    """The column where the share falls through one half, from the left; None without one."""
    known = [(x, s) for x, s in enumerate(profile) if s is not None]
    for (x0, s0), (x1, s1) in zip(known, known[1:]):
        if s0 >= 0.5 > s1:
            return x0 + (s0 - 0.5) / (s0 - s1) * (x1 - x0)
    return None


def transitional(profile):
    known = [s for s in profile if s is not None]
    return known and not all(s > 0.97 for s in known) and not all(s < 0.03 for s in known)


def wipe_shaped(profile, at):
    """The house left of the edge and the field right of it, each fully beyond the band."""
    for x, s in enumerate(profile):
        if s is None:
            continue
        if x < at - CLEAR and s < 0.9:
            return f"column {x} is only {s:.2f} house, {at - x:.0f} columns left of the edge"
        if x > at + CLEAR and s > 0.1:
            return f"column {x} is already {s:.2f} house, {x - at:.0f} columns right of the edge"
    return None


def read(folder):
    field, house = rgb(os.path.join(folder, "field.png")), rgb(os.path.join(folder, "house.png"))
    captures = []
    if field is None or house is None:
        return captures
    known = columns(field, house)
    for path in sorted(glob.glob(os.path.join(folder, "captures", "*.rgb"))):
        with open(path, "rb") as f:
            capture = f.read()
        if len(capture) != WIDTH * BAND * 3:
            capture = None
        # The field before the wipe or the house after it, pixel for pixel: every column is then
        # turned alike, which is no transition.
        if capture is None or capture in (field, house):
            continue
        profile = shares(capture, known)
        if transitional(profile):
            captures.append((os.path.basename(path), profile, edge(profile)))
    return captures


def main():
    software, device = read(sys.argv[1]), read(sys.argv[2])
    edge_only = len(sys.argv) > 3 and sys.argv[3] == "edge-only"
    failed = 0

    def check(ok, text):
        nonlocal failed
        print(("ok: " if ok else "FAIL: ") + text)
        failed += 0 if ok else 1

    check(len(software) >= 3, f"software shows the transition in {len(software)} captures")
    check(len(device) >= 3, f"the device shows the transition in {len(device)} captures")
    shaped, matched, unlike = 0, 0, []
    for name, profile, at in device:
        if at is None:
            # The edge lies off the screen while the border band enters or leaves it: every
            # column has then turned little or nearly all the way, the left no less than the
            # right. A fade turns the whole screen alike through the middle shares too.
            flat = [s for s in profile if s is not None]
            mean = sum(flat) / len(flat)
            if 0.2 <= mean <= 0.8 or flat[0] < flat[-1] - 0.05:
                unlike.append(f"{name} has no edge (its columns turned {min(flat):.2f} to {max(flat):.2f})")
            continue
        problem = wipe_shaped(profile, at)
        if problem:
            unlike.append(f"{name} (edge at column {at:.0f}): {problem}")
            continue
        shaped += 1
        near = [(abs(at - s_at), s_profile) for _, s_profile, s_at in software if s_at is not None]
        if not near:
            continue
        distance, s_profile = min(near, key=lambda n: n[0])
        if distance > EDGE_SLACK:
            continue
        if edge_only:
            matched += 1
            continue
        worst = max((abs(a - b), x) for x, (a, b) in enumerate(zip(profile, s_profile))
                    if a is not None and b is not None)
        if worst[0] > SHARE_SLACK:
            unlike.append(f"{name} (edge at column {at:.0f}) turns column {worst[1]} {worst[0]:.2f} apart from "
                          "software at the same progress")
            continue
        matched += 1
    check(not unlike, "every device capture during the transition is a wipe: house left of its edge, field right"
          + ("" if not unlike else "; " + "; ".join(unlike[:3])))
    check(shaped >= 2, f"{shaped} device captures are wipe-shaped")

    software_edges, device_edges = frame_edges(software_weight), frame_edges(device_weight)
    apart = max(abs(device_edges[c] - software_edges[c]) for c in software_edges.keys() & device_edges.keys())
    check(apart <= SAME_COLUMN, f"at every frame the device's edge is {apart:.1f} columns or less from software's")
    for label, captures, edges in (("software", software, software_edges), ("the device", device, device_edges)):
        off = []
        for name, _, at in captures:
            # An edge a few columns from the side may be the border band coming on or going off.
            if at is None or not CLEAR / 8 < at < WIDTH - CLEAR / 8:
                continue
            countdown, distance = nearest_frame(at, edges)
            if abs(distance) > OWN_SLACK:
                off.append(f"{name} at column {at:.1f}, {distance:+.1f} from frame {FRAMES - countdown}'s edge")
        check(not off, f"{label}'s captures show their edge where a frame of the transition puts it"
              f" (within {OWN_SLACK:.1f} columns)" + ("" if not off else "; " + "; ".join(off[:3])))
    print(f"info: {matched} device captures match a software capture at the same progress "
          f"(edge within {EDGE_SLACK} columns, every column within {SHARE_SLACK})")
    return failed


if __name__ == "__main__":
    sys.exit(main())
