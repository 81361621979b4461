"""Assembly pieces the Direct3D 9 filter templates share, offered to them as functions. Each
returns lines of shader-model 2 assembly. Colours are handled as bytes (0-255 held in floats) so
that the shaders give the software kernels' integer results; a quotient is corrected by its
remainder, since the reciprocal is not exact.

Registers the pieces keep for themselves: r10 and r11 (temporaries), c28-c31 (defined values):
    c28 = (255, 0.5, 1/255, 0)    c29 = (1224, 2404, 466, 0), the 12-bit luminance weights
    c30 = (1/256, 4096, 1/4096, 255 x 4096)    c31 = (0, 1, -1, 256)
and, for the down-scale, c27 = (1 / samples, 0.001). The hue and lightness pieces (measure,
quotients, hue_colour, recompose) work on bytes in r2-r9 as each says, with the values of
hsl_defs() in c24-c26."""


def head(textures=1, samples=0, coords=0):
    """The declarations every filter pixel shader starts with; coords, when given, is the number of
    coordinate pairs the vertices bring (one per texture otherwise)."""
    lines = ["ps_2_0"]
    for i in range(textures):
        lines.append(f".constant Texture{i} s{i}")
    lines.append(".constant Filter c0 21")
    for i in range(coords or textures):
        lines.append(f"dcl t{i}.xy")
    for i in range(textures):
        lines.append(f"dcl_2d s{i}")
    lines += ["def c28, 255.0, 0.5, 0.003921568627451, 0", "def c29, 1224.0, 2404.0, 466.0, 0",
              "def c30, 0.00390625, 4096.0, 0.000244140625, 1044480.0", "def c31, 0, 1.0, -1.0, 256.0"]
    if samples:
        # the average's scale and the margin that keeps a whole result whole
        lines.append(f"def c27, {1.0 / samples!r}, 0.001, 0, 0")
    return "\n".join(lines)


def floor(dst, src):
    return f"frc r11, {src}\nadd {dst}, {src}, -r11"


def to_bytes(dst, src):
    """dst = the 0-255 values of a sampled colour, rounded to the nearest."""
    return f"mad {dst}, {src}, c28.x, c28.y\n{floor(dst, dst)}"


def out_bytes(src):
    """Writes a colour of bytes."""
    return f"mul r11, {src}, c28.z\nmov oC0, r11"


def trunc(dst, src):
    """dst = src rounded toward zero; dst and src differ."""
    return "\n".join([
        f"frc r11, {src}",
        f"add {dst}, {src}, -r11",
        "cmp r11, -r11, c31.x, c31.y",
        f"cmp r11, {src}, c31.x, r11",
        f"add {dst}, {dst}, r11",
    ])


def corrected(dst, n, d):
    """dst, an estimate of floor(n / d) for whole n and d, corrected by the remainder."""
    return "\n".join([
        floor(dst, dst),
        f"mad r11, -{dst}, {d}, {n}",
        "cmp r11, r11, c31.x, c31.y",
        f"add {dst}, {dst}, -r11",
        f"mad r11, -{dst}, {d}, {n}",
        f"add r11, r11, -{d}",
        "cmp r11, r11, c31.y, c31.x",
        f"add {dst}, {dst}, r11",
    ])


def unpremultiply(dst, src, t):
    """dst.xyz = 0 for alpha 0, else min(255, floor(c x 255 / alpha)); dst.w = alpha (bytes).
    t is a temporary; uses r10 as well."""
    return "\n".join([
        f"mul {t}, {src}, c28.x",
        f"max r10.w, {src}.w, c31.y",
        "rcp r10.x, r10.w",
        f"mul {dst}, {t}, r10.x",
        corrected(dst, t, "r10.w"),
        f"min {dst}, {dst}, c28.x",
        f"cmp {dst}, -{src}.w, c31.x, {dst}",
        f"mov {dst}.w, {src}.w",
    ])


def premultiply(dst, src, alpha, t):
    """dst.xyz = floor(c x alpha / 255) (bytes); dst.w = alpha. t is a temporary; uses r10.w."""
    return "\n".join([
        f"mov r10.w, {alpha}",
        f"mul {t}, {src}, r10.w",
        f"mul {dst}, {t}, c28.z",
        corrected(dst, t, "c28.x"),
        f"mov {dst}.w, r10.w",
    ])


def hsl_defs():
    """c24 = (512, 128, 1536, -2), c25 = (0, 4, 2, 6): the sector offsets of red, green, blue and the
    sector count, c26 = (0, 512, 1024, 0.5): the hue where each channel is the maximum."""
    return "\n".join(["def c24, 512.0, 128.0, 1536.0, -2.0", "def c25, 0, 4.0, 2.0, 6.0",
                      "def c26, 0, 512.0, 1024.0, 0.5"])


def measure(c):
    """Of the colour c (bytes): r2 = (max, min, sum, L = sum >> 1), r3.x = max - min and r3.y = the
    saturation S = (max - min) x 256 / d, d = sum for L <= 128, else 512 - sum (0 for a grey)."""
    return "\n".join([
        f"max r2.x, {c}.x, {c}.y",
        f"max r2.x, r2.x, {c}.z",
        f"min r2.y, {c}.x, {c}.y",
        f"min r2.y, r2.y, {c}.z",
        "add r2.z, r2.x, r2.y",
        "mul r2.w, r2.z, c28.y",
        floor("r2.w", "r2.w"),
        "add r3.x, r2.x, -r2.y",
        "add r3.z, c24.x, -r2.z",
        "add r3.w, c24.y, -r2.w",
        "cmp r3.z, r3.w, r2.z, r3.z",
        # only black has d = 0, and its span is 0 as well
        "max r3.z, r3.z, c31.y",
        "mul r3.w, r3.x, c31.w",
        "rcp r3.y, r3.z",
        "mul r3.y, r3.w, r3.y",
        corrected("r3.y", "r3.w", "r3.z"),
    ])


def quotients(c):
    """r4.xyz = ((max - c) x 256) / (max - min) per channel of c, after measure(c); a grey divides
    by 1 (its saturation 0 makes its hue of no account). Uses r5 and r6."""
    return "\n".join([
        f"add r5, -{c}, r2.x",
        "mul r5, r5, c31.w",
        "max r6.w, r3.x, c31.y",
        "rcp r6.x, r6.w",
        "mul r4, r5, r6.x",
        corrected("r4", "r5", "r6.w"),
    ])


def hue_colour(dst, hue):
    """dst.xyz = the hue colour of a hue of 0-1535: with f = hue & 255 and the sector hue >> 8, each
    channel follows 255, 255 - f, 0, 0, f, 255 over the sectors, green four sectors on from red
    and blue two. Uses r5, r7, r8 and r9; dst may not be one of them."""
    return "\n".join([
        f"mul r5.x, {hue}, c30.x",
        floor("r5.y", "r5.x"),
        f"mad r5.z, -r5.y, c31.w, {hue}",
        "add r7.xyz, r5.y, c25",
        "add r8.xyz, r7, -c25.w",
        "cmp r7.xyz, r8, r8, r7",
        "add r8.x, c28.x, -r5.z",
        "mov r9.xyz, c28.x",
        "add r7.xyz, r7, -c26.w",
        "cmp r9.xyz, r7, r8.x, r9",
        "add r7.xyz, r7, -c31.y",
        "cmp r9.xyz, r7, c31.x, r9",
        "add r7.xyz, r7, c24.w",
        "cmp r9.xyz, r7, r5.z, r9",
        "add r7.xyz, r7, -c31.y",
        "cmp r9.xyz, r7, c28.x, r9",
        f"mov {dst}.xyz, r9",
    ])


def recompose(hc, s, lightness):
    """hc.xyz, a hue colour, moved toward grey 128 by the saturation weight s (0-256):
    c + (((128 - c) (256 - s)) >> 8), then toward white when the lightness is above 128,
    c + (((255 - c) (L - 128) 2) >> 8), else toward black, (L 2 c) >> 8; kept to its low byte.
    Uses r7, r8 and r9; hc may not be one of them."""
    return "\n".join([
        f"add r7, -{hc}, c24.y",
        f"add r8.x, -{s}, c31.w",
        "mul r7, r7, r8.x",
        "mul r7, r7, c30.x",
        floor("r7", "r7"),
        f"add {hc}.xyz, {hc}, r7",
        f"add r8.y, {lightness}, -c24.y",
        "add r8.z, r8.y, r8.y",
        f"add r7, -{hc}, c28.x",
        "mul r7, r7, r8.z",
        "mul r7, r7, c30.x",
        floor("r7", "r7"),
        f"add r7, r7, {hc}",
        f"mul r9, {hc}, {lightness}",
        "add r9, r9, r9",
        "mul r9, r9, c30.x",
        floor("r9", "r9"),
        f"cmp {hc}.xyz, -r8.y, r9, r7",
        f"add r7, {hc}, -c31.w",
        f"cmp {hc}.xyz, r7, r7, {hc}",
    ])


LETTERS = "RGBA"
BLEND_WORDS = ["Normal", None, "Multiple", "Difference", "Add", "Screen", "Overlay", "Dodge", "Burn", "Darken",
               "Lighten", "SoftLight", "HardLight", "Exclusion", "Normal_AlphaCh", "Add_AlphaCh", "Multiple_AOnly"]

HELPERS = {name: globals()[name] for name in
           ("head", "floor", "to_bytes", "out_bytes", "trunc", "corrected", "unpremultiply", "premultiply",
            "hsl_defs", "measure", "quotients", "hue_colour", "recompose")}


def _pma_pair(name, template, **values):
    return [(f"{name}.pso", template, {**values, "pma": 0}), (f"{name}_PMA.pso", template, {**values, "pma": 1})]


def filter_entries():
    """(file name, template, values) of every filter shader of the archive."""
    entries = [("Mono.pso", "FilterMono.ps.tmpl", {})]
    entries += _pma_pair("Invert", "FilterInvert.ps.tmpl")
    entries += _pma_pair("TwoColor", "FilterTwoColor.ps.tmpl")
    entries += _pma_pair("Replacement", "FilterReplacement.ps.tmpl")
    for size in (8, 16, 32):
        entries.append((f"Gauss_{size:02d}Pixel_PS.pso", "FilterGauss.ps.tmpl", {"taps": size // 2}))
    for divisor, samples in ((2, 1), (4, 4), (8, 16)):
        entries.append((f"DownScaleX{divisor}.pso", "FilterDownScale.ps.tmpl", {"samples": samples}))
    for greater in (0, 1):
        for fill in (0, 1):
            word = ("Fill" if fill else "") + ("Greater" if greater else "Less")
            entries += _pma_pair(f"BrightClip{word}", "FilterBrightClip.ps.tmpl", fill=fill, greater=greater)
    entries += _pma_pair("BrightnessScale", "FilterBrightScale.ps.tmpl")
    # Hue mode 1 in one pass; hue mode 0 in two: the colour un-premultiplied and brightened, then
    # the hue, saturation and lightness taken apart and put together again.
    entries += _pma_pair("Hsb_HSB_HLOCK", "FilterHsb.ps.tmpl", part="whole", lock=1)
    entries += _pma_pair("Hsb_RGB_TO_HSB", "FilterHsb.ps.tmpl", part="first", lock=0)
    entries += _pma_pair("Hsb_HSB_TO_RGB", "FilterHsb.ps.tmpl", part="second", lock=0)
    entries += _pma_pair("Level", "FilterLevel.ps.tmpl")
    entries += _pma_pair("GradientMap", "FilterGradientMap.ps.tmpl", rev=0)
    entries += _pma_pair("GradientMapRev", "FilterGradientMap.ps.tmpl", rev=1)
    for uv, word in ((0, "Y2uv2"), (1, "Y2uv1")):
        entries.append((f"{word}ToRgb.pso", "FilterYuv.ps.tmpl", {"uv": uv, "rra": 0}))
        entries.append((f"{word}ToRgb_RRA.pso", "FilterYuv.ps.tmpl", {"uv": uv, "rra": 1}))
    entries.append(("Bicubic.pso", "FilterBicubic.ps.tmpl", {}))
    entries.append(("Lanczos3.pso", "FilterLanczos3.ps.tmpl", {}))
    # The blend modes by code, with their premultiplied twins (code + 17).
    for mode, word in enumerate(BLEND_WORDS):
        if word:
            entries += _pma_pair(f"BasBF_{word}", "FilterBlend.ps.tmpl", mode=mode)
    # The RGBA mix: the generic shader, the source colour with a blend channel as alpha, and one
    # source channel in every colour with a blend channel as alpha.
    entries += _pma_pair("RGBAMix_Base", "FilterRgbaMix.ps.tmpl", generic=1)
    for pma in (0, 1):
        suffix = "_PMA" if pma else ""
        for a in range(4):
            entries.append((f"RGBAMix_SRSGSBB{LETTERS[a]}{suffix}.pso", "FilterRgbaMix.ps.tmpl",
                            {"generic": 0, "sel": (0, 1, 2, 4 + a)}))
            for c in range(3):
                l = LETTERS[c]
                entries.append((f"RGBAMix_S{l}S{l}S{l}B{LETTERS[a]}{suffix}.pso", "FilterRgbaMix.ps.tmpl",
                                {"generic": 0, "sel": (c, c, c, 4 + a)}))
    entries.append(("PremultipliedAlpha.pso", "FilterAlpha.ps.tmpl", {"to": 1}))
    entries.append(("InterpolatedAlpha.pso", "FilterAlpha.ps.tmpl", {"to": 0}))
    return entries


def prebuilt_mix_entries():
    """The 512 prebuilt RGBA-mix entries at pma + 2 (A + 4 (B + 4 (G + 4 R)))."""
    return [(f"RGBAMix_{r}{g}{b}{a}_{pma}.pso", "FilterRgbaMix.ps.tmpl", {"generic": 0, "sel": (r, g, b, a)})
            for r in range(4) for g in range(4) for b in range(4) for a in range(4) for pma in (0, 1)]
