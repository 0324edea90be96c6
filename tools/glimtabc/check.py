"""Static checks of a block by the loader's rules: what the loader would refuse is reported here.

The checks cover every index and count of the tables, the shape of declaration names, type names,
optional values, initializers bound twice, class references, metadata references and method bodies
(duplicates, bodies of interface methods, code within the block)."""

from . import abc as A
from .errors import ToolError

ATTRIBUTE_KINDS = {A.MN_QNAME_A, A.MN_RTQNAME_A, A.MN_RTQNAME_LA, A.MN_MULTINAME_A, A.MN_MULTINAME_LA}
VALID_TRAIT_KINDS = {A.TRAIT_SLOT, A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER, A.TRAIT_CLASS, A.TRAIT_CONST}


class _Checker:
    def __init__(self, abc):
        self.abc = abc
        self.problems = []
        self.initializers = {}
        self.string_count = len(abc.strings) + 1
        self.namespace_count = len(abc.namespaces) + 1
        self.multiname_count = len(abc.multinames) + 1

    def fail(self, message):
        self.problems.append(message)

    def string(self, index, where, zero_ok=False):
        if index == 0 and zero_ok:
            return
        if not 0 < index < self.string_count:
            self.fail(f"{where}: string {index} is not in the string table (1..{self.string_count - 1})")

    def multiname(self, index, where):
        if not 0 <= index < self.multiname_count:
            self.fail(f"{where}: multiname {index} is not in the table (0..{self.multiname_count - 1})")

    def declaration_name(self, index, where):
        if not 0 < index < self.multiname_count:
            self.fail(f"{where}: name {index} is not in the multiname table")
            return
        mn = self.abc.multinames[index - 1]
        if mn.kind != A.MN_QNAME or mn.ns == 0 or mn.name == 0:
            self.fail(f"{where}: name {index} is not a qualified name with a namespace and a name")

    def method(self, index, where):
        if not 0 <= index < len(self.abc.methods):
            self.fail(f"{where}: method {index} exceeds the method count {len(self.abc.methods)}")
            return False
        return True

    def initializer(self, index, owner):
        if self.method(index, owner):
            if index in self.initializers:
                self.fail(f"{owner}: method {index} is already the initializer of {self.initializers[index]}")
            self.initializers[index] = owner

    def run(self):
        abc = self.abc
        if (abc.major, abc.minor) not in (A.VERSION_46_16, A.VERSION_47_12, A.VERSION_46_15):
            self.fail(f"version {abc.major}.{abc.minor} is not loaded")
        for i, ns in enumerate(abc.namespaces, 1):
            self.string(ns.name, f"namespace {i}", zero_ok=True)
        for i, members in enumerate(abc.nssets, 1):
            for member in members:
                if member == 0:
                    self.fail(f"namespace set {i}: namespace 0 is not a namespace")
                elif member >= self.namespace_count:
                    self.fail(f"namespace set {i}: namespace {member} is not in the table")
        for i, mn in enumerate(abc.multinames, 1):
            self.check_multiname(i, mn)
        for i, method in enumerate(abc.methods):
            where = f"method {i}"
            self.multiname(method.return_type, where)
            for param in method.param_types:
                self.multiname(param, where)
            if method.flags & A.METHOD_HAS_OPTIONAL:
                if not 0 < len(method.options) <= len(method.param_types):
                    self.fail(f"{where}: {len(method.options)} optional values for "
                              f"{len(method.param_types)} parameters")
                for value, kind in method.options:
                    self.constant(value, kind, where)
        for i, meta in enumerate(abc.metadata):
            self.string(meta.name, f"metadata {i}")
        for i, (inst, cls) in enumerate(zip(abc.instances, abc.classes)):
            where = f"class {i}"
            self.declaration_name(inst.name, where)
            self.multiname(inst.super_name, where)
            for interface in inst.interfaces:
                self.multiname(interface, where)
            if inst.flags & A.CLASS_INTERFACE and inst.super_name:
                self.fail(f"{where}: an interface has no base class")
            self.initializer(inst.iinit, f"{where} instance")
            self.traits(inst.traits, f"{where} instance traits", i)
            self.initializer(cls.cinit, f"{where} class")
            self.traits(cls.traits, f"{where} class traits", i)
        for i, script in enumerate(abc.scripts):
            self.initializer(script.init, f"script {i}")
            self.traits(script.traits, f"script {i} traits", len(abc.instances))
        interface_methods = {inst.iinit for inst in abc.instances if inst.flags & A.CLASS_INTERFACE}
        for inst in abc.instances:
            if inst.flags & A.CLASS_INTERFACE:
                interface_methods |= {t.method for t in inst.traits
                                      if t.kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER)}
        with_body = set()
        for body in abc.bodies:
            where = f"body of method {body.method}"
            if not self.method(body.method, where):
                continue
            if body.method in with_body:
                self.fail(f"{where}: a second body")
            with_body.add(body.method)
            if body.method in interface_methods:
                self.fail(f"{where}: interface methods have no body")
            if abc.methods[body.method].flags & A.METHOD_NATIVE:
                self.fail(f"{where}: native methods have no body")
            for exc in body.exceptions:
                self.multiname(exc.exc_type, where)
                self.multiname(exc.var_name, where)
            self.traits(body.traits, f"{where} activation traits", len(abc.instances))
        for i, method in enumerate(abc.methods):
            if i not in with_body and not method.flags & A.METHOD_NATIVE and i not in interface_methods:
                self.fail(f"method {i} has neither a body nor the native flag")
        return self.problems

    def check_multiname(self, i, mn):
        where = f"multiname {i}"
        if mn.kind in (A.MN_QNAME, A.MN_QNAME_A):
            if mn.ns >= self.namespace_count:
                self.fail(f"{where}: namespace {mn.ns} is not in the table")
            self.string(mn.name, where, zero_ok=True)
        elif mn.kind in (A.MN_RTQNAME, A.MN_RTQNAME_A, A.MN_MULTINAME, A.MN_MULTINAME_A):
            self.string(mn.name, where, zero_ok=True)
        if mn.kind in (A.MN_MULTINAME, A.MN_MULTINAME_A, A.MN_MULTINAME_L, A.MN_MULTINAME_LA):
            if not 0 < mn.nsset <= len(self.abc.nssets):
                self.fail(f"{where}: namespace set {mn.nsset} is not in the table")
        if mn.kind == A.MN_TYPENAME:
            if len(mn.params) != 1:
                self.fail(f"{where}: a type name takes one parameter")
            if not 0 < mn.base < self.multiname_count:
                self.fail(f"{where}: base {mn.base} is not in the table")
            elif self.abc.multinames[mn.base - 1].kind == A.MN_TYPENAME:
                self.fail(f"{where}: the base of a type name is itself a type name")
            seen = {i}
            param = mn.params[0] if mn.params else 0
            while 0 < param < self.multiname_count and self.abc.multinames[param - 1].kind == A.MN_TYPENAME:
                if param in seen:
                    self.fail(f"{where}: type name parameters form a cycle")
                    break
                seen.add(param)
                inner = self.abc.multinames[param - 1].params
                param = inner[0] if inner else 0
            for p in mn.params:
                self.multiname(p, where)

    def constant(self, index, kind, where):
        pools = {A.CONST_INT: self.abc.ints, A.CONST_UINT: self.abc.uints, A.CONST_DOUBLE: self.abc.doubles,
                 A.CONST_UTF8: self.abc.strings}
        if kind in pools:
            if not 0 < index <= len(pools[kind]):
                self.fail(f"{where}: constant {index} is not in its table")
        elif kind in A.NAMESPACE_KINDS:
            if not 0 < index < self.namespace_count:
                self.fail(f"{where}: namespace constant {index} is not in the table")
        elif kind not in A.CONST_KINDS:
            self.fail(f"{where}: unknown constant kind 0x{kind:02X}")

    def traits(self, traits, where, class_limit):
        for trait in traits:
            self.declaration_name(trait.name, where)
            if trait.kind not in VALID_TRAIT_KINDS:
                self.fail(f"{where}: trait kind {trait.kind} is not supported")
            if trait.kind in (A.TRAIT_SLOT, A.TRAIT_CONST):
                self.multiname(trait.type_name, where)
                if trait.value_index:
                    self.constant(trait.value_index, trait.value_kind, where)
            elif trait.kind in (A.TRAIT_METHOD, A.TRAIT_GETTER, A.TRAIT_SETTER):
                if self.method(trait.method, where) and trait.method in self.initializers:
                    self.fail(f"{where}: method {trait.method} is an initializer")
            elif trait.kind == A.TRAIT_CLASS:
                if trait.class_index >= len(self.abc.instances):
                    self.fail(f"{where}: class {trait.class_index} exceeds the class count")
                elif trait.class_index >= class_limit:
                    self.fail(f"{where}: class {trait.class_index} is referenced before its definition")
            for index in trait.metadata:
                if index >= len(self.abc.metadata):
                    self.fail(f"{where}: metadata {index} is not in the table")


def check(abc):
    """Returns the list of problems; empty for a block the loader takes."""
    return _Checker(abc).run()


def require_loadable(abc, path=None):
    problems = check(abc)
    if problems:
        raise ToolError("the block would not load: " + "; ".join(problems[:10]) +
                        (f" (and {len(problems) - 10} more)" if len(problems) > 10 else ""), path)


def check_code(abc):
    """Checks of method code that the verifier would make on first call: instructions decode,
    table operands are in range, and branches land on instructions."""
    problems = []
    limits = {"int": len(abc.ints) + 1, "uint": len(abc.uints) + 1, "double": len(abc.doubles) + 1,
              "string": len(abc.strings) + 1, "namespace": len(abc.namespaces) + 1,
              "multiname": len(abc.multinames) + 1, "method": len(abc.methods), "class": len(abc.instances)}
    first = {"int": 1, "uint": 1, "double": 1, "string": 1, "namespace": 1, "multiname": 1, "method": 0,
             "class": 0}
    from . import bytecode, opcodes
    for body in abc.bodies:
        if not body.code:
            continue  # A compiled method: its figures and handlers describe code the block does not hold.
        where = f"body of method {body.method}"
        decoded = bytecode.decode(body.code)
        if decoded is None:
            problems.append(f"{where}: the code does not decode into instructions")
            continue
        starts = {offset for offset, _ in decoded}
        for index, (offset, instr) in enumerate(decoded):
            size = (decoded[index + 1][0] if index + 1 < len(decoded) else len(body.code)) - offset
            formats = opcodes.BY_NAME[instr.name][1]
            for target in bytecode.branch_targets(offset, instr, size):
                if target not in starts:
                    problems.append(f"{where}: {instr.name} at {offset} branches to {target}, not an instruction")
            for fmt, value in zip(formats, instr.operands):
                if fmt in limits and not first[fmt] <= value < limits[fmt]:
                    problems.append(f"{where}: {instr.name} at {offset} refers to {fmt} {value}")
                if fmt == "exception" and value >= len(body.exceptions):
                    problems.append(f"{where}: {instr.name} at {offset} refers to handler {value}")
        for exc in body.exceptions:
            if not exc.from_ <= exc.to <= len(body.code) or exc.target not in starts:
                problems.append(f"{where}: handler {exc.from_}-{exc.to} -> {exc.target} is outside the code")
    return problems
