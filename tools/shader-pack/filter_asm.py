"""Assembly pieces the Direct3D 11 filter templates share, offered to them as functions. Each
returns lines of shader-model 4 assembly; vector helpers work on all four components at once.
Colours are handled as bytes (0-255 held in floats, exact below 2^24) so that the shaders give
the software kernels' integer results."""

ONE_BITS = "l(0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000)"


def vec(value):
    """An immediate of four equal floats."""
    return f"l({value}, {value}, {value}, {value})"


def head(textures=1, coords=2):
    """The signature every filter pixel shader shares with the transfer's vertex shaders, the
    filter constant buffer (slot 3) and the textures with their samplers."""
    lines = ["ps_4_0", ".input SV_POSITION0 v0 xyzw position unused"]
    lines += [f".input TEXCOORD{i} v{i + 1} xy" for i in range(coords)]
    lines += [".output SV_TARGET0 o0 xyzw", ".cbuffer Filter cb3 80"]
    for i in range(textures):
        lines += [f".sampler Sampler{i} s{i}", f".texture Texture{i} t{i}"]
    return "\n".join(lines)


def to_bytes(dst, src):
    """dst = the 0-255 values of a sampled colour."""
    return f"mul {dst}, {src}, {vec(255.0)}\nround_ne {dst}, {dst}"


def out_bytes(src):
    """Writes a colour of bytes."""
    return f"div o0, {src}, {vec(255.0)}"


def floor_div(dst, n, d, t):
    """dst = floor(n / d) for integer values, exact: the quotient is corrected by the remainder.
    t is a temporary register (all four components)."""
    return "\n".join([
        f"div {dst}, {n}, {d}",
        f"round_ni {dst}, {dst}",
        f"mad {t}, -{dst}, {d}, {n}",
        f"lt {t}, {t}, {vec(0)}",
        f"and {t}, {t}, {ONE_BITS}",
        f"add {dst}, {dst}, -{t}",
        f"mad {t}, -{dst}, {d}, {n}",
        f"ge {t}, {t}, {d}",
        f"and {t}, {t}, {ONE_BITS}",
        f"add {dst}, {dst}, {t}",
    ])


def unpremultiply(dst, src, t1, t2):
    """dst.xyz = 0 for alpha 0, else min(255, floor(c x 255 / alpha)); dst.w = alpha (bytes).
    Uses r15 as well."""
    return "\n".join([
        f"mul {t1}, {src}, {vec(255.0)}",
        f"max {t2}, {src}.wwww, {vec(1.0)}",
        floor_div(dst, t1, t2, "r15"),
        f"min {dst}, {dst}, {vec(255.0)}",
        f"ne {t1}, {src}.wwww, {vec(0)}",
        f"and {dst}, {dst}, {t1}",
        f"mov {dst}.w, {src}.w",
    ])


def premultiply(dst, src, alpha, t1):
    """dst.xyz = floor(c x alpha / 255) (bytes); dst.w = alpha. Uses r14 and r15 as well."""
    return "\n".join([
        f"mul {t1}, {src}, {alpha}",
        f"mov r14.x, {alpha}",
        floor_div(dst, t1, vec(255.0), "r15"),
        f"mov {dst}.w, r14.x",
    ])


def luminance(dst, src):
    """The 12-bit luminance of a colour of bytes: 1224 red + 2404 green + 466 blue."""
    return f"dp3 {dst}, {src}.xyzx, l(1224.0, 2404.0, 466.0, 0)"
