"""Shader-model 4 token streams and the DXBC container around them (input and output signatures,
resource definitions, shader code), from statements of the common front end.

Source form (see the shaders under Source/Library/Main/Shaders/D3D11):
    ps_4_0                               the version line comes first (vs_4_0, ps_4_0, gs_4_0, vs_5_0, ps_5_0)
    .input COLOR0 v1 xyzw [position] [linear|constant|noperspective|centroid] [unused] [uint]
    .output SV_TARGET0 o0 xyzw [position]
    .sampler name s0
    .texture name t0 [texture2d|texture3d|texturecube] [float]
    .cbuffer name cb0 <16-byte rows>
    .var cbname name <byte offset> <byte size>     a variable of the last .cbuffer
    .primitive triangle|line|point       a geometry shader's input primitive (its inputs then are
                                         read as v[vertex][register])
    .topology trianglestrip|linestrip|pointlist    and its output, with
    .maxvertices N                       the most vertices one invocation emits
    mul_sat o0.xyzw, r0, v1              instructions; temporaries are declared from their use
    mov r1, cb3[r0.x + 2]                a constant row chosen by a temporary's component
An input marked unused stands in the signature without a declaration. Inputs, outputs, samplers, textures and constant buffers make both their declarations and the
signature and resource chunks, so the two can never disagree.
"""
import struct

from asm_parse import AsmError, parse
from dxbc_checksum import seal

# name: (opcode, number of operands)
OPCODES = {
    "add": (0, 3), "and": (1, 3), "break": (2, 0), "breakc": (3, 1), "continue": (7, 0), "continuec": (8, 1),
    "deriv_rtx": (11, 2), "deriv_rty": (12, 2), "discard": (13, 1), "div": (14, 3), "dp2": (15, 3),
    "dp3": (16, 3), "dp4": (17, 3), "else": (18, 0), "endif": (21, 0), "endloop": (22, 0), "eq": (24, 3),
    "exp": (25, 2), "frc": (26, 2), "ftoi": (27, 2), "ftou": (28, 2), "ge": (29, 3), "iadd": (30, 3),
    "if": (31, 1), "ieq": (32, 3), "ige": (33, 3), "ilt": (34, 3), "imad": (35, 4), "imax": (36, 3),
    "imin": (37, 3), "ine": (39, 3), "ineg": (40, 2), "ishl": (41, 3), "ishr": (42, 3), "itof": (43, 2),
    "ld": (45, 3), "log": (47, 2), "loop": (48, 0), "lt": (49, 3), "mad": (50, 4), "min": (51, 3),
    "max": (52, 3), "mov": (54, 2), "movc": (55, 4), "mul": (56, 3), "ne": (57, 3), "nop": (58, 0),
    "not": (59, 2), "or": (60, 3), "ret": (62, 0), "retc": (63, 1), "round_ne": (64, 2), "round_ni": (65, 2),
    "round_pi": (66, 2), "round_z": (67, 2), "rsq": (68, 2), "sample": (69, 4), "sample_l": (72, 5),
    "sample_b": (74, 5), "sqrt": (75, 2), "sincos": (77, 3), "ult": (79, 3), "uge": (80, 3), "umax": (83, 3),
    "umin": (84, 3), "ushr": (85, 3), "utof": (86, 2), "xor": (87, 3), "emit": (19, 0), "cut": (9, 0),
}
# Instructions whose test (zero or nonzero) is a modifier of the name.
TESTED = {"breakc", "continuec", "discard", "if", "retc"}

OP_DCL_RESOURCE, OP_DCL_CONSTANT_BUFFER, OP_DCL_SAMPLER = 88, 89, 90
OP_DCL_INPUT, OP_DCL_INPUT_SIV, OP_DCL_INPUT_PS, OP_DCL_INPUT_PS_SIV = 95, 97, 98, 100
OP_DCL_OUTPUT, OP_DCL_OUTPUT_SIV, OP_DCL_TEMPS = 101, 103, 104
OP_DCL_GS_OUTPUT_TOPOLOGY, OP_DCL_GS_INPUT_PRIMITIVE, OP_DCL_MAX_OUTPUT_VERTICES = 92, 93, 94
GS_PRIMITIVES = {"point": (1, 1), "line": (2, 2), "triangle": (3, 3)}  # (token, vertices)
GS_TOPOLOGIES = {"pointlist": 1, "linestrip": 3, "trianglestrip": 5}

REGISTER_TYPES = {"r": 0, "v": 1, "o": 2, "x": 3, "s": 6, "t": 7, "cb": 8}
SYSTEM_VALUES = {"position": 1}
INTERPOLATION = {"constant": 1, "linear": 2, "centroid": 3, "noperspective": 4}
RESOURCE_DIMENSIONS = {"texture2d": (3, 4), "texture3d": (7, 8), "texturecube": (8, 9)}  # (token, RDEF)
RETURN_TYPES = {"unorm": 1, "snorm": 2, "sint": 3, "uint": 4, "float": 5}
STAGES = {"ps": 0, "vs": 1, "gs": 2}
RDEF_PROGRAM = {0: 0xFFFF, 1: 0xFFFE, 2: 0x4753}
_SWIZZLE = {"x": 0, "y": 1, "z": 2, "w": 3}


def _mask(components):
    bits = 0
    for c in components or "xyzw":
        bits |= 1 << _SWIZZLE[c]
    return bits


def encode_operand(op, destination, line):
    """The tokens of one operand."""
    if op.kind == "l":
        comps = 1 if len(op.values) == 1 else 2
        token = comps | (4 << 12)
        return [token | (0x80000000 if op.negate or op.absolute else 0)] + (
            [1 | ((3 if op.absolute and op.negate else 2 if op.absolute else 1) << 6)] if op.negate or op.absolute else []
        ) + op.values
    if op.kind not in REGISTER_TYPES:
        raise AsmError(f"unknown register '{op.text}'", line)
    kind = REGISTER_TYPES[op.kind]
    token = kind << 12
    if kind == 6:
        comps_token = 0  # samplers carry no components
    elif destination:
        comps_token = 2 | (_mask(op.components) << 4)
    elif len(op.components) == 1:
        comps_token = 2 | (2 << 2) | (_SWIZZLE[op.components] << 4)
    else:
        letters = (op.components or "xyzw").ljust(4, (op.components or "x")[-1])
        swizzle = sum(_SWIZZLE[c] << (2 * i) for i, c in enumerate(letters))
        comps_token = 2 | (1 << 2) | (swizzle << 4)
    token |= comps_token | (len(op.indices) << 20)
    if op.relative is not None:
        token |= 3 << (22 + 3 * (len(op.indices) - 1))  # the last index: immediate plus a register
    words = [token]
    if op.negate or op.absolute:
        words[0] |= 0x80000000
        words.append(1 | ((3 if op.absolute and op.negate else 2 if op.absolute else 1) << 6))
    words += list(op.indices)
    if op.relative is not None:
        register, component = op.relative
        words += [(REGISTER_TYPES["r"] << 12) | 2 | (2 << 2) | (component << 4) | (1 << 20), register]
    return words


def _instruction(opcode, operands, controls=0):
    return [opcode | (controls << 11) | ((1 + len(operands)) << 24)] + operands


class Shader:
    def __init__(self, text):
        self.stage = None
        self.version = (4, 0)
        self.inputs, self.outputs = [], []          # (name, index, register, mask, system value, interp)
        self.samplers, self.textures = [], []       # (name, slot[, dimension, return type])
        self.cbuffers = []                          # [name, slot, rows, [(var, offset, size)]]
        self.body = []
        self.dynamic = set()                        # slots of constant buffers indexed by a register
        self.temps = 0
        self.primitive, self.topology, self.max_vertices = None, None, 0
        self._read(parse(text))

    def _read(self, statements):
        for st in statements:
            if self.stage is None:
                if st.directive or len(st.name) < 2 or st.name[:2] not in STAGES or st.operands:
                    raise AsmError("the first statement names the stage and version (e.g. ps_4_0)", st.line)
                parts = st.name.split("_")
                self.stage = STAGES[parts[0]]
                self.version = (int(parts[1]), int(parts[2]))
                continue
            if st.directive:
                self._directive(st)
            else:
                self._instruction(st)

    def _directive(self, st):
        w = st.words
        try:
            if st.name in ("input", "output"):
                semantic = w[0].rstrip("0123456789")
                index = int(w[0][len(semantic):] or 0)
                register = int(w[1][1:])
                mask = _mask(w[2])
                system = next((SYSTEM_VALUES[x] for x in w[3:] if x in SYSTEM_VALUES), 0)
                interp = next((INTERPOLATION[x] for x in w[3:] if x in INTERPOLATION), 2)
                (self.inputs if st.name == "input" else self.outputs).append(
                    (semantic, index, register, mask, system, interp, "unused" in w[3:], "uint" in w[3:]))
            elif st.name == "sampler":
                self.samplers.append((w[0], int(w[1][1:])))
            elif st.name == "texture":
                dimension = w[2] if len(w) > 2 else "texture2d"
                self.textures.append((w[0], int(w[1][1:]), dimension, w[3] if len(w) > 3 else "float"))
            elif st.name == "cbuffer":
                self.cbuffers.append([w[0], int(w[1][2:]), int(w[2]), []])
            elif st.name == "var":
                self.cbuffers[-1][3].append((w[0], int(w[1]), int(w[2])))
            elif st.name == "primitive":
                self.primitive = GS_PRIMITIVES[w[0]]
            elif st.name == "topology":
                self.topology = GS_TOPOLOGIES[w[0]]
            elif st.name == "maxvertices":
                self.max_vertices = int(w[0])
            else:
                raise AsmError(f"unknown directive '.{st.name}'", st.line)
        except (IndexError, ValueError, KeyError):
            raise AsmError(f"malformed '.{st.name}'", st.line)

    def _instruction(self, st):
        name, modifiers = st.name, list(st.modifiers)
        if name not in OPCODES and modifiers:
            name = name + "_" + modifiers.pop()  # round_z and its kind end in what looks like a modifier
        if name not in OPCODES:
            raise AsmError(f"unknown instruction '{st.name}'", st.line)
        opcode, count = OPCODES[name]
        if len(st.operands) != count:
            raise AsmError(f"'{name}' takes {count} operands, not {len(st.operands)}", st.line)
        controls = 0
        if "sat" in modifiers:
            controls |= 1 << 2
        if name in TESTED:
            if "nz" in modifiers:
                controls |= 1 << 7
            elif "z" not in modifiers:
                raise AsmError(f"'{name}' needs _z or _nz", st.line)
        tokens = []
        for i, op in enumerate(st.operands):
            if op.kind == "r":
                self.temps = max(self.temps, op.indices[0] + 1)
            if op.relative is not None:
                self.temps = max(self.temps, op.relative[0] + 1)
                self.dynamic.add(op.indices[0])
            tokens += encode_operand(op, destination=(i == 0 and count > 1 and name not in TESTED), line=st.line)
        self.body += _instruction(opcode, tokens, controls)

    # ---- chunks -----------------------------------------------------------------------------------

    def declarations(self):
        words = []
        for name, slot, rows, _ in self.cbuffers:
            # A buffer whose rows a register chooses is declared dynamically indexed.
            words += _instruction(OP_DCL_CONSTANT_BUFFER, [0x00208E46, slot, rows], 1 if slot in self.dynamic else 0)
        for name, slot in self.samplers:
            words += _instruction(OP_DCL_SAMPLER, [0x00106000, slot])
        for name, slot, dimension, kind in self.textures:
            ret = RETURN_TYPES[kind] * 0x1111
            words += _instruction(OP_DCL_RESOURCE, [0x00107000, slot, ret], RESOURCE_DIMENSIONS[dimension][0])
        if self.stage == 2 and (self.primitive is None or self.topology is None or not self.max_vertices):
            raise AsmError("a geometry shader names its .primitive, .topology and .maxvertices")
        for semantic, index, register, mask, system, interp, unused, _ in self.inputs:
            if unused:
                continue
            operand = [0x00101002 | (mask << 4), register]
            if self.stage == 2:  # one register of every vertex of the primitive
                operand = [0x00201002 | (mask << 4), self.primitive[1], register]
            if self.stage == 0:
                opcode = OP_DCL_INPUT_PS_SIV if system else OP_DCL_INPUT_PS
                words += _instruction(opcode, operand + ([system] if system else []), 4 if system else interp)
            else:
                words += _instruction(OP_DCL_INPUT_SIV if system else OP_DCL_INPUT, operand + ([system] if system else []))
        if self.stage == 2:
            words += [OP_DCL_GS_INPUT_PRIMITIVE | (self.primitive[0] << 11) | (1 << 24)]
            words += [OP_DCL_GS_OUTPUT_TOPOLOGY | (self.topology << 11) | (1 << 24)]
        for semantic, index, register, mask, system, interp, _, _ in self.outputs:
            operand = [0x00102002 | (mask << 4), register]
            words += _instruction(OP_DCL_OUTPUT_SIV if system else OP_DCL_OUTPUT, operand + ([system] if system else []))
        if self.stage == 2:
            words += [OP_DCL_MAX_OUTPUT_VERTICES | (2 << 24), self.max_vertices]
        if self.temps:
            words += [OP_DCL_TEMPS | (2 << 24), self.temps]
        return words

    def shader_chunk(self):
        body = self.declarations() + self.body
        version = (self.stage << 16) | (self.version[0] << 4) | self.version[1]
        return struct.pack(f"<{len(body) + 2}I", version, len(body) + 2, *body)

    @staticmethod
    def _strings(base, names):
        """Offsets of names stored from `base`, each padded to 4 bytes with 0xAB."""
        offsets, blob = [], b""
        for name in names:
            offsets.append(base + len(blob))
            data = name.encode() + b"\0"
            blob += data + b"\xab" * (-len(data) % 4)
        return offsets, blob

    def signature_chunk(self, elements, output):
        head = struct.pack("<II", len(elements), 8)
        offsets, strings = self._strings(8 + 24 * len(elements), [e[0] for e in elements])
        body = b""
        for (semantic, index, register, mask, system, _, _, uint), offset in zip(elements, offsets):
            used = (~mask & 0xF) if output else mask
            body += struct.pack("<IIIIIBBH", offset, index, system, 1 if uint else 3, register, mask, used, 0)
        return head + body + strings

    def resource_chunk(self):
        """Resource definitions in the shader-model 4 layout: bindings, constant buffers with their
        variables (each a float4 row or a part of one), and the creator text."""
        bindings = [(n, 3, 0, 0, 0, slot, 0) for n, slot in self.samplers]
        bindings += [(n, 2, RETURN_TYPES[k], RESOURCE_DIMENSIONS[d][1], 0xFFFFFFFF, slot, 0xC)
                     for n, slot, d, k in self.textures]
        bindings += [(n, 0, 0, 0, 0, slot, 0) for n, slot, _, _ in self.cbuffers]
        header_size = 28
        bind_offset = header_size
        cb_offset = bind_offset + 32 * len(bindings)
        var_offset = cb_offset + 24 * len(self.cbuffers)
        variables = [v for cb in self.cbuffers for v in cb[3]]
        type_offset = var_offset + 24 * len(variables)
        string_base = type_offset + 16
        names = [b[0] for b in bindings] + [v[0] for v in variables] + ["float4", "vaded shader-asm"]
        offsets, strings = self._strings(string_base, names)
        name_of = dict(zip(names, offsets))
        out = struct.pack("<IIIIII", len(self.cbuffers), cb_offset if self.cbuffers else 0, len(bindings),
                          bind_offset, RDEF_PROGRAM[self.stage] << 16 | (self.version[0] << 8) | self.version[1], 0)
        out += struct.pack("<I", name_of["vaded shader-asm"])
        for name, kind, ret, dim, samples, slot, flags in bindings:
            out += struct.pack("<8I", name_of[name], kind, ret, dim, samples, slot, 1, flags)
        first = 0
        for name, slot, rows, var_list in self.cbuffers:
            out += struct.pack("<6I", name_of[name], len(var_list), var_offset + 24 * first, rows * 16, 0, 0)
            first += len(var_list)
        for name, offset, size in variables:
            out += struct.pack("<6I", name_of[name], offset, size, 2, type_offset, 0)
        out += struct.pack("<6HI", 1, 3, 1, 4, 0, 0, 0)  # float4 vector
        return out + strings

    def container(self):
        chunks = [(b"RDEF", self.resource_chunk()), (b"ISGN", self.signature_chunk(self.inputs, False)),
                  (b"OSGN", self.signature_chunk(self.outputs, True)), (b"SHDR", self.shader_chunk())]
        header = 32 + 4 * len(chunks)
        offsets, data, position = [], b"", header
        for tag, body in chunks:
            offsets.append(position)
            piece = tag + struct.pack("<I", len(body)) + body
            data += piece
            position += len(piece)
        out = bytearray(b"DXBC" + b"\0" * 16 + struct.pack("<III", 1, position, len(chunks)))
        out += struct.pack(f"<{len(chunks)}I", *offsets) + data
        return bytes(seal(out))


def assemble(text):
    """The finished container of one source text."""
    return Shader(text).container()
