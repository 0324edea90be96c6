"""In-memory form of a bytecode block, with its exact writer and reader.

Every index in the model is the index the block stores, so a block read and
written again gives the same bytes as long as its encodings were canonical.
"""

import os
import re
from dataclasses import dataclass, field

from .encoding import ByteReader, ByteWriter
from .errors import ToolError

VERSION_46_16 = (46, 16)
VERSION_47_12 = (47, 12)
VERSION_46_15 = (46, 15)

# The numbered constants of the format (constant, namespace and multiname kinds, method and
# instance flags, trait kinds and attributes) come from the table the engine's C++ code reads too.
FORMAT_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "vm", "core", "AbcFormat.def")
_FORMAT_LINE = re.compile(r"^GLIMT_ABC_[A-Z_]+\((\w+), (\w+), (0x[0-9A-Fa-f]+|\d+)\)$")


def _read_format_table(path):
    """The table's rows as {toolchain name: value}."""
    constants = {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if not line.startswith("GLIMT_ABC_"):
                continue
            match = _FORMAT_LINE.match(line)
            if not match:
                raise ValueError("malformed format table line: " + line)
            _engine_name, tool_name, value = match.groups()
            constants[tool_name] = int(value, 0)
    return constants


globals().update(_read_format_table(FORMAT_TABLE))

NAMESPACE_KINDS = {NS_PRIVATE, NS_NAMESPACE, NS_PACKAGE, NS_INTERNAL, NS_PROTECTED, NS_EXPLICIT, NS_STATIC_PROTECTED}

# Namespace kinds double as constant kinds of namespace defaults.
CONST_KINDS = {CONST_UNDEFINED, CONST_UTF8, CONST_INT, CONST_UINT, CONST_DOUBLE, CONST_FALSE, CONST_TRUE,
               CONST_NULL} | NAMESPACE_KINDS


@dataclass
class Namespace:
    kind: int
    name: int  # string index, 0 for none


@dataclass
class Multiname:
    kind: int
    ns: int = 0  # QName
    name: int = 0  # QName, RTQName, Multiname
    nsset: int = 0  # Multiname, MultinameL
    base: int = 0  # TypeName
    params: list = field(default_factory=list)  # TypeName


@dataclass
class MethodInfo:
    return_type: int
    param_types: list
    name: int
    flags: int
    options: list = field(default_factory=list)  # (value index, kind)
    param_names: list = field(default_factory=list)


@dataclass
class Metadata:
    name: int
    items: list = field(default_factory=list)  # (key index, value index)


@dataclass
class Trait:
    name: int
    kind: int
    attrs: int = 0  # high nibble of the kind byte, without the metadata bit
    slot_id: int = 0  # slot, const, class
    type_name: int = 0  # slot, const
    value_index: int = 0  # slot, const
    value_kind: int = 0  # slot, const (only written when value_index is not 0)
    disp_id: int = 0  # method, getter, setter
    method: int = 0  # method, getter, setter, function
    class_index: int = 0  # class
    metadata: list = field(default_factory=list)


@dataclass
class Instance:
    name: int
    super_name: int
    flags: int
    protected_ns: int = 0
    interfaces: list = field(default_factory=list)
    iinit: int = 0
    traits: list = field(default_factory=list)


@dataclass
class ClassInfo:
    cinit: int
    traits: list = field(default_factory=list)


@dataclass
class Script:
    init: int
    traits: list = field(default_factory=list)


@dataclass
class ExceptionInfo:
    from_: int
    to: int
    target: int
    exc_type: int
    var_name: int = 0


@dataclass
class MethodBody:
    method: int
    max_stack: int
    local_count: int
    init_scope_depth: int
    max_scope_depth: int
    code: bytes = b""
    exceptions: list = field(default_factory=list)
    traits: list = field(default_factory=list)


POOL_NAMES = ("int", "uint", "double", "string", "namespace", "nsset", "multiname")


@dataclass
class AbcFile:
    major: int = 46
    minor: int = 16
    ints: list = field(default_factory=list)  # entries 1.., entry 0 implied
    uints: list = field(default_factory=list)
    doubles: list = field(default_factory=list)  # raw 64-bit patterns
    strings: list = field(default_factory=list)  # raw bytes
    namespaces: list = field(default_factory=list)
    nssets: list = field(default_factory=list)  # lists of namespace indexes
    multinames: list = field(default_factory=list)
    # Pools whose empty list is written with a count of 1 rather than 0.
    count_one_pools: set = field(default_factory=set)
    methods: list = field(default_factory=list)
    metadata: list = field(default_factory=list)
    instances: list = field(default_factory=list)
    classes: list = field(default_factory=list)
    scripts: list = field(default_factory=list)
    bodies: list = field(default_factory=list)

    def pool(self, name):
        return {"int": self.ints, "uint": self.uints, "double": self.doubles, "string": self.strings,
                "namespace": self.namespaces, "nsset": self.nssets, "multiname": self.multinames}[name]

    @property
    def version_word(self):
        return (self.major << 16) | self.minor

    def has_exception_names(self):
        return (self.major, self.minor) != VERSION_46_15


# Writing.

def write_abc(abc):
    out = ByteWriter()
    out.raw(abc.minor.to_bytes(2, "little"))
    out.raw(abc.major.to_bytes(2, "little"))
    _write_pool(out, abc, "int", lambda v: out.s32(v))
    _write_pool(out, abc, "uint", lambda v: out.u30(v))
    _write_pool(out, abc, "double", lambda v: out.d64(v))
    _write_pool(out, abc, "string", lambda v: out.string(v))
    _write_pool(out, abc, "namespace", lambda ns: _write_namespace(out, ns))
    _write_pool(out, abc, "nsset", lambda s: (out.u30(len(s)), [out.u30(i) for i in s]))
    _write_pool(out, abc, "multiname", lambda mn: _write_multiname(out, mn))
    out.u30(len(abc.methods))
    for method in abc.methods:
        _write_method(out, method)
    out.u30(len(abc.metadata))
    for meta in abc.metadata:
        out.u30(meta.name)
        # All the item keys, then all the item values.
        out.u30(len(meta.items))
        for key, _ in meta.items:
            out.u30(key)
        for _, value in meta.items:
            out.u30(value)
    out.u30(len(abc.instances))
    for inst in abc.instances:
        _write_instance(out, inst)
    for cls in abc.classes:
        out.u30(cls.cinit)
        _write_traits(out, cls.traits)
    out.u30(len(abc.scripts))
    for script in abc.scripts:
        out.u30(script.init)
        _write_traits(out, script.traits)
    out.u30(len(abc.bodies))
    for body in abc.bodies:
        _write_body(out, body, abc.has_exception_names())
    if len(abc.instances) != len(abc.classes):
        raise ToolError(f"{len(abc.instances)} instances but {len(abc.classes)} classes")
    return bytes(out.data)


def _write_pool(out, abc, name, write_entry):
    entries = abc.pool(name)
    if not entries:
        out.u30(1 if name in abc.count_one_pools else 0)
        return
    out.u30(len(entries) + 1)
    for entry in entries:
        write_entry(entry)


def _write_namespace(out, ns):
    out.u8(ns.kind)
    out.u30(ns.name)


def _write_multiname(out, mn):
    out.u8(mn.kind)
    if mn.kind in (MN_QNAME, MN_QNAME_A):
        out.u30(mn.ns)
        out.u30(mn.name)
    elif mn.kind in (MN_RTQNAME, MN_RTQNAME_A):
        out.u30(mn.name)
    elif mn.kind in (MN_RTQNAME_L, MN_RTQNAME_LA):
        pass
    elif mn.kind in (MN_MULTINAME, MN_MULTINAME_A):
        out.u30(mn.name)
        out.u30(mn.nsset)
    elif mn.kind in (MN_MULTINAME_L, MN_MULTINAME_LA):
        out.u30(mn.nsset)
    elif mn.kind == MN_TYPENAME:
        out.u30(mn.base)
        out.u30(len(mn.params))
        for param in mn.params:
            out.u30(param)
    else:
        raise ToolError(f"unknown multiname kind 0x{mn.kind:02X}")


def _write_method(out, method):
    out.u30(len(method.param_types))
    out.u30(method.return_type)
    for param in method.param_types:
        out.u30(param)
    out.u30(method.name)
    out.u8(method.flags)
    if method.flags & METHOD_HAS_OPTIONAL:
        out.u30(len(method.options))
        for index, kind in method.options:
            out.u30(index)
            out.u8(kind)
    elif method.options:
        raise ToolError("method has default values but no optional-parameters flag")
    if method.flags & METHOD_HAS_PARAM_NAMES:
        if len(method.param_names) != len(method.param_types):
            raise ToolError("method has a parameter-names flag but not one name per parameter")
        for name in method.param_names:
            out.u30(name)


def _write_instance(out, inst):
    out.u30(inst.name)
    out.u30(inst.super_name)
    out.u8(inst.flags)
    if inst.flags & CLASS_PROTECTED_NS:
        out.u30(inst.protected_ns)
    out.u30(len(inst.interfaces))
    for interface in inst.interfaces:
        out.u30(interface)
    out.u30(inst.iinit)
    _write_traits(out, inst.traits)


def _write_traits(out, traits):
    out.u30(len(traits))
    for trait in traits:
        attrs = trait.attrs | (ATTR_METADATA if trait.metadata else 0)
        out.u30(trait.name)
        out.u8((attrs << 4) | trait.kind)
        if trait.kind in (TRAIT_SLOT, TRAIT_CONST):
            out.u30(trait.slot_id)
            out.u30(trait.type_name)
            out.u30(trait.value_index)
            if trait.value_index:
                out.u8(trait.value_kind)
        elif trait.kind in (TRAIT_METHOD, TRAIT_GETTER, TRAIT_SETTER):
            out.u30(trait.disp_id)
            out.u30(trait.method)
        elif trait.kind == TRAIT_CLASS:
            out.u30(trait.slot_id)
            out.u30(trait.class_index)
        elif trait.kind == TRAIT_FUNCTION:
            out.u30(trait.slot_id)
            out.u30(trait.method)
        else:
            raise ToolError(f"unknown trait kind {trait.kind}")
        if trait.metadata:
            out.u30(len(trait.metadata))
            for index in trait.metadata:
                out.u30(index)


def _write_body(out, body, exception_names):
    out.u30(body.method)
    out.u30(body.max_stack)
    out.u30(body.local_count)
    out.u30(body.init_scope_depth)
    out.u30(body.max_scope_depth)
    out.string(body.code)
    out.u30(len(body.exceptions))
    for exc in body.exceptions:
        out.u30(exc.from_)
        out.u30(exc.to)
        out.u30(exc.target)
        out.u30(exc.exc_type)
        if exception_names:
            out.u30(exc.var_name)
    _write_traits(out, body.traits)


# Reading.

def read_abc(data):
    """Reads a complete block; structural faults raise ToolError with the offset."""
    data = bytes(data)
    if len(data) < 4:
        raise ToolError("block shorter than its version word")
    abc = AbcFile(minor=int.from_bytes(data[0:2], "little"), major=int.from_bytes(data[2:4], "little"))
    inp = ByteReader(data, 4)
    _read_pool(inp, abc, "int", inp.s32)
    _read_pool(inp, abc, "uint", inp.u30)
    _read_pool(inp, abc, "double", inp.d64)
    _read_pool(inp, abc, "string", inp.string)
    _read_pool(inp, abc, "namespace", lambda: _read_namespace(inp))
    _read_pool(inp, abc, "nsset", lambda: [inp.u30() for _ in range(inp.u30())])
    _read_pool(inp, abc, "multiname", lambda: _read_multiname(inp))
    abc.methods = [_read_method(inp) for _ in range(inp.u30())]
    for _ in range(inp.u30()):
        name = inp.u30()
        count = inp.u30()
        keys = [inp.u30() for _ in range(count)]
        values = [inp.u30() for _ in range(count)]
        abc.metadata.append(Metadata(name, list(zip(keys, values))))
    class_count = inp.u30()
    abc.instances = [_read_instance(inp) for _ in range(class_count)]
    for _ in range(class_count):
        cinit = inp.u30()
        abc.classes.append(ClassInfo(cinit, _read_traits(inp)))
    for _ in range(inp.u30()):
        init = inp.u30()
        abc.scripts.append(Script(init, _read_traits(inp)))
    abc.bodies = [_read_body(inp, abc.has_exception_names()) for _ in range(inp.u30())]
    if not inp.at_end():
        raise ToolError(f"{inp.end - inp.pos} bytes after the last method body (offset {inp.pos})")
    return abc


def _read_pool(inp, abc, name, read_entry):
    count = inp.u30()
    if count == 1:
        abc.count_one_pools.add(name)
    entries = abc.pool(name)
    for _ in range(max(count - 1, 0)):
        entries.append(read_entry())


def _read_namespace(inp):
    offset = inp.pos
    kind = inp.u8()
    if kind not in NAMESPACE_KINDS:
        raise ToolError(f"unknown namespace kind 0x{kind:02X} at offset {offset}")
    return Namespace(kind, inp.u30())


def _read_multiname(inp):
    offset = inp.pos
    kind = inp.u8()
    if kind in (MN_QNAME, MN_QNAME_A):
        ns = inp.u30()
        return Multiname(kind, ns=ns, name=inp.u30())
    if kind in (MN_RTQNAME, MN_RTQNAME_A):
        return Multiname(kind, name=inp.u30())
    if kind in (MN_RTQNAME_L, MN_RTQNAME_LA):
        return Multiname(kind)
    if kind in (MN_MULTINAME, MN_MULTINAME_A):
        name = inp.u30()
        return Multiname(kind, name=name, nsset=inp.u30())
    if kind in (MN_MULTINAME_L, MN_MULTINAME_LA):
        return Multiname(kind, nsset=inp.u30())
    if kind == MN_TYPENAME:
        base = inp.u30()
        return Multiname(kind, base=base, params=[inp.u30() for _ in range(inp.u30())])
    raise ToolError(f"unknown multiname kind 0x{kind:02X} at offset {offset}")


def _read_method(inp):
    count = inp.u30()
    return_type = inp.u30()
    params = [inp.u30() for _ in range(count)]
    method = MethodInfo(return_type, params, inp.u30(), inp.u8())
    if method.flags & METHOD_HAS_OPTIONAL:
        method.options = [(inp.u30(), inp.u8()) for _ in range(inp.u30())]
    if method.flags & METHOD_HAS_PARAM_NAMES:
        method.param_names = [inp.u30() for _ in range(count)]
    return method


def _read_instance(inp):
    name = inp.u30()
    super_name = inp.u30()
    inst = Instance(name, super_name, inp.u8())
    if inst.flags & CLASS_PROTECTED_NS:
        inst.protected_ns = inp.u30()
    inst.interfaces = [inp.u30() for _ in range(inp.u30())]
    inst.iinit = inp.u30()
    inst.traits = _read_traits(inp)
    return inst


def _read_traits(inp):
    traits = []
    for _ in range(inp.u30()):
        name = inp.u30()
        offset = inp.pos
        kind_byte = inp.u8()
        trait = Trait(name, kind_byte & 0x0F, (kind_byte >> 4) & ~ATTR_METADATA)
        if trait.kind in (TRAIT_SLOT, TRAIT_CONST):
            trait.slot_id = inp.u30()
            trait.type_name = inp.u30()
            trait.value_index = inp.u30()
            if trait.value_index:
                trait.value_kind = inp.u8()
        elif trait.kind in (TRAIT_METHOD, TRAIT_GETTER, TRAIT_SETTER):
            trait.disp_id = inp.u30()
            trait.method = inp.u30()
        elif trait.kind == TRAIT_CLASS:
            trait.slot_id = inp.u30()
            trait.class_index = inp.u30()
        elif trait.kind == TRAIT_FUNCTION:
            trait.slot_id = inp.u30()
            trait.method = inp.u30()
        else:
            raise ToolError(f"unknown trait kind {trait.kind} at offset {offset}")
        if kind_byte & (ATTR_METADATA << 4):
            trait.metadata = [inp.u30() for _ in range(inp.u30())]
            if not trait.metadata:
                raise ToolError(f"trait at offset {offset} has a metadata flag with no metadata")
        traits.append(trait)
    return traits


def _read_body(inp, exception_names):
    method = inp.u30()
    body = MethodBody(method, inp.u30(), inp.u30(), inp.u30(), inp.u30())
    body.code = inp.string()
    for _ in range(inp.u30()):
        exc = ExceptionInfo(inp.u30(), inp.u30(), inp.u30(), inp.u30())
        if exception_names:
            exc.var_name = inp.u30()
        body.exceptions.append(exc)
    body.traits = _read_traits(inp)
    return body
