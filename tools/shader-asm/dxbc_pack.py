#!/usr/bin/env python3
"""Builds the Direct3D 11 base shader pack from the templates in Source/Library/Main/Shaders/D3D11:
every entry assembled to a DXBC container, the containers behind a table of 16-bit sizes (0 for an
absent entry), the whole packed with the library's LZ form and written as Base64 text with a size
prefix into a C++ source file.
    dxbc_pack.py --templates DIR --output FILE.cpp [--dump DIR]"""
import argparse
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from asm_parse import AsmError  # noqa: E402
from asm_template import assemble_entry  # noqa: E402
from dxbc_sm4 import assemble  # noqa: E402
from asm_lzpack import base64_with_size, lz_pack  # noqa: E402

VARIANTS = 7


def base_entries():
    """(name, template, values) per entry of the base pack in table order; None for an absent one."""
    entries = []
    for kind in range(7):  # the vertex kinds: three 2-D, four 3-D
        entries.append((f"Base_{kind}.vso", "Base2D.vs.tmpl" if kind < 3 else "Base3D.vs.tmpl", {"kind": kind}))
    for variant in range(VARIANTS):
        for ach in range(2):
            entries.append((f"NoTex_{variant}_{ach}.pso", "Draw2D.ps.tmpl",
                            {"blend": -1, "variant": variant, "c": 0, "t": 0, "ach": ach}))
    for blend in range(4):
        for variant in range(VARIANTS):
            for c in range(2):
                for t in range(2):
                    for ach in range(2):
                        entries.append((f"Tex{blend}_{variant}_{c}{t}{ach}.pso", "Draw2D.ps.tmpl",
                                        {"blend": blend, "variant": variant, "c": c, "t": t, "ach": ach}))
    # The mask combines: the mask image and its reversal, then through a mask graph by channel
    # (alpha, red, green, blue) and the same reversed.
    entries.append(("Mask.pso", "Mask.ps.tmpl", {"channel": -1, "reverse": 0}))
    entries.append(("MaskReverse.pso", "Mask.ps.tmpl", {"channel": -1, "reverse": 1}))
    for reverse in (0, 1):
        for channel, letter in enumerate("argb"):
            suffix = "Reverse" if reverse else ""
            entries.append((f"MaskGraph_{letter}{suffix}.pso", "Mask.ps.tmpl", {"channel": channel, "reverse": reverse}))
    entries.append(("Transfer.vso", "Transfer.vs.tmpl", {"coords": 2}))
    entries.append(("Transfer8.vso", "Transfer.vs.tmpl", {"coords": 8}))
    entries.append(("Transfer.pso", "Transfer.ps.tmpl", {}))
    assert len(entries) == 258
    return entries


# The model pack: the lit vertex shaders by [skinning kind][normal map][fog][lights on, one bit per
# slot 0-2], the unlit ones, the toon outline ones, the per-pixel ones (lighting left to the
# pixel shader, which takes the slots from 0 up that are on) and the shadowed per-pixel ones (the
# same, with the point's place in each shadow map's view) by [skinning kind][normal map][fog],
# the ones drawing into a shadow map and the outline ones drawing into a shadow map by [skinning
# kind][normal map]; then the pixel shaders: ordinary materials by [alpha test], the gradation
# toon type by [diffuse gradation multiplied][specular gradation added][alpha test], the sphere
# toon type by [sphere code][alpha test], ordinary materials with a second diffuse layer by [layer
# blend + 1, from 1][alpha test], ordinary materials lit per pixel by [layer blend + 1, 0 for
# none][normal map][lights on, 1-6][alpha test], the gradation type lit per pixel by [diffuse
# gradation multiplied][specular gradation added][normal map][lights on][alpha test] and the
# sphere type lit per pixel by [sphere code][lights on][alpha test], those three families again
# darkened by the shadow maps, the three-light set's pixel shaders that light per pixel (by the
# lights of slots 0-2 that are on) without and with the shadow maps: ordinary materials by [layer
# blend + 1][normal map][lights on, 0-3][alpha test], the gradation type by [diffuse
# multiplied][specular added][normal map][lights on][alpha test], the sphere type by [sphere
# code][lights on][alpha test], and the depth
# into a shadow map by [alpha test]. A normal map bends the light only per pixel, so the lit
# vertex shaders are made without one: the three-light set takes the per-pixel vertex shaders
# where a normal map or the shadow maps ask for lighting per pixel, and the pixel shaders of its
# per-vertex entries without shadow maps are never taken with a normal map (absent entries).
MODEL_KINDS, MODEL_FOGS, MODEL_LIGHT_MASKS, MODEL_LAYERS, MODEL_LIGHTS = 3, 4, 8, 5, 6
THREE_LIGHT_COUNTS = 4  # 0 to 3 lights on, in slots 0 to 2


def model_entries():
    entries = []

    plain_vertex = {"lit": 0, "lights": (0, 0, 0), "outline": 0, "pp": 0, "sm": 0, "shadow": 0}

    def vertex(name, fogs=MODEL_FOGS, **values):
        for k in range(MODEL_KINDS):
            for nm in range(2):
                for fog in range(fogs):
                    suffix = f"{k}{nm}{fog}" if fogs > 1 else f"{k}{nm}"
                    entries.append((f"{name}_{suffix}.vso", "Model.vs.tmpl",
                                    {**plain_vertex, **values, "fog": fog, "bones": 4 * k, "nm": nm}))

    for k in range(MODEL_KINDS):
        for fog in range(MODEL_FOGS):
            for mask in range(MODEL_LIGHT_MASKS):
                lights = tuple((mask >> n) & 1 for n in range(3))
                entries.append((f"ModelLit_{k}{fog}_{mask}.vso", "Model.vs.tmpl",
                                {**plain_vertex, "lit": 1, "lights": lights, "fog": fog, "bones": 4 * k, "nm": 0}))
    vertex("ModelUnlit")
    vertex("ModelOutline", outline=1)
    vertex("ModelPerPixel", pp=1)
    vertex("ModelShadowed", pp=1, sm=1)
    vertex("ModelShadow", fogs=1, shadow=1)
    vertex("ModelOutlineShadow", fogs=1, shadow=1, outline=1)
    plain = {"pp": 0, "nm": 0, "count": 0, "l": 0, "sm": 0, "depth": 0}
    for c in range(2):
        entries.append((f"Model_{c}.pso", "Model.ps.tmpl", {**plain, "c": c, "toon": 0}))
    for dl in range(2):
        for sl in range(2):
            for c in range(2):
                entries.append((f"ModelToon1_{dl}{sl}{c}.pso", "Model.ps.tmpl",
                                {**plain, "c": c, "toon": 1, "dl": dl, "sl": sl}))
    for sp in range(3):
        for c in range(2):
            entries.append((f"ModelToon2_{sp}{c}.pso", "Model.ps.tmpl", {**plain, "c": c, "toon": 2, "sp": sp}))
    for layer in range(1, 5):
        for c in range(2):
            entries.append((f"ModelLayer_{layer}{c}.pso", "Model.ps.tmpl", {**plain, "c": c, "toon": 0, "l": layer}))
    def per_pixel(prefix, sm):
        lit = {"pp": 1, "sm": sm, "depth": 0}
        for layer in range(MODEL_LAYERS):
            for nm in range(2):
                for count in range(1, MODEL_LIGHTS + 1):
                    for c in range(2):
                        entries.append((f"{prefix}PerPixel_{layer}{nm}{count}{c}.pso", "Model.ps.tmpl",
                                        {**lit, "c": c, "toon": 0, "l": layer, "nm": nm, "count": count}))
        for dl in range(2):
            for sl in range(2):
                for nm in range(2):
                    for count in range(1, MODEL_LIGHTS + 1):
                        for c in range(2):
                            entries.append((f"{prefix}Toon1PerPixel_{dl}{sl}{nm}{count}{c}.pso", "Model.ps.tmpl",
                                            {**lit, "c": c, "toon": 1, "dl": dl, "sl": sl, "l": 0, "nm": nm,
                                             "count": count}))
        for sp in range(3):
            for count in range(1, MODEL_LIGHTS + 1):
                for c in range(2):
                    entries.append((f"{prefix}Toon2PerPixel_{sp}{count}{c}.pso", "Model.ps.tmpl",
                                    {**lit, "c": c, "toon": 2, "sp": sp, "l": 0, "nm": 0, "count": count}))

    per_pixel("Model", 0)
    per_pixel("ModelShadowed", 1)

    def three_light(prefix, sm):
        lit = {"pp": 1, "sm": sm, "depth": 0}
        for layer in range(MODEL_LAYERS):
            for nm in range(2):
                for count in range(THREE_LIGHT_COUNTS):
                    for c in range(2):
                        entries.append((f"{prefix}Three_{layer}{nm}{count}{c}.pso", "Model.ps.tmpl",
                                        {**lit, "c": c, "toon": 0, "l": layer, "nm": nm, "count": count})
                                       if sm or nm else None)
        for dl in range(2):
            for sl in range(2):
                for nm in range(2):
                    for count in range(THREE_LIGHT_COUNTS):
                        for c in range(2):
                            entries.append((f"{prefix}Toon1Three_{dl}{sl}{nm}{count}{c}.pso", "Model.ps.tmpl",
                                            {**lit, "c": c, "toon": 1, "dl": dl, "sl": sl, "l": 0, "nm": nm,
                                             "count": count}) if sm or nm else None)
        for sp in range(3):
            for count in range(THREE_LIGHT_COUNTS):
                for c in range(2):
                    entries.append((f"{prefix}Toon2Three_{sp}{count}{c}.pso", "Model.ps.tmpl",
                                    {**lit, "c": c, "toon": 2, "sp": sp, "l": 0, "nm": 0, "count": count}))

    three_light("Model", 0)
    three_light("ModelShadowed", 1)
    for c in range(2):
        entries.append((f"ModelShadowDepth_{c}.pso", "Model.ps.tmpl", {**plain, "c": c, "toon": 0, "depth": 1}))
    return entries


# The standard 3-D pack: the groups of the table in order, indexed by fog mode F, shadow maps in
# use S, alpha test T, blend variant V and the light combinations. L6 numbers the non-increasing
# kind sequences (0 off, 1 point, 2 spot, 3 directional) of the six light slots, L3 those of slots
# 0-2 and C3 the non-increasing class triples (0 off, 1 point or spot, 2 directional), each in
# lexicographic order. The shaders are the model set's for a rigid mesh without a normal map, with
# the standard pixel tail of Normal3D.ps.tmpl: the lit vertex shaders read each light's type from
# its block, so a triple needs only which slots are on, and the per-pixel pixel shaders take the
# slots 0 to `count` - 1 (the front end fills the slots from 0 up), so a combination needs only its
# number of lights. The
# per-pixel pair is made for the combinations of four lights and more, the only ones it is chosen
# for. With shadow maps in use the per-vertex pair lights per pixel too, shaded by the maps: a
# light's diffuse and highlight must be shaded before they are summed, which a per-vertex sum no
# longer allows (as the model set does it).
def _sequences(length, top):
    if length == 0:
        return [()]
    return [(a,) + rest for a in range(top) for rest in _sequences(length - 1, a + 1)]


L6_SEQUENCES = _sequences(6, 4)
L3_TRIPLES = _sequences(3, 4)
C3_TRIPLES = _sequences(3, 3)
assert len(L6_SEQUENCES) == 84 and len(L3_TRIPLES) == 20 and len(C3_TRIPLES) == 10


def _lights_on(kinds):
    return sum(1 for k in kinds if k)


def normal3d_entries():
    plain_vertex = {"lit": 0, "lights": (0, 0, 0), "outline": 0, "pp": 0, "sm": 0, "shadow": 0, "bones": 0, "nm": 0}
    plain_pixel = {"pp": 0, "sm": 0, "count": 0, "nm": 0, "toon": 0}

    def per_pixel_vertex(fog, s):
        return (f"Normal3DPerPixel_{fog}{s}.vso", "Model.vs.tmpl", {**plain_vertex, "fog": fog, "pp": 1, "sm": s})

    def per_pixel_pixel(v, t, count, s):
        return (f"Normal3DPerPixel_{v}{t}_{count}{s}.pso", "Normal3D.ps.tmpl",
                {**plain_pixel, "variant": v, "ach": t, "pp": 1, "sm": s, "count": count})

    entries = [per_pixel_vertex(fog, s) for s in range(2) for fog in range(4)]
    for s in range(2):
        for kinds in L6_SEQUENCES:
            for v in range(7):
                for t in range(2):
                    count = _lights_on(kinds)
                    entries.append(per_pixel_pixel(v, t, count, s) if count >= 4 else None)
    entries.append(("Normal3DShadow.vso", "Model.vs.tmpl", {**plain_vertex, "fog": 0, "shadow": 1}))
    entries.append(None)
    for fog in range(4):
        entries.append((f"Normal3DUnlit_{fog}.vso", "Model.vs.tmpl", {**plain_vertex, "fog": fog}))
    for fog in range(4):
        for triple in L3_TRIPLES:
            lights = tuple(1 if k else 0 for k in triple)
            mask = lights[0] + 2 * lights[1] + 4 * lights[2]
            entries.append((f"Normal3DLit_{fog}_{mask}.vso", "Model.vs.tmpl",
                            {**plain_vertex, "lit": 1, "lights": lights, "fog": fog}))
    for fog in range(4):
        entries += [per_pixel_vertex(fog, 1)] * len(L3_TRIPLES)
    plain = {"pp": 0, "nm": 0, "count": 0, "l": 0, "sm": 0, "toon": 0}
    for t in range(2):
        entries.append((f"Normal3DShadow_{t}.pso", "Model.ps.tmpl", {**plain, "c": t, "depth": 1}))
    for v in range(7):
        for t in range(2):
            entries.append((f"Normal3D_{v}{t}.pso", "Normal3D.ps.tmpl", {**plain_pixel, "variant": v, "ach": t}))
    for s in range(2):
        for classes in C3_TRIPLES:
            for v in range(7):
                for t in range(2):
                    if s:
                        entries.append(per_pixel_pixel(v, t, _lights_on(classes), 1))
                    else:
                        entries.append((f"Normal3D_{v}{t}.pso", "Normal3D.ps.tmpl",
                                        {**plain_pixel, "variant": v, "ach": t}))
    assert len(entries) == 2822
    return entries


SHARED_ENTRY = 0x8000  # a size-table value with this bit names an earlier entry holding the same code


_sources = {}  # template folder: the templates of it this process has read


def _assemble(job):
    template_dir, name, template, values, dump_dir = job
    return assemble_entry(assemble, AsmError, template_dir, _sources.setdefault(template_dir, {}), name, template,
                          values, dump_dir)


def build(template_dir, dump_dir=None, entries=None, pool=None):
    """The size table and the codes; an entry sharing an earlier entry's name stores no code of its
    own, its table value being SHARED_ENTRY | that entry's number. The entries are assembled in
    `pool` when given (the packs hold thousands of them and the build waits for them)."""
    entries = entries if entries is not None else base_entries()
    jobs, numbers = [], {}  # numbers: name: number of the first entry with that code
    for number, entry in enumerate(entries):
        if entry is None or entry[0] in numbers:
            continue
        name, template, values = entry
        if number >= SHARED_ENTRY:
            raise AsmError(f"{name}: entry {number} is past what a shared entry can name")
        numbers[name] = number
        jobs.append((template_dir, name, template, values, dump_dir))
    assembled = pool.map(_assemble, jobs, chunksize=8) if pool else [_assemble(job) for job in jobs]
    code_of = {job[1]: code for job, code in zip(jobs, assembled)}
    sizes, codes = [], []
    for number, entry in enumerate(entries):
        if entry is None:
            sizes.append(0)
            continue
        name = entry[0]
        if numbers[name] != number:
            sizes.append(SHARED_ENTRY | numbers[name])
            continue
        code = code_of[name]
        if len(code) >= SHARED_ENTRY:
            raise AsmError(f"{name} is larger than a size-table entry holds")
        sizes.append(len(code))
        codes.append(code)
    table = b"".join(size.to_bytes(2, "little") for size in sizes)
    return table + b"".join(codes)


def _packed_text(block):
    return base64_with_size(lz_pack(block))


def write_source(path, packs):
    """packs: (symbol, text) pairs, each written as one string constant."""
    with open(path, "w", encoding="ascii") as f:
        f.write("// Generated by tools/shader-asm/dxbc_pack.py from Source/Library/Main/Shaders/D3D11.\n")
        f.write("namespace VaDed {\n")
        for symbol, text in packs:
            f.write(f"extern const char {symbol}[];\n")
            f.write(f"const char {symbol}[] =\n")
            for i in range(0, len(text), 100):
                f.write(f'    "{text[i:i + 100]}"\n')
            f.write(";\n")
        f.write("}  // namespace VaDed\n")


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--templates", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--dump")
    args = parser.parse_args(argv)
    with multiprocessing.Pool() as pool:
        try:
            blocks = [build(args.templates, args.dump, entries, pool)
                      for entries in (base_entries(), model_entries(), normal3d_entries())]
        except AsmError as error:
            print(f"dxbc_pack: {error}", file=sys.stderr)
            return 1
        texts = pool.map(_packed_text, blocks)
    write_source(args.output, list(zip(("D3D11BaseShaderPackText", "D3D11ModelShaderPackText",
                                        "D3D11Normal3DShaderPackText"), texts)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
