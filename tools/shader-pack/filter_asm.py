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


def normalize3(reg, t):
    """reg.xyz = reg.xyz at length 1 (a zero vector stays finite); uses t.x."""
    return "\n".join([
        f"dp3 {t}.x, {reg}.xyzx, {reg}.xyzx",
        f"max {t}.x, {t}.x, l(1e-20)",
        f"rsq {t}.x, {t}.x",
        f"mul {reg}.xyz, {reg}.xyzx, {t}.xxxx",
    ])


def luminance(dst, src):
    """The 12-bit luminance of a colour of bytes: 1224 red + 2404 green + 466 blue."""
    return f"dp3 {dst}, {src}.xyzx, l(1224.0, 2404.0, 466.0, 0)"


def _floor256(reg):
    return f"mul {reg}, {reg}, l(0.00390625, 0.00390625, 0.00390625, 0.00390625)\nround_ni {reg}, {reg}"


def measure(colour):
    """The integer colour model of the software kernels from a colour of bytes: r4 = (max, min,
    max + min, L = (max + min) >> 1), r5.y = max - min, r13.x = the saturation S (0-256:
    (max - min) x 256 / d, d = the sum for L up to 128, else 512 - the sum; 0 for grey).
    Uses r5-r8 and r15."""
    c = colour
    return "\n".join([
        f"max r4.x, {c}.x, {c}.y", f"max r4.x, r4.x, {c}.z",
        f"min r4.y, {c}.x, {c}.y", f"min r4.y, r4.y, {c}.z",
        "add r4.z, r4.x, r4.y",
        "mul r4.w, r4.z, l(0.5)", "round_ni r4.w, r4.w",
        "add r5.x, -r4.z, l(512.0)",
        "ge r8.x, l(128.0), r4.w",
        "movc r5.x, r8.x, r4.z, r5.x",
        "max r5.x, r5.x, l(1.0)",
        "add r5.y, r4.x, -r4.y",
        f"mul r6, r5.yyyy, {vec(256.0)}",
        floor_div("r7", "r6", "r5.xxxx", "r15"),
        "eq r8.x, r5.y, l(0)",
        "movc r13.x, r8.x, l(0), r7.x",
    ])


def hue_quotients(colour):
    """r7.xyz = q(c) = ((max - c) x 256) / (max - min) per channel (r4, r5 from measure).
    Uses r5.z, r6 and r15."""
    return "\n".join([
        "max r5.z, r5.y, l(1.0)",
        f"add r6.xyz, -{colour}.xyzx, r4.xxxx",
        "mul r6.xyz, r6.xyzx, l(256.0, 256.0, 256.0, 0)",
        "mov r6.w, l(0)",
        floor_div("r7", "r6", "r5.zzzz", "r15"),
    ])


def hue_colour(hue):
    """r6.xyz = the hue colour (red, green, blue) of a hue of 0-1535 in six sectors of 256.
    Uses r5.yz, r7 and r8."""
    lines = [f"mul r5.y, {hue}, l(0.00390625)", "round_ni r5.y, r5.y", f"mad r5.z, -r5.y, l(256.0), {hue}",
             "mov r6, l(255.0, 0, 0, 0)", "add r6.z, -r5.z, l(255.0)"]
    sectors = [("255.0", "f", "0"), ("g", "255.0", "0"), ("0", "255.0", "f"), ("0", "g", "255.0"),
               ("f", "0", "255.0")]
    for sector, parts in enumerate(sectors):
        lines.append("mov r7, l(0, 0, 0, 0)")
        for component, part in zip("xyz", parts):
            if part == "f":
                lines.append(f"mov r7.{component}, r5.z")
            elif part == "g":
                lines.append(f"add r7.{component}, -r5.z, l(255.0)")
            elif part != "0":
                lines.append(f"mov r7.{component}, l({part})")
        lines += [f"eq r8.x, r5.y, l({sector}.0)", "movc r6, r8.xxxx, r7, r6"]
    return "\n".join(lines)


def recompose(s, lightness):
    """r6.xyz, a hue colour, moved toward grey 128 by 256 - s and then toward black or white by
    the lightness, as the software kernels' recomposition does. Uses r7, r8, r11 and r12."""
    return "\n".join([
        "add r12.xyz, -r6.xyzx, l(128.0, 128.0, 128.0, 0)",
        f"add r11.y, -{s}, l(256.0)",
        "mul r12.xyz, r12.xyzx, r11.yyyy",
        _floor256("r12.xyz"),
        "add r6.xyz, r6.xyzx, r12.xyzx",
        "add r12.xyz, -r6.xyzx, l(255.0, 255.0, 255.0, 0)",
        f"add r11.z, {lightness}, l(-128.0)",
        "mul r11.z, r11.z, l(2.0)",
        "mul r12.xyz, r12.xyzx, r11.zzzz",
        _floor256("r12.xyz"),
        "add r12.xyz, r12.xyzx, r6.xyzx",
        f"mul r11.w, {lightness}, l(2.0)",
        "mul r7.xyz, r6.xyzx, r11.wwww",
        _floor256("r7.xyz"),
        f"lt r8.x, l(128.0), {lightness}",
        "movc r6.xyz, r8.xxxx, r12.xyzx, r7.xyzx",
    ])
