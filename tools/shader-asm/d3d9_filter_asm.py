"""Assembly pieces the Direct3D 9 filter templates share, offered to them as functions. Each
returns lines of shader-model 2 assembly. Colours are handled as bytes (0-255 held in floats) so
that the shaders give the software kernels' integer results; a quotient is corrected by its
remainder, since the reciprocal is not exact.

Registers the pieces keep for themselves: r10 and r11 (temporaries), c28-c31 (defined values):
    c28 = (255, 0.5, 1/255, 0)    c29 = (1224, 2404, 466, 0), the 12-bit luminance weights
    c30 = (1/256, 4096, 1/4096, 255 x 4096)    c31 = (0, 1, -1, 256)
and, for the down-scale, c27 = (1 / samples, 0.001)."""


def head(textures=1, samples=0):
    """The declarations every filter pixel shader starts with."""
    lines = ["ps_2_0"]
    for i in range(textures):
        lines.append(f".constant Texture{i} s{i}")
    lines.append(".constant Filter c0 21")
    for i in range(textures):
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


LETTERS = "RGBA"
BLEND_WORDS = ["Normal", None, "Multiple", "Difference", "Add", "Screen", "Overlay", "Dodge", "Burn", "Darken",
               "Lighten", "SoftLight", "HardLight", "Exclusion", "Normal_AlphaCh", "Add_AlphaCh", "Multiple_AOnly"]

HELPERS = {name: globals()[name] for name in
           ("head", "floor", "to_bytes", "out_bytes", "trunc", "corrected", "unpremultiply", "premultiply")}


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
    entries += _pma_pair("Level", "FilterLevel.ps.tmpl")
    entries += _pma_pair("GradientMap", "FilterGradientMap.ps.tmpl", rev=0)
    entries += _pma_pair("GradientMapRev", "FilterGradientMap.ps.tmpl", rev=1)
    entries.append(("Y2uv1ToRgb.pso", "FilterYuv.ps.tmpl", {"rra": 0}))
    entries.append(("Y2uv1ToRgb_RRA.pso", "FilterYuv.ps.tmpl", {"rra": 1}))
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
