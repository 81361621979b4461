"""The shader-model 2 and 3 back end: Direct3D 9 token streams.

A stream is the version token, an optional comment block holding the constant table ("CTAB"),
one instruction token per instruction followed by its parameter tokens (the instruction token
carries the parameter count from shader model 2 on), and the end token.

Source syntax is the usual Direct3D 9 assembly (`ps_2_0`, `dcl_texcoord0 v0.xy`, `dcl_2d s0`,
`def c1, 1.0, 0, 0, 0`, `texld r0, t0, s0`, `mul_sat r0.rgb, r0, v0`, `if_gt r0.x, c0.y`), plus
one directive that describes the constants the table lists:
    .constant NAME REGISTER [COUNT]      e.g. `.constant Factor c5`, `.constant Texture s0`
"""
import re
import struct

from asm_parse import AsmError, immediate_bits, parse

VERSION_BASE = {"ps": 0xFFFF0000, "vs": 0xFFFE0000}
END_TOKEN = 0x0000FFFF
COMMENT = 0xFFFE

# Register types (the five-bit number split over the parameter token).
TEMP, INPUT, CONST, ADDR, TEXTURE, RASTOUT, ATTROUT, OUTPUT = 0, 1, 2, 3, 3, 4, 5, 6
CONSTINT, COLOROUT, DEPTHOUT, SAMPLER, CONSTBOOL, LOOP, MISCTYPE, PREDICATE = 7, 8, 9, 10, 14, 15, 17, 19

# Register names without a number and what they stand for: (type, number).
NAMED = {"opos": (RASTOUT, 0), "ofog": (RASTOUT, 1), "opts": (RASTOUT, 2), "odepth": (DEPTHOUT, 0),
         "al": (LOOP, 0), "vpos": (MISCTYPE, 0), "vface": (MISCTYPE, 1)}

# name: (opcode, operand count, first operand is a destination)
OPCODES = {
    "nop": (0, 0, False), "mov": (1, 2, True), "add": (2, 3, True), "sub": (3, 3, True), "mad": (4, 4, True),
    "mul": (5, 3, True), "rcp": (6, 2, True), "rsq": (7, 2, True), "dp3": (8, 3, True), "dp4": (9, 3, True),
    "min": (10, 3, True), "max": (11, 3, True), "slt": (12, 3, True), "sge": (13, 3, True), "exp": (14, 2, True),
    "log": (15, 2, True), "lit": (16, 2, True), "dst": (17, 3, True), "lrp": (18, 4, True), "frc": (19, 2, True),
    "m4x4": (20, 3, True), "m4x3": (21, 3, True), "m3x4": (22, 3, True), "m3x3": (23, 3, True),
    "m3x2": (24, 3, True), "loop": (27, 2, False), "ret": (28, 0, False), "endloop": (29, 0, False),
    "pow": (32, 3, True),
    "crs": (33, 3, True), "sgn": (34, 4, True), "abs": (35, 2, True), "nrm": (36, 2, True),
    "rep": (38, 1, False), "endrep": (39, 0, False), "if": (40, 1, False), "else": (42, 0, False),
    "endif": (43, 0, False), "break": (44, 0, False), "mova": (46, 2, True), "texkill": (65, 1, True),
    "texld": (66, 3, True), "texldp": (66, 3, True), "texldb": (66, 3, True), "cmp": (88, 4, True),
    "dp2add": (90, 4, True), "dsx": (91, 2, True), "dsy": (92, 2, True), "texldd": (93, 5, True),
    "texldl": (95, 3, True), "breakp": (96, 1, False),
}
TEXLD_CONTROLS = {"texld": 0, "texldp": 1, "texldb": 2}
COMPARISONS = {"gt": 1, "eq": 2, "ge": 3, "lt": 4, "ne": 5, "le": 6}
# Compared forms: the name before the comparison, and (opcode, operand count, destination).
COMPARED = {"if": (41, 2, False), "break": (45, 2, False), "setp": (94, 3, True)}

RESULT_MODIFIERS = {"sat": 1, "pp": 2, "centroid": 4}
USAGES = {"position": 0, "blendweight": 1, "blendindices": 2, "normal": 3, "psize": 4, "texcoord": 5,
          "tangent": 6, "binormal": 7, "tessfactor": 8, "positiont": 9, "color": 10, "fog": 11, "depth": 12,
          "sample": 13}
SAMPLER_TYPES = {"2d": 2, "cube": 3, "volume": 4}
COMPONENT = {"x": 0, "y": 1, "z": 2, "w": 3}

# Constant-table register sets, parameter classes and types.
RS_BOOL, RS_INT4, RS_FLOAT4, RS_SAMPLER = 0, 1, 2, 3
CREATOR = "vaded shader-asm"


def register_token(kind, number):
    """The register part of a parameter token: number, and the type over bits 28-30 and 11-12."""
    return (number & 0x7FF) | ((kind & 7) << 28) | ((kind & 0x18) << 8)


class Shader:
    def __init__(self, text):
        self.stage = None      # "ps" or "vs"
        self.version = None    # (major, minor)
        self.body = []
        self.constants = []    # (name, register set, first register, count)
        self._read(parse(_with_immediates(text), modifiers=tuple(RESULT_MODIFIERS)))

    # ---- reading ---------------------------------------------------------------------------------

    def _read(self, statements):
        for st in statements:
            if self.stage is None:
                m = re.fullmatch(r"(ps|vs)_([23])_0", st.name)
                if st.directive or not m or st.operands:
                    raise AsmError("the first statement names the stage and version (ps_2_0, vs_3_0, ...)", st.line)
                self.stage, self.version = m.group(1), (int(m.group(2)), 0)
                continue
            if st.directive:
                self._directive(st)
            elif st.name == "dcl" or st.name.startswith("dcl_"):
                self._declaration(st)
            elif st.name in ("def", "defi", "defb"):
                self._definition(st)
            else:
                self._instruction(st)

    def _directive(self, st):
        if st.name != "constant":
            raise AsmError(f"unknown directive '.{st.name}'", st.line)
        w = st.words
        try:
            kind = {"c": RS_FLOAT4, "i": RS_INT4, "b": RS_BOOL, "s": RS_SAMPLER}[w[1][0].lower()]
            first = int(w[1][1:])
            count = int(w[2]) if len(w) > 2 else 1
        except (IndexError, ValueError, KeyError):
            raise AsmError("malformed '.constant'", st.line)
        self.constants.append((w[0], kind, first, count))

    def _declaration(self, st):
        if len(st.operands) != 1:
            raise AsmError("'dcl' takes one register", st.line)
        op = st.operands[0]
        word = st.name[4:]
        usage = 0x80000000
        if word in SAMPLER_TYPES:
            if op.kind != "s":
                raise AsmError(f"'{st.name}' declares a sampler", st.line)
            usage |= SAMPLER_TYPES[word] << 27
        elif word:
            m = re.fullmatch(r"([a-z]+?)(\d*)", word)
            if not m or m.group(1) not in USAGES:
                raise AsmError(f"unknown declaration '{st.name}'", st.line)
            usage |= USAGES[m.group(1)] | (int(m.group(2) or 0) << 16)
        elif op.kind == "s":
            raise AsmError("a sampler declaration names its texture type (dcl_2d, ...)", st.line)
        self.body += [_instruction_token(31, 2), usage, self._destination(op, st)]

    def _definition(self, st):
        kind = {"def": "c", "defi": "i", "defb": "b"}[st.name]
        opcode = {"def": 81, "defi": 48, "defb": 47}[st.name]
        if len(st.operands) != 2 or st.operands[0].kind != kind or st.operands[1].kind != "l":
            raise AsmError(f"'{st.name}' takes a {kind} register and its values", st.line)
        values = st.operands[1].values
        wanted = 1 if kind == "b" else 4
        if len(values) != wanted:
            raise AsmError(f"'{st.name}' takes {wanted} value(s)", st.line)
        destination = 0x80000000 | register_token(self._type(st.operands[0], st), st.operands[0].indices[0]) | 0xF << 16
        self.body += [_instruction_token(opcode, 1 + wanted), destination] + list(values)

    def _instruction(self, st):
        name, controls = st.name, 0
        base, _, suffix = name.rpartition("_")
        if base in COMPARED and suffix in COMPARISONS:
            opcode, count, has_destination = COMPARED[base]
            controls = COMPARISONS[suffix]
        elif name in OPCODES:
            opcode, count, has_destination = OPCODES[name]
            controls = TEXLD_CONTROLS.get(name, 0)
        elif name == "sincos":
            # Shader model 2 names two constants as well; 3 takes the source alone.
            opcode, count, has_destination = 37, (4 if self.version[0] < 3 else 2), True
        else:
            raise AsmError(f"unknown instruction '{st.name}'", st.line)
        if len(st.operands) != count:
            raise AsmError(f"'{name}' takes {count} operands, not {len(st.operands)}", st.line)
        tokens = []
        for i, op in enumerate(st.operands):
            if i == 0 and has_destination:
                tokens.append(self._destination(op, st))
            else:
                tokens.append(self._source(op, st))
                if op.addressed:
                    # The relative-address token follows its parameter: a0 with the component.
                    if self.stage != "vs" or op.kind != "c":
                        raise AsmError(f"'{op.text}': only vertex shader constants are addressed", st.line)
                    tokens.append(0x80000000 | register_token(ADDR, 0) | (COMPONENT[op.addressed] * 0x55) << 16)
        self.body += [_instruction_token(opcode, len(tokens), controls)] + tokens

    # ---- parameters ------------------------------------------------------------------------------

    def _type(self, op, st):
        kind = op.kind
        if kind in NAMED:
            return NAMED[kind][0]
        table = {"r": TEMP, "v": INPUT, "c": CONST, "i": CONSTINT, "b": CONSTBOOL, "s": SAMPLER,
                 "oc": COLOROUT, "od": ATTROUT, "ot": OUTPUT, "o": OUTPUT, "p": PREDICATE}
        if kind == "t" and self.stage == "ps":
            return TEXTURE
        if kind == "a" and self.stage == "vs":
            return ADDR
        if kind not in table:
            raise AsmError(f"no register '{op.text}' in {self.stage}_{self.version[0]}_0", st.line)
        return table[kind]

    def _number(self, op, st):
        if op.kind in NAMED:
            return NAMED[op.kind][1]
        if len(op.indices) != 1:
            raise AsmError(f"'{op.text}' needs one register number", st.line)
        return op.indices[0]

    def _destination(self, op, st):
        if op.negate or op.absolute or op.kind == "l":
            raise AsmError(f"'{op.text}' cannot be written", st.line)
        mask = 0
        for letter in op.components or "xyzw":
            bit = COMPONENT[letter]
            if mask >> bit:
                raise AsmError(f"write mask '.{op.components}' is out of order", st.line)
            mask |= 1 << bit
        modifiers = 0
        for m in st.modifiers:
            modifiers |= RESULT_MODIFIERS[m]
        return (0x80000000 | register_token(self._type(op, st), self._number(op, st)) | (mask << 16)
                | (modifiers << 20))

    def _source(self, op, st):
        if op.kind == "l":
            raise AsmError("immediate values are written with 'def'", st.line)
        letters = op.components or "xyzw"
        if len(letters) > 4:
            raise AsmError(f"swizzle '.{op.components}' is too long", st.line)
        letters = letters + letters[-1] * (4 - len(letters))
        swizzle = sum(COMPONENT[c] << (2 * i) for i, c in enumerate(letters))
        modifier = 0
        if op.absolute:
            if self.version[0] < 3:
                raise AsmError("an absolute-value source needs shader model 3", st.line)
            modifier = 12 if op.negate else 11
        elif op.negate:
            modifier = 1
        relative = 0x2000 if op.addressed else 0
        return (0x80000000 | register_token(self._type(op, st), self._number(op, st)) | relative | (swizzle << 16)
                | (modifier << 24))

    # ---- output ----------------------------------------------------------------------------------

    def version_token(self):
        return VERSION_BASE[self.stage] | (self.version[0] << 8) | self.version[1]

    def constant_table(self):
        """The "CTAB" block: its header, one description per constant right after it (the program
        reads them from there), the type records, then the names, the target and the creator."""
        count = len(self.constants)
        header_size = 28
        info_offset = header_size
        type_offset = info_offset + 20 * count
        string_offset = type_offset + 16 * count
        strings = bytearray()
        offsets = {}
        target = f"{self.stage}_{self.version[0]}_{self.version[1]}"
        for text in [c[0] for c in self.constants] + [target, CREATOR]:
            if text not in offsets:
                offsets[text] = string_offset + len(strings)
                strings += text.encode("ascii") + b"\0"
        table = struct.pack("<7I", header_size, offsets[CREATOR], self.version_token(), count, info_offset, 0,
                            offsets[target])
        for i, (name, kind, first, n) in enumerate(self.constants):
            table += struct.pack("<I4H2I", offsets[name], kind, first, n, 0, type_offset + 16 * i, 0)
        for name, kind, first, n in self.constants:
            if kind == RS_SAMPLER:
                table += struct.pack("<6HI", 4, 12, 1, 1, 1, 0, 0)  # an object of type sampler2D
            else:
                element = {RS_FLOAT4: 3, RS_INT4: 2, RS_BOOL: 1}[kind]
                columns = 1 if kind == RS_BOOL else 4
                table += struct.pack("<6HI", 0 if kind == RS_BOOL else 1, element, 1, columns, n, 0, 0)
        table += bytes(strings)
        data = b"CTAB" + table
        data += b"\0" * (-len(data) % 4)
        return [COMMENT | ((len(data) // 4) << 16)] + list(struct.unpack(f"<{len(data) // 4}I", data))

    def tokens(self):
        return [self.version_token()] + self.constant_table() + self.body + [END_TOKEN]

    def code(self):
        words = self.tokens()
        return struct.pack(f"<{len(words)}I", *words)


def _instruction_token(opcode, length, controls=0):
    return opcode | (controls << 16) | (length << 24)


def _with_immediates(text):
    """`def c0, 1, 2, 3, 4` is read as `def c0, l(1, 2, 3, 4)`, so the common reader takes it."""
    out = []
    for line in text.splitlines():
        m = re.match(r"^(\s*(def|defi|defb)\s+[a-zA-Z]+\d+\s*,)(.*)$", line)
        if m:
            rest = re.split(r"//|;", m.group(3), maxsplit=1)[0].strip()
            if rest.lower() in ("true", "false"):
                rest = "1" if rest.lower() == "true" else "0"
            if m.group(2) == "def":
                # float registers: a whole number is still a float value
                rest = ", ".join(v + ".0" if re.fullmatch(r"\s*[-+]?\d+\s*", v) else v for v in rest.split(","))
            line = f"{m.group(1)} l({rest})"
        out.append(line)
    return "\n".join(out)


def assemble(text):
    """The token stream of one source text, as bytes."""
    return Shader(text).code()


__all__ = ["assemble", "immediate_bits", "Shader"]
